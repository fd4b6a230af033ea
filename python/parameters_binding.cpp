/*
 * Exposes Parameters to Python as a mapping from names to numbers or lists. Values going in are
 * turned into TOML text by toml_value_text and handed to apply_parameter_value, so Python input
 * meets the same reader as text does. Values coming out are built from the field table by
 * field_object. Refusals arrive as strings and are raised here as Python exceptions. Setting
 * several values works on a copy or a new object, so a refusal leaves no half-changed set behind.
 */
#include "python/parameters_binding.h"

#include <pybind11/stl.h>

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "model/parameter_table.h"
#include "program_base/output_error.h"
#include "program_base/output_file.h"
#include "program_base/parameter_file.h"

namespace py = pybind11;

namespace {

// Turns a failed lookup into Python's KeyError, as a mapping's user expects; the reference
// returned is never to a null field.
const ParameterField& field_named(const std::string& name) {
    const ParameterField* field = find_parameter(name);
    if (field == nullptr) throw py::key_error(name + ": unknown parameter");
    return *field;
}

py::object element_object(const ParameterField& f, const Parameters& p, int i) {
    const double value = f.element(p, i); // a float widened exactly, an int exactly
    // The element arrives as a double whatever its type, so integer fields are converted back to
    // give Python an int rather than 3.0.
    if (f.type == ElementType::integer) return py::int_(static_cast<long long>(value));
    return py::float_(value);
}

// A number as itself, an array as a list, an array of arrays as a list of lists.
py::object field_object(const ParameterField& f, const Parameters& p) {
    // rows 0 marks a single number, and columns 0 with rows set marks a plain array.
    if (f.rows == 0) return element_object(f, p, 0);
    py::list rows;
    for (int r = 0; r < f.rows; ++r) {
        if (f.columns == 0) {
            rows.append(element_object(f, p, r));
            continue;
        }
        py::list row;
        // Elements are numbered row by row: with 3 columns, row 1 and column 2 is element 1 * 3 +
        // 2 = 5.
        for (int c = 0; c < f.columns; ++c) row.append(element_object(f, p, r * f.columns + c));
        rows.append(row);
    }
    return std::move(rows);
}

std::string quoted(const std::string& text) {
    std::string out = "\"";
    // Unsigned, because a signed char would make the bytes of a UTF-8 character negative and send
    // them to the control character branch. They are copied as they are.
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// A double in a form the TOML reader takes back to the same double.
std::string real_text(double value) {
    // printf's spelling of these may carry a sign or differ between systems, so TOML's own words
    // are written.
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    std::string out = text;
    // TOML reads digits alone as an integer. 2.0 prints as 2 and becomes 2.0, while 0.5 and 1e+22
    // already show that they are floats.
    if (out.find_first_of(".eE") == std::string::npos) out += ".0";
    return out;
}

void set_parameter(Parameters& p, const std::string& name, const py::handle& value) {
    const std::string problem = apply_parameter_value(name, toml_value_text(value), p);
    if (!problem.empty()) throw py::value_error(name + ": " + problem);
}

// Every item of mapping set in order on a copy of p; p changes only when all hold.
void update_parameters(Parameters& p, const py::handle& mapping) {
    // All changes go to the copy. If the third of five items is refused, the exception leaves
    // before the final assignment and the first two are lost with the copy.
    Parameters changed = p;
    for (const py::handle item : py::reinterpret_borrow<py::object>(mapping).attr("items")()) {
        const py::tuple pair = py::reinterpret_borrow<py::tuple>(item);
        // Tested before the cast so that a key such as 3 gets this message instead of a cast
        // error.
        if (!py::isinstance<py::str>(pair[0])) throw py::type_error("a parameter's name is a string (\"table.key\")");
        set_parameter(changed, pair[0].cast<std::string>(), pair[1]);
    }
    p = changed;
}

// A str or os.PathLike as the path it names.
std::string path_text(const py::handle& path) {
    // os.fspath returns a str unchanged, asks a path object for its text, and raises TypeError for
    // something that is neither.
    return py::str(py::module_::import("os").attr("fspath")(path)).cast<std::string>();
}

Parameters from_toml(const py::handle& given) {
    const std::string path = path_text(given);
    // Starts from the defaults, so parameters the file does not mention keep them.
    Parameters p;
    const std::string problem = apply_parameter_file(path, p);
    if (!problem.empty()) throw py::value_error(problem);
    return p;
}

// Written as --write-parameters writes its file: beside the path, then put in place.
void to_toml(const Parameters& p, const py::handle& given) {
    const std::string path = path_text(given);
    try {
        OutputFile file;
        open_output_file(file, path, "parameter file");
        file.stream << parameters_text(p);
        // Buffered text may meet a write error only when it is flushed, so the flush comes before
        // the check, and the commit comes after both.
        file.stream.flush();
        check_output_file(file);
        commit_output_files({&file});
    } catch (const OutputError& failure) {
        // Sets the Python error by hand and throws pybind11's carrier for it, so that Python sees
        // an OSError with the message.
        PyErr_SetString(PyExc_OSError, failure.what());
        throw py::error_already_set();
    }
}

std::vector<std::string> names() {
    std::vector<std::string> all;
    for (const ParameterField& f : parameter_fields()) all.push_back(f.name());
    return all;
}

std::string changed_summary(const Parameters& p) {
    const Parameters defaults;
    std::vector<std::string> changed;
    // Values are compared by their element text. The break lists an array once however many of its
    // elements differ.
    for (const ParameterField& f : parameter_fields())
        for (int i = 0; i < f.elements(); ++i)
            if (f.element_text(p, i) != f.element_text(defaults, i)) {
                changed.push_back(f.name());
                break;
            }
    if (changed.empty()) return "household.Parameters(the defaults)";
    std::string text = "household.Parameters(" + std::to_string(changed.size()) + " changed from the defaults:";
    // Two changed names a and b give "2 changed from the defaults: a, b)" at the end.
    for (std::size_t i = 0; i < changed.size(); ++i) text += (i ? ", " : " ") + changed[i];
    return text + ")";
}

} // namespace

// Writes a Python value as TOML, calling itself for the items of a sequence: [1, 2.5] gives "[1,
// 2.5]" and an empty list gives "[]". The order of the tests matters, because several Python types
// satisfy more than one of them.
std::string toml_value_text(const py::handle& value) {
    // Python's bool is a kind of int, and the integer branch would write True, which TOML does not
    // accept.
    if (py::isinstance<py::bool_>(value)) return value.cast<bool>() ? "true" : "false";
    // A str is also a sequence whose items are again str, so the next branch would call itself
    // without end.
    if (py::isinstance<py::str>(value)) return quoted(value.cast<std::string>());
    // Bytes are kept out of this branch, where they would turn into a list of integers, and reach
    // the type error below.
    if (PySequence_Check(value.ptr()) && !PyBytes_Check(value.ptr())) { // a list, a tuple, a NumPy array
        std::string text = "[";
        bool first = true;
        for (const py::handle item : py::iter(value)) {
            text += (first ? "" : ", ") + toml_value_text(item);
            first = false;
        }
        return text + "]";
    }
    // Comes before the float test because an int has __float__ too, and going through a double
    // would lose digits above 2^53.
    if (PyIndex_Check(value.ptr())) { // an int, a NumPy integer
        // PyNumber_Index returns a new reference, which steal takes over without adding another,
        // or null with a Python error set.
        const py::object whole = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
        if (!whole) throw py::error_already_set();
        return py::str(whole);
    }
    if (PyFloat_Check(value.ptr()) || py::hasattr(value, "__float__")) {
        const double real = PyFloat_AsDouble(value.ptr());
        // -1.0 is both a possible value and the sign of failure, so only a pending Python error
        // tells them apart.
        if (real == -1.0 && PyErr_Occurred()) throw py::error_already_set();
        return real_text(real);
    }
    throw py::type_error("a parameter's value is a number, or a list of numbers for an array, not " +
                         py::str(py::type::of(value).attr("__name__")).cast<std::string>());
}

Parameters parameters_from(const py::handle& given) {
    if (given.is_none()) return Parameters{};
    // Returns a copy, so later changes to the caller's object do not reach the one used here.
    if (py::isinstance<Parameters>(given)) return given.cast<Parameters>();
    // Accepts whatever has an items method, not just a dict. The names it leaves out keep their
    // defaults.
    if (py::hasattr(given, "items")) {
        Parameters p;
        update_parameters(p, given);
        return p;
    }
    throw py::type_error("the parameters are a household.Parameters or a dict of names and values");
}

// Registers the Parameters class and the module's functions on m. Lookups by name go through the
// field table, so the names, their order and their number come from parameter_fields rather than
// from a list kept here.
void bind_parameters(py::module_& m) {
    py::class_<Parameters>(m, "Parameters", R"doc(The model's parameters, every one by its canonical name "table.key".

Read and set by name (p["preferences.discount_factor"] = 0.8): each value set
is checked as the parameter file's reader checks it, and a refused one raises
ValueError with the reader's line, leaving the set unchanged. Single-precision
parameters read back as the float they hold, widened.)doc")
        .def(py::init<>(), "The defaults: the calibration.")
        .def(py::init([](const py::dict& values) {
                 // A refused value throws out of the constructor, so no Python object is made.
                 Parameters p;
                 update_parameters(p, values);
                 return p;
             }),
             py::arg("values"), "The defaults with these values set, in order.")
        .def("__getitem__", [](const Parameters& p, const std::string& name) { return field_object(field_named(name), p); })
        .def("__setitem__", [](Parameters& p, const std::string& name, const py::handle& value) { set_parameter(p, name, value); })
        .def("__contains__", [](const Parameters&, const std::string& name) { return find_parameter(name) != nullptr; })
        .def("__iter__", [](const Parameters&) { return py::iter(py::cast(names())); })
        .def("__len__", [](const Parameters&) { return parameter_fields().size(); })
        .def("keys", [](const Parameters&) { return names(); }, "The canonical names, in the parameter file's order.")
        .def("update", &update_parameters, py::arg("values"),
             "Sets every name and value of the mapping in order; when one is refused, none is set.")
        .def("to_dict", [](const Parameters& p) {
                 py::dict all;
                 // Builds new lists, so changing the returned dict or a list in it does not change
                 // p.
                 for (const ParameterField& f : parameter_fields()) all[py::str(f.name())] = field_object(f, p);
                 return all;
             }, "Every parameter by name: a number, or a list (of lists) for an array.")
        .def_static("from_toml", &from_toml, py::arg("path"),
                    "The defaults with the parameter file at path applied, as household_model --parameters reads it.")
        .def("to_toml", &to_toml, py::arg("path"),
             "Writes every parameter, with its meaning, unit and range, as household_model --write-parameters does.")
        .def("toml", [](const Parameters& p) { return parameters_text(p); }, "The text to_toml writes.")
        .def_property_readonly("hash", [](const Parameters& p) { return parameters_hash(p); },
                               "The parameter set's hash: the results files' parameters column.")
        .def("copy", [](const Parameters& p) { return p; })
        .def("__copy__", [](const Parameters& p) { return p; })
        .def("__deepcopy__", [](const Parameters& p, const py::handle&) { return p; })
        .def("__eq__", [](const Parameters& a, const Parameters& b) { return same_parameters(a, b); }, py::is_operator())
        .def("__repr__", &changed_summary)
        .def(py::pickle([](const Parameters& p) { return canonical_parameters(p); },
                        [](const std::string& text) {
                            // Unpickling applies the pickled text to a fresh default set, with the
                            // same refusals as other parameter text.
                            Parameters p;
                            const std::string problem = apply_parameter_text(text, "pickled parameters", p);
                            if (!problem.empty()) throw py::value_error(problem);
                            return p;
                        }));
    // Makes a new object at each call, so a caller may change the result freely.
    m.def("defaults", [] { return Parameters{}; }, "The model's parameters at their defaults: the calibration.");
    m.def("parameter_names", &names, "Every parameter's canonical name, in the parameter file's order.");
    m.def("_parameter_rows", [] {
        py::list rows;
        const Parameters defaults;
        for (const ParameterField& f : parameter_fields()) {
            std::string valid = f.range.text();
            // Tells single from double precision, which Python's float cannot show.
            const char* type = f.type == ElementType::single ? "float" : f.type == ElementType::double_precision ? "double" : "integer";
            rows.append(py::make_tuple(f.name(), field_object(f, defaults), f.meaning, f.unit, valid, type));
        }
        return rows;
    });
}
