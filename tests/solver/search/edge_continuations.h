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

struct EdgeContinuation {
    std::string label;
    double cash;
    int best;    // grid index of the planted best candidate
    int planted; // grid index of the other planted candidate
    std::vector<double> ev;
};

// How the planted candidate stands to the best one.
enum class Planted { tied, within_one_margin, within_two_margins };

// A search from zero capital (first index ZERO_CAPITAL_INDEX) with cash; the
// best candidate at index best, the planted one at best + offset.
inline EdgeContinuation edge_continuation(const CrraUtility& utility, double cash, int best, int offset, Planted how) {
    const SearchUtility u = search_utility(utility);
    const double level = 1.25;
    EdgeContinuation edge{"", cash, best, best + offset, std::vector<double>(CAP, level - 100.0)};
    // Magnitudes first (the margins' constant part depends on every entry), then the offsets.
    for (int pass = 0; pass < 2; ++pass) {
        const double largest = largest_entry(edge.ev);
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

// Every edge case of one utility: cash where consumption is small, middling and
// large; the planted candidate on either side of the best one, in its block,
// across a block's edge and beyond a two-block window.
inline std::vector<EdgeContinuation> edge_continuations(const CrraUtility& utility) {
    std::vector<EdgeContinuation> edges;
    for (double cash : {123456.5, 454321.0, 8.5e6})
        for (int best : {ZERO_CAPITAL_INDEX + 9, ZERO_CAPITAL_INDEX + 4})
            for (int offset : {-9, -5, -4, -1, 1, 3, 4, 8})
                for (Planted how : {Planted::tied, Planted::within_one_margin, Planted::within_two_margins}) {
                    const int planted = best + offset;
                    if (planted < ZERO_CAPITAL_INDEX || !(cash - capital_level(planted) > 0.0)) continue;
                    edges.push_back(edge_continuation(utility, cash, best, offset, how));
                }
    return edges;
}
