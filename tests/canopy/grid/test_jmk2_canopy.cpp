// The second grid canopy: its TreeData table, set-up from the LAD data file, sun-direction
// driver, radiation step and heat balance, on a grid of 2 x 2 x 3 cells split into 2 x 2
// sub-columns.
#include "canopy/grid/jmk2_cal_canopy.hpp"
#include "canopy/grid/jmk2_cal_radflux.hpp"
#include "canopy/grid/jmk2_prep_init.hpp"
#include "canopy/grid/jmk2_sundir.hpp"
#include "canopy/grid/tsrf_module_treedat.hpp"
#include "common/units.hpp"

#include "canopy/core/canopy_test_support.hpp"
#include "support/case_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using ut::Array;
using ut::Extent;
using Lines = std::vector<std::string>;
using Vec3 = std::array<double, 3>;

Lines tail(const Lines& lines, std::size_t n) {
    return Lines(lines.end() - static_cast<long>(std::min(n, lines.size())), lines.end());
}

class TextUnits : public ::testing::Test {
protected:
    static constexpr int ctl_unit = 30, log_unit = 31, lad_unit = 32, tree_unit = 33;
    void TearDown() override { ut::io().close_all(); }
    void open(int unit, const std::string& name, const std::string& text) {
        uttest::write_file(dir / name, text);
        ut::io().open_or_stop(
            unit, {(dir / name).string(), ut::Form::formatted, ut::Status::old, ut::Action::read});
    }
    void open_log() {
        ut::io().open_or_stop(log_unit, {(dir / "log").string(), ut::Form::formatted,
                                         ut::Status::replace, ut::Action::write});
    }
    Lines log_lines() {
        ut::io().close(log_unit);
        return uttest::read_lines(dir / "log");
    }
    uttest::CaseDir dir{""};
};

class TreedatReader : public TextUnits {
protected:
    Lines read(const std::string& text) {
        open(tree_unit, "TreeData", text);
        open_log();
        ut::tsrf_module_treedat::read_treedat(tree, log_unit, tree_unit, ierr);
        ut::io().close(tree_unit);
        return log_lines();
    }
    ut::tsrf_module_treedat::TsrfTreedat tree;
    int ierr = -1;
};

TEST_F(TreedatReader, TreesAndTheirChecks) {
    EXPECT_TRUE(read("TreeID lad a b c\n").empty());
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(tree.ntree, 0);

    EXPECT_TRUE(read("TreeID lad\n 12, 2.5, 3.0 3.0 4.0\n\n 5 0.75 1 1 1 0.5 2\n").empty());
    EXPECT_EQ(ierr, 0);
    ASSERT_EQ(tree.ntree, 2);
    EXPECT_EQ(tree.TreeID(1), 12);
    EXPECT_EQ(tree.lad(2), 0.75);
    EXPECT_EQ(tree.treeid_range[0], 5);
    EXPECT_EQ(tree.treeid_range[1], 12);

    // A later period: the same trees in the same order, new densities.
    EXPECT_TRUE(read("h\n12 2.0\n5 1.0\n").empty());
    EXPECT_EQ(tree.lad(1), 2.0);
    const struct {
        std::string text;
        Lines report;
    } refused[] = {
        {"h\n5 1.0\n12 2.0\n", {" ### error : invalid multi-day data"}},
        {"h\n12 2.0\n", {" ### error : invalid multi-day data"}},
    };
    for (const auto& c : refused) {
        Lines expected = c.report;
        expected.push_back(" (tsrf_module_treedat)(read_treedat)");
        EXPECT_EQ(read(c.text), expected) << c.text;
        EXPECT_EQ(ierr, 1);
    }
}

