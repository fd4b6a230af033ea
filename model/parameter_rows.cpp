// The parameter table's rows (model/parameter_table.h): one per member of the
// record (model/parameters.h), in the order of the parameter file. A row names its
// table and key once, as the record's group and member, and gives the valid range,
// the meaning, the unit and where the default comes from; the element type, the
// shape and the default itself are the member's own. To add a parameter: a member
// with its default in model/parameters.h, then its row here.
#include "model/parameter_table.h"

#include <type_traits>

namespace {


// Element i of a number, an array or an array of arrays, of element type E.
template <typename E, typename Member>
E* element_of(Member& member, int i) {
    // The shapes are told apart at compile time, and a branch not taken is never instantiated.
    // That is what lets a plain float through: it has no value_type, so the second test would not
    // compile for it. E has to be the innermost number type, as ShapeOf reports it; with any other
    // E the function ends in a compile error instead of returning a pointer of the wrong type.
    if constexpr (std::is_same_v<Member, E>) {
        // A number has a single element, so i plays no part and whatever index is passed gives the
        // same address.
        return &member;
    } else if constexpr (std::is_same_v<typename Member::value_type, E>) {
        // The index is used as it comes, and std::array's operator[] need not test it: for an
        // array of ten the caller must keep i within 0..9.
        return &member[i];
    } else {
        // The inner arrays share one length by their type, so the first one's size holds for each
        // row. It is cast to int because i is an int: dividing by a std::size_t would turn the
        // arithmetic unsigned.
        const int columns = static_cast<int>(member[0].size());
        // The flat index runs along a row before it moves to the next one. With 10 columns, i = 23
        // is row 23 / 10 = 2 and column 23 % 10 = 3. Whoever walks the elements with rows *
        // columns from ShapeOf gets them in this same order.
        return &member[i / columns][i % columns];
    }
}

// Reads a member's element type and shape off its declared type, so that a row cannot disagree
// with the record. This general form takes what the two specialisations below do not match, which
// for the parameters means a plain number: Element is then the type itself.
template <typename Member>
struct ShapeOf {
    using Element = Member;
    // Zero rows mark a number, as opposed to an array of one element, which has rows = 1. Code
    // that counts elements must therefore treat 0 as one value and not as an empty list.
    static constexpr int rows = 0, columns = 0;
};
// Matches a one-dimensional array: std::array<float, 8> gives Element float, 8 rows and 0 columns.
// An array of arrays fits this pattern too, with the inner array as E, and is kept out of it only
// because the next specialisation is the narrower match.
template <typename E, std::size_t N>
struct ShapeOf<std::array<E, N>> {
    using Element = E;
    // Zero columns tell a list from a table with one column, so the element count of a list is
    // rows alone; multiplying by columns here would give 0.
    static constexpr int rows = N, columns = 0;
};
// Matches an array of arrays, and wins over the form above because it is more specialised. Without
// it Element would be the inner array, and the static_assert in field would stop the build. The
// same assertion refuses a third level of nesting, for which E here is still an array.
template <typename E, std::size_t N, std::size_t M>
struct ShapeOf<std::array<std::array<E, N>, M>> {
    using Element = E;
    // The outer length is the rows and the inner one the columns: std::array<std::array<float,
    // 10>, 7> has 7 rows of 10, so element_of accepts flat indices 0 to 69. Swapping the two would
    // leave the count right but describe the table transposed.
    static constexpr int rows = M, columns = N;
};

// Both member pointers are template arguments, not run-time ones, so each parameter gets a
// function of its own with the plain signature E*(Parameters&, int). Its address fits an ordinary
// function pointer in ParameterField, with no captured state to store or own.
template <auto Group, auto Member, typename E>
E* accessor(Parameters& p, int i) {
    // The pointer leads into the caller's record p, not to a copy: writing through it changes that
    // record, and it is valid only as long as p lives. E is named explicitly while element_of
    // deduces the member's own type, which decides between its three branches.
    return element_of<E>((p.*Group).*Member, i);
}

// A field of the member Group.Member; its element type and shape come from the member's type.
template <auto Group, auto Member>
ParameterField field(const char* table, const char* key, ValidRange range, const char* meaning, const char* unit,
                     const char* source) {
    using Type = std::remove_reference_t<decltype(std::declval<Parameters&>().*Group.*Member)>;
    using Element = typename ShapeOf<Type>::Element;
    // The row starts as a float parameter with no accessor, and the branches below complete it.
    // Type has its reference stripped before it reaches ShapeOf, because a reference to an array
    // would match neither specialisation. The three null pointers are the accessors for float,
    // double and int; one of them is set before the row is returned, and the other two stay null.
    ParameterField f{table, key, ElementType::single, ShapeOf<Type>::rows, ShapeOf<Type>::columns, range, meaning, unit,
                     source, nullptr, nullptr, nullptr, true};
    // The element type and the accessor have to agree, since the type tells a reader of the row
    // which pointer may be called. The choice is made with if constexpr because accessor compiles
    // for the member's true element type only: asking for a float accessor of a double member
    // would fail in element_of.
    if constexpr (std::is_same_v<Element, float>) {
        // The type needs no assignment in this branch, as the row was created with
        // ElementType::single.
        f.single_at = accessor<Group, Member, float>;
    } else if constexpr (std::is_same_v<Element, double>) {
        // The type must change along with the pointer: left at single, it would direct a reader to
        // single_at, which is null for this row.
        f.type = ElementType::double_precision;
        f.double_at = accessor<Group, Member, double>;
    } else {
        // Element is a template parameter's type, so this is tested only for members that reach
        // this branch. A bool, a long or an unsupported array stops the build here; otherwise the
        // row would be labelled an integer and its accessor would have the wrong type.
        static_assert(std::is_same_v<Element, int>, "parameters are float, double or int");
        f.type = ElementType::integer;
        f.integer_at = accessor<Group, Member, int>;
    }
    // The row is returned by value, but its texts are pointers that are not copied. They must
    // outlive the row, which holds for the string literals and for the names that PARAMETER_ROW
    // makes from its arguments.
    return f;
}

// These constants name a kind of range and nothing more, for the rows that need no bounds of their
// own; whole, below, supplies bounds as well.
const ValidRange FINITE{ValidRange::finite};
// Among its users is the risk aversion, where a value above 0 keeps the exponent 1 - sigma below
// 1, as CrraUtility expects.
const ValidRange POSITIVE{ValidRange::positive};
// Zero is a meaningful setting for the rows that use this: a borrowing limit of 0 makes
// one_plus_borrowing 1, so business capital can reach the owner's own capital and no more.
const ValidRange NON_NEGATIVE{ValidRange::non_negative};
// Used for capital shares, where the ends have to be shut out: build_model forms 1/(nu - 1) for
// each kind of business, which has no finite value at nu = 1.
const ValidRange OPEN_UNIT{ValidRange::open_unit};
const ValidRange DISCOUNT{ValidRange::discount};
// Used for depreciation and the survival probabilities, where the ends make sense: a depreciation
// of 1 leaves an undepreciated share of 0, and a survival of 0 gives the next period no weight in
// retirement_discount.
const ValidRange UNIT{ValidRange::unit};
// Used for the starting tax rate, a share of gross wage earnings: at 1 the whole wage would be
// taken.
const ValidRange BELOW_ONE{ValidRange::below_one};
const ValidRange CORRELATION{ValidRange::correlation};
// The bracket shares are in percent, so a quarter of the newborns is written 25 and not 0.25.
const ValidRange PERCENTAGE{ValidRange::percentage};
// Used for the capital of the initial brackets. build_model turns each amount into a grid index by
// subtracting CAP_MIN and dividing by CAP_STEP, without clamping, so an amount off the grid has to
// be refused before it gets there.
const ValidRange GRID_AMOUNT{ValidRange::grid_amount};
// Both bounds belong to the range. The admission thresholds rely on this: whole(0, ABI) lets in
// ABI itself, one past the last ability index, which admits nobody, while the grant's indices use
// whole(0, ABI - 1) and so stop at a real index. The bounds are long long, the type
// MAX_SEED_OFFSET is computed in.
ValidRange whole(long long low, long long high) { return {ValidRange::whole_numbers, low, high}; }

// A parameter added after parameter sets were hashed and written: at its default it is
// left out of the written file and the canonical form, so that every earlier file,
// hash and run id stays as it was.
ParameterField written_when_changed(ParameterField f) {
    // Only this copy of the row changes, so the wrapper has to enclose the row in the list to have
    // an effect. A consumption scale of 1 is then left out, and one of 1.5 is written. Once sets
    // have been hashed, the default must stay put: the canonical form does not show a left-out
    // value, so a new default would give an old hash a different meaning.
    f.written_at_default = false;
    return f;
}

// The largest seed offset keeps every normal chain's seed (the first generation's
// base 1987) within 1..2147483646, where a chain never reaches 0.
constexpr long long MAX_SEED_OFFSET = 2147483646LL - GEN1_NORMAL_SEED;

} // namespace

