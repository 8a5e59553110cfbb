// The sample street canyon (examples/canyon) run whole: 300 s of flow over two rows of
// buildings 12 m high and 12 m apart, the wind from the west, k-epsilon, the surfaces of a
// summer afternoon (14:00) from the surface model. The wind over the roofs drives one vortex in
// the canyon: it turns with the wind, down the windward wall (the west face of the downwind
// row), against the wind along the canyon floor and up the leeward wall; and the sunlit
// surfaces warm the canyon air above the inflow air.
#include "support/case_dir.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

namespace {

using uttest::CaseDir;
using uttest::read_lines;

// The cells of the last block of the result file: (i, j, k) in the surface model's numbering
// (k from 0) -> T, U, V, W, Q, k.
using Cells = std::map<std::array<int, 3>, std::array<double, 6>>;

Cells last_block(const std::filesystem::path& out1) {
    Cells cells;
    for (const std::string& line : read_lines(out1)) {
        if (line.rfind("###", 0) == 0) {
            cells.clear();
            continue;
        }
        std::istringstream in(line);
        std::array<int, 3> ijk{};
        in >> ijk[0] >> ijk[1] >> ijk[2];
        std::array<double, 6> v{};
        for (double& x : v) {
            std::string s;
            in >> s;
            x = std::strtod(s.c_str(), nullptr);
        }
        cells[ijk] = v;
    }
    return cells;
}

// The mean of value c over the cells i1..i2 (all four j), k1..k2 (k from 0).
double mean(const Cells& cells, int c, int i1, int i2, int k1, int k2) {
    double sum = 0.0;
    int n = 0;
    for (int k = k1; k <= k2; ++k) {
        for (int j = 1; j <= 4; ++j) {
            for (int i = i1; i <= i2; ++i) {
                sum += cells.at({i, j, k})[static_cast<std::size_t>(c)];
                ++n;
            }
        }
    }
    return sum / n;
}

constexpr int T = 0, U = 1, W = 3;
// The canyon: cells 13..18 between the rows (cells 7..12 and 19..24), six layers (k 0..5).
constexpr int canyon_i1 = 13, canyon_i2 = 18;

TEST(Canyon, VortexTurnsWithTheWindAndTheCanyonAirIsWarmerThanTheInflow) {
    CaseDir c("canyon");
    const auto r = c.run();
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const auto log = read_lines(c / "log");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), " %%% normaly terminated");
    const Cells cells = last_block(c / "out1.txt");
    ASSERT_EQ(cells.size(), 42u * 4u * 17u);

    // The vortex: against the wind in the lower half of the canyon, with it in the upper half;
    // down the windward wall, up the leeward wall.
    EXPECT_LT(mean(cells, U, canyon_i1, canyon_i2, 0, 2), -0.1);
    EXPECT_GT(mean(cells, U, canyon_i1, canyon_i2, 4, 5), 0.1);
    EXPECT_LT(mean(cells, W, canyon_i2, canyon_i2, 0, 5), -0.1);
    EXPECT_GT(mean(cells, W, canyon_i1, canyon_i1, 0, 5), 0.1);
    // Above the roofs the wind blows with the inflow.
    EXPECT_GT(mean(cells, U, canyon_i1, canyon_i2, 8, 10), 1.0);

    // The canyon air is warmer than the inflow air (306.65 K, the first column of cells).
    const double inflow = mean(cells, T, 1, 1, 0, 16);
    EXPECT_NEAR(inflow, 306.65, 0.05);
    EXPECT_GT(mean(cells, T, canyon_i1, canyon_i2, 0, 5), inflow + 0.2);
}

// A restart of the canyon (two species, k-epsilon, implicit steps) continues bit for bit: the
// dump of step 20 continued to step 60 writes the dump of step 60 and the result and
// surface-flux outputs at 20 s and 30 s byte for byte as the run that went through. The restart
// takes the dumped mass fractions as they are: normalised once more, about a sixth of them would
// move by an ulp, and the fields would part at the first step.
TEST(Canyon, RestartFromStepTwentyContinuesBitForBit) {
    const auto set_up = [](const CaseDir& c, const std::string& steps) {
        uttest::replace_line(c / "cntl.dat", 2, steps + "  iters,itere,timee");
        uttest::replace_line(c / "cntl.dat", 3, "20 40 60 0  trstps,trstpd,trstpe,ltrst");
        uttest::replace_line(
            c / "cntl.dat", 37,
            "&CFD_OUTPUT OUT_BINARY=.false., CYCLE=86400, OUT_START=0, OUT_INTRVL=10 /");
    };
    CaseDir straight("canyon");
    set_up(straight, "-1 60 1.0e6");
    ASSERT_EQ(straight.run().status, 0);
    CaseDir resumed("canyon");
    set_up(resumed, "20 60 1.0e6");
    std::filesystem::copy_file(straight / "restart.out", resumed / "restart.in",
                               std::filesystem::copy_options::overwrite_existing);
    const auto r = resumed.run();
    ASSERT_EQ(r.status, 0) << r.out << r.err;

    // The straight run's file holds the dumps of steps 20 and 60, the resumed run's that of 60.
    const std::string dumps = uttest::read_file(straight / "restart.out");
    const std::string last = uttest::read_file(resumed / "restart.out");
    ASSERT_EQ(dumps.size(), 2 * last.size());
    EXPECT_TRUE(dumps.substr(last.size()) == last);
    // Outputs at 10 s, 20 s and 30 s in the straight run; at 20 s and 30 s in the resumed one.
    for (const char* file : {"out1.txt", "flux.txt"}) {
        const std::string all = uttest::read_file(straight / file);
        const std::string tail = uttest::read_file(resumed / file);
        ASSERT_EQ(3 * tail.size(), 2 * all.size()) << file;
        EXPECT_TRUE(all.substr(all.size() - tail.size()) == tail) << file;
    }
}

} // namespace
