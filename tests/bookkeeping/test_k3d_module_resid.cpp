#include "bookkeeping/k3d_module_resid.hpp"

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

namespace rsd = ut::k3d_module_resid;

// One residual line as the log shows it: label, step in 10 columns, six values as %16.8E.
std::string resid_line(const std::string& label, int iter, const std::array<double, 6>& v) {
    char buf[200];
    std::snprintf(buf, sizeof buf, "%s%10d%16.8E%16.8E%16.8E%16.8E%16.8E%16.8E", label.c_str(),
                  iter, v[0], v[1], v[2], v[3], v[4], v[5]);
    return buf;
}

std::string mean_line(int iter, const std::array<double, 6>& v) {
    return resid_line("resid(mean)=", iter, v);
}
std::string max_line(int iter, const std::array<double, 6>& v) {
    return resid_line("resid(max.)=", iter, v);
}

// A 3 x 2 x 1 grid with two ghost layers; cell (2,1,1) is an obstacle, so 5 fluid cells.
// Every field starts with a large value everywhere, so that ghosts and the obstacle cell
// would show if they contributed.
class Resid : public ::testing::Test {
protected:
    static constexpr int mx = 3, my = 2, mz = 1, ng = 2;
    static constexpr int log_unit = 31;
    static constexpr double huge = 1.0e6;

    void SetUp() override {
        for (int k = 1; k <= mz; ++k) {
            for (int j = 1; j <= my; ++j) {
                for (int i = 1; i <= mx; ++i) {
                    iobs(i, j, k) = 1;
                }
            }
        }
        iobs(2, 1, 1) = 0;
        std::string why;
        ASSERT_EQ(
            ut::io().open(log_unit,
                          {log_path(), ut::Form::formatted, ut::Status::replace, ut::Action::write},
                          why),
            ut::OpenResult::opened)
            << why;
    }
    void TearDown() override { ut::io().close_all(); }

    std::string log_path() const { return (dir / "log").string(); }
    std::vector<std::string> log_lines() {
        ut::io().close(log_unit);
        return uttest::read_lines(log_path());
    }

    void count_cells() {
        rsd::resid_count_cells(rd, log_unit, ut::BlockExtents{mx, my, mz, ng, ng, ng}, iobs.cview(),
                               pd);
    }
    void print(int iter) { rsd::resid_print(rd, log_unit, iter, pd); }

    // Continuity residual: 1 in four fluid cells and 4 in the fifth (sum of squares 20, mean
    // 2, maximum 4), scaled by `s`.
    void continuity(double s) {
        ut::Array<double, 3> f(ut::BlockExtents{mx, my, mz, ng, ng, ng}.extended_box(), huge);
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                f(i, j, 1) = s;
            }
        }
        f(3, 2, 1) = 4.0 * s;
        rsd::clresid(rd, ut::BlockExtents{mx, my, mz, ng, ng, ng}, 1, 0, iobs.cview(), f.cview());
    }

    // Temperature residual `v` in one fluid cell, 0 in the others.
    void temperature(double v) {
        ut::Array<double, 3> f(ut::BlockExtents{mx, my, mz, ng, ng, ng}.extended_box(), huge);
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                f(i, j, 1) = 0.0;
            }
        }
        f(1, 2, 1) = v;
        rsd::clresid(rd, ut::BlockExtents{mx, my, mz, ng, ng, ng}, 1, 1, iobs.cview(), f.cview());
    }

    uttest::CaseDir dir{""};
    ut::Array<int, 3> iobs{ut::BlockExtents{mx, my, mz, ng, ng, ng}.extended_box(), 0};
    ut::ProcessData pd{};
    rsd::ResidData rd{};
};

