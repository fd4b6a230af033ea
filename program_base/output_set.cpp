/*
 * Judges, then writes, a group of output files in one folder. output_set_problem returns the first
 * obstacle it meets as text; write_output_set fills and checks one partial file per name and calls
 * commit_output_files after the last, so an error thrown before that leaves the final names
 * untouched.
 */
#include "program_base/output_set.h"

#include <memory>

#include "program_base/output_file.h"
#include "program_base/path_walk.h"
#include "program_base/replace_check.h"

std::string output_set_problem(int folder, const std::string& shown, const std::vector<std::string>& names) {
    const long longest = longest_name(folder);
    for (const std::string& name : names) {
        const std::string path = join_path(shown, name);
        // The partial name is the longer one, so it decides: with a limit of 255, the 8 characters
        // of ".partial" leave 247 for the name.
        if (static_cast<long>(name.size() + std::string(PARTIAL_SUFFIX).size()) > longest)
            return path + ": the name of its partial file is longer than its file system takes";
        std::string problem = replace_problem(folder, shown, name);
        if (!problem.empty()) return problem.rfind(path, 0) == 0 ? problem : path + ": " + problem;
        problem = partial_problem(folder, name);
        if (!problem.empty()) return path + PARTIAL_SUFFIX + ": " + problem;
    }
    // Each output is made new beside its name, as the system judges it.
    const std::string unwritable = new_file_problem(folder);
    if (!unwritable.empty())
        return (shown.empty() ? std::string(".") : shown) + ": the output folder cannot be written: " + unwritable;
    return "";
}

void write_output_set(int folder, const std::string& shown, const std::vector<std::string>& names,
                      const std::vector<std::string>& texts, const std::string& kind) {
    // An OutputFile can be neither copied nor moved; held by pointer, each keeps its address while
    // the vector grows, which outputs relies on.
    std::vector<std::unique_ptr<OutputFile>> files;
    std::vector<OutputFile*> outputs;
    for (std::size_t i = 0; i < names.size(); ++i) {
        files.push_back(std::make_unique<OutputFile>());
        OutputFile& file = *files.back();
        open_output_file_in(file, folder, names[i], join_path(shown, names[i]), kind);
        file.stream << texts[i];
        // Pushes buffered text to the descriptor, so that the check sees a failed write.
        file.stream.flush();
        check_output_file(file);
        outputs.push_back(&file);
    }
    commit_output_files(outputs);
}
