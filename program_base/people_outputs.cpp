/*
 * Writes up to three optional outputs of a series of runs. The calls go in order:
 * prepare_people_outputs, open_people_outputs, the runs under the observer of with_people_outputs,
 * then finish_people_outputs, with people_output_files handing over the files. What is written is
 * decided by which pointers in PeopleOutputs are set, and these follow from the non-empty paths.
 * The observer reads the run's label from the shared PeopleOutputs, so the label has to be right
 * before each run starts.
 */
#include "program_base/people_outputs.h"

#include "model/run/run_sequence.h"
#include "panel/panel_text.h"

namespace {

// The panel's text goes to the compressor in pieces of about this size.
constexpr std::size_t PANEL_PIECE = std::size_t(1) << 20;

std::unique_ptr<OutputFile> opened_output(const std::string& path, const char* kind) {
    auto file = std::make_unique<OutputFile>();
    open_output_file(*file, path, kind);
    return file;
}

void write_line(OutputFile& file, const std::string& text) {
    file.stream << text;
    // Flushed before the check, so that a write that fails while the buffer is emptied shows now
    // and not at some later output.
    file.stream.flush();
    check_output_file(file);
}

void write_bytes(OutputFile& file, const std::vector<char>& bytes) {
    file.stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.stream.flush();
    check_output_file(file);
}

// The first two fields of each panel and profile row: the run's id, a comma, the run's number.
std::string label_fields(const RunLabel& l) {
    return run_id(l.subsidy, l.settings, l.parameters) + "," + std::to_string(l.run);
}

void write_panel(GzipOutput& panel, const std::string& label, const RunPeople& people) {
    std::string text;
    // The size is tested only after a line has been added, so the text runs past PANEL_PIECE by
    // part of a line; the extra quarter keeps that from reallocating the buffer.
    text.reserve(PANEL_PIECE + PANEL_PIECE / 4);
    for_each_panel_row(people, [&](const PanelRow& row) {
        append_panel_line(text, label, row);
        if (text.size() < PANEL_PIECE) return;
        panel.write(text);
        text.clear();
    });
    // The rows left since the last full piece, possibly none.
    panel.write(text);
    panel.flush(); // the partial file holds every run so far
}

void write_profiles(OutputFile& file, const std::string& label, const RunPeople& people) {
    std::string text;
    for (const ProfileRow& row : profiles(people)) append_profile_line(text, label, row);
    write_line(file, text);
}

} // namespace

RunPeople people_of_run(const Model& model, const RunState& state, const RunSummary& summary, double subsidy) {
    return {model, state.storage, state.gen1, state.gen2, state.simulated_transfer_careers, state.transfer_idx,
            summary.prices, subsidy};
}

void prepare_people_outputs(PeopleOutputs& outputs, const PeoplePaths& paths) {
    // The pointer set here switches the arrays on in with_people_outputs and
    // finish_people_outputs, so this has to come before both.
    if (!paths.arrays.empty()) outputs.arrays = load_arrays_writer(paths.arrays);
}

void open_people_outputs(PeopleOutputs& outputs, const PeoplePaths& paths) {
    if (!paths.panel.empty()) {
        outputs.panel_file = opened_output(paths.panel, "panel file");
        // The compressor writes into panel_file, which is therefore opened first. PeopleOutputs
        // declares panel after the files, so it is also destroyed before them.
        outputs.panel = std::make_unique<GzipOutput>(*outputs.panel_file);
        outputs.panel->write(std::string(PANEL_HEADER) + "\n");
    }
    if (!paths.profiles.empty()) {
        outputs.profiles_file = opened_output(paths.profiles, "results file");
        write_line(*outputs.profiles_file, std::string(PROFILES_HEADER) + "\n");
    }
    if (!paths.arrays.empty()) outputs.arrays_file = opened_output(paths.arrays, "arrays file");
}

RunObserver with_people_outputs(const RunObserver& inner, PeopleOutputs& outputs) {
    RunObserver observer = inner;
    // Tested once, when the observer is built, whereas the callback below tests its outputs at the
    // end of each run. Both callbacks hold outputs by reference, so it must outlive the observer.
    if (outputs.arrays)
        observer.last_solution = [&outputs](const Model& model, const ModelStorage& solution) {
            outputs.arrays->add_last_solution(outputs.label.run, model, solution);
        };
    observer.run_finished = [&outputs](const Model& model, const RunState& state, const RunSummary& summary) {
        // Read when the run ends, not when the observer is built, so one observer serves all the
        // runs. The arrays get the same run number here as in last_solution.
        const RunLabel& l = outputs.label;
        const RunPeople people = people_of_run(model, state, summary, l.subsidy);
        const std::string label = label_fields(l);
        if (outputs.panel) write_panel(*outputs.panel, label, people);
        if (outputs.profiles_file) write_profiles(*outputs.profiles_file, label, people);
        if (outputs.arrays)
            outputs.arrays->add_transfer_problem({run_id(l.subsidy, l.settings, l.parameters), l.run, l.subsidy},
                                                 state.storage, state.transfer_work, summary);
    };
    return observer;
}

void finish_people_outputs(PeopleOutputs& outputs) {
    // The profiles need no step here, as write_line flushed them after each run.
    if (outputs.panel) outputs.panel->finish();
    // Needs arrays_file, so open_people_outputs must have been called with the same arrays path as
    // prepare_people_outputs.
    if (outputs.arrays) write_bytes(*outputs.arrays_file, outputs.arrays->file_image());
}

std::vector<OutputFile*> people_output_files(PeopleOutputs& outputs) {
    std::vector<OutputFile*> files;
    // Outputs that were not asked for are null and left out. The pointers stay owned by outputs,
    // which must live as long as the list is used.
    for (OutputFile* file : {outputs.panel_file.get(), outputs.profiles_file.get(), outputs.arrays_file.get()})
        if (file != nullptr) files.push_back(file);
    return files;
}
