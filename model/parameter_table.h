// The one list of the model's parameters, a row each (model/parameter_rows.cpp):
// its table and key (the canonical name is "table.key"), where it lives in
// Parameters (whose member holds its default), its element type and shape, its
// meaning, unit, valid range and the source of its default. The parameter file,
// --set, --write-parameters, the parameter reference page (docs/parameters.md),
// the estimation and the tests all work from this table.
#pragma once

#include <string>
#include <vector>

#include "model/parameters.h"

enum class ElementType { single, double_precision, integer };

// The valid range of every element of a parameter; a number that is not
// finite is outside every range.
struct ValidRange {
    enum Kind {
        finite,        // any finite number
        positive,      // > 0
        non_negative,  // >= 0
        open_unit,     // (0, 1)
        discount,      // (0, 1]
        unit,          // [0, 1]
        below_one,     // [0, 1)
        correlation,   // [-1, 1]
        percentage,    // [0, 100]
        whole_numbers, // integers from low to high
        grid_amount,   // a capital grid amount: a multiple of CAP_STEP from CAP_MIN to CAP_MAX
    };
    Kind kind;
    long long low = 0, high = 0; // whole_numbers only

    std::string text() const; // "> 0", "in (0, 1]", "from 1 to 10000000", ...
    bool holds(double value) const;
};

struct ParameterField {
    const char* table;
    const char* key;
    ElementType type;
    int rows;    // 0 for a single number, else the length of the array
    int columns; // 0 unless an array of arrays: the length of each inner array
    ValidRange range;
    const char* meaning;
    const char* unit;
    const char* source; // where the default comes from
    // Element i (row-major in an array of arrays) of the field; the one that
    // matches the type is set, the others are null.
    float* (*single_at)(Parameters&, int i);
    double* (*double_at)(Parameters&, int i);
    int* (*integer_at)(Parameters&, int i);
    // false: written (in a parameter file, the canonical form) only where it differs from its default
    bool written_at_default = true;

    std::string name() const { return std::string(table) + "." + key; }
    int elements() const { return rows == 0 ? 1 : columns == 0 ? rows : rows * columns; }
    // Element i widened to double (an int is exact).
    double element(const Parameters& p, int i) const;
    // Element i from a double of the element's own value (a float or an int widened).
    void set_element(Parameters& p, int i, double value) const;
    // Element i in the shortest form that reads back to the same element.
    std::string element_text(const Parameters& p, int i) const;
    // Whether a written parameter set holds the field: always, or where it is not at its default.
    bool written(const Parameters& p) const;
};

// The rows, made once; in the order of the parameter file.
const std::vector<ParameterField>& parameter_fields();
std::vector<ParameterField> parameter_rows(); // the rows as written, made anew
// The field of "table.key", or null.
const ParameterField* find_parameter(const std::string& name);
// The tables in the order of the field list.
std::vector<std::string> parameter_tables();

// Empty when every element of the field is within its range; otherwise what is
// wrong: "must be in (0, 1], not 1.5", "element 3: must be in [0, 1], not -1" (elements
// counted from 0; "row 2, element 4" in an array of arrays).
std::string range_problem(const ParameterField& field, const Parameters& p);
// The same for element i alone.
std::string element_problem(const ParameterField& field, const Parameters& p, int i);
// "element 3: ", "row 2, element 4: ", or nothing for a single number.
std::string element_place(const ParameterField& field, int i);
// The first field with a problem, as "table.key: problem"; empty when all hold.
std::string parameters_problem(const Parameters& p);

// Whether two parameter sets hold the same bits in every field.
bool same_parameters(const Parameters& a, const Parameters& b);
