// Every parameter reaches the model: moved a little, each changes some solution
// value, price, aggregate, draw or moment, seen through a probe of the model's
// own stages on the solved model (a few cells of the solver stages, the whole
// first and second generation, the price update, the moments, the equilibrium
// loop's start and tests). The population size and the seed offset change the
// draws and nothing the solver computes; two models of different parameters
// live side by side in one process.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "model/parameter_table.h"
#include "model/run/run_sequence.h"
#include "program_base/model_stages.h"
#include "report/moments.h"
#include "solver/child_values.h"
#include "solver/parental_transfer.h"
#include "solver/retirement_age.h"
#include "solver/schooling.h"
#include "solver/working_age.h"
#include "tests/support/fake_stages.h"
#include "tests/support/parameter_nudges.h"
#include "tests/support/restored_states.h"
#include "tests/support/solved_model.h"

namespace {

// Every number a probe met, in the order met; compared bit for bit.
struct Fingerprint {
    std::vector<double> numbers;
    void add(double v) { numbers.push_back(v); }
    void add(const StateOptions& o) {
        for (int slot = 0; slot < OPTION_SLOTS; ++slot) {
            add(o.value[slot]);
            for (int s = 0; s < SHOCK; ++s) add(o.next_capital[slot][s]);
        }
    }
    void add(const SchoolOptions& o) {
        add(o.college);
        add(o.elite);
        add(o.college_next);
        add(o.elite_next);
    }
    void add(const Prices& p) {
        add(p.wage);
        add(p.interest_rate);
        add(p.tax_rate);
    }
    void add(const Population& people) {
        for (const PersonRecord& p : people) {
            add(p.abi_em_draw);
            add(p.abi_ub_draw);
            add(p.abi_ib_draw);
            add(p.fam_cap_idx);
            add(p.edu);
            for (int t = 0; t < AGE; ++t) {
                add(p.cap_idx[t]);
                add(p.career[t]);
                add(p.income[t]);
                add(p.w_shock_idx[t] + 8 * (p.n_shock_idx[t] + 8 * (p.i_shock_idx[t] + 8 * (p.consump_n_idx[t] + 8 * p.consump_i_idx[t]))));
                add(p.survival_draw[t]);
            }
        }
    }
    bool operator==(const Fingerprint& other) const {
        return numbers.size() == other.numbers.size() &&
               std::memcmp(numbers.data(), other.numbers.data(), numbers.size() * sizeof(double)) == 0;
    }
};

// Cells of every education with the lowest and the highest abilities, and
// ability cells of every employee ability (admission bars and grants are by it).
const int CELLS[] = {0, 171, 400, 686, SOLVER_CELLS - 1};
const int SCHOOL_CELLS[] = {0, 50, 100, 150, 200, 250, 342};

// The solved model's child values and transfer policy, computed once (period 6 put back afterwards).
struct SolvedTransfers {
    std::vector<double> cv;
    std::vector<TransferOptions> transfers;
};
const SolvedTransfers& solved_transfers() {
    static const SolvedTransfers solved = [] {
        SolvedModel& s = solved_model();
        const RestoredStates<StateOptions> restore(s.storage.working, working_index(0, VIVOS_AGE, 0, 0),
                                                   std::size_t(SOLVER_CELLS) * CAP);
        SolvedTransfers t{child_values(s.model, s.storage, 0), make_transfer_work()};
        solve_parental_transfer_cells(s.model, s.storage, t.transfers, t.cv, s.prices, 0, VIVOS_AGE);
        return t;
    }();
    return solved;
}

struct Probe {
    SolvedModel& solved = solved_model();
    ModelStorage& st = solved.storage;
    const ModelStages stages = model_stages();
    const std::vector<TransferOptions>& transfers = solved_transfers().transfers;

    // The solver: cells of retirement periods 16, 15 and 9, working ages 8, 7 and 0, and schooling.
    void solver_cells(const Model& m, Fingerprint& f) {
        for (int p : {16, 15, 9})
            for (int cell : CELLS) {
                const RestoredStates<StateOptions> restore(st.retirement, retirement_index(0, p, cell, 0), CAP);
                solve_retirement_cell(m, st, solved.prices, 0, p, cell);
                for (int k = 0; k < CAP; ++k) f.add(st.retirement[retirement_index(0, p, cell, k)]);
            }
        for (int age : {8, 7, 0})
            for (int cell : CELLS) {
                const RestoredStates<StateOptions> restore(st.working, working_index(0, age, cell, 0), CAP);
                solve_working_age_cell(m, st, solved.prices, 0, age, cell);
                for (int k = 0; k < CAP; ++k) f.add(st.working[working_index(0, age, cell, k)]);
            }
        for (int cell : SCHOOL_CELLS) {
            const RestoredStates<SchoolOptions> schools(st.schooling, schooling_index(0, cell, 0, 0), CAP * CAP);
            const RestoredStates<double> no_college(st.no_college_value, no_college_index(0, cell, 0), CAP);
            solve_schooling_cell(m, st, solved.prices.interest_rate, solved.subsidy, 0, cell);
            for (int i = 0; i < CAP * CAP; ++i) f.add(st.schooling[schooling_index(0, cell, 0, 0) + i]);
        }
    }

