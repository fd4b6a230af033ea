// One model: its parameters and everything derived from them once, before
// anything is solved, in the precision and order the formulas use: the grids,
// probabilities and parent-to-child tables, the utility, the business kinds,
// the discount factors, the production constants, the seeds, the start of the
// equilibrium loop and its tolerances. Every stage reads a const Model; nothing
// of it is global, so models of different parameters can live side by side.
#pragma once

#include "model/crra_utility.h"
#include "model/parameters.h"
#include "model/prices.h"
#include "model/shock_processes.h"

enum class AbilityKind { EM, UB, IB };

// The constants of one kind of business.
struct BusinessKind {
    AbilityKind ability;
    float level;    // productivity level
    float rho;      // spill-over exponent of the earnings potential
    float nu;       // capital share
    float exponent; // 1/(nu - 1), formed in single precision
};

// The largest difference of each price between its update and the prices in
// force at which the equilibrium loop settles.
struct PriceTolerances {
    double wage, interest_rate, tax_rate;
};

struct Model {
    Parameters parameters;
    ShockProcesses sp;
    CrraUtility utility;
    ConsumptionScale consumption; // preferences.consumption_scale in the utility
    BusinessKind non_incorp, incorp;
    // By ability kind (EM, UB, IB): the premiums of COLLEGE and ELITE on log ability.
    float college_premium[3], elite_premium[3];
    double discount; // the discount factor, widened
    // The discount of retirement period p's continuation, survival[p - 9]*discount
    // formed in single precision and widened; the last period has none.
    double retirement_discount[RETIRE_PERIODS - 1];
    double depreciation;           // widened
    double one_minus_depreciation; // 1 - depreciation in double: the undepreciated share
    double one_plus_borrowing;     // 1 + borrowing limit in double
    // pow(capital_level(k) * one_plus_borrowing, nu) by capital level k: the output power of a
    // business financed up to its borrowing limit, of NON_INCORP (0) and INCORP (1); formed
    // once here, since it depends on neither the cell nor the period nor the prices
    double limit_power[2][CAP];
    double altruism;               // widened
    // Aggregate production: A widened, 1 - alpha in single precision, alpha widened, A*alpha in single precision.
    double production_level, labour_share, capital_share, capital_factor;
    int initial_capital_index[INITIAL_CAPITAL_BRACKETS]; // the grid index of each bracket's capital
    // The random streams' seeds: the ability engine, the C library's rand, and the
    // normal draws of the first and of the second generation.
    unsigned ability_seed, rand_seed;
    int gen1_normal_seed, gen2_normal_seed;
    Prices start;               // the update the equilibrium loop starts from
    PriceTolerances tolerances;
};

// parameters must hold (parameters_problem is empty); throws std::invalid_argument otherwise.
Model build_model(const Parameters& parameters);
// The start of the equilibrium loop of a parameter set: its start prices widened (Model::start).
Prices start_of(const Parameters& parameters);
// The tolerances of its convergence tests (Model::tolerances).
PriceTolerances tolerances_of(const Parameters& parameters);
