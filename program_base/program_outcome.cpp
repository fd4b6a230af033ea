/*
 * Turns what can go wrong around a run into one line of text and an exit status, and formats the
 * cells of the summary table. The folder and the logs are judged first and report by a returned
 * string, empty when all is well; the work itself reports by exceptions, which status_of_run
 * catches. Both sides keep a refusal apart from a failure.
 */
#include "program_base/program_outcome.h"

#include <cstdio>
#include <new>
#include <stdexcept>

#include "model/person_record.h"
#include "model/storage.h"
#include "program_base/address_space.h"
#include "program_base/log_database.h"
#include "program_base/output_set.h"
#include "program_base/run_log.h"

FolderWalk judged_output_folder(const std::string& out, const std::vector<std::string>& names, bool make,
                                std::string& problem) {
    FolderWalk walk = make ? make_folder(out) : look_up_folder(out);
    problem = walk.problem.empty() ? "" : "--out: " + out + ": " + walk.problem;
    // The outputs are judged only when the whole path exists; in a directory still to be made
    // there is nothing they could collide with.
    if (problem.empty() && walk.missing.empty()) problem = output_set_problem(walk.folder.get(), out, names);
    return walk;
}

std::string checked_folder_and_log(const std::string& out, const std::vector<std::string>& names,
                                   const std::string& log_name, bool resume, const std::vector<std::string>& merged,
                                   const std::string& identity, const LogKind& kind, bool& failed) {
    failed = false;
    std::string problem;
    // With make false nothing is created, and the walk it returns is dropped, since only the
    // problem matters for a check.
    judged_output_folder(out, names, false, problem);
    if (!problem.empty()) return problem;
    // With logs to merge and no --resume, they are judged before the log they go into is
    // made (a gathering makes it): that one may be there or not.
    const LogPresence presence = resume ? LogPresence::present : merged.empty() ? LogPresence::absent : LogPresence::either;
    try {
        judge_logs(join_path(out, log_name), presence, identity, merged, kind);
    } catch (const LogRefused& refused) {
        return refused.what();
    } catch (const LogFailure& failure) {
        failed = true;
        return failure.what();
    }
    return "";
}

// Handlers are tried in order, so LogRefused stands ahead of std::runtime_error to keep its own
// status, 64. The other handlers only report and fall through to the 1 at the end. An exception of
// another kind, such as std::logic_error, passes on to the caller.
int status_of_run(const std::function<int()>& work, const std::function<void(const std::string&)>& fail, int people,
                  bool runs_share_state) {
    try {
        return work();
    } catch (const LogRefused& refused) {
        fail(refused.what());
        return 64;
    } catch (const std::runtime_error& failure) {
        fail(failure.what());
    } catch (const ArraysDoNotFit& failure) {
        fail(arrays_line(failure.bytes));
    } catch (const PopulationDoesNotFit& failure) {
        fail(population_line(failure.people, runs_share_state));
    } catch (const std::bad_alloc&) {
        fail(out_of_memory_line(people, runs_share_state));
    }
    return 1;
}

// 0.815 gives "0.815" and 1234567 gives "1.23457e+06"; six digits with sign and exponent stay far
// below 64 characters.
std::string summary_number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// With width 8, "abc" gets five spaces, while a text of 8 or more gets one and pushes the rest of
// its line to the right. The width counts bytes.
std::string table_column(const std::string& text, std::size_t width) {
    return text + std::string(text.size() < width ? width - text.size() : 1, ' ');
}

// Each line comes back with a newline, even a last one that had none: "a  \nb " gives "a\nb\n". A
// final newline adds no empty line, because the loop stops once `at` reaches the end.
std::string without_trailing_spaces(const std::string& table) {
    std::string trimmed;
    for (std::size_t at = 0; at < table.size();) {
        const std::size_t end = table.find('\n', at);
        std::string line = table.substr(at, end - at);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        trimmed += line + "\n";
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return trimmed;
}
