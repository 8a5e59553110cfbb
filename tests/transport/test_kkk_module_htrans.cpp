/*
 * Tests the reading of the HTRANS control group and the heat-transfer coefficients that set_htrans
 * writes. HtransInput feeds control text to inputdata and gets back every line written to the
 * shared log, so each test can check the group echo and the error report that follows it.
 * HtransBox builds a flow box with cp, amu, ak and a three-component htra field, then runs
 * set_htrans with chosen settings. The coefficient tests cover the three forms that LHTRA selects:
 * a constant, a value linear in the speed with an upper limit, and a log-law wall function.
 */
#include "transport/kkk_module_htrans.hpp"

#include "common/listout.hpp"
#include "mass_flux_box.hpp"
#include "support/control_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
namespace htr = ut::kkk_module_htrans;

// Reads the control text; echo and messages share the log, as in a run.
class HtransInput : public uttest::ControlTextTest {
protected:
    // The reader's echo and its messages go to one unit, so the returned lines hold the echoed
    // group first and any error report at the end.
    Lines read(const std::string& text) {
        return run_reader(text,
                          [&] { htr::inputdata(cntl_unit, log_unit, log_unit, prt, data, ierr); });
    }
    // Only the wall-function form (lhtra 3) checks this value; the refusal test sets it per case.
    double prt = 0.9; // turbulent Prandtl number of the control data
    htr::HtransData data;
    // Starts at -1 so a test can tell whether inputdata set 0 or 1 or left the flag alone.
    int ierr = -1;
};

TEST_F(HtransInput, AbsentGroupKeepsTheDefaultsSilently) {
    // No HTRANS group appears in the text, so nothing is logged and every field keeps its default.
    EXPECT_TRUE(read("1 2 3\n&RADIATION NFC=0 /\n").empty());
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(data.LHTRA, 1);
    EXPECT_EQ(data.HTRAC, 11.6);
    EXPECT_EQ(data.HTRA0, 5.8);
    EXPECT_EQ(data.HTRA1, 4.0);
    EXPECT_EQ(data.HTRA2, 1.0e20);
}

TEST_F(HtransInput, GroupIsEchoedAndTaken) {
    // Keys in lower case are accepted, and the echo lists all five keys in upper case, including
    // the untouched HTRAC and HTRA0.
    const Lines lines = read("&RADIATION /\n&htrans lhtra=2, htra1=0.5, htra2=10. /\n");
    EXPECT_EQ(lines, (Lines{"&HTRANS", " LHTRA=2,", " HTRAC=11.6,", " HTRA0=5.8,", " HTRA1=0.5,",
                            " HTRA2=10.0,", " /"}));
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(data.LHTRA, 2);
    EXPECT_EQ(data.HTRA1, 0.5);
    EXPECT_EQ(data.HTRA2, 10.0);
}

