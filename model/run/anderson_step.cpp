#include "model/run/anderson_step.h"

#include <array>
#include <cmath>

#include "model/run/equilibrium_step.h"

namespace {

using Vector = std::array<double, 3>; // wage, interest rate, tax rate

Vector as_vector(const ScaledResidual& f) { return {f.wage, f.interest_rate, f.tax_rate}; }
Vector as_vector(const Prices& p) { return {p.wage, p.interest_rate, p.tax_rate}; }

Vector minus(const Vector& a, const Vector& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

// (a0*b0 + a1*b1) + a2*b2
double dot(const Vector& a, const Vector& b) { return (a[0] * b[0] + a[1] * b[1]) + a[2] * b[2]; }

// a - s*b
Vector minus_scaled(const Vector& a, double s, const Vector& b) {
    return {a[0] - s * b[0], a[1] - s * b[1], a[2] - s * b[2]};
}

} // namespace

Prices anderson_prices(const std::vector<IterationRecord>& points, double step, const PriceTolerances& tolerances) {
    const int columns = static_cast<int>(points.size()) - 1;
    std::vector<Vector> residuals;
    for (const IterationRecord& point : points)
        residuals.push_back(as_vector(scaled_residual(point.updated, point.prices, tolerances)));

    // Modified Gram-Schmidt on the residual differences, newest column first:
    // column c is residual c+1 minus residual c. kept lists the columns that
    // stay, in the order they were orthogonalised; r[a][c] is R's entry of the
    // a-th kept direction in column c.
    std::vector<Vector> q(columns);
    std::vector<std::vector<double>> r(columns, std::vector<double>(columns, 0.0));
    std::vector<int> kept;
    for (int c = columns - 1; c >= 0; --c) {
        Vector v = minus(residuals[c + 1], residuals[c]);
        const double length = std::sqrt(dot(v, v));
        std::vector<double> projections;
        for (int k : kept) {
            projections.push_back(dot(q[k], v));
            v = minus_scaled(v, projections.back(), q[k]);
        }
        const double orthogonal = std::sqrt(dot(v, v));
        if (!(orthogonal > ANDERSON_DROP_TOLERANCE * length)) continue; // also a zero column
        for (std::size_t a = 0; a < kept.size(); ++a) r[kept[a]][c] = projections[a];
        r[c][c] = orthogonal;
        q[c] = {v[0] / orthogonal, v[1] / orthogonal, v[2] / orthogonal};
        kept.push_back(c);
    }

    // gamma minimises |f - sum_c gamma_c (f_{c+1} - f_c)| for the newest residual f:
    // z = Q'f by the same projections, then R gamma = z from the last kept column back.
    Vector w = residuals[columns];
    std::vector<double> z(columns, 0.0);
    for (int k : kept) {
        z[k] = dot(q[k], w);
        w = minus_scaled(w, z[k], q[k]);
    }
    std::vector<double> gamma(columns, 0.0);
    for (std::size_t a = kept.size(); a-- > 0;) {
        const int c = kept[a];
        double sum = z[c];
        for (std::size_t b = a + 1; b < kept.size(); ++b) sum = sum - r[c][kept[b]] * gamma[kept[b]];
        gamma[c] = sum / r[c][c];
    }

    // xbar = x - sum_c gamma_c (x_{c+1} - x_c), ubar likewise, oldest column first.
    Vector xbar = as_vector(points[columns].prices);
    Vector ubar = as_vector(points[columns].updated);
    for (int c = 0; c < columns; ++c) {
        if (r[c][c] == 0.0) continue; // left out
        xbar = minus_scaled(xbar, gamma[c], minus(as_vector(points[c + 1].prices), as_vector(points[c].prices)));
        ubar = minus_scaled(ubar, gamma[c], minus(as_vector(points[c + 1].updated), as_vector(points[c].updated)));
    }
    return damped_step({xbar[0], xbar[1], xbar[2]}, {ubar[0], ubar[1], ubar[2]}, step);
}
