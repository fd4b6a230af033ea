// The utility as the screened searches see it: which cheap estimate of c^e
// (or of log c) bounds a candidate, the estimate's error bound, where it
// holds, and the exact utility with the two shortcuts that need no pow. Why
// these bounds make the searches exact: docs/exact_searches.md.
#pragma once

#include <cmath>

#include "solver/search/kernel_path.h"
#include "solver/search/search_screening.h"
#include "solver/payoffs.h"

// Four candidates at once. GCC's vector extension compiles these to AVX2
// inside the AVX2 kernels and to SSE2 pairs in the portable ones. The lane
// functions are always inlined, so no vector crosses a call: the ABI warning
// about 32-byte vectors without AVX does not apply to them (a file that
// instantiates them silences it for the whole file, where GCC reports it).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
typedef double Lanes __attribute__((vector_size(32)));
typedef unsigned long long LaneBits __attribute__((vector_size(32)));

__attribute__((always_inline)) inline Lanes lanes_of(double x) { return Lanes{x, x, x, x}; }

enum class UtilityForm {
    inverse_root,  // e = -0.5 (sigma 1.5): y = 1/sqrt(c), the model's default
    half_power,    // e = m/2 for any other integer m in [-20, 1]: products, a square root, a division
    logarithm,     // e = 0 (sigma 1): u = log(c), estimated by L
    general_power, // every other exponent: y = exp2(e log2 c) from polynomials
};

// The estimate y of c^e (L of log c) has relative (absolute) error below [exact:estimates]:
constexpr double INVERSE_ROOT_ERROR = 0x1p-19;
constexpr double HALF_POWER_ERROR = 0x1p-48;
// The log and the general powers have two precisions: a short one for the
// screening and a long one to certify small powers.
enum class Precision { screening, certifying };
constexpr double LOG_SCREENING_ERROR = 0x1p-24;  // for c in [2^-100, 2^100]
constexpr double LOG_CERTIFYING_ERROR = 0x1p-43;
// general_power: (|e| + 1) 2^-24 and (|e| + 3) 2^-42, for |e log2 c| <= GENERAL_POWER_RANGE
constexpr double GENERAL_SCREENING_ERROR_UNIT = 0x1p-24;
constexpr double GENERAL_CERTIFYING_ERROR_UNIT = 0x1p-42;
constexpr double GENERAL_POWER_RANGE = 1000.0;
constexpr int LARGEST_HALF_EXPONENT = 20; // |m|: c^(m/2) stays within 2^+-1000 for c in [2^-100, 2^100]
// Where the flat region (below) starts beyond this, no budget of the model
// reaches it: the searches keep no tables for it.
constexpr double FLAT_TABLE_CONSUMPTION = 1e8;

// What pow and log are assumed to deliver (checked by sampling in the tests) [exact:libm]:
// relative error at most 2^-40 where the exact result is a normal number.
constexpr double LIBM_ERROR = 0x1p-40;

struct SearchUtility {
    CrraUtility utility;
    UtilityForm form;
    int half_exponent; // m, for half_power
    double constant;   // K = fl(-1/e): u = K + c^e/e; 0 for the log
    double scale;      // fl(1/e): the estimate's term is scale * y; 1 for the log
    // The estimate's part of a margin: margin_per_magnitude times the largest
    // magnitude (|scale| y, or |L| + 1 for the log) of the candidates it covers,
    // taken as magnitude_factor times the magnitude of the window's extreme
    // candidate; slope_slack, the relative slack of the utility's slope.
    double margin_per_magnitude;
    double magnitude_factor;
    double slope_slack;
    double min_consumption, max_consumption; // where the estimate and its bound hold
    double screened_cash_limit;              // screened searches need cash at most this
    // e < 0: from flat_consumption on, pow(c, e) <= 2^-54, so fl(pow - 1) = -1
    // and the utility is exactly K without pow.
    bool flat;
    double flat_consumption; // 2^(54.001 / |e|), a little above
    // The flat region starts at a consumption a budget of the model can reach
    // (at most FLAT_TABLE_CONSUMPTION): the searches keep its values in tables.
    bool flat_tables;
    // > 0 where the estimate is precise enough to show fl(pow(c, e) - 1)
    // without pow, d of [exact:certified].
    double certify_spread;
};

