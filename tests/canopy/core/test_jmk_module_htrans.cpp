#include "canopy/core/jmk_module_htrans.hpp"

#include "support/control_text.hpp"
#include "support/log_fixture.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

namespace ht = ut::jmk_module_htrans;
using ht::JmkHtrans;
using Lines = std::vector<std::string>;

class JmkHtransInput : public uttest::ControlTextTest {
protected:
    // Reads the groups from `text` with echo and messages on the one log, as in a run.
    Lines read(const std::string& text) {
        return run_reader(text, [&] { ht::inputdata(data, cntl_unit, log_unit, log_unit, ierr); });
    }
    JmkHtrans data;
    int ierr = -1;
};

TEST_F(JmkHtransInput, AbsentGroupsKeepTheDefaults) {
    EXPECT_TRUE(read("&OTHER X=1 /\n").empty());
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(data.UNITH, 3);
    EXPECT_EQ(data.HTRA0, 6.79);
    EXPECT_EQ(data.LOPHBL, 100);
    EXPECT_EQ(data.REPSHB, 1e-4);
    EXPECT_EQ(data.UNITGS, 2);
    EXPECT_EQ(data.TO, 305.72);
    EXPECT_EQ(data.BETA, -1.0);
    EXPECT_EQ(data.jmk_wmvap, 0.018015);
}

TEST_F(JmkHtransInput, GroupsAreReadAndEchoed) {
    const Lines log = read("&JMK_STOMATAL beta=0.25, TL=280.0 /\n"
                           "&jmk_htrans UNITH=1, HTRA0=5.0, LOPHBL=20 /\n");
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(data.UNITH, 1);
    EXPECT_EQ(data.HTRA0, 5.0);
    EXPECT_EQ(data.LOPHBL, 20);
    EXPECT_EQ(data.BETA, 0.25);
    EXPECT_EQ(data.TL, 280.0);
    ASSERT_EQ(log.size(), 22U); // both groups, each in full, JMK_HTRANS first
    EXPECT_EQ(log[0], "&JMK_HTRANS");
    EXPECT_EQ(log[1], " UNITH=1,");
    EXPECT_EQ(log[9], "&JMK_STOMATAL");
    EXPECT_EQ(log[19], " BETA=0.25,");
}

// Every check in its order: a line naming the file, the group's line and the key with its
// value, then the key's label with its value and the condition, then the trailer. A failing
// JMK_HTRANS ends the read before JMK_STOMATAL.
TEST_F(JmkHtransInput, RefusedValues) {
    const struct {
        std::string group;
        std::string where; // the group and the key with its value
        std::vector<std::string> lines;
    } cases[] = {
        {"&JMK_HTRANS UNITH=4 /", "JMK_HTRANS : UNITH = 4", {" unith =  4"}},
        {"&JMK_HTRANS HTRA0=-1.0 /",
         "JMK_HTRANS : HTRA0 = -1.0",
         {" htra0 =  -1.0", " it must be >= 0"}},
        {"&JMK_HTRANS HTRA1=-2.0 /",
         "JMK_HTRANS : HTRA1 = -2.0",
         {" htra1 =  -2.0", " it must be >= 0"}},
        {"&JMK_HTRANS HTRAC=-0.5 /",
         "JMK_HTRANS : HTRAC = -0.5",
         {" htrac =  -0.5", " it must be >= 0"}},
        {"&JMK_HTRANS LOPHBL=0 /", "JMK_HTRANS : LOPHBL = 0", {" lophbl = 0", " it must be > 0"}},
        {"&JMK_HTRANS AEPSHB=0.0 /",
         "JMK_HTRANS : AEPSHB = 0.0",
         {" aepshb =  0.0", " it must be > 0"}},
        {"&JMK_HTRANS REPSHB=-1e-3 /",
         "JMK_HTRANS : REPSHB = -0.001",
         {" repshb =  -0.001", " it must be > 0"}},
        {"&JMK_STOMATAL UNITGS=3 /",
         "JMK_STOMATAL : UNITGS = 3",
         {" unitgs =  3", " it must be 1 or 2"}},
        {"&JMK_STOMATAL MDLVPD=2 /",
         "JMK_STOMATAL : MDLVPD = 2",
         {" mdlvpd =  2", " it must be 1 or 4"}},
        {"&JMK_STOMATAL GSMAX=0.0 /",
         "JMK_STOMATAL : GSMAX = 0.0",
         {" gsmax =  0.0", " it must be > 0"}},
        {"&JMK_STOMATAL APAR=-1.0 /",
         "JMK_STOMATAL : APAR = -1.0",
         {" apar =  -1.0", " it must be > 0"}},
        {"&JMK_STOMATAL TL=0.0, TO=1.0, TH=2.0 /",
         "JMK_STOMATAL : TL = 0.0",
         {" tl =  0.0", " it must be > 0"}},
        {"&JMK_STOMATAL TO=288.7 /",
         "JMK_STOMATAL : TO = 288.7",
         {" to =  288.7", " it must be > tl"}},
        {"&JMK_STOMATAL TH=300.0 /",
         "JMK_STOMATAL : TH = 300.0",
         {" th =  300.0", " it must be > to"}},
        {"&JMK_STOMATAL B1=0.0 /", "JMK_STOMATAL : B1 = 0.0", {" b1 =  0.0", " it must be > 0"}},
        {"&JMK_STOMATAL B2=-2.0 /", "JMK_STOMATAL : B2 = -2.0", {" b2 =  -2.0", " it must be > 0"}},
        {"&JMK_STOMATAL LE=0.0 /", "JMK_STOMATAL : LE = 0.0", {" le = 0.0", " it must be > 0"}},
    };
    for (const auto& c : cases) {
        data = JmkHtrans{};
        const bool in_htrans = c.group.find("HTRANS") != std::string::npos;
        const Lines log = read(c.group + (in_htrans ? "\n&JMK_STOMATAL GSMAX=1.0 /\n" : "\n"));
        EXPECT_EQ(ierr, 1) << c.group;
        // The report follows the echo of the failing group.
        Lines tail;
        auto at = std::find(log.begin(), log.end(), " ### error : data error");
        ASSERT_NE(at, log.end()) << c.group;
        ASSERT_NE(at, log.begin()) << c.group;
        EXPECT_EQ(*(at - 1), " file \"" + (dir / "cntl.dat").string() + "\" line 1: " + c.where)
            << c.group;
        tail.assign(at + 1, log.end());
        Lines expected = c.lines;
        expected.push_back(" (jmk_module_htrans)(inputdata)");
        EXPECT_EQ(tail, expected) << c.group;
        if (in_htrans) {
            EXPECT_EQ(data.GSMAX, 0.01175) << c.group; // JMK_STOMATAL not read
        }
    }
}

