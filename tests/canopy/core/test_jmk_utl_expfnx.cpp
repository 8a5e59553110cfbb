#include "canopy/core/jmk_utl_expfnx.hpp"

#include "support/log_fixture.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <vector>

namespace {

ut::Array<double, 1> values(const std::vector<double>& x) {
    ut::Array<double, 1> a({ut::Extent{1, static_cast<int>(x.size())}});
    for (std::size_t p = 0; p < x.size(); ++p) {
        a(static_cast<int>(p) + 1) = x[p];
    }
    return a;
}

double phi(int mode, double x) {
    ut::Array<double, 1> a = values({x});
    ut::jmk_utl_expfnx(mode, 1, a.view());
    return a(1);
}

// phi_m(x) in long double by series that add only terms of one sign: for x >= 0 the sum of
// x^k/(k+m)!; for x < 0, by Kummer's transformation,
//   phi_m(x) = e^x/(m-1)! * sum over k of (-x)^k/(k! (m+k)).
long double reference_phi(int mode, long double x) {
    long double sum = 0.0L;
    if (x >= 0.0L) {
        long double term = 1.0L;
        for (int k = 1; k <= mode; ++k) {
            term /= k; // 1/m!
        }
        for (int k = 0; k < 2000 && term > 1e-30L * sum; ++k) {
            sum += term;
            term *= x / (k + 1 + mode);
        }
        return sum;
    }
    const long double y = -x;
    long double power = 1.0L; // y^k/k!
    for (int k = 0; k < 4000; ++k) {
        const long double term = power / (mode + k);
        sum += term;
        if (k > y && term < 1e-30L * sum) {
            break;
        }
        power *= y / (k + 1);
    }
    long double fact = 1.0L;
    for (int k = 2; k < mode; ++k) {
        fact *= k;
    }
    return std::exp(x) / fact * sum;
}

// Arguments of the kernels: optical depths of a chord and its components, up to twice the
// capped depth of 20 on either side, densest around the switch between series and closed form.
std::vector<double> kernel_arguments() {
    std::vector<double> x;
    for (int p = -4000; p <= 4000; ++p) {
        x.push_back(p * 0.01); // -40 .. 40
    }
    for (int p = -300; p <= 300; ++p) {
        x.push_back(p * 1e-4); // -0.03 .. 0.03 across both switch points
    }
    for (double s : {1.0, -1.0}) {
        for (double a : {1e-300, 1e-12, 1e-6, 0.0099999, 0.01, 0.0100001, 0.010000000000000002}) {
            x.push_back(s * a);
        }
    }
    return x;
}

TEST(JmkUtlExpfnx, MatchesLongDoubleSeries) {
    const std::vector<double> x = kernel_arguments();
    for (int mode = 1; mode <= 3; ++mode) {
        ut::Array<double, 1> a = values(x);
        ut::jmk_utl_expfnx(mode, static_cast<int>(x.size()), a.view());
        double worst = 0.0;
        double worst_at = 0.0;
        for (std::size_t p = 0; p < x.size(); ++p) {
            const long double ref = reference_phi(mode, x[p]);
            const double rel = static_cast<double>(std::fabs((a(int(p) + 1) - ref) / ref));
            if (rel > worst) {
                worst = rel;
                worst_at = x[p];
            }
        }
        EXPECT_LT(worst, 1e-9) << "mode " << mode << " at x = " << worst_at;
    }
}

TEST(JmkUtlExpfnx, RecurrencesHold) {
    const std::vector<double> x = kernel_arguments();
    ut::Array<double, 1> p1 = values(x), p2 = values(x), p3 = values(x);
    const int n = static_cast<int>(x.size());
    ut::jmk_utl_expfnx(1, n, p1.view());
    ut::jmk_utl_expfnx(2, n, p2.view());
    ut::jmk_utl_expfnx(3, n, p3.view());
    for (int e = 1; e <= n; ++e) {
        const double xe = x[e - 1];
        EXPECT_NEAR(p1(e), 1.0 + xe * p2(e), 1e-12 * std::fabs(p1(e))) << "x = " << xe;
        EXPECT_NEAR(p2(e), 0.5 + xe * p3(e), 1e-12 * std::fabs(p2(e))) << "x = " << xe;
    }
}

TEST(JmkUtlExpfnx, KnownValues) {
    const struct {
        int mode;
        double x, value, tol;
    } cases[] = {
        {1, 0.0, 1.0, 0.0},
        {2, 0.0, 0.5, 0.0},
        {3, 0.0, 1.0 / 6.0, 0.0},
        {1, -3.0, 0.31673764, 5e-9},
        {2, -3.0, 0.22775412, 5e-9},
        {3, -3.0, 0.09074863, 5e-9},
        // e^x underflows to 0: -1/x and (-1/x - 1)/x without any error.
        {1, -800.0, 1.0 / 800.0, 0.0},
        {2, -800.0, (1.0 / 800.0 - 1.0) / -800.0, 0.0},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(phi(c.mode, c.x), c.value, c.tol) << "mode " << c.mode << " x " << c.x;
    }
}

// |x| = 0.01 takes the series, exact to rounding (the closed form would lose about 1e-10 of
// phi3 there); anything beyond takes the closed form in its nested order.
TEST(JmkUtlExpfnx, SwitchBetweenSeriesAndClosedForm) {
    for (double s : {1.0, -1.0}) {
        const double at = s * 0.01;
        for (int mode = 1; mode <= 3; ++mode) {
            const double ref = static_cast<double>(reference_phi(mode, at));
            EXPECT_NEAR(phi(mode, at), ref, 1e-15 * ref) << "mode " << mode << " x " << at;
        }
        const double x = s * 0.0100001;
        const double p1 = (std::exp(x) - 1.0) / x;
        EXPECT_EQ(phi(1, x), p1) << x;
        EXPECT_EQ(phi(3, x), ((p1 - 1.0) / x - 0.5) / x) << x;
    }
}

TEST(JmkUtlExpfnx, TouchesOnlyTheLeadingElements) {
    for (int n : {0, -2, 2}) {
        ut::Array<double, 1> a = values({1.0, 2.0, 3.0, 4.0});
        ut::jmk_utl_expfnx(2, n, a.view());
        EXPECT_EQ(a(1), n > 0 ? (std::exp(1.0) - 2.0) : 1.0);
        EXPECT_EQ(a(3), 3.0);
        EXPECT_EQ(a(4), 4.0);
    }
}

class JmkUtlExpfnxStop : public uttest::LogFileTest {};

TEST_F(JmkUtlExpfnxStop, UnknownModeStopsBeforeTouchingTheValues) {
    ut::Array<double, 1> a = values({1.0});
    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            ut::jmk_utl_expfnx(4, 1, a.view(), log_unit);
        },
        ::testing::ExitedWithCode(231), " ### program error -1- \\(jmk_utl_expfnx\\)\nSTOP 999");
    EXPECT_EQ(log_lines(), (std::vector<std::string>{" ### program error -1- (jmk_utl_expfnx)"}));
}

} // namespace
