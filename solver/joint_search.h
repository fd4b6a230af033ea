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
// best lower bound; cash above the screened range runs the literal scan.
#pragma once

#include "model/constants.h"
#include "solver/payoffs.h"
#include "solver/search_screening.h"

constexpr int JOINT_CHOICES = CAP - 6;                // grid amounts 0..600000 for k' and for t
constexpr int JOINT_SLOTS = 2 * JOINT_CHOICES - 1;    // k' + t = 0, 10000, ..., 1200000
constexpr int JOINT_SLOT_ROOM = JOINT_SLOTS + 3;      // rounded up to whole four-wide loads

struct JointSearchResult {
    double value;
    int next_capital; // grid index, NO_CHOICE when nothing is affordable
    int transfer;     // grid index, NO_CHOICE when nothing is affordable
};

// One continuation ev and one child-value column cv, made ready for the
// searches that share them (the seven shocks of the options that use this ev,
// at one parent capital level).
struct PreparedJoint {
    alignas(32) double slot_bound[JOINT_SLOT_ROOM]; // per slot: 2 + the largest ev + cv of its pairs
    double next_value[JOINT_CHOICES];               // ev at k' = 0..600000, as given
    double transfer_value[JOINT_CHOICES];           // cv at t = 0..600000, as given
    double slack;                                   // the margin's constant part
    bool literal_only;                              // an entry the bounds do not cover: every slot is exact
};

// cv_column[i * cv_stride] is the child value of transfer index i (the parent's k fixed).
void prepare_joint_search(const double ev[CAP], const double* cv_column, int cv_stride, PreparedJoint& prepared);
void prepare_joint_search_on(KernelPath path, const double ev[CAP], const double* cv_column, int cv_stride,
                             PreparedJoint& prepared);

JointSearchResult joint_search(double cash, const PreparedJoint& prepared);
JointSearchResult joint_search_on(KernelPath path, double cash, const PreparedJoint& prepared);
JointSearchResult joint_search_counted(KernelPath path, double cash, const PreparedJoint& prepared,
                                       SearchCounts& counts);
