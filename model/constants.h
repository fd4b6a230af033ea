// Every parameter of the model. Counts are int or short, the capital grid is
// double, every other scalar and every table is single precision: a float
// constant that meets a double enters widened (BETA is 0.8149999976158142).
// The numbers of the formulas that have no name of their own in the model's
// description follow at the end, double or int as the formulas use them.
// Namespace-scope constexpr gives each unit its own read-only copy.
//
// A constant marked "used by no formula" belongs to the model's list but enters
// no computation: changing it changes no result.
#pragma once

// Sizes, periods and codes
constexpr int ITER = 1;                // solve passes per equilibrium iteration; the outermost slot of every array
constexpr int num_id = 6000;           // simulated people per generation
constexpr short AGE = 17;              // periods 0..16, printed ages 20..100
constexpr short RETIRE_AGE = 9;        // first retirement period (age 65); 0..8 are the working periods
constexpr short VIVOS_AGE = 6;         // the transfer period (age 50): a parent may give to its child
constexpr short SCHOOL_AGE = 0;        // used by no formula
constexpr short EDU = 3;               // education levels
constexpr short NO_COLLEGE = 0;
constexpr short COLLEGE = 1;
constexpr short ELITE = 2;             // elite college
constexpr short CAREER_CHOICES = 3;
constexpr short WORKER = 0;            // employee
constexpr short NON_INCORP = 1;        // owner of an unincorporated business
constexpr short INCORP = 2;            // owner of an incorporated business
constexpr short RETIRE = 0;            // the pension in a retirement period; the business codes stay 1 and 2
constexpr short EXP_BUS_TYPE = 2;      // values of the working ages' business-history flag; used by no formula
                                       // (the stored INCORP slots, entered and continued, stand for them)
constexpr short EXP_BUS_TYPE_RETIRE = 3; // business type carried into retirement: none, NON_INCORP, INCORP
constexpr short CAP = 67;              // capital grid points
constexpr double CAP_STEP = 10000.0;
constexpr double CAP_MIN = -60000.0;   // the lowest point, a debt
constexpr double CAP_MAX = 600000.0;   // point i is CAP_MIN + i*CAP_STEP, i = 0..66
constexpr int ABI = 7;                 // points of each ability grid
constexpr float RANGE_ABI = 2.0f;      // half-width of an ability grid in standard deviations
constexpr int SHOCK = 7;               // points of each shock grid
constexpr float RANGE_SHOCK = 2.0f;    // half-width of a shock grid in standard deviations

// Abilities and their inheritance: EM as an employee, UB as the owner of an
// unincorporated business, IB of an incorporated one.
constexpr float ABI_EM_STD = 0.35f; // also the deviation of the child's EM innovation
constexpr float ABI_UB_STD = 0.35f;
constexpr float ABI_IB_STD = 0.35f;
constexpr float THETA_EM = 0.6f; // persistence from parent to child
constexpr float THETA_UB = 0.1f;
constexpr float THETA_IB = 0.4f;
constexpr float ABI_EM_MEAN = 0.0f; // means of the first generation's draws
constexpr float ABI_UB_MEAN = 0.0f;
constexpr float ABI_IB_MEAN = 0.0f;

// Education: premiums on log ability
constexpr float COLLEGE_HC_EM = 0.31f;
constexpr float ELITE_HC_EM = 0.5f;
constexpr float COLLEGE_HC_UB = 0.28f;
constexpr float ELITE_HC_UB = 0.43f;
constexpr float COLLEGE_HC_IB = 0.28f;
constexpr float ELITE_HC_IB = 0.56f;
constexpr float ELITE_BAR = -100.0f;              // used by no formula (the admission bars are below)
constexpr float ELITE_TUITION[1] = {132184.0f};   // the elite tuition; not subsidised

