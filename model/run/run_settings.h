// The choices that change a model run besides its subsidy.
#pragma once

#include "model/economic_switches.h"
#include "model/parameters.h"
#include "model/prices.h"

// The calibrated start: the prices in force of the first iteration, taken as they
// are, with the default parameters (equilibrium.start_*, widened).
constexpr Equilibrium CALIBRATED_EQUILIBRIUM{};
constexpr Prices MODEL_START_PRICES{static_cast<double>(CALIBRATED_EQUILIBRIUM.start_wage),
                                    static_cast<double>(CALIBRATED_EQUILIBRIUM.start_interest_rate),
                                    static_cast<double>(CALIBRATED_EQUILIBRIUM.start_tax_rate)};

// How the equilibrium loop forms the next prices in force (model/run/price_iteration.h).
enum class EquilibriumMethod {
    damped,   // used + step*(updated - used)
    anderson, // Anderson acceleration of the damped step, with a safeguard
};
enum class DampingRule {
    fixed,    // --damping L: the step is L throughout
    adaptive, // --damping auto: the step starts at AUTO_START_STEP and shrinks
};

// Where the equilibrium loop starts.
enum class StartChoice {
    model,    // the start of the run's parameters, equilibrium.start_* (MODEL_START_PRICES by default)
    given,    // --start-prices W,R,TAX
    previous, // --start-prices previous: the prices at which the latest earlier run of
              // the same program settled; the model's start while none has. The program
              // turns it into the start of each run before the run begins.
};

struct RunSettings {
    OwnerCapital owner_capital = OwnerCapital::business_minus_own;
    double damping = 1.0; // the fixed step, or where the adaptive step starts; 1: the prices
                          // in force are the raw update itself
    int max_iterations = 1000;
    DampingRule damping_rule = DampingRule::fixed;
    EquilibriumMethod equilibrium = EquilibriumMethod::damped;
    StartChoice start = StartChoice::model;
    Prices start_prices = MODEL_START_PRICES; // the prices in force of the first iteration
};

// The settings with the start a run takes: with StartChoice::model the start of its
// parameters (Model::start, start_of), otherwise the start given.
inline RunSettings with_parameters_start(const RunSettings& settings, const Prices& parameters_start) {
    RunSettings resolved = settings;
    if (resolved.start == StartChoice::model) resolved.start_prices = parameters_start;
    return resolved;
}
