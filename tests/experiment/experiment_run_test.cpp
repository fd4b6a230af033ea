// The experiment run on the model itself, short runs of a smaller population: a
// reform that changes nothing differs in nothing, bit for bit; a reform that is the
// baseline with consumption scaled by 1 + x is worth x re-optimised at the
// baseline's prices; re-optimising is never worth less than holding the allocations;
// an economy that does not settle, the baseline or a reform, leaves the experiment unsettled;
// a percent change has the sign of the change, from a negative baseline too.
// The baseline's own consumption is scaled too, so that every equivalent is read
// against the baseline's scale, not against 1.
#include "experiment/experiment_run.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cmath>
#include <map>

#include "experiment/consumption_equivalent.h"
#include "experiment/experiment_log.h"
#include "experiment/experiment_outputs.h"
#include "experiment/reoptimised_cev.h"
#include "experiment/welfare_groups.h"
#include "program_base/model_stages.h"
#include "program_base/parameter_file.h"
#include "tests/support/test_files.h"

namespace {

constexpr double SCALED_BY = 1.004;
constexpr double BASELINE_SCALE = 2.0;
constexpr double TOLERANCE = 1e-5;

ExperimentSettings short_experiment() {
    ExperimentSettings s;
    s.baseline.parameters.simulation.population = 1000;
    s.baseline.subsidy = 0.7;
    s.baseline.run.owner_capital = OwnerCapital::own_minus_business;
    s.baseline.run.damping = 0.5;
    s.baseline.run.max_iterations = 2;
    s.baseline.parameters.preferences.consumption_scale = BASELINE_SCALE;
    s.cev_tolerance = TOLERANCE;
    const Reform same{"same", s.baseline.parameters, s.baseline.subsidy, s.baseline.run};
    Reform richer = same;
    richer.name = "richer";
    richer.parameters.preferences.consumption_scale = BASELINE_SCALE * SCALED_BY;
    Reform subsidy = same;
    subsidy.name = "subsidy 1";
    subsidy.subsidy = 1.0;
    s.reforms = {same, richer, subsidy};
    return s;
}

// The run's log: its economies and re-solves, which the equivalents are checked against.
const TempDir& log_folder() {
    static const TempDir folder;
    return folder;
}

const ExperimentResult& short_result() {
    static const ExperimentResult result = [] {
        EconomySolver solver(model_stages());
        ExperimentLog log(log_folder().at("experiment.sqlite"), false, "short", "short");
        ExperimentHooks hooks;
        hooks.log = &log;
        return run_experiment(short_experiment(), solver, hooks);
    }();
    return result;
}

TEST(ExperimentRun, AReformThatChangesNothingDiffersInNothing) {
    const ExperimentResult& r = short_result();
    int rows = 0;
    for (const ComparisonRow& c : r.comparison) {
        if (c.reform != "same") continue;
        ++rows;
        for (const double v : {c.difference.mean, c.difference.min, c.difference.max, c.percent.mean, c.percent.min,
                               c.percent.max})
            ASSERT_EQ(v, 0.0) << economy_kind_name(c.kind) << " " << c.quantity;
    }
    EXPECT_EQ(rows, 2 * static_cast<int>(comparison_quantities().size()));
    rows = 0;
    for (const WelfareRow& w : r.welfare) {
        if (w.reform != "same") continue;
        ++rows;
        for (const double v : {w.held.mean, w.reoptimised.mean, w.reoptimised_half_width})
            ASSERT_EQ(v, 0.0) << economy_kind_name(w.kind) << " generation " << w.generation << " " << w.group_kind
                              << " " << w.group;
    }
    EXPECT_EQ(rows, 2 * 2 * 18);
}

// At the baseline's prices the scaled economy is the baseline re-solved at the scale:
// the first generation, whose initial states are the baseline's, is worth x exactly.
TEST(ExperimentRun, ConsumptionScaledByOnePlusXIsWorthXReOptimised) {
    const ExperimentResult& r = short_result();
    int rows = 0;
    for (const WelfareRow& w : r.welfare) {
        if (w.reform != "richer" || w.kind != EconomyKind::partial || w.generation != 1) continue;
        ++rows;
        EXPECT_TRUE(w.within_tolerance) << w.group_kind << " " << w.group;
        EXPECT_NEAR(w.reoptimised.mean, 100.0 * (SCALED_BY - 1.0), w.reoptimised_half_width + 1e-9)
            << w.group_kind << " " << w.group;
        EXPECT_LE(w.reoptimised_half_width, 100.0 * TOLERANCE);
        // With the allocations held the same value needs at least that scale, and little more for so small a change.
        EXPECT_NEAR(w.held.mean, 100.0 * (SCALED_BY - 1.0), 0.05) << w.group_kind << " " << w.group;
    }
    EXPECT_EQ(rows, 18);
}

// More subsidy at the baseline's tax rate is a larger budget deficit, and a tax that
// would balance it is higher.
TEST(ExperimentRun, MoreSubsidyAtTheBaselinesPricesIsALargerDeficit) {
    int seen = 0;
    for (const ComparisonRow& c : short_result().comparison) {
        if (c.reform != "subsidy 1" || c.kind != EconomyKind::partial) continue;
        if (c.quantity == "budget_deficit" || c.quantity == "balancing_tax_rate") {
            ++seen;
            EXPECT_GT(c.difference.mean, 0.0) << c.quantity;
        }
    }
    EXPECT_EQ(seen, 2);
}

TEST(ExperimentRun, ReOptimisingIsNeverWorthLessThanHoldingTheAllocations) {
    for (const WelfareRow& w : short_result().welfare) {
        if (std::isnan(w.held.mean)) continue;
        EXPECT_LE(w.reoptimised.mean - w.reoptimised_half_width, w.held.mean + 1e-9)
            << w.reform << " " << economy_kind_name(w.kind) << " generation " << w.generation << " " << w.group_kind
            << " " << w.group;
    }
}

// Every row's equivalents from the logged economies and re-solves, computed here by
// their definitions: held, the scale on the baseline policies' line that reaches the
// reform's value; re-optimised, the middle of the bracket the re-solves certify
// (the baseline's own point first), its half width, and whether it is within the
// tolerance, all against the baseline's own scale.
TEST(ExperimentRun, TheEquivalentsAreTheBracketsOfTheLoggedReSolves) {
    const ExperimentResult& result = short_result();
    const ExperimentSettings s = short_experiment();
    const CrraUtility u = crra_utility_of(s.baseline.parameters.preferences.risk_aversion);
    const double own = BASELINE_SCALE;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(log_folder().at("experiment.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    std::map<std::pair<std::string, std::string>, SolvedEconomy> economies;
    std::map<std::string, std::vector<RescaledPoint>> resolves;
    const auto rows = [&](const char* sql, const std::function<void(sqlite3_stmt*)>& each) {
        sqlite3_stmt* statement = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), SQLITE_OK);
        while (sqlite3_step(statement) == SQLITE_ROW) each(statement);
        sqlite3_finalize(statement);
    };
    const auto text = [](sqlite3_stmt* st, int column) {
        return std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, column)));
    };
    const auto blob = [](sqlite3_stmt* st, int column) {
        return std::string(static_cast<const char*>(sqlite3_column_blob(st, column)),
                           static_cast<std::size_t>(sqlite3_column_bytes(st, column)));
    };
    rows("SELECT reform, kind, economy FROM economies WHERE offset = 0", [&](sqlite3_stmt* st) {
        economies[{text(st, 0), text(st, 1)}] = economy_of_bytes(blob(st, 2));
    });
    rows("SELECT reform, rescaled FROM rescaled WHERE offset = 0", [&](sqlite3_stmt* st) {
        resolves[text(st, 0)].push_back(rescaled_of_bytes(blob(st, 1)));
    });
    sqlite3_close(db);
    const SolvedEconomy& base = economies.at({"", "baseline"});
    // Wealth at the start, by which the quintiles rank people: own plus family capital.
    for (int g = 0; g < GENERATIONS; ++g)
        for (std::size_t i = 0; i < base.states[g].size(); ++i)
            ASSERT_EQ(base.traits[g][i].initial_wealth,
                      capital_level(base.states[g][i].own) + capital_level(base.states[g][i].family))
                << "generation " << g + 1 << " person " << i;
    std::array<std::vector<WelfareGroup>, GENERATIONS> groups = {welfare_groups(base.traits[0]),
                                                                 welfare_groups(base.traits[1])};
    std::map<std::string, int> at; // each reform's rows in order: its targets' order
    int checked = 0;
    for (const WelfareRow& w : result.welfare) {
        const int j = at[w.reform]++;
        const WelfareGroup& group = groups[w.generation - 1][static_cast<std::size_t>(j) % groups[0].size()];
        ASSERT_EQ(group.kind, w.group_kind);
        ASSERT_EQ(group.label, w.group);
        const int g = w.generation - 1;
        const double target = group_mean(economies.at({w.reform, economy_kind_name(w.kind)}).values[g], group.members);
        const ValueParts parts = group_mean(base.parts[g], group.members);
        const double value = group_mean(base.values[g], group.members);
        EXPECT_EQ(w.held.mean, 100.0 * (scale_on_line(parts, own, value, target, u) / own - 1.0));
        std::vector<SolvedPoint> points = {{own, value, line_slope(parts, u)}};
        for (const RescaledPoint& r : resolves[w.reform])
            points.push_back({r.scale, r.value[static_cast<std::size_t>(j)], r.slope[static_cast<std::size_t>(j)]});
        const ScaleBracket b = certified_bracket(points, target, s.cev_tolerance, u);
        const double middle = b.low == b.high ? b.low : 0.5 * (b.low + b.high);
        const std::string where = w.reform + " " + economy_kind_name(w.kind) + " " + std::to_string(w.generation) +
                                  " " + w.group_kind + " " + w.group;
        EXPECT_EQ(w.reoptimised.mean, 100.0 * (middle / own - 1.0)) << where;
        EXPECT_EQ(w.reoptimised_half_width, 100.0 * (0.5 * (b.high - b.low) / own)) << where;
        EXPECT_EQ(w.within_tolerance, b.within_tolerance) << where;
        ++checked;
    }
    EXPECT_EQ(checked, 3 * 2 * 2 * 18);
    EXPECT_FALSE(resolves["richer"].empty());
}

} // namespace

