// Summary statistics over sequences of doubles.
#pragma once

#include <vector>

namespace statistics {

float correlationCoefficient(const double x[], const double y[], int n);
float olsCoefficient(const double x[], const double y[], int n); // slope of y on x
double sum(std::vector<double> v);
double mean(std::vector<double> v);
double sqsum(std::vector<double> v);
double stdev(std::vector<double> v);
std::vector<double> operator-(std::vector<double> v, double c);
std::vector<double> operator*(std::vector<double> a, std::vector<double> b);
double pearsoncoeff(std::vector<double> x, std::vector<double> y);

} // namespace statistics
