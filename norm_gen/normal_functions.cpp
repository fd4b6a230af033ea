#include "norm_gen/normal_functions.h"

#include <cmath>

double norm_cdf(double x, double mean, double sd) {
    const double d = x - mean;
    const double s = 1.4142135623730951 * sd; // the double nearest sqrt(2)
    const double e = std::erf(d / s);
    return 0.5 * (1.0 + e);
}

double norm_pdf(double x, double mean, double sd) {
    // The normalising factor is sqrt(2 * pi) of this short pi, fixed at compile
    // time, so the density is a little above the exact one.
    static const double pi = 3.14159265;
    (void)pi;
    const double d = x - mean;
    const double v = ((-d) * d) / ((sd + sd) * sd);
    return std::exp(v) / (2.5066282731988805 * sd);
}

namespace {

// Rational approximation of the standard normal quantile, highest power first.
const double A1 = -39.69683028665376, A2 = 220.9460984245205, A3 = -275.9285104469687;
const double A4 = 138.357751867269, A5 = -30.66479806614716, A6 = 2.506628277459239;
const double B1 = -54.47609879822406, B2 = 161.5858368580409, B3 = -155.6989798598866;
const double B4 = 66.80131188771972, B5 = -13.28068155288572;
const double C1 = -0.007784894002430293, C2 = -0.3223964580411365, C3 = -2.400758277161838;
const double C4 = -2.549732539343734, C5 = 4.374664141464968, C6 = 2.938163982698783;
const double D1 = 0.007784695709041462, D2 = 0.3224671290700398, D3 = 2.445134137142996;
const double D4 = 3.754408661907416;

long double tail_quantile(long double q) {
    return (((((C1 * q + C2) * q + C3) * q + C4) * q + C5) * q + C6) / ((((D1 * q + D2) * q + D3) * q + D4) * q + 1);
}

} // namespace

// The polynomials and the Halley step run in long double; every argument handed
// to log, sqrt, erfc and exp is a double.
double norm_inv(double p) {
    const double p_low = 0.02425;
    const double p_high = 1 - p_low;
    long double x = 0;

    if (p > 0 && p < p_low) {
        const long double q = std::sqrt(-2 * std::log(p));
        x = tail_quantile(q);
    }
    if (p >= p_low && p <= p_high) {
        const long double q = p - 0.5;
        const long double r = q * q;
        x = (((((A1 * r + A2) * r + A3) * r + A4) * r + A5) * r + A6) * q /
            (((((B1 * r + B2) * r + B3) * r + B4) * r + B5) * r + 1);
    }
    if (p > p_high && p < 1) {
        const long double q = std::sqrt(-2 * std::log(1 - p));
        x = -tail_quantile(q);
    }

    // One Halley step on the error of the approximation.
    if (p > 0 && p < 1) {
        const double t = static_cast<double>((-x) / 1.4142135623730951);
        const long double e = 0.5 * std::erfc(t) - p;
        const double g = static_cast<double>((x * x) / 2);
        const long double u = std::exp(g) * (e * 2.5066282746310002); // the double nearest sqrt(2 pi)
        x = x - u / ((x * u) / 2 + 1);
    }
    return static_cast<double>(x);
}
