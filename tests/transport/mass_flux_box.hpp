// A small box of cells with the fields that the mass-flux routines read: grid tables with
// per-direction cell widths, density at two levels, face mass fluxes, fractions, viscosities
// and the cell flag. Every field spans the extended grid of the box.
#pragma once

#include "common/array.hpp"

#include <array>
#include <functional>
#include <string>

namespace uttest {

struct FlowBox {
    int mx, my, mz;
    int ngx, ngy, ngz;
    ut::Array<double, 2> xgrd, ygrd, zgrd;
    ut::Array<double, 4> r;
    ut::Array<double, 3> ru, rv, rw;
    ut::Array<double, 3> gmx, gmy, gmz, gmc;
    ut::Array<double, 3> amu, rmut;
    ut::Array<int, 3> iobs;

    // Ghost width 2 in a direction with two or more cells, 0 for a single cell; every cell
    // fluid, fractions 1, density 1, fluxes and viscosities 0, widths 1.
    FlowBox(int nx, int ny, int nz)
        : mx(nx), my(ny), mz(nz), ngx(nx > 1 ? 2 : 0), ngy(ny > 1 ? 2 : 0), ngz(nz > 1 ? 2 : 0),
          xgrd(table(nx)), ygrd(table(ny)), zgrd(table(nz)), r(box(2), 1.0), ru(box(), 0.0),
          rv(box(), 0.0), rw(box(), 0.0), gmx(box(), 1.0), gmy(box(), 1.0), gmz(box(), 1.0),
          gmc(box(), 1.0), amu(box(), 0.0), rmut(box(), 0.0), iobs(box(), 1) {
        set_widths(xgrd, [](int) { return 1.0; });
        set_widths(ygrd, [](int) { return 1.0; });
        set_widths(zgrd, [](int) { return 1.0; });
    }

    std::array<ut::Extent, 3> box() const {
        return ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}.extended_box();
    }
    std::array<ut::Extent, 4> box(int nc) const {
        return ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}.extended_box(nc);
    }

    // Fills a grid table from the width of every row: column 1 the upper face coordinate
    // (face 0 at 0), 2 the cell centre, 3 the width, 4 the distance to the next centre.
    static void set_widths(ut::Array<double, 2>& grd, const std::function<double(int)>& width) {
        const int lo = grd.lbound(0);
        const int hi = grd.ubound(0);
        for (int i = lo; i <= hi; ++i) {
            grd(i, 3) = width(i);
        }
        double face = 0.0;
        for (int i = 1; i <= hi; ++i) {
            face += grd(i, 3);
            grd(i, 1) = face;
        }
        face = 0.0;
        for (int i = 0; i >= lo; --i) {
            grd(i, 1) = face;
            face -= grd(i, 3);
        }
        for (int i = lo; i <= hi; ++i) {
            grd(i, 2) = grd(i, 1) - 0.5 * grd(i, 3);
        }
        for (int i = lo; i < hi; ++i) {
            grd(i, 4) = 0.5 * (grd(i, 3) + grd(i + 1, 3));
        }
    }

    std::string name() const {
        return std::to_string(mx) + "x" + std::to_string(my) + "x" + std::to_string(mz);
    }

    double volume(int i, int j, int k) const { return xgrd(i, 3) * ygrd(j, 3) * zgrd(k, 3); }

private:
    static ut::Array<double, 2> table(int n) {
        return ut::Array<double, 2>({ut::Extent{-1, n + 2}, ut::Extent{1, 4}}, 0.0);
    }
};

} // namespace uttest
