#include "common/fpmode.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(FloatingPointMode, DenormalResultsAndOperandsBecomeZero) {
#if defined(__x86_64__) || defined(__i386__)
    ut::set_flush_denormals();
    EXPECT_TRUE(ut::flush_denormals_on());
    volatile double tiny = std::numeric_limits<double>::min();
    volatile double half = 0.5;
    EXPECT_EQ(tiny * half, 0.0); // a denormal result is flushed
    volatile double denormal = std::numeric_limits<double>::denorm_min();
    volatile double one = 1.0;
    EXPECT_EQ(denormal * one, 0.0); // a denormal operand is read as zero
#else
    GTEST_SKIP() << "no flush-to-zero control on this machine";
#endif
}

} // namespace
