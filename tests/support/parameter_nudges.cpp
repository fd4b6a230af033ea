/*
 * Shifts parameter elements just far enough to differ, working on a copy so the caller's set stays
 * unchanged.
 */
#include "tests/support/parameter_nudges.h"

#include "model/constants.h"

namespace {

double nudged_element(const ParameterField& f, double v) {
    if (f.type == ElementType::integer) {
        const double step = f.range.kind == ValidRange::grid_amount ? CAP_STEP : 1.0;
        return f.range.holds(v - step) ? v - step : v + step;
    }
    double moved = v == 0.0 ? 0.01 : v * 0.99;
    // Rounding comes before the range check, so the value tested is one a float can hold.
    if (f.type == ElementType::single) moved = static_cast<float>(moved);
    return f.range.holds(moved) ? moved : -moved;
}

} // namespace

Parameters nudged(const Parameters& p, const ParameterField& f) {
    Parameters q = p;
    for (int i = 0; i < f.elements(); ++i) f.set_element(q, i, nudged_element(f, f.element(p, i)));
    return q;
}

Parameters all_nudged(const Parameters& p) {
    Parameters q = p;
    // Passing q back in keeps the fields already moved.
    for (const ParameterField& f : parameter_fields()) q = nudged(q, f);
    return q;
}
