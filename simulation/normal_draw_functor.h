// Standard normal draws as an Eigen nullary functor, so that a matrix
// expression can be filled from them. Every instance draws from one engine
// shared by the whole process; re-seed it to repeat a sequence.
#pragma once

#include <Eigen/Core>
#include <boost/random/mersenne_twister.hpp>
#include <boost/random/normal_distribution.hpp>

namespace Eigen {
namespace internal {

struct scalar_normal_dist_op {
    // Default-seeded at program start; draw_gen1_population re-seeds it with 1.
    inline static boost::random::mt19937 rng;
    mutable boost::random::normal_distribution<double> norm;

    scalar_normal_dist_op() : norm(0.0, 1.0) {}

    // Row and column are ignored: the draws land in the order Eigen fills the
    // matrix, column by column. Taking both indices denies Eigen linear access,
    // which keeps that order explicit.
    double operator()(Index, Index) const { return norm(rng); }
};

template <>
struct functor_traits<scalar_normal_dist_op> {
    // Not repeatable: evaluating the expression twice would draw different numbers.
    enum { Cost = 50 * NumTraits<double>::MulCost, PacketAccess = false, IsRepeatable = false };
};

} // namespace internal
} // namespace Eigen
