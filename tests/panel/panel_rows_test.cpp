// The panel of the calibrated population living under the solved model (one solve
// pass at the starting prices): its rows, their ids and transfers, and each
// period's consumption against the budgets the solver itself searched over; the
// profiles of those rows by generation and period, and their lines.
#include "panel/panel_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "panel/panel_text.h"
#include "panel/profiles.h"
#include "simulation/gen1_simulation.h"
#include "simulation/gen2_simulation.h"
#include "simulation/population_draws.h"
#include "solver/career_budgets.h"
#include "solver/payoffs.h"

#include "tests/support/solved_model.h"

namespace {

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class PanelOfSolvedModel : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const SolvedModel& s = solved_model();
        Population drawn;
        drawn.assign(static_cast<std::size_t>(s.model.parameters.simulation.population), PersonRecord{});
        draw_gen1_population(s.model, drawn);
        simulate_gen1(s.model, s.storage, s.prices, s.subsidy, OwnerCapital::business_minus_own, drawn, gen1);
        const std::size_t n = gen1.size();
        // The transfer stage is not solved here: the careers re-read at 50 and the
        // transfers are planted, so that each shows where it lands.
        simulated.resize(n);
        transfers.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            simulated[i] = gen1[i].career[VIVOS_AGE];
            gen1[i].career[VIVOS_AGE] = (simulated[i] + 1 + static_cast<int>(i % 2)) % CAREER_CHOICES;
            transfers[i] = static_cast<int>(i % CAP);
        }
        simulate_gen2(s.model, s.storage, s.prices, gen1, transfers, gen2);
        rows = panel_rows({s.model, s.storage, gen1, gen2, simulated, transfers, s.prices, s.subsidy});
        profile_rows = profiles({s.model, s.storage, gen1, gen2, simulated, transfers, s.prices, s.subsidy});
    }
    static Population gen1, gen2;
    static std::vector<int> simulated, transfers;
    static std::vector<PanelRow> rows;
    static std::vector<ProfileRow> profile_rows;
};
Population PanelOfSolvedModel::gen1, PanelOfSolvedModel::gen2;
std::vector<int> PanelOfSolvedModel::simulated, PanelOfSolvedModel::transfers;
std::vector<PanelRow> PanelOfSolvedModel::rows;
std::vector<ProfileRow> PanelOfSolvedModel::profile_rows;

TEST_F(PanelOfSolvedModel, HoldsEveryPeriodLivedInPersonAndPeriodOrder) {
    const int n = static_cast<int>(gen1.size());
    std::size_t at = 0;
    for (int i = 0; i < n; ++i)
        for (int t = 0; t < AGE; ++t) {
            if (t >= RETIRE_AGE && gen1[i].career[t] < 0) continue; // not alive
            ASSERT_LT(at, rows.size());
            const PanelRow& r = rows[at++];
            ASSERT_EQ(r.generation, 1);
            ASSERT_EQ(r.person, i);
            ASSERT_EQ(r.parent, NOT_APPLICABLE);
            ASSERT_EQ(r.period, t);
            ASSERT_EQ(r.age, 5 * t + 20);
            ASSERT_EQ(r.career, t == VIVOS_AGE ? simulated[i] : gen1[i].career[t]) << "person " << i << " period " << t;
            ASSERT_EQ(r.career_at_transfer, t == VIVOS_AGE ? gen1[i].career[t] : NOT_APPLICABLE);
            ASSERT_EQ(r.transfer_given_index, t == VIVOS_AGE ? transfers[i] : NOT_APPLICABLE);
            ASSERT_EQ(r.transfer_received_index, NOT_APPLICABLE);
            ASSERT_EQ(r.initial_value.has_value(), t == 0);
            ASSERT_EQ(r.next_capital_index, t == AGE - 1 ? NOT_APPLICABLE : gen1[i].cap_idx[t + 1]);
            // The business type entered with is the one the period before left.
            ASSERT_EQ(r.business_in, t == 0 ? 0 : gen1[i].bus_type[t - 1]) << "person " << i << " period " << t;
            ASSERT_EQ(r.business_out, gen1[i].bus_type[t]);
            const ShockProcesses& sp = solved_model().model.sp;
            ASSERT_EQ(r.ability[0], sp.abi_em_grid[r.ability_index[0]]);
            ASSERT_EQ(r.ability[1], sp.abi_ub_grid[r.ability_index[1]]);
            ASSERT_EQ(r.ability[2], sp.abi_ib_grid[r.ability_index[2]]);
        }
    for (int i = 0; i < n; ++i)
        for (int t = 0; t < RETIRE_AGE; ++t) {
            ASSERT_LT(at, rows.size());
            const PanelRow& r = rows[at++];
            ASSERT_EQ(r.generation, 2);
            ASSERT_EQ(r.person, n + i);
            ASSERT_EQ(r.parent, i);
            ASSERT_EQ(r.period, t);
            ASSERT_EQ(r.career, gen2[i].career[t]);
            ASSERT_EQ(r.transfer_received_index, t == 0 ? transfers[i] : NOT_APPLICABLE);
            ASSERT_EQ(r.transfer_given_index, NOT_APPLICABLE);
            ASSERT_EQ(r.career_at_transfer, NOT_APPLICABLE);
            ASSERT_EQ(r.business_in, t == 0 ? 0 : gen2[i].bus_type[t - 1]);
            // A child's life ends at working age: its last type too is the working ages' flag.
            ASSERT_EQ(r.business_out, r.career == INCORP ? 1 : 0) << "child " << i << " period " << t;
            if (t == 0) {
                ASSERT_EQ(r.capital_index, transfers[i]); // the transfer is the child's own capital
            }
        }
    EXPECT_EQ(at, rows.size());
}

