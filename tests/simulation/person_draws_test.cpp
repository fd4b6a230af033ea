/*
 * Pins down a child's ability draws on a fixed seed. With a zero parent the result is the
 * innovation alone; with a non-zero one it is persistence times the parent's draw plus that
 * innovation. Each call advances the caller's seed, so two calls that are to be compared must
 * start from the same value.
 */
#include "simulation/person_draws.h"

#include <gtest/gtest.h>

#include "model/constants.h"

#include "tests/support/default_model.h"

namespace {

const Model& model = default_model();

TEST(InheritAbilities, FirstDrawsOfSeedTwo) {
    PersonRecord parent{};
    int seed = 2;
    const InheritedAbilities child = inherit_abilities(model, parent, seed);
    EXPECT_NEAR(child.em, -0.135116419673, 1e-12);
    EXPECT_NEAR(child.ub, 1.640925136996, 1e-12);
    EXPECT_NEAR(child.ib, 0.351932994254, 1e-12);
    EXPECT_EQ(seed, 1097816499); // after 33614 and 564950498
}

TEST(InheritAbilities, PersistenceScalesTheParentsDraw) {
    const PersonRecord zero_parent{};
    int seed = 2;
    const InheritedAbilities innovation = inherit_abilities(model, zero_parent, seed);

    PersonRecord parent{};
    parent.abi_em_draw = 0.7;
    parent.abi_ub_draw = 0.7;
    parent.abi_ib_draw = -0.7;
    seed = 2;
    const InheritedAbilities child = inherit_abilities(model, parent, seed);
    EXPECT_EQ(child.em, static_cast<double>(DEFAULTS.abilities.persistence_employee) * 0.7 + innovation.em);
    // UB persistence is 0.1: the top parent moves the child by 0.07, under a third of a step.
    EXPECT_EQ(child.ub, static_cast<double>(DEFAULTS.abilities.persistence_non_incorp) * 0.7 + innovation.ub);
    // Widened from float, 0.1 is about 0.1000000015, so the shift misses 0.07 by about 1e-9,
    // inside the tolerance.
    EXPECT_NEAR(child.ub - innovation.ub, 0.07, 1e-8);
    EXPECT_EQ(child.ib, static_cast<double>(DEFAULTS.abilities.persistence_incorp) * -0.7 + innovation.ib);
}

} // namespace
