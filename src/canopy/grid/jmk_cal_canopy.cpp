#include "canopy/grid/jmk_cal_canopy.hpp"

#include "canopy/grid/jmk_difrad_flux.hpp"
#include "canopy/grid/jmk_prep_init.hpp"
#include "canopy/jmk_program_stop.hpp"
#include "common/block_extents.hpp"
#include "common/keep_nan.hpp"
#include "common/messages.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ut {

namespace {

Array<double, 1> element_vector(int nal) {
    return Array<double, 1>({Extent{1, nal}}, 0.0);
}

// Deposits values(n)/vol(n) of the canopy cells as a debug column (0 for the spare rows).
void store_per_volume(jmk_module_debug::JmkDebug& dbg, int column, int njmk, int nal,
                      View<const double, 1> values, View<const double, 1> vol) {
    Array<double, 1> col = element_vector(nal);
    for (int n = 1; n <= njmk; ++n) {
        col(n) = values(n) / vol(n);
    }
    jmk_module_debug::strdbg(dbg, column, nal, col.cview());
}

} // namespace

void jmk_cal_canopy_netflux(const jmk_module_data::JmkData& jmk, int ngx, int ngy, int ngz,
                            View<const double, 4> fx, View<const double, 4> fy,
                            View<const double, 4> fz, View<double, 1> acc) {
    const int ox = std::min(1, ngx);
    const int oy = std::min(1, ngy);
    const int oz = std::min(1, ngz);
    for (int n = 1; n <= jmk.njmk; ++n) {
        const int i = jmk.jmk_cell(1, n);
        const int j = jmk.jmk_cell(2, n);
        const int k = jmk.jmk_cell(3, n);
        acc(n) += fx(i - ox, j, k, 1) + fx(i + ox, j, k, 2) + fy(i, j - oy, k, 1) +
                  fy(i, j + oy, k, 2) + fz(i, j, k - oz, 1) + fz(i, j, k + oz, 2) -
                  (fx(i, j, k, 1) + fx(i, j, k, 2) + fy(i, j, k, 1) + fy(i, j, k, 2) +
                   fz(i, j, k, 1) + fz(i, j, k, 2));
    }
}

