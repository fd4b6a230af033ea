// Every parameter of the model. Counts are int or short, the capital grid is
// double, every other scalar and every table is single precision: a float
// constant that meets a double enters widened (BETA is 0.8149999976158142).
// Namespace-scope constexpr gives each unit its own read-only copy.
#pragma once

// Sizes, periods and codes
constexpr int ITER = 1;
constexpr int num_id = 6000;
constexpr short AGE = 17;
constexpr short RETIRE_AGE = 9;
constexpr short VIVOS_AGE = 6;
constexpr short SCHOOL_AGE = 0;
constexpr short EDU = 3;
constexpr short NO_COLLEGE = 0;
constexpr short COLLEGE = 1;
constexpr short ELITE = 2;
constexpr short CAREER_CHOICES = 3;
constexpr short WORKER = 0;
constexpr short NON_INCORP = 1;
constexpr short INCORP = 2;
constexpr short RETIRE = 0;
constexpr short EXP_BUS_TYPE = 2;
constexpr short EXP_BUS_TYPE_RETIRE = 3;
constexpr short CAP = 67;
constexpr double CAP_STEP = 10000.0;
constexpr double CAP_MIN = -60000.0;
constexpr double CAP_MAX = 600000.0;
constexpr int ABI = 7;
constexpr float RANGE_ABI = 2.0f;
constexpr int SHOCK = 7;
constexpr float RANGE_SHOCK = 2.0f;

// Abilities and their inheritance
constexpr float ABI_EM_STD = 0.35f;
constexpr float ABI_UB_STD = 0.35f;
constexpr float ABI_IB_STD = 0.35f;
constexpr float THETA_EM = 0.6f;
constexpr float THETA_UB = 0.1f;
constexpr float THETA_IB = 0.4f;
constexpr float ABI_EM_MEAN = 0.0f;
constexpr float ABI_UB_MEAN = 0.0f;
constexpr float ABI_IB_MEAN = 0.0f;

// Education
constexpr float COLLEGE_HC_EM = 0.31f;
constexpr float ELITE_HC_EM = 0.5f;
constexpr float COLLEGE_HC_UB = 0.28f;
constexpr float ELITE_HC_UB = 0.43f;
constexpr float COLLEGE_HC_IB = 0.28f;
constexpr float ELITE_HC_IB = 0.56f;
constexpr float ELITE_BAR = -100.0f;
constexpr float ELITE_TUITION[1] = {132184.0f};

// Earnings, business and preferences
constexpr float W = 21000.0f;
constexpr float ALPHA_1 = 0.3f;
constexpr float ALPHA_2 = -0.03f;
constexpr float ALPHA_3 = 0.0f;
constexpr float ALPHA_4 = 0.0f;
constexpr float W_STD = 0.75f;
constexpr float N_STD = 0.58f;
constexpr float I_STD = 0.75f;
constexpr float CONSUMP_N_STD = 0.0009f;
constexpr float CONSUMP_I_STD = 0.0005f;
constexpr float CONSUMP_C_STD = 0.1f;
constexpr float CONSUMP_E_STD = 0.1f;
constexpr float PROD_N = 20.0f;
constexpr float PROD_I = 4.1f;
constexpr float NU_UB = 0.6f;
constexpr float NU_IB = 0.7f;
constexpr float RHO_UB = 0.0f;
constexpr float RHO_IB = 0.1f;
constexpr float I_CAP_CONSTRAINT = 0.0f;
constexpr float I_COST = 50000.0f;
constexpr float N_COST = 0.0f;
constexpr float CONSUMPTION_N = 0.0f;
constexpr float CONSUMPTION_I = 0.0f;
constexpr float CONSUMPTION_COLLEGE = 0.0f;
constexpr float CONSUMPTION_ELITE = 0.0f;
constexpr float TRAN_COST_N = 0.0f;
constexpr float TRAN_COST_I = 0.0f;
constexpr float LAMBDA_C = 10000.0f;
constexpr float LAMBDA_E = 1.22f;
constexpr float SIGMA = 1.5f;
constexpr float P = 0.4f;
constexpr float BETA = 0.815f;
constexpr float R = 0.217f;
constexpr float DELTA = 0.2661f;
constexpr float OMEGA = 0.006f;

// Survival, initial wealth and aggregate production
constexpr float ZETA[8] = {0.95f, 0.93f, 0.89f, 0.83f, 0.73f, 0.57f, 0.38f, 0.0f};
constexpr float K_CON_DIST[7][15] = {
    {32.97f, 54.59f, 3.24f, 2.16f, 1.08f, 0.0f, 0.54f, 1.08f, 0.0f, 0.54f, 0.54f, 1.62f, 0.54f, 0.54f, 0.54f},
    {17.55f, 53.72f, 9.04f, 3.19f, 4.79f, 1.6f, 1.6f, 2.13f, 0.53f, 2.13f, 0.53f, 0.53f, 0.53f, 1.06f, 1.06f},
    {11.83f, 62.9f, 6.45f, 5.38f, 3.23f, 3.76f, 1.61f, 0.54f, 1.08f, 0.0f, 0.0f, 0.54f, 0.54f, 1.08f, 1.08f},
    {15.18f, 57.59f, 11.52f, 3.14f, 4.19f, 2.09f, 1.57f, 0.0f, 0.0f, 0.0f, 0.0f, 2.09f, 1.57f, 0.0f, 1.05f},
    {10.47f, 59.16f, 13.09f, 5.24f, 4.19f, 3.14f, 0.52f, 0.0f, 0.52f, 0.52f, 0.52f, 0.0f, 0.52f, 1.05f, 1.05f},
    {7.58f, 50.51f, 15.66f, 6.57f, 7.07f, 3.03f, 1.01f, 0.51f, 2.02f, 2.02f, 0.51f, 2.02f, 0.51f, 1.01f, 0.0f},
    {9.44f, 55.0f, 15.0f, 5.0f, 3.89f, 1.67f, 1.11f, 1.67f, 2.22f, 1.11f, 0.56f, 1.67f, 1.11f, 0.0f, 0.56f},
};
constexpr float COEF_K[1] = {0.085f};
constexpr float COEF_ABI[7] = {10.13f, 10.59f, 10.8f, 10.73f, 10.64f, 11.05f, 11.13f};
constexpr float K_FAM_STD = 1.32f;
constexpr float TAX_ORIGINAL = 0.0f;
constexpr float W_ORIGINAL = 21000.0f;
constexpr float R_ORIGINAL = 0.217f;
constexpr float PROD_ALPHA = 0.2456f;
constexpr float PROD_A = 2186.33f;

// Cost of a COLLEGE education; the run's subsidy is the publicly paid share of it.
constexpr double COLLEGE_COST = 51044.0;
