/*
 * Solves economies through one InProcessRuns object and copies out what the experiment compares. A
 * wrapper around the transfer stage saves the options that this stage is about to overwrite, and
 * solve puts them back before the policies are evaluated. Both public methods work in the same run
 * state, so whatever must outlast a call is copied into the returned struct.
 */
#include "experiment/economy.h"

#include <chrono>

#include "report/moments.h"
#include "simulation/person_period_step.h"
#include "solver/solution_views.h"

namespace {

// The returned stages hold a reference to transfer_period, which must outlive them, and their own
// copy of the original stage, which they call after saving.
ModelStages keeping_stages(const ModelStages& stages, std::vector<StateOptions>& transfer_period) {
    ModelStages kept = stages;
    // The transfer stage rewrites period 6; the values of the loop's last solve rest on it as it was.
    kept.parental_transfer = [&transfer_period, base = stages.parental_transfer](
                                 const Model& m, ModelStorage& st, std::vector<TransferOptions>& work, const Prices& prices,
                                 int iter, int period) {
        const auto first = st.working.begin() + static_cast<std::ptrdiff_t>(working_index(iter, period, 0, 0));
        // This must come before the base stage is called. assign replaces the previous copy, so
        // after a run the vector holds the block from the latest call. The block is taken as
        // SOLVER_CELLS * CAP consecutive entries.
        transfer_period.assign(first, first + static_cast<std::ptrdiff_t>(SOLVER_CELLS) * CAP);
        base(m, st, work, prices, iter, period);
    };
    return kept;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Initial wealth is the sum of two capital levels, each looked up from its own index: the person's
// first-period capital and the family's.
PersonTraits traits_of(const PersonRecord& p) {
    return {p.edu, capital_level(p.cap_idx[0]) + capital_level(p.fam_cap_idx), {p.abi_em_draw, p.abi_ub_draw, p.abi_ib_draw}};
}

// The values come out in the order of the states, so that entry i of both belongs to the same
// person.
std::vector<double> values_at(const ModelStorage& st, const Model& m, const std::vector<InitialState>& states) {
    std::vector<double> values;
    values.reserve(states.size());
    for (const InitialState& s : states)
        values.push_back(school_choice_at(st, m.sp, 0, s.ability_cell, s.own, s.family, s.cc, s.ce).value);
    return values;
}

} // namespace

// An estimate from the sizes of the kept types. With the 200, 32 and 480 bytes given in the
// header, 3 offsets and 2 reforms need 3 * (200 + 2 * 32) + 480 = 1272 bytes per person.
std::size_t experiment_person_bytes(int offsets, int reforms) {
    const std::size_t baseline = GENERATIONS * (sizeof(double) + sizeof(InitialState) + sizeof(PersonTraits) +
                                                sizeof(ValueParts));
    // Two economies for each reform, general and partial, with one value per person in both
    // generations.
    const std::size_t reform = 2 * GENERATIONS * sizeof(double);
    const std::size_t working = GENERATIONS * (sizeof(double) + sizeof(ValueParts)) + 2 * baseline;
    return static_cast<std::size_t>(offsets) * (baseline + static_cast<std::size_t>(reforms) * reform) + working;
}

const char* economy_kind_name(EconomyKind kind) {
    switch (kind) {
    case EconomyKind::baseline: return "baseline";
    case EconomyKind::general: return "general";
    case EconomyKind::partial: return "partial";
    }
    return "";
}

// runs_ is declared before transfer_period_ and so is built first. The wrapper therefore only
// binds a reference here; the vector may not be used until the constructor has finished.
EconomySolver::EconomySolver(const ModelStages& stages) : runs_(keeping_stages(stages, transfer_period_)) {}

SolvedEconomy EconomySolver::solve(const Parameters& parameters, double subsidy, const RunSettings& run,
                                   bool take_apart) {
    const auto start = std::chrono::steady_clock::now();
    const Model model = build_model(parameters);
    const RunSummary summary = runs_.run(model, subsidy, run);
    SolvedEconomy e;
    e.ended = summary.ended;
    e.iterations = summary.ge_iterations;
    e.prices = summary.prices;
    e.updated = summary.updated;
    // Reads the last entry of the path, so the run must have recorded at least one iteration.
    e.aggregates = summary.path.back().aggregates;
    e.moments = moment_values(summary.moments);
    RunState& state = runs_.state();
    const Population* people[GENERATIONS] = {&state.gen1, &state.gen2};
    std::array<std::vector<InitialState>, GENERATIONS> states;
    for (int g = 0; g < GENERATIONS; ++g) {
        for (const PersonRecord& p : *people[g]) states[g].push_back(initial_state_of(p));
        // Reads the schooling values from the storage of the run just made, before the block below
        // changes its working options.
        e.values[g] = values_at(state.storage, model, states[g]);
    }
    // Parts, traits and states are filled only on request; otherwise these arrays stay empty.
    if (take_apart) {
        // The loop's own policies: period 6 back as the transfer stage found it.
        std::copy(transfer_period_.begin(), transfer_period_.end(),
                  state.storage.working.begin() + static_cast<std::ptrdiff_t>(working_index(0, VIVOS_AGE, 0, 0)));
        // Must follow the copy above, since it evaluates the policies that the storage holds at
        // this moment.
        e.parts = evaluate_policies(model, state.storage, e.prices, subsidy, states);
        for (int g = 0; g < GENERATIONS; ++g) {
            for (const PersonRecord& p : *people[g]) e.traits[g].push_back(traits_of(p));
            e.states[g] = states[g];
        }
    }
    e.seconds = seconds_since(start);
    return e;
}

RescaledBaseline EconomySolver::rescaled(const Parameters& parameters, double subsidy, const Prices& prices,
                                         double scale, const std::array<std::vector<InitialState>, GENERATIONS>& states) {
    const auto start = std::chrono::steady_clock::now();
    // Works on a copy, so the caller's parameters keep their own scale. The new scale replaces the
    // one in the copy and is not multiplied by it.
    Parameters p = parameters;
    p.preferences.consumption_scale = scale;
    const Model model = build_model(p);
    runs_.solve_households(model, subsidy, prices);
    RescaledBaseline r;
    r.scale = scale;
    // The states come from the caller and not from a new simulation, so each value can be paired
    // with the one of the same person in the baseline.
    for (int g = 0; g < GENERATIONS; ++g) r.values[g] = values_at(runs_.state().storage, model, states[g]);
    r.parts = evaluate_policies(model, runs_.state().storage, prices, subsidy, states);
    r.seconds = seconds_since(start);
    return r;
}
