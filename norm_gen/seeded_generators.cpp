#include "norm_gen/seeded_generators.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <iostream>

namespace {

// 4.656612875E-10 sits just below 1/2147483647, so no uniform reaches 1.
const double UNIFORM_SCALE = 4.656612875E-10;
const double TWO_PI = 6.283185307179586;

[[noreturn]] void stop_with_fatal_error(const char* headline, const char* detail) {
    std::cerr << std::endl;
    std::cerr << headline << std::endl;
    std::cerr << detail << std::endl;
    std::exit(1);
}

// One Park-Miller step, 16807 * seed mod 2147483647, by Schrage's factorisation
// so that no intermediate leaves 32-bit range.
void advance_seed(int& seed) {
    const int k = seed / 127773;
    seed = 16807 * (seed - k * 127773) - k * 2836;
    if (seed < 0) seed += i4_huge();
}

// The left-over sine member of an odd-length vector request.
struct SavedNormal {
    int saved = 0;
    double y = 0.0;
};

// Fills x[0 .. n-1] with standard normals, starting with the saved value if
// there is one; an odd remainder leaves the sine member of its last pair saved.
void fill_standard_normals(int n, int& seed, double x[], SavedNormal& state) {
    if (n < 0) {
        state.saved = 0;
        state.y = 0.0;
        return;
    }
    if (n == 0) return;

    // Positions lo .. hi count from 1.
    int lo = 1;
    const int hi = n;
    if (state.saved == 1) {
        x[0] = state.y;
        state.saved = 0;
        lo = 2;
    }
    const int m = hi - lo + 1;
    if (m == 0) return;

    const bool odd = (m % 2) == 1;
    double* r = r8vec_uniform_01_new(odd ? m + 1 : m, seed);
    const int full_pairs_end = odd ? m - 1 : m;
    for (int j = 0; j < full_pairs_end; j += 2) {
        const double rho = std::sqrt(-2.0 * std::log(r[j]));
        const double theta = TWO_PI * r[j + 1];
        x[lo + j - 1] = rho * std::cos(theta);
        x[lo + j] = rho * std::sin(theta);
    }
    if (odd) {
        const int j = m - 1;
        const double rho = std::sqrt(-2.0 * std::log(r[j]));
        const double theta = TWO_PI * r[j + 1];
        x[hi - 1] = rho * std::cos(theta);
        state.y = rho * std::sin(theta);
        state.saved = 1;
    }
    delete[] r;
}

void shift_and_scale(int n, double a, double b, double x[]) {
    for (int i = 0; i < n; ++i) x[i] = x[i] * b + a;
}

} // namespace

int i4_huge() { return 2147483647; }

double r8_uniform_01(int& seed) {
    advance_seed(seed);
    return static_cast<double>(seed) * UNIFORM_SCALE;
}

// Near the top the state rounds up to the float 2147483648, so the product can
// round to exactly 1.0.
float r4_uniform_01(int& seed) {
    advance_seed(seed);
    return static_cast<float>(static_cast<double>(static_cast<float>(seed)) * UNIFORM_SCALE);
}

double* r8vec_uniform_01_new(int n, int& seed) {
    if (seed == 0) stop_with_fatal_error("R8VEC_UNIFORM_01_NEW - Fatal error!", "  Input value of SEED = 0.");
    double* r = new double[n];
    for (int i = 0; i < n; ++i) r[i] = r8_uniform_01(seed);
    return r;
}

// Box-Muller pairs: the cosine member is returned at once and the sine member
// on the next call, provided the caller hands back the seed it was given.
double r8_normal_01(int& seed) {
    static int used = 0;
    static int seed2 = 0;
    static int seed3 = 0;
    static double v2 = 0.0;

    // A different seed between the two calls of a pair starts a fresh pair.
    if ((used % 2) == 1 && seed != seed2) {
        used = 0;
        seed2 = 0;
        seed3 = 0;
        v2 = 0.0;
    }

    double value;
    if ((used % 2) == 0) {
        const double r1 = r8_uniform_01(seed);
        if (r1 == 0.0) stop_with_fatal_error("R8_NORMAL_01 - Fatal error!", "  R8_UNIFORM_01 returned a value of 0.");
        seed2 = seed;
        const double r2 = r8_uniform_01(seed);
        seed3 = seed;
        seed = seed2;

        const double rho = std::sqrt(-2.0 * std::log(r1));
        const double theta = TWO_PI * r2;
        value = rho * std::cos(theta);
        v2 = rho * std::sin(theta);
    } else {
        value = v2;
        seed = seed3;
    }
    ++used;
    return value;
}

double r8_normal(double a, double b, int& seed) { return r8_normal_01(seed) * b + a; }