TEST_F(JmkHtransInput, UnreadableGroupIsReported) {
    const Lines log = read("&JMK_STOMATAL GSMAX=1.0, NOKEY=2 /\n");
    EXPECT_EQ(ierr, 1);
    const Lines tail(log.end() - 5, log.end());
    EXPECT_EQ(tail, (Lines{" ### error : read error", " namelist = jmk_stomatal", " iostat = 2",
                           " (jmk_nml_errmsg0)", " (jmk_module_htrans)(inputdata)"}));
}

// Inputs of the transfer coefficients for a few elements, one per state.
struct State {
    double cpa, wind, tair, pair, qair, rads, tleaf;
};

struct Coefficients {
    explicit Coefficients(int nal) {
        for (auto* a : {&htc, &hvc, &qsat, &dqsat}) {
            a->resize({ut::Extent{1, nal}}, -1.0);
        }
    }
    ut::Array<double, 1> htc, hvc, qsat, dqsat;
};

Coefficients coefficients(const JmkHtrans& data, ut::jmk_module_debug::JmkDebug& dbg,
                          const std::vector<State>& states, int nal) {
    const int n = static_cast<int>(states.size());
    std::vector<ut::Array<double, 1>> in(7, ut::Array<double, 1>({ut::Extent{1, nal}}, 0.0));
    for (int i = 1; i <= n; ++i) {
        const State& s = states[i - 1];
        const double v[7] = {s.cpa, s.wind, s.tair, s.pair, s.qair, s.rads, s.tleaf};
        for (int a = 0; a < 7; ++a) {
            in[a](i) = v[a];
        }
    }
    Coefficients out(nal);
    ht::htrnscoef(data, dbg, nal, n, in[0].view(), in[1].view(), in[2].view(), in[3].view(),
                  in[4].view(), in[5].view(), in[6].view(), out.htc.view(), out.hvc.view(),
                  out.qsat.view(), out.dqsat.view());
    return out;
}

Coefficients coefficients(const JmkHtrans& data, const std::vector<State>& states) {
    ut::jmk_module_debug::JmkDebug dbg;
    return coefficients(data, dbg, states, static_cast<int>(states.size()));
}

