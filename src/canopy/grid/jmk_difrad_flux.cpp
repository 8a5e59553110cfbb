#include "canopy/grid/jmk_difrad_flux.hpp"

#include "canopy/core/jmk_program_stop.hpp"
#include "common/block_extents.hpp"
#include "common/keep_nan.hpp"
#include "common/listout.hpp"

#include <algorithm>
#include <cmath>

namespace ut {

void jmk_difrad_flux(const jmk_module_data::JmkData& jmk, const ProcessData& pd, BlockExtents blk,
                     int nloop, double aeps, double reps, View<const double, 2> trn,
                     View<const double, 3> sct, View<const double, 2> src,
                     View<const double, 1> vsrc, View<const double, 2> dsx,
                     View<const double, 2> dsy, View<const double, 2> dsz, View<double, 2> dfx,
                     View<double, 2> dfy, View<double, 2> dfz, int& iconv,
                     const FaceFieldGhosts* ghosts) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    const int njmk = jmk.njmk;
    const int rows = std::max(njmk, 1);
    const bool active[3] = {ngx >= 1, ngy >= 1, ngz >= 1};

    // Working copies of the coefficients, with the isotropic source of each axis.
    Array<double, 2> tr({Extent{1, rows}, Extent{1, 3}}, 0.0);
    Array<double, 3> sc({Extent{1, rows}, Extent{1, 3}, Extent{1, 3}}, 0.0);
    Array<double, 2> iso({Extent{1, rows}, Extent{1, 3}}, 0.0);
    for (int a = 1; a <= 3; ++a) {
        for (int n = 1; n <= njmk; ++n) {
            tr(n, a) = trn(n, a);
            iso(n, a) = src(n, a) * vsrc(n);
        }
        for (int m = 1; m <= 3; ++m) {
            for (int n = 1; n <= njmk; ++n) {
                sc(n, m, a) = sct(n, m, a);
            }
        }
    }
    // Along an axis of one cell the radiation passes straight through.
    for (int a = 1; a <= 3; ++a) {
        if (active[a - 1]) {
            continue;
        }
        for (int n = 1; n <= njmk; ++n) {
            tr(n, a) = 1.0;
            iso(n, a) = 0.0;
            for (int k = 1; k <= 3; ++k) {
                sc(n, k, a) = 0.0;
                sc(n, a, k) = 0.0;
            }
        }
    }

    double smax = 0.0;
    for (int a = 1; a <= 3; ++a) {
        for (int n = 1; n <= njmk; ++n) {
            smax = max_keep_nan(smax, std::abs(iso(n, a)));
        }
    }
    for (const View<const double, 2>& ds : {dsx, dsy, dsz}) {
        for (int d = 1; d <= 2; ++d) {
            for (int m = 1; m <= jmk.njmkdm; ++m) {
                smax = max_keep_nan(smax, std::abs(ds(m, d)));
            }
        }
    }
    k3d_m_maxr(pd, {&smax, 1});

    // What a canopy cell sends into a ghost cell beyond a mirror or periodic domain face comes
    // back through that ghost cell: the ghost layers follow the face fluxes.
    auto fill_ghosts = [&]() {
        if (ghosts == nullptr) {
            return;
        }
        jmk2_gather_faces(jmk, 1, ghosts->fx, ghosts->fy, ghosts->fz, dfx, dfy, dfz);
        for (const View<double, 4>& f : {ghosts->fx, ghosts->fy, ghosts->fz}) {
            jmk_fill_ghost(ghosts->bnd, blk, f, ghosts->pd, ghosts->indcmm);
        }
        jmk2_gather_faces(jmk, 0, ghosts->fx, ghosts->fy, ghosts->fz, dfx, dfy, dfz);
    };
    fill_ghosts();

    // Entry values of the face fluxes of the canopy cells: what enters a cell along an axis of
    // one cell, where the cell is its own neighbour.
    Array<double, 3> entry({Extent{1, rows}, Extent{1, 2}, Extent{1, 3}}, 0.0);
    const View<double, 2> df[3] = {dfx, dfy, dfz};
    for (int a = 1; a <= 3; ++a) {
        for (int d = 1; d <= 2; ++d) {
            for (int n = 1; n <= njmk; ++n) {
                entry(n, d, a) = df[a - 1](n, d);
            }
        }
    }

    iconv = 1;
    if (nloop == 0) {
        iconv = 0;
        return;
    }

    // Fluxes arriving at canopy cell n along axis a: from its lower neighbour travelling
    // towards the positive end, and from its upper neighbour travelling back. They are fluxes of
    // other cells, so the three replacements of one cell do not see each other.
    struct Arriving {
        double lo, hi;
        // For the flux leaving through side c: the flux that crosses from the other side, and
        // the flux that arrives at side c itself.
        double behind(int c) const { return c == 1 ? lo : hi; }
        double ahead(int c) const { return c == 1 ? hi : lo; }
    };
    auto arriving = [&](int n, int a) -> Arriving {
        if (!active[a - 1]) {
            return {entry(n, 1, a), entry(n, 2, a)};
        }
        const int below = jmk.jmk_nbr6(2 * a - 1, n);
        const int above = jmk.jmk_nbr6(2 * a, n);
        return {df[a - 1](below, 1), df[a - 1](above, 2)};
    };

