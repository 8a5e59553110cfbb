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

// The largest eddy viscosity of the last monitor block of a run log.
double last_max_eddy_viscosity(const std::vector<std::string>& log) {
    double value = -1.0;
    for (const auto& l : log) {
        if (l.rfind("max. mut   =", 0) == 0) {
            std::istringstream in(l.substr(l.find('=') + 1));
            in >> value;
        }
    }
    return value;
}

// A stably stratified inflow (log-law wind, temperature rising 0.2 K/m) over an empty domain
// with the nonlinear model: the run with the "mkc" correction goes through to its last step,
// and its eddy viscosity is lower than that of the same case without the correction.
TEST(TurbulentRun, StableInflowWithTheCorrectionsLowersTheEddyViscosity) {
    std::vector<double> mut;
    for (const char* mkcmdl : {"1", "0"}) {
        SCOPED_TRACE(std::string("MKCMDL = ") + mkcmdl);
        CaseDir c("stablebl", uttest::test_cases_dir);
        uttest::replace_line(c / "cntl.dat", 38, std::string("&MKCMODEL MKCMDL=") + mkcmdl + " /");
        const auto r = c.run();
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        const auto log = uttest::read_lines(c / "log");
        EXPECT_EQ(count_starting(log, " ###"), 0u);
        EXPECT_EQ(count_starting(log, "*** iter=("), 40u);
        EXPECT_EQ(log.back(), " %%% normaly terminated");
        mut.push_back(last_max_eddy_viscosity(log));
        EXPECT_GT(mut.back(), 0.0);
    }
    EXPECT_LT(mut[0], mut[1]);
}

} // namespace