SearchUtility search_utility(const CrraUtility& utility);

// ---- the estimates, four candidates at once ----

__attribute__((always_inline)) inline Lanes sqrt_lanes(const Lanes& c) {
    return Lanes{std::sqrt(c[0]), std::sqrt(c[1]), std::sqrt(c[2]), std::sqrt(c[3])};
}

// c^(m/2) for |m| <= 20 and c in [2^-100, 2^100]: at most one square root,
// six products and a division, each rounded once, so the relative error is
// below 8 * 2^-53 < HALF_POWER_ERROR; every intermediate stays within 2^+-1000.
__attribute__((always_inline)) inline Lanes half_power_lanes(const Lanes& c, int m) {
    const int n = m < 0 ? -m : m;
    Lanes result = (n & 1) ? sqrt_lanes(c) : lanes_of(1.0);
    Lanes base = c;
    for (int q = n >> 1; q != 0;) {
        if (q & 1) result = result * base;
        q >>= 1;
        if (q != 0) base = base * base;
    }
    return m < 0 ? 1.0 / result : result;
}

// L ~ log c for c in [2^-100, 2^100]. c = 2^k m with m in [sqrt(1/2), sqrt(2));
// log m = 2 atanh f, f = (m - 1)/(m + 1), |f| <= 0.1716, by its series.
// Screening, to f^7/7: the rest is below 2 |f| f^8/(9 (1 - f^2)) < 2.95e-8, and
// every rounding adds less than 2^-44: |L - log c| < LOG_SCREENING_ERROR.
// Certifying, to f^15/15: the rest is below 2 |f| f^16/(17 (1 - f^2)) < 1.3e-14;
// k log 2 carries |k| <= 101 times the 2.3e-17 of the rounded log 2; the
// roundings of the series (its terms fall fast) and of the sums add at most
// 2^-53 (|L| + 21 * 0.35) ~ 1.6e-14: 3e-14 < 2^-44.9 < LOG_CERTIFYING_ERROR.
template <Precision precision>
__attribute__((always_inline)) inline Lanes log_lanes(const Lanes& c) {
    const LaneBits bits = reinterpret_cast<LaneBits>(c);
    Lanes m = reinterpret_cast<Lanes>((bits & 0x000fffffffffffffULL) | 0x3ff0000000000000ULL); // [1, 2)
    const auto high = m > lanes_of(1.4142135623730951);                                        // all ones where halved
    m = high ? m * 0.5 : m;
    const LaneBits biased = (bits >> 52) + (reinterpret_cast<LaneBits>(high) & 1); // c > 0 is normal: its biased exponent
    // The exponent as a double: the integer in the low bits of 2^52, less the bias.
    const Lanes k = reinterpret_cast<Lanes>(biased | 0x4330000000000000ULL) - (0x1p52 + 1023.0);
    const Lanes f = (m - 1.0) / (m + 1.0); // m - 1 is exact
    const Lanes z = f * f;
    Lanes series = lanes_of(1.0 / 7.0);
    if (precision == Precision::certifying) {
        series = lanes_of(1.0 / 15.0);
        series = series * z + 1.0 / 13.0;
        series = series * z + 1.0 / 11.0;
        series = series * z + 1.0 / 9.0;
        series = series * z + 1.0 / 7.0;
    }
    series = series * z + 1.0 / 5.0;
    series = series * z + 1.0 / 3.0;
    series = series * z + 1.0;
    return k * 0.6931471805599453 + (f + f) * series;
}

// 2^x for |x| <= 1001. x = n + r with n the nearest integer (r exact, |r| <=
// 1/2); e^(r log 2) by its Taylor series, 2^n from the exponent bits. The
// series' rest: to degree 7 below 0.3466^8/8! * 1.42 < 2^-27 (screening), to
// degree 11 below 0.3466^12/12! * 1.42 < 2^-46.6 (certifying).
template <Precision precision>
__attribute__((always_inline)) inline Lanes exp2_lanes(const Lanes& x) {
    const Lanes shifter = lanes_of(0x1.8p52);
    const Lanes rounded = x + shifter;
    const Lanes n = rounded - shifter;
    const Lanes q = (x - n) * 0.6931471805599453;
    Lanes series = lanes_of(1.0 / 5040.0);
    if (precision == Precision::certifying) {
        series = lanes_of(1.0 / 39916800.0);
        for (double coefficient : {1.0 / 3628800.0, 1.0 / 362880.0, 1.0 / 40320.0, 1.0 / 5040.0})
            series = series * q + coefficient;
    }
    for (double coefficient : {1.0 / 720.0, 1.0 / 120.0, 1.0 / 24.0, 1.0 / 6.0, 0.5, 1.0, 1.0})
        series = series * q + coefficient;
    const LaneBits whole = reinterpret_cast<LaneBits>(rounded) - reinterpret_cast<LaneBits>(shifter); // n, wrapped
    return series * reinterpret_cast<Lanes>((whole + 1023) << 52);
}

