// The parameter file and --set: what is written reads back to the same bits,
// a file sets only what it names, and every bad value is refused with its line.
#include "program_base/parameter_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <random>

#include "model/parameter_table.h"
#include "tests/support/parameter_nudges.h"
#include "tests/support/test_files.h"

namespace {

// The fields where two sets differ, by name.
std::vector<std::string> differing_fields(const Parameters& a, const Parameters& b) {
    // Fields are listed in the order of parameter_fields(), whichever set is passed first, so
    // tests that compare this list with a written-out one depend on that order.
    std::vector<std::string> names;
    for (const ParameterField& f : parameter_fields())
        for (int i = 0; i < f.elements(); ++i) {
            // Elements are compared as doubles. Widening a float to double is exact, so two
            // different single-precision values stay different here.
            const double x = f.element(a, i), y = f.element(b, i);
            // Comparing bytes instead of using == tells 0.0 from -0.0, which == calls equal. The
            // break keeps a field with several changed elements, such as an array, from being
            // named more than once.
            if (std::memcmp(&x, &y, sizeof x) != 0) {
                names.push_back(f.name());
                break;
            }
        }
    return names;
}

// The defaults written and read back over a set where every field differs:
// every value the file holds arrives, bit for bit; a field written only when
// changed is not in it at its default, and is also written once changed.
TEST(ParameterFile, WrittenDefaultsReadBackBitForBit) {
    const Parameters defaults;
    const Parameters nudged = all_nudged(defaults);
    // The rest of the test relies on this: if some field were the same in both sets, a value lost
    // on the way through the text could not be noticed.
    ASSERT_EQ(differing_fields(nudged, defaults).size(), parameter_fields().size());
    // Reading over the nudged set, not over the defaults, exposes what the text lacks: a field
    // that is not in it keeps its nudged value and turns up in differing_fields below.
    Parameters read = nudged;
    ASSERT_EQ(apply_parameter_text(parameters_text(defaults), "defaults.toml", read), "");
    std::vector<std::string> left_out;
    for (const ParameterField& f : parameter_fields())
        if (!f.written_at_default) left_out.push_back(f.name());
    // Both lists follow the order of parameter_fields(), so they can be compared directly. A field
    // flagged as written at its default but missing from the text would appear on the left alone.
    EXPECT_EQ(differing_fields(read, defaults), left_out);
    EXPECT_EQ(left_out, std::vector<std::string>{"preferences.consumption_scale"});
    EXPECT_EQ(canonical_parameters(defaults).find("consumption_scale"), std::string::npos);

    // The other direction: starting from the defaults, each nudged value has to come from the
    // text. Here the field left out above differs from its default, so it must be written too and
    // the sets must match in full.
    Parameters back = defaults;
    ASSERT_EQ(apply_parameter_text(parameters_text(nudged), "nudged.toml", back), "");
    // The message is built only when the check fails, so taking element 0 does not touch an empty
    // list when the sets agree.
    EXPECT_TRUE(same_parameters(back, nudged)) << differing_fields(back, nudged)[0];
    EXPECT_NE(canonical_parameters(nudged).find("preferences.consumption_scale = "), std::string::npos);
}

// Random values of every real field, float and double, across their ranges:
// the shortest form written reads back through the reader's double-then-float
// path to the same bits.
TEST(ParameterFile, AnyValueReadsBackBitForBit) {
    // The seed differs from run to run, so it goes into the failure messages: putting the reported
    // number here repeats the failing draws.
    const unsigned seed = std::random_device{}();
    std::mt19937_64 rng(seed);
    for (int trial = 0; trial < 40; ++trial) {
        Parameters p;
        for (const ParameterField& f : parameter_fields()) {
            // Integer fields keep their defaults in p. They still take part in the comparison,
            // since the set read into starts from the defaults as well.
            if (f.type == ElementType::integer) continue;
            for (int i = 0; i < f.elements(); ++i)
                for (;;) {
                    // Draw and reject: raw bits become a candidate value, and the loop goes on
                    // until one lies in the field's range. For a range such as [0, 1], raw bits
                    // succeed about one time in four: half have a clear sign bit, and about half
                    // of those have an exponent below that of 1.
                    const std::uint64_t bits = rng();
                    double value;
                    if (f.type == ElementType::single) {
                        // The low 32 bits are taken as the float's own bit pattern, so subnormal
                        // and very large values are drawn too. Converting the number to float
                        // instead would give just whole values.
                        const std::uint32_t low = static_cast<std::uint32_t>(bits);
                        float single;
                        std::memcpy(&single, &low, sizeof single);
                        value = single;
                    } else {
                        std::memcpy(&value, &bits, sizeof value);
                    }
                    // Random bits are mostly huge or tiny; scale some into the usual ranges.
                    if (trial % 2 == 1 && std::isfinite(value)) value = std::fmod(std::fabs(value), 1.0);
                    if (f.type == ElementType::single) value = static_cast<float>(value);
                    // The range is tested on the value in the field's own precision, which is what
                    // gets stored. A value outside it would be refused by the reader and fail the
                    // test for the wrong reason.
                    if (!f.range.holds(value)) continue;
                    f.set_element(p, i, value);
                    break;
                }
        }
        Parameters read;
        ASSERT_EQ(apply_parameter_text(parameters_text(p), "random.toml", read), "") << "seed " << seed;
        ASSERT_TRUE(same_parameters(read, p)) << "seed " << seed << ": " << differing_fields(read, p)[0];
    }
}

TEST(ParameterFile, AFileSetsOnlyWhatItNames) {
    Parameters p;
    ASSERT_EQ(apply_parameter_text("# two changes\n[preferences]\nrisk_aversion = 2 # an integer for a float\n"
                                   "[retirement]\nsurvival = [0.9, 0.9, 0.9, 0.9, 0.9, 0.5, 0.3, 0]\n",
                                   "two.toml", p),
              "");
    // The extra parentheses are needed: the preprocessor would otherwise split the macro's
    // arguments at the comma inside the braces.
    EXPECT_EQ(differing_fields(p, Parameters{}),
              (std::vector<std::string>{"preferences.risk_aversion", "retirement.survival"}));
    EXPECT_EQ(p.preferences.risk_aversion, 2.0f);
    // Index 5 is the sixth number in the file's array, counted from 0.
    EXPECT_EQ(p.retirement.survival[5], 0.5f);
    // Dotted keys and inline tables are TOML too.
    Parameters q;
    ASSERT_EQ(apply_parameter_text("simulation.population = 100\nproduction = {capital_share = 0.3}\n", "d.toml", q), "");
    EXPECT_EQ(q.simulation.population, 100);
    // The expected value has to be 0.3f: the text's 0.3 is narrowed to float when stored, and that
    // is not equal to the double 0.3.
    EXPECT_EQ(q.production.capital_share, 0.3f);
}

TEST(ParameterFile, BadFilesAreRefusedWithTheirLine) {
    struct Case {
        const char* text;
        std::string problem;
    };
    // Some values probe the conversion. 1e39 is finite as a double but above the largest float,
    // about 3.4e38. 4294967297 is 2^32 + 1, which cut to 32 bits would be 1, a valid population,
    // so the range must be checked before narrowing. 295000 lies within its limits and fails just
    // for not being a multiple of 10000.
    const Case cases[] = {
        {"[preferences]\ndiscount_factor = 1.5\n", "f.toml:2: preferences.discount_factor: must be in (0, 1], not 1.5"},
        {"[preferences]\n\nrisk_aversion = \"2\"\n", "f.toml:3: preferences.risk_aversion: expected a number, not a string"},
        {"[preferences]\nrisk_aversion = true\n", "f.toml:2: preferences.risk_aversion: expected a number, not a boolean"},
        {"[preferences]\nrisk_aversion = 1979-05-27\n", "f.toml:2: preferences.risk_aversion: expected a number, not a date"},
        {"[preferences]\nrisk_aversion = [2]\n", "f.toml:2: preferences.risk_aversion: expected a number, not an array"},
        {"[preferences]\nrisk_aversion = {x = 2}\n", "f.toml:2: preferences.risk_aversion: expected a number, not a table"},
        {"[preferences]\nrisk_aversion = nan\n", "f.toml:2: preferences.risk_aversion: must be > 0, not nan"},
        {"[preferences]\nrisk_aversion = -inf\n", "f.toml:2: preferences.risk_aversion: must be > 0, not -inf"},
        {"[preferences]\nrisk_aversion = 1e39\n",
         "f.toml:2: preferences.risk_aversion: must be > 0, not 1e+39 (beyond single precision)"},
        {"[equilibrium]\nstart_interest_rate = inf\n", "f.toml:2: equilibrium.start_interest_rate: must be > 0, not inf"},
        {"[abilities]\nmean_incorp = nan\n", "f.toml:2: abilities.mean_incorp: must be a finite number, not nan"},
        {"[simulation]\npopulation = 100.0\n", "f.toml:2: simulation.population: expected an integer, not a floating-point number"},
        {"[simulation]\npopulation = 0\n", "f.toml:2: simulation.population: must be from 1 to 10000000, not 0"},
        {"[simulation]\npopulation = 4294967297\n", "f.toml:2: simulation.population: must be from 1 to 10000000, not 4294967297"},
        {"[simulation]\nseed_offset = 2147481660\n", "f.toml:2: simulation.seed_offset: must be from 0 to 2147481659, not 2147481660"},
        {"[retirement]\nsurvival = [0.9, 0.9]\n", "f.toml:2: retirement.survival: expected an array of 8 numbers, not an array of 2"},
        {"[retirement]\nsurvival = [0.9, 0.9, 0.9,\n  0.9, 1.9, 0.5, 0.3, 0]\n",
         "f.toml:3: retirement.survival: element 4: must be in [0, 1], not 1.9"},
        {"[retirement]\nsurvival = [0.9, 0.9, 0.9, 0.9, [0.9], 0.5, 0.3, 0]\n",
         "f.toml:2: retirement.survival: element 4: expected a number, not an array"},
        {"[initial_wealth]\nbracket_shares = [1, 2]\n",
         "f.toml:2: initial_wealth.bracket_shares: expected an array of 7 arrays of 15 numbers, not an array of 2"},
        {"[initial_wealth]\nbracket_shares = [[1], [2], [3], [4], [5], [6], [7]]\n",
         "f.toml:2: initial_wealth.bracket_shares: row 0: expected an array of 15 numbers, not an array of 1"},
        {"[initial_wealth]\nbracket_capital = [0, 10000, 20000, 30000, 40000, 50000, 60000, 70000, 80000, 90000, "
         "100000, 130000, 180000, 230000, 295000]\n",
         "f.toml:2: initial_wealth.bracket_capital: element 14: must be a multiple of 10000 from -60000 to 600000, "
         "not 295000"},
        {"[preferences]\nrisk_aversion = 2\nsigma = 2\n", "f.toml:3: preferences.sigma: unknown parameter"},
        {"[preference]\nrisk_aversion = 2\n", "f.toml:1: preference: unknown table"},
        {"risk_aversion = 2\n", "f.toml:1: risk_aversion: unknown parameter (a parameter is a key of its table)"},
        {"[[preferences]]\nrisk_aversion = 2\n", "f.toml:1: preferences: expected a table, not an array"},
        {"[preferences.more]\nx = 2\n", "f.toml:1: preferences.more: unknown parameter"},
        // The earliest line wins, whatever the order of the tables.
        {"[welfare]\nshift = 1\nbogus = 2\n[abilities]\nsd_employee = 0\n", "f.toml:3: welfare.bogus: unknown parameter"},
        {"[preferences]\nrisk_aversion = 2\nrisk_aversion = 3\n",
         "f.toml:3: Error while parsing key-value pair: cannot redefine existing integer 'risk_aversion'"},
        {"[preferences\n", "f.toml:1: Error while parsing table header: expected ']', saw '\\n'"},
    };
    for (const Case& c : cases) {
        Parameters p;
        EXPECT_EQ(apply_parameter_text(c.text, "f.toml", p), c.problem) << c.text;
        EXPECT_TRUE(same_parameters(p, Parameters{})) << "unchanged: " << c.text;
    }
}

TEST(ParameterFile, AFileThatCannotBeReadIsNamed) {
    TempDir dir;
    Parameters p;
    EXPECT_EQ(apply_parameter_file(dir.at("none.toml"), p), dir.at("none.toml") + ": cannot be read: No such file or directory");
    EXPECT_EQ(apply_parameter_file(dir.path, p), dir.path + ": cannot be read: Is a directory");
    // Neither waited on (a FIFO with no writer) nor read without end (a device).
    ASSERT_EQ(::mkfifo(dir.at("fifo.toml").c_str(), 0600), 0);
    EXPECT_EQ(apply_parameter_file(dir.at("fifo.toml"), p), dir.at("fifo.toml") + ": cannot be read: not a regular file");
    EXPECT_EQ(apply_parameter_file("/dev/zero", p), "/dev/zero: cannot be read: not a regular file");
    { std::ofstream(dir.at("big.toml")) << std::string((1 << 20) + 1, '#'); }
    // The file is 1048577 bytes, one over the limit. Being all '#', it is a single valid TOML
    // comment, so its size is the one reason to refuse it.
    EXPECT_EQ(apply_parameter_file(dir.at("big.toml"), p), dir.at("big.toml") + ": larger than a parameter file can be (1 MiB)");
    { std::ofstream(dir.at("good.toml")) << "[welfare]\nshift = 0\n"; }
    EXPECT_EQ(apply_parameter_file(dir.at("good.toml"), p), "");
    EXPECT_EQ(p.welfare.shift, 0.0);
}

TEST(ParameterSettings, EachSetsOneParameterAsATomlValue) {
    Parameters p;
    ASSERT_EQ(apply_parameter_setting("retirement.survival=[0.9,0.9,0.9,0.9,0.9,0.5,0.3,0]", p), "");
    ASSERT_EQ(apply_parameter_setting("preferences.discount_factor = 0.9", p), "") << "blanks around the value";
    ASSERT_EQ(apply_parameter_setting("college_aid.scale=2", p), "");
    // The names come in the order of the parameter table, not of the settings: retirement.survival
    // was set first but is listed last.
    EXPECT_EQ(differing_fields(p, Parameters{}),
              (std::vector<std::string>{"preferences.discount_factor", "college_aid.scale", "retirement.survival"}));
    EXPECT_EQ(p.college_aid.scale, 2.0);

    struct Case {
        const char* setting;
        std::string problem;
    };
    // A setting has no file or line, so the refusal quotes the whole setting instead. The value
    // with a line end in it would read as two valid TOML pairs if simply pasted after its key,
    // hence "not one TOML value". 1e3 is a whole number but a float in TOML, so an integer field
    // refuses it.
    const Case cases[] = {
        {"preferences.discount_factor=0", "--set preferences.discount_factor=0: must be in (0, 1], not 0"},
        {"preferences.discount_factor", "--set preferences.discount_factor: expected NAME=VALUE, NAME being table.key"},
        {"preferences.sigma=1", "--set preferences.sigma=1: unknown parameter"},
        {"discount_factor=0.9", "--set discount_factor=0.9: unknown parameter"},
        {"preferences.discount_factor=", "--set preferences.discount_factor=: not one TOML value: "
                                         "Error while parsing key-value pair: encountered end-of-file"},
        // (a line end written out: the refusal is one line)
        {"preferences.discount_factor=0.9\nrisk_aversion = 2", "--set preferences.discount_factor=0.9\\nrisk_aversion = 2: "
                                                                "not one TOML value"},
        {"preferences.discount_factor='0.9'", "--set preferences.discount_factor='0.9': expected a number, not a string"},
        {"simulation.population=1e3", "--set simulation.population=1e3: expected an integer, not a floating-point number"},
        {"retirement.survival=[0.9]", "--set retirement.survival=[0.9]: expected an array of 8 numbers, not an array of 1"},
    };
    for (const Case& c : cases) {
        Parameters q;
        EXPECT_EQ(apply_parameter_setting(c.setting, q), c.problem);
        EXPECT_TRUE(same_parameters(q, Parameters{})) << "unchanged: " << c.setting;
    }
}

// Each line of the canonical form is a --set: setting every line of a moved set
// over the defaults gives the moved set, field by field.
TEST(ParameterSettings, EveryParameterCanBeSet) {
    // As every field is moved off its default, a parameter missing from the canonical lines, or
    // one that --set cannot reach, would leave p different from moved.
    const Parameters moved = all_nudged(Parameters{});
    Parameters p;
    for (const std::string& line : split_lines(canonical_parameters(moved))) ASSERT_EQ(apply_parameter_setting(line, p), "");
    EXPECT_TRUE(same_parameters(p, moved)) << differing_fields(p, moved)[0];
}

// Rows of different parameter sets never mix: any one element moved changes the hash.
TEST(ParameterHash, EveryElementMovesTheHash) {
    // Fixed results pin the hash function itself. The comparisons further down call fnv1a_64 on
    // both sides and would still pass if it changed.
    EXPECT_EQ(fnv1a_64(""), "cbf29ce484222325");
    EXPECT_EQ(fnv1a_64("a"), "af63dc4c8601ec8c");
    EXPECT_EQ(fnv1a_64("foobar"), "85944171f73967e8");
    const Parameters defaults;
    const std::string hash = parameters_hash(defaults);
    // The hash is taken over the canonical text, so a change to how that text is written, such as
    // its number format or field order, changes the hash even when no value does.
    EXPECT_EQ(hash, fnv1a_64(canonical_parameters(defaults)));
    const std::string canonical = canonical_parameters(defaults);
    // Cuts out the first two lines. The first ends at index 31, so a search from 40 finds the end
    // of the second, at 67, and the + 1 keeps that line end.
    EXPECT_EQ(canonical.substr(0, canonical.find('\n', 40) + 1),
              "preferences.risk_aversion = 1.5\npreferences.discount_factor = 0.815\n");
    // The line ends on both sides make this match a complete line, array and all, which is what
    // lets a canonical line serve as one --set.
    EXPECT_NE(canonical.find("\nretirement.survival = [0.95, 0.93, 0.89, 0.83, 0.73, 0.57, 0.38, 0.0]\n"),
              std::string::npos);
    const Parameters moved = all_nudged(defaults);
    for (const ParameterField& f : parameter_fields())
        for (int i = 0; i < f.elements(); ++i) {
            // Starting again from the defaults leaves a single element changed per round, so a
            // hash that ignores some element is caught at that element and named in the message.
            Parameters p = defaults;
            f.set_element(p, i, f.element(moved, i));
            ASSERT_NE(parameters_hash(p), hash) << f.name() << " element " << i;
        }
}

} // namespace
