/*
 * Computes sums, means, deviations, a regression slope and correlations in two styles. The two
 * array functions gather raw sums in a single pass and return float. The vector functions build on
 * one another, with pearsoncoeff resting on mean, stdev and the two operators, and stay in double.
 * They take their vectors by value, so the caller's data is never changed.
 */
#include "report/statistics.h"

#include <cmath>
#include <cstddef>

namespace statistics {

// Both array statistics round the numerator to float before the division and
// the quotient again after it.
float olsCoefficient(const double x[], const double y[], int n) {
    // For x = 1, 2, 3 and y = 2, 4, 6 the sums are sx = 6, sy = 12, sxy = 28 and sxx = 14. The
    // numerator is 3*28 - 6*12 = 12, the denominator 3*14 - 36 = 6, and the slope 2.
    double sx = 0.0, sy = 0.0, sxy = 0.0, sxx = 0.0;
    for (int i = 0; i < n; ++i) {
        sx += x[i];
        sy += y[i];
        sxy += x[i] * y[i];
        sxx += x[i] * x[i];
    }
    const double count = n;
    const float numerator = static_cast<float>(count * sxy - sx * sy);
    const double denominator = count * sxx - sx * sx;
    return static_cast<float>(static_cast<double>(numerator) / denominator);
}

float correlationCoefficient(const double x[], const double y[], int n) {
    double sx = 0.0, sy = 0.0, sxy = 0.0, sxx = 0.0, syy = 0.0;
    for (int i = 0; i < n; ++i) {
        sx += x[i];
        sy += y[i];
        sxy += x[i] * y[i];
        sxx += x[i] * x[i];
        syy += y[i] * y[i];
    }
    const double count = n;
    const float numerator = static_cast<float>(count * sxy - sx * sy);
    // Each factor is n squared times a variance, so the root carries the same scale as the
    // numerator. With the same x and y it is sqrt(6 * 24) = 12, and 12 / 12 gives 1.
    const double denominator = std::sqrt((count * sxx - sx * sx) * (count * syy - sy * sy));
    return static_cast<float>(static_cast<double>(numerator) / denominator);
}

double sum(std::vector<double> v) {
    double total = 0.0;
    for (std::size_t i = 0; i < v.size(); ++i) total += v[i];
    return total;
}

// An empty vector gives 0.0 / 0.0, which is NaN.
double mean(std::vector<double> v) { return sum(v) / static_cast<double>(v.size()); }

double sqsum(std::vector<double> v) {
    double total = 0.0;
    for (std::size_t i = 0; i < v.size(); ++i) total += std::pow(v[i], 2);
    return total;
}

// Population deviation: mean of the squares minus the square of the mean.
double stdev(std::vector<double> v) {
    const double count = static_cast<double>(v.size());
    // For the values 1 and 3 this is 10/2 - 2*2 = 1, whose root is 1.
    return std::pow(sqsum(v) / count - std::pow(sum(v) / count, 2), 0.5);
}

std::vector<double> operator-(std::vector<double> v, double c) {
    std::vector<double> result;
    for (std::size_t i = 0; i < v.size(); ++i) result.push_back(v[i] - c);
    return result;
}

// The result has the length of a; b must be at least as long.
std::vector<double> operator*(std::vector<double> a, std::vector<double> b) {
    std::vector<double> result;
    for (std::size_t i = 0; i < a.size(); ++i) result.push_back(a[i] * b[i]);
    return result;
}

// Both vectors must have the same length: the products and count follow x, while my and stdev(y)
// use the whole of y.
double pearsoncoeff(std::vector<double> x, std::vector<double> y) {
    const double my = mean(y);
    const std::vector<double> dy = y - my;
    const double mx = mean(x);
    const std::vector<double> dx = x - mx;
    const double s = sum(dx * dy);
    const double count = static_cast<double>(x.size());
    // stdev divides by n and not n - 1, so the sum of products is divided by count to match.
    return s / (stdev(y) * (stdev(x) * count));
}

} // namespace statistics
