// The sample case "mist" end to end: a closed room whose air a nozzle under the ceiling cools
// and humidifies. The run ends normally with its field output and restart file; the air has
// gained the water injected less the drops still airborne, and has lost the latent heat of
// that vapour.
#include "support/case_dir.hpp"
#include "support/mist_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

std::size_t count_starting(const Lines& lines, const std::string& start) {
    return static_cast<std::size_t>(std::count_if(
        lines.begin(), lines.end(), [&](const auto& l) { return l.rfind(start, 0) == 0; }));
}

// The water injected [kg]: the parcels logged per step, of `no_drops` drops of 20 um.
double injected_water(const Lines& log, double no_drops) {
    const double parcel = no_drops * 4.0 / 3.0 * std::numbers::pi * 8e-15 * 1000.0;
    double injected = 0.0;
    for (const auto& l : log) {
        if (l.rfind(" %%% no. of parcels from nozzle =", 0) == 0) {
            injected += parcel * std::stod(l.substr(l.find('=') + 1));
        }
    }
    return injected;
}

double drop_water(const uttest::MistParcelRecord& p) {
    return p.no_drops * 4.0 / 3.0 * std::numbers::pi * p.rad * p.rad * p.rad * 1000.0;
}

TEST(MistExample, SprayCoolsAndHumidifiesTheRoom) {
    uttest::CaseDir c("mist");
    const auto r = c.run();
    ASSERT_EQ(r.status, 0) << r.err;
    const Lines log = uttest::read_lines(c / "log");
    EXPECT_EQ(log.back(), " %%% normaly terminated");
    EXPECT_EQ(count_starting(log, "%%% max. loop of droplet-path ="), 60u);
    EXPECT_EQ(r.out.find("kki/l="), std::string::npos); // the drops' own heat balance

    // The water injected: the parcels logged per step, of 50000 drops of 20 um.
    const double parcel = 50000.0 * 4.0 / 3.0 * std::numbers::pi * 8e-15 * 1000.0;
    const double injected = injected_water(log, 50000.0);
    EXPECT_NEAR(injected, 1e-3 * uttest::read_dump((c / "restart.out").string(), 6, 6, 6).time,
                parcel);

    // The drops still in the air at the end, at temperatures between the room's wet bulb and
    // its air.
    const uttest::MistRestartFile m = uttest::read_mist_restart(c / "restart_mst_");
    EXPECT_EQ(m.step, 60);
    double airborne = 0.0;
    for (const auto& p : m.parcels) {
        if (p.status >= 0) {
            EXPECT_GT(p.tmp, 288.0);
            EXPECT_LT(p.tmp, 303.0);
            EXPECT_LE(p.rad, 2e-5);
            airborne += drop_water(p);
        }
    }
    EXPECT_GT(airborne, 0.0);
    // Three field outputs (10 s, 20 s and the last step), each with the nozzle's cell (4, 4, 6),
    // k counted from 0.
    const Lines field = uttest::read_lines(c / "out_mst_");
    EXPECT_EQ(count_starting(field, "### i,j,k,no.,vol,tmp ###iter="), 3u);
    EXPECT_EQ(count_starting(field, "    4    4    5"), 3u);

    // The air of the room: vapour gained and sensible heat lost, with the density of the
    // equation of state at the reference pressure.
    const uttest::RestartDump d = uttest::read_dump((c / "restart.out").string(), 6, 6, 6);
    ASSERT_EQ(d.iter, 60);
    const std::size_t n = 216;
    double vapour = 0.0;
    double heat = 0.0;
    double coolest = 303.0;
    std::size_t at = 0;
    for (std::size_t cell = 0; cell < n; ++cell) {
        const double t = d.t[cell];
        const double y1 = d.ys[cell];
        const double q = d.ys[n + cell];
        const double rho = d.ppref / (8.314 * t * (y1 / 0.029 + q / 0.018));
        vapour += rho * (q - 0.008);
        heat += rho * (1005.0 * y1 + 1850.0 * q) * (t - 303.0);
        EXPECT_LE(t, 303.0 + 1e-9);
        if (t < coolest) {
            coolest = t;
            at = cell;
        }
    }
    EXPECT_EQ(at, 3u + 6u * (3u + 6u * 5u)); // the nozzle's cell (4, 4, 6)
    EXPECT_LT(coolest, 300.0);
    EXPECT_NEAR(vapour, injected - airborne, 0.02 * injected);
    EXPECT_NEAR(-heat, 2.501e6 * vapour, 0.02 * 2.501e6 * vapour);
}

// The sample's spray in the explicit form with drops of 275 K, colder than the room's dew point
// (30 steps, parcels of a hundred times as many drops for the explicit form's hundreds of
// sub-steps): the drops neither grow nor take vapour from the air until they are warmer than
// the dew point, and the room holds the water injected less the drops still airborne.
TEST(MistExample, ExplicitDropsColderThanTheDewPoint) {
    uttest::CaseDir c("mist");
    uttest::replace_line(c / "cntl.dat", 2, "-1 30 1.0e6");
    uttest::replace_line(
        c / "mist.ctl", 4,
        "  FLUX = 1.0e-6, RAD = 2.0e-5, VEL = 5.0, TMP = 275.0, NO_DROPS = 5000000 /");
    uttest::replace_line(c / "mist.ctl", 5,
                         "&MST_DROPLET MAX_PARCELS = 20000, SEED = 1, EXPLICIT = .true. /");
    const auto r = c.run();
    ASSERT_EQ(r.status, 0) << r.err;
    const Lines log = uttest::read_lines(c / "log");
    EXPECT_EQ(log.back(), " %%% normaly terminated");
    const double injected = injected_water(log, 5.0e6);
    double airborne = 0.0;
    for (const auto& p : uttest::read_mist_restart(c / "restart_mst_").parcels) {
        if (p.status >= 0) {
            airborne += drop_water(p);
        }
    }
    const uttest::RestartDump d = uttest::read_dump((c / "restart.out").string(), 6, 6, 6);
    const std::size_t n = 216;
    double vapour = 0.0;
    for (std::size_t cell = 0; cell < n; ++cell) {
        const double t = d.t[cell];
        const double q = d.ys[n + cell];
        const double rho = d.ppref / (8.314 * t * (d.ys[cell] / 0.029 + q / 0.018));
        vapour += rho * (q - 0.008);
    }
    EXPECT_GT(injected, 0.01);
    EXPECT_NEAR(vapour, injected - airborne, 0.02 * injected);
}

} // namespace