TEST_F(Resid, CountCellsWritesTheCountsAndClearsTheResiduals) {
    rd.rsdsum.fill(7.0);
    rd.rsdmax.fill(7.0);
    rd.lsetsum.fill(true);
    rd.lsetmax.fill(true);
    count_cells();
    EXPECT_EQ(rd.ncellf, 5.0);
    EXPECT_EQ(rd.ncellt, 6.0);
    for (int e = 0; e < rsd::neq; ++e) {
        EXPECT_EQ(rd.rsdsum[e], 0.0);
        EXPECT_EQ(rd.rsdmax[e], 0.0);
        EXPECT_FALSE(rd.lsetsum[e]);
        EXPECT_FALSE(rd.lsetmax[e]);
    }
    EXPECT_EQ(rd.iprtrsd, 1);
    const auto lines = log_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], " no. of total cells= 5.0 6.0");
}

TEST(ResidCount, FluidCellsOfSeveralGridShapes) {
    struct Case {
        int mx, my, mz, ng;
    };
    for (const Case c : {Case{1, 1, 1, 0}, Case{4, 1, 3, 2}, Case{1, 5, 2, 2}, Case{2, 3, 1, 0}}) {
        // Every third interior cell is closed; ghosts are fluid but never counted.
        ut::Array<int, 3> iobs(ut::BlockExtents{c.mx, c.my, c.mz, c.ng, c.ng, c.ng}.extended_box(),
                               1);
        int n = 0;
        int nf = 0;
        for (int k = 1; k <= c.mz; ++k) {
            for (int j = 1; j <= c.my; ++j) {
                for (int i = 1; i <= c.mx; ++i) {
                    const bool closed = n++ % 3 == 2;
                    iobs(i, j, k) = closed ? 0 : 2;
                    nf += closed ? 0 : 1;
                }
            }
        }
        uttest::CaseDir dir("");
        std::string why;
        ASSERT_EQ(ut::io().open(32,
                                {(dir / "log").string(), ut::Form::formatted, ut::Status::replace,
                                 ut::Action::write},
                                why),
                  ut::OpenResult::opened);
        rsd::ResidData rd;
        rsd::resid_count_cells(rd, 32, ut::BlockExtents{c.mx, c.my, c.mz, c.ng, c.ng, c.ng},
                               iobs.cview(), ut::ProcessData{});
        ut::io().close(32);
        EXPECT_EQ(rd.ncellf, nf) << c.mx << c.my << c.mz;
        EXPECT_EQ(rd.ncellt, c.mx * c.my * c.mz) << c.mx << c.my << c.mz;
        EXPECT_EQ(uttest::read_lines(dir / "log").size(), 1u);
    }
}

TEST_F(Resid, FirstLineHasTheExactLayout) {
    count_cells();
    continuity(1.0);
    // Momentum: one fluid cell holds (3, 4, 0), sum of squares 25; the closed cell and the
    // ghosts hold large values that must not count.
    ut::Array<double, 4> mom(ut::BlockExtents{mx, my, mz, ng, ng, ng}.extended_box(3), huge);
    for (int c = 1; c <= 3; ++c) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                mom(i, j, 1, c) = 0.0;
            }
        }
    }
    mom(2, 2, 1, 1) = 3.0;
    mom(2, 2, 1, 2) = -4.0;
    mom(2, 1, 1, 1) = huge;
    rsd::clresid(rd, ut::BlockExtents{mx, my, mz, ng, ng, ng}, 3, 3, iobs.cview(), mom.cview());
    EXPECT_EQ(rd.rsdsum[3], 25.0);
    EXPECT_EQ(rd.rsdmax[3], 25.0);
    print(1);
    print(2);
    const auto lines = log_lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "resid(mean)=         1  2.00000000E+00  0.00000000E+00  0.00000000E+00"
                        "  2.23606798E+00  0.00000000E+00  0.00000000E+00");
    EXPECT_EQ(lines[1].size(), 118u);
    // The maximum of the momentum is the root of the summed squares: 5, not 4.
    EXPECT_EQ(lines[2], "resid(max.)=         2  4.00000000E+00  0.00000000E+00  0.00000000E+00"
                        "  5.00000000E+00  0.00000000E+00  0.00000000E+00");
}

