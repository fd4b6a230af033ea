// The estimation file and its targets: a complete file read into its settings,
// and every bad input refused with one line naming the file, line and field.
#include "estimation/estimation_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "estimation/adding_up.h"
#include "program_base/moment_names.h"
#include "tests/support/test_files.h"

namespace {

const char* const GOOD_TARGETS =
    "moment,value,standard_error\n"
    "share_college,0.38,0.01\n"
    "share_incorp,0.037,\n";

// Lines 1-17; the free parameter's start, lower and upper on lines 9-11.
const char* const GOOD_FILE =
    "[model]\n"
    "parameters = \"base.toml\"\n"
    "subsidy = 0.8\n"
    "owner_capital = \"own-minus-business\"\n"
    "equilibrium = \"anderson\"\n"
    "damping = \"auto\"\n"
    "[[free]]\n"
    "name = \"preferences.discount_factor\"\n"
    "start = 0.8\n"
    "lower = 0.7\n"
    "upper = 0.9\n"
    "[targets]\n"
    "file = \"targets.csv\"\n"
    "observations = 3000\n"
    "weight.share_incorp = 4\n"
    "[multistart]\n"
    "points = 8\n";

// One estimation laid out on disk: the three files side by side in one folder, because GOOD_FILE
// names base.toml and targets.csv without a path and the reader looks for them beside the
// estimation file. Tests pass the member file to read_estimation_file and use dir to rewrite a
// file or to build the expected message.
struct Written {
    TempDir dir;
    std::string file;
    Written(const std::string& text, const std::string& targets) {
        file = dir.at("estimation.toml");
        // Each stream is a temporary, destroyed at the end of its statement, so the text is
        // flushed and the file closed before a test reads it.
        std::ofstream(file) << text;
        std::ofstream(dir.at("targets.csv")) << targets;
        // The 1500 people against the 3000 observations of GOOD_FILE are what make the expected
        // simulation ratio 0.5.
        std::ofstream(dir.at("base.toml")) << "[simulation]\npopulation = 1500\n";
    }
};

// Changes the first occurrence only, in a copy, so the shared good texts stay as they are. The
// pattern has to be long enough to hit the intended line: "start = 0.8" rather than "0.8", which
// would hit the subsidy first.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    // Names the pattern that is missing, for instance after an edit of GOOD_FILE. The check does
    // not return, and the replace that follows then throws std::out_of_range, so a case cannot go
    // on with an unchanged text.
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

// Each expected value below is traced to GOOD_FILE, GOOD_TARGETS or the base.toml that Written
// puts beside them, so a change to one of those texts has to be carried over here.
TEST(EstimationFile, ReadsEveryPartRelativeToItsFolder) {
    Written w(GOOD_FILE, GOOD_TARGETS);
    EstimationSettings s;
    ASSERT_EQ(read_estimation_file(w.file, s), "");
    EXPECT_EQ(s.base.simulation.population, 1500);
    EXPECT_EQ(s.subsidy, 0.8);
    EXPECT_EQ(s.run.owner_capital, OwnerCapital::own_minus_business);
    EXPECT_EQ(s.run.equilibrium, EquilibriumMethod::anderson);
    EXPECT_EQ(s.run.damping_rule, DampingRule::adaptive);
    // Asserted, not expected, because the lines below index the vector; the same holds for the
    // targets.
    ASSERT_EQ(s.free.size(), 1u);
    // A float parameter's bounds and start are its floats.
    EXPECT_EQ(s.free[0].start, static_cast<double>(0.8f));
    // 0.7f widened to double is 0.69999998807907104, so an exact comparison with the literal 0.7
    // would fail.
    EXPECT_EQ(s.free[0].lower, static_cast<double>(0.7f));
    ASSERT_EQ(s.targets.size(), 2u);
    EXPECT_EQ(moment_names()[s.targets[0].moment], "share_college");
    // Written as the same product and quotient, not as 10000, since the comparison is exact and
    // 0.01 has no exact binary form.
    EXPECT_EQ(s.targets[0].weight, 1.0 / (0.01 * 0.01)); // 1/se^2
    EXPECT_EQ(s.targets[1].weight, 4.0);                 // the explicit weight
    // An empty standard_error field is kept as NaN, apart from a stated 0. It needs isnan because
    // NaN equals nothing, itself included.
    EXPECT_TRUE(std::isnan(s.targets[1].standard_error));
    EXPECT_EQ(s.simulation_ratio(), 0.5);
    EXPECT_EQ(s.sobol_points, 8);
    // GOOD_FILE does not give local_searches, so this is the default.
    EXPECT_EQ(s.local_searches, 1);
    // The identity covers the targets and the base parameters, not only the file.
    Written other(GOOD_FILE, replaced(GOOD_TARGETS, "0.38", "0.39"));
    EstimationSettings t;
    ASSERT_EQ(read_estimation_file(other.file, t), "");
    EXPECT_NE(s.identity, t.identity);
}

// The start defaults to the base parameter file's value, not the model's default; a start at
// a bound and the new tables are read.
TEST(EstimationFile, DefaultStartIsTheBaseParametersValueAndEveryTableIsRead) {
    // Without the start line the start has to come from the base file, and the upper bound is
    // lowered to 0.85 so that this start lies exactly on it: a bound belongs to the allowed range.
    // The new tables can be appended because a TOML header ends the table before it.
    const std::string file = replaced(replaced(GOOD_FILE, "start = 0.8\n", ""), "upper = 0.9", "upper = 0.85") +
                             "[standard_errors]\ncovariance = \"simulated\"\nsteps_bound = 0.2\n"
                             "single_moment_share = 0.8\nstated_ratio = 3\n"
                             "[polish]\ninitial_step = 0.04\nresolution = 0.002\n[profiles]\npoints = 4\nspacing = 0.03\n";
    Written w(file, GOOD_TARGETS);
    // Replaces the base.toml that Written made, as opening an ofstream truncates the file. It has
    // to come before the read, which takes the default start from here.
    std::ofstream(w.dir.at("base.toml")) << "[preferences]\ndiscount_factor = 0.85\n";
    EstimationSettings s;
    ASSERT_EQ(read_estimation_file(w.file, s), "");
    EXPECT_EQ(s.free[0].start, static_cast<double>(0.85f)); // at the upper bound, from the base file
    EXPECT_EQ(s.free[0].upper, static_cast<double>(0.85f));
    EXPECT_EQ(s.covariance, SandwichCovariance::simulated);
    // The simulated covariance needs model runs at the estimate; with the table left out, as in
    // the second half of this test, none are asked for.
    EXPECT_TRUE(s.covariance_runs_at_estimate());
    EXPECT_EQ(s.steps_bound, 0.2);
    EXPECT_EQ(s.single_moment_share, 0.8);
    EXPECT_EQ(s.stated_ratio, 3.0);
    EXPECT_EQ(s.polish_step, 0.04);
    EXPECT_EQ(s.polish_resolution, 0.002);
    EXPECT_EQ(s.profile_points, 4);
    // The spacing given in the file wins over the first relative step, which is the fallback
    // checked further down with 0.01.
    EXPECT_EQ(s.profile_step(), 0.03);
    // The defaults: a polish, eight profile points at the first relative step, Sigma as stated.
    Written plain(GOOD_FILE, GOOD_TARGETS);
    EstimationSettings d;
    ASSERT_EQ(read_estimation_file(plain.file, d), "");
    EXPECT_EQ(d.polish_step, 0.02);
    EXPECT_EQ(d.polish_resolution, 0.001);
    EXPECT_EQ(d.profile_points, 8);
    EXPECT_EQ(d.profile_step(), 0.01);
    EXPECT_FALSE(d.covariance_runs_at_estimate());
}

// Under optimal weighting every group of moments that sums to one is refused whole, named,
// at the line of its last member; one member fewer is taken.
TEST(EstimationFile, OptimalWeightingRefusesEveryWholeAddingUpGroup) {
    for (const std::vector<int>& group : adding_up_groups()) {
        std::string targets = "moment,value,standard_error\nmean_income_worker,250000,1000\n";
        for (int moment : group) targets += moment_names()[moment] + ",0.3,0.01\n";
        // Optimal weighting refuses explicit weights, so that line goes first; otherwise its
        // refusal could come in place of the group's. The 20 runs are enough for the four targets
        // here, which need 2 x 4 + 3 = 11, so the number of runs cannot be the reason either.
        const std::string file = replaced(GOOD_FILE, "weight.share_incorp = 4\n", "") +
                                 "[weighting]\nkind = \"optimal\"\nseed_offsets = 20\n";
        Written whole(file, targets);
        EstimationSettings s;
        EXPECT_EQ(read_estimation_file(whole.file, s),
                  whole.dir.path + "/targets.csv:5: " + moment_names()[group.back()] + ": optimal weighting of the " +
                      "whole group " + group_text(group) + ", which sums to one in every run: their covariance is " +
                      "singular; leave one of them out");
        // Cuts the text at the last member's name, which drops its whole row and leaves the rows
        // before it with their line ends.
        Written fewer(file, targets.substr(0, targets.rfind(moment_names()[group.back()])));
        EXPECT_EQ(read_estimation_file(fewer.file, s), "") << group_text(group);
        // Diagonal weighting inverts no covariance: the whole group is taken.
        Written diagonal(replaced(GOOD_FILE, "weight.share_incorp = 4\n", ""), targets);
        // With no weighting table the kind is diagonal. The explicit weight is removed here too,
        // because a group need not contain share_incorp and a weight for a moment without a target
        // is refused.
        EXPECT_EQ(read_estimation_file(diagonal.file, s), "") << group_text(group);
    }
}

// One bad input and the exact message it must give. The folder is left out of line because it is
// known only once the case has been written to disk.
struct BadCase {
    const char* what;
    std::string file, targets;
    std::string line; // after the folder: "estimation.toml:9: ..." or "targets.csv:3: ..."
};

TEST(EstimationFile, RefusesBadInputWithItsFileLineAndField) {
    const std::string good = GOOD_FILE, targets = GOOD_TARGETS;
    // The range cases follow from the weight 1/se^2: 1e-308 squared underflows to 0, and 1e-160
    // squared is about 1e-320, whose inverse overflows. The smallest standard error allowed,
    // 1e-100, gives a weight of 1e200, the same as the largest explicit weight.
    const BadCase cases[] = {
        {"unknown parameter", replaced(good, "preferences.discount_factor", "preferences.patience"), targets,
         "estimation.toml:8: free.name: unknown parameter preferences.patience"},
        {"integer parameter", replaced(good, "preferences.discount_factor", "simulation.population"), targets,
         "estimation.toml:8: free.name: simulation.population is an integer and may not be free"},
        {"array parameter", replaced(good, "preferences.discount_factor", "retirement.survival"), targets,
         "estimation.toml:8: free.name: retirement.survival is an array and may not be free"},
        {"bounds inverted", replaced(good, "upper = 0.9", "upper = 0.6"), targets,
         "estimation.toml:11: preferences.discount_factor: upper: the bounds are inverted or equal: lower "
         "0.69999998807907104, upper 0.60000002384185791"},
        {"start outside", replaced(good, "start = 0.8", "start = 0.95"), targets,
         "estimation.toml:9: preferences.discount_factor: start: 0.94999998807907104 is outside the bounds "
         "[0.69999998807907104, 0.89999997615814209]"},
        {"bound outside the parameter's range", replaced(good, "upper = 0.9", "upper = 1.5"), targets,
         "estimation.toml:11: preferences.discount_factor: upper: must be in (0, 1] as the parameter, not 1.5"},
        {"unknown key", replaced(good, "subsidy = 0.8", "subsidie = 0.8"), targets,
         "estimation.toml:3: model.subsidie: unknown key"},
        {"unknown method", replaced(good, "\"anderson\"", "\"newton\""), targets,
         "estimation.toml:5: model.equilibrium: \"newton\" is not one of damped, anderson"},
        {"missing observations", replaced(good, "observations = 3000\n", ""), targets,
         "estimation.toml:12: targets.observations: missing"},
        {"weight of an unknown moment", replaced(good, "weight.share_incorp", "weight.share_hobbits"), targets,
         "estimation.toml:15: targets.weight.share_hobbits: unknown moment share_hobbits"},
        {"weight of a moment not targeted", replaced(good, "weight.share_incorp", "weight.share_elite"), targets,
         "estimation.toml:15: targets.weight.share_elite: no target for the moment share_elite"},
        {"local searches beyond the points", good + "local_searches = 9\n", targets,
         "estimation.toml:18: multistart.local_searches: must be from 1 to 8, not 9"},
        {"explicit weight with optimal weighting", good + "[weighting]\nkind = \"optimal\"\n", targets,
         "estimation.toml:15: targets.weight.share_incorp: optimal weighting takes no explicit weights"},
        {"optimal weights with too few runs",
         replaced(good, "weight.share_incorp = 4\n", "") + "[weighting]\nkind = \"optimal\"\nseed_offsets = 6\n",
         "moment,value,standard_error\nshare_college,0.38,0.01\nshare_incorp,0.037,0.002\n",
         "estimation.toml:19: weighting.seed_offsets: optimal weighting of 2 targets needs at least 7 runs (2 x targets "
         "+ 3) for a usable inverse of their covariance, not 6"},
        {"optimal weights of a whole adding-up group",
         replaced(good, "weight.share_incorp = 4\n", "") + "[weighting]\nkind = \"optimal\"\nseed_offsets = 20\n",
         "moment,value,standard_error\nshare_incorp,0.037,0.002\nshare_worker,0.9,0.01\nshare_college,0.38,0.01\n"
         "share_non_incorp,0.06,0.01\n",
         "targets.csv:5: share_non_incorp: optimal weighting of the whole group share_worker, share_non_incorp, "
         "share_incorp, which sums to one in every run: their covariance is singular; leave one of them out"},
        {"covariance neither at the estimate nor at the start", good + "[standard_errors]\ncovariance = \"middle\"\n",
         targets, "estimation.toml:19: standard_errors.covariance: \"middle\" is not one of estimate, start, simulated"},
        {"a relative step of 0", good + "[standard_errors]\nrelative_steps = [0.01, 0]\n", targets,
         "estimation.toml:19: standard_errors.relative_steps: each must be in (0, 0.5], not 0"},
        {"steps' bound above 1", good + "[standard_errors]\nsteps_bound = 1.5\n", targets,
         "estimation.toml:19: standard_errors.steps_bound: must be in (0, 1], not 1.5"},
        {"a single moment's share of 0", good + "[standard_errors]\nsingle_moment_share = 0\n", targets,
         "estimation.toml:19: standard_errors.single_moment_share: must be in (0, 1], not 0"},
        {"a stated ratio of 1", good + "[standard_errors]\nstated_ratio = 1\n", targets,
         "estimation.toml:19: standard_errors.stated_ratio: must be > 1, not 1"},
        {"a polish resolution above its step", good + "[polish]\ninitial_step = 0.01\nresolution = 0.02\n", targets,
         "estimation.toml:20: polish.resolution: 0.02 is above the initial step 0.01"},
        {"a negative polish step", good + "[polish]\ninitial_step = -0.01\n", targets,
         "estimation.toml:19: polish.initial_step: must be in [0, 0.5] (0: no polish), not -0.01"},
        {"an odd number of profile points", good + "[profiles]\npoints = 7\n", targets,
         "estimation.toml:19: profiles.points: must be even (half on each side), not 7"},
        {"an unknown key of the polish", good + "[polish]\nsteps = 3\n", targets,
         "estimation.toml:19: polish.steps: unknown key"},
        {"unknown moment", good, "moment,value,standard_error\nshare_college,0.38,0.01\nshare_hobbits,0.1,0.1\n",
         "targets.csv:3: moment: unknown moment share_hobbits"},
        {"empty targets", good, "moment,value,standard_error\n",
         "targets.csv:1: no targets: the file has a header and no rows"},
        {"non-finite target", good, "moment,value,standard_error\nshare_college,nan,0.01\n",
         "targets.csv:2: share_college: value: expected a finite number, not \"nan\""},
        // Finite, but an objective of them could not be: each bound named.
        {"a target beyond 1e50", good, "moment,value,standard_error\nshare_college,1e200,0.01\n",
         "targets.csv:2: share_college: value: must be within -1e50 and 1e50, where the objective stays finite, not 1e200"},
        {"a standard error below 1e-100", good, "moment,value,standard_error\nshare_college,0.38,1e-160\n",
         "targets.csv:2: share_college: standard_error: must be 0 or from 1e-100 to 1e100, where its weight 1/se^2 is a "
         "finite positive number, not 1e-160"},
        {"a standard error whose square is 0", good, "moment,value,standard_error\nshare_college,0.38,1e-308\n",
         "targets.csv:2: share_college: standard_error: must be 0 or from 1e-100 to 1e100, where its weight 1/se^2 is a "
         "finite positive number, not 1e-308"},
        {"a standard error above 1e100", good, "moment,value,standard_error\nshare_college,0.38,1e101\n",
         "targets.csv:2: share_college: standard_error: must be 0 or from 1e-100 to 1e100, where its weight 1/se^2 is a "
         "finite positive number, not 1e101"},
        {"a weight above 1e200", replaced(good, "weight.share_incorp = 4", "weight.share_incorp = 1e308"), targets,
         "estimation.toml:15: targets.weight.share_incorp: must be > 0 and at most 1e200, where the objective stays "
         "finite, not 1e+308"},
        {"zero standard error", good, "moment,value,standard_error\nshare_college,0.38,0\nshare_incorp,0.037,\n",
         "targets.csv:2: share_college: a standard_error of 0 gives no diagonal weight"},
        {"no standard error and no weight", good,
         "moment,value,standard_error\nshare_college,0.38,\nshare_incorp,0.037,\n",
         "targets.csv:2: share_college: no standard_error and no explicit weight (targets.weight.share_college) "
         "for diagonal weighting"},
        {"moment targeted twice", good,
         "moment,value,standard_error\nshare_college,0.38,0.1\nshare_college,0.37,0.1\n",
         "targets.csv:3: share_college: targeted twice"},
        {"bad header", good, "moment,value\nshare_college,0.38\n",
         "targets.csv:1: header: expected moment,value,standard_error"},
    };
    for (const BadCase& c : cases) {
        // A new folder and new settings for each case, so nothing read in one can hide a failure
        // in the next.
        Written w(c.file, c.targets);
        EstimationSettings s;
        const std::string line = read_estimation_file(w.file, s);
        // The whole line is compared, so rewording a message in the reader means changing it here.
        // EXPECT lets the remaining cases run after a mismatch.
        EXPECT_EQ(line, w.dir.path + "/" + c.line) << c.what;
        // The free parameter stands for all the settings here. Where only the targets are bad, the
        // estimation file itself holds a valid one, so a reader that filled its output before
        // checking the targets would fail this.
        EXPECT_TRUE(s.free.empty()) << c.what << ": the settings are left as they were";
    }
}

} // namespace