// Coefficients worked by hand from the model for a leaf at 300 K in air of 298.15 K, 101325 Pa,
// q = 0.01, wind 2 m/s, 300 W/m2 absorbed: density 1.17679 kg/m3, es 3646.99 Pa, deficit
// 2027.76 Pa, fT 0.886874; wind form 18.77, bulk form 70.9604 W/(m2 K). Then a leaf at 295 K in
// calm, thinner air, where the bulk form is the smaller.
TEST(JmkHtrans, HandWorkedCoefficients) {
    const State warm{1005.0, 2.0, 298.15, 101325.0, 0.01, 300.0, 300.0};
    const State calm{1005.0, 0.1, 293.15, 95000.0, 0.012, 150.0, 295.0};
    JmkHtrans stomata; // defaults: smaller of the two forms, conductance in m/s, linear deficit
    JmkHtrans molar;   // bulk form, molar conductance, power-law deficit
    molar.UNITH = 2;
    molar.UNITGS = 1;
    molar.MDLVPD = 4;
    molar.B1 = 1000.0;
    JmkHtrans fixed; // wind form, evaporation ratio 0.5
    fixed.UNITH = 1;
    fixed.BETA = 0.5;
    const struct {
        const char* name;
        const JmkHtrans& data;
        State state;
        double h, hv, qs, dqs, share;
    } cases[] = {
        // gs = fT g fD = 0.886874 x 0.00613812 x 0.351117; hv = gs ha/(ha + gs).
        {"stomata", stomata, warm, 18.77, 0.0017339377602619331, 0.022695693046901194,
         0.001366592011480037, 0.092840034579821137},
        // g = Ma GSMAX S/(S + GSMAX/(4 APAR))/2 = 1.64953e-4, fD = 1/(1 + 2.02776^2.24).
        {"molar", molar, warm, 70.96040753576365, 2.4904396525682004e-05, 0.022695693046901194,
         0.001366592011480037, 0.00035271666803345206},
        // hv = 0.5 h/cpa; the debug column keeps the radiation share S/(S + GSMAX/APAR).
        {"fixed", fixed, warm, 18.77, 0.0093383084577114434, 0.022695693046901194,
         0.001366592011480037, 0.88782816229116956},
        {"calm", stomata, calm, 3.3791978154637299, 0.0013627955272124273, 0.017769839139445943,
         0.0011065662047802353, 0.40530610507054232},
    };
    for (const auto& c : cases) {
        ut::jmk_module_debug::JmkDebug dbg;
        const Coefficients out = coefficients(c.data, dbg, {c.state, c.state}, 3);
        for (int i = 1; i <= 2; ++i) {
            EXPECT_NEAR(out.htc(i), c.h, 1e-13 * c.h) << c.name;
            EXPECT_NEAR(out.hvc(i), c.hv, 1e-12 * c.hv) << c.name;
            EXPECT_NEAR(out.qsat(i), c.qs, 1e-13 * c.qs) << c.name;
            EXPECT_NEAR(out.dqsat(i), c.dqs, 1e-13 * c.dqs) << c.name;
            EXPECT_NEAR(dbg.jmk_dbgstore(i, 7), c.share, 1e-12 * c.share) << c.name;
        }
        EXPECT_EQ(out.htc(3), -1.0) << c.name; // beyond n
        EXPECT_EQ(dbg.jmk_dbgstore(3, 7), 0.0) << c.name;
        EXPECT_EQ(dbg.jmk_dbgncol, 7);
    }
}

// Limits of the model: the saturation formula's reference point, no sun, no wind, humidity
// outside its range, and a leaf at the lower temperature of the stomata.
TEST(JmkHtrans, Limits) {
    const JmkHtrans data;
    const State base{1005.0, 2.0, 298.15, 101325.0, 0.01, 300.0, 300.0};
    State at_t0 = base;
    at_t0.tleaf = 273.0;
    State night = base;
    night.rads = 0.0;
    State still = base;
    still.wind = 0.0;
    State cold = base;
    cold.tleaf = data.TL;
    State dry = base; // a cooler leaf, whose deficit leaves the stomata open in dry air
    dry.tleaf = 292.0;
    State below = dry, wet = dry, above = dry;
    dry.qair = 0.0;
    below.qair = -0.2;
    wet.qair = 1.0;
    above.qair = 1.7;
    const Coefficients out =
        coefficients(data, {at_t0, night, still, cold, dry, below, wet, above});
    // es(T0) = e0 exactly.
    const double eps = data.jmk_wmvap / data.jmk_wmair;
    const double r = 611.0 / 101325.0;
    EXPECT_DOUBLE_EQ(out.qsat(1), eps * r / (1.0 - (1.0 - eps) * r));
    EXPECT_EQ(out.hvc(2), 0.0);
    EXPECT_EQ(out.htc(3), 0.0);
    EXPECT_EQ(out.hvc(3), 0.0);
    EXPECT_EQ(out.hvc(4), 0.0);
    EXPECT_GT(out.hvc(5), 0.0);
    EXPECT_EQ(out.hvc(6), out.hvc(5));
    EXPECT_EQ(out.htc(6), out.htc(5));
    EXPECT_EQ(out.hvc(8), out.hvc(7));
    EXPECT_EQ(out.htc(8), out.htc(7));

    // A fixed evaporation ratio ignores the stomata: the same hv by night.
    JmkHtrans ratio = data;
    ratio.BETA = 0.5;
    const Coefficients fixed = coefficients(ratio, {base, night});
    EXPECT_EQ(fixed.hvc(1), 0.5 * fixed.htc(1) / 1005.0);
    EXPECT_EQ(fixed.hvc(2), fixed.hvc(1));
}

