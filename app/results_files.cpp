/*
 * Writes the tables and the parameter set of a program into one directory. Opening puts down the
 * headers and the whole parameter text, each run then appends its rows, and the caller takes the
 * list of files to commit them together. Each step flushes before it checks, so that a failed
 * write surfaces there.
 */
#include "app/results_files.h"

#include "program_base/output_error.h"
#include "program_base/path_walk.h"
#include "program_base/results_table.h"

namespace {

void open_table(OutputFile& file, int folder, const std::string& dir, const char* name, const char* header) {
    open_output_file_in(file, folder, name, join_path(dir, name), "results file");
    file.stream << header << '\n';
    file.stream.flush();
    check_output_file(file);
}

} // namespace

void open_results_files(ResultsFiles& files, const std::string& dir, const std::string& parameters_text) {
    // The files are opened through the handle that folder holds, so it must live until the last of
    // them is open.
    const FolderWalk folder = make_folder(dir);
    if (!folder.problem.empty()) throw OutputError("cannot make the results directory " + dir + ": " + folder.problem);
    open_table(files.ge_path, folder.folder.get(), dir, GE_PATH_FILE, GE_PATH_HEADER);
    open_table(files.moments, folder.folder.get(), dir, MOMENTS_FILE, MOMENTS_HEADER);
    open_output_file_in(files.parameters, folder.folder.get(), PARAMETERS_FILE, join_path(dir, PARAMETERS_FILE),
                        "results file");
    files.parameters.stream << parameters_text;
    files.parameters.stream.flush();
    check_output_file(files.parameters);
}

void write_run_results(ResultsFiles& files, int run, double subsidy, const RunSettings& settings,
                       const std::string& parameters, const RunSummary& summary) {
    const RunLabel label{run, subsidy, settings, parameters};
    // A path of three iterations gives three rows here and one in moments; an empty path still
    // gives the moments row.
    for (const IterationRecord& iteration : summary.path)
        files.ge_path.stream << ge_path_row(label, iteration) << '\n';
    files.ge_path.stream.flush();
    check_output_file(files.ge_path);
    files.moments.stream << moments_row(label, summary) << '\n';
    files.moments.stream.flush();
    check_output_file(files.moments);
}

std::vector<OutputFile*> results_outputs(ResultsFiles& files) {
    return {&files.ge_path, &files.moments, &files.parameters};
}
