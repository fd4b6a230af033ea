// The capital and joint searches, literal against screened, on inputs shaped
// like a stage's: continuations of a saver solved backwards with the risk
// aversion benchmarked, and the cash of every capital level and seven incomes.
// Reports ns and time-stamp-counter ticks per search, exact utility evaluations
// per search and the pow (or log) calls among them. The default risk aversion
// runs every variant; the others the searches the stages make. Run:
//   ./model_bench --benchmark_filter='search'
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>
#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

#include "solver/search/capital_search.h"
#include "solver/search/joint_search.h"
#include "solver/payoffs.h"
#include "tests/solver/search/search_inputs.h"

namespace {

constexpr double RATE = 0.217;
constexpr int SCHOOL_START = static_cast<int>(CAP_MIN);

struct SearchSet {
    CrraUtility utility;
    std::vector<std::vector<double>> ev;   // one continuation per income level
    std::vector<std::vector<double>> cash; // the cash of every capital level and shock, for each
    std::vector<double> school_cash;       // schooling budgets, from debt at the bottom of the grid to the top
    std::vector<std::vector<double>> cv;   // child values, for the joint search
    std::vector<PreparedContinuation> prepared;
};

SearchSet make_inputs(const CrraUtility& utility) {
    SearchSet s;
    s.utility = utility;
    for (double income : {30000.0, 100000.0, 250000.0}) {
        s.ev.push_back(solved_continuation(income, RATE, 6, DEFAULT_DISCOUNT, utility));
        s.cash.push_back(stage_cash(income, RATE));
        std::vector<double> cv = solved_continuation(income / 3, RATE, 4, 1.0, utility);
        for (double& v : cv) v = v * 0.006000000052154064;
        s.cv.push_back(cv);
    }
    for (int i = 0; i < CAP * SHOCK; ++i) s.school_cash.push_back(-60000.0 + 1500.0 * i + 0.37);
    s.prepared.resize(s.ev.size());
    for (std::size_t i = 0; i < s.ev.size(); ++i) prepare_continuation(s.ev[i].data(), utility, s.prepared[i]);
    return s;
}

// The inputs of one risk aversion, made once.
const SearchSet& inputs(float risk_aversion = DEFAULT_UTILITY.risk_aversion) {
    static std::map<float, SearchSet> sets;
    auto found = sets.find(risk_aversion);
    if (found == sets.end()) found = sets.emplace(risk_aversion, make_inputs(crra_utility_of(risk_aversion))).first;
    return found->second;
}

std::uint64_t ticks() {
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    return 0;
#endif
}

// Calls search(continuation, cash, hint) for every search of the set in a
// stage's order (capital level, then shock), hinted as a stage can: each
// shock by its choice at the capital level below, so the seven searches of a
// level do not wait for each other. search returns the choice; the count of
// searches is returned.
template <typename Search>
std::size_t each_search(const SearchSet& s, int start, bool hinted, Search&& search) {
    std::size_t searches = 0;
    for (std::size_t i = 0; i < s.ev.size(); ++i) {
        const std::vector<double>& cash = start == 0 ? s.cash[i] : s.school_cash;
        int below[SHOCK];
        std::fill(below, below + SHOCK, NO_CHOICE);
        for (std::size_t j = 0; j < cash.size(); ++j, ++searches)
            below[j % SHOCK] = search(i, cash[j], hinted ? below[j % SHOCK] : NO_CHOICE);
    }
    return searches;
}

// The time-stamp counter over the whole benchmark loop, per search.
struct TickCount {
    std::uint64_t start = ticks();
    double per_search(const benchmark::State& state, std::size_t searches_per_iteration) const {
        return static_cast<double>(ticks() - start) / (static_cast<double>(state.iterations()) * searches_per_iteration);
    }
};

void report(benchmark::State& state, std::size_t searches_per_iteration, const SearchCounts* counts = nullptr,
            const TickCount* tick_count = nullptr) {
    state.counters["ns_per_search"] = benchmark::Counter(
        static_cast<double>(searches_per_iteration) * 1e-9,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    if (tick_count != nullptr) state.counters["ticks_per_search"] = tick_count->per_search(state, searches_per_iteration);
    if (counts == nullptr) return;
    state.counters["exact_per_search"] = static_cast<double>(counts->exact) / counts->searches;
    state.counters["pow_per_search"] = static_cast<double>(counts->powers) / counts->searches;
    state.counters["screened_per_search"] = static_cast<double>(counts->screened) / counts->searches;
}

void capital_search_literal(benchmark::State& state, int start) {
    const SearchSet& s = inputs();
    std::size_t searches = 0;
    for (auto _ : state)
        searches = each_search(s, start, false, [&](std::size_t i, double cash, int) {
            const SearchResult found = literal_capital_search(cash, start, s.ev[i].data());
            benchmark::DoNotOptimize(found);
            return found.choice;
        });
    SearchCounts counts; // the literal scan evaluates every affordable candidate
    each_search(s, start, false, [&](std::size_t, double cash, int) {
        ++counts.searches;
        for (int next = start; cash >= next && next <= CAP_MAX_TEST; next += 10000) ++counts.exact, ++counts.powers;
        return NO_CHOICE;
    });
    report(state, searches, &counts);
}

void capital_search_screened(benchmark::State& state, KernelPath path, int start, bool hinted,
                             float risk_aversion = DEFAULT_UTILITY.risk_aversion) {
    if (!kernel_path_available(path)) return state.SkipWithError("path not available on this machine");
    const SearchSet& s = inputs(risk_aversion);
    std::size_t searches = 0;
    const TickCount tick_count;
    for (auto _ : state)
        searches = each_search(s, start, hinted, [&](std::size_t i, double cash, int hint) {
            const SearchResult found = capital_search_on(path, cash, start, s.prepared[i], hint);
            benchmark::DoNotOptimize(found);
            return found.choice;
        });
    SearchCounts counts;
    each_search(s, start, hinted, [&](std::size_t i, double cash, int hint) {
        return capital_search_counted(path, cash, start, s.prepared[i], counts, hint).choice;
    });
    report(state, searches, &counts, &tick_count);
}

// The seven shocks of each capital level in one call, each hinted by its choice at the level below.
void capital_searches_batched(benchmark::State& state, KernelPath path, float risk_aversion = DEFAULT_UTILITY.risk_aversion) {
    if (!kernel_path_available(path)) return state.SkipWithError("path not available on this machine");
    const SearchSet& s = inputs(risk_aversion);
    std::size_t searches = 0;
    const TickCount tick_count;
    for (auto _ : state) {
        searches = 0;
        for (std::size_t i = 0; i < s.ev.size(); ++i) {
            int hint[SHOCK];
            std::fill(hint, hint + SHOCK, NO_CHOICE);
            SearchResult found[SHOCK];
            for (std::size_t k = 0; k + SHOCK <= s.cash[i].size(); k += SHOCK, searches += SHOCK) {
                capital_searches_on(path, &s.cash[i][k], SHOCK, 0, s.prepared[i], hint, found);
                benchmark::DoNotOptimize(found);
                for (int shock = 0; shock < SHOCK; ++shock) hint[shock] = found[shock].choice;
            }
        }
    }
    // The same searches one at a time, counted.
    SearchCounts counts;
    each_search(s, 0, true, [&](std::size_t i, double cash, int hint) {
        return capital_search_counted(path, cash, 0, s.prepared[i], counts, hint).choice;
    });
    report(state, searches, &counts, &tick_count);
}

void prepare_continuation_cost(benchmark::State& state, float risk_aversion = DEFAULT_UTILITY.risk_aversion) {
    const SearchSet& s = inputs(risk_aversion);
    PreparedContinuation prepared;
    for (auto _ : state) {
        prepare_continuation(s.ev[1].data(), s.utility, prepared);
        benchmark::DoNotOptimize(prepared);
    }
}

// The literal double loop. The transfer stage meets cash on hand of the
// working ages at 50: the same sets.
void joint_search_literal(benchmark::State& state) {
    const SearchSet& s = inputs();
    std::size_t searches = 0;
    for (auto _ : state)
        searches = each_search(s, 0, false, [&](std::size_t i, double cash, int) {
            const JointSearchResult found = literal_joint_search(cash, s.ev[i].data(), s.cv[i].data());
            benchmark::DoNotOptimize(found);
            return found.next_capital;
        });
    report(state, searches);
}

void joint_search_screened(benchmark::State& state, KernelPath path, float risk_aversion = DEFAULT_UTILITY.risk_aversion) {
    if (!kernel_path_available(path)) return state.SkipWithError("path not available on this machine");
    const SearchSet& s = inputs(risk_aversion);
    std::vector<PreparedJoint> prepared(s.ev.size());
    for (std::size_t i = 0; i < s.ev.size(); ++i)
        prepare_joint_search_on(path, s.ev[i].data(), s.cv[i].data(), s.utility, prepared[i]);
    std::size_t searches = 0;
    const TickCount tick_count;
    for (auto _ : state)
        searches = each_search(s, 0, false, [&](std::size_t i, double cash, int) {
            const JointSearchResult found = joint_search_on(path, cash, prepared[i]);
            benchmark::DoNotOptimize(found);
            return found.next_capital;
        });
    SearchCounts counts;
    each_search(s, 0, false, [&](std::size_t i, double cash, int) {
        return joint_search_counted(path, cash, prepared[i], counts).next_capital;
    });
    report(state, searches, &counts, &tick_count);
}

void prepare_joint_cost(benchmark::State& state, KernelPath path, float risk_aversion = DEFAULT_UTILITY.risk_aversion) {
    if (!kernel_path_available(path)) return state.SkipWithError("path not available on this machine");
    const SearchSet& s = inputs(risk_aversion);
    PreparedJoint prepared;
    for (auto _ : state) {
        prepare_joint_search_on(path, s.ev[1].data(), s.cv[1].data(), s.utility, prepared);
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
BENCHMARK_CAPTURE(prepare_continuation_cost, default, DEFAULT_UTILITY.risk_aversion);
BENCHMARK(joint_search_literal);
BENCHMARK_CAPTURE(joint_search_screened, portable, KernelPath::portable);
BENCHMARK_CAPTURE(joint_search_screened, avx2, KernelPath::avx2);
BENCHMARK_CAPTURE(prepare_joint_cost, portable, KernelPath::portable);
BENCHMARK_CAPTURE(prepare_joint_cost, avx2, KernelPath::avx2);

// The searches of the stages at other risk aversions: the half-integer
// exponents, the log, and exponents of the general path.
const bool OTHER_RISK_AVERSIONS = [] {
    for (float sigma : {0.5f, 1.0f, 2.0f, 3.0f, 5.0f, 0.7f, 2.2f, 4.0f}) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, "/sigma:%g", static_cast<double>(sigma));
        const std::string at(suffix);
        for (KernelPath path : {KernelPath::portable, KernelPath::avx2}) {
            const std::string p = path == KernelPath::avx2 ? "avx2" : "portable";
            benchmark::RegisterBenchmark(("capital_searches_batched/working_ages_" + p + at).c_str(),
                                         [=](benchmark::State& st) { capital_searches_batched(st, path, sigma); });
            benchmark::RegisterBenchmark(("joint_search_screened/" + p + at).c_str(),
                                         [=](benchmark::State& st) { joint_search_screened(st, path, sigma); });
        }
        benchmark::RegisterBenchmark(("capital_search_screened/schooling_avx2_hinted" + at).c_str(),
                                     [=](benchmark::State& st) {
                                         capital_search_screened(st, KernelPath::avx2, SCHOOL_START, true, sigma);
                                     });
        benchmark::RegisterBenchmark(("prepare_continuation_cost" + at).c_str(),
                                     [=](benchmark::State& st) { prepare_continuation_cost(st, sigma); });
        benchmark::RegisterBenchmark(("prepare_joint_cost/avx2" + at).c_str(),
                                     [=](benchmark::State& st) { prepare_joint_cost(st, KernelPath::avx2, sigma); });
    }
    return true;
}();
