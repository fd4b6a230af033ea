// What the people's outputs cost once a run has ended: the example that settles
// (subsidy 0.7, owners' capital as net lending, damping 1/2) is run once, then its
// panel rows are formed, turned into text, gzipped into a file, its profiles formed,
// and its arrays made as an HDF5 file in memory. All of it runs on one thread after
// the run; the counters give the rows and the bytes written.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "model/run/run_sequence.h"
#include "panel/panel_text.h"
#include "program_base/arrays_writer.h"
#include "program_base/gzip_output.h"
#include "program_base/model_stages.h"
#include "program_base/people_outputs.h"

namespace {

struct SettledRun {
    Model model = build_model(Parameters{});
    RunState state;
    RunSummary summary;
    double subsidy = 0.7;
    SettledRun() {
        RunSettings settings;
        settings.owner_capital = OwnerCapital::own_minus_business;
        settings.damping = 0.5;
        RunObserver quiet;
        quiet.progress = quiet.warning = [](const std::string&) {};
        quiet.iteration_done = [](const IterationRecord&) {};
        quiet.moments_done = [](const Moments&) {};
        run_with_state(model, subsidy, settings, model_stages(), quiet, state, summary);
    }
    RunPeople people() const { return people_of_run(model, state, summary, subsidy); }
};

const SettledRun& settled_run() {
    static const SettledRun* run = new SettledRun;
    return *run;
}

// A file in a fresh folder under /tmp, written as the program writes its outputs.
struct ScratchFile {
    std::string folder;
    OutputFile file;
    ScratchFile() {
        char pattern[] = "/tmp/people_bench_XXXXXX";
        folder = ::mkdtemp(pattern);
        open_output_file(file, folder + "/out", "bench file");
    }
    ~ScratchFile() {
        ::unlink((folder + "/out.partial").c_str());
        ::rmdir(folder.c_str());
    }
};

constexpr const char* LABEL = "subsidy=0.69999999999999996;owner_capital=own-minus-business;damping=0.5;max_iterations=1000,1";

void panel_rows_formed(benchmark::State& state) {
    const RunPeople people = settled_run().people();
    long rows = 0;
    for (auto _ : state) {
        rows = 0;
        for_each_panel_row(people, [&rows](const PanelRow& row) { rows += row.period >= 0 ? 1 : 0; });
    }
    state.counters["rows"] = static_cast<double>(rows);
}

void panel_as_text(benchmark::State& state) {
    const RunPeople people = settled_run().people();
    const std::string label = LABEL;
    double bytes = 0;
    for (auto _ : state) {
        std::string text;
        bytes = 0;
        for_each_panel_row(people, [&](const PanelRow& row) {
            append_panel_line(text, label, row);
            if (text.size() < (1 << 20)) return;
            bytes += static_cast<double>(text.size());
            text.clear();
        });
        bytes += static_cast<double>(text.size());
    }
    state.counters["text_bytes"] = bytes;
}

void panel_gzipped(benchmark::State& state) {
    const RunPeople people = settled_run().people();
    const std::string label = LABEL;
    double bytes = 0;
    for (auto _ : state) {
        ScratchFile out;
        GzipOutput gzip(out.file);
        std::string text;
        for_each_panel_row(people, [&](const PanelRow& row) {
            append_panel_line(text, label, row);
            if (text.size() < (1 << 20)) return;
            gzip.write(text);
            text.clear();
        });
        gzip.write(text);
        gzip.finish();
        bytes = static_cast<double>(::lseek(out.file.fd, 0, SEEK_END));
    }
    state.counters["file_bytes"] = bytes;
}

void profiles_formed(benchmark::State& state) {
    const RunPeople people = settled_run().people();
    for (auto _ : state) benchmark::DoNotOptimize(profiles(people));
}

void arrays_written(benchmark::State& state) {
    const SettledRun& run = settled_run();
    double bytes = 0;
    for (auto _ : state) {
        const std::unique_ptr<ArraysWriter> arrays = load_arrays_writer("arrays.h5");
        arrays->add_last_solution(1, run.model, run.state.storage);
        arrays->add_transfer_problem({"run", 1, run.subsidy}, run.state.storage, run.state.transfer_work, run.summary);
        bytes = static_cast<double>(arrays->file_image().size());
    }
    state.counters["file_bytes"] = bytes;
}

} // namespace

BENCHMARK(panel_rows_formed)->Unit(benchmark::kMillisecond);
BENCHMARK(panel_as_text)->Unit(benchmark::kMillisecond);
BENCHMARK(panel_gzipped)->Unit(benchmark::kMillisecond);
BENCHMARK(profiles_formed)->Unit(benchmark::kMillisecond);
BENCHMARK(arrays_written)->Unit(benchmark::kMillisecond);
