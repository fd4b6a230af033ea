// Normal distribution functions: cumulative distribution, density, quantile.
#pragma once

double norm_cdf(double x, double mean, double sd);
double norm_pdf(double x, double mean, double sd);
double norm_inv(double p);