// Earnings, business and preferences
constexpr float W = 21000.0f;          // equal to the starting wage; used by no formula
constexpr float ALPHA_1 = 0.3f;        // experience profile of log earnings: ALPHA_1*x + ALPHA_2*x^2
constexpr float ALPHA_2 = -0.03f;
constexpr float ALPHA_3 = 0.0f;        // used by no formula
constexpr float ALPHA_4 = 0.0f;        // used by no formula
constexpr float W_STD = 0.75f;         // employee earnings shock
constexpr float N_STD = 0.58f;         // NON_INCORP productivity shock
constexpr float I_STD = 0.75f;         // INCORP productivity shock
constexpr float CONSUMP_N_STD = 0.0009f; // taste shock added to the value of NON_INCORP
constexpr float CONSUMP_I_STD = 0.0005f; // taste shock added to the value of INCORP
constexpr float CONSUMP_C_STD = 0.1f;    // taste shock added to the value of COLLEGE
constexpr float CONSUMP_E_STD = 0.1f;    // taste shock added to the value of ELITE
constexpr float PROD_N = 20.0f;        // productivity level of a NON_INCORP business
constexpr float PROD_I = 4.1f;         // productivity level of an INCORP business
constexpr float NU_UB = 0.6f;          // capital exponent of NON_INCORP output
constexpr float NU_IB = 0.7f;          // capital exponent of INCORP output
constexpr float RHO_UB = 0.0f;         // exponent of the earnings potential in NON_INCORP productivity
constexpr float RHO_IB = 0.1f;         // exponent of the earnings potential in INCORP productivity
constexpr float I_CAP_CONSTRAINT = 0.0f; // used by no formula
constexpr float I_COST = 50000.0f;     // entry cost of an INCORP business
constexpr float N_COST = 0.0f;         // used by no formula
constexpr float CONSUMPTION_N = 0.0f;  // used by no formula
constexpr float CONSUMPTION_I = 0.0f;  // used by no formula
constexpr float CONSUMPTION_COLLEGE = 0.0f; // used by no formula
constexpr float CONSUMPTION_ELITE = 0.0f;   // used by no formula
constexpr float TRAN_COST_N = 0.0f;    // used by no formula
constexpr float TRAN_COST_I = 0.0f;    // used by no formula
constexpr float LAMBDA_C = 10000.0f;   // used by no formula
constexpr float LAMBDA_E = 1.22f;      // business capital may reach (1 + LAMBDA_E) times own capital
constexpr float SIGMA = 1.5f;          // relative risk aversion
constexpr float P = 0.4f;              // pension replacement factor on the wage
constexpr float BETA = 0.815f;         // discount factor per period
constexpr float R = 0.217f;            // equal to the starting interest rate; used by no formula
constexpr float DELTA = 0.2661f;       // depreciation of business capital per period
constexpr float OMEGA = 0.006f;        // weight of the child's value in the parent's transfer choice

// Survival, initial wealth and aggregate production
constexpr float ZETA[8] = {0.95f, 0.93f, 0.89f, 0.83f, 0.73f, 0.57f, 0.38f, 0.0f}; // survival, periods 9..16
// Percentages of a newborn's initial-capital bracket, one row per EM ability index.
constexpr float K_CON_DIST[7][15] = {
    {32.97f, 54.59f, 3.24f, 2.16f, 1.08f, 0.0f, 0.54f, 1.08f, 0.0f, 0.54f, 0.54f, 1.62f, 0.54f, 0.54f, 0.54f},
    {17.55f, 53.72f, 9.04f, 3.19f, 4.79f, 1.6f, 1.6f, 2.13f, 0.53f, 2.13f, 0.53f, 0.53f, 0.53f, 1.06f, 1.06f},
    {11.83f, 62.9f, 6.45f, 5.38f, 3.23f, 3.76f, 1.61f, 0.54f, 1.08f, 0.0f, 0.0f, 0.54f, 0.54f, 1.08f, 1.08f},
    {15.18f, 57.59f, 11.52f, 3.14f, 4.19f, 2.09f, 1.57f, 0.0f, 0.0f, 0.0f, 0.0f, 2.09f, 1.57f, 0.0f, 1.05f},
    {10.47f, 59.16f, 13.09f, 5.24f, 4.19f, 3.14f, 0.52f, 0.0f, 0.52f, 0.52f, 0.52f, 0.0f, 0.52f, 1.05f, 1.05f},
    {7.58f, 50.51f, 15.66f, 6.57f, 7.07f, 3.03f, 1.01f, 0.51f, 2.02f, 2.02f, 0.51f, 2.02f, 0.51f, 1.01f, 0.0f},
    {9.44f, 55.0f, 15.0f, 5.0f, 3.89f, 1.67f, 1.11f, 1.67f, 2.22f, 1.11f, 0.56f, 1.67f, 1.11f, 0.0f, 0.56f},
};
constexpr float COEF_K[1] = {0.085f}; // elasticity of family wealth in own positive initial capital
constexpr float COEF_ABI[7] = {10.13f, 10.59f, 10.8f, 10.73f, 10.64f, 11.05f, 11.13f}; // log family wealth by EM index
constexpr float K_FAM_STD = 1.32f;    // deviation of the normal term of log family wealth
constexpr float TAX_ORIGINAL = 0.0f;  // equal to the starting tax rate; used by no formula
constexpr float W_ORIGINAL = 21000.0f; // equal to the starting wage; used by no formula
constexpr float R_ORIGINAL = 0.217f;  // the starting interest rate
constexpr float PROD_ALPHA = 0.2456f; // capital share of aggregate production
constexpr float PROD_A = 2186.33f;    // level of aggregate production

