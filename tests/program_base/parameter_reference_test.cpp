// The parameter reference page in the docs is the one the parameter table's rows
// make, with every row once. With HOUSEHOLD_WRITE_PARAMETER_REFERENCE=PATH (what
// the build's parameter_reference target sets) the page is written there instead,
// through the programs' own output file.
#include "program_base/parameter_reference.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "model/parameter_table.h"
#include "program_base/output_file.h"
#include "tests/support/test_files.h"

namespace {

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

TEST(ParameterReference, ThePageInTheDocsIsTheOneTheRowsMake) {
    const std::string page = parameter_reference_page();
    if (const char* path = std::getenv("HOUSEHOLD_WRITE_PARAMETER_REFERENCE")) {
        OutputFile file;
        open_output_file(file, path, "parameter reference");
        file.stream << page;
        commit_output_files({&file});
        return;
    }
    EXPECT_EQ(read_file(HOUSEHOLD_SOURCE_DIR "/docs/parameters.md"), page)
        << "docs/parameters.md is not the page the rows make: cmake --build BUILD --target parameter_reference";
}

TEST(ParameterReference, EveryRowIsOneLineOfItsTable) {
    const std::string page = parameter_reference_page();
    for (const ParameterField& f : parameter_fields()) {
        EXPECT_EQ(occurrences(page, "\n| `" + f.name() + "` | "), 1u) << f.name();
        EXPECT_NE(page.find(std::string(f.source) + " |\n"), std::string::npos) << f.name();
    }
    for (const std::string& table : parameter_tables()) EXPECT_EQ(occurrences(page, "\n## " + table + "\n"), 1u) << table;
    EXPECT_NE(page.find("| `preferences.discount_factor` | `0.815` | float | per period | in (0, 1] |"), std::string::npos);
    EXPECT_NE(page.find("```toml\nbracket_shares = [\n    [32.97, "), std::string::npos);
}

// Every default says where it comes from or why it is what it is: a constant of the
// model's calibration by name, a number one of the model's formulas fixes, or a choice
// of this program's, each with its words on the page.
TEST(ParameterReference, EveryDefaultHasASourceOrAReason) {
    for (const ParameterField& f : parameter_fields()) {
        const std::string source = f.source;
        const bool calibrated = source.rfind("calibration constant ", 0) == 0 && source.size() > 21;
        const bool designed = source.find(" of the model's design") != std::string::npos;
        const bool own = source.rfind("this program's own", 0) == 0;
        EXPECT_TRUE(calibrated || designed || own) << f.name() << ": \"" << source << "\"";
    }
}

} // namespace
