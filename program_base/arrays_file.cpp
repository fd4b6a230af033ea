/*
 * Lays a run's value and policy arrays out as HDF5 groups and datasets, turning the solver's
 * arrays of structs into plain arrays of numbers. The scales of the dimensions are made once, with
 * the first solution added, and their handles stay in the ArraysImage for the datasets of every
 * run. Within a run add_last_solution comes first: it creates the group that add_transfer_problem
 * reopens by name. Both read the working-age states through the same helper at the moment of the
 * call, so the storage has to hold the intended solution by then. States are copied by plain
 * offset, which ties the order of the dimensions to the order in storage.
 */
#include "program_base/arrays_file.h"

#include <numeric>

#include "model/shape.h"

namespace {

// The position in this array is the kind of ability everywhere here: ArraysImage::ability and the
// grids listed in add_grids follow the same order, so the three change together.
const char* const ABILITY_NAMES[3] = {"ability_employee", "ability_non_incorp", "ability_incorp"};

// The bound in the parameter is only a pointer to the compiler: a grid passed here has to hold
// GRID_POINTS values, which are copied whole.
std::vector<double> grid_values(const double grid[GRID_POINTS]) { return {grid, grid + GRID_POINTS}; }

// counting(3, 4) gives 3, 4, 5, 6. The count is cast to an unsigned size, so it must not be
// negative.
std::vector<int> counting(int first, int count) {
    std::vector<int> values(static_cast<std::size_t>(count));
    std::iota(values.begin(), values.end(), first);
    return values;
}

// Fills the handles that cell_dimensions and the dataset helpers attach as scales, so it has to
// run before any of them.
void add_grids(ArraysImage& a, const Model& m) {
    Hdf5Image& image = a.image;
    const ShockProcesses& sp = m.sp;
    a.grids = image.group(image.root(), "grids");
    const hid_t g = a.grids.get();
    a.working_period = image.scale(g, "period_working", counting(0, WORK_PERIODS));
    // The scale holds the model's own period numbers, so position 0 of a retirement dataset is
    // period RETIRE_AGE, not period 0. By the formula in the attribute, period 6 covers the ages
    // 50 to 54.
    a.retirement_period = image.scale(g, "period_retirement", counting(RETIRE_AGE, RETIRE_PERIODS));
    image.attribute(a.working_period.get(), "meaning", std::string("period p covers the ages 5p + 20 to 5p + 24"));
    image.attribute(a.retirement_period.get(), "meaning", std::string("period p covers the ages 5p + 20 to 5p + 24"));
    a.education = image.scale(g, "education", counting(0, EDU));
    image.attribute(a.education.get(), "codes", std::string("0 no college, 1 college, 2 elite college"));
    const double* ability_grids[3] = {sp.abi_em_grid, sp.abi_ub_grid, sp.abi_ib_grid};
    for (int kind = 0; kind < 3; ++kind)
        a.ability[kind] = image.scale(g, ABILITY_NAMES[kind], grid_values(ability_grids[kind]));
    // Position k of the scale is the level of capital index k, the one place where the file turns
    // a position on the capital dimension into an amount.
    std::vector<double> capital;
    for (int k = 0; k < CAP; ++k) capital.push_back(capital_level(k));
    a.capital = image.scale(g, "capital", capital);
    a.option = image.scale(g, "option", counting(0, OPTION_SLOTS));
    image.attribute(a.option.get(), "codes",
                    std::string("0 worker (working ages) or pension (retirement), 1 unincorporated business, "
                                "2 incorporated business entered (its entry cost paid), "
                                "3 incorporated business continued (incorporated in the period before)"));
    // The scale is a bare index because one shock dimension serves every option, and which grid it
    // points into depends on the option.
    a.shock = image.scale(g, "shock", counting(0, SHOCK));
    image.attribute(a.shock.get(), "meaning",
                    std::string("the index of the option's income shock: wage_shock for the worker, non_incorp_shock "
                                "and incorp_shock for the businesses; the pension's seven entries are equal"));
    // Each row becomes two datasets of GRID_POINTS values, for example wage_shock and
    // wage_shock_probability. They are plain datasets, not scales, since no dimension is attached
    // to them.
    const struct {
        const char* name;
        const double* grid;
        const double* probability;
    } shocks[] = {{"wage_shock", sp.w_shock_grid, sp.w_shock_prob},
                  {"non_incorp_shock", sp.n_shock_grid, sp.n_shock_prob},
                  {"incorp_shock", sp.i_shock_grid, sp.i_shock_prob},
                  {"taste_non_incorp", sp.consump_n_grid, sp.consump_n_prob},
                  {"taste_incorp", sp.consump_i_grid, sp.consump_i_prob},
                  {"taste_college", sp.consump_c_grid, sp.consump_c_prob},
                  {"taste_elite", sp.consump_e_grid, sp.consump_e_prob}};
    for (const auto& shock : shocks) {
        image.values(g, shock.name, grid_values(shock.grid));
        image.values(g, std::string(shock.name) + "_probability", grid_values(shock.probability));
    }
    // Set last, once every handle above is filled; later runs then skip this function and share
    // the scales.
    a.has_grids = true;
}

// The dimensions of a state of the working or retirement ages after the period's own.
std::vector<Hdf5Dimension> cell_dimensions(const ArraysImage& a) {
    // The order is that of the states in storage, with capital varying fastest. The writers copy
    // by offset, so a different order here would label the numbers wrongly without any error.
    return {{"education", EDU, a.education.get()},
            {ABILITY_NAMES[0], ABI, a.ability[0].get()},
            {ABILITY_NAMES[1], ABI, a.ability[1].get()},
            {ABILITY_NAMES[2], ABI, a.ability[2].get()},
            {"capital", CAP, a.capital.get()}};
}

// Takes the vector by value, so the caller's dimensions stay as they were and can be extended
// again in another way.
std::vector<Hdf5Dimension> with(std::vector<Hdf5Dimension> dims, const Hdf5Dimension& last) {
    dims.push_back(last);
    return dims;
}

// Puts the slowest-varying dimension in front, as the period is for the working and retirement
// ages.
std::vector<Hdf5Dimension> after(const Hdf5Dimension& first, const std::vector<Hdf5Dimension>& rest) {
    std::vector<Hdf5Dimension> dims{first};
    dims.insert(dims.end(), rest.begin(), rest.end());
    return dims;
}

// The values and next capitals of the states dimensioned `states`, which lie in storage
// order from first_state on.
void add_state_options(ArraysImage& a, hid_t where, const std::vector<Hdf5Dimension>& states,
                       const StateOptions* first_state) {
    Hdf5Image& image = a.image;
    const Hdf5Dimension option{"option", OPTION_SLOTS, a.option.get()};
    const Hdf5Dimension shock{"shock", SHOCK, a.shock.get()};
    // One chunk per (period, education, employee ability), or per (education, employee ability).
    std::vector<hsize_t> value_chunk(states.size() + 1, 1);
    // Only the last three state dimensions get their full size; the rest stay 1. Six dimensions
    // (period, education, three abilities, capital) give 1, 1, 1, ABI, ABI, CAP and then the
    // options; the five without a period give 1, 1, ABI, ABI, CAP. The subtraction is unsigned, so
    // states needs at least three dimensions.
    for (std::size_t d = states.size() - 3; d < states.size(); ++d) value_chunk[d] = states[d].size;
    value_chunk.back() = OPTION_SLOTS;
    std::vector<hsize_t> next_chunk = value_chunk;
    next_chunk.push_back(SHOCK);
    // The file types are fixed as little-endian whatever the machine; write_block names the native
    // type of the buffer and the library converts between the two.
    const Hdf5Handle value = image.dataset(where, "value", H5T_IEEE_F64LE, with(states, option), value_chunk);
    const Hdf5Handle next =
        image.dataset(where, "next_capital_index", H5T_STD_I8LE, with(with(states, option), shock), next_chunk);

    // Written block by block along the first dimension, copied out of the states.
    std::size_t block = 1;
    // The states in one step of the first dimension: those of one period, or of one education when
    // there is no period. The buffers below hold one such block, not the whole array.
    for (std::size_t d = 1; d < states.size(); ++d) block *= states[d].size;
    const hsize_t blocks = states[0].size;
    std::vector<double> values(block * OPTION_SLOTS);
    std::vector<CapitalIndex> choices(block * OPTION_SLOTS * SHOCK);
    for (hsize_t b = 0; b < blocks; ++b) {
        for (std::size_t s = 0; s < block; ++s) {
            const StateOptions& o = first_state[b * block + s];
            for (int slot = 0; slot < OPTION_SLOTS; ++slot) {
                values[s * OPTION_SLOTS + slot] = o.value[slot];
                // The innermost index is the shock, then the slot, then the state, as in the
                // dataset's dimensions. With 4 slots and 7 shocks, state 2, slot 1, shock 3 goes
                // to (2 * 4 + 1) * 7 + 3 = 66.
                for (int k = 0; k < SHOCK; ++k) choices[(s * OPTION_SLOTS + slot) * SHOCK + k] = o.next_capital[slot][k];
            }
        }
        image.write_block(value.get(), H5T_NATIVE_DOUBLE, b, 1, values.data());
        // The library reads one signed byte per entry here, so CapitalIndex has to stay a one-byte
        // type; a wider one needs new memory and file types too.
        image.write_block(next.get(), H5T_NATIVE_INT8, b, 1, choices.data());
    }
}

void add_schooling(ArraysImage& a, hid_t where, const ModelStorage& st) {
    Hdf5Image& image = a.image;
    const std::vector<Hdf5Dimension> abilities{{ABILITY_NAMES[0], ABI, a.ability[0].get()},
                                               {ABILITY_NAMES[1], ABI, a.ability[1].get()},
                                               {ABILITY_NAMES[2], ABI, a.ability[2].get()}};
    const Hdf5Dimension own{"capital", CAP, a.capital.get()};
    // Own and family capital lie on the same levels, so both dimensions attach the one capital
    // scale and differ in name only.
    const Hdf5Dimension family{"family_capital", CAP, a.capital.get()};
    const Hdf5Handle no_college =
        image.dataset(where, "no_college_value", H5T_IEEE_F64LE, with(abilities, own), {1, ABI, ABI, CAP});
    // These values are already plain doubles in the dataset's order, so all ABI blocks go out in
    // one write straight from the storage, without a buffer.
    image.write_block(no_college.get(), H5T_NATIVE_DOUBLE, 0, ABI, &st.no_college_value[no_college_index(0, 0, 0)]);

    const std::vector<Hdf5Dimension> dims = with(with(abilities, own), family);
    // A chunk holds one pair of employee and non-incorporated ability, with all incorporated
    // abilities and both capitals.
    const std::vector<hsize_t> chunk{1, 1, ABI, CAP, CAP};
    const Hdf5Handle college = image.dataset(where, "college_value", H5T_IEEE_F64LE, dims, chunk);
    const Hdf5Handle elite = image.dataset(where, "elite_value", H5T_IEEE_F64LE, dims, chunk);
    const Hdf5Handle college_next = image.dataset(where, "college_next_capital_index", H5T_STD_I8LE, dims, chunk);
    const Hdf5Handle elite_next = image.dataset(where, "elite_next_capital_index", H5T_STD_I8LE, dims, chunk);
    // One employee ability at a time.
    const std::size_t block = static_cast<std::size_t>(ABI) * ABI * CAP * CAP;
    // Each SchoolOptions mixes two values and two choices, so four buffers take its fields apart,
    // one for each dataset. They are refilled for each employee ability.
    std::vector<double> college_values(block), elite_values(block);
    std::vector<CapitalIndex> college_choices(block), elite_choices(block);
    for (int em = 0; em < ABI; ++em) {
        // The first state of this employee ability. The loop below walks on from it by offset, so
        // the states of one employee ability have to lie together, in the order of dims.
        const SchoolOptions* first = &st.schooling[schooling_index(0, ability_cell(em, 0, 0), 0, 0)];
        for (std::size_t s = 0; s < block; ++s) {
            college_values[s] = first[s].college;
            elite_values[s] = first[s].elite;
            college_choices[s] = first[s].college_next;
            elite_choices[s] = first[s].elite_next;
        }
        image.write_block(college.get(), H5T_NATIVE_DOUBLE, em, 1, college_values.data());
        image.write_block(elite.get(), H5T_NATIVE_DOUBLE, em, 1, elite_values.data());
        image.write_block(college_next.get(), H5T_NATIVE_INT8, em, 1, college_choices.data());
        image.write_block(elite_next.get(), H5T_NATIVE_INT8, em, 1, elite_choices.data());
    }
}

// Shared by the function that creates the group and the one that reopens it, so the two names
// cannot drift apart.
std::string run_group_name(int run) { return "run_" + std::to_string(run); }

} // namespace