TEST(JmkHtrans, StomatalResponses) {
    JmkHtrans data;
    const ht::StomatalShape shape = ht::stomatal_shape(data);
    EXPECT_EQ(ht::temperature_response(data, shape, data.TO), 1.0);
    EXPECT_EQ(ht::temperature_response(data, shape, data.TL), 0.0);
    EXPECT_EQ(ht::temperature_response(data, shape, data.TL - 20.0), 0.0);
    const double top = 1e-20 * (data.TH - data.TL) / (data.TO - data.TL);
    EXPECT_NEAR(ht::temperature_response(data, shape, data.TH), top, 1e-12 * top);
    EXPECT_NEAR(ht::temperature_response(data, shape, data.TH + 30.0), top, 1e-12 * top);
    const double mid = ht::temperature_response(data, shape, 0.5 * (data.TL + data.TO));
    EXPECT_GT(mid, 0.0);
    EXPECT_LT(mid, 1.0);

    // Linear deficit form: 0 from D = 1/B1 (3125 Pa) on.
    EXPECT_EQ(ht::deficit_response(data, shape, 0.0), 1.0);
    EXPECT_EQ(ht::deficit_response(data, shape, 3125.0), 0.0);
    EXPECT_EQ(ht::deficit_response(data, shape, 5000.0), 0.0);
    EXPECT_DOUBLE_EQ(ht::deficit_response(data, shape, 0.5 / data.B1), 0.5);
    // Power form: one half at D = B1, and 1 (to 1e-20) in saturated air.
    data.MDLVPD = 4;
    data.B1 = 800.0;
    EXPECT_DOUBLE_EQ(ht::deficit_response(data, ht::stomatal_shape(data), 800.0), 0.5);
    EXPECT_DOUBLE_EQ(ht::deficit_response(data, ht::stomatal_shape(data), 0.0), 1.0);
}

TEST(JmkHtrans, FaceRatioReplacesOnlyNonNegativeRatios) {
    JmkHtrans data;
    data.LE = 2.0;
    ut::Array<double, 1> cpa({ut::Extent{1, 3}}, 1000.0), htc({ut::Extent{1, 3}}, 10.0),
        beta({ut::Extent{1, 3}}), hvc({ut::Extent{1, 3}}, 7.0);
    beta(1) = 0.0;
    beta(2) = -1.0;
    beta(3) = 0.4;
    ht::jmk_htrans_face_ratio(data, 3, cpa.view(), htc.view(), beta.view(), hvc.view());
    EXPECT_EQ(hvc(1), 0.0);
    EXPECT_EQ(hvc(2), 7.0);
    EXPECT_EQ(hvc(3), 0.4 * 10.0 / (1000.0 * 2.0));
}

TEST(JmkHtrans, SetConstReplacesTheConstants) {
    JmkHtrans data;
    ht::jmk_htrans_set_const(data, 8.3145, 2.5e6, {0.029, 0.018});
    EXPECT_EQ(data.jmk_gasr, 8.3145);
    EXPECT_EQ(data.jmk_latent, 2.5e6);
    EXPECT_EQ(data.jmk_wmair, 0.029);
    EXPECT_EQ(data.jmk_wmvap, 0.018);
}

class JmkHtransStop : public uttest::LogFileTest {};

// Form switches the reader would refuse stop the first call, even one without elements.
TEST_F(JmkHtransStop, UnknownFormsStop) {
    JmkHtrans unitgs;
    unitgs.UNITGS = 3;
    unitgs.log_unit = log_unit;
    JmkHtrans mdlvpd;
    mdlvpd.MDLVPD = 2;
    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            coefficients(unitgs, {});
        },
        ::testing::ExitedWithCode(231),
        "^ ### program error -1- \\(jmk_module_htrans\\)\\(htrnscoef\\)\nSTOP 999");
    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            coefficients(mdlvpd, {State{1005.0, 2.0, 298.15, 101325.0, 0.01, 300.0, 300.0}});
        },
        ::testing::ExitedWithCode(231),
        "^ ### program error -2- \\(jmk_module_htrans\\)\\(htrnscoef\\)\nSTOP 999");
    EXPECT_EQ(log_lines(), (Lines{" ### program error -1- (jmk_module_htrans)(htrnscoef)"}));
}

} // namespace
