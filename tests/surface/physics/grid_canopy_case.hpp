// A grid canopy for the surface-model tests of its sun and radiation coupling: a flow block of
// 2 x 2 x 3 cells of 1 x 1 x (1, 2, 2) m, split into NDIV = 2 sub-columns, canopy cells of
// leaf-area density 1.5 at the refined cells given, and the tree patches that enclose them
// (each in the cell outside its face).
#pragma once

#include "canopy/core/tsrf_module_jumoku.hpp"
#include "canopy/grid/grid_canopy.hpp"
#include "common/array.hpp"
#include "common/units.hpp"

#include "canopy/core/canopy_test_support.hpp"
#include "support/case_dir.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace uttest {

using Cell = std::array<int, 3>;

// A tree patch: the cell outside the face and the face code (1..6: -x, +x, -y, +y, -z, +z).
struct TreePatch {
    Cell cell;
    int face;
};

class GridCanopyCase : public ::testing::Test {
protected:
    static constexpr int mx = 2, my = 2, mz = 3, nd = 2, ng = 1;
    static constexpr int msg_unit = 41;

    GridCanopyCase() {
        jmu.NDIV = nd;
        ut::tsrf_module_jumoku::set_grid(
            jmu, ut::unit_stdout, mx, my, mz, grid_table({1.0, 1.0}).cview(),
            grid_table({1.0, 1.0}).cview(), grid_table({1.0, 2.0, 2.0}).cview());
        jmu.jmk_nzgrid = mz;
        open_messages();
    }
    void TearDown() override { ut::io().close_all(); }

    void open_messages() {
        ut::io().open_or_stop(msg_unit, {(dir / "msg").string(), ut::Form::formatted,
                                         ut::Status::replace, ut::Action::write});
    }
    std::vector<std::string> messages() {
        ut::io().close(msg_unit);
        auto lines = read_lines(dir / "msg");
        open_messages();
        return lines;
    }

    // The canopy state with canopy cells at `cells` of the refined grid (NDIV mx x NDIV my x
    // mz), the canopy on.
    void make_canopy(const std::vector<Cell>& cells) {
        ut::Array<double, 3> lad(ut::BlockExtents{nd * mx, nd * my, mz, ng, ng, ng}.extended_box(),
                                 0.0);
        for (const Cell& c : cells) {
            lad(c[0], c[1], c[2]) = 1.5;
        }
        int ierr = 0;
        ut::jmk_module_data::cnstrctr(cnp.data, msg_unit,
                                      ut::BlockExtents{nd * mx, nd * my, mz, ng, ng, ng},
                                      lad.cview(), ierr);
        ASSERT_EQ(ierr, 0);
        cnp.data.CALJMK = true;
        cnp.data.jmk_msgunit = msg_unit;
        cnp.data.jmk_logunit = msg_unit;
        canopy = cells;
    }

    bool is_canopy(const Cell& c) const {
        for (const Cell& e : canopy) {
            if (e == c) {
                return true;
            }
        }
        return false;
    }

    // Every face between a canopy cell and a cell without canopy, in the order of the cells
    // and their faces.
    std::vector<TreePatch> enclosing_patches() const {
        std::vector<TreePatch> list;
        for (const Cell& c : canopy) {
            for (int f = 1; f <= 6; ++f) {
                Cell n = c;
                n[static_cast<std::size_t>((f - 1) / 2)] += f % 2 == 1 ? -1 : 1;
                if (!is_canopy(n)) {
                    list.push_back({n, f});
                }
            }
        }
        return list;
    }

    ut::GridCanopy cnp;
    ut::tsrf_module_jumoku::TsrfJumoku jmu;
    std::vector<Cell> canopy;
    CaseDir dir{""};
};

} // namespace uttest
