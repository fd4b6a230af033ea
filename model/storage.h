// The solution of the households' problem. Per state the solver keeps the
// value of each option and, per income shock, each option's next capital;
// the value, the choice and the next capital of every taste-shock pair follow
// from these bit for bit (solver/solution_views.h), so the taste-shock
// dimensions are never stored. Index order, outermost first:
//   retirement  [iter][p-9][cell][k]   cell = (edu, aEM, aUB, aIB), k own capital
//   working age [iter][p][cell][k]
//   schooling   [iter][ability cell][own][family]  own and family capital
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/constants.h"
#include "model/shape.h"

// aIB fastest, edu slowest.
inline int solver_cell(int edu, int em, int ub, int ib) { return ((edu * ABI + em) * ABI + ub) * ABI + ib; }
inline int ability_cell(int em, int ub, int ib) { return (em * ABI + ub) * ABI + ib; }

struct CellState {
    int edu, em, ub, ib;
};
inline CellState decompose_solver_cell(int cell) {
    return {cell / ABILITY_CELLS, (cell / (ABI * ABI)) % ABI, (cell / ABI) % ABI, cell % ABI};
}
struct AbilityState {
    int em, ub, ib;
};
inline AbilityState decompose_ability_cell(int cell) { return {cell / (ABI * ABI), (cell / ABI) % ABI, cell % ABI}; }

// A next-capital (or transfer) grid index: 0..66, or -1 when nothing is affordable.
using CapitalIndex = std::int8_t;
static_assert(CAP - 1 <= INT8_MAX, "every capital grid index fits a CapitalIndex");

// The options of a working or retirement state. The first slot is WORKER in
// the working ages and RETIRE (the pension) in retirement; INCORP has two
// slots, entered (the entry cost paid) and continued (incorporated before).
// WORKER, the pension and NON_INCORP do not depend on the business history.
enum OptionSlot { FIRST_SLOT = 0, NON_INCORP_SLOT = 1, INCORP_ENTERED_SLOT = 2, INCORP_CONTINUED_SLOT = 3 };
constexpr int OPTION_SLOTS = 4;
static_assert(OPTION_SLOTS == CAREER_CHOICES + 1 && EXP_BUS_TYPE == 2,
              "INCORP has one slot per value of the business-history flag");

struct StateOptions {
    double value[OPTION_SLOTS];                       // expected over the option's income shocks
    CapitalIndex next_capital[OPTION_SLOTS][SHOCK];   // per income shock; the pension's seven are equal
};

// The two schools of one (own, family) capital state: values after the admission bars and
// the searched next capital (kept even where a bar sets the value to -9999).
struct SchoolOptions {
    double college, elite;
    CapitalIndex college_next, elite_next;
};

// Transfers of the age-50 problem, per option slot and income shock, as the
// capital index handed to the child (6: nothing).
struct TransferOptions {
    CapitalIndex transfer[OPTION_SLOTS][SHOCK];
};

inline std::size_t retirement_index(int iter, int period, int cell, int k) {
    return ((static_cast<std::size_t>(iter) * RETIRE_PERIODS + (period - RETIRE_AGE)) * SOLVER_CELLS + cell) * CAP + k;
}
inline std::size_t working_index(int iter, int period, int cell, int k) {
    return ((static_cast<std::size_t>(iter) * WORK_PERIODS + period) * SOLVER_CELLS + cell) * CAP + k;
}
inline std::size_t schooling_index(int iter, int ability, int own, int family) {
    return ((static_cast<std::size_t>(iter) * ABILITY_CELLS + ability) * CAP + own) * CAP + family;
}
inline std::size_t no_college_index(int iter, int ability, int own) {
    return (static_cast<std::size_t>(iter) * ABILITY_CELLS + ability) * CAP + own;
}
inline std::size_t transfer_index(int iter, int cell, int k) {
    return (static_cast<std::size_t>(iter) * SOLVER_CELLS + cell) * CAP + k;
}

// ITER is the number of solve passes per equilibrium iteration (one), the outermost slot.
constexpr std::size_t RETIREMENT_STATES = std::size_t(ITER) * RETIRE_PERIODS * SOLVER_CELLS * CAP;
constexpr std::size_t WORKING_STATES = std::size_t(ITER) * WORK_PERIODS * SOLVER_CELLS * CAP;
constexpr std::size_t SCHOOLING_STATES = std::size_t(ITER) * ABILITY_CELLS * CAP * CAP;
constexpr std::size_t NO_COLLEGE_STATES = std::size_t(ITER) * ABILITY_CELLS * CAP;
constexpr std::size_t TRANSFER_STATES = std::size_t(ITER) * SOLVER_CELLS * CAP;

struct ModelStorage {
    std::vector<StateOptions> retirement;
    std::vector<StateOptions> working;
    std::vector<double> no_college_value; // expected period-0 value of starting work, by own capital
    std::vector<SchoolOptions> schooling;
};

// Thrown when an array cannot be allocated; bytes is the size of the failed request.
struct ArraysDoNotFit {
    std::size_t bytes;
};

// Give each stage's arrays their size the first time they are shaped in a
// run; later solve passes find them sized and change nothing.
void shape_retirement_arrays(ModelStorage& storage);
void shape_working_age_arrays(ModelStorage& storage);
void shape_schooling_arrays(ModelStorage& storage);
// Bytes the solution takes once fully shaped.
std::size_t model_storage_bytes();

// Transfer policy of the age-50 problem, [iter][cell][k]; throws ArraysDoNotFit.
std::vector<TransferOptions> make_transfer_work();
