// End-to-end runs with the k-epsilon model (lturb = 1): the turbulence record joins every
// restart dump, and a run restarted from the dump of step 5 continues bit for bit like the run
// that went through, with the explicit and with the implicit method.
#include "support/case_dir.hpp"
#include "support/restart_dump.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

using uttest::CaseDir;

// Records of one dump of the boundary-layer cases: header, step and time, pressure,
// temperature, mass fractions, three face momenta, turbulence.
constexpr std::size_t records_per_dump = 9;

std::size_t count_starting(const std::vector<std::string>& lines, const std::string& start) {
    return static_cast<std::size_t>(std::count_if(
        lines.begin(), lines.end(), [&](const auto& l) { return l.rfind(start, 0) == 0; }));
}

// A boundary-layer case (log-law ground, inflow regions carrying k and epsilon, a moving top
// holding them) with the given step line and dumps at steps 5 and 10.
void short_channel(const CaseDir& c, const std::string& iters_line, const std::string& intstp) {
    uttest::replace_line(c / "cntl.dat", 2, iters_line);
    uttest::replace_line(c / "cntl.dat", 3,
                         "5 5 10 0                       trstps,trstpd,trstpe,ltrst");
    uttest::replace_line(c / "cntl.dat", 7,
                         intstp + " 1 1                         intstp,intacr,intprs");
}

// The neutral boundary layer with the explicit and the implicit method, and the stably
// stratified inflow with the nonlinear and "mkc" corrections (their fields are made afresh in
// every step from the state of the dump).
TEST(TurbulentRun, RestartFromStepFiveContinuesBitForBit) {
    struct Case {
        std::string name;
        std::string intstp;
        std::size_t cells;
    };
    const Case cases[] = {
        {"neutralbl", "1", 50 * 10}, {"neutralbl", "-1", 50 * 10}, {"stablebl", "1", 20 * 10}};
    for (const auto& c : cases) {
        const std::string& intstp = c.intstp;
        SCOPED_TRACE(c.name + " intstp = " + intstp);
        CaseDir straight(c.name, uttest::test_cases_dir);
        short_channel(straight, "-1 10 1.0e6", intstp);
        const auto r = straight.run();
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        const auto log = uttest::read_lines(straight / "log");
        EXPECT_EQ(count_starting(log, " ###"), 0u);
        // The residual lines carry k and epsilon (the last two of the six values).
        for (const auto& l : log) {
            if (l.rfind("resid(", 0) == 0) {
                std::istringstream in(l.substr(l.find('=') + 1));
                int iter = 0;
                std::vector<double> v(6);
                in >> iter >> v[0] >> v[1] >> v[2] >> v[3] >> v[4] >> v[5];
                EXPECT_GT(v[4], 0.0) << l;
                EXPECT_GT(v[5], 0.0) << l;
            }
        }
        const auto full = uttest::read_records((straight / "restart.out").string());
        ASSERT_EQ(full.size(), 2 * records_per_dump);
        EXPECT_EQ(full[8].size(), 3u * c.cells * 8); // k, eps and k_w of every cell

        CaseDir resumed(c.name, uttest::test_cases_dir);
        short_channel(resumed, "5 10 1.0e6", intstp);
        std::filesystem::copy_file(straight / "restart.out", resumed / "restart.in",
                                   std::filesystem::copy_options::overwrite_existing);
        const auto rr = resumed.run();
        ASSERT_EQ(rr.status, 0) << rr.out << rr.err;
        EXPECT_EQ(count_starting(uttest::read_lines(resumed / "log"), "*** iter=("), 5u);
        const auto again = uttest::read_records((resumed / "restart.out").string());
        ASSERT_EQ(again.size(), records_per_dump);
        for (std::size_t k = 0; k < records_per_dump; ++k) {
            EXPECT_EQ(again[k], full[records_per_dump + k]) << "record " << k + 1;
        }
    }
}

} // namespace

namespace {

// The stable layer of the stably stratified inflow (log-law wind, temperature rising 0.2 K/m,
// the nonlinear model on) after one flow-through of the 200 m domain (25 s): the "mkc"
// correction damps the turbulent transport where the air is stable, so downstream (cells
// i = 11..20) the layer from 1 to 6 m (k = 2..6) carries less turbulence energy than the same
// run without the correction, by up to about a tenth near the outflow; at the inflow the two
// runs hold the same layer.
TEST(TurbulentRun, StableInflowWithTheCorrectionsLowersTheTurbulenceDownstream) {
    std::vector<uttest::RestartDump> dumps;
    for (const char* mkcmdl : {"1", "0"}) {
        SCOPED_TRACE(std::string("MKCMDL = ") + mkcmdl);
        CaseDir c("stablebl", uttest::test_cases_dir);
        uttest::replace_line(c / "cntl.dat", 2, "-1 1000 25.0                   iters,itere,timee");
        // Twice the safety factor of the step halves the steps of the explicit method; the run
        // stays stable and its layer is that of the factor 0.4 to within 1 %.
        uttest::replace_line(c / "cntl.dat", 4, "0.8 0.5 -999 -999              dtsafe,dtmax");
        uttest::replace_line(c / "cntl.dat", 38, std::string("&MKCMODEL MKCMDL=") + mkcmdl + " /");
        const auto r = c.run();
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        const auto log = uttest::read_lines(c / "log");
        EXPECT_EQ(count_starting(log, " ###"), 0u);
        EXPECT_EQ(log.back(), " %%% normaly terminated");
        dumps.push_back(uttest::read_dump((c / "restart.out").string(), 20, 1, 10));
        EXPECT_GE(dumps.back().time, 25.0);
    }
    const auto ratio = [&](int i, int k) {
        return dumps[0].ak_at(i, 1, k, 1) / dumps[1].ak_at(i, 1, k, 1);
    };
    double lowest = 1.0;
    for (int k = 2; k <= 6; ++k) {
        for (int i = 1; i <= 2; ++i) {
            EXPECT_NEAR(ratio(i, k), 1.0, 0.005) << i << " " << k;
        }
        for (int i = 11; i <= 20; ++i) {
            EXPECT_LT(ratio(i, k), 0.995) << i << " " << k;
            lowest = std::min(lowest, ratio(i, k));
        }
    }
    EXPECT_LT(lowest, 0.92);
    EXPECT_GT(lowest, 0.8);
}

} // namespace
