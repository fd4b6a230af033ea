// The plain references the fast kernels are tested against, in one place, and
// which kernel each one checks (KernelReferences.EveryKernelMatchesItsReference
// runs them all, tests/solver/reference/kernel_references_test.cpp):
//
//   kernel                                        reference
//   capital_search, capital_searches (both paths)  literal_capital_search (literal_searches.h)
//   joint_search (both paths)                      literal_joint_search (literal_searches.h)
//   steepest_rises, the prepared slope bounds      literal_steepest_rise, literal_gentlest_fall
//                                                  (literal_slope_bounds.h)
//   the register windows (inverse_root_window,     the general screen, screen_candidates, over the
//   form_window)                                   run the search makes (screen_runs.h)
//   exact_utility, the default's root shortcut     crra_utility (solver/payoffs.h)
//   decision_expectation                           literal_decision_expectation (literal_decisions.h)
//   the stages, the child values                   reference_solution.h (state by state; the
//                                                  solved-model tests)
#pragma once

#include "tests/solver/reference/literal_decisions.h"
#include "tests/solver/reference/literal_searches.h"
#include "tests/solver/reference/literal_slope_bounds.h"
#include "tests/solver/reference/screen_runs.h"