TEST_F(HtransInput, BadValuesAreReportedWithTheirKey) {
    struct Case {
        std::string text;
        Lines report;
    };
    const Case cases[] = {
        {"&HTRANS LHTRA=0 /\n", {" lhtra = 0", " it must be >=1 and <=3"}},
        {"&HTRANS LHTRA=4 /\n", {" lhtra = 4", " it must be >=1 and <=3"}},
        {"&HTRANS HTRAC=-1. /\n", {" htrac =  -1.0", " it must be >=0"}},
        // Only the first negative key is reported; the label keeps its own trailing blank.
        {"&HTRANS HTRA1=-2., HTRA2=-3. /\n", {" htra1 =  -2.0", " it must be >=0"}},
        {"&HTRANS LHTRA=3, HTRA0=-0.5, HTRA1=-2. /\n", {" htra0 =  -0.5", " it must be >=0"}},
        {"&HTRANS HTRA2=-1.0e20 /\n", {" htra2 =  -1.0E+20", " it must be >=0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The fixture is shared by every loop pass, so the data and the flag are reset before each
        // case.
        data = htr::HtransData{};
        ierr = -1;
        const Lines lines = read(c.text);
        ASSERT_GE(lines.size(), 4U);
        Lines expected{" ### error : data error"};
        expected.insert(expected.end(), c.report.begin(), c.report.end());
        expected.push_back(" (kkk_module_htrans)(inputdata)");
        // The echo comes first, so only the last four lines are compared: the header, the key and
        // value, the rule, and the location.
        EXPECT_EQ(Lines(lines.end() - 4, lines.end()), expected);
        EXPECT_EQ(lines.front(), "&HTRANS");
        EXPECT_EQ(ierr, 1);
    }
}

// Form 3 divides by the turbulent Prandtl number: without a positive one the group is refused;
// the other forms do not read it.
TEST_F(HtransInput, WallFunctionFormNeedsAPositivePrandtlNumber) {
    // A case is refused only when lhtra is 3 and prt is 0 or negative; forms 1 and 2 accept any
    // prt.
    const struct {
        int lhtra;
        double prt;
        bool refused;
    } cases[] = {
        {3, 0.0, true}, {3, -0.9, true}, {3, 0.9, false}, {1, 0.0, false}, {2, -1.0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lhtra);
        SCOPED_TRACE(c.prt);
        data = htr::HtransData{};
        prt = c.prt;
        ierr = -1;
        const Lines lines = read("&HTRANS LHTRA=" + std::to_string(c.lhtra) + " /\n");
        EXPECT_EQ(ierr, c.refused ? 1 : 0);
        if (c.refused) {
            ASSERT_GE(lines.size(), 4U);
            // The offending value is printed with list_record, the same formatting the echo uses.
            EXPECT_EQ(Lines(lines.end() - 4, lines.end()),
                      (Lines{" ### error : data error", " prturb = " + ut::list_record(c.prt),
                             " it must be > 0 with lhtra = 3", " (kkk_module_htrans)(inputdata)"}));
        }
    }
}

TEST_F(HtransInput, FaultyGroupIsReportedByTheNamelistReporter) {
    struct Case {
        std::string text;
        int status;
    };
    // The two faults give different iostat values, 1 and 2, and each is passed through unchanged
    // in the report.
    const Case cases[] = {{"&HTRANS LHTRA=1.5 /\n", 1}, {"&HTRANS HTRAX=1. /\n", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        data = htr::HtransData{};
        ierr = -1;
        const Lines lines = read(c.text);
        // This report has five lines because the namelist reporter adds its own location line
        // before the reader's.
        ASSERT_GE(lines.size(), 5U);
        EXPECT_EQ(Lines(lines.end() - 5, lines.end()),
                  (Lines{" ### error : read error", " namelist = htrans",
                         " iostat = " + std::to_string(c.status), " (k3d_nml_errmsg0)",
                         " (kkk_module_htrans)(inputdata)"}));
        EXPECT_EQ(lines.front(), "&HTRANS");
        EXPECT_EQ(ierr, 1);
    }
}

// A box of cells with the extra fields the coefficients read.
struct HtransBox : uttest::FlowBox {
    // cp starts at 1000 and ak at 0, and htra starts at -1, so any cell that set_htrans does not
    // write stands out.
    ut::Array<double, 3> cp, amu;
    ut::Array<double, 4> ak, htra;
    HtransBox(int nx, int ny, int nz)
        : FlowBox(nx, ny, nz), cp(box(), 1000.0), amu(box(), 1.8e-5), ak(box(3), 0.0),
          htra(box(3), -1.0) {}

    void run(const htr::HtransData& settings, double prturb = 0.9) {
        ut::KeConstants ke;
        ut::k3d_prep_kecnst(ke);
        htr::set_htrans(ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}, 1.0e-20, xgrd.cview(),
                        ygrd.cview(), zgrd.cview(), gmx.cview(), gmy.cview(), gmz.cview(),
                        ut::component(r.cview(), 1), ru.cview(), rv.cview(), rw.cview(), cp.cview(),
                        amu.cview(), ak.cview(), ke, prturb, settings, htra.view(),
                        std::array<int, 6>{}, ut::ProcessData{},
                        ut::k3d_module_indcmm::ExchangeBoxes{});
    }

    // Every cell of the extended grid holds `h` in component c.
    bool holds(int c, double h) const {
        // The loops also cover the ghost layers, so a true result shows that set_htrans filled the
        // ghosts as well.
        for (int k = 1 - ngz; k <= mz + ngz; ++k) {
            for (int j = 1 - ngy; j <= my + ngy; ++j) {
                for (int i = 1 - ngx; i <= mx + ngx; ++i) {
                    if (htra(i, j, k, c) != h) {
                        return false;
                    }
                }
            }
        }
        return true;
    }
};

const int sizes[][3] = {{3, 2, 4}, {1, 3, 2}, {2, 1, 1}, {1, 1, 1}};

// The default settings select the constant form, which writes HTRAC (11.6) into all three
// components whatever the momenta are.
TEST(SetHtrans, ConstantFormIgnoresTheFlow) {
    for (const auto& s : sizes) {
        HtransBox b(s[0], s[1], s[2]);
        SCOPED_TRACE(b.name());
        b.ru.fill(3.0);
        b.rw.fill(-1.0);
        b.run(htr::HtransData{});
        for (int c = 1; c <= 3; ++c) {
            EXPECT_TRUE(b.holds(c, 11.6)) << c;
        }
    }
}

TEST(SetHtrans, LinearFormFollowsTheSpeedUpToItsLimit) {
    struct Case {
        double ru, htra2, h;
    };
    // Still air gives HTRA0; 2 m/s gives 5.8 + 8.0, or the limit 10 when it is set.
    const Case cases[] = {{0.0, 1.0e20, 5.8}, {2.0, 1.0e20, 5.8 + 4.0 * 2.0}, {2.0, 10.0, 10.0}};
    for (const auto& s : sizes) {
        for (const auto& c : cases) {
            HtransBox b(s[0], s[1], s[2]);
            SCOPED_TRACE(b.name() + " ru " + std::to_string(c.ru));
            b.ru.fill(c.ru);
            htr::HtransData settings;
            settings.LHTRA = 2;
            settings.HTRA2 = c.htra2;
            b.run(settings);
            for (int c3 = 1; c3 <= 3; ++c3) {
                EXPECT_TRUE(b.holds(c3, c.h)) << c3;
            }
        }
    }
}

TEST(SetHtrans, LinearFormSpeedIsTheMeanOfTheOpenFaces) {
    HtransBox b(3, 2, 2);
    htr::HtransData settings;
    settings.LHTRA = 2;
    settings.HTRA0 = 0.0;
    settings.HTRA1 = 1.0;
    // Density 2; in cell (2,1,1) the lower x face carries 4 at fraction 0.5, the upper 1 at 1.
    b.r.fill(2.0);
    b.gmx(1, 1, 1) = 0.5;
    b.ru(1, 1, 1) = 4.0;
    b.ru(2, 1, 1) = 1.0;
    // Cell (1,2,2) is closed on both x faces and carries momenta there all the same.
    b.gmx(0, 2, 2) = 0.0;
    b.gmx(1, 2, 2) = 0.0;
    b.ru(0, 2, 2) = 7.0;
    b.ru(1, 2, 2) = 7.0;
    b.rv(1, 1, 2) = 6.0; // upper y face of (1,1,2) and lower one of (1,2,2)
    b.run(settings);
    // The mean is weighted by the open fraction: (0.5·4 + 1·1)/(0.5 + 1) = 2 divided by density 2
    // gives 1, which equals htra since HTRA0 is 0 and HTRA1 is 1.
    EXPECT_DOUBLE_EQ(b.htra(2, 1, 1, 1), (0.5 * 4.0 + 1.0) / (1.5 * 2.0));
    // The closed x faces add nothing despite their momenta of 7; the y faces give 6 and 0, a mean
    // of 3, divided by density 2 gives 1.5.
    EXPECT_DOUBLE_EQ(b.htra(1, 2, 2, 2), 6.0 / (2.0 * 2.0)); // no x part, half of the y faces
}

TEST(SetHtrans, LinearFormInAOneCellDirectionUsesTheUpperFace) {
    HtransBox b(1, 2, 1);
    htr::HtransData settings;
    settings.LHTRA = 2;
    settings.HTRA0 = 0.0;
    settings.HTRA1 = 1.0;
    b.ru(1, 1, 1) = 3.0;
    b.rw(1, 2, 1) = -4.0;
    b.run(settings);
    // With one cell along x, only the upper-face momentum is taken, so a momentum of 3 gives a
    // coefficient of 3.
    EXPECT_DOUBLE_EQ(b.htra(1, 1, 1, 3), 3.0);
    // The sign of the momentum is dropped: -4 gives 4.
    EXPECT_DOUBLE_EQ(b.htra(1, 2, 1, 1), 4.0);
}

TEST(SetHtrans, WallFunctionFormUsesHalfTheCellWidthPerDirection) {
    HtransBox b(2, 2, 2);
    uttest::FlowBox::set_widths(b.xgrd, [](int) { return 0.5; });
    uttest::FlowBox::set_widths(b.zgrd, [](int) { return 2.0; });
    b.r.fill(1.2);
    b.amu.fill(1.8e-5);
    b.ak.fill(0.04);
    htr::HtransData settings;
    settings.LHTRA = 3;
    b.run(settings, 0.9);
    // The friction velocity is sqrt(sqrt(cmu)·k) with cmu 0.09; for k = 0.04 that is sqrt(0.012).
    const double ustar = std::sqrt(std::sqrt(0.09) * 0.04);
    const double widths[] = {0.5, 1.0, 2.0};
    for (int d = 1; d <= 3; ++d) {
        // y+ takes half the cell width in each direction: 0.25, 0.5 and 1.0 for x, y and z.
        const double yplus = 0.5 * widths[d - 1] * ustar * 1.2 / 1.8e-5;
        // h = rho·cp·u* / ((prt/kappa)·ln(4·y+)), with rho 1.2, cp 1000, prt 0.9 and kappa 0.42.
        const double h = 1.2 * 1000.0 * ustar / ((0.9 / 0.42) * std::log(4.0 * yplus));
        EXPECT_DOUBLE_EQ(b.htra(1, 2, 1, d), h) << d;
        // (3,2,0) lies in the ghost layers beyond the upper x face and below the lower z face.
        EXPECT_DOUBLE_EQ(b.htra(3, 2, 0, d), h) << d; // ghost cells mirror the interior
    }
}

// One box is reused for all three runs, and each run overwrites htra.
TEST(SetHtrans, WallFunctionFormAtSmallOrNoTurbulence) {
    HtransBox b(2, 1, 2);
    htr::HtransData settings;
    settings.LHTRA = 3;
    // k = 0 and a negative k give h = 0; a small k (y+ < 1) gives ln 4.
    for (const double k : {0.0, -1.0e-3}) {
        b.ak.fill(k);
        b.run(settings, 0.9);
        for (int c = 1; c <= 3; ++c) {
            EXPECT_TRUE(b.holds(c, 0.0)) << k;
        }
    }
    // For k = 1e-14, u* = sqrt(0.3e-14) ≈ 5.5e-8, so y+ ≈ 0.5·5.5e-8/1.8e-5 ≈ 1.5e-3, which is
    // below 1.
    const double k = 1.0e-14;
    b.ak.fill(k);
    b.run(settings, 0.9);
    const double ustar = std::sqrt(std::sqrt(0.09) * k);
    ASSERT_LT(0.5 * ustar / 1.8e-5, 1.0);
    // With y+ below 1 the logarithm argument is 4 rather than 4·y+; density is left at the box
    // default here, so only cp multiplies u*.
    EXPECT_DOUBLE_EQ(b.htra(2, 1, 2, 3), 1000.0 * ustar / ((0.9 / 0.42) * std::log(4.0)));
}

} // namespace
