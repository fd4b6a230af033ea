// The capital and joint searches, literal against screened, on inputs shaped
// like a stage's: continuations of a saver solved backwards, and the cash of
// every capital level and seven incomes. Reports ns per search and exact
// utility (pow) evaluations per search. Run:
//   ./model_bench --benchmark_filter='search'
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "solver/capital_search.h"
#include "solver/joint_search.h"
#include "solver/parental_transfer.h"
#include "solver/payoffs.h"
#include "tests/solver/search_inputs.h"

namespace {

constexpr double RATE = 0.217;
constexpr int SCHOOL_START = static_cast<int>(CAP_MIN);

struct SearchSet {
    std::vector<std::vector<double>> ev;                    // one continuation per income level
    std::vector<std::vector<double>> cash;                  // the cash each continuation is searched with
    std::vector<PreparedContinuation> prepared;
    std::vector<std::vector<double>> cv;                    // child values, for the joint search
    std::size_t searches = 0;
};

const SearchSet& inputs() {
    static const SearchSet set = [] {
        SearchSet s;
        for (double income : {30000.0, 100000.0, 250000.0}) {
            s.ev.push_back(solved_continuation(income, RATE, 6));
            s.cash.push_back(stage_cash(income, RATE));
            std::vector<double> cv = solved_continuation(income / 3, RATE, 4, 1.0);
            for (double& v : cv) v = v * 0.006000000052154064;
            s.cv.push_back(cv);
            s.searches += s.cash.back().size();
        }
        s.prepared.resize(s.ev.size());
        for (std::size_t i = 0; i < s.ev.size(); ++i) prepare_continuation(s.ev[i].data(), s.prepared[i]);
        return s;
    }();
    return set;
}

// Schooling cash runs from debt at the bottom of the grid to the top.
std::vector<double> school_cash() {
    std::vector<double> cash;
    for (int i = 0; i < 67 * 7; ++i) cash.push_back(-60000.0 + 1500.0 * i + 0.37);
    return cash;
}

void per_search(benchmark::State& state, std::size_t searches_per_iteration, const SearchCounts* counts = nullptr) {
    state.counters["ns_per_search"] = benchmark::Counter(
        static_cast<double>(searches_per_iteration) * 1e-9, benchmark::Counter::kIsIterationInvariantRate |
                                                               benchmark::Counter::kInvert);
    if (counts != nullptr) {
        state.counters["pow_per_search"] = static_cast<double>(counts->exact) / counts->searches;
        state.counters["screened_per_search"] = static_cast<double>(counts->screened) / counts->searches;
    }
}

void capital_search_literal(benchmark::State& state, int start) {
    const SearchSet& s = inputs();
    const std::vector<double> school = school_cash();
    std::size_t searches = 0;
    for (auto _ : state) {
        searches = 0;
        for (std::size_t i = 0; i < s.ev.size(); ++i)
            for (double cash : start == 0 ? s.cash[i] : school) {
                benchmark::DoNotOptimize(capital_search(cash, start, s.ev[i].data()));
                ++searches;
            }
    }
    // The literal scan evaluates every affordable candidate.
    SearchCounts counts;
    for (std::size_t i = 0; i < s.ev.size(); ++i)
        for (double cash : start == 0 ? s.cash[i] : school) {
            ++counts.searches;
            for (int next = start; cash >= next && next <= CAP_MAX_TEST; next += 10000) ++counts.exact;
        }
    per_search(state, searches, &counts);
}

// The searches of one continuation in a stage's order (capital level, then
// shock), hinted as a stage can: each shock by its choice at the capital
// level below, so the seven searches of a level do not wait for each other.
template <typename Search>
void hinted_searches(const std::vector<double>& cash, bool hinted, Search&& search) {
    int below[SHOCK];
    std::fill(below, below + SHOCK, NO_CHOICE);
    for (std::size_t i = 0; i < cash.size(); ++i) {
        const int shock = static_cast<int>(i % SHOCK);
        below[shock] = search(cash[i], hinted ? below[shock] : NO_CHOICE).choice;
    }
}

void capital_search_screened(benchmark::State& state, KernelPath path, int start, bool hinted) {
    if (!kernel_path_available(path)) return state.SkipWithError("path not available on this machine");
    const SearchSet& s = inputs();
    const std::vector<double> school = school_cash();
    std::size_t searches = 0;
    for (auto _ : state) {
        searches = 0;
        for (std::size_t i = 0; i < s.ev.size(); ++i)
            hinted_searches(start == 0 ? s.cash[i] : school, hinted, [&](double cash, int hint) {
                ++searches;
                const SearchResult found = capital_search_on(path, cash, start, s.prepared[i], hint);
                benchmark::DoNotOptimize(found);
                return found;
            });
    }
    SearchCounts counts;
    for (std::size_t i = 0; i < s.ev.size(); ++i)
        hinted_searches(start == 0 ? s.cash[i] : school, hinted, [&](double cash, int hint) {
            return capital_search_counted(path, cash, start, s.prepared[i], counts, hint);
        });
    per_search(state, searches, &counts);
}

// The seven shocks of each capital level in one call, each hinted by its choice at the level below.
void capital_searches_batched(benchmark::State& state, KernelPath path) {
    if (!kernel_path_available(path)) return state.SkipWithError("path not available on this machine");
    const SearchSet& s = inputs();
    std::size_t searches = 0;
    for (auto _ : state) {
        searches = 0;
        for (std::size_t i = 0; i < s.ev.size(); ++i) {
            int hint[SHOCK];
            std::fill(hint, hint + SHOCK, NO_CHOICE);
            SearchResult found[SHOCK];
            for (std::size_t k = 0; k + SHOCK <= s.cash[i].size(); k += SHOCK) {
                capital_searches_on(path, &s.cash[i][k], SHOCK, 0, s.prepared[i], hint, found);
                for (int shock = 0; shock < SHOCK; ++shock) hint[shock] = found[shock].choice;
                benchmark::DoNotOptimize(found);
                searches += SHOCK;
            }
        }
    }
    per_search(state, searches);
}

void prepare_continuation_cost(benchmark::State& state) {
    const SearchSet& s = inputs();
    PreparedContinuation prepared;
    for (auto _ : state) {
        prepare_continuation(s.ev[1].data(), prepared);
        benchmark::DoNotOptimize(prepared);
    }
}

// The transfer stage meets cash on hand of the working ages at 50: the same sets.
void joint_search_stage(benchmark::State& state) {
    const SearchSet& s = inputs();
    std::size_t searches = 0;
    for (auto _ : state) {
        searches = 0;
        for (std::size_t i = 0; i < s.ev.size(); ++i)
            for (double cash : s.cash[i]) {
                benchmark::DoNotOptimize(joint_search(cash, s.ev[i].data(), s.cv[i].data(), 1));
                ++searches;
            }
    }
    per_search(state, searches);
}

void joint_search_screened(benchmark::State& state, KernelPath path) {
    if (!kernel_path_available(path)) return state.SkipWithError("path not available on this machine");
    const SearchSet& s = inputs();
    std::vector<PreparedJoint> prepared(s.ev.size());
    for (std::size_t i = 0; i < s.ev.size(); ++i)
        prepare_joint_search_on(path, s.ev[i].data(), s.cv[i].data(), 1, prepared[i]);
    std::size_t searches = 0;
    for (auto _ : state) {
        searches = 0;
        for (std::size_t i = 0; i < s.ev.size(); ++i)
            for (double cash : s.cash[i]) {
                benchmark::DoNotOptimize(joint_search_on(path, cash, prepared[i]));
                ++searches;
            }
    }
    SearchCounts counts;
    for (std::size_t i = 0; i < s.ev.size(); ++i)
        for (double cash : s.cash[i]) joint_search_counted(path, cash, prepared[i], counts);
    per_search(state, searches, &counts);
}

void prepare_joint_cost(benchmark::State& state, KernelPath path) {
    if (!kernel_path_available(path)) return state.SkipWithError("path not available on this machine");
    const SearchSet& s = inputs();
    PreparedJoint prepared;
    for (auto _ : state) {
        prepare_joint_search_on(path, s.ev[1].data(), s.cv[1].data(), 1, prepared);
        benchmark::DoNotOptimize(prepared);
    }
}

} // namespace