// The cash the solver's budgets give the row's career, history and shock: the
// earnings and business budgets of career_budgets, the pension as the retirement stage forms it.
double solver_cash(const SolvedModel& s, const PanelRow& r) {
    const Model& m = s.model;
    const double w = s.prices.wage, rate = s.prices.interest_rate;
    const CellState cell{r.education, r.ability_index[0], r.ability_index[1], r.ability_index[2]};
    const CellIncomes in = cell_incomes(m, cell, r.period, w, rate);
    const int k = r.capital_index;
    if (r.career == WORKER && r.period < RETIRE_AGE) {
        double cash[SHOCK];
        worker_budgets(in, k, rate, cash);
        return cash[r.shock_index];
    }
    if (r.career == WORKER) return retiree_cash_on_hand(k, rate, pension_income(m, m.sp.abi_em_grid[cell.em], cell.edu, w));
    const BusinessBudgets b = business_budgets(m, in, k, rate);
    if (r.career == NON_INCORP) return b.non_incorp[r.shock_index];
    const bool continued = r.period < RETIRE_AGE ? r.business_in == 1 : r.business_in == INCORP;
    return continued ? b.incorp_continuing[r.shock_index] : b.incorp_entering[r.shock_index];
}

TEST_F(PanelOfSolvedModel, ConsumptionIsTheSolversCashLessTheNextCapital) {
    const SolvedModel& s = solved_model();
    long businesses = 0, continued = 0, pensions = 0;
    for (const PanelRow& r : rows) {
        if (r.career < 0) continue; // the school period's budget is the schooling stage's own formula
        // A business at negative own capital is an option the solver closed: it has no budget.
        if (r.career != WORKER && r.capital < 0) continue;
        ASSERT_EQ(r.shock_index == NOT_APPLICABLE, r.career == WORKER && r.period >= RETIRE_AGE);
        const double cash = solver_cash(s, r);
        const double expected = r.next_capital_index == NOT_APPLICABLE ? cash : cash - capital_level(r.next_capital_index);
        ASSERT_TRUE(same_bits(r.consumption, expected))
            << "generation " << r.generation << " person " << r.person << " period " << r.period << " career "
            << r.career << ": " << r.consumption << " against " << expected;
        ASSERT_EQ(r.business_capital.has_value(), r.career != WORKER);
        businesses += r.career != WORKER ? 1 : 0;
        continued += r.career == INCORP && r.business_in == (r.period < RETIRE_AGE ? 1 : INCORP) ? 1 : 0;
        pensions += r.career == WORKER && r.period >= RETIRE_AGE ? 1 : 0;
    }
    // Every kind of budget was met.
    EXPECT_GT(businesses, 1000);
    EXPECT_GT(continued, 100);
    EXPECT_GT(pensions, 1000);
}

// Per generation a row for each period someone lives, then one for all its rows; each counts
// the panel's rows of its group by career, the worker's code on the pension from the
// first retirement period on; every line has the header's fields.
TEST_F(PanelOfSolvedModel, ProfilesCountThePanelsRowsOfEachGroup) {
    std::size_t at = 0;
    for (int g = 1; g <= 2; ++g) {
        std::vector<int> periods; // those someone lives, then all of them (NOT_APPLICABLE)
        for (const PanelRow& r : rows)
            if (r.generation == g && std::find(periods.begin(), periods.end(), r.period) == periods.end())
                periods.push_back(r.period);
        std::sort(periods.begin(), periods.end());
        periods.push_back(NOT_APPLICABLE);
        for (const int t : periods) {
            const bool all = t == NOT_APPLICABLE;
            ASSERT_LT(at, profile_rows.size());
            const ProfileRow& p = profile_rows[at++];
            EXPECT_EQ(p.generation, g);
            EXPECT_EQ(p.period, all ? NOT_APPLICABLE : t);
            long count = 0, school = 0, worker = 0, pension = 0;
            for (const PanelRow& r : rows) {
                if (r.generation != g || (!all && r.period != t)) continue;
                ++count;
                school += r.career < 0;
                worker += r.career == WORKER && r.period < RETIRE_AGE;
                pension += r.career == WORKER && r.period >= RETIRE_AGE;
            }
            EXPECT_EQ(p.count, count) << "generation " << g << " period " << t;
            EXPECT_EQ(p.share_school, static_cast<double>(school) / count);
            EXPECT_EQ(p.share_worker, static_cast<double>(worker) / count) << "generation " << g << " period " << t;
            EXPECT_EQ(p.share_pension, static_cast<double>(pension) / count) << "generation " << g << " period " << t;
            std::string line;
            append_profile_line(line, "1,run", p);
            const std::string header = PROFILES_HEADER;
            EXPECT_EQ(std::count(line.begin(), line.end(), ','), std::count(header.begin(), header.end(), ','))
                << line;
        }
    }
    EXPECT_EQ(at, profile_rows.size());
}

} // namespace
