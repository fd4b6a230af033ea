// The parameter reference page, docs/parameters.md: every row of the parameter
// table (model/parameter_rows.cpp) with its default, type, unit, valid range,
// meaning and source, in Markdown. The page is made from the rows and never
// edited by hand; a test holds the file to this text.
#pragma once

#include <string>

std::string parameter_reference_page();
