// A planted model for the estimation's tests, through the same interface as the real
// one (no arrays): four targeted moments linear in two free parameters, theta =
// (the discount factor, a float; the base of the college aid in thousands, a double),
//   m(theta) = c + B theta + noise_scale * e(seed offset),
// every other moment a constant of its own, prices and people's choices that follow the
// parameters, so that the objective, the estimate, G, V, Lambda, J and every column of
// every output have closed forms.
#pragma once

#include <Eigen/Dense>
#include <array>
#include <cmath>
#include <vector>

#include "estimation/estimation_run.h"
#include "program_base/moment_names.h"

namespace planted {

constexpr int M = 4, P = 2;
inline const std::array<const char*, M> TARGETED = {"share_college", "share_incorp", "mean_income_worker", "welfare"};
inline int moment(int k) { return moment_index(TARGETED[k]); }

constexpr double C[M] = {0.1, 0.9, -0.2, 0.4};
// Per unit of (discount factor, aid in thousands).
constexpr double B[M][P] = {{0.5, 0.02}, {-0.3, 0.05}, {0.2, -0.01}, {0.1, 0.03}};
constexpr int PEOPLE = 50;

// The draws' part of moment k under a seed offset: fixed for one offset (common random numbers).
inline double noise(int k, int seed_offset) {
    const unsigned mixed = (static_cast<unsigned>(seed_offset) * 2654435761u) ^ (static_cast<unsigned>(k) * 40503u);
    return ((mixed >> 8) % 1000) / 1000.0 - 0.5;
}

// Person i switches its education above the discount factor a_i and its first career
// above the aid b_i (in thousands).
inline double education_threshold(int i) { return 0.6 + 0.35 * (i + 0.5) / PEOPLE; }
inline double career_threshold(int i) { return 5.0 + 4.0 * (i + 0.5) / PEOPLE; }

struct Stop {};

struct Model {
    int calls = 0;
    double noise_scale = 0;
    bool noise_grows = false;  // the draws' part in proportion to the discount factor over 0.75
    double settles_below = 2;  // a discount factor at or above it does not settle
    LoopEnd unsettled = LoopEnd::iteration_cap;
    int stop_at = -1;          // throw a Stop at this call
    double quantum = 0;        // > 0: the targeted moments move in steps of it, as shares of people do
    double cubic = 0;          // welfare (the fourth) also moves by cubic * (theta_0 - 0.8)^3
    double b[M][P];            // B, which a test may change
    Model() {
        for (int k = 0; k < M; ++k)
            for (int j = 0; j < P; ++j) b[k][j] = B[k][j];
    }

    static std::array<double, P> theta(const Parameters& p) {
        return {static_cast<double>(p.preferences.discount_factor), p.college_aid.base_college / 1000.0};
    }
    // The targeted moment k at theta (in units of the aid in thousands) and seed offset.
    double targeted(int k, const std::array<double, P>& t, int seed_offset) const {
        const double m = C[k] + b[k][0] * t[0] + b[k][1] * t[1] +
                         noise_scale * (noise_grows ? t[0] / 0.75 : 1.0) * noise(k, seed_offset) +
                         (k == 3 ? cubic * (t[0] - 0.8) * (t[0] - 0.8) * (t[0] - 0.8) : 0.0);
        return quantum > 0 ? std::floor(m / quantum) * quantum : m;
    }
    static Prices prices(const std::array<double, P>& t) { return {1.0 + t[0], 0.01 + 0.001 * t[1], 0.1 * t[0]}; }
    static double untargeted(int index) { return 100.0 + index; }

    ModelEvaluation evaluation() {
        return [this](const Parameters& p, const Prices*) {
            if (calls++ == stop_at) throw Stop{};
            const std::array<double, P> t = theta(p);
            ModelOutcome out;
            out.iterations = 1;
            out.ended = t[0] < settles_below ? LoopEnd::settled : unsettled;
            out.prices = prices(t);
            for (int index = 0; index < MOMENT_COUNT; ++index) out.moments[index] = untargeted(index);
            for (int k = 0; k < M; ++k) out.moments[moment(k)] = targeted(k, t, p.simulation.seed_offset);
            for (int i = 0; i < PEOPLE; ++i)
                out.choices.push_back((t[0] > education_threshold(i) ? 1u : 0u) | (t[1] > career_threshold(i) ? 4u : 0u));
            return out;
        };
    }
};

// Targets near the model's moments at theta0 = (0.8, 7), shifted a little so that the fit is not exact.
inline EstimationSettings settings() {
    EstimationSettings s;
    s.free = {{"preferences.discount_factor", find_parameter("preferences.discount_factor"),
               static_cast<double>(0.75f), static_cast<double>(0.6f), static_cast<double>(0.95f)},
              {"college_aid.base_college", find_parameter("college_aid.base_college"), 6500.0, 5000.0, 9000.0}};
    const double se[M] = {0.01, 0.02, 0.005, 0.01};
    const double shift[M] = {0.003, -0.004, 0.001, -0.002};
    for (int k = 0; k < M; ++k)
        s.targets.push_back({moment(k), C[k] + B[k][0] * 0.8 + B[k][1] * 7.0 + shift[k], se[k], 1.0 / (se[k] * se[k]), k + 2});
    s.observations = 3000; // S = 6000 / 3000 = 2
    s.max_evaluations = 80;
    s.xtol_rel = 1e-10;
    s.ftol_abs = 0;
    s.polish_step = 0.01;
    s.polish_resolution = 1e-4;
    s.seed_offsets = 2 * M + 4;
    return s;
}

// G in the model's units (the aid in units, not thousands).
inline Eigen::MatrixXd jacobian(const Model& model) {
    Eigen::MatrixXd g(M, P);
    for (int k = 0; k < M; ++k) {
        g(k, 0) = model.b[k][0];
        g(k, 1) = model.b[k][1] / 1000.0;
    }
    return g;
}

// m(theta) - m^ at parameters in the model's units, seed offset 0.
inline Eigen::VectorXd residual(const Model& model, const EstimationSettings& s, const std::vector<double>& used) {
    Eigen::VectorXd r(M);
    for (int k = 0; k < M; ++k) r(k) = model.targeted(k, {used[0], used[1] / 1000.0}, 0) - s.targets[k].value;
    return r;
}

// The weights' covariance Sigma at the start: S times the draws' covariance over offsets 1..n.
inline Eigen::MatrixXd draws_covariance(const Model& model, const EstimationSettings& s, double t0) {
    const int n = s.seed_offsets;
    const double scale = model.noise_scale * (model.noise_grows ? t0 / 0.75 : 1.0);
    Eigen::VectorXd mean = Eigen::VectorXd::Zero(M);
    for (int o = 1; o <= n; ++o)
        for (int k = 0; k < M; ++k) mean(k) += scale * noise(k, o) / n;
    Eigen::MatrixXd sigma = Eigen::MatrixXd::Zero(M, M);
    for (int o = 1; o <= n; ++o)
        for (int i = 0; i < M; ++i)
            for (int j = 0; j < M; ++j)
                sigma(i, j) += (scale * noise(i, o) - mean(i)) * (scale * noise(j, o) - mean(j)) / (n - 1);
    return s.simulation_ratio() * sigma;
}

} // namespace planted
