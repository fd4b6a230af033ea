// The lane functions are always inlined: no vector crosses a call.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "solver/search/utility_estimates.h"

#include <algorithm>

#include "solver/search/search_screening.h"

namespace {

// The flat region of e < 0 [exact:flat]: from c0 = 2^(54.001 / |e|) (1 + 2^-30) on, c^e <=
// 2^-54.001, and pow, within LIBM_ERROR of it (or below 2^-1022), stays at most
// 2^-54, where fl(pow - 1) = -1 (2^-54 itself rounds to -1, the even neighbour).
// The factor 1 + 2^-30 raises log2 c0 by 1.3e-9, far above what the quotient's
// rounding (2^-53 of 54.001 / |e| <= 1000) and exp2's error (held, as pow's, within
// LIBM_ERROR: 2e-12 in log2) can take away, so c0^|e| >= 2^54.001.
void set_flat_region(double e, SearchUtility& u) {
    constexpr double flat_exponent = 54.001;
    const double power_of_two = flat_exponent / -e;
    if (power_of_two > 1000.0) return;
    u.flat = true;
    u.flat_consumption = std::exp2(power_of_two) * (1.0 + 0x1p-30);
    u.flat_tables = u.flat_consumption <= FLAT_TABLE_CONSUMPTION;
}

} // namespace

SearchUtility search_utility(const CrraUtility& utility) {
    SearchUtility u{};
    u.utility = utility;
    u.min_consumption = 0x1p-100;
    u.max_consumption = 0x1p100;
    const double e = utility.exponent;
    if (utility.logarithmic) {
        u.form = UtilityForm::logarithm;
        u.constant = 0.0;
        u.scale = 1.0;
        u.margin_per_magnitude = 4.0 * (LIBM_ERROR + LOG_SCREENING_ERROR);
        u.magnitude_factor = 1.0 + 0x1p-17;
        u.slope_slack = 0x1p-16;
    } else {
        u.constant = -1.0 / e;
        u.scale = 1.0 / e;
        const double twice = 2.0 * e; // exact; e < 1, so twice <= 1
        if (twice == std::floor(twice) && twice >= -LARGEST_HALF_EXPONENT) {
            u.half_exponent = static_cast<int>(twice);
            u.form = u.half_exponent == -1 ? UtilityForm::inverse_root : UtilityForm::half_power;
        } else {
            u.form = UtilityForm::general_power;
        }
        double error = 0.0, certifying_error = 0.0;
        switch (u.form) {
        case UtilityForm::inverse_root:
            error = INVERSE_ROOT_ERROR;
            u.min_consumption = screening::MIN_SCREENED_CONSUMPTION;
            u.max_consumption = screening::MAX_SCREENED_CONSUMPTION;
            break;
        case UtilityForm::half_power: error = certifying_error = HALF_POWER_ERROR; break;
        default: {
            error = (std::fabs(e) + 1.0) * GENERAL_SCREENING_ERROR_UNIT;
            certifying_error = (std::fabs(e) + 3.0) * GENERAL_CERTIFYING_ERROR_UNIT;
            const double range = std::min(100.0, std::floor(GENERAL_POWER_RANGE / std::fabs(e)));
            u.min_consumption = std::ldexp(1.0, -static_cast<int>(range));
            u.max_consumption = std::ldexp(1.0, static_cast<int>(range));
        }
        }
        u.margin_per_magnitude = 4.0 * (error + LIBM_ERROR); // [exact:margin]
        // The true magnitude is monotone over a window: its extreme estimate
        // times (1 + error)/(1 - error) bounds them all; 4 error covers that.
        u.magnitude_factor = 1.0 + std::max(0x1p-17, 4.0 * error);
        u.slope_slack = std::max(0x1p-16, 4.0 * error); // [exact:window]
        // Below e = -1/2 the estimates are precise enough to certify small powers [exact:certified].
        if (e < 0.0 && u.form != UtilityForm::inverse_root) u.certify_spread = 2.0 * (certifying_error + LIBM_ERROR);
        if (e < 0.0) set_flat_region(e, u);
    }
    u.screened_cash_limit = std::min(screening::SCREENED_CASH_LIMIT, u.max_consumption);
    return u;
}

double screening_estimate_of(double c, const SearchUtility& u) {
    return estimate_lanes<Precision::screening>(lanes_of(c), u)[0];
}
double certifying_estimate_of(double c, const SearchUtility& u) {
    return estimate_lanes<Precision::certifying>(lanes_of(c), u)[0];
}
