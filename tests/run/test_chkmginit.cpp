/*
 * Runs chkmginit over a 3 x 2 x 2 block with two ghost layers, one case at a time. Each case sets
 * some cells' obstacle flag and temperature, runs the check into a new log on unit 33, and
 * compares that log with lines built from the case. Only fluid cells (iobs 1) below 100 K are
 * listed, in k, j, i storage order, and ierr returns how many there are.
 */
#include "run/chkmginit.hpp"

#include "common/units.hpp"
#include "support/case_dir.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// A cell to set: its index, its obstacle flag (0 keeps it from the report) and its temperature.
struct Cell {
    int i, j, k, iobs;
    double t;
};

TEST(Chkmginit, FluidCellsBelow100KelvinAreListedAndCounted) {
    constexpr int mx = 3, my = 2, mz = 2, ng = 2, unit = 33;
    const Lines heading{" ### error : data error", " lack of data in initial file of coaser mesh"};
    const std::string trailer = " (kkk_module_init)(chkmginit)";
    struct Case {
        const char* what;
        std::vector<Cell> cells;
        Lines listed;
        // Written, after a leading space, only when at least one cell is listed.
        std::string place = ""; // where the temperatures came from
    };
    const Case cases[] = {
        {"all plausible", {}, {}},
        {"obstacle cells and 100 K exactly are not reported",
         {{1, 1, 1, 0, 1.0}, {2, 2, 2, 1, 100.0}},
         {}},
        {"cells in storage order",
         {{3, 2, 1, 1, 1.0}, {2, 1, 2, 1, 99.9}, {1, 1, 1, 1, 1.0}, {1, 2, 2, 0, 1.0}},
         {" i,j,k= 1 1 1", " i,j,k= 3 2 1", " i,j,k= 2 1 2"}},
        // The report begins with the line that names where the temperatures came from.
        {"the place of the start",
         {{2, 2, 1, 1, 50.0}},
         {" i,j,k= 2 2 1"},
         "file \"restart.in\": record 4 (t) of the dump of step 10"},
        {"no report, no place", {}, {}, "file \"restart.in\": record 4 (t) of the dump of step 10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every cell, ghosts included, starts as fluid at 300 K.
        ut::Array<int, 3> iobs(ut::BlockExtents{mx, my, mz, ng, ng, ng}.extended_box(), 1);
        ut::Array<double, 3> t(ut::BlockExtents{mx, my, mz, ng, ng, ng}.extended_box(), 300.0);
        // Ghost cells are not checked.
        t(0, 1, 1) = 1.0;
        // (4, 4, 3) lies past the interior 3 x 2 x 2, so its 1 K is ignored.
        t(mx + 1, my + 2, mz + 1) = 1.0;
        for (const auto& cell : c.cells) {
            iobs(cell.i, cell.j, cell.k) = cell.iobs;
            t(cell.i, cell.j, cell.k) = cell.t;
        }
        // A new directory per case, so each log holds only that case's report.
        uttest::CaseDir dir("");
        ut::io().open_or_stop(unit, {(dir / "log").string(), ut::Form::formatted,
                                     ut::Status::replace, ut::Action::write});
        int ierr = -1;
        ut::kkk_module_init::chkmginit(unit, c.place, ut::BlockExtents{mx, my, mz, ng, ng, ng},
                                       iobs.cview(), t.cview(), ierr);
        ut::io().close(unit);
        Lines expected;
        if (!c.listed.empty()) {
            if (!c.place.empty()) {
                expected.push_back(" " + c.place);
            }
            expected.insert(expected.end(), heading.begin(), heading.end());
            expected.insert(expected.end(), c.listed.begin(), c.listed.end());
            expected.push_back(trailer);
        }
        EXPECT_EQ(uttest::read_lines(dir / "log"), expected);
        // For "cells in storage order" this is 3.
        EXPECT_EQ(ierr, static_cast<int>(c.listed.size()));
    }
}

} // namespace
