// The experiment file: a complete file read into its settings, each reform the
// baseline with its changes, and every bad input refused with one line naming
// the file, its line and the field.
#include "experiment/experiment_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "model/parameter_table.h"
#include "program_base/parameter_file.h"
#include "tests/support/test_files.h"

namespace {

// Lines 1-19.
const char* const GOOD_FILE =
    "[experiment]\n"
    "seed_offsets = 3\n"
    "cev_tolerance = 1e-7\n"
    "[baseline]\n"
    "parameters = \"base.toml\"\n"
    "set = [\"preferences.risk_aversion=2\", \"business.entry_cost_incorp=40000\"]\n"
    "subsidy = 0.7\n"
    "owner_capital = \"own-minus-business\"\n"
    "damping = 0.5\n"
    "[[reform]]\n"
    "name = \"free college\"\n"
    "subsidy = 1.0\n"
    "[[reform]]\n"
    "name = \"cheaper entry\"\n"
    "set = [\"business.entry_cost_incorp=30000\"]\n"
    "owner_capital = \"business-minus-own\"\n"
    "[[reform]]\n"
    "name = \"same\"\n"
    "\n";

// Holds one folder with the experiment file and the base.toml it names. GOOD_FILE gives that name
// without a folder, so the reader has to look beside the experiment file. base.toml is written for
// every case, also where the experiment file does not name it.
struct Written {
    TempDir dir;
    std::string file;
    explicit Written(const std::string& text) {
        file = dir.at("experiment.toml");
        // The stream is a temporary, closed at the end of the statement, so the text is on disk
        // before a test reads it.
        std::ofstream(file) << text;
        std::ofstream(dir.at("base.toml")) << "[simulation]\npopulation = 1500\n";
    }
};

// Changes the first occurrence only, so a case's text must first appear where the change is meant.
// If the text is absent the expectation fails and replace throws std::out_of_range, so a stale
// case cannot pass on an unchanged file.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

TEST(ExperimentFile, ReadsTheBaselineAndEachReformAsItsChanges) {
    Written w(GOOD_FILE);
    ExperimentSettings s;
    // An empty string means the file was accepted. The assertion stops the test here because the
    // checks below read settings that a refusal need not have filled.
    ASSERT_EQ(read_experiment_file(w.file, s), "");
    EXPECT_EQ(s.seed_offsets, 3);
    EXPECT_EQ(s.cev_tolerance, 1e-7);
    const Parameters& base = s.baseline.parameters;
    EXPECT_EQ(base.simulation.population, 1500); // the file, then the set list
    // base.toml sets only the population, so this value and the entry cost can come only from the
    // baseline's set list.
    EXPECT_EQ(base.preferences.risk_aversion, 2.0f);
    EXPECT_EQ(base.business.entry_cost_incorp, 40000.0f);
    EXPECT_EQ(s.baseline.subsidy, 0.7);
    EXPECT_EQ(s.baseline.run.owner_capital, OwnerCapital::own_minus_business);
    // Fatal on a wrong count, since the reforms are indexed below.
    ASSERT_EQ(s.reforms.size(), 3u);
    const Reform& free = s.reforms[0];
    EXPECT_EQ(free.name, "free college");
    EXPECT_EQ(free.subsidy, 1.0);
    // The first reform changes the subsidy alone: its parameters stay the baseline's, and so does
    // the damping of 0.5.
    EXPECT_TRUE(same_parameters(free.parameters, base));
    EXPECT_EQ(free.run.damping, 0.5);
    const Reform& entry = s.reforms[1];
    // Each reform starts from the baseline, not from the reform before it: the subsidy here is the
    // baseline's 0.7, not the 1.0 of "free college".
    EXPECT_EQ(entry.subsidy, 0.7);
    EXPECT_EQ(entry.parameters.business.entry_cost_incorp, 30000.0f);
    // A reform's set list is applied over the baseline's and does not replace it: the entry cost
    // goes from 40000 to 30000 while the risk aversion of 2 stays.
    EXPECT_EQ(entry.parameters.preferences.risk_aversion, 2.0f);
    EXPECT_EQ(entry.run.owner_capital, OwnerCapital::business_minus_own);
    EXPECT_TRUE(same_parameters(s.reforms[2].parameters, base));
    EXPECT_EQ(at_seed_offset(base, 2).simulation.seed_offset, base.simulation.seed_offset + 2);

    // The identity follows the parameter file's contents, not only the text.
    ExperimentSettings again;
    // Only base.toml is rewritten, so the experiment file's text is the same in both reads and a
    // different identity can come only from the population.
    std::ofstream(w.dir.at("base.toml")) << "[simulation]\npopulation = 1600\n";
    ASSERT_EQ(read_experiment_file(w.file, again), "");
    EXPECT_NE(again.identity, s.identity);
}

TEST(ExperimentFile, RefusesBadInputWithItsFileLineAndField) {
    // One edit to GOOD_FILE and the start of the refusal it must cause. The expected text begins
    // with the line number in the edited file; the file's path is put before it in the loop.
    struct Case {
        std::string from, to, line;
    };
    const std::vector<Case> cases = {
        {"seed_offsets = 3", "seed_offsets = 0", "2: experiment.seed_offsets: must be from 1 to 10000, not 0"},
        {"seed_offsets = 3", "offsets = 3", "2: experiment.offsets: unknown key"},
        {"cev_tolerance = 1e-7", "cev_tolerance = 0.5",
         "3: experiment.cev_tolerance: must be from 1e-12 to 0.01, not 0.5"},
        {"[baseline]", "[base]", "4: base: unknown table"},
        {"subsidy = 0.7", "subsidy = 1.5", "7: baseline.subsidy: 1.5 is outside [0, 1]"},
        {"damping = 0.5", "damping = \"fast\"", "9: baseline.damping: expected a number in (0, 1] or \"auto\""},
        {"damping = 0.5", "start_prices = \"previous\"",
         "9: baseline.start_prices: \"previous\" has no earlier run here; expected [W, R, TAX]"},
        {"\"preferences.risk_aversion=2\"", "\"preferences.risk=2\"",
         "6: baseline.set: preferences.risk=2: unknown parameter"},
        {"\"preferences.risk_aversion=2\"", "\"preferences.risk_aversion=-2\"",
         "6: baseline.set: preferences.risk_aversion=-2: must be > 0, not -2"},
        {"name = \"free college\"\n", "", "10: reform.name: missing"},
        {"name = \"free college\"", "name = \"free, college\"",
         "11: reform.name: \"free, college\": 1 to 64 letters, digits, spaces (not at either end) and _ . + = -"},
        {"name = \"same\"", "name = \"free college\"", "18: reform.name: \"free college\" names two reforms"},
        {"subsidy = 1.0", "subsidy = \"1\"", "12: reform \"free college\".subsidy: expected a number, not a string"},
        {"subsidy = 1.0", "damping = 0.3", "12: reform.damping: unknown key"},
        {"\"business.entry_cost_incorp=30000\"", "\"business.entry_cost_incorp=x\"",
         "15: reform \"cheaper entry\".set: business.entry_cost_incorp=x: not one TOML value: "},
        {"owner_capital = \"business-minus-own\"", "owner_capital = \"both\"",
         "16: reform \"cheaper entry\".owner_capital: \"both\" is not one of business-minus-own, own-minus-business"},
    };
    for (const Case& c : cases) {
        // One change to a file that is otherwise accepted, so the problem reported is the one the
        // case is about.
        Written w(replaced(GOOD_FILE, c.from, c.to));
        ExperimentSettings s;
        const std::string problem = read_experiment_file(w.file, s);
        // Only the start is compared, because some messages go on with further detail, such as the
        // one ending in "not one TOML value: ". An empty result, meaning the bad input was
        // accepted, fails too.
        EXPECT_EQ(problem.substr(0, (w.file + ":" + c.line).size()), w.file + ":" + c.line) << c.to;
    }
    // The tolerance's range is closed: both its ends are taken.
    for (const char* tolerance : {"1e-12", "0.01"}) {
        Written w(replaced(GOOD_FILE, "cev_tolerance = 1e-7", std::string("cev_tolerance = ") + tolerance));
        ExperimentSettings s;
        EXPECT_EQ(read_experiment_file(w.file, s), "") << tolerance;
        // Exact equality holds only if the reader gives the same double as std::stod does for the
        // same text.
        EXPECT_EQ(s.cev_tolerance, std::stod(tolerance));
    }
    // Whole missing parts, a parameter file's own line, a file that is no TOML, seed offsets past the seeds' range.
    {
        Written w("[[reform]]\nname = \"a\"\n");
        ExperimentSettings s;
        EXPECT_EQ(read_experiment_file(w.file, s),
                  w.file + ":1: baseline: missing ([baseline] with the economy to compare with)");
    }
    {
        Written w("[baseline]\nsubsidy = 0.7\n");
        ExperimentSettings s;
        EXPECT_EQ(read_experiment_file(w.file, s), w.file + ":1: reform: no reform ([[reform]] tables, each with its name)");
    }
    {
        Written w(GOOD_FILE);
        std::ofstream(w.dir.at("base.toml")) << "[simulation]\npopulation = -1\n";
        ExperimentSettings s;
        // rfind with position 0 can match only at the start, so this is a test for a prefix.
        EXPECT_EQ(read_experiment_file(w.file, s).rfind(w.dir.at("base.toml") + ":2: simulation.population: ", 0), 0u);
    }
    {
        Written w("[baseline\n");
        ExperimentSettings s;
        EXPECT_EQ(read_experiment_file(w.file, s).rfind(w.file + ":1: ", 0), 0u);
    }
    {
        Written w(replaced(GOOD_FILE, "seed_offsets = 3", "seed_offsets = 3\n"));
        // The two files are each readable alone; the clash comes from three offsets counted from
        // this start. It is reported against the experiment file's seed_offsets, not against
        // base.toml.
        std::ofstream(w.dir.at("base.toml")) << "[simulation]\nseed_offset = 2147481659\n";
        ExperimentSettings s;
        EXPECT_EQ(read_experiment_file(w.file, s).rfind(w.file + ":1: experiment.seed_offsets: 3 offsets from 2147481659: ", 0),
                  0u);
    }
}

} // namespace
