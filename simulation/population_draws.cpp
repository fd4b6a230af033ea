#include "simulation/population_draws.h"

#include <cmath>
#include <cstdlib>

#include <Eigen/Cholesky>
#include <Eigen/Core>
#include <Eigen/Eigenvalues>

#include "model/constants.h"
#include "norm_gen/seeded_generators.h"
#include "simulation/normal_draw_functor.h"
#include "simulation/grid_index.h"
#include "simulation/person_draws.h"
#include "solver/payoffs.h"

namespace {

// 3 x n matrix of correlated abilities; column i is person i, rows EM, UB, IB.
Eigen::MatrixXd draw_abilities(const Model& m, int n) {
    const Abilities& a = m.parameters.abilities;
    Eigen::internal::scalar_normal_dist_op normal;
    Eigen::internal::scalar_normal_dist_op::rng.seed(m.ability_seed);

    Eigen::MatrixXd ability_mean(3, 1);
    ability_mean << static_cast<double>(a.mean_employee), static_cast<double>(a.mean_non_incorp),
        static_cast<double>(a.mean_incorp);
    // Each variance is the square of the deviation in single precision.
    Eigen::MatrixXd ability_cov(3, 3);
    ability_cov << static_cast<double>(a.sd_employee * a.sd_employee), 0.0, 0.0,
                   0.0, static_cast<double>(a.sd_non_incorp * a.sd_non_incorp), 0.0,
                   0.0, 0.0, static_cast<double>(a.sd_incorp * a.sd_incorp);

    Eigen::MatrixXd ability_transform(3, 3);
    const Eigen::LLT<Eigen::MatrixXd> cholesky(ability_cov);
    if (cholesky.info() == Eigen::Success) {
        ability_transform = cholesky.matrixL();
    } else {
        const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eigen(ability_cov);
        ability_transform = eigen.eigenvectors() * eigen.eigenvalues().cwiseSqrt().asDiagonal();
    }

    // Filled column by column: draw k lands in row k % 3 of column k / 3.
    const Eigen::MatrixXd standard_normals = Eigen::MatrixXd::NullaryExpr(3, n, normal);
    Eigen::MatrixXd ability_draws = ability_transform * standard_normals;
    ability_draws.colwise() += ability_mean.col(0);
    return ability_draws;
}

// First bin of the ability row whose cumulative share reaches u (percent);
// a u above the row's total (the rows do not sum to exactly 100) takes the top bin.
int initial_capital_index(const Model& m, double u, int em_row) {
    const auto& shares = m.parameters.initial_wealth.bracket_shares[em_row];
    double cumulative = shares[0];
    int bin = 0;
    while (u > cumulative && bin < INITIAL_CAPITAL_BRACKETS - 1) {
        bin = bin + 1;
        cumulative = cumulative + static_cast<double>(shares[bin]);
    }
    return m.initial_capital_index[bin];
}

double family_wealth(const Model& m, int em_idx, int initial_cap_idx, double innovation) {
    const InitialWealth& w = m.parameters.initial_wealth;
    const double own = capital_level(initial_cap_idx);
    const double coefficient = w.family_wealth_intercept[em_idx];
    if (own > 0) return std::exp((coefficient + static_cast<double>(w.family_wealth_elasticity) * std::log(own)) + innovation);
    return std::exp(coefficient + innovation);
}

int family_capital_index(double wealth) {
    const double nearest = std::round((wealth - CAP_MIN) / CAP_STEP); // (wealth + 60000) / 10000
    if (nearest < 0.0) return 0;
    if (nearest > CAP - 1) return CAP - 1;
    return static_cast<int>(nearest);
}

} // namespace

void draw_gen1_population(const Model& m, Population& gen1) {
    const ShockProcesses& sp = m.sp;
    const int people = m.parameters.simulation.population;
    if (gen1.size() != static_cast<std::size_t>(people)) gen1.resize(people);
    const Eigen::MatrixXd ability_draws = draw_abilities(m, people);

    int norm_seed = m.gen1_normal_seed;
    std::srand(m.rand_seed);

    // Abilities, initial capital and family wealth.
    for (int i = 0; i < people; ++i) {
        PersonRecord& p = gen1[i];
        p.abi_em_draw = ability_draws(0, i);
        p.abi_em_idx = nearest_grid_index(p.abi_em_draw, sp.abi_em_grid[0], sp.abi_em_step);
        p.abi_ub_draw = ability_draws(1, i);
        p.abi_ub_idx = nearest_grid_index(p.abi_ub_draw, sp.abi_ub_grid[0], sp.abi_ub_step);
        p.abi_ib_draw = ability_draws(2, i);
        p.abi_ib_idx = nearest_grid_index(p.abi_ib_draw, sp.abi_ib_grid[0], sp.abi_ib_step);

        const double u = (std::rand() / RAND_TOP) * 100.0; // in percent, as K_CON_DIST
        p.cap_idx[0] = initial_capital_index(m, u, p.abi_em_idx);
        const double innovation =
            r8_normal(0.0, static_cast<double>(m.parameters.initial_wealth.family_wealth_sd), norm_seed);
        p.fam_cap_idx = family_capital_index(family_wealth(m, p.abi_em_idx, p.cap_idx[0], innovation));
    }

    // Working-age shocks, then the school tastes, person by person.
    for (PersonRecord& p : gen1) {
        for (int t = 0; t < RETIRE_AGE; ++t) draw_working_shocks(p, t, m, norm_seed);
        draw_school_tastes(p, m, norm_seed);
    }

    // Retirement-age shocks (no wage shock) and survival draws.
    for (PersonRecord& p : gen1) {
        for (int t = RETIRE_AGE; t < AGE; ++t) {
            draw_business_shocks(p, t, m, norm_seed);
            p.survival_draw[t] = static_cast<int>(std::rand() / RAND_TOP); // 1 only for the top draw
        }
    }
}