// The experiment is settled only where every economy in equilibrium settled: the
// baseline whose reform settles as much as a reform whose baseline does. One solve
// pass each: an economy whose tolerances are opened wide settles in it, one at the
// calibrated tolerances stops at the cap.
TEST(ExperimentRun, AnEconomyThatDoesNotSettleMakesTheExperimentUnsettled) {
    struct Case {
        const char* name;
        bool baseline_settles, reform_settles;
    };
    const auto open_if = [](Parameters& p, bool wide) {
        if (!wide) return;
        p.equilibrium.wage_tolerance = 1e12;
        p.equilibrium.interest_tolerance = 1e12;
        p.equilibrium.tax_tolerance = 1e12;
    };
    for (const Case c : {Case{"both settle", true, true}, Case{"the baseline does not", false, true},
                         Case{"the reform does not", true, false}}) {
        ExperimentSettings s;
        s.baseline.parameters.simulation.population = 300;
        s.baseline.run.max_iterations = 1;
        s.cev_tolerance = LARGEST_CEV_TOLERANCE;
        Reform reform{"reform", s.baseline.parameters, 1.0, s.baseline.run};
        open_if(s.baseline.parameters, c.baseline_settles);
        open_if(reform.parameters, c.reform_settles);
        s.reforms = {reform};
        EconomySolver solver(model_stages());
        const ExperimentResult result = run_experiment(s, solver, ExperimentHooks{});
        EXPECT_EQ(result.all_settled, c.baseline_settles && c.reform_settles) << c.name;
        for (const EconomyNote& note : result.economies) {
            if (note.kind == EconomyKind::partial) continue;
            EXPECT_EQ(note.ended == LoopEnd::settled, note.reform.empty() ? c.baseline_settles : c.reform_settles)
                << c.name << ": " << (note.reform.empty() ? "the baseline" : note.reform);
        }
    }
}