// A refused value is named first with the file, its line and the tree.
TEST_F(TreedatReader, RefusedLines) {
    const std::string file = " file \"" + (dir / "TreeData").string() + "\"";
    const struct {
        std::string text;
        Lines report;
    } cases[] = {
        {"h\n3 1.0\n4 0.0\n",
         {file + " line 3: TreeID 4 : lad = 0.0", " ### error : data error",
          " lad in TreeData = 0.0", " it must be > 0", " treeid = 4"}},
        {"h\n3 1.0\n4 1.0\n9 1.0\n4 2.0\n",
         {file + " line 5: TreeID 4 given before in" + file + " line 3", " ### error : data error",
          " TreeID in Tree data = 4", " it is specified redundantly in line no. n1 & n2",
          " n1,n2 = 2 4"}},
        {"h\n3 1.0\n4 x\n", {" ### error : data error", " line no. in TreeData data = 3"}},
    };
    for (const auto& c : cases) {
        tree = {};
        const Lines log = read(c.text);
        EXPECT_EQ(ierr, 1) << c.text;
        ASSERT_GE(log.size(), c.report.size() + 1) << c.text;
        EXPECT_EQ(Lines(log.begin(), log.begin() + static_cast<long>(c.report.size())), c.report);
        EXPECT_EQ(log.back(), " (tsrf_module_treedat)(read_treedat)");
    }
}

// The second grid canopy on a 2 x 2 x 3 grid of 1.0 x 1.5 x (1, 2, 2) m cells, NDIV = 2.
class SecondCanopy : public TextUnits {
protected:
    static constexpr int mx = 2, my = 2, mz = 3, ng = 2;
    SecondCanopy() {
        xgrd = table({1.0, 1.0});
        ygrd = table({1.5, 1.5});
        zgrd = table({1.0, 2.0, 2.0});
        jmu.NDIV = 2;
        pd.mxglb = mx;
        pd.myglb = my;
        grd.NXB = 0;
        grd.NYB = 0;
    }
    static Array<double, 2> table(const std::vector<double>& w) { return uttest::grid_table(w); }
    void prep(const std::string& control, const std::string& lad, const std::string& trees) {
        open(ctl_unit, "cntl.dat", control);
        open(lad_unit, "LAD", lad);
        open(tree_unit, "TreeData", trees);
        open_log();
        cellfield.fill(5.0);
        ut::jmk2_prep_init(cnp, jmu, tree, pd, grd, ctl_unit, lad_unit, tree_unit,
                           {log_unit, log_unit}, ut::BlockExtents{mx, my, mz, ng, ng, ng},
                           xgrd.cview(), ygrd.cview(), zgrd.cview(), cellfield.view(), ierr);
    }
    // The sun-direction driver with an open grid and no listed crown faces.
    void sun_driver(const Vec3& sun, const std::array<int, 3>& isign) {
        const std::array<Extent, 3> faces{Extent{0, mx}, Extent{0, my}, Extent{0, mz}};
        const Array<double, 3> open(faces, 1.0);
        const Array<double, 1> dx = ut::jmk_cell_widths(xgrd.cview(), mx);
        const Array<double, 1> dy = ut::jmk_cell_widths(ygrd.cview(), my);
        const Array<double, 1> dz = ut::jmk_cell_widths(zgrd.cview(), mz);
        const Array<int, 2> none({Extent{1, 4}, Extent{1, 1}}, 0);
        const Array<double, 1> weights({Extent{1, 1}}, 0.0);
        ut::jmk2_sundir_main01(cnp, jmu, mx, my, mz, isign, sun, dx.cview(), dy.cview(), dz.cview(),
                               open.cview(), open.cview(), open.cview(), open.cview(), 0,
                               none.cview(), weights.cview());
    }
    int element(int i, int j, int k) const { return uttest::canopy_element(cnp.data, i, j, k); }

    ut::GridCanopy cnp;
    ut::tsrf_module_jumoku::TsrfJumoku jmu;
    ut::tsrf_module_treedat::TsrfTreedat tree;
    ut::ProcessData pd;
    ut::tsrf_module_grdindx::GrdIndx grd;
    Array<double, 2> xgrd, ygrd, zgrd;
    Array<double, 3> cellfield{ut::BlockExtents{mx, my, mz, ng, ng, ng}.extended_box(), 5.0};
    int ierr = -1;
};

const std::string control = "&JMK_DATA CALJMK=.true. /\n";
const std::string trees = "TreeID lad\n7 2.0\n9 1.0\n";

