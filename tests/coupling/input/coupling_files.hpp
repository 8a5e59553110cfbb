// Helpers of the coupling-file tests: a box of cells, its process data, a coupling file on one
// unit and a message file on another, in a fresh temporary directory.
#pragma once

#include "common/array.hpp"
#include "common/units.hpp"
#include "coupling/input/kcp_module_data.hpp"
#include "parallel/k3d_mpi.hpp"
#include "support/case_dir.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace cptest {

using Lines = std::vector<std::string>;

struct Box {
    int mx, my, mz, ngx, ngy, ngz;

    std::array<ut::Extent, 3> cells() const {
        return ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}.extended_box();
    }
    std::array<ut::Extent, 4> cells(int nc) const {
        return ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}.extended_box(nc);
    }
    // The ground-level table: two planes over the extended x-y plane.
    std::array<ut::Extent, 3> columns() const {
        return {ut::Extent{1 - ngx, mx + ngx}, ut::Extent{1 - ngy, my + ngy}, ut::Extent{1, 2}};
    }
};

// One process holding the whole box.
inline ut::ProcessData one_process(const Box& b) {
    ut::ProcessData pd;
    pd.mxglb = b.mx;
    pd.myglb = b.my;
    pd.mzglb = b.mz;
    return pd;
}

// A grid table of m cells (rows -1..m+2, columns 1..4): face coordinates in column 1, cell
// centres in column 2, widths in column 3; every cell `width` wide except the last one, which
// is `last` wide when given.
inline ut::Array<double, 2> grid_table(int m, double width, double last = 0.0) {
    ut::Array<double, 2> g({ut::Extent{-1, m + 2}, ut::Extent{1, 4}}, 0.0);
    double face = 0.0;
    for (int n = -1; n <= m + 2; ++n) {
        const double w = (n == m && last > 0.0) ? last : width;
        g(n, 3) = w;
        g(n, 4) = w;
        if (n >= 1) {
            g(n, 1) = face + w;
            g(n, 2) = face + 0.5 * w;
            face += w;
        }
    }
    return g;
}

inline ut::kcp_module_data::CouplingSetup setup(int nxf, int nyf, int hour = 14) {
    ut::kcp_module_data::CouplingSetup kcp;
    kcp.nxf = nxf;
    kcp.nyf = nyf;
    kcp.date[3] = hour;
    return kcp;
}

class CouplingFileTest : public ::testing::Test {
protected:
    static constexpr int file_unit = 33;
    static constexpr int msg_unit = 32;

    void TearDown() override { ut::io().close_all(); }

    // Connects a coupling file holding `text` and an empty message file.
    void open_units(const std::string& text) {
        uttest::write_file(dir / "coupling.txt", text);
        ut::io().open_or_stop(file_unit, {(dir / "coupling.txt").string(), ut::Form::formatted,
                                          ut::Status::old, ut::Action::read});
        open_messages();
    }

    void open_messages() {
        ut::io().open_or_stop(msg_unit, {(dir / "msg").string(), ut::Form::formatted,
                                         ut::Status::replace, ut::Action::write});
    }

    // Closes the units and returns what was written to the message file, the path of the
    // coupling file shortened to its name.
    Lines messages() {
        ut::io().close_all();
        Lines lines = uttest::read_lines(dir / "msg");
        const std::string path = (dir / "coupling.txt").string();
        for (std::string& l : lines) {
            for (std::size_t at = l.find(path); at != std::string::npos; at = l.find(path)) {
                l.replace(at, path.size(), "coupling.txt");
            }
        }
        return lines;
    }

    uttest::CaseDir dir{""};
};

} // namespace cptest
