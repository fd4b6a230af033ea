#include "program_base/address_space.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>

#include "model/aggregates.h"
#include "model/person_record.h"
#include "model/storage.h"

namespace {

// What a run maps beyond the arrays, the populations and the stacks, measured as the
// lowest limit a run completes under less those (about 23 MB on 1, 15 and 64 threads),
// with room.
constexpr std::size_t REST_OF_A_RUN_BYTES = std::size_t(64) << 20;

std::size_t page_bytes() { return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }

std::size_t mapped_now() {
    std::size_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages; // stays 0 without /proc: the limit is then judged without it
    return pages * page_bytes();
}

} // namespace

std::size_t population_bytes_per_person(bool runs_share_state) {
    const std::size_t record = sizeof(PersonRecord);
    const std::size_t transfers = 2 * sizeof(int); // the index each parent hands on, the career re-read
    const std::size_t drawing = 3 * 3 * sizeof(double); // three draws a person: the normals, the abilities, a product
    const std::size_t living = AGE * sizeof(Aggregates) + sizeof(long); // contributions and fallbacks
    const std::size_t samples = (3 + AGE) * sizeof(double);             // the moments'
    // An estimation also keeps the choices of a Jacobian point (one code a person) while its other point runs.
    const std::size_t choices = sizeof(std::uint64_t);
    if (runs_share_state) return 2 * record + (record + transfers) + choices + std::max({drawing, living, samples});
    return 2 * record + std::max({drawing, living, record + transfers + samples});
}

std::size_t population_bytes(int people, bool runs_share_state) {
    return static_cast<std::size_t>(people) * population_bytes_per_person(runs_share_state);
}

AddressSpaceNeed address_space_need(int threads, const ThreadStacks& stacks, int people, bool runs_share_state) {
    AddressSpaceNeed need;
    need.in_use = mapped_now();
    need.arrays = model_storage_bytes();
    need.population = population_bytes(people, runs_share_state);
    need.people = people;
    const std::size_t workers = threads > 1 ? static_cast<std::size_t>(threads - 1) : 0;
    need.stacks = stacks.model + page_bytes() + workers * (stacks.worker + page_bytes());
    need.rest = REST_OF_A_RUN_BYTES;
    need.threads = threads;
    return need;
}

std::string address_space_problem(const AddressSpaceNeed& need, rlim_t limit) {
    if (limit == RLIM_INFINITY || need.total() <= limit) return "";
    return "the address-space limit (ulimit -v) of " + std::to_string(limit) + " bytes cannot hold the model: " +
           std::to_string(need.total()) + " bytes needed (" + std::to_string(need.arrays) +
           " for the value and policy arrays, " + std::to_string(need.population) + " for the populations of " +
           std::to_string(need.people) + " people, " + std::to_string(need.stacks) + " for the stacks of " +
           std::to_string(need.threads) + (need.threads == 1 ? " thread, " : " threads, ") +
           std::to_string(need.in_use) + " mapped already, " + std::to_string(need.rest) + " for the rest of a run)";
}

std::string arrays_line(std::size_t requested) {
    return "the model's arrays do not fit in memory: " + std::to_string(requested) + " bytes requested (" +
           std::to_string(model_storage_bytes()) + " bytes for all value and policy arrays)";
}

std::string population_line(int people, bool runs_share_state) {
    return "the populations of " + std::to_string(people) + " people do not fit in memory: they take " +
           std::to_string(population_bytes(people, runs_share_state)) + " bytes (" +
           std::to_string(population_bytes_per_person(runs_share_state)) +
           " a person) beside the " + std::to_string(model_storage_bytes()) + " bytes of the value and policy arrays";
}

std::string out_of_memory_line(int people, bool runs_share_state) {
    return "out of memory (a run of " + std::to_string(people) + " people needs " +
           std::to_string(model_storage_bytes()) + " bytes for the value and policy arrays and " +
           std::to_string(population_bytes(people, runs_share_state)) + " for the populations)";
}

rlim_t address_space_limit() {
    rlimit limit;
    return ::getrlimit(RLIMIT_AS, &limit) == 0 ? limit.rlim_cur : RLIM_INFINITY;
}

std::string process_limit_problem(int threads, rlim_t limit, bool bound) {
    // the main thread, the program thread, the model thread and the workers
    const rlim_t tasks = static_cast<rlim_t>(threads) + 2;
    if (!bound || limit == RLIM_INFINITY || tasks <= limit) return "";
    return "the limit on this user's processes (ulimit -u) of " + std::to_string(limit) + " cannot hold the " +
           std::to_string(tasks) + " threads of this program (the main thread, the program thread, the model thread and " +
           std::to_string(threads - 1) + " solver threads)";
}

rlim_t process_limit() {
    rlimit limit;
    return ::getrlimit(RLIMIT_NPROC, &limit) == 0 ? limit.rlim_cur : RLIM_INFINITY;
}