    // Both generations, the update and the moments, at the solved model's policies and prices.
    void simulation(const Model& m, Fingerprint& f) {
        Population drawn, gen1;
        stages.draw_gen1(m, drawn);
        const Gen1Result result =
            stages.simulate_gen1(m, st, solved.prices, solved.subsidy, OwnerCapital::business_minus_own, drawn, gen1);
        f.add(result.aggregates.agg_capital);
        f.add(result.aggregates.agg_labour);
        f.add(result.aggregates.agg_gross_earnings);
        f.add(result.aggregates.agg_subsidy);
        f.add(stages.update_prices(m, result.aggregates));
        std::vector<int> transfer_idx;
        stages.apply_transfers(st, m, transfers, gen1, transfer_idx);
        Population gen2;
        stages.simulate_gen2(m, st, solved.prices, gen1, transfer_idx, gen2);
        f.add(gen1);
        f.add(gen2);
        for (double v : moment_values(stages.compute_moments(m, gen1, gen2, st))) f.add(v);
    }

    // A run of the model's loop with fake stages whose update lies on the default
    // tolerances around the default start: the first prices in force, and whether the
    // run settles at once (a tolerance a little smaller makes it take a second iteration).
    void loop(const Model& m, Fingerprint& f) {
        FakeStages fake;
        fake.updates = {update_at_the_tolerances()};
        RunObserver quiet;
        quiet.progress = quiet.warning = [](const std::string&) {};
        quiet.iteration_done = [](const IterationRecord&) {};
        quiet.moments_done = [](const Moments&) {};
        RunSummary summary;
        backward_induction(solved.subsidy, m.parameters, RunSettings{}, fake.stages(), quiet, summary);
        f.add(fake.retirement_prices.front());
        f.add(summary.ge_iterations);
    }

    // The default start moved by each default tolerance, at most that far (bit for bit).
    static Prices update_at_the_tolerances() {
        const Model defaults = build_model(Parameters{});
        const Prices& s = defaults.start;
        const PriceTolerances& t = defaults.tolerances;
        const auto at_most = [](double from, double tolerance) {
            double to = from + tolerance;
            while (std::fabs(to - from) > tolerance) to = std::nextafter(to, from);
            return to;
        };
        return {at_most(s.wage, t.wage), at_most(s.interest_rate, t.interest_rate), at_most(s.tax_rate, t.tax_rate)};
    }

    // The child values and a few transfer cells: costly, so only where nothing cheaper moved.
    void transfer_stage(const Model& m, const std::vector<double>& cv, Fingerprint& f) {
        for (int cell : {0, 686}) {
            const RestoredStates<StateOptions> restore(st.working, working_index(0, VIVOS_AGE, cell, 0), CAP);
            std::vector<TransferOptions> t = transfers;
            solve_parental_transfer_cell(m, st, t, cv, solved.prices, 0, VIVOS_AGE, cell);
            for (int k = 0; k < CAP; ++k) f.add(st.working[working_index(0, VIVOS_AGE, cell, k)]);
        }
        for (double v : cv) f.add(v);
    }

