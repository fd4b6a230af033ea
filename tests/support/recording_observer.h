// An observer that keeps what a run tells it, for the tests of the run.
#pragma once

#include <string>
#include <vector>

#include "model/run/run_observer.h"

struct RecordingObserver {
    std::vector<std::string> progress, warnings;
    std::vector<IterationRecord> iterations;
    std::vector<Moments> moments;

    RunObserver observer() {
        RunObserver o;
        o.progress = [this](const std::string& line) { progress.push_back(line); };
        o.iteration_done = [this](const IterationRecord& iteration) { iterations.push_back(iteration); };
        o.moments_done = [this](const Moments& m) { moments.push_back(m); };
        o.warning = [this](const std::string& line) { warnings.push_back(line); };
        return o;
    }
};
