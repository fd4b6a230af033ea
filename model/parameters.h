// Every parameter of the model that a run may change, by subject, each with its
// default (the calibration) in the declaration. Single-precision parameters stay
// float, so that they widen where they meet a double exactly as the formulas
// say; the consumption scale, the college cost, the pension scale, the aid schedule, the welfare shift
// and the tolerances are double as the formulas use them; counts are int.
// The names, meanings, units and valid ranges are in model/parameter_table.h;
// the model's shape (periods, grid sizes, codes) stays in model/constants.h.
#pragma once

#include <array>

#include "model/shape.h"

struct Preferences {
    float risk_aversion = 1.5f;           // SIGMA; 1 is log utility
    float discount_factor = 0.815f;       // BETA, per period
    float altruism_weight = 0.006f;       // OMEGA: the child's schooling value in the parent's transfer choice
    float taste_sd_non_incorp = 0.0009f;  // CONSUMP_N_STD
    float taste_sd_incorp = 0.0005f;      // CONSUMP_I_STD
    float taste_sd_college = 0.1f;        // CONSUMP_C_STD
    float taste_sd_elite = 0.1f;          // CONSUMP_E_STD
    // s in the period utility u(s*c): every consumption of every date and state scaled
    // alike; 1 is the calibration (the welfare experiments' re-optimised equivalent varies it)
    double consumption_scale = 1.0;
};

// EM as an employee, UB as the owner of an unincorporated business, IB of an incorporated one.
struct Abilities {
    float sd_employee = 0.35f;            // ABI_EM_STD; also the deviation of the child's innovation
    float sd_non_incorp = 0.35f;          // ABI_UB_STD
    float sd_incorp = 0.35f;              // ABI_IB_STD
    float mean_employee = 0.0f;           // ABI_EM_MEAN, of the first generation's draws
    float mean_non_incorp = 0.0f;         // ABI_UB_MEAN
    float mean_incorp = 0.0f;             // ABI_IB_MEAN
    float persistence_employee = 0.6f;    // THETA_EM, from parent to child
    float persistence_non_incorp = 0.1f;  // THETA_UB
    float persistence_incorp = 0.4f;      // THETA_IB
    float grid_range = 2.0f;              // RANGE_ABI: half-width of an ability grid in deviations
};

struct Earnings {
    float experience_linear = 0.3f;       // ALPHA_1 of the profile ALPHA_1*x + ALPHA_2*x^2
    float experience_quadratic = -0.03f;  // ALPHA_2
    float wage_shock_sd = 0.75f;          // W_STD
    float shock_grid_range = 2.0f;        // RANGE_SHOCK: half-width of every shock grid in deviations
};

struct Business {
    float productivity_non_incorp = 20.0f;  // PROD_N
    float productivity_incorp = 4.1f;       // PROD_I
    float capital_share_non_incorp = 0.6f;  // NU_UB
    float capital_share_incorp = 0.7f;      // NU_IB
    float spillover_non_incorp = 0.0f;      // RHO_UB: exponent of the earnings potential
    float spillover_incorp = 0.1f;          // RHO_IB
    float shock_sd_non_incorp = 0.58f;      // N_STD
    float shock_sd_incorp = 0.75f;          // I_STD
    float entry_cost_incorp = 50000.0f;     // I_COST
    float borrowing_limit = 1.22f;          // LAMBDA_E: business capital up to (1 + it) times own capital
    float depreciation = 0.2661f;           // DELTA, per period
};

struct Education {
    float college_premium_employee = 0.31f;   // COLLEGE_HC_EM, on log ability
    float college_premium_non_incorp = 0.28f; // COLLEGE_HC_UB
    float college_premium_incorp = 0.28f;     // COLLEGE_HC_IB
    float elite_premium_employee = 0.5f;      // ELITE_HC_EM
    float elite_premium_non_incorp = 0.43f;   // ELITE_HC_UB
    float elite_premium_incorp = 0.56f;       // ELITE_HC_IB
    double college_cost = 51044.0;            // COLLEGE_COST; the subsidy is the publicly paid share of it
    float elite_tuition = 132184.0f;          // ELITE_TUITION[0]; not subsidised
    int lowest_college_ability = 1;           // the lowest EM ability index admitted to COLLEGE
    int lowest_elite_ability = 2;             // ... and to ELITE
};

// The need-based grant of a school: g = base - (family capital/1000 - wealth_centre)*wealth_slope,
// less low_ability_cut for EM index <= low_ability_index, plus high_ability_bonus for EM index
// >= high_ability_index, then (g*scale)*periods, never below 0.
struct CollegeAid {
    double base_college = 7266.0;
    double base_elite = 12440.0;
    double wealth_centre = 154.756;  // thousands of family capital at which the base is granted
    double wealth_slope = 26.56;     // less grant per thousand of family capital above the centre
    double low_ability_cut = 6082.0;
    int low_ability_index = 1;
    double high_ability_bonus = 5626.0;
    int high_ability_index = 5;
    double scale = 1.222;
    double periods = 4.0;
};

