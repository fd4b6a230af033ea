// The household model as a Python extension module: household._household,
// which household/__init__.py wraps with pandas tables.
#include <pybind11/pybind11.h>

#include <new>

#include "model/person_record.h"
#include "model/storage.h"
#include "program_base/address_space.h"
#include "python/estimate_binding.h"
#include "python/experiment_binding.h"
#include "python/model_call.h"
#include "python/parameters_binding.h"
#include "python/solve_binding.h"

namespace py = pybind11;

PYBIND11_MODULE(_household, m) {
    m.doc() = "The household model in process: parameters, solve, estimate, experiment.";
    bind_parameters(m);
    bind_solve(m);
    bind_estimate(m);
    bind_experiment(m);
    py::register_exception_translator([](std::exception_ptr failure) {
        try {
            if (failure) std::rethrow_exception(failure);
        } catch (const ArraysDoNotFit& arrays) {
            PyErr_SetString(PyExc_MemoryError, arrays_line(arrays.bytes).c_str());
        } catch (const PopulationDoesNotFit& people) {
            PyErr_SetString(PyExc_MemoryError, population_line(people.people, false).c_str());
        } catch (const RunInterrupted&) {
            // Only a stop Python asked for interrupts a run, and that is raised instead.
            PyErr_SetString(PyExc_KeyboardInterrupt, "the model's run was interrupted");
        }
    });
}