// Adding the same run twice fails with an OutputError, because the library refuses to create a
// group whose name exists.
void add_last_solution(ArraysImage& a, int run, const Model& model, const ModelStorage& st) {
    if (!a.has_grids) add_grids(a, model);
    Hdf5Image& image = a.image;
    const Hdf5Handle group = image.group(image.root(), run_group_name(run));
    const Hdf5Handle working = image.group(group.get(), "working_age");
    add_state_options(a, working.get(), after({"period", WORK_PERIODS, a.working_period.get()}, cell_dimensions(a)),
                      &st.working[working_index(0, 0, 0, 0)]);
    // Retirement states are addressed by the model's period number, hence RETIRE_AGE for the first
    // one, which matches the first entry of the period_retirement scale.
    const Hdf5Handle retirement = image.group(group.get(), "retirement");
    add_state_options(a, retirement.get(),
                      after({"period", RETIRE_PERIODS, a.retirement_period.get()}, cell_dimensions(a)),
                      &st.retirement[retirement_index(0, RETIRE_AGE, 0, 0)]);
    const Hdf5Handle schooling = image.group(group.get(), "schooling");
    add_schooling(a, schooling.get(), st);
}

void add_transfer_problem(ArraysImage& a, const RunAttributes& label, const ModelStorage& st,
                          const std::vector<TransferOptions>& transfer_work, const RunSummary& summary) {
    Hdf5Image& image = a.image;
    // Reopened by name, since the handle of add_last_solution was closed when that function
    // returned.
    const Hdf5Handle group(H5Gopen2(image.root(), run_group_name(label.run).c_str(), H5P_DEFAULT), H5Gclose);
    const Hdf5Handle transfer = image.group(group.get(), "age_50_with_transfer");
    // One period only, so there is no period dimension: education comes first and the helper
    // writes one education at a time, starting from the states of VIVOS_AGE.
    const std::vector<Hdf5Dimension> states = cell_dimensions(a);
    add_state_options(a, transfer.get(), states, &st.working[working_index(0, VIVOS_AGE, 0, 0)]);
    const Hdf5Handle given =
        image.dataset(transfer.get(), "transfer_index", H5T_STD_I8LE,
                      with(with(states, {"option", OPTION_SLOTS, a.option.get()}), {"shock", SHOCK, a.shock.get()}),
                      {1, 1, ABI, ABI, CAP, OPTION_SLOTS, SHOCK});
    // A TransferOptions is its [slot][shock] entries and nothing else: the states are one array.
    static_assert(sizeof(TransferOptions) == OPTION_SLOTS * SHOCK * sizeof(CapitalIndex), "no padding");
    // All EDU blocks go in one write, so transfer_work has to hold an entry for every state, in
    // the order of cell_dimensions.
    image.write_block(given.get(), H5T_NATIVE_INT8, 0, EDU, transfer_work.data());

    image.attribute(group.get(), "run_id", label.run_id);
    // The cast picks the 64-bit integer overload; a plain int would be ambiguous between long and
    // double.
    image.attribute(group.get(), "run", static_cast<long>(label.run));
    image.attribute(group.get(), "subsidy", label.subsidy);
    image.attribute(group.get(), "wage", summary.prices.wage);
    image.attribute(group.get(), "interest_rate", summary.prices.interest_rate);
    image.attribute(group.get(), "tax_rate", summary.prices.tax_rate);
    image.attribute(group.get(), "iterations", static_cast<long>(summary.ge_iterations));
    image.attribute(group.get(), "ended", std::string(loop_end_name(summary.ended)));
}
