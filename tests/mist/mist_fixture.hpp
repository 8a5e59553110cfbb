// Fixtures of the mist tests: grid tables (rows -1..n+2, column 1 the upper face of the cell,
// column 2 its centre, column 3 its width) and the fractions of an open block with what the
// ghost routines need.
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "mist/mst_maps.hpp"

#include <algorithm>
#include <array>
#include <vector>

namespace msttest {

// The ghost rows continue the grid by mirror images of the first and last cells, as the flow
// run's grid reader builds them.
inline ut::Array<double, 2> grid_table(const std::vector<double>& faces) {
    const int n = static_cast<int>(faces.size()) - 1;
    ut::Array<double, 2> g({ut::Extent{-1, n + 2}, ut::Extent{1, 4}}, 0.0);
    for (int i = 0; i <= n; ++i) {
        g(i, 1) = faces[static_cast<std::size_t>(i)];
    }
    g(-1, 1) = 2.0 * g(0, 1) - g(1, 1);
    g(n + 1, 1) = 2.0 * g(n, 1) - g(n - 1, 1);
    g(n + 2, 1) = 2.0 * g(n, 1) - g(std::max(n - 2, 0), 1);
    for (int i = 0; i <= n + 2; ++i) {
        g(i, 2) = 0.5 * (g(i - 1, 1) + g(i, 1));
        g(i, 3) = g(i, 1) - g(i - 1, 1);
    }
    return g;
}

// A uniform grid table of n cells of width d from 0.
inline ut::Array<double, 2> uniform_table(int n, double d) {
    std::vector<double> f;
    for (int i = 0; i <= n; ++i) {
        f.push_back(d * i);
    }
    return grid_table(f);
}

// The 4 x 3 x 5 cells of the sample box: faces 0, 2, 4, 6, 8 in x; 0, 2, 4, 6 in y; 0, 1, 2,
// 3.5, 5, 7 in z.
struct BoxGrid {
    ut::Array<double, 2> x = grid_table({0.0, 2.0, 4.0, 6.0, 8.0});
    ut::Array<double, 2> y = grid_table({0.0, 2.0, 4.0, 6.0});
    ut::Array<double, 2> z = grid_table({0.0, 1.0, 2.0, 3.5, 5.0, 7.0});
};

// Fractions of a completely open block without surface data, and the maps built from them.
struct Fractions {
    explicit Fractions(ut::BlockExtents b) : blk(b) {
        fv.gmc.resize(blk.extended_box(), 1.0);
        fv.gmx.resize(blk.extended_box(), 1.0);
        fv.gmy.resize(blk.extended_box(), 1.0);
        fv.gmz.resize(blk.extended_box(), 1.0);
        fv.swlr.resize(blk.extended_box(3), 0.0);
        fv.igrp.resize(blk.extended_box(), 0);
        slits.islt.resize(blk.extended_box(), 1);
        slits.jslt.resize(blk.extended_box(), 1);
        slits.kslt.resize(blk.extended_box(), 1);
        pd.mxglb = blk.mx;
        pd.myglb = blk.my;
        pd.mzglb = blk.mz;
    }
    ut::MstGeometry geometry() const { return {fv, slits, bcdom, pd, indcmm}; }
    void build() { ut::mst_make_maps(blk, geometry(), maps); }
    int cell(int i, int j, int k) const { return maps.mst_cellmap(i, j, k); }
    int face(int i, int j, int k, int d) const { return maps.mst_facemap(i, j, k, d); }

    ut::BlockExtents blk;
    ut::k3d_module_fv::FvData fv;
    ut::k3d_module_slits::SlitsData slits;
    std::array<int, 6> bcdom{};
    ut::ProcessData pd;
    ut::k3d_module_indcmm::ExchangeBoxes indcmm{};
    ut::MstMaps maps;
};

} // namespace msttest