    const int nplanes = mx + my + mz;
    const int passes = std::abs(nloop);
    double dmax = 0.0;
    for (int it = 1; it <= passes; ++it) {
        dmax = 0.0;
        auto replace = [&](double& value, double updated) {
            dmax = max_keep_nan(dmax, std::abs(value - updated));
            value = updated;
        };
        // The fluxes leaving canopy cell n through its faces on side c (1 the positive side):
        // what crosses from the opposite side, what the same side sends back, the side
        // exchange with the other axes, the direction source and the isotropic source.
        auto update = [&](int n, int c) {
            const Arriving x = arriving(n, 1);
            const Arriving y = arriving(n, 2);
            const Arriving z = arriving(n, 3);
            replace(dfx(n, c), sc(n, 1, 3) * (z.lo + z.hi) + sc(n, 1, 1) * x.ahead(c) +
                                   sc(n, 1, 2) * (y.lo + y.hi) + tr(n, 1) * x.behind(c) +
                                   dsx(n, c) + iso(n, 1));
            replace(dfy(n, c), sc(n, 2, 1) * (x.hi + x.lo) + sc(n, 2, 2) * y.ahead(c) +
                                   sc(n, 2, 3) * (z.lo + z.hi) + tr(n, 2) * y.behind(c) +
                                   dsy(n, c) + iso(n, 2));
            replace(dfz(n, c), sc(n, 3, 3) * z.ahead(c) + sc(n, 3, 2) * (y.hi + y.lo) +
                                   tr(n, 3) * z.behind(c) + sc(n, 3, 1) * (x.hi + x.lo) +
                                   dsz(n, c) + iso(n, 3));
        };
        // Forward sweep: the fluxes towards the positive ends.
        for (int s = 3; s <= nplanes; ++s) {
            for (int p = jmk.jmk_ndiag(s - 1) + 1; p <= jmk.jmk_ndiag(s); ++p) {
                update(jmk.jmk_diag_elem(p), 1);
            }
        }
        // Backward sweep: the fluxes towards the negative ends.
        for (int s = nplanes; s >= 3; --s) {
            for (int p = jmk.jmk_ndiag(s - 1) + 1; p <= jmk.jmk_ndiag(s); ++p) {
                update(jmk.jmk_diag_elem(p), 2);
            }
        }
        fill_ghosts();
        k3d_m_maxr(pd, {&dmax, 1});
        if (dmax < smax * reps + aeps) {
            if (nloop > 0) {
                list_write(jmk.jmk_logunit, "%%% loop of diffuse radiation =", it, dmax);
            }
            return;
        }
    }
    iconv = 0;
    if (nloop > 0) {
        jmk_program_stop(jmk.jmk_msgunit, {"### program error -1- (jmk_difrad_flux)"});
    }
}

void jmk2_gather_faces(const jmk_module_data::JmkData& jmk, int mode, View<double, 4> fx,
                       View<double, 4> fy, View<double, 4> fz, View<double, 2> lx,
                       View<double, 2> ly, View<double, 2> lz) {
    const View<double, 4> f[3] = {fx, fy, fz};
    const View<double, 2> l[3] = {lx, ly, lz};
    for (int a = 0; a < 3; ++a) {
        for (int s = 1; s <= 2; ++s) {
            if (mode < 1) {
                for (int m = 1; m <= jmk.njmkdmal; ++m) {
                    l[a](m, s) = 0.0;
                }
            }
            // Rows after njmkdm (the one spare row of a canopy without domain cells) name no
            // cell.
            for (int m = 1; m <= jmk.njmkdm; ++m) {
                double& cell =
                    f[a](jmk.jmk_bface(1, m), jmk.jmk_bface(2, m), jmk.jmk_bface(3, m), s);
                if (mode < 1) {
                    l[a](m, s) = cell;
                } else {
                    cell = l[a](m, s);
                }
            }
        }
    }
}

void jmk_difrad_fields(const jmk_module_data::JmkData& jmk, const JmkBndtyp& bnd,
                       const ProcessData& pd, const k3d_module_indcmm::ExchangeBoxes& indcmm,
                       BlockExtents blk, int nloop, double aeps, double reps,
                       const BandBoxes& boxes, View<const double, 1> vsrc, View<double, 4> gsx,
                       View<double, 4> gsy, View<double, 4> gsz, View<double, 4> fx,
                       View<double, 4> fy, View<double, 4> fz, int& iconv) {
    Array<double, 2> dsx = jmk_face_list(jmk), dsy = jmk_face_list(jmk), dsz = jmk_face_list(jmk);
    Array<double, 2> dfx = jmk_face_list(jmk), dfy = jmk_face_list(jmk), dfz = jmk_face_list(jmk);
    jmk2_gather_faces(jmk, 0, gsx, gsy, gsz, dsx.view(), dsy.view(), dsz.view());
    jmk2_gather_faces(jmk, 0, fx, fy, fz, dfx.view(), dfy.view(), dfz.view());
    const FaceFieldGhosts ghosts{bnd, pd, indcmm, fx, fy, fz};
    jmk_difrad_flux(jmk, pd, blk, nloop, aeps, reps, boxes.trn.cview(), boxes.sct.cview(),
                    boxes.src.cview(), vsrc, dsx.cview(), dsy.cview(), dsz.cview(), dfx.view(),
                    dfy.view(), dfz.view(), iconv, &ghosts);
    jmk2_gather_faces(jmk, 1, fx, fy, fz, dfx.view(), dfy.view(), dfz.view());
}

} // namespace ut