// Cost of a COLLEGE education; the run's subsidy is the publicly paid share of it.
constexpr double COLLEGE_COST = 51044.0;

// --- The numbers of the formulas, named ---

// Periods: each lasts five years (annual amounts times 5 are period amounts);
// period p is printed as age 5p + 20.
constexpr int YEARS_PER_PERIOD = 5;
constexpr int FIRST_PRINTED_AGE = 20;

// The pension is PENSION_FACTOR * (w*P) * (a person's period earnings index).
constexpr double PENSION_FACTOR = 1.6803465684853656;

// The need-based college grant of each school from its base:
//   g = base - (family capital/AID_WEALTH_UNIT - AID_WEALTH_PIVOT)*AID_PER_WEALTH_UNIT,
//   less AID_LOW_ABILITY_CUT for EM index <= AID_LOW_ABILITY_LAST_INDEX,
//   plus AID_HIGH_ABILITY_BONUS for EM index >= AID_HIGH_ABILITY_FIRST_INDEX,
//   then (g*AID_SCALE)*AID_TIMES, and never below 0.
constexpr double COLLEGE_AID_BASE = 7266.0;
constexpr double ELITE_AID_BASE = 12440.0;
constexpr double AID_WEALTH_UNIT = 1000.0;   // family capital counted in thousands
constexpr double AID_WEALTH_PIVOT = 154.756; // thousands of family capital at which the base is granted
constexpr double AID_PER_WEALTH_UNIT = 26.56; // less grant per thousand of family capital above the pivot
constexpr double AID_LOW_ABILITY_CUT = 6082.0;
constexpr int AID_LOW_ABILITY_LAST_INDEX = 1;
constexpr double AID_HIGH_ABILITY_BONUS = 5626.0;
constexpr int AID_HIGH_ABILITY_FIRST_INDEX = 5;
constexpr double AID_SCALE = 1.222;
constexpr double AID_TIMES = 4.0;

// Admission is by employee ability alone: the lowest EM ability index admitted to each school.
constexpr int LOWEST_COLLEGE_EM_INDEX = 1;
constexpr int LOWEST_ELITE_EM_INDEX = 2;

// Welfare is the mean schooling value of the first generation less this shift.
constexpr double WELFARE_SHIFT = 10.133;

// The equilibrium loop's first iteration takes these prices as they are (the model's
// own start, MODEL_START_PRICES), and the loop settles when no price moves by more
// than its tolerance.
constexpr double START_WAGE = 21000.0;
constexpr double START_INTEREST_RATE = static_cast<double>(R_ORIGINAL); // 0.21699999272823334
constexpr double START_TAX_RATE = 0.0;
constexpr double WAGE_TOLERANCE = 21.0;
constexpr double INTEREST_TOLERANCE = 0.001 * static_cast<double>(R_ORIGINAL); // 0.00021699999272823333
constexpr double TAX_TOLERANCE = 0.0001;

// The first generation's draws start from these seeds in every simulation: the
// ability engine, the C library's rand (initial capital and survival) and the
// seed variable of its normal draws; the second generation's normal draws have their own.
constexpr unsigned GEN1_ABILITY_SEED = 1;
constexpr unsigned GEN1_RAND_SEED = 1;
constexpr int GEN1_NORMAL_SEED = 1987;
constexpr int GEN2_NORMAL_SEED = 2;
// rand()/RAND_TOP maps the C library's draws 0..2147483647 onto [0, 1].
constexpr double RAND_TOP = 2147483647.0;

// The capital index of each initial-capital bracket (the columns of K_CON_DIST):
// 0 to 100000 in steps of 10000, then 130000, 180000, 230000 and 290000.
constexpr int INITIAL_CAPITAL_BRACKETS = 15;
constexpr int INITIAL_CAPITAL_INDEX[INITIAL_CAPITAL_BRACKETS] = {6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 19, 24, 29, 35};
