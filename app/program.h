// The program from its arguments to its exit status, so that tests can run it
// with their own stages. Exit status: 0 every run settled; 1 the program could
// not finish (an output that cannot be written, memory, another run writing
// the same report); 2 every run finished but at least one is not an
// equilibrium; 64 a bad command line, before anything is computed or written.
#pragma once

#include <string>
#include <vector>

#include "app/progress_display.h"
#include "program_base/model_stages.h"

// args without the program name. The paths are judged first (output_paths.h),
// then the stacks and limits the threads need (thread_stacks.h,
// address_space.h); the model then runs on a thread of its own. The progress line goes
// to progress_output when it is asked for or standard error is a terminal.
int run_program(const std::vector<std::string>& args, const ModelStages& stages = model_stages(),
                const ProgressOutput& progress_output = standard_error_output());

// The process prepared (prepare_process, program_base/process_setup.h), then
// run_program on a thread whose stack the program sets (8 MiB), so that nothing
// it does depends on the main thread's `ulimit -s`; on the main thread when no
// thread can be started. What main calls, first.
int run_program_on_its_thread(const std::vector<std::string>& args);
