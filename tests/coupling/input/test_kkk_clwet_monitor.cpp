// Heat-source monitor: the four log lines in their fixed layout, the tie rule of the search
// order, cells without open volume, ghost cells, global cell indices and an all-zero field.
#include "coupling/input/kkk_clwet_monitor.hpp"

#include "common/units.hpp"
#include "support/case_dir.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int log_unit = 31;

class KkkClwetMonitor : public ::testing::Test {
protected:
    static constexpr int mx = 3, my = 2, mz = 2, ngx = 2, ngy = 2, ngz = 2;

    void TearDown() override { ut::io().close_all(); }

    // Runs the monitor and returns the lines it wrote to the log.
    std::vector<std::string> run(const ut::ProcessData& pd = ut::ProcessData{}) {
        std::string why;
        EXPECT_EQ(ut::io().open(log_unit,
                                {(dir / "log").string(), ut::Form::formatted, ut::Status::replace,
                                 ut::Action::write},
                                why),
                  ut::OpenResult::opened);
        result = ut::kkk_clwet_monitor(ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}, gmc.cview(),
                                       heat.cview(), pd, ut::LogUnits{log_unit, log_unit});
        ut::io().close(log_unit);
        return uttest::read_lines(dir / "log");
    }

    uttest::CaseDir dir{""};
    ut::Array<double, 3> gmc{ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}.extended_box(), 1.0};
    ut::Array<double, 4> heat{ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}.extended_box(2), 0.0};
    ut::HeatSourceMaxima result;
};

TEST_F(KkkClwetMonitor, FourLinesWithValuesAndCells) {
    heat(3, 2, 1, 1) = -250.0; // largest sensible source
    heat(1, 1, 2, 1) = 100.0;  // largest per open fraction: 400
    gmc(1, 1, 2) = 0.25;
    heat(1, 2, 2, 2) = 0.375; // largest latent source
    heat(2, 1, 1, 2) = 0.125; // largest per open fraction: 0.5
    gmc(2, 1, 1) = 0.25;
    const std::vector<std::string> expected{
        "max. hwst1 =  2.50000000000000000D+02         3         2         1",
        "max. hwst2 =  3.75000000000000000D-01         1         2         2",
        "max. hwst1/G =  4.00000000000000000D+02         1         1         2",
        "max. hwst2/G =  5.00000000000000000D-01         2         1         1",
    };
    EXPECT_EQ(run(), expected);
    EXPECT_EQ(result.value[0], 250.0);
    EXPECT_EQ(result.value[1], 400.0);
    EXPECT_EQ(result.value[2], 0.375);
    EXPECT_EQ(result.value[3], 0.5);
    EXPECT_EQ(result.cell[1], (std::array<int, 3>{1, 1, 2}));
}

TEST_F(KkkClwetMonitor, TheFirstCellInLayerRowColumnOrderKeepsATie) {
    // Equal magnitudes in (3,1,1) and (1,1,2): the lower layer comes first although its i is
    // larger; within a layer (2,2,1) loses to (3,1,1), whose row comes first.
    heat(1, 1, 2, 1) = 7.0;
    heat(3, 1, 1, 1) = -7.0;
    heat(2, 2, 1, 1) = 7.0;
    heat(1, 2, 2, 2) = 2.0;
    heat(2, 1, 2, 2) = -2.0;
    const auto lines = run();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "max. hwst1 =  7.00000000000000000D+00         3         1         1");
    EXPECT_EQ(lines[1], "max. hwst2 =  2.00000000000000000D+00         2         1         2");
    EXPECT_EQ(lines[2], "max. hwst1/G =  7.00000000000000000D+00         3         1         1");
    EXPECT_EQ(lines[3], "max. hwst2/G =  2.00000000000000000D+00         2         1         2");
}

TEST_F(KkkClwetMonitor, CellsWithoutOpenVolumeAndGhostCellsTakeNoPart) {
    heat(2, 2, 2, 1) = 50.0;
    gmc(2, 2, 2) = 0.0; // counts as a plain value only
    heat(1, 1, 1, 1) = 10.0;
    gmc(1, 1, 1) = 0.5;
    heat(0, 1, 1, 1) = 1.0e6; // ghost cell
    heat(4, 2, 2, 2) = -1.0e6;
    const auto lines = run();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "max. hwst1 =  5.00000000000000000D+01         2         2         2");
    EXPECT_EQ(lines[2], "max. hwst1/G =  2.00000000000000000D+01         1         1         1");
    EXPECT_EQ(lines[1], "max. hwst2 =  0.00000000000000000D+00         0         0         0");
}

TEST_F(KkkClwetMonitor, CellsAreGivenInGlobalIndices) {
    heat(3, 1, 2, 1) = 1.5;
    heat(1, 2, 1, 2) = 0.5;
    ut::ProcessData pd;
    pd.ista = 11;
    pd.jsta = 21;
    pd.ksta = 31;
    const auto lines = run(pd);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "max. hwst1 =  1.50000000000000000D+00        13        21        32");
    EXPECT_EQ(lines[3], "max. hwst2/G =  5.00000000000000000D-01        11        22        31");
}

TEST_F(KkkClwetMonitor, AnAllZeroFieldGivesZerosAndNoCells) {
    const std::vector<std::string> expected{
        "max. hwst1 =  0.00000000000000000D+00         0         0         0",
        "max. hwst2 =  0.00000000000000000D+00         0         0         0",
        "max. hwst1/G =  0.00000000000000000D+00         0         0         0",
        "max. hwst2/G =  0.00000000000000000D+00         0         0         0",
    };
    EXPECT_EQ(run(), expected);
}

} // namespace