// A block of 2 x 2 sub-columns over two levels around the middle of the grid, tree 7.
std::string block_lad() {
    std::string text = "i j k id\n";
    for (int k = 0; k <= 1; ++k) {
        for (int j = 2; j <= 3; ++j) {
            for (int i = 2; i <= 3; ++i) {
                text +=
                    std::to_string(i) + " " + std::to_string(j) + " " + std::to_string(k) + " 7\n";
            }
        }
    }
    return text;
}

TEST_F(SecondCanopy, SetUpFromTheLadFile) {
    // Records k = 0 and k = 2 make three levels, the middle one without canopy; the later of two
    // records of a sub-cell wins.
    prep(control, "header\n3 1 0 7\n1 4 2 7\n3 1 0 9\n", trees);
    ASSERT_EQ(ierr, 0);
    EXPECT_EQ(jmu.jmk_nzgrid, 3);
    EXPECT_EQ(cnp.data.njmk, 2);
    EXPECT_EQ(cnp.data.jmk_ndiag.size(), 4U + 4U + 3U);
    const int first = element(3, 1, 1);
    ASSERT_GT(first, 0);
    EXPECT_EQ(cnp.data.jmk_lad(first), 1.0); // tree 9
    EXPECT_EQ(cnp.data.jmk_lad(element(1, 4, 3)), 2.0);
    EXPECT_EQ(jmu.jmk_sdx(3), 0.5);
    EXPECT_EQ(jmu.jmk_sdy(4), 0.75);
    EXPECT_EQ(cnp.data.jmk_logunit, log_unit);
    for (double v : cellfield.flat()) {
        ASSERT_EQ(v, 0.0);
    }
    EXPECT_TRUE(log_lines().size() > 0); // the echo of JMK_DATA
}

// A refused line is named first with the file and the line, a file without leaf cells with the
// file.
TEST_F(SecondCanopy, RefusedLadFiles) {
    const std::string file = " file \"" + (dir / "LAD").string() + "\"";
    const std::string outside = " outside the canopy grid";
    const struct {
        std::string lad;
        Lines report;
    } cases[] = {
        {"h\n1 1 0 7\n2 1 3 7\n",
         {file + " line 3: i,j,k = 2 1 3" + outside, " ### error : data error",
          " i,j,k of LAD data= 2 1 3", " they are out of range"}},
        {"h\n0 1 0 7\n",
         {file + " line 2: i,j,k = 0 1 0" + outside, " ### error : data error",
          " i,j,k of LAD data= 0 1 0", " they are out of range"}},
        {"h\n5 1 0 7\n",
         {file + " line 2: i,j,k = 5 1 0" + outside, " ### error : data error",
          " i,j,k of LAD data= 5 1 0", " they are out of range"}},
        {"h\n1 1 -1 7\n",
         {file + " line 2: i,j,k = 1 1 -1" + outside, " ### error : data error",
          " i,j,k of LAD data= 1 1 -1", " they are out of range"}},
        {"h\n\n",
         {file + ": no leaf cell, where CALJMK asks for the canopy", " ### error : data error",
          " lack of LAD data"}},
        {"h\n1 1 0\n",
         {" ### error : data error", " line no. in LAD data = 2",
          " file = " + (dir / "LAD").string(),
          " it cannot be read : it holds fewer than 4 values"}},
    };
    for (const auto& c : cases) {
        cnp = ut::GridCanopy{};
        prep(control, c.lad, trees);
        EXPECT_EQ(ierr, 1) << c.lad;
        EXPECT_EQ(cellfield(1, 1, 1), 5.0);
        const Lines log = log_lines();
        const std::size_t n = c.report.size();
        const Lines end = tail(log, n + 2);
        EXPECT_EQ(Lines(end.begin(), end.begin() + static_cast<long>(n)), c.report) << c.lad;
        EXPECT_EQ(tail(log, 2), (Lines{" (jmk2_prep_init)(read_lad)", " (jmk2_prep_init)"}));
        ut::io().close_all();
    }
    // A tree id that the TreeData file does not have.
    cnp = ut::GridCanopy{};
    tree = {};
    prep(control, "h\n1 1 0 8\n", trees);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(tail(log_lines(), 5),
              (Lines{" ### error : data error", " TreeID in TreeMesh data = 8",
                     " it is not defined in TreeData", " (tsrf_module_treedat)(set_meshid)",
                     " (jmk2_prep_init)"}));
}