void jmk_cal_canopy(GridCanopy& cnp, const JmkBndtyp& bnd, const ProcessData& pd,
                    const k3d_module_indcmm::ExchangeBoxes& indcmm, BlockExtents blk, int ns,
                    View<const double, 2> xgrd, View<const double, 2> ygrd,
                    View<const double, 2> zgrd, const GridCanopyFlow& flow, int& ierr) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    ierr = 0;
    jmk_module_data::JmkData& jmk = cnp.data;
    if (!jmk.CALJMK) {
        return;
    }
    const jmk_module_htrans::JmkHtrans& ht = cnp.htrans;
    const int njmk = jmk.njmk;
    const int nal = jmk.njmkal;
    const Array<double, 1> dx = jmk_cell_widths(xgrd, mx);
    const Array<double, 1> dy = jmk_cell_widths(ygrd, my);
    const Array<double, 1> dz = jmk_cell_widths(zgrd, mz);

    // Air around every canopy cell.
    Array<double, 1> vol = element_vector(nal), cpa = element_vector(nal);
    Array<double, 1> wind = element_vector(nal), tair = element_vector(nal);
    Array<double, 1> pair = element_vector(nal), qair = element_vector(nal);
    const int du = std::min(1, ngx);
    const int dv = std::min(1, ngy);
    const int dw = std::min(1, ngz);
    const double small = bnd.jmk_small;
    for (int n = 1; n <= njmk; ++n) {
        const int i = jmk.jmk_cell(1, n);
        const int j = jmk.jmk_cell(2, n);
        const int k = jmk.jmk_cell(3, n);
        const double rho = flow.r(i, j, k);
        const double u = (flow.gmx(i - du, j, k) * flow.ru(i - du, j, k) +
                          flow.gmx(i, j, k) * flow.ru(i, j, k)) /
                         (std::max(small, flow.gmx(i - du, j, k) + flow.gmx(i, j, k)) * rho);
        const double v = (flow.gmy(i, j - dv, k) * flow.rv(i, j - dv, k) +
                          flow.gmy(i, j, k) * flow.rv(i, j, k)) /
                         (std::max(small, flow.gmy(i, j - dv, k) + flow.gmy(i, j, k)) * rho);
        const double w = (flow.gmz(i, j, k - dw) * flow.rw(i, j, k - dw) +
                          flow.gmz(i, j, k) * flow.rw(i, j, k)) /
                         (std::max(small, flow.gmz(i, j, k - dw) + flow.gmz(i, j, k)) * rho);
        wind(n) = std::sqrt(u * u + v * v + w * w);
        tair(n) = flow.t(i, j, k);
        pair(n) = flow.pr(i, j, k);
        qair(n) = ns >= 2 ? flow.ys(i, j, k, 2) : 0.0;
        vol(n) = dx(i) * dy(j) * dz(k);
        double c = 0.0;
        for (int s = 1; s <= ns; ++s) {
            c += flow.ys(i, j, k, s) * flow.acps(i, j, k, s);
        }
        cpa(n) = c;
    }

    // Short-wave absorbed in each cell: band 1, and band 2 with the atmosphere's radiation.
    Array<double, 4> fx = jmk_face_field(blk);
    Array<double, 4> fy = jmk_face_field(blk);
    Array<double, 4> fz = jmk_face_field(blk);
    auto absorbed_from = [&](int c, Array<double, 1>& acc) {
        jmk_module_data::jmk_data_put_faceflux(jmk, c, blk, fx.view(), fy.view(), fz.view());
        jmk_cal_canopy_netflux(jmk, ngx, ngy, ngz, fx.cview(), fy.cview(), fz.cview(), acc.view());
    };
    Array<double, 1> sw1 = element_vector(nal), sw2 = element_vector(nal);
    absorbed_from(1, sw1);
    store_per_volume(cnp.debug, 1, njmk, nal, sw1.cview(), vol.cview());
    absorbed_from(2, sw2);
    store_per_volume(cnp.debug, 2, njmk, nal, sw2.cview(), vol.cview());
    Array<double, 1> atmosphere = element_vector(nal);
    absorbed_from(4, atmosphere);
    for (int n = 1; n <= njmk; ++n) {
        sw2(n) += atmosphere(n);
    }
    store_per_volume(cnp.debug, 3, njmk, nal, atmosphere.cview(), vol.cview());

    // Long-wave start: the leaves' radiation of the last solution, with the ground below.
    jmk_module_data::jmk_data_put_faceflux(jmk, 3, blk, fx.view(), fy.view(), fz.view());
    jmk_set_lwrbnd(jmk, bnd, pd, indcmm, blk, xgrd, ygrd, zgrd, flow.tdrg, flow.swlr, fx.view(),
                   fy.view(), fz.view(), ierr);
    if (ierr != 0) {
        return trail(ierr, jmk.jmk_msgunit, "jmk_cal_canopy");
    }
    BandBoxes lw(nal);
    jmk_band_boxes(cnp, 3, dx.cview(), dy.cview(), dz.cview(), lw);
    Array<double, 4> zero_x = jmk_face_field(blk);
    Array<double, 4> zero_y = jmk_face_field(blk);
    Array<double, 4> zero_z = jmk_face_field(blk);

    Array<double, 1> temp = element_vector(nal), rads = element_vector(nal);
    for (int n = 1; n <= nal; ++n) {
        temp(n) = jmk.jmk_tleaf(n);
    }
    for (int n = 1; n <= njmk; ++n) {
        rads(n) = sw1(n) / (jmk.jmk_lad(n) * vol(n));
    }

    Array<double, 1> htc = element_vector(nal), hvc = element_vector(nal);
    Array<double, 1> qsat = element_vector(nal), dqsat = element_vector(nal);
    Array<double, 1> emit = element_vector(nal), demit = element_vector(nal);
    Array<double, 1> resid = element_vector(nal), divisor = element_vector(nal);
    Array<double, 1> sensible = element_vector(nal), latent = element_vector(nal);
    Array<double, 3> leafflx({Extent{1, nal}, Extent{1, 2}, Extent{1, 2}}, 0.0);
    const double lv = ht.jmk_latent;
    for (int it = 1; it <= ht.LOPHBL; ++it) {
        jmk_module_htrans::htrnscoef(ht, cnp.debug, nal, njmk, cpa.cview(), wind.cview(),
                                     tair.cview(), pair.cview(), qair.cview(), rads.cview(),
                                     temp.cview(), htc.view(), hvc.view(), qsat.view(),
                                     dqsat.view());
        jmk_module_radiat::jmk_radiat_lwemit(njmk, 3, jmk.jmk_lad.cview(), temp.cview(),
                                             emit.view(), demit.view());
        for (int n = 1; n <= njmk; ++n) {
            // Leaves exchange with the air on both sides.
            const double hs = 2.0 * jmk.jmk_lad(n) * htc(n);
            const double hv = 2.0 * jmk.jmk_lad(n) * hvc(n);
            const double h = (tair(n) - temp(n)) * hs;
            const double e = (qair(n) - qsat(n)) * hv;
            resid(n) = sw1(n) + sw2(n) + (h + lv * e) * vol(n);
            divisor(n) = 2.0 * demit(n) * (lw.src(n, 1) + lw.src(n, 2) + lw.src(n, 3)) +
                         (lv * hv * dqsat(n) + hs) * vol(n);
            leafflx(n, 1, 1) = h;
            leafflx(n, 2, 1) = hs;
            leafflx(n, 1, 2) = e;
            leafflx(n, 2, 2) = hv;
            sensible(n) = h;
            latent(n) = lv * e;
        }
        jmk_module_debug::strdbg(cnp.debug, 4, nal, sensible.cview());
        jmk_module_debug::strdbg(cnp.debug, 5, nal, latent.cview());

        int converged = 0;
        jmk_difrad_fields(jmk, bnd, pd, indcmm, blk, cnp.radiat.LOPRAD, cnp.radiat.AEPSRD2,
                          cnp.radiat.REPSRD2, lw, emit.cview(), zero_x.view(), zero_y.view(),
                          zero_z.view(), fx.view(), fy.view(), fz.view(), converged);
        Array<double, 1> before = resid;
        jmk_cal_canopy_netflux(jmk, ngx, ngy, ngz, fx.cview(), fy.cview(), fz.cview(),
                               resid.view());
        Array<double, 1> net = element_vector(nal);
        for (int n = 1; n <= njmk; ++n) {
            net(n) = resid(n) - before(n);
        }
        store_per_volume(cnp.debug, 6, njmk, nal, net.cview(), vol.cview());

        double largest = 0.0;
        NonFiniteLeafStep spoilt;
        for (int n = 1; n <= njmk; ++n) {
            const double step = resid(n) / divisor(n);
            if (!(std::abs(step) <= ht.REPSHB * temp(n) + ht.AEPSHB)) {
                converged = 0;
            }
            spoilt.note(n, temp(n), step);
            temp(n) += step;
            largest = max_keep_nan(largest, std::abs(step));
        }
        // A step that is no finite number ends the balance on every process: the largest change
        // is made infinite for the combination.
        constexpr double endless = std::numeric_limits<double>::infinity();
        if (spoilt.element > 0) {
            largest = endless;
        }
        double change[2] = {largest, converged >= 1 ? -1.0 : 0.0}; // the flag negated
        k3d_m_maxr(pd, change);
        if (!(change[0] < endless)) {
            if (spoilt.element > 0) {
                const int n = spoilt.element;
                jmk_report_leaf_step(jmk, it, spoilt, {pair(n), tair(n), qair(n), wind(n)});
            }
            return trail(ierr, jmk.jmk_msgunit, "jmk_cal_canopy");
        }
        if (-change[1] > 0.0) {
            jmk_log_heat_balance(jmk, pd, it, change, temp.cview());
            jmk_module_data::jmk_data_set_leafflx(jmk, nal, leafflx.cview());
            jmk_module_data::jmk_data_set_tleaf(jmk, 1, nal, temp.cview());
            jmk_module_data::jmk_data_add_faceflux(jmk, 3, fx.cview(), fy.cview(), fz.cview());
            return;
        }
    }
    jmk_program_stop(jmk.jmk_msgunit, {"### program error -1- (jmk_cal_canopy)"});
}

} // namespace ut
