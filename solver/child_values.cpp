// CV_a(m,n) = OMEGA * sum over (sC, sE, the child's abilities c) of pC*pE*T_EM*T_UB*T_IB * S_c(m,n,sC,sE) (docs/model.md)

// The lane functions are always inlined into the kernels of their width: no vector crosses a call.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "solver/child_values.h"

#include <omp.h>

#include <algorithm>

#include "solver/parallel_cells.h"
#include "solver/solution_views.h"
#include "solver/transfer_reach.h"

namespace {

// Several family capitals at once, one per lane: every lane performs the same
// operations on its own operands, so each value is bit for bit the scalar sum,
// whatever the width.
typedef double Lanes4 __attribute__((vector_size(4 * sizeof(double))));
typedef double Lanes8 __attribute__((vector_size(8 * sizeof(double))));
template <int Width>
struct LanesOf;
template <>
struct LanesOf<4> {
    using type = Lanes4;
};
template <>
struct LanesOf<8> {
    using type = Lanes8;
};
template <int Width>
using Lanes = typename LanesOf<Width>::type;
static_assert(sizeof(Lanes<4>) == 4 * sizeof(double) && sizeof(Lanes<8>) == 8 * sizeof(double), "one double per lane");

template <int Width>
constexpr int family_groups() { return (CAP + Width - 1) / Width; } // the last group's spare lanes repeat the last capital

// The parent-to-child IB table broadcast to the lanes: of[ib][c] = T_IB[ib][c].
template <int Width>
struct IbLanes {
    Lanes<Width> of[ABI][ABI];
};

// Sums for all 343 parents at the child's own capital and Width family capitals from first_family, into sums[parent].
// The products shared by parents, ((V*omega)*pC)*pE then *tEM and *tUB, are formed
// once: the same operations on the same operands as in each parent's own sum.
// The seven children of one (cEM, cUB) share their tEM and tUB factors and
// follow each other in every parent's sum (cIB innermost), so a parent's sum
// takes their seven terms in a register, in that order, before it is stored again.
// The children's school values of one task in lanes, read once for all 49
// taste pairs: per child the no-college value and the two schools' values at
// the task's own capital and Width family capitals.
// Aligned for whole-register loads whatever the width the code around it was built for.
template <int Width>
struct alignas(64) ChildSchools {
    Lanes<Width> no_college[ABILITY_CELLS], college[ABILITY_CELLS], elite[ABILITY_CELLS];
};
template <int Width>
__attribute__((always_inline)) inline void read_child_schools(const ModelStorage& st, int iter, int own,
                                                              int first_family, ChildSchools<Width>& schools) {
    for (int child = 0; child < ABILITY_CELLS; ++child) {
        double college[Width], elite[Width];
        for (int lane = 0; lane < Width; ++lane) {
            const SchoolOptions& o = st.schooling[schooling_index(iter, child, own, std::min(first_family + lane, CAP - 1))];
            college[lane] = o.college;
            elite[lane] = o.elite;
        }
        schools.no_college[child] = Lanes<Width>{} + st.no_college_value[no_college_index(iter, child, own)];
        __builtin_memcpy(&schools.college[child], college, sizeof college);
        __builtin_memcpy(&schools.elite[child], elite, sizeof elite);
    }
}

// school_choice's value in every lane, with its tie-breaks: not studying only
// where it beats both schools, then COLLEGE only where it beats ELITE.
template <int Width>
__attribute__((always_inline)) inline Lanes<Width> school_choice_lanes(const ChildSchools<Width>& schools, int child,
                                                                       double tc, double te) {
    const Lanes<Width> college = tc + schools.college[child];
    const Lanes<Width> elite = te + schools.elite[child];
    const Lanes<Width> no_college = schools.no_college[child];
    const Lanes<Width> school = college > elite ? college : elite;
    return (no_college > college) & (no_college > elite) ? no_college : school;
}

template <int Width>
__attribute__((always_inline)) inline void group_sums(const ShockProcesses& sp, double omega, const ModelStorage& st,
                                                      int iter, int own, int first_family, ChildSchools<Width>& schools,
                                                      Lanes<Width>* sums) {
    using L = Lanes<Width>;
    IbLanes<Width> t_ib;
    for (int ib = 0; ib < ABI; ++ib)
        for (int c = 0; c < ABI; ++c) t_ib.of[ib][c] = L{} + sp.abi_ib_trans[ib][c];
    for (int parent = 0; parent < ABILITY_CELLS; ++parent) sums[parent] = L{};
    read_child_schools<Width>(st, iter, own, first_family, schools);
    for (int sc = 0; sc < SHOCK; ++sc)
        for (int se = 0; se < SHOCK; ++se) {
            const double pc = sp.consump_c_prob[sc], pe = sp.consump_e_prob[se];
            const double tc = sp.consump_c_grid[sc], te = sp.consump_e_grid[se];
            for (int first_child = 0; first_child < ABILITY_CELLS; first_child += ABI) {
                L base[ABI]; // by the child's IB
                for (int cib = 0; cib < ABI; ++cib)
                    base[cib] = ((school_choice_lanes<Width>(schools, first_child + cib, tc, te) * omega) * pc) * pe;
                const AbilityState c = decompose_ability_cell(first_child);
                L* sum = sums;
                for (int em = 0; em < ABI; ++em) {
                    L with_em[ABI];
                    for (int cib = 0; cib < ABI; ++cib) with_em[cib] = base[cib] * sp.abi_em_trans[em][c.em];
                    for (int ub = 0; ub < ABI; ++ub) {
                        L with_ub[ABI];
                        for (int cib = 0; cib < ABI; ++cib) with_ub[cib] = with_em[cib] * sp.abi_ub_trans[ub][c.ub];
                        for (int ib = 0; ib < ABI; ++ib) {
                            L s = sum[ib];
                            for (int cib = 0; cib < ABI; ++cib) s = s + with_ub[cib] * t_ib.of[ib][cib];
                            sum[ib] = s;
                        }
                        sum += ABI;
                    }
                }
            }
        }
}

// One (own, family group) task of a width: its sums into cv.
template <int Width>
__attribute__((always_inline)) inline void group_task(const Model& m, const ModelStorage& st, int iter, int task,
                                                      ChildSchools<Width>& schools, std::vector<double>& cv) {
    const int own = FIRST_TRANSFER + task / family_groups<Width>(), first_family = (task % family_groups<Width>()) * Width;
    Lanes<Width> sums[ABILITY_CELLS];
    group_sums<Width>(m.sp, m.altruism, st, iter, own, first_family, schools, sums);
    for (int parent = 0; parent < ABILITY_CELLS; ++parent) {
        double by_family[Width];
        __builtin_memcpy(by_family, &sums[parent], sizeof by_family);
        for (int lane = 0; lane < Width && first_family + lane < CAP; ++lane)
            cv[child_value_index(parent, first_family + lane, own)] = by_family[lane];
    }
}

// Four lanes: AVX2 where the CPU has it, SSE2 pairs otherwise.
__attribute__((target_clones("avx2", "default"))) void narrow_task(const Model& m, const ModelStorage& st, int iter,
                                                                   int task, ChildSchools<4>& schools,
                                                                   std::vector<double>& cv) {
    group_task<4>(m, st, iter, task, schools, cv);
}

#if defined(__x86_64__)
// Eight lanes in one AVX-512 register.
__attribute__((target("arch=x86-64-v4"))) void wide_task(const Model& m, const ModelStorage& st, int iter, int task,
                                                          ChildSchools<8>& schools, std::vector<double>& cv) {
    group_task<8>(m, st, iter, task, schools, cv);
}
bool has_wide_lanes() { return __builtin_cpu_supports("x86-64-v4"); }
#else
void wide_task(const Model& m, const ModelStorage& st, int iter, int task, ChildSchools<8>& schools,
               std::vector<double>& cv) {
    group_task<8>(m, st, iter, task, schools, cv);
}
bool has_wide_lanes() { return false; }
#endif

} // namespace