// A percent change has the sign of the change, also from a baseline below zero: with no
// subsidy and a tax the baseline's budget is in surplus (a negative deficit), and the
// reform's subsidy raises the deficit.
TEST(ExperimentRun, APercentChangeHasTheSignOfTheChangeFromANegativeBaseline) {
    ExperimentSettings s;
    s.baseline.parameters.simulation.population = 300;
    s.baseline.parameters.equilibrium.start_tax_rate = 0.01f;
    s.baseline.parameters.equilibrium.wage_tolerance = 1e12;
    s.baseline.parameters.equilibrium.interest_tolerance = 1e12;
    s.baseline.parameters.equilibrium.tax_tolerance = 1e12;
    s.baseline.subsidy = 0.0;
    s.baseline.run.max_iterations = 1;
    s.cev_tolerance = LARGEST_CEV_TOLERANCE;
    s.reforms = {Reform{"subsidy 0.05", s.baseline.parameters, 0.05, s.baseline.run}};
    EconomySolver solver(model_stages());
    const ExperimentResult result = run_experiment(s, solver, ExperimentHooks{});
    int below_zero = 0;
    for (const ComparisonRow& c : result.comparison) {
        if (c.baseline.mean == 0.0 || std::isnan(c.percent.mean)) continue;
        if (c.baseline.mean < 0.0) ++below_zero;
        EXPECT_EQ(c.percent.mean > 0.0, c.difference.mean > 0.0) << economy_kind_name(c.kind) << " " << c.quantity;
        EXPECT_EQ(c.percent.mean < 0.0, c.difference.mean < 0.0) << economy_kind_name(c.kind) << " " << c.quantity;
        if (c.quantity == "budget_deficit") {
            EXPECT_LT(c.baseline.mean, 0.0);
            EXPECT_GT(c.percent.mean, 0.0) << economy_kind_name(c.kind);
        }
    }
    EXPECT_GE(below_zero, 2); // the deficit in both kinds of economy
}
