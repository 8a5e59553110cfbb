/*
 * Tests the residual-profile bookkeeping. setrsdprf sorts each fluid cell's residual magnitude,
 * relative to a reference for its equation, into nine decade bins for exponents -8 to 0.
 * rsdprf_output writes a block of one header, three profile lines and three flux lines on its
 * first call and on every fiftieth call after that. A boundary's flux is the net number of cells
 * that moved up across it since the last block, and it is negative when cells fell. Between blocks
 * setrsdprf neither records nor checks its input. The helpers rebuild expected lines with the same
 * printf formats.
 */
#include "bookkeeping/k3d_module_rsdprf.hpp"

#include "common/units.hpp"
#include "support/case_dir.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace prf = ut::k3d_module_rsdprf;

using Bins = std::array<double, 9>;
using Bounds = std::array<double, 8>;

// 27 blanks span the 17-character label and the 10-column step, so each exponent from -8 to 0 sits
// above its bin column.
std::string header_line() {
    std::string s(27, ' ');
    char buf[16];
    for (int n = -8; n <= 0; ++n) {
        std::snprintf(buf, sizeof buf, "%10d", n);
        s += buf;
    }
    return s;
}

// Each value takes ten columns as %10.2E; 40 prints as " 4.00E+01".
std::string values_text(const double* v, int n) {
    std::string s;
    char buf[32];
    for (int i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%10.2E", v[i]);
        s += buf;
    }
    return s;
}

// 17-character label, 10-column step and nine 10-column bins give the 117 characters the
// first-block test checks.
std::string profile_line(char letter, int iter, const Bins& b) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "resid-profile(%c)=%10d", letter, iter);
    return buf + values_text(b.data(), 9);
}

// The label is padded to the profile's 17 characters, and four more blanks offset the eight
// boundary columns, for 111 characters in all.
std::string flux_line(char letter, int iter, const Bounds& f) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "         flux(%c)=%10d    ", letter, iter);
    return buf + values_text(f.data(), 8);
}

// Bins with `n` cells at exponent `e` (-8..0).
Bins at(int e, double n) {
    // Index e+8 maps exponent -8 to slot 0 and exponent 0 to slot 8.
    Bins b{};
    b[static_cast<std::size_t>(e + 8)] = n;
    return b;
}

// rsdprf takes the bin index 1..9 first, so bin i holds exponent i-9.
Bins histogram(const prf::RsdprfData& pf, int ieq) {
    Bins b{};
    for (int i = 1; i <= 9; ++i) {
        b[static_cast<std::size_t>(i - 1)] = pf.rsdprf(i, ieq);
    }
    return b;
}

// A 5 x 4 x 2 grid with two ghost layers, every interior cell fluid.
class Profiles : public ::testing::Test {
protected:
    // 5 x 4 x 2 gives 40 interior cells, the count that full histograms show.
    static constexpr int mx = 5, my = 4, mz = 2, ng = 2;
    static constexpr int log_unit = 34;

    // Ghosts are already 1 from the member initialiser, so leaving them out of the counts depends
    // on their position, not on iobs.
    void SetUp() override {
        for (int k = 1; k <= mz; ++k) {
            for (int j = 1; j <= my; ++j) {
                for (int i = 1; i <= mx; ++i) {
                    iobs(i, j, k) = 1;
                }
            }
        }
        std::string why;
        ASSERT_EQ(ut::io().open(log_unit,
                                {(dir / "log").string(), ut::Form::formatted, ut::Status::replace,
                                 ut::Action::write},
                                why),
                  ut::OpenResult::opened)
            << why;
    }
    void TearDown() override { ut::io().close_all(); }

    std::vector<std::string> log_lines() {
        ut::io().close(log_unit);
        return uttest::read_lines(dir / "log");
    }

    // A residual field of one component: `v` in every interior cell, a huge value in the
    // ghosts.
    ut::Array<double, 3> uniform(double v) const {
        // If ghosts were counted, the 1.0e30 held there would land in bin 0.
        ut::Array<double, 3> f(ut::BlockExtents{mx, my, mz, ng, ng, ng}.extended_box(), 1.0e30);
        for (int k = 1; k <= mz; ++k) {
            for (int j = 1; j <= my; ++j) {
                for (int i = 1; i <= mx; ++i) {
                    f(i, j, k) = v;
                }
            }
        }
        return f;
    }