// Unlike r8_normal_01 there is no seed check: a waiting value is always handed out.
float r4_normal_01(int& seed) {
    static int used = -1;
    static int seed2 = 0;
    static int seed3 = 0;
    static float y = 0.0f;

    if (used == -1) used = 0;

    float value;
    if ((used % 2) == 0) {
        const float r1 = r4_uniform_01(seed);
        if (r1 == 0.0f) stop_with_fatal_error("R4_NORMAL_01 - Fatal error!", "  R4_UNIFORM_01 returned a value of 0.");
        seed2 = seed;
        const float r2 = r4_uniform_01(seed);
        seed3 = seed;
        seed = seed2;

        const float log_r1 = std::log(r1); // single-precision logarithm
        const double rho = std::sqrt(-2.0 * static_cast<double>(log_r1));
        const double theta = 6.2831852 * static_cast<double>(r2);
        value = static_cast<float>(rho * std::cos(theta));
        y = static_cast<float>(rho * std::sin(theta));
    } else {
        value = y;
        seed = seed3;
    }
    ++used;
    return value;
}

float r4_normal(float a, float b, int& seed) { return r4_normal_01(seed) * b + a; }

int i4_normal(float a, float b, int& seed) {
    const float x = r4_normal_01(seed) * b + a;
    return r4_nint(x);
}

std::int64_t i8_normal(double a, double b, std::int64_t& seed) {
    int seed32 = static_cast<int>(static_cast<std::uint32_t>(seed)); // the low 32 bits
    const double x = a + b * r8_normal_01(seed32);
    const std::int64_t value = x < 0.0 ? static_cast<std::int64_t>(x - 0.5) : static_cast<std::int64_t>(x + 0.5);
    seed = seed32;
    return value;
}

int r4_nint(float x) {
    const int sign = x < 0.0f ? -1 : 1;
    return sign * static_cast<int>(std::fabs(static_cast<double>(x)) + 0.5);
}

std::complex<float> c4_normal_01(int& seed) {
    const float v1 = r4_uniform_01(seed);
    const float v2 = r4_uniform_01(seed);
    const double rho = std::sqrt(-2.0 * std::log(static_cast<double>(v1)));
    const double theta = 2.0 * static_cast<double>(3.1415927f) * static_cast<double>(v2);
    return {static_cast<float>(rho * std::cos(theta)), static_cast<float>(rho * std::sin(theta))};
}

std::complex<double> c8_normal_01(int& seed) {
    const double v1 = r8_uniform_01(seed);
    const double v2 = r8_uniform_01(seed);
    const double rho = std::sqrt(-2.0 * std::log(v1));
    const double theta = 2.0 * 3.141592653589793 * v2;
    return {rho * std::cos(theta), rho * std::sin(theta)};
}

// Each vector function keeps its own left-over value; none shares it with
// another or with r8_normal_01.
void r8vec_normal_01(int n, int& seed, double x[]) {
    static SavedNormal state;
    fill_standard_normals(n, seed, x, state);
}

double* r8vec_normal_01_new(int n, int& seed) {
    static SavedNormal state;
    if (n < 0) fill_standard_normals(n, seed, nullptr, state);
    if (n <= 0) return nullptr;
    double* x = new double[n];
    fill_standard_normals(n, seed, x, state);
    return x;
}

void r8vec_normal(int n, double a, double b, int& seed, double x[]) {
    static SavedNormal state;
    fill_standard_normals(n, seed, x, state);
    shift_and_scale(n, a, b, x);
}

double* r8vec_normal_new(int n, double a, double b, int& seed) {
    static SavedNormal state;
    if (n < 0) fill_standard_normals(n, seed, nullptr, state);
    if (n <= 0) return nullptr;
    double* x = new double[n];
    fill_standard_normals(n, seed, x, state);
    shift_and_scale(n, a, b, x);
    return x;
}

// A matrix is a flat array of m * n values drawn as one vector.
void r8mat_normal_01(int m, int n, int& seed, double x[]) { r8vec_normal_01(m * n, seed, x); }

double* r8mat_normal_01_new(int m, int n, int& seed) { return r8vec_normal_01_new(m * n, seed); }

void r8mat_normal(int m, int n, double a, double b, int& seed, double x[]) { r8vec_normal(m * n, a, b, seed, x); }

double* r8mat_normal_new(int m, int n, double a, double b, int& seed) { return r8vec_normal_new(m * n, a, b, seed); }

void timestamp() {
    static char time_buffer[40];
    const std::time_t now = std::time(nullptr);
    const std::tm* local = std::localtime(&now);
    std::strftime(time_buffer, sizeof time_buffer, "%d %B %Y %I:%M:%S %p", local);
    std::cout << time_buffer << std::endl;
}