// omega is the altruism weight widened (0.006000000052154064 by default).
std::vector<double> child_values_in_lanes(const Model& m, const ModelStorage& st, int iter, int lanes,
                                          const std::vector<double>* largest_cash) {
    std::vector<double> cv(std::size_t(ABILITY_CELLS) * CAP * CAP);
    const bool wide = lanes == 8 && has_wide_lanes();
    const int width = wide ? 8 : 4;
    const int groups = wide ? family_groups<8>() : family_groups<4>();
    // The largest cash of any parent at each family capital.
    std::vector<double> reach(CAP, INFINITY);
    if (largest_cash != nullptr) {
        std::fill(reach.begin(), reach.end(), -INFINITY);
        for (int parent = 0; parent < ABILITY_CELLS; ++parent)
            for (int family = 0; family < CAP; ++family)
                reach[family] = std::max(reach[family], (*largest_cash)[std::size_t(parent) * CAP + family]);
    }
    // Each thread's children's school values, made before the region (66 KiB
    // with eight lanes: more than a worker's stack should carry).
    std::vector<ChildSchools<8>> wide_schools(wide ? omp_get_max_threads() : 0);
    std::vector<ChildSchools<4>> narrow_schools(wide ? 0 : omp_get_max_threads());
    for_each_cell_in_parallel((CAP - FIRST_TRANSFER) * groups, [&](int task) {
        const int own = FIRST_TRANSFER + task / groups, first_family = (task % groups) * width;
        const int last_family = std::min(first_family + width, static_cast<int>(CAP)) - 1;
        bool reached = false;
        for (int family = first_family; family <= last_family; ++family)
            reached = reached || transfer_reached(reach[family], capital_level(own));
        if (!reached) {
            // Never read by a search; -infinity is what a search's preparation takes as never
            // winning [exact:unreached-child-values].
            for (int parent = 0; parent < ABILITY_CELLS; ++parent)
                for (int family = first_family; family <= last_family; ++family)
                    cv[child_value_index(parent, family, own)] = -INFINITY;
            return;
        }
        if (wide)
            wide_task(m, st, iter, task, wide_schools[omp_get_thread_num()], cv);
        else
            narrow_task(m, st, iter, task, narrow_schools[omp_get_thread_num()], cv);
    });
    return cv;
}

std::vector<double> child_values(const Model& m, const ModelStorage& st, int iter,
                                 const std::vector<double>* largest_cash) {
    return child_values_in_lanes(m, st, iter, 8, largest_cash);
}
