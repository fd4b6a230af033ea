// Both generations' lives under the solved model with the full population, on
// one thread and on three: every record and every sum the same bytes. The
// people are handed out in chunks, so a population of a few people would run
// on one thread whatever the count.
#include <gtest/gtest.h>

#include <omp.h>

#include <cstring>
#include <vector>

#include "simulation/gen1_simulation.h"
#include "simulation/gen2_simulation.h"
#include "simulation/population_draws.h"
#include "tests/support/solved_model.h"

namespace {

struct ThreadCount {
    int saved = omp_get_max_threads();
    explicit ThreadCount(int n) { omp_set_num_threads(n); }
    ~ThreadCount() { omp_set_num_threads(saved); }
};

bool same_people(const Population& a, const Population& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(PersonRecord)) == 0;
}

TEST(Lives, DoNotDependOnTheNumberOfThreads) {
    const SolvedModel& m = solved_model();
    Population drawn;
    draw_gen1_population(m.model, drawn);
    Population gen1[2], gen2[2];
    Gen1Result first[2];
    long fallbacks[2];
    for (int run = 0; run < 2; ++run) {
        const ThreadCount count(run == 0 ? 1 : 3);
        first[run] = simulate_gen1(m.model, m.storage, m.prices, m.subsidy, OwnerCapital::own_minus_business, drawn,
                                   gen1[run]);
        // Transfers of every size, as the parents' capital indices.
        std::vector<int> transfer_idx(gen1[run].size());
        for (std::size_t i = 0; i < transfer_idx.size(); ++i) transfer_idx[i] = gen1[run][i].cap_idx[VIVOS_AGE];
        fallbacks[run] = simulate_gen2(m.model, m.storage, m.prices, gen1[run], transfer_idx, gen2[run]);
    }
    ASSERT_GT(gen1[0].size(), 1000u);
    EXPECT_TRUE(same_people(gen1[0], gen1[1]));
    EXPECT_TRUE(same_people(gen2[0], gen2[1]));
    EXPECT_EQ(std::memcmp(&first[0].aggregates, &first[1].aggregates, sizeof(Aggregates)), 0);
    EXPECT_EQ(first[0].no_choice_fallbacks, first[1].no_choice_fallbacks);
    EXPECT_EQ(fallbacks[0], fallbacks[1]);
}

} // namespace