struct Retirement {
    float pension_replacement = 0.4f;         // P, on the wage
    double pension_scale = 1.6803465684853656; // the pension is scale*(w*P) times the earnings index
    // ZETA: survival probability of retirement periods 9..16; it discounts the
    // continuation of period p and decides who lives through period p.
    std::array<float, RETIRE_PERIODS> survival = {0.95f, 0.93f, 0.89f, 0.83f, 0.73f, 0.57f, 0.38f, 0.0f};
};

using BracketShares = std::array<std::array<float, INITIAL_CAPITAL_BRACKETS>, ABI>;

struct InitialWealth {
    // K_CON_DIST: percentages of a newborn's initial-capital bracket, one row per EM ability index.
    BracketShares bracket_shares = {{
        {32.97f, 54.59f, 3.24f, 2.16f, 1.08f, 0.0f, 0.54f, 1.08f, 0.0f, 0.54f, 0.54f, 1.62f, 0.54f, 0.54f, 0.54f},
        {17.55f, 53.72f, 9.04f, 3.19f, 4.79f, 1.6f, 1.6f, 2.13f, 0.53f, 2.13f, 0.53f, 0.53f, 0.53f, 1.06f, 1.06f},
        {11.83f, 62.9f, 6.45f, 5.38f, 3.23f, 3.76f, 1.61f, 0.54f, 1.08f, 0.0f, 0.0f, 0.54f, 0.54f, 1.08f, 1.08f},
        {15.18f, 57.59f, 11.52f, 3.14f, 4.19f, 2.09f, 1.57f, 0.0f, 0.0f, 0.0f, 0.0f, 2.09f, 1.57f, 0.0f, 1.05f},
        {10.47f, 59.16f, 13.09f, 5.24f, 4.19f, 3.14f, 0.52f, 0.0f, 0.52f, 0.52f, 0.52f, 0.0f, 0.52f, 1.05f, 1.05f},
        {7.58f, 50.51f, 15.66f, 6.57f, 7.07f, 3.03f, 1.01f, 0.51f, 2.02f, 2.02f, 0.51f, 2.02f, 0.51f, 1.01f, 0.0f},
        {9.44f, 55.0f, 15.0f, 5.0f, 3.89f, 1.67f, 1.11f, 1.67f, 2.22f, 1.11f, 0.56f, 1.67f, 1.11f, 0.0f, 0.56f},
    }};
    // The capital of each bracket, a grid amount.
    std::array<int, INITIAL_CAPITAL_BRACKETS> bracket_capital = {
        0, 10000, 20000, 30000, 40000, 50000, 60000, 70000, 80000, 90000, 100000, 130000, 180000, 230000, 290000};
    std::array<float, ABI> family_wealth_intercept = {10.13f, 10.59f, 10.8f, 10.73f, 10.64f, 11.05f, 11.13f}; // COEF_ABI
    float family_wealth_elasticity = 0.085f; // COEF_K[0], in own positive initial capital
    float family_wealth_sd = 1.32f;          // K_FAM_STD
};

struct Production {
    float capital_share = 0.2456f; // PROD_ALPHA
    float productivity = 2186.33f; // PROD_A
};

struct Welfare {
    double shift = 10.133; // welfare is the mean schooling value less this
};

struct Simulation {
    int population = 6000; // num_id, per generation
    // Added to every random stream's base seed; 0 draws the calibrated population.
    int seed_offset = 0;
};

struct Equilibrium {
    // The update the loop starts from (the report's W2, R2, TAX2 before the first iteration).
    float start_wage = 21000.0f;        // W_ORIGINAL
    float start_interest_rate = 0.217f; // R_ORIGINAL, widened: 0.21699999272823334
    float start_tax_rate = 0.0f;        // TAX_ORIGINAL
    double wage_tolerance = 21.0;
    double interest_tolerance = 0.00021699999272823333; // 0.001 times the widened start rate
    double tax_tolerance = 0.0001;
};

struct Parameters {
    Preferences preferences;
    Abilities abilities;
    Earnings earnings;
    Business business;
    Education education;
    CollegeAid college_aid;
    Retirement retirement;
    InitialWealth initial_wealth;
    Production production;
    Welfare welfare;
    Simulation simulation;
    Equilibrium equilibrium;
};

// The largest population: every count of people and person-periods then fits an int.
constexpr int MAX_POPULATION = 10000000;
