/*
 * Judges the standard errors of an estimation taken at two step sizes. diagnose fills one
 * StepDiagnostics for each step with a known Jacobian and appends its findings as Check rows to
 * one list, then adds rows that compare the two steps and the stated errors with simulated ones.
 * lines_of reads the finished list back and words the rows beyond their bound, so it has to run
 * last. It picks the wording by the check's name, so a name must be spelled alike in both
 * functions.
 */
#include "estimation/diagnostics.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "program_base/moment_names.h"

namespace {

// Marks a value or bound that does not exist. Ordered comparisons with it are false, which is why
// some tests below are written negated.
constexpr double NONE = std::numeric_limits<double>::quiet_NaN();

// Three significant digits: 0.012345 reads 0.0123.
std::string shown(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", value);
    return text;
}
std::string percent(double share) { return shown(100 * share) + " %"; }

// Rank and condition of G'WG in the correlation form its inverse is taken in
// (scaled_inverse): a parameter that moves no target has a zero row and column there.
void rank_and_condition(const Eigen::MatrixXd& a, StepDiagnostics& d) {
    const Eigen::Index p = a.rows();
    Eigen::VectorXd unscale(p);
    // Dividing by the roots of the diagonal frees the result from the parameters' units. With
    // diagonal 4 and 9 and 3 beside it, the off-diagonal becomes 3 / (2 * 3) = 0.5, the
    // eigenvalues 0.5 and 1.5, and the condition 3.
    for (Eigen::Index j = 0; j < p; ++j) unscale(j) = a(j, j) > 0 ? 1.0 / std::sqrt(a(j, j)) : 1.0;
    Eigen::MatrixXd correlation = unscale.asDiagonal() * a * unscale.asDiagonal();
    // The scale of 1 used for a diagonal that is not positive would leave its other entries in
    // place; zeroing them makes the parameter count as missing from the rank.
    for (Eigen::Index j = 0; j < p; ++j)
        if (!(a(j, j) > 0)) correlation.row(j).setZero(), correlation.col(j).setZero();
    d.rank = static_cast<int>(Eigen::FullPivLU<Eigen::MatrixXd>(correlation).rank());
    const Eigen::VectorXd eigenvalues = Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd>(correlation).eigenvalues();
    const double smallest = eigenvalues.minCoeff(), largest = eigenvalues.maxCoeff();
    // The smallest eigenvalue is tested as well as the rank, since rounding can leave it at or
    // below zero and the ratio would then mean nothing.
    d.condition = d.rank < p || !(smallest > 0) ? std::numeric_limits<double>::infinity() : largest / smallest;
}

// Steps are numbered from 1. Rows that concern both steps carry 0 and must not be passed here.
std::string step_text(const EstimationSettings& s, int step) { return "step " + shown(s.relative_steps[step - 1]); }

// The steps at which (check, parameter, moment) is beyond its bound, as "step 0.01" or "steps 0.01 and 0.02".
std::string steps_beyond(const EstimationSettings& s, const std::vector<Check>& checks, const Check& c) {
    std::vector<int> steps;
    for (const Check& other : checks)
        if (other.beyond && other.check == c.check && other.parameter == c.parameter && other.moment == c.moment)
            steps.push_back(other.step);
    if (steps.size() == 2) return "steps " + shown(s.relative_steps[0]) + " and " + shown(s.relative_steps[1]);
    // The caller's own row is beyond its bound and matches itself, so the list is not empty here.
    return step_text(s, steps.front());
}

// The first of the rows of (check, parameter, moment) beyond their bound: one line for both steps.
bool first_beyond(const std::vector<Check>& checks, std::size_t at) {
    // An earlier row within its bound does not silence a later one: if only the second step is
    // beyond, the line comes from that step's row.
    const Check& c = checks[at];
    for (std::size_t i = 0; i < at; ++i) {
        const Check& o = checks[i];
        if (o.beyond && o.check == c.check && o.parameter == c.parameter && o.moment == c.moment) return false;
    }
    return c.beyond;
}

std::vector<std::string> lines_of(const EstimationSettings& s, const std::array<StepErrors, 2>& steps,
                                  const std::vector<Check>& checks) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < checks.size(); ++i) {
        if (!first_beyond(checks, i)) continue;
        const Check& c = checks[i];
        if (c.check == "steps_agreement") {
            lines.push_back("the standard errors of " + c.parameter + " differ by " + percent(c.value) +
                            " between the steps " + shown(s.relative_steps[0]) + " and " + shown(s.relative_steps[1]) +
                            " (bound " + percent(c.bound) + ")");
        } else if (c.check == "largest_information_share" && std::isnan(c.value)) {
            // The share is NaN when the parameter's total information is not positive, so there is
            // no moment to name.
            lines.push_back(c.parameter + " moves no targeted moment at the " + steps_beyond(s, checks, c));
        } else if (c.check == "largest_information_share") {
            std::string line = c.parameter + " rests on the single moment " + c.moment + " at the " +
                               steps_beyond(s, checks, c) + ": " + percent(c.value) + " of its information (bound " +
                               percent(c.bound) + ")";
            // How far its derivative there can be trusted: the two steps' values.
            if (steps[0].jacobian_known && steps[1].jacobian_known) {
                // Targets are the Jacobian's rows and free parameters its columns; the row's
                // indexes lead back to the derivative.
                const double a = steps[0].jacobian(c.target_index, c.parameter_index);
                const double b = steps[1].jacobian(c.target_index, c.parameter_index);
                const double larger = std::max(std::fabs(a), std::fabs(b));
                line += "; its derivative is " + shown(a) + " and " + shown(b) + " at the two steps";
                // Relative to the larger size: 0.8 and 1 are 20 % apart. Two zero derivatives have
                // no such ratio.
                if (larger > 0) line += ", " + percent(std::fabs(a - b) / larger) + " apart";
            }
            lines.push_back(line);
        } else if (c.check == "nonzero_derivatives") {
            lines.push_back("the targeted moment " + c.moment + " has a zero row in the Jacobian at the " +
                            steps_beyond(s, checks, c) + ": no free parameter moves it");
        } else if (c.check == "gwg_rank") {
            lines.push_back("G'WG has rank " + std::to_string(static_cast<int>(c.value)) + " of " +
                            std::to_string(static_cast<int>(c.bound)) + " at the " + steps_beyond(s, checks, c));
        } else if (c.check == "stated_to_simulated") {
            // A ratio under 1 is inverted for reading: 0.25 becomes "4 times below".
            lines.push_back("the stated standard error of " + c.moment + " is " +
                            shown(c.value >= 1 ? c.value : 1 / c.value) + " times " +
                            (c.value >= 1 ? "above" : "below") + " the model's own sampling at the estimate (bound " +
                            shown(c.bound) + " times)");
        }
    }
    return lines;
}

} // namespace

