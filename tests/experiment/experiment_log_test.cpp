// The experiment's log: what is logged reads back bit for bit, another task's log
// merges in what this one lacks and must agree on what both hold, and a log that is
// cut short or of another experiment is refused.
#include "experiment/experiment_log.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include "tests/support/test_files.h"

namespace {

// An economy filled by hand, with no solver run. The shift moves the wage, the moments and the
// first value of each generation, so two economies with different shifts disagree under the same
// key, while equal shifts give equal bytes.
SolvedEconomy planted_economy(double shift) {
    SolvedEconomy e;
    e.ended = LoopEnd::iteration_cap;
    e.iterations = 7;
    e.prices = {18000.5 + shift, 0.31, 0.008};
    e.updated = {18001.0, 0.32, 0.0081};
    e.aggregates = {1e9, 2e5, 3e9, 4e7};
    for (int i = 0; i < MOMENT_COUNT; ++i) e.moments[i] = 0.1 * i + shift;
    // Set after the loop, which would overwrite it. A NaN is unequal even to itself, and the -0.0
    // below equals 0.0, so only a comparison of bytes shows that both survive.
    e.moments[3] = std::numeric_limits<double>::quiet_NaN();
    e.seconds = 1.5;
    // Adding g makes a swap of generations visible. The lists also differ in length (three values,
    // two states, one trait, two parts).
    for (int g = 0; g < GENERATIONS; ++g) { // the generations apart
        e.values[g] = {10.1 + shift + g, -9999.0, -0.0};
        e.states[g] = {{1, 2, 3, 4, 5 + g}, {342, 66, 0, 6, 6}};
        e.traits[g] = {{2, -60000.0 + g, {0.1, -0.2, 0.3}}};
        e.parts[g] = {{10.0 + g, 5.0, 0.1, 0.0}, {0.0, 0.0, 0.05, -9999.0}};
    }
    return e;
}

RescaledPoint planted_rescaled(double scale) { return {scale, {10.2 * scale, 10.3, -9999.0}, {-2.5, -2.4, 0.0}, 0.2}; }

TEST(ExperimentLog, WhatIsLoggedReadsBackBitForBit) {
    const SolvedEconomy e = planted_economy(0.0);
    // Compares encodings, since the NaN rules out comparing fields. A field the encoder left out
    // would go unnoticed here, hence the field checks below.
    EXPECT_EQ(economy_bytes(economy_of_bytes(economy_bytes(e))), economy_bytes(e));
    const SolvedEconomy back = economy_of_bytes(economy_bytes(e));
    for (int g = 0; g < GENERATIONS; ++g) {
        EXPECT_EQ(back.values[g][0], e.values[g][0]) << "generation " << g;
        EXPECT_EQ(back.states[g][0].ce, e.states[g][0].ce) << "generation " << g;
        EXPECT_EQ(back.traits[g][0].initial_wealth, e.traits[g][0].initial_wealth) << "generation " << g;
        EXPECT_EQ(back.parts[g][0].utility, e.parts[g][0].utility) << "generation " << g;
    }
    EXPECT_EQ(back.prices.wage, e.prices.wage);
    EXPECT_EQ(back.moments[5], e.moments[5]);
    const RescaledPoint r = planted_rescaled(1.0123);
    EXPECT_EQ(rescaled_bytes(rescaled_of_bytes(rescaled_bytes(r))), rescaled_bytes(r));
    // One byte too few and one too many must both throw, not yield a partly read record.
    std::string cut = economy_bytes(e);
    cut.pop_back();
    EXPECT_THROW(economy_of_bytes(cut), LogFailure);
    EXPECT_THROW(rescaled_of_bytes(rescaled_bytes(r) + "x"), LogFailure);

    TempDir dir;
    {
        // The block closes this log before the file is opened again, so what is read below comes
        // from the file.
        ExperimentLog log(dir.at("a.sqlite"), false, "id", "text");
        log.add(0, "", EconomyKind::baseline, e);
        log.add(1, "free college", EconomyKind::partial, planted_economy(1.0));
        log.add(0, "free college", r);
    }
    ExperimentLog log(dir.at("a.sqlite"), true, "id", "text");
    EXPECT_EQ(economy_bytes(*log.economy(0, "", EconomyKind::baseline)), economy_bytes(e));
    // The kind is part of the key: offset 0 holds only a baseline and offset 1 only a partial
    // economy, so asking for a general one finds nothing.
    EXPECT_FALSE(log.economy(0, "", EconomyKind::general));
    EXPECT_FALSE(log.economy(1, "free college", EconomyKind::general));
    EXPECT_EQ(rescaled_bytes(*log.rescaled(0, "free college", 1.0123)), rescaled_bytes(r));
    // The scale is matched exactly: the next double above 1.0123 is another point.
    EXPECT_FALSE(log.rescaled(0, "free college", std::nextafter(1.0123, 2.0)));
}

TEST(ExperimentLog, MergesWhatItLacksAndRefusesWhatDisagrees) {
    TempDir dir;
    {
        // All four logs are closed at the end of this block, before a is resumed and merges the
        // others.
        ExperimentLog a(dir.at("a.sqlite"), false, "id", "text");
        a.add(0, "", EconomyKind::baseline, planted_economy(0.0));
        ExperimentLog b(dir.at("b.sqlite"), false, "id", "text");
        SolvedEconomy same = planted_economy(0.0);
        same.seconds = 99.0; // only the time may differ
        b.add(0, "", EconomyKind::baseline, same);
        b.add(0, "r", EconomyKind::general, planted_economy(2.0));
        b.add(0, "r", planted_rescaled(1.1));
        ExperimentLog c(dir.at("c.sqlite"), false, "id", "text");
        c.add(0, "", EconomyKind::baseline, planted_economy(3.0));
        ExperimentLog d(dir.at("d.sqlite"), false, "other", "text");
    }
    ExperimentLog a(dir.at("a.sqlite"), true, "id", "text");
    // Counts only what was added: the general economy and the re-solve. The shared baseline agrees
    // apart from its seconds, so it is not counted, and a second merge adds nothing.
    EXPECT_EQ(a.merge(dir.at("b.sqlite")), 2);
    EXPECT_EQ(a.merge(dir.at("b.sqlite")), 0);
    EXPECT_EQ(economy_bytes(*a.economy(0, "r", EconomyKind::general)), economy_bytes(planted_economy(2.0)));
    EXPECT_TRUE(a.rescaled(0, "r", 1.1));
    // Log c has the same identity but a baseline shifted by 3 under the same key, which is a
    // disagreement. Log d is refused for its identity, with the other exception type.
    EXPECT_THROW(a.merge(dir.at("c.sqlite")), LogFailure);
    EXPECT_THROW(a.merge(dir.at("d.sqlite")), LogRefused);
    EXPECT_THROW(ExperimentLog(dir.at("a.sqlite"), false, "id", "text"), LogRefused); // no --resume
    // Resuming needs an existing log, just as a new one needs a path not yet taken.
    EXPECT_THROW(ExperimentLog(dir.at("none.sqlite"), true, "id", "text"), LogRefused);
}

} // namespace
