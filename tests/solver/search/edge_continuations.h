// Continuations planted at the edges of the screen's margins: one candidate the
// best, one other exactly tied with it or worth 0.9 or 1.9 stated margins less
// (within what the screen must keep), every other one 64 margins less. The stated
// margins are written here from docs/exact_searches.md ([exact:margin]), not
// taken from the code, so a margin loosened below its rounding bound drops a
// candidate the page says the screen keeps.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "solver/payoffs.h"
#include "solver/search/utility_estimates.h"
#include "tests/solver/reference/literal_slope_bounds.h"

// The smallest margin the page states for a window holding a candidate consuming
// c (a window's margin takes the magnitude at its extreme candidate, at least
// this one's), with continuation entries of magnitude at most largest.
inline double stated_margin(const SearchUtility& u, double c, double largest) {
    const double e = u.utility.exponent;
    const double libm = 0x1p-40;
    switch (u.form) {
    case UtilityForm::inverse_root: return 0x1p-16 * std::pow(c, -0.5) + 0x1p-47 * (largest + 4.0);
    case UtilityForm::logarithm: return 4.0 * (0x1p-24 + libm) * (std::fabs(std::log(c)) + 1.0) + 0x1p-47 * largest;
    case UtilityForm::half_power:
        return 4.0 * (0x1p-48 + libm) * std::fabs(1.0 / e) * std::pow(c, e) + 0x1p-47 * (largest + 2.0 * std::fabs(1.0 / e));
    default:
        return 4.0 * ((std::fabs(e) + 1.0) * 0x1p-24 + libm) * std::fabs(1.0 / e) * std::pow(c, e) +
               0x1p-47 * (largest + 2.0 * std::fabs(1.0 / e));
    }
}

// How the planted candidate stands to the best one.
enum class Planted { tied, within_one_margin, within_two_margins };

struct EdgeContinuation {
    std::string label;
    double cash;
    int best;    // grid index of the planted best candidate
    int planted; // grid index of the other planted candidate
    Planted how;
    std::vector<double> ev;
};


// A search from zero capital (first index ZERO_CAPITAL_INDEX) with cash; the
// best candidate at index best, the planted one at best + offset, the values
// near level. Entries below zero capital are level - 100; other_largest is the
// magnitude of the joint search's other column (0 for a capital search).
inline EdgeContinuation edge_continuation(const CrraUtility& utility, double cash, int best, int offset, Planted how,
                                          double level = 1.25, double other_largest = 0.0) {
    const SearchUtility u = search_utility(utility);
    EdgeContinuation edge{"", cash, best, best + offset, how, std::vector<double>(CAP, level - 100.0)};
    // Magnitudes first (the margins' constant part depends on every entry), then the offsets.
    for (int pass = 0; pass < 2; ++pass) {
        const double largest = largest_entry(edge.ev) + other_largest;
        for (int j = ZERO_CAPITAL_INDEX; j < CAP; ++j) {
            const double c = cash - capital_level(j);
            if (!(c > 0.0)) {
                edge.ev[j] = level;
                continue;
            }
            const double m = stated_margin(u, c, largest);
            double below = 64.0 * m;
            if (j == best) below = 0.0;
            if (j == edge.planted) below = how == Planted::tied ? 0.0 : how == Planted::within_one_margin ? 0.9 * m : 1.9 * m;
            edge.ev[j] = (level - crra_utility(c, utility)) - below;
        }
    }
    const char* stand = how == Planted::tied ? "tied" : how == Planted::within_one_margin ? "0.9 margins below" : "1.9 margins below";
    edge.label = std::string(stand) + ", cash " + std::to_string(cash) + ", best " + std::to_string(best) +
                 ", planted " + std::to_string(edge.planted);
    return edge;
}

// The last candidate consumes this much at LONE_LAST_CASH: too little to share the
// window's margin, it is bounded with one of its own.
constexpr double LONE_LAST_CASH = 120000.0 + 500.5;
constexpr int LONE_LAST_INDEX = ZERO_CAPITAL_INDEX + 12; // capital 120000

// Every edge case of one utility: cash where consumption is small, middling and
// large; the planted candidate on either side of the best one, in its block,
// across a block's edge and beyond a two-block window; and the planted
// candidate the last one, consuming 500.5.
inline std::vector<EdgeContinuation> edge_continuations(const CrraUtility& utility) {
    std::vector<EdgeContinuation> edges;
    const Planted stands[] = {Planted::tied, Planted::within_one_margin, Planted::within_two_margins};
    for (double cash : {123456.5, 454321.0, 8.5e6})
        for (int best : {ZERO_CAPITAL_INDEX + 9, ZERO_CAPITAL_INDEX + 4})
            for (int offset : {-9, -5, -4, -1, 1, 3, 4, 8})
                for (Planted how : stands) {
                    const int planted = best + offset;
                    if (planted < ZERO_CAPITAL_INDEX || !(cash - capital_level(planted) > 0.0)) continue;
                    edges.push_back(edge_continuation(utility, cash, best, offset, how));
                }
    // Its own margin is the most it is known within: no plant two margins below.
    for (int best : {LONE_LAST_INDEX - 3, LONE_LAST_INDEX - 9})
        for (Planted how : {Planted::tied, Planted::within_one_margin})
            edges.push_back(edge_continuation(utility, LONE_LAST_CASH, best, LONE_LAST_INDEX - best, how));
    return edges;
}

// The utility's real slope per grid step at c, 10000 u'(c) = 10000 c^(e - 1) (10000 / c for the log).
inline double utility_slope(const CrraUtility& utility, double c) {
    if (utility.logarithmic) return static_cast<double>(10000.0L / static_cast<long double>(c));
    return static_cast<double>(10000.0L * std::pow(static_cast<long double>(c), static_cast<long double>(utility.exponent) - 1.0L));
}

// A continuation whose rise after the grid index top (or whose fall before the
// grid index bottom) is linear at the utility's real slope there times 1 - 2^-17
// (1 + 2^-17): between the real slope and the slope less (plus) the stated slack
// 2^-16, so no window may close at that index ([exact:window]). The best
// candidate, at index best, is well inside; the others fall 64 margins a step from it.
inline std::vector<double> slope_at_its_bound(const CrraUtility& utility, double cash, int best, int edge, bool rise) {
    const SearchUtility u = search_utility(utility);
    const double level = 1.25;
    std::vector<double> ev(CAP, level - 100.0);
    for (int pass = 0; pass < 2; ++pass) {
        const double largest = largest_entry(ev);
        for (int j = ZERO_CAPITAL_INDEX; j < CAP; ++j) {
            const double c = cash - capital_level(j);
            if (c > 0.0) ev[j] = (level - crra_utility(c, utility)) - 64.0 * stated_margin(u, c, largest) * std::abs(j - best);
        }
        const double slope = utility_slope(utility, cash - capital_level(edge));
        if (rise) {
            for (int j = edge + 1; j < CAP; ++j) ev[j] = ev[edge] + slope * (1.0 - 0x1p-17) * (j - edge);
        } else {
            for (int j = ZERO_CAPITAL_INDEX; j < edge; ++j) ev[j] = ev[edge] - slope * (1.0 + 0x1p-17) * (edge - j);
        }
    }
    return ev;
}