    // set always passes one component, whatever the equation.
    void set(int ieq, double v) {
        const auto f = uniform(v);
        prf::setrsdprf(pf, ut::BlockExtents{mx, my, mz, ng, ng, ng}, 1, ieq, iobs.cview(),
                       f.cview());
    }
    void output(int iter) { prf::rsdprf_output(pf, log_unit, iter, pd); }

    uttest::CaseDir dir{""};
    ut::Array<int, 3> iobs{ut::BlockExtents{mx, my, mz, ng, ng, ng}.extended_box(), 1};
    ut::ProcessData pd{};
    prf::RsdprfData pf{};
};

// The exponent is log10 of magnitude over reference, rounded to the nearest integer and held in
// -8..0: 4e-5 against 1000 is 4e-8, whose -7.40 rounds to -7, while 2.5e-8 at -7.60 rounds to -8.
// The magnitude is the root of the summed squares of the components, so (3, 4, 0) gives 5 against
// 10. The references seen here are 1 for temperature, species and epsilon, 10 for momentum and k,
// and 1000 for continuity.
TEST(ProfileBins, OneCellLandsInTheDecadeOfItsRelativeResidual) {
    struct Case {
        int ieq;
        std::vector<double> comps;
        int exponent;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases{
        {1, {0.0}, -8},             // zero residual: the floor
        {1, {0.5}, 0},              // relative 0.5, exponent -0.30
        {1, {0.05}, -1},            // exponent -1.30
        {1, {1.0e30}, 0},           // far above the reference: held at 0
        {1, {1.0e-12}, -8},         // below the floor
        {1, {-0.05}, -1},           // the sign does not matter
        {3, {3.0, 4.0, 0.0}, 0},    // momentum against 10: relative 0.5
        {3, {0.03, 0.0, 0.04}, -2}, // relative 0.005, exponent -2.30
        {0, {50.0}, -1},            // continuity against 1000: relative 0.05
        {0, {1.0}, -3},             // relative 1e-3
        {0, {2.5e-5}, -8},          // exponent -7.60
        {0, {4.0e-5}, -7},          // exponent -7.40
        {2, {0.3, 0.4}, 0},         // species, two components: relative 0.5
        {4, {1.0}, -1},             // k against 10
        {5, {1.0e-4}, -4},          // epsilon against 1
        {1, {nan}, 0},              // a residual that is not a number: the largest bin
    };
    // A fresh RsdprfData per case makes each call a profile step.
    for (const Case& c : cases) {
        const int nc = static_cast<int>(c.comps.size());
        ut::Array<int, 3> iobs(ut::BlockExtents{1, 1, 1, 0, 0, 0}.extended_box(), 1);
        ut::Array<double, 4> res(ut::BlockExtents{1, 1, 1, 0, 0, 0}.extended_box(nc), 0.0);
        for (int n = 1; n <= nc; ++n) {
            res(1, 1, 1, n) = c.comps[static_cast<std::size_t>(n - 1)];
        }
        prf::RsdprfData pf;
        prf::setrsdprf(pf, ut::BlockExtents{1, 1, 1, 0, 0, 0}, nc, c.ieq, iobs.cview(),
                       res.cview());
        // Only the equation just set is flagged in lsetprf.
        EXPECT_EQ(histogram(pf, c.ieq), at(c.exponent, 1.0)) << c.ieq << " " << c.comps[0];
        for (int e = 0; e < prf::neq; ++e) {
            EXPECT_EQ(pf.lsetprf[static_cast<std::size_t>(e)], e == c.ieq);
        }
    }
}

// A second call for the same equation replaces the histogram rather than adding to it. Of the 40
// cells, the four with iobs 0 or -1 are left out, leaving 34 at 1e-3 and 2 at 0.05.
TEST_F(Profiles, OnlyFluidCellsAreCountedAndAHistogramIsReplaced) {
    set(1, 0.5); // every cell in bin 0
    auto f = uniform(1.0e-3);
    f(2, 3, 1) = 0.05;
    f(5, 4, 2) = 0.05;
    for (const auto& c : std::vector<std::array<int, 3>>{{1, 1, 1}, {3, 2, 2}, {5, 1, 2}}) {
        iobs(c[0], c[1], c[2]) = 0;
        f(c[0], c[1], c[2]) = 1.0e6;
    }
    iobs(4, 4, 1) = -1;
    f(4, 4, 1) = 1.0e6;
    prf::setrsdprf(pf, ut::BlockExtents{mx, my, mz, ng, ng, ng}, 1, 1, iobs.cview(), f.cview());
    Bins expected = at(-3, 34.0);
    expected[7] = 2.0; // bin -1
    EXPECT_EQ(histogram(pf, 1), expected);
}

// Continuity, temperature and momentum each get a line, while species, k and epsilon get none.
// With no earlier block every flux is zero. Afterwards the lsetprf flags are cleared and nprfcnt
// is 1.
TEST_F(Profiles, FirstBlockWritesSevenLinesWithoutCrossings) {
    set(0, 1.0);            // continuity: relative 1e-3
    set(1, 0.05);           // temperature: exponent -1.3
    const auto m = [this] { // momentum: components 3, 4, 0 in every cell
        ut::Array<double, 4> f(ut::BlockExtents{mx, my, mz, ng, ng, ng}.extended_box(3), 0.0);
        for (int k = 1; k <= mz; ++k) {
            for (int j = 1; j <= my; ++j) {
                for (int i = 1; i <= mx; ++i) {
                    f(i, j, k, 1) = 3.0;
                    f(i, j, k, 2) = 4.0;
                }
            }
        }
        return f;
    }();
    prf::setrsdprf(pf, ut::BlockExtents{mx, my, mz, ng, ng, ng}, 3, 3, iobs.cview(), m.cview());
    set(2, 1.0); // species, k and epsilon: no lines
    set(4, 1.0);
    set(5, 1.0);
    output(1);
    const std::vector<std::string> expected{
        header_line(),
        profile_line('t', 1, at(-1, 40.0)),
        profile_line('u', 1, at(0, 40.0)),
        profile_line('d', 1, at(-3, 40.0)),
        flux_line('t', 1, Bounds{}),
        flux_line('u', 1, Bounds{}),
        flux_line('d', 1, Bounds{}),
    };
    const auto lines = log_lines();
    EXPECT_EQ(lines, expected);
    for (const auto& line : lines) {
        EXPECT_EQ(line.size(), line.find("flux(") != std::string::npos ? 111u : 117u);
    }
    EXPECT_TRUE(pf.lprf1st);
    EXPECT_EQ(pf.nprfcnt, 1);
    for (const bool f : pf.lsetprf) {
        EXPECT_FALSE(f);
    }
}

// Steps starting at 1001 show that blocks follow the call count: calls 1, 51 and 101. At 51 all 40
// temperature cells rise from -3 to -2, giving +40 at boundary 6. At 101 temperature was not set,
// so the old histogram prints with zero flux. Momentum is never set and prints all zeros. nprfcnt
// ends at 20, the calls since the block at call 101, that call included.
TEST_F(Profiles, BlocksEveryFiftyStepsFromTheFirstCallWithTheNetCrossings) {
    // A restarted run: the step numbers do not decide, the calls do.
    const int iter0 = 1000;
    std::vector<std::string> expected;
    for (int n = 1; n <= 120; ++n) {
        const int iter = iter0 + n;
        // Continuity at 1e-3 relative all the time; temperature 1e-3 at first, 1e-2 from the
        // second block on, back to 1e-3 for the third (but not computed at the third block's
        // step, so its histogram stays).
        set(0, 1.0);
        if (n < 51) {
            set(1, 1.0e-3);
        } else if (n < 101) {
            set(1, 1.0e-2);
        }
        output(iter);
        Bounds tflux{};
        Bins tbins = at(-3, 40.0);
        if (n == 51) {
            tflux[5] = 40.0; // boundary 6, between -3 and -2
            tbins = at(-2, 40.0);
        } else if (n == 101) {
            tbins = at(-2, 40.0);
        }
        if (n == 1 || n == 51 || n == 101) {
            expected.push_back(header_line());
            expected.push_back(profile_line('t', iter, tbins));
            expected.push_back(profile_line('u', iter, Bins{}));
            expected.push_back(profile_line('d', iter, at(-3, 40.0)));
            expected.push_back(flux_line('t', iter, tflux));
            expected.push_back(flux_line('u', iter, Bounds{}));
            expected.push_back(flux_line('d', iter, Bounds{}));
        }
    }
    EXPECT_EQ(log_lines(), expected);
    EXPECT_EQ(pf.nprfcnt, 20);
}

// At call 51 momentum is set with one component: 1e-5 against 10 is 1e-6 (bin -6) for the 20 cells
// at k = 1, and 1e-3 gives 1e-4 (bin -4) for the 20 at k = 2. Boundaries 3 and 4 lose 20 cells
// above them, and 5 to 8 lose all 40.
TEST_F(Profiles, CellsFallingAcrossABoundaryGiveNegativeCrossings) {
    set(3, 1.0e4); // momentum relative 1e3: bin 0
    output(1);
    for (int n = 2; n <= 51; ++n) {
        if (n == 51) {
            // Half of the cells fall to bin -4, half to bin -6.
            auto f = uniform(1.0e-3);
            for (int j = 1; j <= my; ++j) {
                for (int i = 1; i <= mx; ++i) {
                    f(i, j, 1) = 1.0e-5;
                }
            }
            prf::setrsdprf(pf, ut::BlockExtents{mx, my, mz, ng, ng, ng}, 1, 3, iobs.cview(),
                           f.cview());
        }
        output(n);
    }
    // Boundary j lies between exponents j-9 and j-8: cells now below it minus before.
    const Bounds expected{0.0, 0.0, -20.0, -20.0, -40.0, -40.0, -40.0, -40.0};
    for (int j = 1; j <= 8; ++j) {
        EXPECT_EQ(pf.rsdflx(j, 3), expected[static_cast<std::size_t>(j - 1)]) << j;
    }
    const auto lines = log_lines();
    // Two blocks of seven lines each; lines[12] is the momentum flux line of the second block.
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[12], flux_line('u', 51, expected));
}

