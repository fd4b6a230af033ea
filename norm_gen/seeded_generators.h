// Seeded pseudo-random generators on caller-owned integer seeds (Park-Miller
// minimal standard uniform step, Box-Muller normals). Each call advances the
// seed in place; the normal generators keep process-wide saved state and are
// not safe to call from two threads at once.
#pragma once

#include <complex>
#include <cstdint>

int i4_huge();
double r8_uniform_01(int& seed);
float r4_uniform_01(int& seed);
double* r8vec_uniform_01_new(int n, int& seed);

double r8_normal_01(int& seed);
double r8_normal(double a, double b, int& seed);
float r4_normal_01(int& seed);
float r4_normal(float a, float b, int& seed);
int i4_normal(float a, float b, int& seed);
std::int64_t i8_normal(double a, double b, std::int64_t& seed);
int r4_nint(float x);
std::complex<float> c4_normal_01(int& seed);
std::complex<double> c8_normal_01(int& seed);

void r8vec_normal_01(int n, int& seed, double x[]);
double* r8vec_normal_01_new(int n, int& seed);
void r8vec_normal(int n, double a, double b, int& seed, double x[]);
double* r8vec_normal_new(int n, double a, double b, int& seed);
void r8mat_normal_01(int m, int n, int& seed, double x[]);
double* r8mat_normal_01_new(int m, int n, int& seed);
void r8mat_normal(int m, int n, double a, double b, int& seed, double x[]);
double* r8mat_normal_new(int m, int n, double a, double b, int& seed);

void timestamp();