BENCHMARK_CAPTURE(capital_search_literal, working_ages, 0);
BENCHMARK_CAPTURE(capital_search_screened, working_ages_portable, KernelPath::portable, 0, false);
BENCHMARK_CAPTURE(capital_search_screened, working_ages_avx2, KernelPath::avx2, 0, false);
BENCHMARK_CAPTURE(capital_search_screened, working_ages_portable_hinted, KernelPath::portable, 0, true);
BENCHMARK_CAPTURE(capital_search_screened, working_ages_avx2_hinted, KernelPath::avx2, 0, true);
BENCHMARK_CAPTURE(capital_searches_batched, working_ages_portable, KernelPath::portable);
BENCHMARK_CAPTURE(capital_searches_batched, working_ages_avx2, KernelPath::avx2);
BENCHMARK_CAPTURE(capital_search_literal, schooling, SCHOOL_START);
BENCHMARK_CAPTURE(capital_search_screened, schooling_portable, KernelPath::portable, SCHOOL_START, false);
BENCHMARK_CAPTURE(capital_search_screened, schooling_avx2, KernelPath::avx2, SCHOOL_START, false);
BENCHMARK_CAPTURE(capital_search_screened, schooling_avx2_hinted, KernelPath::avx2, SCHOOL_START, true);
BENCHMARK(prepare_continuation_cost);
BENCHMARK(joint_search_stage);
BENCHMARK_CAPTURE(joint_search_screened, portable, KernelPath::portable);
BENCHMARK_CAPTURE(joint_search_screened, avx2, KernelPath::avx2);
BENCHMARK_CAPTURE(prepare_joint_cost, portable, KernelPath::portable);
BENCHMARK_CAPTURE(prepare_joint_cost, avx2, KernelPath::avx2);
