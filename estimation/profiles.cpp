/*
 * Builds, for each free parameter, a row of points on both sides of the estimate and gives each
 * one an evaluation record. A record comes from the estimate at k = 0, from a Jacobian point with
 * the same bits, or from a new evaluation.
 */
#include "estimation/profiles.h"

#include <cstring>

namespace {

// Sizes are compared first, so memcmp reads no further than both vectors reach. The test is on
// bits: 0.0 and -0.0 count as different.
bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

} // namespace

std::vector<ProfilePoint> profile_slices(const EstimationSettings& settings, Evaluator& evaluator,
                                         const EvaluationRecord& estimate,
                                         const std::vector<EvaluationRecord>& jacobian_points) {
    std::vector<ProfilePoint> points;
    // Integer division: 5 points give k = -2..2, while 1 point gives half = 0 and an empty result,
    // without even the estimate.
    const int half = settings.profile_points / 2;
    if (half == 0) return points;
    const double spacing = settings.profile_step();
    int sequence = 0;
    for (std::size_t j = 0; j < settings.free.size(); ++j) {
        const FreeParameter& f = settings.free[j];
        for (int k = -half; k <= half; ++k) {
            ProfilePoint point{static_cast<int>(j), k, k * spacing, estimate};
            if (k != 0) {
                // The same arithmetic as the Jacobian's step, so that its points are found again.
                std::vector<double> at = estimate.used;
                // With bounds 0 and 2, an estimate of 0.5 and a spacing of 0.01, k = -2 gives 0.5
                // - 0.02 * 2 = 0.46.
                at[j] = estimate.used[j] + (k * spacing) * (f.upper - f.lower);
                // Written as a negation so that a NaN is left out too.
                if (!(at[j] >= f.lower && at[j] <= f.upper)) continue;
                const std::vector<double> used = evaluator.own_values(at);
                const EvaluationRecord* known = nullptr;
                for (const EvaluationRecord& r : jacobian_points)
                    if (same_bits(r.used, used)) known = &r;
                // The number advances only when an evaluation is made, so skipped and reused
                // points leave no gaps.
                point.record = known != nullptr ? *known : evaluator.evaluate("profile", sequence++, at, 0, &estimate);
            }
            points.push_back(point);
        }
    }
    return points;
}
