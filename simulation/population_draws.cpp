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
Eigen::MatrixXd draw_abilities(int n) {
    Eigen::internal::scalar_normal_dist_op normal;
    Eigen::internal::scalar_normal_dist_op::rng.seed(GEN1_ABILITY_SEED);

    Eigen::MatrixXd ability_mean(3, 1);
    ability_mean << static_cast<double>(ABI_EM_MEAN), static_cast<double>(ABI_UB_MEAN),
        static_cast<double>(ABI_IB_MEAN);
    Eigen::MatrixXd ability_cov(3, 3);
    ability_cov << static_cast<double>(ABI_EM_STD * ABI_EM_STD), 0.0, 0.0,
                   0.0, static_cast<double>(ABI_UB_STD * ABI_UB_STD), 0.0,
                   0.0, 0.0, static_cast<double>(ABI_IB_STD * ABI_IB_STD);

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
int initial_capital_index(double u, int em_row) {
    const float* shares = K_CON_DIST[em_row];
    double cumulative = shares[0];
    int bin = 0;
    while (u > cumulative && bin < INITIAL_CAPITAL_BRACKETS - 1) {
        bin = bin + 1;
        cumulative = cumulative + static_cast<double>(shares[bin]);
    }
    return INITIAL_CAPITAL_INDEX[bin];
}

double family_wealth(int em_idx, int initial_cap_idx, double innovation) {
    const double own = capital_level(initial_cap_idx);
    const double coefficient = COEF_ABI[em_idx];
    if (own > 0) return std::exp((coefficient + static_cast<double>(COEF_K[0]) * std::log(own)) + innovation);
    return std::exp(coefficient + innovation);
}

int family_capital_index(double wealth) {
    const double nearest = std::round((wealth - CAP_MIN) / CAP_STEP); // (wealth + 60000) / 10000
    if (nearest < 0.0) return 0;
    if (nearest > CAP - 1) return CAP - 1;
    return static_cast<int>(nearest);
}

} // namespace

void draw_gen1_population(const ShockProcesses& sp, Population& gen1) {
    if (gen1.size() != static_cast<std::size_t>(num_id)) gen1.resize(num_id);
    const Eigen::MatrixXd ability_draws = draw_abilities(num_id);

    int norm_seed = GEN1_NORMAL_SEED;
    std::srand(GEN1_RAND_SEED);

    // Abilities, initial capital and family wealth.
    for (int i = 0; i < num_id; ++i) {
        PersonRecord& p = gen1[i];
        p.abi_em_draw = ability_draws(0, i);
        p.abi_em_idx = nearest_grid_index(p.abi_em_draw, sp.abi_em_grid[0], sp.abi_em_step);
        p.abi_ub_draw = ability_draws(1, i);
        p.abi_ub_idx = nearest_grid_index(p.abi_ub_draw, sp.abi_ub_grid[0], sp.abi_ub_step);
        p.abi_ib_draw = ability_draws(2, i);
        p.abi_ib_idx = nearest_grid_index(p.abi_ib_draw, sp.abi_ib_grid[0], sp.abi_ib_step);

        const double u = (std::rand() / RAND_TOP) * 100.0; // in percent, as K_CON_DIST
        p.cap_idx[0] = initial_capital_index(u, p.abi_em_idx);
        const double innovation = r8_normal(0.0, static_cast<double>(K_FAM_STD), norm_seed);
        p.fam_cap_idx = family_capital_index(family_wealth(p.abi_em_idx, p.cap_idx[0], innovation));
    }

    // Working-age shocks, then the school tastes, person by person.
    for (PersonRecord& p : gen1) {
        for (int t = 0; t < RETIRE_AGE; ++t) draw_working_shocks(p, t, sp, norm_seed);
        draw_school_tastes(p, sp, norm_seed);
    }

    // Retirement-age shocks (no wage shock) and survival draws.
    for (PersonRecord& p : gen1) {
        for (int t = RETIRE_AGE; t < AGE; ++t) {
            draw_business_shocks(p, t, sp, norm_seed);
            p.survival_draw[t] = static_cast<int>(std::rand() / RAND_TOP); // 1 only for the top draw
        }
    }
}
