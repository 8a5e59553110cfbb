// Zero tests and clears that leave storage untouched where it already holds +0.0: a negative
// zero or any other value counts as data, since later sums and ghost copies would keep it.
#include "common/zeros.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

TEST(Zeros, OnlyPositiveZerosCountAsZeroAndTheClearLeavesExactlyThose) {
    const double tiny = std::numeric_limits<double>::denorm_min();
    const struct {
        const char* what;
        std::vector<double> values;
        bool zeros;
    } cases[] = {
        {"empty", {}, true},
        {"positive zeros", {0.0, 0.0, 0.0}, true},
        {"a negative zero", {0.0, -0.0, 0.0}, false},
        {"the smallest denormal", {0.0, 0.0, tiny}, false},
        {"a NaN", {std::nan(""), 0.0}, false},
        {"ordinary values", {1.0, -2.5}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ut::holds_only_zeros(c.values), c.zeros);
        std::vector<double> cleared = c.values;
        ut::clear_to_zeros(cleared);
        for (const double v : cleared) {
            EXPECT_EQ(std::bit_cast<std::uint64_t>(v), 0u);
        }
        EXPECT_TRUE(ut::holds_only_zeros(cleared));
    }
}

} // namespace
