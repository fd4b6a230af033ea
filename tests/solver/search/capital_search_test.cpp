// The screened capital search against the literal scan, bit for bit, on both paths:
// the first maximiser among the chosen candidates [exact:screen], every hint
// [exact:window], entries and cash where no bound may be used [exact:safety].
#include "solver/search/capital_search.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "tests/solver/search/edge_continuations.h"
#include "tests/solver/search/kernel_checks.h"
#include "tests/solver/search/search_inputs.h"

namespace {

constexpr int STARTS[] = {0, static_cast<int>(CAP_MIN)};

// A continuation that may depend on the cash and the utility it is searched with (planted ties).
struct Shape {
    const char* label;
    std::function<std::vector<double>(double cash, const CrraUtility& utility)> make;
};

std::vector<double> with(std::vector<double> ev, std::initializer_list<std::pair<int, double>> entries) {
    for (const auto& e : entries) ev[e.first] = e.second;
    return ev;
}

// Values that make every affordable candidate worth `level` before the last rounding.
std::vector<double> ties_at(double cash, double level, double step, const CrraUtility& utility) {
    std::vector<double> ev(CAP, level);
    for (int j = 0; j < CAP; ++j) {
        const double c = cash - capital_level(j);
        if (c > 0 && std::isfinite(c)) ev[j] = (level - crra_utility(c, utility)) + step * (j % 3);
    }
    return ev;
}

// A saver's continuation, solved once per risk aversion.
const std::vector<double>& solved(const CrraUtility& utility) {
    static std::map<float, std::vector<double>> by_risk_aversion;
    auto found = by_risk_aversion.find(utility.risk_aversion);
    if (found == by_risk_aversion.end())
        found = by_risk_aversion.emplace(utility.risk_aversion, solved_continuation(30000.0, 0.217, 5, DEFAULT_DISCOUNT, utility)).first;
    return found->second;
}

// Continuations whose best saving is zero capital (index 6): a peak there, or a
// kink where the debts below it are worth far less, so that the window's slope
// test and the lone last candidate decide at the grid's zero.
std::vector<double> peak_at_zero_saving(double height) {
    std::vector<double> ev(CAP);
    for (int j = 0; j < CAP; ++j) ev[j] = height - 0.05 * std::abs(j - ZERO_CAPITAL_INDEX);
    return ev;
}
std::vector<double> kink_at_zero_saving(const CrraUtility& utility) {
    std::vector<double> ev = solved(utility);
    for (int j = 0; j < ZERO_CAPITAL_INDEX; ++j) ev[j] = ev[ZERO_CAPITAL_INDEX] - 3.0 * (ZERO_CAPITAL_INDEX - j);
    for (int j = ZERO_CAPITAL_INDEX + 1; j < CAP; ++j) ev[j] = ev[ZERO_CAPITAL_INDEX] + 1e-9 * (j - ZERO_CAPITAL_INDEX);
    return ev;
}

const Shape SHAPES[] = {
    {"flat", [](double, const CrraUtility&) { return std::vector<double>(CAP, 0.0); }},
    {"solved", [](double, const CrraUtility& u) { return solved(u); }},
    {"solved, NaN and -inf entries",
     [](double, const CrraUtility& u) { return with(solved(u), {{6, NAN}, {9, -INFINITY}, {20, NAN}, {66, NAN}}); }},
    // Entries that never win in every lane of a four-wide block, among values that can.
    {"solved, NaN every fifth entry", [](double, const CrraUtility& u) {
         std::vector<double> ev = solved(u);
         for (int j = 1; j < CAP; j += 5) ev[j] = NAN;
         return ev;
     }},
    {"solved, debts at the sentinels", [](double, const CrraUtility& u) {
         std::vector<double> ev = solved(u);
         for (int j = 0; j < 12; ++j) ev[j] = j % 2 ? INFEASIBLE_VALUE : NO_BUSINESS_VALUE;
         return ev;
     }},
    // A peak far from where a hint points: the screening must not stop at a local maximum.
    {"solved, a peak far below", [](double, const CrraUtility& u) { return with(solved(u), {{8, solved(u)[8] + 0.5}}); }},
    {"solved, a peak far above", [](double, const CrraUtility& u) { return with(solved(u), {{62, solved(u)[62] + 0.5}}); }},
    // The best candidate is the first of a search from 0 or from CAP_MIN, far from most hints.
    {"solved, a peak at zero saving", [](double, const CrraUtility& u) { return with(solved(u), {{6, solved(u)[6] + 0.5}}); }},
    {"solved, a peak at the largest debt", [](double, const CrraUtility& u) { return with(solved(u), {{0, solved(u)[0] + 3.0}}); }},
    {"peak at zero saving", [](double, const CrraUtility&) { return peak_at_zero_saving(1.0); }},
    {"steep peak at zero saving", [](double, const CrraUtility&) {
         std::vector<double> ev = peak_at_zero_saving(0.0);
         for (double& v : ev) v *= 100.0;
         return ev;
     }},
    {"kink at zero saving", [](double, const CrraUtility& u) { return kink_at_zero_saving(u); }},
    {"+inf at 30", [](double, const CrraUtility& u) { return with(solved(u), {{30, INFINITY}}); }},
    {"+inf at 6 and 7", [](double, const CrraUtility& u) { return with(solved(u), {{6, INFINITY}, {7, INFINITY}}); }},
    {"all -inf", [](double, const CrraUtility&) { return std::vector<double>(CAP, -INFINITY); }},
    {"all NaN", [](double, const CrraUtility&) { return std::vector<double>(CAP, NAN); }},
    {"huge entry", [](double, const CrraUtility& u) { return with(solved(u), {{40, 1e300}}); }},
    {"large but bounded entry", [](double, const CrraUtility& u) { return with(solved(u), {{40, 1e289}, {41, -1e289}}); }},
    {"all at the sentinel", [](double, const CrraUtility&) { return std::vector<double>(CAP, INFEASIBLE_VALUE); }},
    // At sigma 1.5 u < 2, so v < -9999 and nothing may be taken; at infinite cash u = 2 and v = -9999 exactly.
    {"just below the sentinel", [](double, const CrraUtility&) { return std::vector<double>(CAP, -10001.0); }},
    {"decreasing", [](double, const CrraUtility&) {
         std::vector<double> ev(CAP);
         for (int j = 0; j < CAP; ++j) ev[j] = -0.01 * j;
         return ev;
     }},
    {"steep", [](double, const CrraUtility&) {
         std::vector<double> ev(CAP);
         for (int j = 0; j < CAP; ++j) ev[j] = 1e3 * j;
         return ev;
     }},
    {"exact ties", [](double cash, const CrraUtility& u) { return ties_at(cash, 1.0, 0.0, u); }},
    {"ties within rounding", [](double cash, const CrraUtility& u) { return ties_at(cash, 7.25, 1e-15, u); }},
    {"near ties", [](double cash, const CrraUtility& u) { return ties_at(cash, -3.5, 1e-9, u); }},
    {"ties just above the sentinel", [](double cash, const CrraUtility& u) { return ties_at(cash, -9998.999999999, 0.0, u); }},
};

TEST(CapitalSearch, PlantedCasesMatchTheLiteralScan) {
    for (const CrraUtility& utility : tested_utilities())
        for (const Shape& shape : SHAPES)
            for (double cash : awkward_cash())
                for (int start : STARTS) expect_capital_search_literal(cash, start, shape.make(cash, utility), utility, shape.label);
}

TEST(CapitalSearch, TiesGoToTheFirstMaximiser) {
    // Every candidate is worth exactly 1: the first one must win, however many are exact.
    for (const CrraUtility& utility : tested_utilities())
        for (int start : STARTS) {
            const double cash = 345678.0;
            const std::vector<double> ev = ties_at(cash, 1.0, 0.0, utility);
            PreparedContinuation prepared;
            prepare_continuation(ev.data(), utility, prepared);
            const int first = (start + 60000) / 10000;
            int first_tie = first;
            while (first_tie < CAP - 1 && crra_utility(cash - capital_level(first_tie), utility) + ev[first_tie] != 1.0)
                ++first_tie;
            for (KernelPath path : available_paths()) {
                const SearchResult got = capital_search_on(path, cash, start, prepared);
                EXPECT_EQ(got.choice, first_tie) << describe_utility(utility) << ", " << path_name(path) << ", start " << start;
                EXPECT_EQ(got.value, 1.0) << describe_utility(utility) << ", " << path_name(path);
            }
        }
}

TEST(CapitalSearch, WholeStagesOfSolvedContinuationsMatch) {
    // Every search a stage makes with one continuation, for several solved shapes.
    for (const CrraUtility& utility : tested_utilities())
        for (double income : {2000.0, 25000.0, 90000.0})
            for (int periods : {1, 3, 8}) {
                const std::vector<double> ev = solved_continuation(income, 0.217, periods, DEFAULT_DISCOUNT, utility);
                for (double cash : stage_cash(income, 0.217))
                    for (int start : STARTS) expect_capital_search_literal(cash, start, ev, utility, "stage");
            }
}

TEST(CapitalSearch, BatchesMatchTheLiteralScanWhateverTheHints) {
    // As a stage calls it: the shocks of each capital level at once, hinted by the level below;
    // then with hints that point anywhere, and runs that are not whole batches of seven.
    for (const CrraUtility& utility : tested_utilities())
        for (double income : {4000.0, 60000.0}) {
            const std::vector<double> ev = solved_continuation(income, 0.217, 4, DEFAULT_DISCOUNT, utility);
            const std::vector<double> cash = stage_cash(income, 0.217);
            PreparedContinuation prepared;
            prepare_continuation(ev.data(), utility, prepared);
            for (KernelPath path : available_paths())
                for (int policy = 0; policy < 3; ++policy) {
                    std::vector<int> hint(cash.size());
                    for (std::size_t i = 0; i < cash.size(); ++i) {
                        const int below =
                            i >= SHOCK ? literal_capital_search(cash[i - SHOCK], 0, ev.data(), utility).choice : NO_CHOICE;
                        hint[i] = policy == 0 ? below : policy == 1 ? static_cast<int>(i * 7919 % 80) - 5 : NO_CHOICE;
                    }
                    std::vector<SearchResult> found(cash.size());
                    for (std::size_t i = 0; i < cash.size(); i += 10) {
                        const int n = static_cast<int>(std::min<std::size_t>(10, cash.size() - i));
                        capital_searches_on(path, &cash[i], n, 0, prepared, &hint[i], &found[i]);
                    }
                    for (std::size_t i = 0; i < cash.size(); ++i) {
                        const SearchResult want = literal_capital_search(cash[i], 0, ev.data(), utility);
                        EXPECT_TRUE(same_bits(found[i].value, want.value) && found[i].choice == want.choice)
                            << describe_utility(utility) << ", " << path_name(path) << ", hint policy " << policy
                            << ", hint " << hint[i] << ", " << describe_cash(cash[i]);
                    }
                }
        }
}

TEST(CapitalSearch, RandomContinuationsAndCashMatch) {
    std::mt19937_64 rng(test_seed());
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const auto pick = [&](int n) { return static_cast<int>(unit(rng) * n) % n; };
    for (const CrraUtility& utility : tested_utilities())
        for (int trial = 0; trial < 1500; ++trial) {
            std::vector<double> ev(CAP);
            switch (pick(4)) {
            case 0:
                ev = solved_continuation(1000.0 + 150000.0 * unit(rng), 0.3 * unit(rng), 1 + pick(8), DEFAULT_DISCOUNT, utility);
                break;
            case 1: { // increasing and concave, with noise of a random size
                const double level = 10.0 * unit(rng), scale = 3.0 * unit(rng), noise = std::pow(10.0, -12 * unit(rng));
                for (int j = 0; j < CAP; ++j) ev[j] = level - scale / std::sqrt(j + 1.0) + noise * (unit(rng) - 0.5);
                break;
            }
            case 2: // noise only
                for (int j = 0; j < CAP; ++j) ev[j] = unit(rng) - 0.5;
                break;
            default: ev = ties_at(600000.0 * unit(rng), 5.0, 0.0, utility); break;
            }
            for (int planted = pick(4); planted > 0; --planted) {
                const double sentinels[] = {INFEASIBLE_VALUE, NO_BUSINESS_VALUE, NAN, -INFINITY, INFINITY, 1e300};
                ev[pick(CAP)] = sentinels[pick(unit(rng) < 0.9 ? 4 : 6)];
            }
            double cash;
            switch (pick(3)) {
            case 0: cash = -70000.0 + 1400000.0 * unit(rng); break;
            case 1: cash = std::nextafter(capital_level(pick(CAP)), unit(rng) < 0.5 ? -INFINITY : INFINITY); break;
            default: cash = std::pow(10.0, 7 * unit(rng)); break;
            }
            expect_capital_search_literal(cash, STARTS[pick(2)], ev, utility, "random trial " + std::to_string(trial));
            if (HasFailure()) return;
        }
}

// The AVX2 path itself (the register windows and the general screen in AVX2
// lanes), one search at a time and in batches, at the margins' edges.
TEST(CapitalSearch, Avx2PathMatchesTheLiteralScanAtTheEdges) {
    if (!kernel_path_available(KernelPath::avx2)) GTEST_SKIP() << "no AVX2 on this machine: the AVX2 path was not run";
    for (const CrraUtility& utility : tested_utilities())
        for (const EdgeContinuation& edge : edge_continuations(utility)) {
            PreparedContinuation prepared;
            prepare_continuation_on(KernelPath::avx2, edge.ev.data(), utility, prepared);
            const SearchResult want = literal_capital_search(edge.cash, 0, edge.ev.data(), utility);
            std::vector<int> hints{NO_CHOICE, edge.best, edge.planted, edge.best - 4, edge.best + 4, want.choice};
            std::vector<double> cash(hints.size(), edge.cash);
            std::vector<SearchResult> batch(hints.size());
            capital_searches_on(KernelPath::avx2, cash.data(), static_cast<int>(hints.size()), 0, prepared, hints.data(),
                                batch.data());
            for (std::size_t h = 0; h < hints.size(); ++h) {
                const SearchResult one = capital_search_on(KernelPath::avx2, edge.cash, 0, prepared, hints[h]);
                for (const SearchResult& got : {one, batch[h]})
                    EXPECT_TRUE(same_bits(got.value, want.value) && got.choice == want.choice)
                        << edge.label << ", " << describe_utility(utility) << ", hint " << hints[h] << ": got ("
                        << got.value << ", " << got.choice << "), literal (" << want.value << ", " << want.choice << ")";
            }
        }
}

} // namespace
