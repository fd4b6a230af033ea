// The joint search of the transfer stage over next capital k' and transfer t,
// fast and exact: for every input it returns the bits of the literal double
// scan (k' = 0, 10000, ... while cash >= k' and k' <= 609999; t = 0, 10000,
// ... while (cash - k') >= t and t <= 609999; v = ev[k'] + (cv[t] +
// crra_utility((cash - k') - t)); strict >, from INFEASIBLE_VALUE, so the
// smallest k', then the smallest t, wins among equal values).
//
// For cash in [0, 2^52) every argument (cash - k') - t is the exact amount
// cash - (k' + t), so all pairs with the same k' + t (a slot) share one
// utility. The search bounds each slot by the largest ev + cv on it and the
// utility estimate, and evaluates pow once per slot whose bound reaches the
// best lower bound; cash above the screened range runs the literal scan. Why
// it is exact: docs/exact_searches.md [exact:slots].
#pragma once

#include "model/constants.h"
#include "solver/search/candidate_screening.h"
#include "solver/search/kernel_path.h"
#include "solver/payoffs.h"
#include "solver/search/search_screening.h"
#include "solver/search/utility_estimates.h"

constexpr int JOINT_CHOICES = CAP - ZERO_CAPITAL_INDEX;  // grid amounts 0..600000 for k' and for t
constexpr int JOINT_SLOTS = 2 * JOINT_CHOICES - 1;       // k' + t = 0, 10000, ..., 1200000
constexpr int JOINT_SLOT_ROOM = (JOINT_SLOTS + 3) / 4 * 4; // whole four-wide loads
static_assert(JOINT_SLOTS <= LONGEST_SCREENED_RUN && JOINT_SLOT_ROOM <= ESTIMATE_ROOM,
              "the slots must fit the screening's estimates and candidate set");

// A pair of the joint search as offsets from zero capital; among equal values
// the smaller k', then the smaller t, as the scan meets them.
struct BestPair {
    double value = INFEASIBLE_VALUE;
    int next = -1;
    int transfer = -1;

    void offer(double v, int next_offset, int transfer_offset) {
        if (v > value || (v == value && next >= 0 &&
                          (next_offset < next || (next_offset == next && transfer_offset < transfer))))
            *this = {v, next_offset, transfer_offset};
    }
};

struct JointSearchResult {
    double value;
    int next_capital; // grid index, NO_CHOICE when nothing is affordable
    int transfer;     // grid index, NO_CHOICE when nothing is affordable
};

// One continuation ev and one child-value column cv, made ready for the
// searches that share them (the seven shocks of the options that use this ev,
// at one parent capital level).
struct PreparedJoint {
    alignas(32) double slot_bound[JOINT_SLOT_ROOM]; // per slot: K + the largest ev + cv of its pairs
    double next_value[JOINT_CHOICES];               // ev at k' = 0..600000, as given
    double transfer_value[JOINT_CHOICES];           // cv at t = 0..600000, as given
    double slack;                                   // the margin's constant part
    bool literal_only;                              // an entry the bounds do not cover: every slot is exact
    SearchUtility utility;
    // With utility.flat_tables: the best pair of the slots 0..s when all of them
    // are in the flat region (v = fl(ev + fl(cv + K))).
    BestPair flat_best[JOINT_SLOTS];
};

// cv_column[i] is the child value of transfer index i (the parent's k fixed).
void prepare_joint_search(const double ev[CAP], const double* cv_column, const CrraUtility& utility,
                          PreparedJoint& prepared);
void prepare_joint_search_on(KernelPath path, const double ev[CAP], const double* cv_column,
                             const CrraUtility& utility, PreparedJoint& prepared);

JointSearchResult joint_search(double cash, const PreparedJoint& prepared);
JointSearchResult joint_search_on(KernelPath path, double cash, const PreparedJoint& prepared);
JointSearchResult joint_search_counted(KernelPath path, double cash, const PreparedJoint& prepared,
                                       SearchCounts& counts);
