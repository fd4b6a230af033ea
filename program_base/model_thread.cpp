/*
 * Settles the size of the solver's team, and runs the work on its own thread once stacks, address
 * space and process limit have passed their checks.
 */
#include "program_base/model_thread.h"

#include <omp.h>
#include <unistd.h>

#include <algorithm>

#include "program_base/address_space.h"
#include "program_base/thread_stacks.h"

int solver_team_size(int wanted) {
    if (wanted <= 0) wanted = std::min(omp_get_max_threads(), MAX_THREADS);
    // An explicit count is cut too: 64 under a runtime limit of 16 gives 16.
    return std::max(1, std::min(wanted, omp_get_thread_limit()));
}

int run_on_model_thread(int threads, int people, bool runs_share_state, const std::function<int()>& work,
                        std::string& problem, std::size_t extra_person_bytes) {
    const ThreadStacks stacks = thread_stacks(threads);
    problem = worker_stack_problem(stacks);
    AddressSpaceNeed need = address_space_need(threads, stacks, people, runs_share_state);
    need.population += static_cast<std::size_t>(people) * extra_person_bytes;
    if (problem.empty()) problem = address_space_problem(need, address_space_limit());
    if (problem.empty()) problem = process_limit_problem(threads, process_limit(), ::geteuid() != 0);
    if (!problem.empty()) return 1;
    // Comes after the checks, so a refusal returns before the workers' default stack is changed.
    set_worker_stack(stacks);
    try {
        // A result of 1 with problem still empty is the work's own status.
        return run_on_thread(stacks.model, work);
    } catch (const ThreadNotStarted&) {
        problem = "cannot start the model's thread";
    }
    return 1;
}
