// What a user chooses for one program run: the subsidies, how business owners'
// capital is counted, the damping and cap of the equilibrium loop, and where
// the output goes. The defaults are the model's own sweep and loop.
#pragma once

#include <string>
#include <vector>

#include "model/price_iteration.h"

// How a business owner's capital enters aggregate capital.
enum class OwnerCapital {
    business_minus_own, // kb - a: business capital minus own capital
    own_minus_business, // a - kb: the owner's net lending, the sign of the owner's own budget
};
// The command-line spelling: "business-minus-own" or "own-minus-business".
const char* owner_capital_name(OwnerCapital term);

// Where the equilibrium loop starts.
enum class StartChoice {
    model,    // the model's own start, model_start_prices()
    given,    // --start-prices W,R,TAX
    previous, // --start-prices previous: the prices at which the latest earlier run of
              // the same program settled; the model's start while none has
};

// The choices that change a model run besides its subsidy.
struct RunSettings {
    OwnerCapital owner_capital = OwnerCapital::business_minus_own;
    double damping = 1.0; // 1: the prices in force are the raw update itself; with
                          // the adaptive rule, where its step starts
    int max_iterations = 1000;
    DampingRule damping_rule = DampingRule::fixed;
    EquilibriumMethod equilibrium = EquilibriumMethod::damped;
    StartChoice start = StartChoice::model;
    Prices start_prices = model_start_prices(); // the start of the loop unless start is previous
};

// The equilibrium loop's own part of the settings.
inline PriceMethod price_method(const RunSettings& settings) {
    return {settings.equilibrium, settings.damping_rule, settings.damping, settings.max_iterations};
}

// 0.7 plus 0.1 accumulated in double while at most 1.0:
// 0.7, 0.7999999999999999, 0.8999999999999999, 0.9999999999999999.
std::vector<double> default_subsidies();

struct ProgramOptions {
    std::vector<double> subsidies = default_subsidies(); // one model run each, in this order
    RunSettings run;
    std::string report_path = "./debug_out.txt";
    std::string results_dir; // empty: no results files
    int threads = 0;         // 0: the OpenMP runtime's default
};