TEST_F(Resid, LinesAlternateMeanFirstOverFiveSteps) {
    count_cells();
    for (int iter = 1; iter <= 5; ++iter) {
        continuity(1.0);
        print(iter);
    }
    EXPECT_TRUE(rd.lprtsum);
    EXPECT_TRUE(rd.lprtmax);
    EXPECT_EQ(rd.iprtrsd, 2);
    const auto lines = log_lines();
    ASSERT_EQ(lines.size(), 6u);
    const std::array<double, 6> mean{2.0, 0, 0, 0, 0, 0};
    const std::array<double, 6> max{4.0, 0, 0, 0, 0, 0};
    EXPECT_EQ(lines[1], mean_line(1, mean));
    EXPECT_EQ(lines[2], max_line(2, max));
    EXPECT_EQ(lines[3], mean_line(3, mean));
    EXPECT_EQ(lines[4], max_line(4, max));
    EXPECT_EQ(lines[5], mean_line(5, mean));
}

TEST_F(Resid, EquationNotComputedShowsTheLastValueOfTheSameKind) {
    count_cells();
    // Step 1: continuity and temperature (one cell of 10 among 5 fluid cells).
    continuity(1.0);
    temperature(10.0);
    print(1);
    // Steps 2 to 4: continuity only, scaled so that every line differs.
    continuity(2.0);
    print(2);
    continuity(3.0);
    print(3);
    continuity(4.0);
    print(4);
    const auto lines = log_lines();
    ASSERT_EQ(lines.size(), 5u);
    const double tmean = std::sqrt(100.0 / 5.0);
    EXPECT_EQ(lines[1], mean_line(1, {2.0, tmean, 0, 0, 0, 0}));
    // The temperature's maximum of step 1 was never printed: the first maximum line shows it.
    EXPECT_EQ(lines[2], max_line(2, {8.0, 10.0, 0, 0, 0, 0}));
    EXPECT_EQ(lines[3], mean_line(3, {6.0, tmean, 0, 0, 0, 0}));
    EXPECT_EQ(lines[4], max_line(4, {16.0, 10.0, 0, 0, 0, 0}));
    // After a line the entries hold what it printed; step 4's continuity sum waits for the
    // next mean line.
    EXPECT_EQ(rd.rsdsum[1], tmean);
    EXPECT_EQ(rd.rsdmax[1], 10.0);
    EXPECT_EQ(rd.rsdsum[0], 320.0);
}

TEST_F(Resid, SecondCallOfOneStepReplacesTheFirst) {
    count_cells();
    continuity(5.0);
    continuity(1.0);
    EXPECT_EQ(rd.rsdsum[0], 20.0);
    EXPECT_EQ(rd.rsdmax[0], 16.0);
    EXPECT_TRUE(rd.lsetsum[0]);
    EXPECT_TRUE(rd.lsetmax[0]);
    EXPECT_FALSE(rd.lsetsum[1]);
}

TEST_F(Resid, SpeciesComponentsAreSummedPerCell) {
    count_cells();
    // Two species: (1, 2) in one cell and (2, 0) in another; squares 5 and 4.
    ut::Array<double, 4> ys(ut::BlockExtents{mx, my, mz, ng, ng, ng}.extended_box(2), 0.0);
    ys(1, 1, 1, 1) = 1.0;
    ys(1, 1, 1, 2) = 2.0;
    ys(3, 2, 1, 1) = 2.0;
    ys(2, 1, 1, 2) = huge; // closed cell
    ys(0, 1, 1, 1) = huge; // ghost
    rsd::clresid(rd, ut::BlockExtents{mx, my, mz, ng, ng, ng}, 2, 2, iobs.cview(), ys.cview());
    EXPECT_EQ(rd.rsdsum[2], 9.0);
    EXPECT_EQ(rd.rsdmax[2], 5.0);
    // Only the first component counts when one is asked for.
    rsd::clresid(rd, ut::BlockExtents{mx, my, mz, ng, ng, ng}, 1, 2, iobs.cview(), ys.cview());
    EXPECT_EQ(rd.rsdsum[2], 5.0);
    EXPECT_EQ(rd.rsdmax[2], 4.0);
}