// output(1) makes the following calls non-profile steps, so the valid call and the two invalid
// ones (ieq 9, ncomp 0) leave the histogram empty and the flag unset.
TEST_F(Profiles, BetweenProfileStepsNothingIsSetOrChecked) {
    output(1);
    set(1, 0.5);
    // Arguments that a profile step refuses pass unnoticed.
    const auto f = uniform(0.5);
    prf::setrsdprf(pf, ut::BlockExtents{mx, my, mz, ng, ng, ng}, 1, 9, iobs.cview(), f.cview());
    prf::setrsdprf(pf, ut::BlockExtents{mx, my, mz, ng, ng, ng}, 0, 1, iobs.cview(), f.cview());
    EXPECT_EQ(histogram(pf, 1), Bins{});
    EXPECT_FALSE(pf.lsetprf[1]);
}

// A unit below one neither counts the call nor marks the first block, so output(3) still writes a
// full first block of seven lines.
TEST_F(Profiles, AUnitBelowOneWritesNothingAndKeepsTheCounter) {
    prf::rsdprf_output(pf, 0, 1, pd);
    prf::rsdprf_output(pf, -3, 2, pd);
    EXPECT_EQ(pf.nprfcnt, 0);
    EXPECT_FALSE(pf.lprf1st);
    output(3);
    EXPECT_EQ(pf.nprfcnt, 1);
    EXPECT_EQ(log_lines().size(), 7u);
}

