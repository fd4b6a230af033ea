// Whether the address-space limit (ulimit -v, RLIMIT_AS) can hold the model:
// what the process maps already, the value and policy arrays, the populations
// (which grow with simulation.population), and the stacks of the model thread
// and of the solver's worker threads. Checked before the
// first thread starts, so that a limit too small ends with the program's own
// line rather than a failed thread start in the OpenMP runtime.
#pragma once

#include <sys/resource.h>

#include <cstddef>
#include <string>

#include "program_base/thread_stacks.h"

// What the people of a run take at the most, per person: the drawn and the
// simulated first generation (two person records) for the whole run, and the
// largest of what lives beside them: the draws' ability matrices while drawing;
// each person-period's contributions to the aggregates while the first generation
// lives; the second generation, the transfers handed to it, the careers the
// transfer stage re-reads and the moments' samples (initial values, log incomes,
// the incomes of the Gini) while finishing. Where runs share their state (an
// estimation's evaluations), the second generation and the transfers of the run
// before stay beside the next run's first generation, and so do the discrete
// choices of a Jacobian point while the other point of its derivative runs.
std::size_t population_bytes_per_person(bool runs_share_state);
// The same for a population of `people`.
std::size_t population_bytes(int people, bool runs_share_state);

struct AddressSpaceNeed {
    std::size_t in_use = 0;     // mapped now
    std::size_t arrays = 0;     // the value and policy arrays
    std::size_t population = 0; // the people of a run (population_bytes)
    std::size_t stacks = 0;     // the model thread's and the workers', each with its guard page
    std::size_t rest = 0;       // the rest of a run, measured, with room
    int threads = 0;            // the team: the model thread and its workers
    int people = 0;
    std::size_t total() const { return in_use + arrays + population + stacks + rest; }
};

// What a run of `people` with a team of `threads` on these stacks needs.
AddressSpaceNeed address_space_need(int threads, const ThreadStacks& stacks, int people, bool runs_share_state);

// Empty when limit (RLIM_INFINITY: none) holds need; otherwise the line with the
// bytes, which a limit of them (ulimit -v of them in KiB, rounded up) holds.
std::string address_space_problem(const AddressSpaceNeed& need, rlim_t limit);

rlim_t address_space_limit(); // this process's soft limit

// The line for memory that ran out while a run was under way (no limit said so
// before it): what did not fit and its bytes, beside what the run needs in all.
std::string arrays_line(std::size_t requested);
std::string population_line(int people, bool runs_share_state);
std::string out_of_memory_line(int people, bool runs_share_state);

// Empty when the limit on this user's processes and threads (ulimit -u,
// RLIMIT_NPROC; root is not bound by it) can hold the main thread, the program thread, the model
// thread and the workers of a team of `threads`; otherwise the line. The
// user's other processes count too, so this finds only the limits that are
// certainly too small.
std::string process_limit_problem(int threads, rlim_t limit, bool bound);
rlim_t process_limit(); // this process's soft limit
