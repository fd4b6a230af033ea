// The estimation file (TOML): the base parameters and model options, the free
// parameters with their bounds, the targets and their weighting, the optimizer,
// the multistart and the standard errors' steps. It is read as strictly as the
// parameter file: an unknown table or key, a value of the wrong type or outside
// its range is refused with one line "FILE:LINE: field: what is wrong".
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "model/parameter_table.h"
#include "model/parameters.h"
#include "model/run/run_settings.h"

enum class WeightingKind { identity, diagonal, optimal };
enum class Algorithm { bobyqa, nelder_mead, subplex };
// The data moments' covariance Sigma of the standard errors' sandwich:
//   estimate   optimal weighting: from runs at the estimate; otherwise the stated standard errors
//   start      optimal weighting: the weights' own, from the start; otherwise the stated standard errors
//   simulated  every weighting: from runs at the estimate (the model's own sampling)
enum class SandwichCovariance { estimate, start, simulated };
const char* weighting_name(WeightingKind kind);
const char* algorithm_name(Algorithm algorithm);
const char* sandwich_covariance_name(SandwichCovariance covariance);

struct FreeParameter {
    std::string name; // canonical "table.key"
    const ParameterField* field;
    double start, lower, upper; // each already the parameter's own value (a float widened)
};

struct Target {
    int moment;            // index in the moment line
    double value;
    double standard_error; // NaN when the targets file gives none
    double weight;         // the weight in the objective (diagonal and identity weighting)
    int line;              // in the targets file
};

struct EstimationSettings {
    std::string path;      // the estimation file as given
    std::string text;      // its bytes, kept in the log
    std::string identity;  // hash of the file, the targets and the base parameters: what --resume compares
    Parameters base;       // the defaults, then [model] parameters
    double subsidy = 0.7;
    RunSettings run;       // with the start given or the model's; see start_from_previous
    bool start_from_previous = false; // each evaluation from the prices of a settled one before it (evaluator.h)
    int threads = 0;
    std::vector<FreeParameter> free;
    std::vector<Target> targets;
    double observations = 0; // behind the data moments
    WeightingKind weighting = WeightingKind::diagonal;
    int seed_offsets = 10;   // runs with offsets 1..n at the start (optimal weighting) and at the estimate
    Algorithm algorithm = Algorithm::bobyqa;
    int max_evaluations = 200; // per local search
    double xtol_rel = 1e-4, ftol_abs = 1e-8, penalty = 1e6;
    int sobol_points = 0;      // 0: no multistart, one local search from the start
    int local_searches = 1;
    std::array<double, 2> relative_steps{{0.01, 0.02}};
    SandwichCovariance covariance = SandwichCovariance::estimate;
    // Flagged (a line, status 2): a parameter's standard errors at the two steps differ by
    // more than steps_bound of the larger; one moment carries more than single_moment_share
    // of a parameter's information. A line: a stated standard error more than stated_ratio
    // times below or above the simulated one.
    double steps_bound = 0.1, single_moment_share = 0.9, stated_ratio = 2;
    // After the local searches a pattern search from the best point with steps of
    // polish_step of each bound's width, halved down to polish_resolution (0: no polish),
    // of at most polish_max_evaluations evaluations.
    double polish_step = 0.02, polish_resolution = 0.001;
    int polish_max_evaluations = 200;
    // The objective along each parameter at profile_points points around the estimate,
    // half on each side, profile_spacing of the bound's width apart (NaN: the first relative step).
    int profile_points = 8;
    double profile_spacing = std::numeric_limits<double>::quiet_NaN();

    // S: simulated people per observation behind the data moments.
    double simulation_ratio() const { return base.simulation.population / observations; }
    // Whether runs at the estimate with seed offsets 1..n give the sandwich's Sigma.
    bool covariance_runs_at_estimate() const {
        return covariance == SandwichCovariance::simulated ||
               (weighting == WeightingKind::optimal && covariance == SandwichCovariance::estimate);
    }
    double profile_step() const { return std::isnan(profile_spacing) ? relative_steps[0] : profile_spacing; }
};

// Reads the estimation file at path and the files it names (relative to its
// directory). Empty when every value holds; otherwise the one line to print.
std::string read_estimation_file(const std::string& path, EstimationSettings& settings);
