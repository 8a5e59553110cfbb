// A small flow grid with the fields that the distributions of heat sources and surface data
// read: cell widths, cell flags, enclosure flags, open fractions, the face fractions as read,
// the surface data and the heat sources. Every cell starts fluid, open (fractions 1.0) and
// connected to the top; the ghost widths are 2 in a direction of several cells and 0 in a
// direction of one cell, as the flow run gives them.
#pragma once

#include "boundary/base/k3d_bcg.hpp"
#include "common/array.hpp"
#include "parallel/k3d_list_cmmbnd.hpp"
#include "parallel/k3d_mpi.hpp"

#include <array>
#include <cmath>
#include <vector>

namespace uttest {

using Codes = std::array<int, 6>;

inline int ghost_width(int m) {
    return m > 1 ? 2 : 0;
}

struct DistCase {
    int mx, my, mz, ngx, ngy, ngz;
    Codes bcdom{0, 0, 0, 0, 0, 0};
    ut::ProcessData pd{};
    ut::k3d_module_indcmm::ExchangeBoxes indcmm{};
    ut::Array<double, 2> xgrd, ygrd, zgrd;
    ut::Array<int, 3> iobs, igrp;
    ut::Array<double, 3> gmc, gmx0, gmy0, gmz0;
    ut::Array<double, 4> tdrg, swlr, heat;

    DistCase(int nx, int ny, int nz)
        : mx(nx), my(ny), mz(nz), ngx(ghost_width(nx)), ngy(ghost_width(ny)), ngz(ghost_width(nz)) {
        const auto table = [](int m) {
            ut::Array<double, 2> g({ut::Extent{-1, m + 2}, ut::Extent{1, 4}}, 1.0);
            return g;
        };
        xgrd = table(mx);
        ygrd = table(my);
        zgrd = table(mz);
        const auto box = ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}.extended_box();
        iobs.resize(box, 1);
        igrp.resize(box, 0);
        gmc.resize(box, 1.0);
        gmx0.resize(box, 1.0);
        gmy0.resize(box, 1.0);
        gmz0.resize(box, 1.0);
        tdrg.resize(ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}.extended_box(4), 0.0);
        swlr.resize(ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}.extended_box(3), 0.0);
        heat.resize(ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}.extended_box(2), 0.0);
    }

    // A closed cell as the start-up leaves it: not fluid, enclosed, volume fraction 1.0.
    void close_cell(int i, int j, int k) {
        iobs(i, j, k) = 0;
        igrp(i, j, k) = 1;
        gmc(i, j, k) = 1.0;
    }

    double volume(int i, int j, int k) const { return xgrd(i, 3) * ygrd(j, 3) * zgrd(k, 3); }

    // Fills the ghost layers of every input the way the start-up does: cell fields by the
    // scalar mirror, the face fractions by the staggered routine with independent quantities,
    // the integer flags through a real copy.
    void fill_ghosts() {
        ut::k3d_bcg_scalar(ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}, gmc.view(), bcdom, pd,
                           indcmm);
        ut::k3d_bcg_velstg(ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}, 0, gmx0.view(), gmy0.view(),
                           gmz0.view(), bcdom, pd, indcmm);
        ut::k3d_bcg_scalar(ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}, 4, tdrg.view(), bcdom, pd,
                           indcmm);
        ut::k3d_bcg_scalar(ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}, 3, swlr.view(), bcdom, pd,
                           indcmm);
        ut::k3d_bcg_scalar(ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}, 2, heat.view(), bcdom, pd,
                           indcmm);
        fill_int(iobs);
        fill_int(igrp);
    }

    // Sum over the interior of volume times component c of a cell field.
    double volume_sum(const ut::Array<double, 4>& f, int c) const {
        double s = 0.0;
        for (int k = 1; k <= mz; ++k) {
            for (int j = 1; j <= my; ++j) {
                for (int i = 1; i <= mx; ++i) {
                    s += volume(i, j, k) * f(i, j, k, c);
                }
            }
        }
        return s;
    }

private:
    void fill_int(ut::Array<int, 3>& f) {
        const auto box = ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}.extended_box();
        ut::Array<double, 3> r(box, 0.0);
        for (std::size_t n = 0; n < f.size(); ++n) {
            r.data()[n] = f.data()[n];
        }
        ut::k3d_bcg_scalar(ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}, r.view(), bcdom, pd,
                           indcmm);
        for (std::size_t n = 0; n < f.size(); ++n) {
            f.data()[n] = static_cast<int>(std::lround(r.data()[n]));
        }
    }
};

} // namespace uttest
