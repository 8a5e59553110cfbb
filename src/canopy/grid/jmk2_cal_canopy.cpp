#include "canopy/grid/jmk2_cal_canopy.hpp"

#include "canopy/grid/jmk2_cal_radflux.hpp"
#include "canopy/grid/jmk_difrad_flux.hpp"
#include "canopy/jmk_program_stop.hpp"
#include "common/block_extents.hpp"
#include "common/keep_nan.hpp"
#include "common/messages.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ut {

void jmk2_cal_canopy(GridCanopy& cnp, const tsrf_module_jumoku::TsrfJumoku& jmu,
                     const ProcessData& pd, BlockExtents blk, View<const double, 1> dx,
                     View<const double, 1> dy, View<const double, 1> dz, int npair,
                     View<const int, 2> pairs, View<double, 1> lwout, View<double, 1> swout,
                     int& ierr) {
    ierr = 0;
    jmk_module_data::JmkData& jmk = cnp.data;
    if (!jmk.CALJMK) {
        return;
    }
    const jmk_module_htrans::JmkHtrans& ht = cnp.htrans;
    const jmk_module_radiat::JmkRadiat& rad = cnp.radiat;
    const int njmk = jmk.njmk;
    const int nal = jmk.njmkal;
    // The air state must have been handed over for these canopy cells.
    if (njmk > 0 && (jmu.jmk_tqair.size() == 0 || jmu.jmk_tqair.ubound(1) < njmk)) {
        jmk_program_stop(jmk.jmk_msgunit, {"### program error -1- (jmk2_cal_canopy)"});
    }
    auto vector = [nal]() { return Array<double, 1>({Extent{1, nal}}, 0.0); };
    Array<double, 1> vol = vector(), cp = vector(), wind = vector(), tair = vector();
    Array<double, 1> pair = vector(), qair = vector();
    for (int n = 1; n <= njmk; ++n) {
        vol(n) = dx(jmk.jmk_cell(1, n)) * dy(jmk.jmk_cell(2, n)) * dz(jmk.jmk_cell(3, n));
        cp(n) = 1005.0;
        pair(n) = jmu.jmk_tqair(1, n);
        tair(n) = jmu.jmk_tqair(2, n);
        qair(n) = jmu.jmk_tqair(3, n);
        wind(n) = jmu.jmk_tqair(4, n);
    }
    for (int p = 1; p <= npair; ++p) {
        lwout(p) = 0.0;
        swout(p) = 0.0;
    }
    Array<double, 2> lx = jmk_face_list(jmk), ly = jmk_face_list(jmk), lz = jmk_face_list(jmk);

    // Power absorbed in each canopy cell from the face lists (jmk2_cal_canopy_netflux).
    auto netflux = [&](Array<double, 1>& acc) {
        for (int n = 1; n <= njmk; ++n) {
            const auto nb = [&](int f) { return jmk.jmk_nbr6(f, n); };
            acc(n) += lx(nb(1), 1) + lx(nb(2), 2) + ly(nb(3), 1) + ly(nb(4), 2) + lz(nb(5), 1) +
                      lz(nb(6), 2) -
                      (lx(n, 1) + lx(n, 2) + ly(n, 1) + ly(n, 2) + lz(n, 1) + lz(n, 2));
        }
    };
    // What each pair's canopy cell sends towards its outside cell, per unit face area, added
    // with `sign` (jmk2_cal_canopy_bndflux).
    auto bndflux = [&](double sign, View<double, 1> acc) {
        for (int p = 1; p <= npair; ++p) {
            Jmk2Pair c{};
            if (!jmk2_pair(jmk, pairs, p, c)) {
                continue;
            }
            if (c.ia != c.ib) {
                acc(p) += sign * lx(c.b, c.ia < c.ib ? 2 : 1) / (dz(c.kb) * dy(c.jb));
            }
            if (c.ja != c.jb) {
                acc(p) += sign * ly(c.b, c.ja < c.jb ? 2 : 1) / (dz(c.kb) * dx(c.ib));
            }
            if (c.ka != c.kb) {
                acc(p) += sign * lz(c.b, c.ka < c.kb ? 2 : 1) / (dy(c.jb) * dx(c.ib));
            }
        }
    };
    auto per_volume = [&](int column, const Array<double, 1>& now, const Array<double, 1>& before) {
        Array<double, 1> col = vector();
        for (int n = 1; n <= njmk; ++n) {
            col(n) = (now(n) - before(n)) / vol(n);
        }
        jmk_module_debug::strdbg(cnp.debug, column, nal, col.cview());
    };
    const Array<double, 1> zero = vector();

    // Short-wave: the direct beam leaving towards each pair is taken off, so that the pairs
    // receive only the diffuse part.
    for (int b = 1; b <= 2; ++b) {
        tsrf_module_jumoku::setflux(jmu, jmk, b, lx.view(), ly.view(), lz.view());
        bndflux(-1.0, swout);
    }
    Array<double, 1> q1 = vector(), q24 = vector();
    jmk_module_data::jmk_data_get_faceflux3(jmk, 1, lx.view(), ly.view(), lz.view());
    netflux(q1);
    bndflux(1.0, swout);
    per_volume(1, q1, zero);
    jmk_module_data::jmk_data_get_faceflux3(jmk, 2, lx.view(), ly.view(), lz.view());
    netflux(q24);
    bndflux(1.0, swout);
    per_volume(2, q24, zero);
    // Long-wave from outside.
    jmk_module_data::jmk_data_get_faceflux3(jmk, 4, lx.view(), ly.view(), lz.view());
    const Array<double, 1> before_lw = q24;
    netflux(q24);
    bndflux(1.0, lwout);
    per_volume(3, q24, before_lw);

    // The leaves' long-wave of the last balance as start values.
    const Array<double, 2> none = jmk_face_list(jmk);
    jmk_module_data::jmk_data_get_faceflux3(jmk, 3, lx.view(), ly.view(), lz.view());
    BandBoxes lw(nal);
    jmk_band_boxes(cnp, 3, dx, dy, dz, lw);

    Array<double, 1> temp = vector(), qpar = vector();
    for (int n = 1; n <= nal; ++n) {
        temp(n) = jmk.jmk_tleaf(n);
    }
    for (int n = 1; n <= njmk; ++n) {
        qpar(n) = q1(n) / (jmk.jmk_lad(n) * vol(n));
    }
    Array<double, 1> h = vector(), hv = vector(), qs = vector(), dqs = vector();
    Array<double, 1> emit = vector(), demit = vector(), gain = vector(), slope = vector();
    Array<double, 1> sensible = vector(), latent = vector();
    Array<double, 3> leafflx({Extent{1, nal}, Extent{1, 2}, Extent{1, 2}}, 0.0);
    const double lv = ht.jmk_latent;
    double change[2] = {0.0, 0.0}; // largest change, negated convergence flag
    int count = ht.LOPHBL + 1;
    for (int it = 1; it <= ht.LOPHBL; ++it) {
        jmk_module_htrans::htrnscoef(ht, cnp.debug, nal, njmk, cp.cview(), wind.cview(),
                                     tair.cview(), pair.cview(), qair.cview(), qpar.cview(),
                                     temp.cview(), h.view(), hv.view(), qs.view(), dqs.view());
        jmk_module_radiat::jmk_radiat_lwemit(njmk, 3, jmk.jmk_lad.cview(), temp.cview(),
                                             emit.view(), demit.view());
        for (int n = 1; n <= njmk; ++n) {
            const double lad2 = 2.0 * jmk.jmk_lad(n);
            const double s = lad2 * h(n) * (tair(n) - temp(n));
            const double v = lad2 * hv(n) * (qair(n) - qs(n));
            gain(n) = vol(n) * (s + lv * v) + q1(n) + q24(n);
            slope(n) = vol(n) * (lad2 * h(n) + lv * lad2 * hv(n) * dqs(n)) +
                       2.0 * demit(n) * (lw.src(n, 1) + lw.src(n, 2) + lw.src(n, 3));
            leafflx(n, 1, 1) = s;
            leafflx(n, 2, 1) = lad2 * h(n);
            leafflx(n, 1, 2) = v;
            leafflx(n, 2, 2) = lad2 * hv(n);
            sensible(n) = s;
            latent(n) = lv * v;
        }
        jmk_module_debug::strdbg(cnp.debug, 4, nal, sensible.cview());
        jmk_module_debug::strdbg(cnp.debug, 5, nal, latent.cview());

        int conv = 0;
        jmk_difrad_flux(jmk, pd, blk, rad.LOPRAD, rad.AEPSRD2, rad.REPSRD2, lw.trn.cview(),
                        lw.sct.cview(), lw.src.cview(), emit.cview(), none.cview(), none.cview(),
                        none.cview(), lx.view(), ly.view(), lz.view(), conv);
        const Array<double, 1> before = gain;
        netflux(gain);
        per_volume(6, gain, before);

        double dmax = 0.0;
        NonFiniteLeafStep spoilt;
        for (int n = 1; n <= njmk; ++n) {
            const double dt = gain(n) / slope(n);
            if (!(std::abs(dt) <= ht.AEPSHB + ht.REPSHB * temp(n))) {
                conv = 0;
            }
            spoilt.note(n, temp(n), dt);
            temp(n) += dt;
            dmax = max_keep_nan(dmax, std::abs(dt));
        }
        // A step that is no finite number ends the balance on every process, the canopy's
        // leaf temperatures as they were: the largest change is made infinite for the
        // combination.
        constexpr double endless = std::numeric_limits<double>::infinity();
        if (spoilt.element > 0) {
            dmax = endless;
        }
        change[0] = dmax;
        change[1] = conv >= 1 ? -1.0 : 0.0; // the flag negated
        k3d_m_maxr(pd, change);
        if (!(change[0] < endless)) {
            if (spoilt.element > 0) {
                const int n = spoilt.element;
                jmk_report_leaf_step(jmk, it, spoilt, {pair(n), tair(n), qair(n), wind(n)});
            }
            return trail(ierr, jmk.jmk_msgunit, "jmk2_cal_canopy");
        }
        if (static_cast<int>(std::lround(-change[1])) >= 1) {
            count = it;
            break;
        }
    }
    if (count > ht.LOPHBL) {
        jmk_console_write(jmk.jmk_msgunit, {"%%% warning -1- (jmk2_cal_canopy)"});
    }
    jmk_log_heat_balance(jmk, pd, count, change, temp.cview());

    jmk_module_data::jmk_data_set_leafflx(jmk, nal, leafflx.cview());
    jmk_module_data::jmk_data_set_tleaf(jmk, 1, nal, temp.cview());
    jmk_module_data::jmk_data_add_faceflux3(jmk, 3, lx.cview(), ly.cview(), lz.cview());
    bndflux(1.0, lwout);
}

} // namespace ut
