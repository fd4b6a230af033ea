// CV_a(m,n) = OMEGA * sum over (sC, sE, the child's abilities c) of pC*pE*T_EM*T_UB*T_IB * S_c(m,n,sC,sE) (docs/model.md)

#include "solver/child_values.h"

#include <algorithm>

#include "solver/parallel_cells.h"
#include "solver/solution_views.h"

namespace {

// Four family capitals at once, one per lane: every lane performs the same
// operations on its own operands, so each value is bit for bit the scalar sum.
using Lanes = double __attribute__((vector_size(4 * sizeof(double))));
constexpr int LANES = 4;
constexpr int FAMILY_GROUPS = (CAP + LANES - 1) / LANES; // the last group holds three capitals and a spare lane

// The parent-to-child IB table broadcast to the lanes: ib_lanes[ib][c] = T_IB[ib][c].
struct IbLanes {
    Lanes of[ABI][ABI];
};

// Sums for all 343 parents at the child's own capital and four family capitals from first_family, into sums[parent].
// The products shared by parents, ((V*omega)*pC)*pE then *tEM and *tUB, are formed
// once: the same operations on the same operands as in each parent's own sum.
// The seven children of one (cEM, cUB) share their tEM and tUB factors and
// follow each other in every parent's sum (cIB innermost), so a parent's sum
// takes their seven terms in a register, in that order, before it is stored again.
__attribute__((target_clones("avx2", "default"))) void
child_values_of_group(const ShockProcesses& sp, double omega, const ModelStorage& st, int iter, int own,
                      int first_family, Lanes sums[ABILITY_CELLS]) {
    IbLanes t_ib;
    for (int ib = 0; ib < ABI; ++ib)
        for (int c = 0; c < ABI; ++c) t_ib.of[ib][c] = Lanes{0.0, 0.0, 0.0, 0.0} + sp.abi_ib_trans[ib][c];
    for (int parent = 0; parent < ABILITY_CELLS; ++parent) sums[parent] = Lanes{0.0, 0.0, 0.0, 0.0};
    for (int sc = 0; sc < SHOCK; ++sc)
        for (int se = 0; se < SHOCK; ++se) {
            const double pc = sp.consump_c_prob[sc], pe = sp.consump_e_prob[se];
            const double tc = sp.consump_c_grid[sc], te = sp.consump_e_grid[se];
            for (int first_child = 0; first_child < ABILITY_CELLS; first_child += ABI) {
                Lanes base[ABI]; // by the child's IB
                for (int cib = 0; cib < ABI; ++cib) {
                    const int child = first_child + cib;
                    const double no_college = st.no_college_value[no_college_index(iter, child, own)];
                    Lanes value;
                    for (int lane = 0; lane < LANES; ++lane) {
                        const int family = std::min(first_family + lane, CAP - 1); // the spare lane repeats the last capital
                        value[lane] =
                            school_choice(no_college, st.schooling[schooling_index(iter, child, own, family)], tc, te)
                                .value;
                    }
                    base[cib] = ((value * omega) * pc) * pe;
                }
                const AbilityState c = decompose_ability_cell(first_child);
                Lanes* sum = sums;
                for (int em = 0; em < ABI; ++em) {
                    Lanes with_em[ABI];
                    for (int cib = 0; cib < ABI; ++cib) with_em[cib] = base[cib] * sp.abi_em_trans[em][c.em];
                    for (int ub = 0; ub < ABI; ++ub) {
                        Lanes with_ub[ABI];
                        for (int cib = 0; cib < ABI; ++cib) with_ub[cib] = with_em[cib] * sp.abi_ub_trans[ub][c.ub];
                        for (int ib = 0; ib < ABI; ++ib) {
                            Lanes s = sum[ib];
                            for (int cib = 0; cib < ABI; ++cib) s = s + with_ub[cib] * t_ib.of[ib][cib];
                            sum[ib] = s;
                        }
                        sum += ABI;
                    }
                }
            }
        }
}

} // namespace

// omega is the altruism weight widened (0.006000000052154064 by default).
std::vector<double> child_values(const Model& m, const ModelStorage& st, int iter) {
    std::vector<double> cv(std::size_t(ABILITY_CELLS) * CAP * CAP);
    for_each_cell_in_parallel((CAP - FIRST_TRANSFER) * FAMILY_GROUPS, [&](int task) {
        const int own = FIRST_TRANSFER + task / FAMILY_GROUPS, first_family = (task % FAMILY_GROUPS) * LANES;
        Lanes sums[ABILITY_CELLS];
        child_values_of_group(m.sp, m.altruism, st, iter, own, first_family, sums);
        for (int parent = 0; parent < ABILITY_CELLS; ++parent)
            for (int lane = 0; lane < LANES && first_family + lane < CAP; ++lane)
                cv[child_value_index(parent, first_family + lane, own)] = sums[parent][lane];
    });
    return cv;
}
