#include "app/results_files.h"

#include <sys/stat.h>

#include <cerrno>

#include "app/output_error.h"
#include "app/results_table.h"

namespace {

void make_directories(const std::string& dir) {
    for (std::size_t end = dir.find('/', 1);; end = dir.find('/', end + 1)) {
        const std::string prefix = dir.substr(0, end);
        if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST)
            throw output_error("cannot create results directory", prefix, errno);
        if (end == std::string::npos) return;
    }
}

void open_table(OutputFile& file, const std::string& path, const std::string& header) {
    open_output_file(file, path, "results file");
    file.stream << header << '\n';
    file.stream.flush();
    check_output_file(file);
}

} // namespace

void open_results_files(ResultsFiles& files, const std::string& dir, const std::string& parameters_text) {
    make_directories(dir);
    open_table(files.ge_path, dir + "/ge_path.csv", GE_PATH_HEADER);
    open_table(files.moments, dir + "/moments.csv", MOMENTS_HEADER);
    open_output_file(files.parameters, dir + "/parameters.toml", "results file");
    files.parameters.stream << parameters_text;
    files.parameters.stream.flush();
    check_output_file(files.parameters);
}

void write_run_results(ResultsFiles& files, int run, double subsidy, const RunSettings& settings,
                       const std::string& parameters, const RunSummary& summary) {
    const RunLabel label{run, subsidy, settings, parameters};
    for (const IterationRecord& iteration : summary.path)
        files.ge_path.stream << ge_path_row(label, iteration) << '\n';
    files.ge_path.stream.flush();
    check_output_file(files.ge_path);
    files.moments.stream << moments_row(label, summary) << '\n';
    files.moments.stream.flush();
    check_output_file(files.moments);
}

void commit_results_files(ResultsFiles& files) {
    commit_output_file(files.ge_path);
    commit_output_file(files.moments);
    commit_output_file(files.parameters);
}