TEST_F(SecondCanopy, CanopyOffReadsOnlyItsSwitch) {
    prep("&JMK_DATA CALJMK=F /\n", "h\n", trees);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(cellfield(1, 1, 1), 5.0);
    EXPECT_EQ(cnp.data.jmk_logunit, ut::unit_stdout);
}

// One surface step: the sun-direction driver, the air state, the radiation step and the heat
// balance. `dirrad` the direct normal irradiance; the sun ray direction (0.3, 0.4, -0.866).
struct StepResult {
    std::vector<int> pair_cells; // the canopy cell of each pair
    Array<double, 1> lwout, swout;
    double absorbed_sw = 0.0, in_minus_out_sw = 0.0;
};

class SecondCanopyStep : public SecondCanopy {
protected:
    StepResult step(double dirrad) {
        const Vec3 sun{0.3, 0.4, -0.866};
        sun_driver(sun, {1, 1, -1});
        const ut::jmk_module_data::JmkData& jmk = cnp.data;
        int e = 0;
        uttest::store_uniform_air(jmu, jmk, log_unit, e);
        if (nan_air) {
            jmu.jmk_tqair(2, 1) = std::numeric_limits<double>::quiet_NaN();
        }
        // A pair for every face between a canopy cell and an open neighbour.
        StepResult res;
        std::vector<std::array<int, 2>> list;
        for (int n = 1; n <= jmk.njmk; ++n) {
            for (int f = 1; f <= 6; ++f) {
                if (jmk.jmk_nbr6(f, n) > jmk.njmk) {
                    list.push_back({jmk.jmk_nbr6(f, n), n});
                }
            }
        }
        const int npair = static_cast<int>(list.size()) + 1;
        Array<int, 2> pairs({Extent{1, 2}, Extent{1, npair}}, 0);
        for (int p = 1; p < npair; ++p) {
            pairs(1, p) = list[p - 1][0];
            pairs(2, p) = list[p - 1][1];
            res.pair_cells.push_back(list[p - 1][1]);
        }
        pairs(2, npair) = 1; // a pair without an outside cell is passed over
        const Array<double, 1> lwin({Extent{1, npair}}, 380.0), swin({Extent{1, npair}}, 120.0);
        const int nx = 2 * mx, ny = 2 * my, nz = jmu.jmk_nzgrid;
        ut::jmk2_cal_radflux(cnp, jmu, pd, ut::BlockExtents{nx, ny, nz, ng, ng, ng}, sun,
                             jmu.jmk_sdx.cview(), jmu.jmk_sdy.cview(), jmu.jmk_gdz.cview(), npair,
                             dirrad, pairs.cview(), lwin.cview(), swin.cview(), e);
        EXPECT_EQ(e, 0);
        res.lwout.resize({Extent{1, npair}}, -1.0);
        res.swout.resize({Extent{1, npair}}, -1.0);
        ut::jmk2_cal_canopy(cnp, jmu, pd, ut::BlockExtents{nx, ny, nz, ng, ng, ng},
                            jmu.jmk_sdx.cview(), jmu.jmk_sdy.cview(), jmu.jmk_gdz.cview(), npair,
                            pairs.cview(), res.lwout.view(), res.swout.view(), e);
        EXPECT_EQ(e, nan_air ? 1 : 0);
        if (nan_air) {
            return res;
        }
        EXPECT_EQ(res.swout(npair), 0.0);

        // Short-wave balance of the canopy: absorbed = entering - leaving through its faces.
        Array<double, 2> fx = ut::jmk_face_list(jmk), fy = fx, fz = fx;
        const auto area = [&](int a, int b) {
            const int ia = jmk.jmk_bface(1, a), ja = jmk.jmk_bface(2, a);
            const int ib = jmk.jmk_bface(1, b), jb = jmk.jmk_bface(2, b), kb = jmk.jmk_bface(3, b);
            const double w[3] = {jmu.jmk_sdx(ib), jmu.jmk_sdy(jb), jmu.jmk_gdz(kb)};
            return ia != ib ? w[1] * w[2] : ja != jb ? w[0] * w[2] : w[0] * w[1];
        };
        for (int p = 1; p < npair; ++p) {
            res.in_minus_out_sw += (120.0 - res.swout(p)) * area(pairs(1, p), pairs(2, p));
        }
        for (int band = 1; band <= 2; ++band) {
            ut::tsrf_module_jumoku::setflux(jmu, jmk, band, fx.view(), fy.view(), fz.view());
            for (int p = 1; p < npair; ++p) {
                const int a = pairs(1, p), b = pairs(2, p);
                Array<double, 2>& l = jmk.jmk_bface(1, a) != jmk.jmk_bface(1, b)   ? fx
                                      : jmk.jmk_bface(2, a) != jmk.jmk_bface(2, b) ? fy
                                                                                   : fz;
                const int axis = &l == &fx ? 1 : &l == &fy ? 2 : 3;
                const bool below = jmk.jmk_bface(axis, a) < jmk.jmk_bface(axis, b);
                res.in_minus_out_sw += l(a, below ? 1 : 2) - l(b, below ? 2 : 1);
            }
        }
        for (int n = 1; n <= jmk.njmk; ++n) {
            const double vol = jmu.jmk_sdx(jmk.jmk_cell(1, n)) * jmu.jmk_sdy(jmk.jmk_cell(2, n)) *
                               jmu.jmk_gdz(jmk.jmk_cell(3, n));
            res.absorbed_sw += (cnp.debug.jmk_dbgstore(n, 1) + cnp.debug.jmk_dbgstore(n, 2)) * vol;
        }
        return res;
    }
    bool nan_air = false; // the air temperature of canopy cell 1 is no number
};