// The row of the member key of the group table of Parameters.
#define PARAMETER_ROW(table, key, range, meaning, unit, source) \
    field<&Parameters::table, &decltype(Parameters::table)::key>(#table, #key, range, meaning, unit, source)

// Builds a fresh vector on each call, so a caller that needs the rows often should keep the
// result. Each line names its parameter once: PARAMETER_ROW(business, depreciation, ...) becomes a
// field on &Parameters::business and that group's depreciation, with the texts "business" and
// "depreciation". Renaming a member therefore renames its key in parameter files, and a row whose
// member does not exist fails to compile. A member without a row compiles without complaint, so
// the two lists have to be kept in step by hand.
std::vector<ParameterField> parameter_rows() {
    // A standard deviation of 0 would make every cell probability 0/0 and every
    // grid step 0, so each is > 0; the family-wealth deviation only scales a draw.
    return {
        PARAMETER_ROW(preferences, risk_aversion, POSITIVE,
                      "relative risk aversion of the period utility (c^(1 - sigma) - 1)/(1 - sigma); 1 is log utility",
                      "none",
                      "calibration constant SIGMA"),
        PARAMETER_ROW(preferences, discount_factor, DISCOUNT,
                      "discount factor of the next period's value",
                      "per period",
                      "calibration constant BETA"),
        PARAMETER_ROW(preferences, altruism_weight, NON_NEGATIVE,
                      "weight of the child's schooling value in the parent's transfer choice at age 50",
                      "none",
                      "calibration constant OMEGA"),
        PARAMETER_ROW(preferences, taste_sd_non_incorp, POSITIVE,
                      "standard deviation of the taste shock added to the value of an unincorporated business",
                      "utility",
                      "calibration constant CONSUMP_N_STD"),
        PARAMETER_ROW(preferences, taste_sd_incorp, POSITIVE,
                      "standard deviation of the taste shock added to the value of an incorporated business",
                      "utility",
                      "calibration constant CONSUMP_I_STD"),
        PARAMETER_ROW(preferences, taste_sd_college, POSITIVE,
                      "standard deviation of the taste shock added to the value of college",
                      "utility",
                      "calibration constant CONSUMP_C_STD"),
        PARAMETER_ROW(preferences, taste_sd_elite, POSITIVE,
                      "standard deviation of the taste shock added to the value of elite college",
                      "utility",
                      "calibration constant CONSUMP_E_STD"),
        written_when_changed(PARAMETER_ROW(preferences, consumption_scale, POSITIVE,
                      "scale s of consumption in the period utility u(s*c), at every date and state; 1 is the "
                      "calibration; written in a parameter file only when it is not 1",
                      "none",
                      "this program's own")),

        PARAMETER_ROW(abilities, sd_employee, POSITIVE,
                      "standard deviation of log ability as an employee; also of the child's innovation",
                      "log points",
                      "calibration constant ABI_EM_STD"),
        PARAMETER_ROW(abilities, sd_non_incorp, POSITIVE,
                      "standard deviation of log ability as owner of an unincorporated business; also of the child's innovation",
                      "log points",
                      "calibration constant ABI_UB_STD"),
        PARAMETER_ROW(abilities, sd_incorp, POSITIVE,
                      "standard deviation of log ability as owner of an incorporated business; also of the child's innovation",
                      "log points",
                      "calibration constant ABI_IB_STD"),
        PARAMETER_ROW(abilities, mean_employee, FINITE,
                      "mean of the first generation's employee ability draw",
                      "log points",
                      "calibration constant ABI_EM_MEAN"),
        PARAMETER_ROW(abilities, mean_non_incorp, FINITE,
                      "mean of the first generation's unincorporated-business ability draw",
                      "log points",
                      "calibration constant ABI_UB_MEAN"),
        PARAMETER_ROW(abilities, mean_incorp, FINITE,
                      "mean of the first generation's incorporated-business ability draw",
                      "log points",
                      "calibration constant ABI_IB_MEAN"),
        PARAMETER_ROW(abilities, persistence_employee, CORRELATION,
                      "persistence of employee ability from parent to child",
                      "none",
                      "calibration constant THETA_EM"),
        PARAMETER_ROW(abilities, persistence_non_incorp, CORRELATION,
                      "persistence of unincorporated-business ability from parent to child",
                      "none",
                      "calibration constant THETA_UB"),
        PARAMETER_ROW(abilities, persistence_incorp, CORRELATION,
                      "persistence of incorporated-business ability from parent to child",
                      "none",
                      "calibration constant THETA_IB"),
        PARAMETER_ROW(abilities, grid_range, POSITIVE,
                      "half-width of each ability grid",
                      "standard deviations",
                      "calibration constant RANGE_ABI"),

        PARAMETER_ROW(earnings, experience_linear, FINITE,
                      "linear coefficient of the experience profile of log earnings",
                      "per period of experience",
                      "calibration constant ALPHA_1"),
        PARAMETER_ROW(earnings, experience_quadratic, FINITE,
                      "quadratic coefficient of the experience profile of log earnings",
                      "per period of experience squared",
                      "calibration constant ALPHA_2"),
        PARAMETER_ROW(earnings, wage_shock_sd, POSITIVE,
                      "standard deviation of the employee's log earnings shock",
                      "log points",
                      "calibration constant W_STD"),
        PARAMETER_ROW(earnings, shock_grid_range, POSITIVE,
                      "half-width of every shock grid (earnings, productivity and taste shocks)",
                      "standard deviations",
                      "calibration constant RANGE_SHOCK"),

        PARAMETER_ROW(business, productivity_non_incorp, NON_NEGATIVE,
                      "productivity level of an unincorporated business",
                      "none",
                      "calibration constant PROD_N"),
        PARAMETER_ROW(business, productivity_incorp, NON_NEGATIVE,
                      "productivity level of an incorporated business",
                      "none",
                      "calibration constant PROD_I"),
        PARAMETER_ROW(business, capital_share_non_incorp, OPEN_UNIT,
                      "capital exponent of an unincorporated business's output",
                      "none",
                      "calibration constant NU_UB"),
        PARAMETER_ROW(business, capital_share_incorp, OPEN_UNIT,
                      "capital exponent of an incorporated business's output",
                      "none",
                      "calibration constant NU_IB"),
        PARAMETER_ROW(business, spillover_non_incorp, FINITE,
                      "exponent of the employee earnings potential in an unincorporated business's productivity",
                      "none",
                      "calibration constant RHO_UB"),
        PARAMETER_ROW(business, spillover_incorp, FINITE,
                      "exponent of the employee earnings potential in an incorporated business's productivity",
                      "none",
                      "calibration constant RHO_IB"),
        PARAMETER_ROW(business, shock_sd_non_incorp, POSITIVE,
                      "standard deviation of an unincorporated business's log productivity shock",
                      "log points",
                      "calibration constant N_STD"),
        PARAMETER_ROW(business, shock_sd_incorp, POSITIVE,
                      "standard deviation of an incorporated business's log productivity shock",
                      "log points",
                      "calibration constant I_STD"),
        PARAMETER_ROW(business, entry_cost_incorp, NON_NEGATIVE,
                      "cost of starting an incorporated business (not paid by one incorporated in the period before)",
                      "currency units",
                      "calibration constant I_COST"),
        PARAMETER_ROW(business, borrowing_limit, NON_NEGATIVE,
                      "business capital may reach (1 + this) times the owner's own capital",
                      "none",
                      "calibration constant LAMBDA_E"),
        PARAMETER_ROW(business, depreciation, UNIT,
                      "depreciation of business capital",
                      "per period",
                      "calibration constant DELTA"),

        PARAMETER_ROW(education, college_premium_employee, FINITE,
                      "premium of college on log employee ability",
                      "log points",
                      "calibration constant COLLEGE_HC_EM"),
        PARAMETER_ROW(education, college_premium_non_incorp, FINITE,
                      "premium of college on log unincorporated-business ability",
                      "log points",
                      "calibration constant COLLEGE_HC_UB"),
        PARAMETER_ROW(education, college_premium_incorp, FINITE,
                      "premium of college on log incorporated-business ability",
                      "log points",
                      "calibration constant COLLEGE_HC_IB"),
        PARAMETER_ROW(education, elite_premium_employee, FINITE,
                      "premium of elite college on log employee ability",
                      "log points",
                      "calibration constant ELITE_HC_EM"),
        PARAMETER_ROW(education, elite_premium_non_incorp, FINITE,
                      "premium of elite college on log unincorporated-business ability",
                      "log points",
                      "calibration constant ELITE_HC_UB"),
        PARAMETER_ROW(education, elite_premium_incorp, FINITE,
                      "premium of elite college on log incorporated-business ability",
                      "log points",
                      "calibration constant ELITE_HC_IB"),
        PARAMETER_ROW(education, college_cost, NON_NEGATIVE,
                      "cost of college; the subsidy is the publicly paid share of it",
                      "currency units",
                      "the college cost of the model's design (COLLEGE_COST, a double)"),
        PARAMETER_ROW(education, elite_tuition, NON_NEGATIVE,
                      "tuition of elite college, not subsidised",
                      "currency units",
                      "calibration constant ELITE_TUITION (its element 0, the only one read)"),
        PARAMETER_ROW(education, lowest_college_ability, whole(0, ABI),
                      "the lowest employee ability index admitted to college (7: nobody)",
                      "ability grid index",
                      "the schooling decision of the model's design (no calibration constant of its own)"),
        PARAMETER_ROW(education, lowest_elite_ability, whole(0, ABI),
                      "the lowest employee ability index admitted to elite college (7: nobody)",
                      "ability grid index",
                      "the schooling decision of the model's design (no calibration constant of its own)"),

        PARAMETER_ROW(college_aid, base_college, FINITE,
                      "base of the college grant",
                      "currency units per year",
                      "the college grant formula of the model's design (no calibration constant of its own)"),
        PARAMETER_ROW(college_aid, base_elite, FINITE,
                      "base of the elite-college grant",
                      "currency units per year",
                      "the college grant formula of the model's design (no calibration constant of its own)"),
        PARAMETER_ROW(college_aid, wealth_centre, FINITE,
                      "family capital at which the grant is its base",
                      "thousands of currency units",
                      "the college grant formula of the model's design (no calibration constant of its own)"),
        PARAMETER_ROW(college_aid, wealth_slope, FINITE,
                      "grant withdrawn per thousand of family capital above the centre",
                      "currency units per year per thousand",
                      "the college grant formula of the model's design (no calibration constant of its own)"),
        PARAMETER_ROW(college_aid, low_ability_cut, FINITE,
                      "grant withdrawn from the low employee abilities",
                      "currency units per year",
                      "the college grant formula of the model's design (no calibration constant of its own)"),
        PARAMETER_ROW(college_aid, low_ability_index, whole(0, ABI - 1),
                      "employee ability indices up to this one have the cut",
                      "ability grid index",
                      "the college grant formula of the model's design (no calibration constant of its own)"),
        PARAMETER_ROW(college_aid, high_ability_bonus, FINITE,
                      "grant added for the high employee abilities",
                      "currency units per year",
                      "the college grant formula of the model's design (no calibration constant of its own)"),
        PARAMETER_ROW(college_aid, high_ability_index, whole(0, ABI - 1),
                      "employee ability indices from this one on have the bonus",
                      "ability grid index",
                      "the college grant formula of the model's design (no calibration constant of its own)"),
        PARAMETER_ROW(college_aid, scale, NON_NEGATIVE,
                      "scale of the grant schedule",
                      "none",
                      "the college grant formula of the model's design (no calibration constant of its own)"),
        PARAMETER_ROW(college_aid, periods, NON_NEGATIVE,
                      "years of study the grant pays for",
                      "years",
                      "the college grant formula of the model's design (no calibration constant of its own)"),

        PARAMETER_ROW(retirement, pension_replacement, NON_NEGATIVE,
                      "pension replacement factor on the wage",
                      "none",
                      "calibration constant P"),
        PARAMETER_ROW(retirement, pension_scale, NON_NEGATIVE,
                      "the pension is this times (wage times replacement) times the earnings index of ability and education",
                      "none",
                      "the pension formula of the model's design (no calibration constant of its own)"),
        PARAMETER_ROW(retirement, survival, UNIT,
                      "probability of living through each retirement period, ages 65 to 100; it also discounts the next period",
                      "probability",
                      "calibration constant ZETA"),

        PARAMETER_ROW(initial_wealth, bracket_shares, PERCENTAGE,
                      "share of newborns in each initial-capital bracket, one row per employee ability index",
                      "percent",
                      "calibration constant K_CON_DIST"),
        PARAMETER_ROW(initial_wealth, bracket_capital, GRID_AMOUNT,
                      "initial capital of each bracket",
                      "currency units",
                      "the initial-capital draw of the model's design (grid points 6 to 16, 19, 24, 29, 35)"),
        PARAMETER_ROW(initial_wealth, family_wealth_intercept, FINITE,
                      "intercept of log family wealth by employee ability index",
                      "log currency units",
                      "calibration constant COEF_ABI"),
        PARAMETER_ROW(initial_wealth, family_wealth_elasticity, FINITE,
                      "elasticity of family wealth in the person's own positive initial capital",
                      "none",
                      "calibration constant COEF_K (its element 0, the only one read)"),
        PARAMETER_ROW(initial_wealth, family_wealth_sd, NON_NEGATIVE,
                      "standard deviation of the normal term of log family wealth",
                      "log points",
                      "calibration constant K_FAM_STD"),

        PARAMETER_ROW(production, capital_share, OPEN_UNIT,
                      "capital share of aggregate production",
                      "none",
                      "calibration constant PROD_ALPHA"),
        PARAMETER_ROW(production, productivity, POSITIVE,
                      "level of aggregate production",
                      "none",
                      "calibration constant PROD_A"),

        PARAMETER_ROW(welfare, shift, FINITE,
                      "welfare is the mean schooling value of the first generation less this",
                      "utility",
                      "the welfare moment of the model's design (no calibration constant of its own)"),

        PARAMETER_ROW(simulation, population, whole(1, MAX_POPULATION),
                      "simulated people per generation",
                      "people",
                      "calibration constant num_id"),
        PARAMETER_ROW(simulation, seed_offset, whole(0, MAX_SEED_OFFSET),
                      "added to the base seed of every random stream; 0 draws the calibrated population",
                      "none",
                      "this program's own: 0 keeps the seeds of the model's design"),

        PARAMETER_ROW(equilibrium, start_wage, POSITIVE,
                      "wage of the update the equilibrium loop starts from",
                      "currency units per efficiency unit and period",
                      "calibration constant W_ORIGINAL"),
        // Prices with which a run can be solved and simulated, as --start-prices takes them.
        PARAMETER_ROW(equilibrium, start_interest_rate, POSITIVE,
                      "interest rate of the update the equilibrium loop starts from",
                      "per period",
                      "calibration constant R_ORIGINAL"),
        PARAMETER_ROW(equilibrium, start_tax_rate, BELOW_ONE,
                      "tax rate of the update the equilibrium loop starts from",
                      "share of gross wage earnings",
                      "calibration constant TAX_ORIGINAL"),
        PARAMETER_ROW(equilibrium, wage_tolerance, POSITIVE,
                      "the loop settles when the wage moves by no more than this (and the other two prices by theirs)",
                      "currency units per efficiency unit and period",
                      "the equilibrium test of the model's design"),
        PARAMETER_ROW(equilibrium, interest_tolerance, POSITIVE,
                      "tolerance of the interest rate",
                      "per period",
                      "the equilibrium test of the model's design: 0.001 times the widened R_ORIGINAL"),
        PARAMETER_ROW(equilibrium, tax_tolerance, POSITIVE,
                      "tolerance of the tax rate",
                      "share of gross wage earnings",
                      "the equilibrium test of the model's design"),
    };
}
