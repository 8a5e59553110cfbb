#include "pressure/k3d_clmodv.hpp"

#include "boundary/base/k3d_bcg.hpp"
#include "boundary/k3d_bcr_prscor_modv.hpp"
#include "common/block_extents.hpp"
#include "common/fill_outside.hpp"

#include <array>

namespace ut {

void ClmodvWork::create(BlockExtents blk) {
    const auto box = blk.extended_box();
    dpx.resize(box, 0.0);
    dpy.resize(box, 0.0);
    dpz.resize(box, 0.0);
}

void k3d_clmodv(BlockExtents blk, double ppref, View<const double, 2> xgrd,
                View<const double, 2> ygrd, View<const double, 2> zgrd, View<const double, 4> r,
                View<const double, 3> dpc, View<const double, 4> dqdt, View<double, 3> ru,
                View<double, 3> rv, View<double, 3> rw, View<double, 3> pr, ClmodvWork& work,
                const BoundaryTable& bnd, const ProcessData& pd,
                const k3d_module_indcmm::ExchangeBoxes& indcmm, DebugSwitches dbg) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    (void)ppref;
    (void)r;
    // Each gradient is 0 off the faces its direction writes below (all of it in a direction
    // without ghost cells).
    const std::array<int, 3> ng{ngx, ngy, ngz};
    const std::array<Array<double, 3>*, 3> grads{&work.dpx, &work.dpy, &work.dpz};
    for (int d = 0; d < 3; ++d) {
        std::array<int, 3> lo{1, 1, 1};
        std::array<int, 3> hi{mx, my, mz};
        lo[d] = 0;
        if (ng[d] < 1) {
            grads[d]->fill(0.0);
        } else {
            fill_outside(grads[d]->view(), lo, hi, 0.0);
        }
    }
    const View<double, 3> dpx = work.dpx.view();
    const View<double, 3> dpy = work.dpy.view();
    const View<double, 3> dpz = work.dpz.view();

    // Face gradients of the correction; the domain faces take the ghost values (zero gradient
    // at a symmetric face, the periodic difference across a periodic y boundary).
    if (ngx >= 1) {
        for (int k = 1; k <= mz; ++k) {
            for (int j = 1; j <= my; ++j) {
                for (int i = 0; i <= mx; ++i) {
                    dpx(i, j, k) = (dpc(i + 1, j, k) - dpc(i, j, k)) / xgrd(i, 4);
                }
            }
        }
    }
    if (ngy >= 1) {
        for (int k = 1; k <= mz; ++k) {
            for (int j = 0; j <= my; ++j) {
                for (int i = 1; i <= mx; ++i) {
                    dpy(i, j, k) = (dpc(i, j + 1, k) - dpc(i, j, k)) / ygrd(j, 4);
                }
            }
        }
    }
    if (ngz >= 1) {
        for (int k = 0; k <= mz; ++k) {
            for (int j = 1; j <= my; ++j) {
                for (int i = 1; i <= mx; ++i) {
                    dpz(i, j, k) = (dpc(i, j, k + 1) - dpc(i, j, k)) / zgrd(k, 4);
                }
            }
        }
    }

    // Region faces: no gradient through a closed face, the gradient to a zero correction on a
    // pressure-fixing face.
    k3d_bcr_prscor_modv(blk, xgrd, ygrd, zgrd, dpc, dpx, dpy, dpz, bnd);

    // Mass fluxes: the momentum factor of each face times its gradient.
    if (ngx >= 1) {
        for (int k = 1; k <= mz; ++k) {
            for (int j = 1; j <= my; ++j) {
                for (int i = 0; i <= mx; ++i) {
                    ru(i, j, k) = ru(i, j, k) - dqdt(i, j, k, 1) * dpx(i, j, k);
                }
            }
        }
    }
    if (ngy >= 1) {
        for (int k = 1; k <= mz; ++k) {
            for (int j = 0; j <= my; ++j) {
                for (int i = 1; i <= mx; ++i) {
                    rv(i, j, k) = rv(i, j, k) - dqdt(i, j, k, 2) * dpy(i, j, k);
                }
            }
        }
    }
    if (ngz >= 1) {
        for (int k = 0; k <= mz; ++k) {
            for (int j = 1; j <= my; ++j) {
                for (int i = 1; i <= mx; ++i) {
                    rw(i, j, k) = rw(i, j, k) - dqdt(i, j, k, 3) * dpz(i, j, k);
                }
            }
        }
    }
    k3d_bcg_velstg(blk, 1, ru, rv, rw, bnd.bcdom, pd, indcmm);

    // Pressure: every interior cell, fluid or not, gains its correction.
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                pr(i, j, k) = pr(i, j, k) + dpc(i, j, k);
            }
        }
    }
    k3d_bcg_scalar(blk, pr, bnd.bcdom, pd, indcmm);
    if (dbg.on(17)) {
        prt_array_real(dbg.at(), "ru/k3d_clmodv", blk, ru);
        prt_array_real(dbg.at(), "rv/k3d_clmodv", blk, rv);
        prt_array_real(dbg.at(), "rw/k3d_clmodv", blk, rw);
    }
}

} // namespace ut
