// The observer of the program's runs: progress lines on standard output, each
// iteration's raw update and each run's moments as report lines, warnings on
// standard error. A progress or report line that cannot be written throws an
// OutputError, which ends the program.
#pragma once

#include "model/run/run_observer.h"
#include "program_base/output_file.h"

RunObserver report_observer(OutputFile& report);
