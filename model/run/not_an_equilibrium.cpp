/*
 * Turns the way a loop ended into a verdict and into readable reasons. Both functions read only
 * the finished summary, in particular ended and nan_iteration.
 */
#include "model/run/not_an_equilibrium.h"

#include <cmath>

#include "model/number_text.h"


// Both conditions are needed: a recorded NaN update rules out an equilibrium even if the loop
// later settled.
bool is_equilibrium(const RunSummary& summary) { return summary.nan_iteration == 0 && summary.ended == LoopEnd::settled; }

std::vector<std::string> not_an_equilibrium_lines(double subsidy, const RunSummary& summary,
                                                  const RunSettings& settings) {
    std::vector<std::string> lines;
    const std::string run = "the run with subsidy " + shortest_text(subsidy);
    if (summary.ended == LoopEnd::cycle) {
        // The repeating iteration was never run, hence one more than the completed count. With 12
        // iterations done and a cycle length of 5, the text says iteration 13 would repeat
        // iteration 8.
        const int iteration = summary.ge_iterations + 1;
        lines.push_back(run + " is caught in a cycle: the prices in force at iteration " + std::to_string(iteration) +
                        " would repeat those of iteration " + std::to_string(iteration - summary.cycle_length) +
                        " (cycle length " + std::to_string(summary.cycle_length) + ", step " +
                        shortest_text(summary.cycle_step) +
                        "), so it stopped without settling and its moments are not an equilibrium");
    }
    // A separate test rather than an else branch, because a loop can go on after a NaN update and
    // then reach the cap, which yields both lines.
    if (summary.nan_iteration != 0)
        lines.push_back(run + " did not reach an equilibrium: its prices stopped being numbers at iteration " +
                        std::to_string(summary.nan_iteration) + ", so its moments are not an equilibrium");
    if (summary.ended == LoopEnd::iteration_cap) {
        // Prices and update come from the same last iteration, so these are the differences its
        // convergence test saw.
        const Prices& p = summary.prices;
        const Prices& u = summary.updated;
        lines.push_back(run + " stopped at the cap of " + std::to_string(settings.max_iterations) +
                        " iterations without settling: last price differences |W2 - wage| = " +
                        shortest_text(std::fabs(u.wage - p.wage)) + ", |R2 - interest rate| = " +
                        shortest_text(std::fabs(u.interest_rate - p.interest_rate)) + ", |TAX2 - tax rate| = " +
                        shortest_text(std::fabs(u.tax_rate - p.tax_rate)) + ", so its moments are not an equilibrium");
    }
    return lines;
}