TEST_F(Resid, NoFluidCellGivesZeroNotItsSquare) {
    // A closed cell keeps its (large, even negative) residual out of both norms.
    for (int j = 1; j <= my; ++j) {
        for (int i = 1; i <= mx; ++i) {
            iobs(i, j, 1) = j == 1 ? 0 : -1;
        }
    }
    count_cells();
    EXPECT_EQ(rd.ncellf, 0.0);
    continuity(1.0);
    EXPECT_EQ(rd.rsdsum[0], 0.0);
    EXPECT_EQ(rd.rsdmax[0], 0.0);
    print(1);
    const auto lines = log_lines();
    ASSERT_EQ(lines.size(), 2u);
    // Without fluid cells the mean is 0, not 0/0.
    EXPECT_EQ(lines[1], mean_line(1, {0, 0, 0, 0, 0, 0}));
}

TEST_F(Resid, MeanDividesByTheGlobalFluidCount) {
    count_cells();
    // The global count of a run on several processes: 20 fluid cells, 5 of them here.
    rd.ncellf = 20.0;
    continuity(1.0);
    print(7);
    const auto lines = log_lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], mean_line(7, {1.0, 0, 0, 0, 0, 0}));
}

TEST_F(Resid, UnitBelowOneWritesNothingAndKeepsTheTurn) {
    count_cells();
    continuity(1.0);
    for (const int unit : {0, -3}) {
        rsd::resid_print(rd, unit, 1, pd);
        EXPECT_EQ(rd.iprtrsd, 1);
        EXPECT_FALSE(rd.lprtsum);
        EXPECT_TRUE(rd.lsetsum[0]);
        EXPECT_EQ(rd.rsdsum[0], 20.0);
        rsd::resid_print2(rd, unit, 1, pd);
        EXPECT_TRUE(rd.lsetsum[0]);
    }
    print(1);
    const auto lines = log_lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], mean_line(1, {2.0, 0, 0, 0, 0, 0}));
}

TEST_F(Resid, ResidStopNeverSetsTheFlag) {
    count_cells();
    for (int iter = 1; iter <= 4; ++iter) {
        continuity(0.0);
        print(iter);
        bool lstop = false;
        rsd::resid_stop(rd, lstop);
        EXPECT_FALSE(lstop) << iter;
        // A flag set by the other stop tests stays set.
        lstop = true;
        rsd::resid_stop(rd, lstop);
        EXPECT_TRUE(lstop) << iter;
    }
    EXPECT_TRUE(rd.lprtmax);
    EXPECT_EQ(rd.rsdmax[0], 0.0);
}

TEST_F(Resid, MeanOnlyLineLeavesTheAlternation) {
    count_cells();
    continuity(1.0);
    temperature(10.0);
    rsd::resid_print2(rd, log_unit, 3, pd);
    EXPECT_EQ(rd.iprtrsd, 1);
    EXPECT_FALSE(rd.lprtsum);
    EXPECT_FALSE(rd.lsetsum[0]);
    EXPECT_TRUE(rd.lsetmax[0]);
    continuity(2.0);
    print(4);
    print(5);
    const auto lines = log_lines();
    ASSERT_EQ(lines.size(), 4u);
    const double tmean = std::sqrt(100.0 / 5.0);
    EXPECT_EQ(lines[1], mean_line(3, {2.0, tmean, 0, 0, 0, 0}));
    EXPECT_EQ(lines[2], mean_line(4, {4.0, tmean, 0, 0, 0, 0}));
    EXPECT_EQ(lines[3], max_line(5, {8.0, 10.0, 0, 0, 0, 0}));
}

