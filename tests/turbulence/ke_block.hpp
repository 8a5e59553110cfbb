// A block of the turbulence tests with every field and module value the k-epsilon routines
// read.
#pragma once

#include "common/units.hpp"
#include "pressure/k3d_list_hypln.hpp"
#include "turbulence/k3d_clkeps.hpp"
#include "turbulence_grid.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

namespace turbtest {

// One block with every field and module value the k-epsilon routines read: open faces, no
// regions, still air of density 1.2 and viscosity 1.8e-5 at 300 K, one species, k = eps = 1.
struct KeBlock {
    int mx, my, mz, ngx, ngy, ngz, ns;
    ut::BlockExtents blk;
    ut::Array<double, 2> xgrd, ygrd, zgrd;
    ut::Array<int, 3> iobs;
    ut::Array<int, 2> lhypln;
    ut::Array<int, 1> icelhp;
    ut::Array<double, 4> r, ys, ak;
    ut::Array<double, 3> t, pr, ru, rv, rw, amu, rmut;
    ut::RunControl rc;
    ut::KeConstants ke;
    ut::SpeciesData spc;
    ut::k3d_module_exner::ExnerData exner;
    ut::k3d_module_fv::FvData fv;
    ut::k3d_module_slits::SlitsData slits;
    ut::BoundaryTable tb{4};
    ut::nlk_module_data::NlkData nlk;
    ut::mkc_module_data::MkcData mkc;
    ut::kkk_module_unstdy::TmprlState tmprl;
    ut::k3d_module_resid::ResidData resid;
    ut::ProcessData pd{};
    ut::k3d_module_indcmm::ExchangeBoxes indcmm{};
    ut::ClkepsWork work;
    // The implicit operator's storage and receive lists, and the units of its report lines
    // and of the step's failure lines.
    ut::ImdqdtWork imd;
    ut::k3d_module_dc1::CellLists dc1;
    int iunlog = ut::unit_stdout;
    int iunmsg = ut::unit_stdout;

    KeBlock(int nx, int ny, int nz, std::vector<double> dz = {1.0}, int nspecies = 1)
        : mx(nx), my(ny), mz(nz), ngx(ghost_width(nx)), ngy(ghost_width(ny)), ngz(ghost_width(nz)),
          ns(nspecies), blk{mx, my, mz, ngx, ngy, ngz}, xgrd(turbtest::grid_table(nx, {1.0})),
          ygrd(turbtest::grid_table(ny, {1.0})), zgrd(turbtest::grid_table(nz, std::move(dz))),
          iobs(blk.extended_box(), 1), lhypln({ut::Extent{1, nx + ny + nz}, ut::Extent{1, 2}}, 0),
          icelhp({ut::Extent{1, nx * ny * nz}}, 0), r(blk.extended_box(2), 1.2),
          ys(blk.extended_box(nspecies), 1.0 / nspecies), ak(blk.extended_box(3), 1.0),
          t(blk.extended_box(), 300.0), pr(blk.extended_box(), 101325.0),
          ru(blk.extended_box(), 0.0), rv(blk.extended_box(), 0.0), rw(blk.extended_box(), 0.0),
          amu(blk.extended_box(), 1.8e-5), rmut(blk.extended_box(), 0.0),
          fv(turbtest::open_fractions(blk)) {
        ut::k3d_prep_kecnst(ke);
        exner.idrdp = 1;
        exner.itmpt = 1;
        spc.wm.fill(0.029);
        slits.islt.resize(blk.extended_box(), 1);
        slits.jslt.resize(blk.extended_box(), 1);
        slits.kslt.resize(blk.extended_box(), 1);
        nlk.snlk.resize(blk.extended_box(6), 0.0);
        nlk.fnlk.resize(blk.extended_box(), 1.0);
        rc.prturb = 0.9;
        rc.scturb = 0.9;
        rc.aklw = 1e-12;
        rc.aelw = 1e-12;
        rc.acrke = 0.5;
        rc.ldifk = 1;
        work.create(blk);
    }

    ut::ClkepsContext context() {
        ut::ClkepsContext ctx{rc,  ke, spc,   exner, fv, slits,  tb,    nlk,
                              mkc, 0,  tmprl, resid, pd, indcmm, iunmsg};
        ctx.imd = &imd;
        ctx.ncellf = mx * my * mz;
        ctx.dc1 = &dc1;
        ctx.iunlog = iunlog;
        return ctx;
    }

    // Hyperplane lists of the cell flags, as the input phase builds them (implicit method).
    void build_lists() {
        ut::sld_list_hypln(blk, std::min({mx * my, my * mz, mz * mx}), iobs.cview(), icelhp.view(),
                           lhypln.view());
    }

    // One step of the explicit method (intstp = 1) or, with intstp = -1, of the implicit one;
    // returns the step's error flag.
    int try_step(double dt, int intstp = 1) {
        ut::k3d_clnut(blk, ut::component(r.cview(), 1), ak.cview(), amu.cview(), rmut.view(), ke,
                      nlk, mkc);
        int ierr = -1;
        ut::k3d_clkeps(blk, ns, intstp, iobs.cview(), lhypln.cview(), icelhp.cview(), dt,
                       xgrd.cview(), ygrd.cview(), zgrd.cview(), r.cview(), t.cview(), ys.cview(),
                       pr.cview(), ru.cview(), rv.cview(), rw.cview(), amu.cview(), rmut.cview(),
                       ak.view(), work, context(), ierr);
        return ierr;
    }

    void step(double dt, int intstp = 1) { ASSERT_EQ(try_step(dt, intstp), 0); }

    // A region box (face indices) with side flag and k-epsilon flag ik, values (k, eps).
    void add_region(std::array<int, 7> ind, int ik, double kb = 0.0, double eb = 0.0) {
        const int b = ++tb.nbnd;
        for (int n = 0; n < 7; ++n) {
            tb.indbnd(n + 1, b) = ind[static_cast<std::size_t>(n)];
        }
        const std::array<int, 5> knd{2, 1, 2, 2, ik};
        for (int n = 0; n < 5; ++n) {
            tb.kndbnd(n + 1, b) = knd[static_cast<std::size_t>(n)];
        }
        tb.akbnd(1, b) = kb;
        tb.akbnd(2, b) = eb;
    }
};

// Values of the vector field f(x, y, z) (three components) at the centres of the faces over
// the extended grid: component 1 into u at the x faces, 2 into v at the y faces, 3 into w at
// the z faces; times the density of the face's cell when `momenta` (face momenta).
template <typename Field>
void set_face_values(const KeBlock& b, Field f, ut::Array<double, 3>& u, ut::Array<double, 3>& v,
                     ut::Array<double, 3>& w, bool momenta = false) {
    for (int k = 1 - b.ngz; k <= b.mz + b.ngz; ++k) {
        for (int j = 1 - b.ngy; j <= b.my + b.ngy; ++j) {
            for (int i = 1 - b.ngx; i <= b.mx + b.ngx; ++i) {
                const double x = b.xgrd(i, 2);
                const double y = b.ygrd(j, 2);
                const double z = b.zgrd(k, 2);
                const double rho = momenta ? b.r(i, j, k, 1) : 1.0;
                u(i, j, k) = rho * f(b.xgrd(i, 1), y, z)[0];
                v(i, j, k) = rho * f(x, b.ygrd(j, 1), z)[1];
                w(i, j, k) = rho * f(x, y, b.zgrd(k, 1))[2];
            }
        }
    }
}

} // namespace turbtest
