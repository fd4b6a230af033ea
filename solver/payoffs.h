// Period formulas of the household model and the small solver steps every
// Bellman stage repeats. Pure functions: the solvers and the simulations call
// the same code, so a simulated income is bit for bit the one the solver priced.
// The evaluation order below is binding; brackets are formed first.
#pragma once

#include <cmath>

#include "model/constants.h"
#include "model/crra_utility.h"
#include "model/model.h"
#include "model/shape.h"

constexpr double INFEASIBLE_VALUE = -9999.0;
constexpr double NO_BUSINESS_VALUE = -999.0;
constexpr int NO_CHOICE = -1;
constexpr int CAP_MAX_TEST = 609999; // integer bound that admits 600000 and stops before 610000
static_assert(CAP_MAX_TEST >= CAP_MAX && CAP_MAX_TEST < CAP_MAX + CAP_STEP, "the search's bound admits CAP_MAX alone");

inline unsigned capital_index(double amount) { return static_cast<unsigned>((amount - CAP_MIN) / CAP_STEP); }

// p = pow(c, e), then (p - 1)/e, in that order; at sigma = 1 log(c). For c > 0
// the utility increases in c. At c = 0 it is -infinity when e <= 0 (log(0) is
// -infinity too) and the finite -1/e when e > 0, so with sigma < 1 consuming
// nothing can be chosen; for c < 0 it is NaN. (pow keeps the sign of a zero
// for odd negative integer exponents, so u(-0) is +infinity at sigma = 2, 4, ...;
// no budget of the model is -0.)
inline double crra_utility(double c, const CrraUtility& utility) {
    if (utility.logarithmic) return std::log(c);
    const double p = std::pow(c, utility.exponent);
    return (p - 1.0) / utility.exponent;
}

inline float work_experience(int age, int edu) {
    return static_cast<float>((edu == COLLEGE || edu == ELITE) ? age - 1 : age);
}

// Log-earnings profile ALPHA_1*x + ALPHA_2*x^2 of experience x, in single precision
// (0 at x = 0, 0.75 at 5, back to 0 at 10 with the calibration).
inline float experience_profile(const Model& m, float x) {
    const float a = x * m.parameters.earnings.experience_linear;
    const float b = x * m.parameters.earnings.experience_quadratic;
    return x * b + a;
}

// ((a + fC) + fE) with the single-precision premiums of the kind.
inline double with_human_capital(const Model& m, double log_ability, AbilityKind kind, int edu) {
    const int k = static_cast<int>(kind);
    const float fC = static_cast<float>(edu == COLLEGE ? 1 : 0) * m.college_premium[k];
    const float fE = static_cast<float>(edu == ELITE ? 1 : 0) * m.elite_premium[k];
    return (log_ability + static_cast<double>(fC)) + static_cast<double>(fE);
}

// Shock-free, wage-free labour in efficiency units per period: exp((a + fC) + fE)*5.
inline double employee_ability_factor(const Model& m, double a_em, int edu) {
    return std::exp(with_human_capital(m, a_em, AbilityKind::EM, edu)) * YEARS_PER_PERIOD;
}

// Efficiency units of a worker: earnings without the wage factor.
inline double efficiency_units(const Model& m, double a_em, int edu, int age, double w_shock) {
    const double e = std::exp(w_shock + static_cast<double>(experience_profile(m, work_experience(age, edu))));
    return e * employee_ability_factor(m, a_em, edu);
}

inline double worker_earnings(const Model& m, double a_em, int edu, int age, double w_shock, double wage) {
    double b = std::exp(with_human_capital(m, a_em, AbilityKind::EM, edu));
    b = (b * YEARS_PER_PERIOD) * wage;
    const double e = std::exp(w_shock + static_cast<double>(experience_profile(m, work_experience(age, edu))));
    return e * b;
}

inline double worker_cash_on_hand(int i, double r, double earnings) { return earnings + capital_level(i) * (1.0 + r); }
inline double retiree_cash_on_hand(int i, double r, double pension) { return pension + capital_level(i) * (1.0 + r); }

inline double earnings_potential(const Model& m, double a_em, int edu, int age) {
    return static_cast<double>(std::exp(experience_profile(m, work_experience(age, edu)))) *
           employee_ability_factor(m, a_em, edu);
}

// The constants of a business career, NON_INCORP or INCORP.
inline const BusinessKind& business_kind(const Model& m, int career) {
    return career == NON_INCORP ? m.non_incorp : m.incorp;
}

inline double business_productivity(const Model& m, int career, double a_own, double a_em, int edu, int age,
                                    double shock) {
    const BusinessKind& kind = business_kind(m, career);
    double b = (YEARS_PER_PERIOD * std::exp(with_human_capital(m, a_own, kind.ability, edu))) *
               static_cast<double>(kind.level);
    b = std::exp(shock) * b;
    return std::pow(earnings_potential(m, a_em, edu, age), static_cast<double>(kind.rho)) * b;
}