// Residuals whose squares overflow a real (1e300 and more) give the finite norms they have:
// the mean and the largest root of the summed squares, within round-off.
TEST_F(Resid, HugeResidualsGiveFiniteNorms) {
    count_cells();
    const double s = 1.0e300;
    continuity(s);
    ut::Array<double, 4> mom(ut::BlockExtents{mx, my, mz, ng, ng, ng}.extended_box(3), 0.0);
    mom(2, 2, 1, 1) = 3.0 * s;
    mom(2, 2, 1, 2) = -4.0 * s;
    rsd::clresid(rd, ut::BlockExtents{mx, my, mz, ng, ng, ng}, 3, 3, iobs.cview(), mom.cview());
    temperature(1.5e308);
    print(1);
    // Continuity: squares 1, 1, 1, 1, 16 (times s^2), mean 2 s, maximum 4 s; momentum: one
    // cell of (3, 4, 0) s, mean 5 s / sqrt(5), maximum 5 s; temperature: one cell of 1.5e308.
    const std::array<double, 6> mean{
        2.0 * s, 1.5e308 / std::sqrt(5.0), 0, 5.0 * s / std::sqrt(5.0), 0, 0};
    for (int e = 0; e < rsd::neq; ++e) {
        EXPECT_NEAR(rd.rsdsum[e], mean[e], 4e-16 * mean[e]) << e;
    }
    EXPECT_EQ(rd.lastprt, 1);
    continuity(s);
    rsd::clresid(rd, ut::BlockExtents{mx, my, mz, ng, ng, ng}, 3, 3, iobs.cview(), mom.cview());
    temperature(1.5e308);
    print(2);
    const std::array<double, 6> max{4.0 * s, 1.5e308, 0, 5.0 * s, 0, 0};
    for (int e = 0; e < rsd::neq; ++e) {
        EXPECT_NEAR(rd.rsdmax[e], max[e], 4e-16 * max[e]) << e;
    }
    EXPECT_EQ(rd.lastprt, 2);
    const auto lines = log_lines();
    ASSERT_EQ(lines.size(), 3u);
    // A three-digit exponent drops the letter E.
    EXPECT_EQ(lines[1], "resid(mean)=         1  2.00000000+300  6.70820393+307  0.00000000E+00"
                        "  2.23606798+300  0.00000000E+00  0.00000000E+00");
    EXPECT_EQ(lines[2], "resid(max.)=         2  4.00000000+300  1.50000000+308  0.00000000E+00"
                        "  5.00000000+300  0.00000000E+00  0.00000000E+00");
    int ierr = -1;
    rsd::resid_chk_finite(rd, log_unit, 2, ierr);
    EXPECT_EQ(ierr, 0);
}

// Ordinary residuals print exactly what the plain formula gives: the root of the sum of the
// squares over the fluid count, and the root of the largest squared residual.
TEST_F(Resid, OrdinaryResidualsKeepThePlainFormulaBitForBit) {
    count_cells();
    ut::Array<double, 4> mom(ut::BlockExtents{mx, my, mz, ng, ng, ng}.extended_box(3), 0.0);
    double sum = 0.0;
    double big = 0.0;
    double v = 0.123456789;
    for (int j = 1; j <= my; ++j) {
        for (int i = 1; i <= mx; ++i) {
            double w = 0.0;
            for (int c = 1; c <= 3; ++c) {
                v = std::fmod(v * 7.3 + 0.71, 3.0) - 1.5;
                mom(i, j, 1, c) = v * 1.0e-3;
                w += mom(i, j, 1, c) * mom(i, j, 1, c);
            }
            if (iobs(i, j, 1) >= 1) {
                sum += w;
                big = std::max(big, w);
            }
        }
    }
    rsd::clresid(rd, ut::BlockExtents{mx, my, mz, ng, ng, ng}, 3, 3, iobs.cview(), mom.cview());
    print(1);
    EXPECT_EQ(rd.rsdsum[3], std::sqrt(sum / 5.0));
    rsd::clresid(rd, ut::BlockExtents{mx, my, mz, ng, ng, ng}, 3, 3, iobs.cview(), mom.cview());
    print(2);
    EXPECT_EQ(rd.rsdmax[3], std::sqrt(big));
}