// On a profile step, ieq outside 0..5, ncomp 0 or ncomp above the field's three components stops
// the run with exit code 231 and STOP 999. dup2 routes stdout to stderr so that EXPECT_EXIT's
// pattern sees the message.
TEST(ProfileArguments, BadEquationOrComponentsOnAProfileStepStop999) {
    struct Case {
        int ncomp, ieq;
    };
    ut::Array<int, 3> iobs(ut::BlockExtents{2, 1, 1, 2, 0, 0}.extended_box(), 1);
    ut::Array<double, 4> res(ut::BlockExtents{2, 1, 1, 2, 0, 0}.extended_box(3), 0.0);
    for (const Case c : {Case{1, -1}, Case{1, 6}, Case{0, 1}, Case{4, 3}}) {
        EXPECT_EXIT(
            {
                ::dup2(2, 1);
                prf::RsdprfData pf;
                prf::setrsdprf(pf, ut::BlockExtents{2, 1, 1, 2, 0, 0}, c.ncomp, c.ieq, iobs.cview(),
                               res.cview());
            },
            ::testing::ExitedWithCode(231),
            " ### program error -1- \\(k3d_module_rsdprf\\)\\(setrsdprf\\)\n(.|\n)*STOP 999")
            << c.ncomp << " " << c.ieq;
    }
}

} // namespace
