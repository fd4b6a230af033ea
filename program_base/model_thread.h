// The team of threads a program's solver stages run and the thread the model
// runs on, set up the same way by the programs that read an input file.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

// wanted (> 0), else the runtime's default (OMP_NUM_THREADS), at most MAX_THREADS;
// within the runtime's limit.
int solver_team_size(int wanted);

// Checks that the stacks and the address space a team of `threads` needs for runs of
// `people` (that share their state or not, program_base/address_space.h) are there and
// that the limit on this user's processes can hold its threads,
// makes the workers' stack the default and runs work on a thread of the model's
// stack, returning its status. When it cannot run, problem says why (the program's
// one line, status 1) and the result is 1.
// extra_person_bytes: what the program keeps per person beyond its runs.
int run_on_model_thread(int threads, int people, bool runs_share_state, const std::function<int()>& work,
                        std::string& problem, std::size_t extra_person_bytes = 0);
