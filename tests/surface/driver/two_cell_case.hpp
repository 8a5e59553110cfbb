// Fixture of the result-file tests: a row of three cells (widths 2, 3 and 1 m, 4 m deep and
// 2.5 m high) whose first two cells hold surfaces of every kind the per-cell sums tell apart
// (ground, a wall, a roof, a downward and a nearly flat building face, water, a panel) and whose
// third holds only patches the sums leave out (a tree patch, a fully reflecting surface, a far
// boundary). The dummy-grid offset in x is 1, so the files number the cells from 0.
#pragma once

#include "surface/data/tsrf_module_grdindx.hpp"
#include "surface/data/tsrf_module_patch.hpp"
#include "surface/driver/tsrf_out_files.hpp"
#include "surface/driver/tsrf_set_srftmp.hpp"

#include "surface/surface_files.hpp"

#include <array>
#include <vector>

namespace uttest {

struct PatchRow {
    int type;
    int i; // local cell in x (the row's cell is (i, 1, 1))
    double area;
    std::array<double, 3> normal;
    int isrf;
    double hc;
    double hm;
    double ts;
};

class TwoCellCase : public SurfaceFiles {
public:
    static constexpr int mx = 3, my = 1, mz = 1;

    std::vector<PatchRow> rows{
        {3, 1, 4.0, {0, 0, 1}, 1, 10.0, 0.01, 300.0},      // ground
        {1, 1, 2.0, {1, 0, 0}, 2, 5.0, 0.005, 310.0},      // wall
        {1, 1, 3.0, {0, 0, 0.9995}, 2, 8.0, 0.008, 320.0}, // roof (within 0.001 of up)
        {1, 2, 1.0, {0, 0, -1}, 2, 4.0, 0.004, 290.0},     // downward: a wall
        {1, 2, 1.0, {0, 0, 0.998}, 2, 6.0, 0.006, 295.0},  // not flat enough: a wall
        {4, 2, 6.0, {0, 0, 1}, 3, 12.0, 0.012, 298.0},     // water
        {2, 3, 2.0, {0, 0, 1}, 4, 50.0, 0.05, 350.0},      // tree patch: not summed
        {6, 3, 2.0, {0, 0, 1}, 5, 50.0, 0.05, 350.0},      // fully reflecting: not summed
        {7, 3, 2.0, {0, 0, 1}, 1, 50.0, 0.05, 350.0},      // far boundary: not summed
        {5, 2, 2.0, {0, 0, 1}, 2, 7.0, 0.007, 305.0},      // panel
    };

    ut::tsrf_module_patch::PatchTable patch;
    ut::Array<double, 1> beta{std::array<ut::Extent, 1>{ut::Extent{1, 5}}, 0.0};
    ut::Array<int, 1> isrf;
    ut::Array<double, 1> ts, hc, hm;
    ut::Array<double, 2> air;
    ut::Array<double, 2> xgrd, ygrd, zgrd;
    ut::tsrf_module_grdindx::GrdIndx grd;
    ut::tsrf_module_io::TsrfIo set;
    ut::file_io::FileIo fio;
    ut::OutFiles out;

    TwoCellCase() {
        const int n = static_cast<int>(rows.size());
        const ut::Extent p{1, n};
        patch.mpatch = patch.npatch = n;
        patch.PID.resize({p}, 0);
        patch.ptch_ijk.resize({ut::Extent{1, 3}, p}, 0);
        patch.ptch_ijk_loc.resize({ut::Extent{1, 3}, p}, 1);
        patch.area.resize({p}, 0.0);
        patch.ptch_nvec.resize({ut::Extent{1, 3}, p}, 0.0);
        patch.type.resize({p}, 0);
        patch.SurfID.resize({p}, 0);
        patch.ptch_owner.resize({p}, 0);
        isrf.resize({p}, 1);
        ts.resize({p}, 0.0);
        hc.resize({p}, 0.0);
        hm.resize({p}, 0.0);
        air.resize({ut::Extent{1, 4}, p}, 0.0);
        for (int m = 1; m <= n; ++m) {
            const PatchRow& r = rows[static_cast<std::size_t>(m - 1)];
            patch.PID(m) = 100 + m;
            patch.ptch_ijk(1, m) = r.i - 1;
            patch.ptch_ijk(2, m) = 1;
            patch.ptch_ijk(3, m) = 0;
            patch.ptch_ijk_loc(1, m) = r.i;
            patch.area(m) = r.area;
            for (int c = 1; c <= 3; ++c) {
                patch.ptch_nvec(c, m) = r.normal[static_cast<std::size_t>(c - 1)];
            }
            patch.type(m) = r.type;
            isrf(m) = r.isrf;
            ts(m) = r.ts;
            hc(m) = r.hc;
            hm(m) = r.hm;
            air(1, m) = 100000.0;
        }
        beta(1) = 0.5; // ground
        beta(3) = 1.0; // water
        xgrd = table({0.0, 2.0, 5.0, 6.0});
        ygrd = table({0.0, 4.0});
        zgrd = table({0.0, 2.5});
        grd.nxf_loc = 1;
        fio.msg_unit = msg_unit;
        fio.echo_unit = log_unit;
    }

    // A grid table of the faces, rows -1..n+2 (ghost rows 1.0).
    static ut::Array<double, 2> table(const std::vector<double>& faces) {
        const int n = static_cast<int>(faces.size()) - 1;
        ut::Array<double, 2> g({ut::Extent{-1, n + 2}, ut::Extent{1, 4}}, 1.0);
        for (int i = 0; i <= n; ++i) {
            g(i, 1) = faces[static_cast<std::size_t>(i)];
        }
        for (int i = 1; i <= n; ++i) {
            g(i, 2) = 0.5 * (g(i - 1, 1) + g(i, 1));
            g(i, 3) = g(i, 1) - g(i - 1, 1);
        }
        return g;
    }

    ut::SrftmpPatches patches() const {
        return {patch, isrf.cview(), beta.cview(), ts.cview(), hc.cview(), hm.cview(), air.cview()};
    }
    ut::OutContext context() const { return {set, fio, grd}; }
    ut::OutGrid grid() const { return {xgrd.cview(), ygrd.cview(), zgrd.cview()}; }
};

} // namespace uttest