// A residual that is not a number, or is infinite, shows on both lines and ends the step: the
// check names the step, the line, the equation and the value.
TEST_F(Resid, ResidualNotFiniteIsReported) {
    const struct {
        double value;
        const char* text;
    } cases[] = {{std::nan(""), " value =  NaN"},
                 {std::numeric_limits<double>::infinity(), " value =  Infinity"}};
    for (const auto& c : cases) {
        rd = rsd::ResidData{};
        count_cells();
        int ierr = -1;
        // Nothing before the first line.
        rsd::resid_chk_finite(rd, log_unit, 0, ierr);
        EXPECT_EQ(ierr, 0);
        continuity(1.0);
        temperature(c.value);
        print(1);
        rsd::resid_chk_finite(rd, log_unit, 1, ierr);
        EXPECT_EQ(ierr, 1);
        continuity(1.0);
        temperature(c.value);
        print(2);
        rsd::resid_chk_finite(rd, log_unit, 2, ierr);
        EXPECT_EQ(ierr, 1);
        // The next steps' residuals are finite again.
        continuity(1.0);
        temperature(1.0);
        print(3);
        rsd::resid_chk_finite(rd, log_unit, 3, ierr);
        EXPECT_EQ(ierr, 0);
        const auto lines = log_lines();
        ASSERT_EQ(lines.size(), 16u);
        const std::vector<std::string> first(lines.begin() + 2, lines.begin() + 8);
        EXPECT_EQ(first, (std::vector<std::string>{
                             " ### error : residual not finite (resid_chk_finite)", " iter =  1",
                             " line = resid(mean)", " equation = temperature", c.text,
                             " (resid_chk_finite)"}));
        EXPECT_EQ(lines[9], " ### error : residual not finite (resid_chk_finite)");
        EXPECT_EQ(lines[11], " line = resid(max.)");
        EXPECT_EQ(lines[14], " (resid_chk_finite)");
        std::string why;
        ASSERT_EQ(
            ut::io().open(log_unit,
                          {log_path(), ut::Form::formatted, ut::Status::replace, ut::Action::write},
                          why),
            ut::OpenResult::opened);
    }
}

TEST(ResidDeathTest, BadEquationOrComponentCountStops999) {
    struct Case {
        int ncomp, ieq;
    };
    ut::Array<int, 3> iobs(ut::BlockExtents{2, 1, 1, 2, 2, 2}.extended_box(), 1);
    ut::Array<double, 4> res(ut::BlockExtents{2, 1, 1, 2, 2, 2}.extended_box(3), 0.0);
    // ncomp 4 would read past the three components of the field.
    for (const Case c : {Case{1, -1}, Case{1, 6}, Case{0, 0}, Case{-2, 3}, Case{4, 3}}) {
        EXPECT_EXIT(
            {
                ::dup2(2, 1);
                rsd::ResidData rd;
                rsd::clresid(rd, ut::BlockExtents{2, 1, 1, 2, 2, 2}, c.ncomp, c.ieq, iobs.cview(),
                             res.cview());
            },
            ::testing::ExitedWithCode(231),
            " ### program error -1- \\(k3d_module_resid\\)\\(clresid\\)\n(.|\n)*STOP 999")
            << c.ncomp << " " << c.ieq;
    }
}

} // namespace
