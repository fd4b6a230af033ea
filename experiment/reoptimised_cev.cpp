#include "experiment/reoptimised_cev.h"

#include <boost/math/tools/toms748_solve.hpp>
#include <cmath>
#include <cstdint>
#include <limits>

#include "experiment/consumption_equivalent.h"

namespace {

constexpr double NONE = std::numeric_limits<double>::quiet_NaN();

// Group j's points.
std::vector<SolvedPoint> points_of(const std::vector<RescaledPoint>& pool, std::size_t j) {
    std::vector<SolvedPoint> points;
    for (const RescaledPoint& r : pool) points.push_back({r.scale, r.value[j], r.slope[j]});
    return points;
}

// The solved points nearest the root on either side: the largest scale below the
// target, the smallest above it (null where there is none).
struct Sides {
    const SolvedPoint* below = nullptr;
    const SolvedPoint* above = nullptr;
};
Sides sides_of(const std::vector<SolvedPoint>& points, double target) {
    Sides s;
    for (const SolvedPoint& p : points) {
        if (p.value < target && (s.below == nullptr || p.scale > s.below->scale)) s.below = &p;
        if (p.value > target && (s.above == nullptr || p.scale < s.above->scale)) s.above = &p;
    }
    return s;
}

// Where the tangent at p reaches the target (NaN when it does not at a positive scale).
double tangent_root(const SolvedPoint& p, double target, const CrraUtility& u) {
    if (p.value == target) return p.scale;
    const double s = scale_at(line_coordinate(p.scale, u) + (target - p.value) / p.slope, u);
    return std::isfinite(s) && s > 0.0 ? s : NONE;
}

// Where the lowest tangent root lies: an upper bound of the root.
double lowest_tangent_root(const std::vector<SolvedPoint>& points, double target, const CrraUtility& u) {
    double high = NONE;
    for (const SolvedPoint& p : points) {
        const double s = tangent_root(p, target, u);
        if (std::isfinite(s) && !(s >= high)) high = s;
    }
    return high;
}

} // namespace

ScaleBracket certified_bracket(const std::vector<SolvedPoint>& points, double target, double tolerance,
                               const CrraUtility& u) {
    if (!std::isfinite(target)) return {NONE, NONE, true}; // an empty group, a value that is no number
    for (const SolvedPoint& p : points)
        if (p.value == target) return {p.scale, p.scale, true};
    const Sides sides = sides_of(points, target);
    double high = lowest_tangent_root(points, target, u);
    if (sides.above != nullptr && !(high <= sides.above->scale)) high = sides.above->scale;
    double low = sides.below != nullptr ? sides.below->scale : NONE;
    if (sides.below != nullptr && sides.above != nullptr) {
        // The chord in x between the two.
        const double xb = line_coordinate(sides.below->scale, u), xa = line_coordinate(sides.above->scale, u);
        const double x = xb + (target - sides.below->value) * (xa - xb) / (sides.above->value - sides.below->value);
        const double chord = scale_at(x, u);
        if (std::isfinite(chord) && chord > low) low = chord;
    }
    // Rounding may cross the two by a few bits where the root is pinned.
    if (low > high) low = high = 0.5 * (low + high);
    const bool within = std::isfinite(low) && std::isfinite(high) && high - low <= tolerance * points.front().scale;
    return {low, high, within};
}

std::vector<ScaleBracket> reoptimised_brackets(const std::vector<double>& targets, std::vector<RescaledPoint>& pool,
                                               double tolerance, const CrraUtility& u,
                                               const std::function<RescaledPoint(double scale)>& solve,
                                               int most_solves) {
    int solves = 0;
    const double tol = tolerance * pool.front().scale;
    std::vector<ScaleBracket> brackets(targets.size());
    std::vector<bool> unreachable(targets.size(), false);
    for (;;) {
        // The widest group not yet within the tolerance.
        int widest = -1;
        double widest_width = -1.0;
        for (std::size_t j = 0; j < targets.size(); ++j) {
            brackets[j] = certified_bracket(points_of(pool, j), targets[j], tolerance, u);
            if (brackets[j].within_tolerance || unreachable[j]) continue;
            const double width = std::isfinite(brackets[j].high - brackets[j].low) ? brackets[j].high - brackets[j].low
                                                                                    : std::numeric_limits<double>::infinity();
            if (width > widest_width) {
                widest = static_cast<int>(j);
                widest_width = width;
            }
        }
        if (widest < 0 || solves >= most_solves) break;
        const std::size_t w = static_cast<std::size_t>(widest);
        const double target = targets[w];
        std::vector<SolvedPoint> points = points_of(pool, w);
        const Sides sides = sides_of(points, target);
        const double high = lowest_tangent_root(points, target, u);
        if (sides.above == nullptr) {
            // No solved scale reaches the target: the lowest tangent root does.
            if (!std::isfinite(high)) {
                unreachable[widest] = true;
                continue;
            }
            pool.push_back(solve(high));
            ++solves;
            continue;
        }
        if (sides.below == nullptr) {
            // Every solved scale is above the target: twice the tangent's step beyond the nearest.
            const double from = sides.above->scale;
            const double to = std::isfinite(high) && high < from ? high : from;
            double probe = to - std::fmax(2.0 * (from - to), 8.0 * tol);
            if (!(probe > 0.0)) probe = 0.5 * to;
            pool.push_back(solve(probe));
            ++solves;
            continue;
        }
        // TOMS 748 on F itself between the nearest solved scales, each of its re-solves
        // kept for every group; it stops once the solved scales certify the tolerance.
        const auto f = [&](double scale) {
            if (solves >= most_solves) return 0.0; // ends the search where it stands
            pool.push_back(solve(scale));
            ++solves;
            return pool.back().value[w] - target;
        };
        const auto done = [&](double a, double b) {
            return b - a <= tol || solves >= most_solves ||
                   certified_bracket(points_of(pool, w), target, tolerance, u).within_tolerance;
        };
        std::uintmax_t iterations = 32;
        boost::math::tools::toms748_solve(f, sides.below->scale, sides.above->scale, sides.below->value - target,
                                          sides.above->value - target, done, iterations);
    }
    return brackets;
}
