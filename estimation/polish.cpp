#include "estimation/polish.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "estimation/local_search.h"

namespace {

std::string bits_key(const std::vector<double>& values) {
    return std::string(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(double));
}

std::string shown(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

} // namespace

PolishResult polish(const EstimationSettings& settings, Evaluator& evaluator, const EvaluationRecord& start) {
    PolishResult result;
    result.best = start;
    if (!(settings.polish_step > 0)) return result;
    result.made = true;
    const std::size_t p = settings.free.size();
    // Every point seen, by the bits of its parameters' own values: a neighbour seen
    // before (the point the polish came from, among others) is not evaluated again.
    std::map<std::string, EvaluationRecord> seen{{bits_key(start.used), start}};
    EvaluationRecord& center = result.best;
    int sequence = 0;
    // Passes from the initial step down to the resolution, again from the initial step
    // wherever a pass moved: where the polish ends, no neighbour at any of its steps is lower.
    for (bool moved = true; moved;) {
        moved = false;
        for (double h = settings.polish_step;;) {
            // The poll: every neighbour at h, unless the evaluation cap comes first.
            bool have_lowest = false, complete = true;
            EvaluationRecord lowest;
            for (std::size_t j = 0; j < p && complete; ++j) {
                const FreeParameter& f = settings.free[j];
                for (const double sign : {1.0, -1.0}) {
                    std::vector<double> point = center.used;
                    point[j] = std::min(f.upper, std::max(f.lower, center.used[j] + sign * h * (f.upper - f.lower)));
                    const std::vector<double> used = evaluator.own_values(point);
                    const std::string key = bits_key(used);
                    if (key == bits_key(center.used)) continue; // the step rounds back to the point itself
                    auto found = seen.find(key);
                    if (found == seen.end()) {
                        if (sequence >= settings.polish_max_evaluations) {
                            complete = false;
                            break;
                        }
                        found = seen.emplace(key, evaluator.evaluate("polish", sequence++, point, 0, &center)).first;
                        ++result.evaluations;
                    }
                    if (improves(found->second, have_lowest, lowest)) {
                        lowest = found->second;
                        have_lowest = true;
                    }
                }
            }
            if (have_lowest && lowest.objective < center.objective) {
                center = lowest;
                ++result.moves;
                moved = true;
                continue;
            }
            if (!complete) {
                // No commas: the text is a field of summary.csv.
                result.ended = "stopped at the evaluation cap (polish.max_evaluations) with steps of " + shown(h) +
                               " of the widths: a lower point may lie that far";
                return result;
            }
            if (h <= settings.polish_resolution) break;
            h = std::max(h / 2, settings.polish_resolution);
        }
    }
    result.at_minimum = true;
    result.ended = "no neighbour at steps of " + shown(settings.polish_step) + " down to " +
                   shown(settings.polish_resolution) + " of the widths is lower";
    return result;
}
