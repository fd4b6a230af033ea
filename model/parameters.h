// Every parameter of the model that a run may change, by subject, each with its
// default (the calibration) in the declaration. Single-precision parameters stay
// float, so that they widen where they meet a double exactly as the formulas
// say; the consumption scale, the college cost, the pension scale, the aid schedule, the welfare shift
// and the tolerances are double as the formulas use them; counts are int.
// Each member has one row in the parameter table (model/parameter_rows.cpp) with
// its name, meaning, unit, valid range and the source of its default; the page
// docs/parameters.md lists them. The model's shape (periods, grid sizes, codes)
// stays in model/constants.h.
#pragma once

#include <array>

#include "model/shape.h"

struct Preferences {
    float risk_aversion = 1.5f;
    float discount_factor = 0.815f;
    float altruism_weight = 0.006f;
    float taste_sd_non_incorp = 0.0009f;
    float taste_sd_incorp = 0.0005f;
    float taste_sd_college = 0.1f;
    float taste_sd_elite = 0.1f;
    double consumption_scale = 1.0; // s of u(s*c): a double, set to many digits by the welfare experiments
};

// EM as an employee, UB as the owner of an unincorporated business, IB of an incorporated one.
struct Abilities {
    float sd_employee = 0.35f;
    float sd_non_incorp = 0.35f;
    float sd_incorp = 0.35f;
    float mean_employee = 0.0f;
    float mean_non_incorp = 0.0f;
    float mean_incorp = 0.0f;
    float persistence_employee = 0.6f;
    float persistence_non_incorp = 0.1f;
    float persistence_incorp = 0.4f;
    float grid_range = 2.0f;
};

struct Earnings {
    float experience_linear = 0.3f;
    float experience_quadratic = -0.03f;
    float wage_shock_sd = 0.75f;
    float shock_grid_range = 2.0f;
};

struct Business {
    float productivity_non_incorp = 20.0f;
    float productivity_incorp = 4.1f;
    float capital_share_non_incorp = 0.6f;
    float capital_share_incorp = 0.7f;
    float spillover_non_incorp = 0.0f;
    float spillover_incorp = 0.1f;
    float shock_sd_non_incorp = 0.58f;
    float shock_sd_incorp = 0.75f;
    float entry_cost_incorp = 50000.0f;
    float borrowing_limit = 1.22f;
    float depreciation = 0.2661f;
};

struct Education {
    float college_premium_employee = 0.31f;
    float college_premium_non_incorp = 0.28f;
    float college_premium_incorp = 0.28f;
    float elite_premium_employee = 0.5f;
    float elite_premium_non_incorp = 0.43f;
    float elite_premium_incorp = 0.56f;
    double college_cost = 51044.0;
    float elite_tuition = 132184.0f;
    int lowest_college_ability = 1;
    int lowest_elite_ability = 2;
};

// The need-based grant of a school: g = base - (family capital/1000 - wealth_centre)*wealth_slope,
// less low_ability_cut for EM index <= low_ability_index, plus high_ability_bonus for EM index
// >= high_ability_index, then (g*scale)*periods, never below 0.
struct CollegeAid {
    double base_college = 7266.0;
    double base_elite = 12440.0;
    double wealth_centre = 154.756;
    double wealth_slope = 26.56;
    double low_ability_cut = 6082.0;
    int low_ability_index = 1;
    double high_ability_bonus = 5626.0;
    int high_ability_index = 5;
    double scale = 1.222;
    double periods = 4.0;
};

struct Retirement {
    float pension_replacement = 0.4f;
    double pension_scale = 1.6803465684853656;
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
    std::array<float, ABI> family_wealth_intercept = {10.13f, 10.59f, 10.8f, 10.73f, 10.64f, 11.05f, 11.13f};
    float family_wealth_elasticity = 0.085f;
    float family_wealth_sd = 1.32f;
};

struct Production {
    float capital_share = 0.2456f;
    float productivity = 2186.33f;
};

struct Welfare {
    double shift = 10.133;
};

struct Simulation {
    int population = 6000;
    // Added to every random stream's base seed; 0 draws the calibrated population.
    int seed_offset = 0;
};

struct Equilibrium {
    // The update the loop starts from (the report's W2, R2, TAX2 before the first iteration).
    float start_wage = 21000.0f;
    float start_interest_rate = 0.217f;
    float start_tax_rate = 0.0f;
    double wage_tolerance = 21.0;
    double interest_tolerance = 0.00021699999272823333;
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