int Diagnostics::flagged() const {
    int flagged = 0;
    // Counts rows, not lines: a finding at both steps adds two here but is worded once.
    for (const Check& c : checks) flagged += c.beyond && c.gives_status;
    return flagged;
}

Diagnostics diagnose(const EstimationSettings& settings, const std::array<StepErrors, 2>& steps,
                     const Eigen::MatrixXd& weights, bool have_sigma, const Eigen::MatrixXd& sigma, bool simulated) {
    Diagnostics result;
    // p free parameters and m targets; weights and sigma are m by m in the order of
    // settings.targets, and sigma is read only with have_sigma.
    const int p = static_cast<int>(settings.free.size()), m = static_cast<int>(settings.targets.size());
    std::vector<Check>& checks = result.checks;
    for (int s = 0; s < 2; ++s) {
        const StepErrors& step = steps[s];
        StepDiagnostics& d = result.steps[s];
        // A step without a Jacobian adds no rows of its own.
        if (!step.jacobian_known) continue;
        d.known = true;
        const Eigen::MatrixXd& g = step.jacobian;
        const Eigen::MatrixXd a = g.transpose() * weights * g;
        rank_and_condition(a, d);
        checks.push_back(
            {"gwg_rank", s + 1, "", "", static_cast<double>(d.rank), static_cast<double>(p), d.rank < p, true, -1, -1});
        // Recorded for the reader only: it has no bound and is not flagged.
        checks.push_back({"gwg_condition", s + 1, "", "", d.condition, NONE, false, false, -1, -1});
        Eigen::MatrixXd inverse;
        if (scaled_inverse(a, inverse)) {
            d.have_sensitivity = true;
            // Parameters by targets: how far each estimate shifts per unit of each moment.
            d.sensitivity = -inverse * g.transpose() * weights;
            d.scaled = d.sensitivity;
            for (int k = 0; k < m; ++k) {
                // Rescales a column to one standard error of its moment: a sensitivity of -2 with
                // variance 0.04 becomes -2 * 0.2 = -0.4. Without sigma the column is NaN.
                const double se = have_sigma ? std::sqrt(sigma(k, k)) : NONE;
                d.scaled.col(k) *= se;
            }
        }
        // Each parameter's information by moment, on the weights' diagonal.
        d.shares = Eigen::MatrixXd::Constant(m, p, NONE);
        for (int j = 0; j < p; ++j) {
            double total = 0;
            // Squared derivatives times diagonal weights: derivatives 3 and 1 under equal weights
            // give shares 0.9 and 0.1.
            for (int k = 0; k < m; ++k) total += g(k, j) * g(k, j) * weights(k, k);
            int largest = -1;
            if (total > 0)
                for (int k = 0; k < m; ++k) {
                    d.shares(k, j) = g(k, j) * g(k, j) * weights(k, k) / total;
                    if (largest < 0 || d.shares(k, j) > d.shares(largest, j)) largest = k; // the first largest
                }
            const double share = largest < 0 ? NONE : d.shares(largest, j);
            // The negated comparison also flags a NaN share, which a plain "greater than" would
            // let pass.
            checks.push_back({"largest_information_share", s + 1, settings.free[j].name,
                              largest < 0 ? "" : moment_names()[settings.targets[largest].moment], share,
                              settings.single_moment_share, !(share <= settings.single_moment_share), true, j,
                              largest});
        }
        for (int k = 0; k < m; ++k) {
            int moving = 0;
            // Compares with exact zero, so a derivative however small counts as moving the moment.
            for (int j = 0; j < p; ++j) moving += g(k, j) != 0;
            checks.push_back({"nonzero_derivatives", s + 1, "", moment_names()[settings.targets[k].moment],
                              static_cast<double>(moving), 1, moving < 1, true, -1, k});
        }
        for (int j = 0; j < p; ++j)
            checks.push_back({"changed_people", s + 1, settings.free[j].name, "",
                              step.changed_people[j] < 0 ? NONE : static_cast<double>(step.changed_people[j]), NONE,
                              false, false, j, -1});
        if (step.given) {
            // Negative variances are cut to zero before the root; pairs with a zero root keep NaN
            // as their correlation. A covariance of 0.06 with errors 0.2 and 0.6 gives 0.5.
            const Eigen::VectorXd root = step.covariance.diagonal().cwiseMax(0.0).cwiseSqrt();
            d.correlation = Eigen::MatrixXd::Constant(p, p, NONE);
            for (int i = 0; i < p; ++i)
                for (int j = 0; j < p; ++j)
                    if (root(i) > 0 && root(j) > 0) d.correlation(i, j) = step.covariance(i, j) / (root(i) * root(j));
        }
    }
    if (steps[0].given && steps[1].given)
        for (int j = 0; j < p; ++j) {
            const double a = steps[0].standard_errors[j], b = steps[1].standard_errors[j];
            const double larger = std::max(a, b);
            // Relative to the larger error, so the order of the steps does not matter: 0.08 and
            // 0.1 differ by 0.2. Two zero errors count as agreeing.
            const double difference = larger > 0 ? std::fabs(a - b) / larger : 0.0;
            checks.push_back({"steps_agreement", 0, settings.free[j].name, "", difference, settings.steps_bound,
                              difference > settings.steps_bound, true, j, -1});
        }
    if (simulated && have_sigma)
        for (int k = 0; k < m; ++k) {
            const Target& t = settings.targets[k];
            const double own = std::sqrt(sigma(k, k));
            // No ratio can be formed without a stated error or with no sampling spread, so such
            // targets get no row.
            if (std::isnan(t.standard_error) || !(own > 0)) continue;
            const double ratio = t.standard_error / own;
            // The bound holds both ways: a stated_ratio of 2 accepts ratios from 0.5 to 2.
            checks.push_back({"stated_to_simulated", 0, "", moment_names()[t.moment], ratio, settings.stated_ratio,
                              !(ratio <= settings.stated_ratio && ratio >= 1 / settings.stated_ratio), false, -1, k});
        }
    result.lines = lines_of(settings, steps, checks);
    return result;
}
