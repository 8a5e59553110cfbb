// A flow box for the tests of the pressure correction: uneven open-area fractions and
// momentum factors, the region table with its domain-face codes, the slit masks built from it,
// and the ghost-cell routines of the flow run.
#pragma once

#include "boundary/base/k3d_bcg.hpp"
#include "boundary/bc_text.hpp"
#include "geometry/k3d_module_slits.hpp"
#include "transport/mass_flux_box.hpp"

#include <gtest/gtest.h>

#include <array>
#include <functional>

namespace uttest {

struct PressureCase {
    using Box7 = std::array<int, 7>;
    using Width = std::function<double(int)>;

    // Every face of the extended grid gets its own fraction in [0.375, 0.9375] and momentum
    // factor in [0.5, 1.125], from a hash of its indices.
    PressureCase(int mx, int my, int mz, const std::array<int, 6>& codes)
        : g(mx, my, mz), dqdt(g.box(3), 0.0) {
        tb.bcdom = codes;
        for (int c = 1; c <= 3; ++c) {
            for (int k = g.gmx.lbound(2); k <= g.gmx.ubound(2); ++k) {
                for (int j = g.gmx.lbound(1); j <= g.gmx.ubound(1); ++j) {
                    for (int i = g.gmx.lbound(0); i <= g.gmx.ubound(0); ++i) {
                        const int h = 7 * i + 13 * j + 5 * k + 3 * c + 40;
                        dqdt(i, j, k, c) = 0.5 + 0.0625 * (h % 11);
                        fraction(c)(i, j, k) = 0.375 + 0.0625 * ((h + 2 * c) % 10);
                    }
                }
            }
        }
    }

    void set_widths(const Width& wx, const Width& wy, const Width& wz) {
        FlowBox::set_widths(g.xgrd, wx);
        FlowBox::set_widths(g.ygrd, wy);
        FlowBox::set_widths(g.zgrd, wz);
    }
    ut::Array<double, 3>& fraction(int d) { return d == 1 ? g.gmx : (d == 2 ? g.gmy : g.gmz); }
    const ut::Array<double, 3>& fraction(int d) const {
        return d == 1 ? g.gmx : (d == 2 ? g.gmy : g.gmz);
    }
    double width(int d, int n) const { return (d == 1 ? g.xgrd : d == 2 ? g.ygrd : g.zgrd)(n, 3); }

    // Walls (ip 2) on the domain faces of the directions asked for.
    void add_walls(bool x, bool y, bool z) {
        const int mx = g.mx, my = g.my, mz = g.mz;
        if (x) {
            add_region({0, 0, 0, my, 0, mz, 1}, 2);
            add_region({mx, mx, 0, my, 0, mz, -1}, 2);
        }
        if (y) {
            add_region({0, mx, 0, 0, 0, mz, 1}, 2);
            add_region({0, mx, my, my, 0, mz, -1}, 2);
        }
        if (z) {
            add_region({0, mx, 0, my, 0, 0, 1}, 2);
            add_region({0, mx, 0, my, mz, mz, -1}, 2);
        }
    }
    // A region with the pressure flag ip: a no-slip wall for ip 2, otherwise a face of
    // extrapolated velocity.
    void add_region(const Box7& box, int ip) {
        bctest::add_region(tb, box, {ip, ip == 2 ? 1 : 2, 2, 2, 2});
    }

    // A solid cell: flag 0, its six faces and its volume closed.
    void make_solid(int i, int j, int k) {
        g.iobs(i, j, k) = 0;
        g.gmc(i, j, k) = 0.0;
        g.gmx(i, j, k) = g.gmx(i - 1, j, k) = 0.0;
        g.gmy(i, j, k) = g.gmy(i, j - 1, k) = 0.0;
        g.gmz(i, j, k) = g.gmz(i, j, k - 1) = 0.0;
    }

    // Slit masks from the region table and the ghost faces of the fractions and momentum
    // factors, as the input phase and the momentum predictor leave them.
    void finish_faces() {
        int ierr = -1;
        ut::k3d_module_slits::mkslits(6, ut::BlockExtents{g.mx, g.my, g.mz, g.ngx, g.ngy, g.ngz},
                                      tb, pd, indcmm, slits, {}, ierr);
        ASSERT_EQ(ierr, 0);
        velstg(0, g.gmx.view(), g.gmy.view(), g.gmz.view());
        velstg(0, component(dqdt.view(), 1), component(dqdt.view(), 2), component(dqdt.view(), 3));
    }
    void velstg(int mode, ut::View<double, 3> u, ut::View<double, 3> v, ut::View<double, 3> w) {
        ut::k3d_bcg_velstg(ut::BlockExtents{g.mx, g.my, g.mz, g.ngx, g.ngy, g.ngz}, mode, u, v, w,
                           tb.bcdom, pd, indcmm);
    }
    void scalar(ut::View<double, 3> q) {
        ut::k3d_bcg_scalar(ut::BlockExtents{g.mx, g.my, g.mz, g.ngx, g.ngy, g.ngz}, q, tb.bcdom, pd,
                           indcmm);
    }

    FlowBox g;
    ut::Array<double, 4> dqdt;
    ut::BoundaryTable tb{16};
    ut::ProcessData pd{};
    ut::k3d_module_indcmm::ExchangeBoxes indcmm{};
    ut::k3d_module_slits::SlitsData slits;
};

} // namespace uttest
