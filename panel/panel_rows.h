// The simulated people of a finished run as a panel: one row per person and
// period lived, of both generations. Every number is the one the simulation
// used, read from the people's records or computed again by the same formulas
// with the same operands; consumption, which the simulation never forms, is the
// argument of the utility the solver valued the person's choice with.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "model/model.h"
#include "model/person_record.h"
#include "model/prices.h"
#include "model/storage.h"

// What a finished run holds of its people.
struct RunPeople {
    const Model& model;
    const ModelStorage& storage; // the schooling values are read at each person's initial state
    const Population& gen1;      // after the transfers: career[VIVOS_AGE] is the re-read one
    const Population& gen2;
    const std::vector<int>& simulated_transfer_careers; // gen1's career of VIVOS_AGE as simulated
    const std::vector<int>& transfer_idx;               // what parent i hands child i
    Prices prices;  // in force in the last iteration: the prices both generations lived at
    double subsidy; // the run's publicly paid share of the college cost
};

constexpr int NOT_APPLICABLE = -1; // an index or code that does not apply to the row

struct PanelRow {
    int generation; // 1 or 2
    int person;     // i in the first generation, population + i for the child of person i
    int parent;     // the parent's person id; NOT_APPLICABLE in the first generation
    int period, age;
    int education;
    int ability_index[3];   // employee, unincorporated, incorporated: the grid points
    double ability[3];      // their grid values (log abilities)
    double ability_draw[3]; // the continuous draws placed on the grids
    int family_capital_index;
    double family_capital;
    int taste_college_index, taste_elite_index;
    int career;             // the career of the period as lived: -1 the school period
    int career_at_transfer; // first generation at age 50: the career re-read with the transfer; else NOT_APPLICABLE
    int business_in;        // the business history entering the period (x, or the business type in retirement)
    int business_out;       // the one handed to the next period
    int capital_index;
    double capital;
    int next_capital_index; // NOT_APPLICABLE in the last period, which carries nothing on
    std::optional<double> next_capital;
    std::optional<double> business_capital; // kb, in a business period
    int shock_index; // the income shock of the career lived; NOT_APPLICABLE at school and on the pension
    std::optional<double> shock;
    int taste_non_incorp_index, taste_incorp_index;
    double income;
    double consumption;
    int transfer_given_index; // first generation at age 50
    std::optional<double> transfer_given;
    int transfer_received_index; // second generation, period 0
    std::optional<double> transfer_received;
    std::optional<double> initial_value; // period 0: the schooling value at the initial state
};

// Calls row for every row: the first generation person by person, each from period
// 0 to its last period, a retirement period it does not live left out; then the
// second generation, periods 0 to 8.
void for_each_panel_row(const RunPeople& people, const std::function<void(const PanelRow&)>& row);
// The same rows as one table.
std::vector<PanelRow> panel_rows(const RunPeople& people);