// y ~ c^e = 2^(e log2 c) where |e log2 c| <= 1000. Its relative error is
// L's error times |e| (to first order; the second is far below), the
// roundings of e L and of its product with log2(e) (each at most 2^-53 * 693
// relative in y), and the series' rest: below (|e| + 1) 2^-24 screening and
// (|e| + 3) 2^-42 certifying.
template <Precision precision>
__attribute__((always_inline)) inline Lanes general_power_lanes(const Lanes& c, double e) {
    return exp2_lanes<precision>((log_lanes<precision>(c) * e) * 1.4426950408889634);
}

// The estimate of one form: y of c^e (power forms) or L of log c.
template <Precision precision>
__attribute__((always_inline)) inline Lanes estimate_lanes(const Lanes& c, const SearchUtility& u) {
    switch (u.form) {
    case UtilityForm::logarithm: return log_lanes<precision>(c);
    case UtilityForm::general_power: return general_power_lanes<precision>(c, u.utility.exponent);
    default: return half_power_lanes(c, u.half_exponent);
    }
}

#pragma GCC diagnostic pop

// The estimate of one consumption, screening (for a lone last candidate) or certifying.
double screening_estimate_of(double c, const SearchUtility& u);
double certifying_estimate_of(double c, const SearchUtility& u);

// c^(m/2) as half_power_lanes forms it, for one consumption.
inline double half_power_of(double c, int m) {
    const int n = m < 0 ? -m : m;
    double result = (n & 1) ? std::sqrt(c) : 1.0;
    double base = c;
    for (int q = n >> 1; q != 0;) {
        if (q & 1) result = result * base;
        q >>= 1;
        if (q != 0) base = base * base;
    }
    return m < 0 ? 1.0 / result : result;
}

// ---- the exact utility ----

// The utility crra_utility(c, u.utility) where it is known without pow:
// in the flat region (fl(-1/e)) [exact:flat], and where the estimate shows what
// fl(pow(c, e) - 1) is: the reals within the spread around y contain pow(c, e)
// and all round to the same fl(x - 1), rounding being monotone. Returns false
// where pow is needed [exact:certified].
inline bool utility_without_power(double c, const SearchUtility& u, double& value) {
    if (u.flat && c >= u.flat_consumption) {
        value = u.constant;
        return true;
    }
    if (u.certify_spread > 0.0 && c >= u.min_consumption && c <= u.max_consumption) {
        const double y =
            u.form == UtilityForm::half_power ? half_power_of(c, u.half_exponent) : certifying_estimate_of(c, u);
        const double below = y * (1.0 - u.certify_spread) - 1.0;
        const double above = y * (1.0 + u.certify_spread) - 1.0;
        if (below == above) {
            value = below / u.utility.exponent;
            return true;
        }
    }
    return false;
}

// The default's utility (p - 1)/-0.5, p = pow(c, -0.5), where the ends of
// the reals within spread (relative) of fl(1/fl(sqrt c)) show fl(p - 1)
// ([exact:root-shortcut]; spread ROOT_CERTIFY_SPREAD).
// Returns false where pow is needed.
inline bool inverse_root_without_power(double c, double spread, double& value) {
    if (!screening::screenable(c)) return false;
    const double y = 1.0 / std::sqrt(c);
    const double below = y * (1.0 - spread) - 1.0;
    const double above = y * (1.0 + spread) - 1.0;
    if (below != above) return false;
    value = below / -0.5;
    return true;
}

// crra_utility(c, u.utility), bit for bit.
inline double exact_utility(double c, const SearchUtility& u) {
    double value;
    return utility_without_power(c, u, value) ? value : crra_utility(c, u.utility);
}
