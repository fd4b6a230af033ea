/*
 * Keeps the groups of moments as names and hands them out as indexes, looked up once through
 * moment_index, while group_text turns such indexes back into names for messages.
 */
#include "estimation/adding_up.h"

#include "program_base/moment_names.h"

const std::vector<std::vector<int>>& adding_up_groups() {
    // Built on the first call and kept for the life of the program, so callers can hold the
    // reference.
    static const std::vector<std::vector<int>> groups = [] {
        const std::vector<std::vector<std::string>> names = {
            {"share_no_college", "share_college", "share_elite"},
            {"share_worker", "share_non_incorp", "share_incorp"},
            {"transition_worker_to_worker", "transition_worker_to_non_incorp", "transition_worker_to_incorp"},
            {"transition_non_incorp_to_worker", "transition_non_incorp_to_non_incorp",
             "transition_non_incorp_to_incorp"},
            {"transition_incorp_to_worker", "transition_incorp_to_non_incorp", "transition_incorp_to_incorp"}};
        std::vector<std::vector<int>> indexes;
        for (const std::vector<std::string>& group : names) {
            indexes.emplace_back();
            for (const std::string& name : group) indexes.back().push_back(moment_index(name));
        }
        return indexes;
    }();
    return groups;
}

std::string group_text(const std::vector<int>& group) {
    std::string text;
    // The separator is left out only while text is empty, so two names give "a, b".
    for (int moment : group) text += (text.empty() ? "" : ", ") + moment_names()[moment];
    return text;
}