// k* solves nu*z*k^(nu-1) = r + DELTA (marginal product = user cost), so
// k* = ((r + DELTA)/(nu*z))^(1/(nu-1)); the owner borrows at most LAMBDA_E times own capital.
inline double business_capital(const Model& m, int career, double z, double r, int i) {
    const BusinessKind& kind = business_kind(m, career);
    const double optimal =
        std::pow((r + m.depreciation) / (static_cast<double>(kind.nu) * z), static_cast<double>(kind.exponent));
    const double limit = capital_level(i) * m.one_plus_borrowing;
    return optimal > limit ? limit : optimal;
}

// Output plus undepreciated capital, less the entry cost when it is paid.
inline double business_output(const Model& m, int career, double kb, double z, bool pays_entry) {
    const BusinessKind& kind = business_kind(m, career);
    double out = std::pow(kb, static_cast<double>(kind.nu)) * z + kb * m.one_minus_depreciation;
    if (career == INCORP && pays_entry) out = out - static_cast<double>(m.parameters.business.entry_cost_incorp);
    return out;
}

inline double business_cash_on_hand(const Model& m, int career, int i, double kb, double z, double r,
                                    bool pays_entry) {
    const double out = business_output(m, career, kb, z, pays_entry);
    return (1.0 + r) * (capital_level(i) - kb) + out;
}

// Pension = scale * (w*P) * 5*exp(a + premiums): P (the replacement factor) of the
// period earnings of the person's ability and education at the current wage,
// scaled by the pension scale.
inline double pension_income(const Model& m, double a_em, int edu, double wage) {
    const Retirement& r = m.parameters.retirement;
    return r.pension_scale * ((wage * static_cast<double>(r.pension_replacement)) * employee_ability_factor(m, a_em, edu));
}

// Need-based grant, never negative: (base - (family capital/1000 - centre)*slope,
// less the cut for EM index <= low index, plus the bonus for EM index >= high index)*scale*periods.
inline double college_aid(const Model& m, double base, int family_capital_index, int em_index) {
    const CollegeAid& aid = m.parameters.college_aid;
    const double kf = capital_level(family_capital_index);
    double g = base - ((kf / AID_WEALTH_UNIT - aid.wealth_centre) * aid.wealth_slope);
    if (em_index <= aid.low_ability_index) g = g - aid.low_ability_cut;
    if (em_index >= aid.high_ability_index) g = g + aid.high_ability_bonus;
    g = (g * aid.scale) * aid.periods;
    return g < 0 ? 0.0 : g;
}

inline double college_cost(const Model& m, double subsidy) { return (1.0 - subsidy) * m.parameters.education.college_cost; }

inline double school_cash_on_hand(const Model& m, int edu, int own_index, int family_index, int em_index, double r,
                                  double subsidy) {
    const CollegeAid& aid = m.parameters.college_aid;
    if (edu == COLLEGE)
        return (college_aid(m, aid.base_college, family_index, em_index) +
                (capital_level(own_index) - college_cost(m, subsidy))) * (r + 1.0);
    return (college_aid(m, aid.base_elite, family_index, em_index) +
            (capital_level(own_index) - static_cast<double>(m.parameters.education.elite_tuition))) * (r + 1.0);
}

struct SearchResult {
    double value;
    int choice; // next-capital grid index, NO_CHOICE when nothing is affordable
};

// ev[c] = sum over (s1, s2) of ((V(c, s1, s2)*beta)*pn[s1])*pi[s2], s2 innermost;
// value_at(c, s1, s2) gives the next period's value of the state. The stages use
// decision_expectation (solver/decision_expectation.h), which the tests check
// against this sum with the career decision written out by hand
// (tests/solver/reference/literal_decisions.h).
template <typename ValueAt>
void taste_expectation(ValueAt&& value_at, const double pn[SHOCK], const double pi[SHOCK], double beta,
                       double ev[CAP]) {
    for (int c = 0; c < CAP; ++c) {
        double sum = 0.0;
        for (int s1 = 0; s1 < SHOCK; ++s1)
            for (int s2 = 0; s2 < SHOCK; ++s2) sum = sum + ((value_at(c, s1, s2) * beta) * pn[s1]) * pi[s2];
        ev[c] = sum;
    }
}

inline double shock_expectation(const double best[SHOCK], const double p[SHOCK]) {
    double acc = 0.0;
    for (int s = 0; s < SHOCK; ++s) acc = p[s] * best[s] + acc;
    return acc;
}

struct CareerChoice {
    int career;
    double value;
};

// Ties between the worker and a business go to the business, between the
// two businesses to NON_INCORP.
inline CareerChoice career_decision(double vw, double vn, double vi, double tn, double ti) {
    const double n = tn + vn;
    const double i = ti + vi;
    if (vw > n && vw > i) return {WORKER, vw};
    if (n >= i) return {NON_INCORP, n};
    return {INCORP, i};
}