// The canopy reads its LAD file, the sun drivers fill the sun-direction buffers, and the
// radiation step and the heat balance give the long-wave and diffuse short-wave leaving
// through every pair's face; the short-wave the canopy absorbs is what enters it less what
// leaves it, with and without sun.
TEST_F(SecondCanopyStep, LeavingRadiationPerPair) {
    prep(control + "&JMK_HTRANS REPSHB=1e-9 /\n", block_lad(), trees);
    ASSERT_EQ(ierr, 0);
    ASSERT_EQ(cnp.data.njmk, 8);
    const StepResult shade = step(0.0);
    const Lines shade_log = log_lines();
    EXPECT_NEAR(shade.absorbed_sw, shade.in_minus_out_sw, 1e-9 * shade.absorbed_sw);
    std::vector<double> shade_temps;
    for (int n = 1; n <= 8; ++n) {
        shade_temps.push_back(cnp.data.jmk_tleaf(n));
    }
    open_log();
    const StepResult sun = step(800.0);
    const Lines sun_log = log_lines();
    EXPECT_NEAR(sun.absorbed_sw, sun.in_minus_out_sw, 1e-9 * sun.absorbed_sw);
    EXPECT_GT(sun.absorbed_sw, shade.absorbed_sw + 100.0);
    for (std::size_t p = 1; p <= sun.pair_cells.size(); ++p) {
        const int pp = static_cast<int>(p);
        EXPECT_GT(sun.lwout(pp), 300.0);
        EXPECT_LT(sun.lwout(pp), 600.0);
        EXPECT_GE(shade.swout(pp), 0.0);
        EXPECT_LT(shade.swout(pp), 120.0);
        // Scattered sunlight adds to the diffuse light leaving the canopy.
        EXPECT_GE(sun.swout(pp), shade.swout(pp) - 1e-9);
    }
    for (int n = 1; n <= 8; ++n) {
        EXPECT_GT(cnp.data.jmk_tleaf(n), shade_temps[n - 1]);
    }
    // The direct beam reached the canopy: the buffers of the upper sunlit cell hold it.
    const int top = element(2, 2, 2);
    EXPECT_GT(jmu.jmk_beamz(top, 1, 1), 0.0);
    EXPECT_EQ(jmu.jmk_beamz(top, 1, 1), jmu.jmk_beamz(top, 1, 2)); // geometry equal in both bands
    for (const Lines* log : {&shade_log, &sun_log}) {
        ASSERT_GE(log->size(), 2U);
        EXPECT_EQ((*log)[log->size() - 2].rfind(" %%% loop of heat balance in tree-canopy =", 0),
                  0U);
        EXPECT_EQ((*log)[log->size() - 2].substr((*log)[log->size() - 2].size() - 5), " -1.0");
        EXPECT_EQ(log->back().rfind(" min.&max. leaf-temp.", 0), 0U);
    }
}

