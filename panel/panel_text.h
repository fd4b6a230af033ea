// The panel and the profiles as CSV text, one line at a time: no quoting (no field
// holds a comma), every real number with 17 significant digits ("nan", "inf",
// "-inf"), an index or code that does not apply -1, a real number that does not
// apply an empty field. The columns are defined in docs/panel.md.
#pragma once

#include <string>

#include "panel/panel_rows.h"
#include "panel/profiles.h"

// Each header starts with the run's label, run_id and run, as in moments.csv.
extern const char* const PANEL_HEADER;
extern const char* const PROFILES_HEADER;

// Appends one line (with its line end); label is the run's "run_id,run".
void append_panel_line(std::string& out, const std::string& label, const PanelRow& row);
void append_profile_line(std::string& out, const std::string& label, const ProfileRow& row);