    Fingerprint cheap(const Model& m) {
        Fingerprint f;
        loop(m, f);
        solver_cells(m, f);
        simulation(m, f);
        return f;
    }
    Fingerprint costly(const Model& m, const std::vector<double>& cv) {
        Fingerprint f;
        transfer_stage(m, cv, f);
        return f;
    }
};

TEST(ParameterKnobs, EveryParameterMovedALittleChangesWhatTheModelComputes) {
    Probe probe;
    // The defaults with a small population, which keeps the simulations cheap.
    Parameters base;
    base.simulation.population = 1000;
    const Model defaults = build_model(base);
    const Fingerprint cheap = probe.cheap(defaults);
    ASSERT_TRUE(probe.cheap(defaults) == cheap) << "the probe repeats itself";
    Fingerprint costly;
    bool costly_known = false;
    for (const ParameterField& f : parameter_fields()) {
        const Model moved = build_model(nudged(base, f));
        if (!(probe.cheap(moved) == cheap)) continue;
        if (!costly_known) {
            costly = probe.costly(defaults, solved_transfers().cv);
            costly_known = true;
        }
        EXPECT_FALSE(probe.costly(moved, child_values(moved, probe.st, 0)) == costly)
            << f.name() << " moved a little changes nothing";
    }
}

TEST(ParameterKnobs, PopulationAndSeedOffsetChangeTheDrawsAndNothingTheSolverComputes) {
    Probe probe;
    const Model defaults = build_model(Parameters{});
    Fingerprint solver_default;
    probe.solver_cells(defaults, solver_default);
    Population drawn_default;
    probe.stages.draw_gen1(defaults, drawn_default);

    Parameters fewer;
    fewer.simulation.population = 100;
    Parameters other_seed;
    other_seed.simulation.seed_offset = 1;
    for (const Parameters& p : {fewer, other_seed}) {
        const Model m = build_model(p);
        Fingerprint solver;
        probe.solver_cells(m, solver);
        EXPECT_TRUE(solver == solver_default);
        Population drawn;
        probe.stages.draw_gen1(m, drawn);
        ASSERT_EQ(drawn.size(), static_cast<std::size_t>(p.simulation.population));
        Fingerprint a, b;
        a.add(drawn);
        b.add(Population(drawn_default.begin(), drawn_default.begin() + static_cast<long>(drawn.size())));
        EXPECT_FALSE(a == b) << "the draws change";
    }

    // Another offset moves every stream: the ability engine, rand, and the normal draws of both generations.
    const Model shifted = build_model(other_seed);
    Population drawn;
    probe.stages.draw_gen1(shifted, drawn);
    bool abilities = false, initial_capital = false, shocks = false;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        abilities |= drawn[i].abi_em_draw != drawn_default[i].abi_em_draw;
        initial_capital |= drawn[i].cap_idx[0] != drawn_default[i].cap_idx[0];
        shocks |= drawn[i].w_shock_idx[3] != drawn_default[i].w_shock_idx[3];
    }
    EXPECT_TRUE(abilities && initial_capital && shocks);
    Population gen1 = drawn_default, children_default, children;
    std::vector<int> no_transfers(gen1.size(), ZERO_CAPITAL_INDEX);
    probe.stages.simulate_gen2(defaults, probe.st, probe.solved.prices, gen1, no_transfers, children_default);
    probe.stages.simulate_gen2(shifted, probe.st, probe.solved.prices, gen1, no_transfers, children);
    bool inherited = false;
    for (std::size_t i = 0; i < children.size(); ++i) inherited |= children[i].abi_em_idx != children_default[i].abi_em_idx;
    EXPECT_TRUE(inherited) << "the children's draws change";

    // The moments count the population there is: each share is a count over 100.
    const Model small = build_model(fewer);
    Population few_drawn, few;
    probe.stages.draw_gen1(small, few_drawn);
    probe.stages.simulate_gen1(small, probe.st, probe.solved.prices, probe.solved.subsidy,
                               OwnerCapital::business_minus_own, few_drawn, few);
    std::vector<int> transfer_idx;
    probe.stages.apply_transfers(probe.st, small, probe.transfers, few, transfer_idx);
    Population few_children;
    probe.stages.simulate_gen2(small, probe.st, probe.solved.prices, few, transfer_idx, few_children);
    const Moments m = probe.stages.compute_moments(small, few, few_children, probe.st);
    int people = 0;
    for (int e = 0; e < 3; ++e) {
        int counted = 0;
        for (const PersonRecord& person : few) counted += person.edu == e;
        EXPECT_EQ(m.education_shares[e], counted / 100.0);
        people += counted;
    }
    EXPECT_EQ(people, 100);
}

// Two models of different parameters solved side by side, period by period,
// give what each gives alone: nothing of one leaks into the other.
TEST(ParameterKnobs, TwoModelsLiveSideBySide) {
    Parameters other;
    other.preferences.risk_aversion = 2.0f;
    other.preferences.discount_factor = 0.9f;
    other.retirement.pension_replacement = 0.5f;
    const Model a = build_model(Parameters{}), b = build_model(other);
    const Prices prices = a.start;
    ModelStorage alone_a, alone_b, side_a, side_b;
    for (ModelStorage* st : {&alone_a, &alone_b, &side_a, &side_b}) shape_retirement_arrays(*st);
    for (int p = AGE - 1; p >= AGE - 3; --p) solve_retirement_age(a, alone_a, prices, 0, p);
    for (int p = AGE - 1; p >= AGE - 3; --p) solve_retirement_age(b, alone_b, prices, 0, p);
    for (int p = AGE - 1; p >= AGE - 3; --p) {
        solve_retirement_age(b, side_b, prices, 0, p);
        solve_retirement_age(a, side_a, prices, 0, p);
    }
    const std::size_t begin = retirement_index(0, AGE - 3, 0, 0), end = retirement_index(0, AGE - 1, 0, 0) + SOLVER_CELLS * CAP;
    const auto same = [&](const ModelStorage& x, const ModelStorage& y) {
        return std::memcmp(&x.retirement[begin], &y.retirement[begin], (end - begin) * sizeof(StateOptions)) == 0;
    };
    EXPECT_TRUE(same(alone_a, side_a));
    EXPECT_TRUE(same(alone_b, side_b));
    EXPECT_FALSE(same(alone_a, alone_b));
}

} // namespace
