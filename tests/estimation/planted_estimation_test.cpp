// The estimation against known answers: on the planted linear model the objective,
// the estimate, G, V, Lambda, the J statistic and its degrees of freedom have closed
// forms, and so has every column of every output file, which is written through the
// program's own output code, read back and compared number by number, for diagonal
// and optimal weights, with a full simulated covariance, with and without multistart, and
// with a moment cubic in a parameter, whose derivatives differ between the two steps.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

#include "estimation/estimation_outputs.h"
#include "program_base/parameter_file.h"
#include "program_base/path_walk.h"
#include "program_base/results_table.h"
#include "tests/estimation/planted_model.h"
#include "tests/support/test_files.h"

namespace {

using namespace planted;

// A CSV file as its header and rows, each field looked up by its column's name.
struct Table {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    // A column that is missing is reported as a test failure and reads as empty, so the comparison
    // goes on; a row or field out of range throws instead.
    std::string at(std::size_t row, const std::string& column) const {
        for (std::size_t c = 0; c < header.size(); ++c)
            if (header[c] == column) return rows.at(row).at(c);
        ADD_FAILURE() << "no column " << column;
        return "";
    }
};

Table read_table(const std::string& path) {
    Table table;
    for (const std::string& line : split_lines(read_file(path))) {
        std::vector<std::string> fields;
        std::stringstream row(line);
        for (std::string field; std::getline(row, field, ',');) fields.push_back(field);
        // getline yields no field after a final comma, so an empty last column has to be added by
        // hand. Without it the row would be one field short of the header and fail the width check
        // below.
        if (!line.empty() && line.back() == ',') fields.push_back("");
        if (table.header.empty()) table.header = fields;
        else table.rows.push_back(fields);
    }
    for (const auto& row : table.rows) EXPECT_EQ(row.size(), table.header.size()) << path;
    return table;
}

// An empty field is a failure here and not a silent zero, which strtod would return for it.
double number(const std::string& text) {
    EXPECT_FALSE(text.empty());
    return std::strtod(text.c_str(), nullptr);
}

// A field against its closed form: within rel of its size (or of scale, where the value is near 0).
void expect_close(const std::string& text, double expected, double rel, const std::string& what, double scale = 0) {
    // With scale left at 0 the tolerance is purely relative, so an expected value of 0 demands an
    // exact 0. A caller whose value can vanish passes a scale: rel 1e-6 with scale 1e-9 still
    // allows 1e-15.
    const double value = number(text);
    EXPECT_NEAR(value, expected, rel * std::max(std::fabs(expected), scale)) << what << ": " << text;
}

// The case decides both matrices of the sandwich. Both diagonal kinds use the targets' own
// weights, but take Sigma from the stated errors or from the simulated draws; optimal derives
// weights and Sigma from the draws.
enum class Case { diagonal, diagonal_simulated, optimal };

struct Planted {
    const char* name;
    Case kind;
    int sobol_points; // 0: no multistart
    double cubic = 0; // Model::cubic
};

// Settings and model stay next to the result because the closed forms are computed from the same
// inputs after the run has ended.
struct PlantedRun {
    EstimationSettings s;
    Model model;
    EstimationResult result;
    long evaluations = 0;
    std::map<std::string, Table> files;
    std::string parameters_file;
};

// The whole estimation with a log, its outputs written to a folder as the program writes them and read back.
void run_planted(const Planted& c, PlantedRun& run, TempDir& dir) {
    run.s = settings();
    run.model.cubic = c.cubic;
    EstimationSettings& s = run.s;
    s.identity = std::string("planted ") + c.name;
    if (c.sobol_points > 0) {
        s.sobol_points = c.sobol_points;
        s.local_searches = 2;
    }
    if (c.kind == Case::optimal) {
        s.weighting = WeightingKind::optimal;
        // In the optimal case the expected weights come from the draws alone, so these ones must
        // leave no trace in the outputs.
        for (Target& t : s.targets) t.weight = 1.0;
        run.model.noise_scale = 0.01;
    } else {
        // Weights that are not the inverse of the stated variances, so that the whole sandwich counts.
        const double weights[M] = {3.0e3, 1.0e3, 5.0e4, 2.0e3};
        for (int k = 0; k < M; ++k) s.targets[k].weight = weights[k];
    }
    if (c.kind == Case::diagonal_simulated) {
        s.covariance = SandwichCovariance::simulated;
        run.model.noise_scale = 0.01;
    }
    EvaluationLog log(dir.at("estimation.sqlite"), false, s.identity, "planted");
    Evaluator evaluator(s, run.model.evaluation(), &log, nullptr);
    // The count is read only after the estimation has finished, since it is later held against the
    // number of rows in evaluations.csv.
    run.result = run_estimation(s, evaluator);
    run.evaluations = evaluator.evaluations();
    const FolderWalk out = make_folder(dir.at("out"));
    // ASSERT_EQ leaves the function with a plain return, so it compiles only in a void function;
    // the results are handed back through run.
    ASSERT_EQ(out.problem, "");
    write_outputs(out.folder.get(), dir.at("out"), output_texts(s, evaluator, run.result, log.in_phase_order()));
    // The parameter file is not a CSV table, so only its path is kept and the model's own reader
    // parses it later.
    for (const std::string& name : OUTPUT_NAMES)
        if (name != "best_parameters.toml") run.files[name] = read_table(dir.at("out/" + name));
    run.parameters_file = dir.at("out/best_parameters.toml");
}

// The closed forms of one case, at the estimate the run reports; G and what follows from it at each step.
struct ClosedForm {
    // Each array holds one entry per derivative step, index 0 for step 1. S is the simulation
    // ratio, which enters the variance as 1 + 1/S = 1.5.
    Eigen::MatrixXd w, sigma;
    std::array<Eigen::MatrixXd, 2> g, a, a_inverse, v, lambda;
    Eigen::VectorXd theta_star, r;
    double objective = 0, S = 2;
};

// The derivatives of the targeted moments at theta (model units).
Eigen::MatrixXd derivatives(const PlantedRun& run, const std::vector<double>& theta) {
    Eigen::MatrixXd d = jacobian(run.model);
    // The slope of cubic * (x - 0.8)^3, which sits only in the fourth moment and the first
    // parameter. With cubic 600 and x = 0.81 it adds 3 * 600 * 0.0001 = 0.18; at x = 0.8 it adds
    // nothing.
    d(3, 0) += 3 * run.model.cubic * (theta[0] - 0.8) * (theta[0] - 0.8);
    return d;
}

ClosedForm closed_form(const Planted& c, const PlantedRun& run) {
    ClosedForm f;
    const EstimationSettings& s = run.s;
    const std::vector<double>& est = run.result.estimate.used;
    f.w = Eigen::MatrixXd::Zero(M, M);
    const Eigen::MatrixXd draws = draws_covariance(run.model, s, 0.75);
    if (c.kind == Case::optimal) {
        const double n = s.seed_offsets;
        // The factor is positive only when n exceeds M + 2. With four moments and 100 draws, for
        // example, it is 94/99, about 0.95.
        f.w = (n - M - 2) / (n - 1) * draws.inverse(); // the bias-corrected inverse
    } else {
        for (int k = 0; k < M; ++k) f.w(k, k) = s.targets[k].weight;
    }
    f.sigma = Eigen::MatrixXd::Zero(M, M);
    if (c.kind == Case::diagonal)
        for (int k = 0; k < M; ++k) f.sigma(k, k) = s.targets[k].standard_error * s.targets[k].standard_error;
    else
        f.sigma = draws; // the draws do not depend on theta: Sigma at the estimate is the start's
    for (int step = 0; step < 2; ++step) {
        // The cubic's central difference between the two float points the model was given:
        // ((p - a)^3 - (m - a)^3) / (p - m) = u_p^2 + u_p u_m + u_m^2.
        const double h = s.relative_steps[step] * (s.free[0].upper - s.free[0].lower);
        // The float cast comes before 0.8 is subtracted, as the rounding belongs to the parameter
        // itself. The two points are then not exactly h from the estimate, and the quotient must
        // use the distances they really have.
        const double up = static_cast<float>(est[0] + h) - 0.8, down = static_cast<float>(est[0] - h) - 0.8;
        f.g[step] = jacobian(run.model);
        f.g[step](3, 0) += run.model.cubic * (up * up + up * down + down * down);
        f.a[step] = f.g[step].transpose() * f.w * f.g[step];
        f.a_inverse[step] = f.a[step].inverse();
        // The full sandwich is kept even for optimal weights: W there is the corrected inverse of
        // Sigma and not the plain one, so the product does not collapse to the inverse of G'WG.
        f.v[step] = (1 + 1 / f.S) * f.a_inverse[step] * f.g[step].transpose() * f.w * f.sigma * f.w * f.g[step] *
                    f.a_inverse[step];
        // Lambda has a row per parameter and a column per moment, the transpose of G's layout. The
        // minus sign follows from the residual being model less target.
        f.lambda[step] = -f.a_inverse[step] * f.g[step].transpose() * f.w;
    }
    // The least-squares point by Gauss-Newton from the estimate (one step where the model is linear).
    std::vector<double> theta = est;
    // Fifty rounds serve the cubic case, where the slope changes with theta. In the linear cases
    // the first round lands on the solution and the others only move rounding errors.
    for (int iteration = 0; iteration < 50; ++iteration) {
        const Eigen::MatrixXd d = derivatives(run, theta);
        // Solves the normal equations for the step, with slopes and residual both taken at the
        // current theta. The step is subtracted because the residual is model less target.
        const Eigen::VectorXd step = (d.transpose() * f.w * d).ldlt().solve(d.transpose() * f.w * residual(run.model, s, theta));
        for (int j = 0; j < P; ++j) theta[j] -= step(j);
    }
    f.theta_star = Eigen::Map<const Eigen::VectorXd>(theta.data(), P);
    // The residual is taken at the reported estimate and not at theta_star, because the output
    // files describe the estimate.
    f.r = residual(run.model, s, est);
    f.objective = f.r.dot(f.w * f.r);
    return f;
}

// Uses the one weight matrix of the closed form for every point. That holds in the optimal case
// too, since the draws behind the weights do not depend on theta.
double objective_at(const PlantedRun& run, const ClosedForm& f, const std::vector<double>& used) {
    const Eigen::VectorXd r = residual(run.model, run.s, used);
    return r.dot(f.w * r);
}

// The people whose choices differ between two points of a derivative of parameter j.
long people_between(int j, double plus, double minus) {
    // A person counts when exactly one of the two points exceeds their threshold: with points 0.81
    // and 0.79, a threshold of 0.80 counts and one of 0.85 does not. Career thresholds are scaled
    // by 1000 to match the units of the second parameter.
    long changed = 0;
    for (int i = 0; i < PEOPLE; ++i) {
        const double threshold = j == 0 ? education_threshold(i) : 1000.0 * career_threshold(i);
        changed += (plus > threshold) != (minus > threshold);
    }
    return changed;
}

// Only the last case makes G depend on the step, so it alone can show that the step 1 and step 2
// columns are not mixed up.
const Planted CASES[] = {
    {"diagonal", Case::diagonal, 0},
    {"diagonal with multistart", Case::diagonal, 7},
    {"diagonal with the simulated covariance", Case::diagonal_simulated, 0},
    {"optimal", Case::optimal, 0},
    {"optimal with multistart", Case::optimal, 7},
    {"diagonal with a moment cubic in the discount factor", Case::diagonal, 0, 600.0},
};

// The closed forms are evaluated at the estimate the run reports, so the first checks have to
// establish that this estimate is the least-squares point. Each file is then compared against
// them, with a folder and log of its own for each case.
TEST(PlantedEstimation, EveryOutputIsTheClosedFormOfThePlantedModel) {
    for (const Planted& c : CASES) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        PlantedRun run;
        run_planted(c, run, dir);
        const EstimationSettings& s = run.s;
        const EstimationResult& result = run.result;
        const ClosedForm f = closed_form(c, run);
        const std::vector<double>& est = result.estimate.used;

        // The estimate is the weighted least-squares point, up to the float of the discount factor.
        for (int j = 0; j < P; ++j)
            EXPECT_NEAR(est[j], f.theta_star(j), 1e-5 * (s.free[j].upper - s.free[j].lower)) << "parameter " << j;
        EXPECT_NEAR(result.estimate.objective, f.objective, 1e-9 * f.objective);
        EXPECT_TRUE(result.polish.at_minimum) << result.polish.ended;

        // estimates.csv
        const Table& estimates = run.files["estimates.csv"];
        // The size is asserted and not just expected, because the loop below reads rows by index
        // and a missing one would throw.
        ASSERT_EQ(estimates.rows.size(), 2u);
        for (int j = 0; j < P; ++j) {
            const FreeParameter& p = s.free[j];
            EXPECT_EQ(estimates.at(j, "name"), p.name);
            EXPECT_EQ(estimates.at(j, "estimate"), csv_number(est[j]));
            // Column names count the steps from 1, the arrays of the closed form from 0.
            for (int step = 1; step <= 2; ++step)
                expect_close(estimates.at(j, "standard_error_step_" + std::to_string(step)),
                             std::sqrt(f.v[step - 1](j, j)), 1e-6, "standard error");
            EXPECT_EQ(estimates.at(j, "relative_step_1"), "0.01");
            EXPECT_EQ(estimates.at(j, "relative_step_2"), "0.02");
            EXPECT_EQ(estimates.at(j, "start"), csv_number(p.start));
            EXPECT_EQ(estimates.at(j, "lower"), csv_number(p.lower));
            EXPECT_EQ(estimates.at(j, "upper"), csv_number(p.upper));
            EXPECT_EQ(estimates.at(j, "at_bound"), "no");
        }

        // fit.csv
        const Table& fit = run.files["fit.csv"];
        ASSERT_EQ(fit.rows.size(), static_cast<std::size_t>(M));
        // The shares use the full product Wr, so they add up to 1 even when the weights have
        // off-diagonal terms; a single share can then be negative. With diagonal weights a share
        // is just w r^2 over the objective.
        const Eigen::VectorXd wr = f.w * f.r;
        for (int k = 0; k < M; ++k) {
            const Target& t = s.targets[k];
            EXPECT_EQ(fit.at(k, "moment"), TARGETED[k]);
            EXPECT_EQ(fit.at(k, "target"), csv_number(t.value));
            EXPECT_EQ(fit.at(k, "standard_error"), csv_number(t.standard_error));
            expect_close(fit.at(k, "model"), t.value + f.r(k), 1e-12, "model");
            // The residual is a difference of two close numbers and loses digits that the model
            // moment still has, hence the looser tolerance than on the line above.
            expect_close(fit.at(k, "residual"), f.r(k), 1e-6, "residual", 1e-9);
            expect_close(fit.at(k, "weight"), f.w(k, k), 1e-12, "weight");
            expect_close(fit.at(k, "share_of_objective"), f.r(k) * wr(k) / f.objective, 1e-6, "share", 1e-9);
        }

        // evaluations.csv: every row at its own parameters.
        const Table& evaluations = run.files["evaluations.csv"];
        EXPECT_EQ(static_cast<long>(evaluations.rows.size()), run.evaluations);
        for (std::size_t i = 0; i < evaluations.rows.size(); ++i) {
            const std::string phase = evaluations.at(i, "phase");
            SCOPED_TRACE(phase + " #" + evaluations.at(i, "sequence"));
            EXPECT_EQ(evaluations.at(i, "id"), std::to_string(i + 1));
            const std::vector<double> used = {number(evaluations.at(i, s.free[0].name)),
                                              number(evaluations.at(i, s.free[1].name))};
            const int offset = std::stoi(evaluations.at(i, "seed_offset"));
            // Covariance draws start at offset 1 for sequence 0, so none of them repeats offset 0,
            // which every other phase uses.
            EXPECT_EQ(offset, covariance_phase(phase) ? std::stoi(evaluations.at(i, "sequence")) + 1 : 0);
            EXPECT_EQ(evaluations.at(i, "status"), "fit");
            EXPECT_EQ(evaluations.at(i, "ended"), "settled");
            EXPECT_EQ(evaluations.at(i, "iterations"), "1");
            // Compared as text, since a NaN is not equal to itself as a number.
            if (covariance_phase(phase)) EXPECT_EQ(evaluations.at(i, "objective"), "nan");
            else expect_close(evaluations.at(i, "objective"), objective_at(run, f, used), 1e-9, "objective");
            // The second parameter is reported in units a thousand times smaller than the planted
            // formulas take: a used value of 2500 enters as 2.5.
            const std::array<double, P> t = {used[0], used[1] / 1000.0};
            const Prices prices = Model::prices(t);
            expect_close(evaluations.at(i, "wage"), prices.wage, 1e-15, "wage");
            expect_close(evaluations.at(i, "interest_rate"), prices.interest_rate, 1e-15, "interest rate");
            expect_close(evaluations.at(i, "tax_rate"), prices.tax_rate, 1e-15, "tax rate");
            for (int index = 0; index < MOMENT_COUNT; ++index) {
                // Starts from the untargeted formula and replaces it if the index is one of the
                // targets, so each moment column is checked, not just the targeted ones.
                double expected = Model::untargeted(index);
                for (int k = 0; k < M; ++k)
                    if (moment(k) == index) expected = run.model.targeted(k, t, offset);
                expect_close(evaluations.at(i, moment_names()[index]), expected, 1e-14, moment_names()[index], 1e-12);
            }
        }

        // summary.csv
        const Table& summary_table = run.files["summary.csv"];
        // Looking up a name that has no row gives an empty string, so a check against a nonempty
        // value also proves that the row is there.
        std::map<std::string, std::string> summary;
        for (std::size_t i = 0; i < summary_table.rows.size(); ++i)
            summary[summary_table.at(i, "name")] = summary_table.at(i, "value");
        EXPECT_EQ(summary["objective"], csv_number(result.estimate.objective));
        EXPECT_EQ(summary["estimate_phase"], result.estimate.phase);
        EXPECT_EQ(summary["estimate_sequence"], std::to_string(result.estimate.sequence));
        EXPECT_EQ(summary["evaluations"], std::to_string(run.evaluations));
        EXPECT_EQ(summary["weighting"], c.kind == Case::optimal ? "optimal" : "diagonal");
        EXPECT_EQ(summary["simulation_ratio"], "2");
        std::array<double, P> agreement{};
        for (int j = 0; j < P; ++j) {
            const double se_1 = std::sqrt(f.v[0](j, j)), se_2 = std::sqrt(f.v[1](j, j));
            // The gap is taken relative to the larger of the two errors, so it lies between 0 and
            // 1: errors of 2.0 and 1.9 give 0.05.
            agreement[j] = std::fabs(se_1 - se_2) / std::max(se_1, se_2);
        }
        expect_close(summary["steps_agreement"], std::max(agreement[0], agreement[1]), 1e-4, "agreement", 1e-7);
        if (c.cubic > 0) {
            // Makes sure the cubic really separates the steps; if they agreed, this case would
            // test no more than the linear ones.
            EXPECT_GT(agreement[0], 1e-3) << "the steps differ";
        }
        if (c.kind == Case::optimal) {
            // J at the estimate's weights: the draws do not move with theta, so those are the search's.
            const double j = f.objective / (1 + 1 / f.S);
            expect_close(summary["j_statistic"], j, 1e-9, "J");
            EXPECT_EQ(summary["j_degrees_of_freedom"], "2");
            expect_close(summary["j_p_value"], std::exp(-j / 2), 1e-9, "p"); // chi-square, 2 degrees: e^(-x/2)
            // expm1 keeps the digits that 1 - exp(-j / 2) would lose to cancellation when J is
            // small.
            expect_close(summary["j_one_minus_p_value"], -std::expm1(-j / 2), 1e-9, "1 - p");
            EXPECT_EQ(summary["j_weights"], "estimate");
            const double n = s.seed_offsets;
            EXPECT_EQ(summary["weights_bias_correction"], csv_number((n - M - 2) / (n - 1)));
            EXPECT_EQ(summary["sandwich_covariance"], "simulated at the estimate");
        } else {
            for (const char* name : {"j_statistic", "j_degrees_of_freedom", "j_p_value", "j_weights"})
                EXPECT_EQ(summary[name], "") << name;
            EXPECT_EQ(summary["weights_bias_correction"], "1");
            EXPECT_EQ(summary["sandwich_covariance"],
                      c.kind == Case::diagonal ? "stated standard errors" : "simulated at the estimate");
        }
        const int searches = c.sobol_points > 0 ? 2 : 1;
        ASSERT_EQ(result.searches.size(), static_cast<std::size_t>(searches));
        for (const SearchResult& search : result.searches)
            expect_close(summary[search.phase + " objective"], objective_at(run, f, search.best.used), 1e-9,
                         search.phase);
        if (searches == 2) {
            const EvaluationRecord &a = result.searches[0].best, &b = result.searches[1].best;
            // On a tie the earlier search comes first in the list.
            const bool first = a.objective <= b.objective;
            expect_close(summary["best_searches_objective_gap"], std::fabs(a.objective - b.objective), 1e-6, "gap",
                         1e-12);
            // The distance is the largest gap over the parameters, each measured in widths of its
            // own bounds, so their units do not matter.
            double distance = 0;
            for (int j = 0; j < P; ++j)
                distance = std::max(distance, std::fabs(a.used[j] - b.used[j]) / (s.free[j].upper - s.free[j].lower));
            expect_close(summary["best_searches_distance"], distance, 1e-12, "distance", 1e-15);
            EXPECT_EQ(summary["best_searches"], first ? "local 1; local 2" : "local 2; local 1");
        } else {
            EXPECT_EQ(summary["best_searches"], "");
        }
        expect_close(summary["objective_before_polish"], objective_at(run, f, result.searched.used), 1e-9, "searched");
        EXPECT_EQ(summary["flagged_checks"], "0");

        // best_parameters.toml: the model reads the estimate back.
        Parameters read;
        ASSERT_EQ(apply_parameter_file(run.parameters_file, read), "");
        // Exact equality holds only if the reported estimate is already a float value: the model
        // stores this parameter as a float, and anything finer would be lost on reading.
        EXPECT_EQ(static_cast<double>(read.preferences.discount_factor), est[0]);
        EXPECT_EQ(read.college_aid.base_college, est[1]);

        // jacobian.csv: G, each moment's share of a parameter's information, Lambda, Lambda scaled.
        const Table& jac = run.files["jacobian.csv"];
        ASSERT_EQ(jac.rows.size(), static_cast<std::size_t>(M * P));
        for (int k = 0; k < M; ++k)
            for (int j = 0; j < P; ++j) {
                // Rows run over moments first and parameters within each moment: with two
                // parameters, moment 2 and parameter 1 are on row 5.
                const std::size_t row = k * P + j;
                EXPECT_EQ(jac.at(row, "moment"), TARGETED[k]);
                EXPECT_EQ(jac.at(row, "parameter"), s.free[j].name);
                for (int step = 0; step < 2; ++step) {
                    const Eigen::MatrixXd& g = f.g[step];
                    const std::string suffix = "_step_" + std::to_string(step + 1);
                    double information = 0;
                    // Only the diagonal of the weights enters, also in the optimal case, so the
                    // shares of one parameter are never negative and add up to 1.
                    for (int l = 0; l < M; ++l) information += g(l, j) * g(l, j) * f.w(l, l);
                    expect_close(jac.at(row, "derivative" + suffix), g(k, j), 1e-7, "G");
                    expect_close(jac.at(row, "information_share" + suffix), g(k, j) * g(k, j) * f.w(k, k) / information,
                                 1e-7, "share");
                    expect_close(jac.at(row, "sensitivity" + suffix), f.lambda[step](j, k), 1e-6, "Lambda");
                    // Multiplying by the moment's standard deviation gives the parameter's
                    // response to an error of one standard deviation, which can be compared
                    // between moments in different units.
                    expect_close(jac.at(row, "scaled_sensitivity" + suffix),
                                 f.lambda[step](j, k) * std::sqrt(f.sigma(k, k)), 1e-6, "scaled Lambda");
                }
            }

        // covariance.csv: V and its correlation.
        const Table& cov = run.files["covariance.csv"];
        ASSERT_EQ(cov.rows.size(), static_cast<std::size_t>(P * P));
        for (int i = 0; i < P; ++i)
            for (int j = 0; j < P; ++j) {
                const std::size_t row = i * P + j;
                EXPECT_EQ(cov.at(row, "parameter"), s.free[i].name);
                EXPECT_EQ(cov.at(row, "other"), s.free[j].name);
                for (int step = 0; step < 2; ++step) {
                    const Eigen::MatrixXd& v = f.v[step];
                    const std::string suffix = "_step_" + std::to_string(step + 1);
                    expect_close(cov.at(row, "covariance" + suffix), v(i, j), 1e-6, "V");
                    expect_close(cov.at(row, "correlation" + suffix), v(i, j) / std::sqrt(v(i, i) * v(j, j)), 1e-6,
                                 "correlation");
                }
            }

        // diagnostics.csv: nothing beyond its bound; ranks, conditions, shares and changed people.
        const Table& diag = run.files["diagnostics.csv"];
        // The checks in the loop run only for rows that exist, so rows are counted by name and the
        // counts compared afterwards; a check left out of the file would otherwise pass unnoticed.
        std::map<std::string, int> seen;
        for (std::size_t i = 0; i < diag.rows.size(); ++i) {
            const std::string check = diag.at(i, "check"), step = diag.at(i, "step");
            const int at = step == "2" ? 1 : 0;
            const Eigen::MatrixXd &a = f.a[at], &g = f.g[at];
            // Scaled to a unit diagonal, the 2 by 2 matrix G'WG has eigenvalues 1 + rho and 1 -
            // rho. Their ratio is the condition number tested below: rho = 0.5 gives 3.
            const double rho = std::fabs(a(0, 1)) / std::sqrt(a(0, 0) * a(1, 1));
            ++seen[check];
            if (check != "stated_to_simulated") {
                EXPECT_EQ(diag.at(i, "beyond_bound"), "no") << check;
            }
            if (check == "gwg_rank") {
                EXPECT_EQ(diag.at(i, "value"), "2");
                EXPECT_EQ(diag.at(i, "bound"), "2");
            } else if (check == "gwg_condition") {
                expect_close(diag.at(i, "value"), (1 + rho) / (1 - rho), 1e-6, "condition");
            } else if (check == "changed_people") {
                const int j = diag.at(i, "parameter") == s.free[0].name ? 0 : 1;
                const double h = (step == "1" ? 0.01 : 0.02) * (s.free[j].upper - s.free[j].lower);
                std::vector<double> up = est, down = est;
                up[j] += h;
                down[j] -= h;
                // Only the first parameter passes through a float, and the rounding can carry a
                // point across a threshold, so people are counted at the rounded values.
                const double plus = j == 0 ? static_cast<float>(up[0]) : up[1];
                const double minus = j == 0 ? static_cast<float>(down[0]) : down[1];
                EXPECT_EQ(number(diag.at(i, "value")), people_between(j, plus, minus)) << "step " << step;
            } else if (check == "steps_agreement") {
                const int j = diag.at(i, "parameter") == s.free[0].name ? 0 : 1;
                expect_close(diag.at(i, "value"), agreement[j], 1e-4, "agreement", 1e-7);
                // This is 0.1 written with 17 significant digits; the field is compared as text,
                // so "0.1" would not match.
                EXPECT_EQ(diag.at(i, "bound"), "0.10000000000000001");
            } else if (check == "nonzero_derivatives") {
                EXPECT_EQ(diag.at(i, "value"), "2");
            } else if (check == "largest_information_share") {
                const int j = diag.at(i, "parameter") == s.free[0].name ? 0 : 1;
                double information = 0, largest = 0;
                int which = 0;
                for (int l = 0; l < M; ++l) {
                    const double part = g(l, j) * g(l, j) * f.w(l, l);
                    information += part;
                    // The strict comparison keeps the first of several equal parts.
                    if (part > largest) largest = part, which = l;
                }
                expect_close(diag.at(i, "value"), largest / information, 1e-7, "largest share");
                EXPECT_EQ(diag.at(i, "moment"), TARGETED[which]);
            } else if (check == "stated_to_simulated") {
                const int k = moment_index(diag.at(i, "moment"));
                int target = 0;
                while (s.targets[target].moment != k) ++target;
                // Rows name the moment, while targets and Sigma are ordered by target, so the
                // position found above has to index both.
                const double ratio = s.targets[target].standard_error / std::sqrt(f.sigma(target, target));
                expect_close(diag.at(i, "value"), ratio, 1e-9, "stated / simulated");
                EXPECT_EQ(diag.at(i, "bound"), "2");
                // The band is two-sided and its edges are inside it: 2.5 and 0.4 are beyond,
                // exactly 2 or 0.5 are not. This is the one check allowed to exceed its bound
                // here.
                EXPECT_EQ(diag.at(i, "beyond_bound"), ratio > 2 || ratio < 0.5 ? "yes" : "no");
            }
        }
        EXPECT_EQ(seen["gwg_rank"], 2);
        EXPECT_EQ(seen["changed_people"], 2 * P);
        EXPECT_EQ(seen["nonzero_derivatives"], 2 * M);
        EXPECT_EQ(seen["steps_agreement"], P);
        // The comparison needs a simulated covariance, so the case with stated errors alone must
        // have no such rows.
        EXPECT_EQ(seen["stated_to_simulated"], c.kind == Case::diagonal ? 0 : M);

        // profiles.csv: the objective's parabola along each parameter; the Jacobian's points reused.
        const Table& profiles = run.files["profiles.csv"];
        ASSERT_EQ(profiles.rows.size(), static_cast<std::size_t>(P * 9));
        for (std::size_t i = 0; i < profiles.rows.size(); ++i) {
            // Nine points for each parameter, with k from -4 to 4: row 11 is the second parameter
            // at k = -2, an offset of -0.02.
            const int j = static_cast<int>(i / 9), k = static_cast<int>(i % 9) - 4;
            EXPECT_EQ(profiles.at(i, "parameter"), s.free[j].name);
            EXPECT_EQ(profiles.at(i, "relative_offset"), csv_number(k * 0.01));
            std::vector<double> at = est;
            // The value is compared as text below, so even the order of the multiplications
            // matters; another grouping could change the last digit.
            at[j] = est[j] + (k * 0.01) * (s.free[j].upper - s.free[j].lower);
            if (j == 0) at[0] = static_cast<float>(at[0]);
            EXPECT_EQ(profiles.at(i, "value"), csv_number(at[j]));
            // Q(theta + d e_j) = Q + 2 d (G'Wr)_j + d^2 (G'WG)_jj, at the point's own value, where the model is linear.
            const double d = at[j] - est[j];
            const Eigen::MatrixXd g = jacobian(run.model);
            const double parabola =
                f.objective + 2 * d * (g.transpose() * f.w * f.r)(j) + d * d * (g.transpose() * f.w * g)(j, j);
            // The parabola is exact only where the moments are linear in the parameter, so the
            // cubic case recomputes the objective at the point itself.
            expect_close(profiles.at(i, "objective"), c.cubic > 0 ? objective_at(run, f, at) : parabola, 1e-7,
                         "profile", f.objective);
            EXPECT_EQ(profiles.at(i, "status"), "fit");
            // Offsets of 0.01 and 0.02 are the two derivative steps, so these points keep the
            // jacobian phase they were first solved in. The centre is the estimate's own record,
            // and only k = 3, 4 and their negatives are new solves.
            EXPECT_EQ(profiles.at(i, "phase"), k == 0 ? result.estimate.phase
                                               : std::abs(k) <= 2 ? "jacobian"
                                                                  : "profile");
        }
    }
}

} // namespace
