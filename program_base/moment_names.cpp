/*
 * Takes the moments' names from the report's header line, so that a name's index follows the
 * column order there.
 */
#include "program_base/moment_names.h"

#include <algorithm>
#include <sstream>

#include "model/moment_record.h"
#include "program_base/results_table.h"

const std::vector<std::string>& moment_names() {
    // The moments.csv header's columns from the first education share to the Gini.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> columns;
        std::stringstream header(MOMENTS_HEADER);
        for (std::string column; std::getline(header, column, ',');) columns.push_back(column);
        // The header must hold share_no_college with at least MOMENT_COUNT columns from it on: the
        // copied range relies on that.
        const auto first = std::find(columns.begin(), columns.end(), "share_no_college");
        return std::vector<std::string>(first, first + MOMENT_COUNT);
    }();
    return names;
}

int moment_index(const std::string& name) {
    const std::vector<std::string>& names = moment_names();
    const auto found = std::find(names.begin(), names.end(), name);
    // share_no_college gives 0, the column after it 1.
    return found == names.end() ? -1 : static_cast<int>(found - names.begin());
}
