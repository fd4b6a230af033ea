// One economy of an experiment solved in process: the baseline, a reform in its
// own equilibrium, or a reform at the baseline's prices. What the comparison and
// the welfare measures need of it is kept: prices, aggregates and moments, and
// each person's schooling value at the state it starts life in, for both
// generations. Of the baseline also the people's traits, by which they are
// grouped, and their values taken apart under the baseline's own policies.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "experiment/policy_evaluation.h"
#include "model/aggregates.h"
#include "model/moment_record.h"
#include "model/parameters.h"
#include "model/prices.h"
#include "model/run/run_record.h"
#include "model/run/run_settings.h"
#include "model/run/stages.h"
#include "program_base/in_process_runs.h"

enum class EconomyKind {
    baseline,
    general, // a reform in its own equilibrium
    partial, // a reform at the baseline's prices in force: the wage, interest rate and tax held
};
const char* economy_kind_name(EconomyKind kind); // "baseline", "general", "partial"

constexpr int GENERATIONS = 2;

// What groups a person: education chosen, wealth at the start (own plus family
// capital), the three continuous abilities.
struct PersonTraits {
    int education;
    double initial_wealth;
    double ability[3]; // employee, unincorporated business, incorporated business
};

struct SolvedEconomy {
    LoopEnd ended = LoopEnd::settled;
    int iterations = 0;
    Prices prices{};  // in force in the last iteration
    Prices updated{}; // the last raw update: its tax balances the budget
    Aggregates aggregates{};
    std::array<double, MOMENT_COUNT> moments{};
    // By generation (0: the first, 1: the second), per person in simulation order.
    std::array<std::vector<double>, GENERATIONS> values;
    double seconds = 0.0;
    // The baseline only.
    std::array<std::vector<InitialState>, GENERATIONS> states;
    std::array<std::vector<PersonTraits>, GENERATIONS> traits;
    std::array<std::vector<ValueParts>, GENERATIONS> parts;
};

// The values of the baseline re-solved at its own prices with consumption scaled
// in the utility, at the baseline's initial states, and their parts under the
// re-solved policies.
struct RescaledBaseline {
    double scale = 1.0;
    std::array<std::vector<double>, GENERATIONS> values;
    std::array<std::vector<ValueParts>, GENERATIONS> parts;
    double seconds = 0.0;
};

// What an experiment of `offsets` seed offsets and `reforms` reforms keeps per person
// beyond the runs themselves: of every offset's baseline the values, traits, states and
// parts of both generations (200 bytes), of each reform the two economies' values (32),
// and while it works a re-solve's values and parts and an economy's bytes for the log (480).
std::size_t experiment_person_bytes(int offsets, int reforms);

class EconomySolver {
public:
    // stages: the model's own, or a test's.
    explicit EconomySolver(const ModelStages& stages);
    // One economy; with take_apart (the baseline) its traits, states and parts too.
    SolvedEconomy solve(const Parameters& parameters, double subsidy, const RunSettings& run, bool take_apart);
    // The households' problem of the baseline (parameters, subsidy, prices) solved
    // with consumption_scale in the utility, read at the states.
    RescaledBaseline rescaled(const Parameters& parameters, double subsidy, const Prices& prices, double scale,
                              const std::array<std::vector<InitialState>, GENERATIONS>& states);

private:
    InProcessRuns runs_;
    // What the wrapped transfer stage keeps of the latest run: period 6 as the loop
    // left it, before the transfer stage re-solved it.
    std::vector<StateOptions> transfer_period_;
};
