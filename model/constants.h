// The model's compile-time constants: its shape (periods, grid sizes, codes,
// the capital grid), the numbers its formulas fix (the period length, the base
// seeds), and the calibration's constants that no formula uses. Every model
// parameter a run may change is in model/parameters.h, with its default.
// Counts are int or short, the capital grid is double; namespace-scope
// constexpr gives each unit its own read-only copy.
#pragma once

// Sizes, periods and codes
constexpr int ITER = 1;                // solve passes per equilibrium iteration; the outermost slot of every array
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
constexpr int SHOCK = 7;               // points of each shock grid
constexpr int INITIAL_CAPITAL_BRACKETS = 15; // brackets of a newborn's initial capital

// Constants of the calibration that enter no formula; they are not parameters.
constexpr float ELITE_BAR = -100.0f;        // used by no formula (the admission bars are parameters)
constexpr float W = 21000.0f;               // equal to the default starting wage; used by no formula
constexpr float ALPHA_3 = 0.0f;             // used by no formula
constexpr float ALPHA_4 = 0.0f;             // used by no formula
constexpr float I_CAP_CONSTRAINT = 0.0f;    // used by no formula
constexpr float N_COST = 0.0f;              // used by no formula
constexpr float CONSUMPTION_N = 0.0f;       // used by no formula
constexpr float CONSUMPTION_I = 0.0f;       // used by no formula
constexpr float CONSUMPTION_COLLEGE = 0.0f; // used by no formula
constexpr float CONSUMPTION_ELITE = 0.0f;   // used by no formula
constexpr float TRAN_COST_N = 0.0f;         // used by no formula
constexpr float TRAN_COST_I = 0.0f;         // used by no formula
constexpr float LAMBDA_C = 10000.0f;        // used by no formula
constexpr float R = 0.217f;                 // equal to the default starting interest rate; used by no formula

// --- The numbers of the formulas, named ---

// Periods: each lasts five years (annual amounts times 5 are period amounts);
// period p is printed as age 5p + 20.
constexpr int YEARS_PER_PERIOD = 5;
constexpr int FIRST_PRINTED_AGE = 20;

// The college grant's family capital is counted in thousands.
constexpr double AID_WEALTH_UNIT = 1000.0;

// The base seeds of the random streams; the parameter simulation.seed_offset is
// added to each. The first generation's draws start from them in every simulation:
// the ability engine, the C library's rand (initial capital and survival) and the
// seed variable of its normal draws; the second generation's normal draws have their own.
constexpr unsigned GEN1_ABILITY_SEED = 1;
constexpr unsigned GEN1_RAND_SEED = 1;
constexpr int GEN1_NORMAL_SEED = 1987;
constexpr int GEN2_NORMAL_SEED = 2;
// rand()/RAND_TOP maps the C library's draws 0..2147483647 onto [0, 1].
constexpr double RAND_TOP = 2147483647.0;
