#include "program_base/parameter_reference.h"

#include <cstring>

#include "model/parameter_table.h"
#include "model/parameters.h"
#include "program_base/parameter_file.h"

namespace {

const char* const INTRODUCTION =
    "# Parameters\n"
    "\n"
    "<!-- Made from the parameter table's rows (model/parameter_rows.cpp) by\n"
    "     parameter_reference_page() (program_base/parameter_reference.h): do not edit it here;\n"
    "     change a row, then run `cmake --build BUILD --target parameter_reference`. -->\n"
    "\n"
    "Every parameter a run may change, table by table, in the order of the parameter file. A\n"
    "parameter is named `table.key` in a parameter file (`household_model --parameters FILE`)\n"
    "and on the command line (`--set table.key=VALUE`); `household_model --write-parameters\n"
    "FILE` writes all of them with the same meanings, units and ranges as comments. The\n"
    "defaults are the calibration, written here as the parameter file writes them: the\n"
    "shortest text that reads back to the same bits. A `float` parameter is single\n"
    "precision, as the model's formulas take it, and widens exactly where it meets a double\n"
    "(the discount factor 0.815 enters as 0.8149999976158142); a value set at run time is\n"
    "rounded to single precision once, as the default was. The model's shape (periods, grid\n"
    "sizes, codes) is fixed when the program is built and is not a parameter\n"
    "(`model/constants.h`); `docs/model.md` gives the equations each parameter enters.\n"
    "\n"
    "The source of a default: \"calibration constant NAME\" is the constant of that name in\n"
    "the model's calibration (its upper-case names, as the constants of `model/constants.h`\n"
    "are written); \"... of the model's design\" is a number one of the model's formulas\n"
    "fixes, with no constant of its own; \"this program's own\" is what the program added\n"
    "around the model. No default is taken from published figures: the example estimation\n"
    "(docs/estimation_program.md) fits three of them to published US figures and says how those\n"
    "figures differ from the model's moments.\n";

// A cell of a Markdown table: a '|' would end it.
std::string cell(const std::string& text) {
    std::string escaped;
    for (const char c : text) escaped += c == '|' ? std::string("\\|") : std::string(1, c);
    return escaped;
}

std::string type_text(const ParameterField& f) {
    std::string type = f.type == ElementType::single ? "float" : f.type == ElementType::double_precision ? "double" : "int";
    if (f.rows != 0) type += " [" + std::to_string(f.rows) + "]";
    if (f.columns != 0) type += "[" + std::to_string(f.columns) + "]";
    return type;
}

std::string valid_text(const ParameterField& f) { return (f.rows != 0 ? "each " : "") + f.range.text(); }

} // namespace

std::string parameter_reference_page() {
    const Parameters defaults;
    std::string page = INTRODUCTION;
    std::string tables_below; // arrays of arrays, too wide for a cell, follow their table
    const char* table = "";
    const auto end_table = [&] {
        page += tables_below;
        tables_below.clear();
    };
    for (const ParameterField& f : parameter_fields()) {
        if (std::strcmp(f.table, table) != 0) {
            end_table();
            table = f.table;
            page += std::string("\n## ") + table + "\n\n";
            page += "| parameter | default | type | unit | valid | meaning | source |\n";
            page += "|---|---|---|---|---|---|---|\n";
        }
        std::string value = "`" + parameter_value_text(f, defaults) + "`";
        if (f.columns != 0) {
            value = "below the table";
            tables_below += "\n`" + f.name() + "`, " + std::to_string(f.rows) + " rows of " +
                            std::to_string(f.columns) + ":\n\n```toml\n" + f.key + " = " +
                            parameter_value_text(f, defaults, true) + "\n```\n";
        }
        page += "| `" + f.name() + "` | " + value + " | " + type_text(f) + " | " + cell(f.unit) + " | " +
                cell(valid_text(f)) + " | " + cell(f.meaning) + " | " + cell(f.source) + " |\n";
    }
    end_table();
    return page;
}
