// The estimates of four candidates at a general form (every risk aversion
// but the default's), shared by the general screen and the register window:
// t = bound + the utility's varying part, aux what it was formed from, and
// for the certified utilities [exact:certified] the exact value. Why the
// bounds hold: docs/exact_searches.md.
#pragma once

#include "solver/search/search_screening.h"
#include "solver/search/utility_estimates.h"

// The lane functions are always inlined into the kernels of their path: no vector crosses a call.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

// How a form's estimate is formed. AnyForm decides at run time, as the
// general screen does; the others fix the form (and a half power's m) at
// compile time and form the same estimate with the same operations, so the
// same bits: the register window takes one of them per search batch [exact:form-window].
struct AnyForm {
    __attribute__((always_inline)) static Lanes estimate(const Lanes& c, const SearchUtility& u) {
        return estimate_lanes<Precision::screening>(c, u);
    }
    static bool logarithm(const SearchUtility& u) { return u.form == UtilityForm::logarithm; }
    static double exponent(const SearchUtility& u) { return u.utility.exponent; }
    // A capital search's screen certifies utilities at a half power other than the default's.
    static bool certifies(const SearchUtility& u) {
        return u.form == UtilityForm::half_power && u.certify_spread > 0.0;
    }
};
// c^(m/2) with m fixed; the exponent of such a form is exactly m/2.
template <int M>
struct HalfPowerForm {
    __attribute__((always_inline)) static Lanes estimate(const Lanes& c, const SearchUtility&) {
        return half_power_lanes(c, M);
    }
    static bool logarithm(const SearchUtility&) { return false; }
    static double exponent(const SearchUtility&) { return M * 0.5; }
    static bool certifies(const SearchUtility&) { return M < 0; } // every e < 0 but the default's has a spread
};
template <UtilityForm F>
struct FixedForm {
    __attribute__((always_inline)) static Lanes estimate(const Lanes& c, const SearchUtility& u) {
        if (F == UtilityForm::logarithm) return log_lanes<Precision::screening>(c);
        return general_power_lanes<Precision::screening>(c, u.utility.exponent);
    }
    static bool logarithm(const SearchUtility&) { return F == UtilityForm::logarithm; }
    static double exponent(const SearchUtility& u) { return u.utility.exponent; }
    static bool certifies(const SearchUtility&) { return false; }
};

// visit(form) with the form policy of u (never the default's inverse root):
// a half power's m fixed for the risk aversions 0.5, 2, 3, 4 and 5, the log
// and the general powers fixed, other half powers decided at run time.
template <class Visit>
decltype(auto) visit_form(const SearchUtility& u, Visit&& visit) {
    switch (u.form) {
    case UtilityForm::logarithm: return visit(FixedForm<UtilityForm::logarithm>{});
    case UtilityForm::general_power: return visit(FixedForm<UtilityForm::general_power>{});
    default: break;
    }
    switch (u.half_exponent) {
    case 1: return visit(HalfPowerForm<1>{});
    case -2: return visit(HalfPowerForm<-2>{});
    case -4: return visit(HalfPowerForm<-4>{});
    case -6: return visit(HalfPowerForm<-6>{});
    case -8: return visit(HalfPowerForm<-8>{});
    default: return visit(AnyForm{});
    }
}

// Candidates i..i+3 (amount, bound and value point at candidate i); lanes
// past shared, which do not share the margin, have t = -infinity. Where
// certifies, a candidate whose utility the estimate shows exactly (both ends
// of the spread round alike) has exact = fl(u + ev) and t = -infinity; every
// other exact is -infinity. An entry that never wins (NaN, -infinity) keeps
// its bound: no NaN may reach the maxima.
struct FormBlock {
    Lanes t, aux, exact;
};
// may_pass false: the caller knows every lane shares the margin (i + 3 <= shared).
template <class Form = AnyForm>
__attribute__((always_inline)) inline FormBlock form_block(double cash, const double* amount, const double* bound,
                                                           const double* value, int i, int shared,
                                                           const SearchUtility& u, bool certifies,
                                                           bool may_pass = true) {
    Lanes c, bounds;
    __builtin_memcpy(&c, amount, sizeof c);
    __builtin_memcpy(&bounds, bound, sizeof bounds);
    c = cash - c;
    const Lanes aux = Form::estimate(c, u);
    const Lanes term = Form::logarithm(u) ? aux : aux * u.scale;
    const auto sharing = may_pass ? lanes_of(static_cast<double>(i)) + Lanes{0.0, 1.0, 2.0, 3.0} <=
                                        lanes_of(static_cast<double>(shared))
                                  : lanes_of(0.0) == lanes_of(0.0);
    const Lanes t = bounds + term;
    if (certifies) {
        Lanes values;
        __builtin_memcpy(&values, value, sizeof values);
        const Lanes below = aux * (1.0 - u.certify_spread) - 1.0;
        const Lanes above = aux * (1.0 + u.certify_spread) - 1.0;
        const auto certified = (below == above) & sharing & (bounds != lanes_of(screening::NEVER_WINS)) &
                               (c >= lanes_of(u.min_consumption)) & (c <= lanes_of(u.max_consumption));
        const Lanes exact = below / Form::exponent(u) + values;
        return {sharing & ~certified ? t : lanes_of(-INFINITY), aux, certified ? exact : lanes_of(-INFINITY)};
    }
    return {sharing ? t : lanes_of(-INFINITY), aux, lanes_of(-INFINITY)};
}

// Whether a capital search's screen certifies utilities: a half power other than the default's.
inline bool certifies_utilities(const SearchUtility& u, bool has_values) { return has_values && AnyForm::certifies(u); }

// The margin of a window's shared candidates lo..top at a general form: the
// magnitude (|scale| y for the powers, |L| + 1 for the log, which covers L's
// absolute error) at the window's extreme candidate. The true magnitude is
// monotone in c over the shared candidates (c >= 1000): it falls for e < 0
// (largest at top, the smallest c) and rises for e > 0 and for the log
// (largest at lo); the estimate is within 2^-31 of it [exact:margin].
template <class Form = AnyForm>
inline double form_magnitude(const SearchUtility& u, double aux) {
    return Form::logarithm(u) ? std::fabs(aux) + 1.0 : std::fabs(u.scale) * aux;
}
template <class Form = AnyForm>
inline double form_margin(const SearchUtility& u, double slack, double aux_lo, double aux_top) {
    const double at = !Form::logarithm(u) && Form::exponent(u) < 0.0 ? aux_top : aux_lo;
    return u.margin_per_magnitude * (form_magnitude<Form>(u, at) * u.magnitude_factor) + slack;
}
// 10000 u'(c): 10000 c^(e-1) = 10000 y/c, or 10000/c for the log.
template <class Form = AnyForm>
inline double form_slope(const SearchUtility& u, double c, double aux) {
    return Form::logarithm(u) ? CAP_STEP / c : CAP_STEP * (aux / c);
}

#pragma GCC diagnostic pop