// A balance that runs out of iterations warns on standard output and goes on with the last
// iterate; its log line shows LOPHBL + 1 and a flag of 0.
TEST_F(SecondCanopyStep, BalanceOutOfIterationsWarns) {
    prep(control + "&JMK_HTRANS LOPHBL=1 /\n", block_lad(), trees);
    ASSERT_EQ(ierr, 0);
    ::testing::internal::CaptureStdout();
    step(800.0);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, " %%% warning -1- (jmk2_cal_canopy)\n");
    const Lines log = log_lines();
    const std::string line = log[log.size() - 2];
    EXPECT_EQ(line.rfind(" %%% loop of heat balance in tree-canopy = 2 ", 0), 0U) << line;
    EXPECT_EQ(line.substr(line.size() - 4), " 0.0") << line;
    EXPECT_EQ(log[log.size() - 3], " %%% warning -1- (jmk2_cal_canopy)");
    for (int n = 1; n <= 8; ++n) {
        EXPECT_NE(cnp.data.jmk_tleaf(n), 300.0);
    }
}

// Air whose temperature is no number around a canopy cell: the balance fails there, naming the
// cell, instead of converging on leaf temperatures that are no numbers; the leaf temperatures
// stay as they were.
TEST_F(SecondCanopyStep, AirTemperatureThatIsNoNumberFailsTheBalance) {
    prep(control, block_lad(), trees);
    ASSERT_EQ(ierr, 0);
    nan_air = true;
    step(800.0);
    for (int n = 1; n <= 8; ++n) {
        EXPECT_EQ(cnp.data.jmk_tleaf(n), 300.0);
    }
    const Lines log = log_lines();
    const ut::jmk_module_data::JmkData& jmk = cnp.data;
    const Lines t = tail(log, 5);
    EXPECT_EQ(t[0], " ### error : heat balance in tree-canopy");
    EXPECT_EQ(t[1], " leaf temperature not finite : iteration,element,(i,j,k) = 1 1 " +
                        std::to_string(jmk.jmk_cell(1, 1)) + " " +
                        std::to_string(jmk.jmk_cell(2, 1)) + " " +
                        std::to_string(jmk.jmk_cell(3, 1)));
    EXPECT_EQ(t[2].rfind(" leaf-temp.,step = 300.0 NaN", 0), 0U) << t[2];
    EXPECT_EQ(t[3], " pressure,air-temp.,humidity,wind = 101325.0 NaN 0.01 1.0");
    EXPECT_EQ(t[4], " (jmk2_cal_canopy)");
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& l) {
                                return l.rfind(" %%% loop of heat balance", 0) == 0;
                            }),
              0);
}

// Without canopy cells both bands pass the unit beam through whole cells alike.
TEST_F(SecondCanopy, SunDriverWithoutCanopyCells) {
    cnp.data.njmk = 0;
    const Vec3 sun{0.3, -0.4, -0.866};
    sun_driver(sun, {1, -1, -1});
    for (int k = 0; k <= mz; ++k) {
        for (int j = 0; j <= my; ++j) {
            for (int i = 0; i <= mx; ++i) {
                EXPECT_EQ(jmu.jmk_gbeamz(i, j, k, 1), jmu.jmk_gbeamz(i, j, k, 2));
            }
        }
    }
    EXPECT_NEAR(jmu.jmk_gbeamz(1, 1, 0, 1), 0.866 * 1.0 * 1.5, 1e-14);
    EXPECT_NEAR(jmu.jmk_gbeamy(1, 0, 2, 2), 0.4 * 1.0 * 2.0, 1e-14);
}

} // namespace
