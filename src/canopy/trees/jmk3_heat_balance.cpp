#include "canopy/core/jmk_program_stop.hpp"
#include "canopy/trees/jmk3_face_kernels.hpp"
#include "canopy/trees/jmk3_module_trcnpy.hpp"
#include "common/keep_nan.hpp"
#include "common/listout.hpp"
#include "common/physical_constants.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ut::jmk3_module_trcnpy {

namespace {

// Specific heat of the air around the trees [J/(kg K)].
constexpr double tree_air_cp = 1005.0;

} // namespace

void jmk3_heat_balance(const TreeCanopy& tc, const TreeLinks& l, const TreeLongwave& lw,
                       View<const double, 2> swtree, View<double, 1> tleaf, View<double, 2> lwface,
                       View<double, 3> leafflx, HeatBalanceWork& work, int& ierr) {
    ierr = 0;
    HeatBalanceWork& s = work;
    const auto& jmk = l.jmk;
    const auto& ht = l.ht;
    const auto& td = tc.treedat;
    const int n = jmk.njmk;
    const int nal = jmk.njmkal;
    const auto& tq = l.jumoku.jmk_tqair;
    // The air state is stored before every step's radiation; trees without it would be balanced
    // against air that is not there.
    if (n >= 1 && (tq.size() == 0 || tq.ubound(1) < n)) {
        jmk_program_stop(jmk.jmk_msgunit,
                         {"### program error -1- (jmk3_module_trcnpy)(jmk3_heat_balance)"});
    }

    s.volume.fill(1.0);
    for (auto* v : {&s.cp, &s.wind, &s.tair, &s.pair, &s.qair, &s.rads, &s.htc, &s.hvc, &s.qsat,
                    &s.dqsat, &s.emit, &s.demit, &s.resid, &s.deriv}) {
        v->fill(0.0);
    }
    for (int k = 1; k <= n; ++k) {
        s.pair(k) = tq(1, k);
        s.tair(k) = tq(2, k);
        s.qair(k) = tq(3, k);
        s.wind(k) = tq(4, k);
        s.cp(k) = tree_air_cp;
        s.volume(k) = td.abc0(1, k) * td.abc0(2, k) * td.abc0(3, k);
        if (jmk.jmk_lad(k) > 0.0) {
            s.rads(k) = swtree(k, 1) / (s.volume(k) * jmk.jmk_lad(k));
        }
    }
    std::ranges::fill(leafflx.flat(), 0.0);
    tsrf_module_treeprp::treeprp_get_value(tc.treeprp, n, td.TreeCD.cview(), s.beta.view());

    const double latent = ht.jmk_latent;
    int count = ht.LOPHBL + 1;
    std::array<double, 1> largest{0.0};
    for (int iter = 1; iter <= ht.LOPHBL; ++iter) {
        jmk_module_htrans::htrnscoef(ht, l.dbg, nal, n, s.cp.cview(), s.wind.cview(),
                                     s.tair.cview(), s.pair.cview(), s.qair.cview(), s.rads.cview(),
                                     tleaf, s.htc.view(), s.hvc.view(), s.qsat.view(),
                                     s.dqsat.view());
        jmk_module_htrans::jmk_htrans_face_ratio(ht, n, s.cp.cview(), s.htc.cview(), s.beta.cview(),
                                                 s.hvc.view());
        // The leaves' black-body exitance and its derivative: times the emission table, what
        // each face emits, as much as the crown absorbs there of black-body radiation at the
        // leaves' temperature, so that a crown in an enclosure at its own temperature stays
        // there.
        for (int k = 1; k <= n; ++k) {
            const double t = tleaf(k);
            const double h = stefan_boltzmann * t * t * t;
            s.emit(k) = t * h;
            s.demit(k) = 4.0 * h;
        }
        jmk_flux6_assemble(n, s.emit.cview(), lw.trn, lw.sct, lw.emis, lw.xpair, lw.ypair, lw.zpair,
                           s.xrec.view(), s.yrec.view(), s.zrec.view());
        jmk3_face_trunc_bc(n, tc.strct.jmk3_trunc.cview(), lw.trn, lw.sct, s.xrec.view(),
                           s.yrec.view(), s.zrec.view());
        for (int k = 1; k <= n; ++k) {
            s.resid(k) = 0.0;
            s.deriv(k) = 0.0;
            if (!(jmk.jmk_lad(k) > 0.0)) {
                continue;
            }
            // Leaf area of both leaf sides per unit crown volume.
            const double w = 2.0 * jmk.jmk_lad(k) * td.afact(k);
            const double hs = s.htc(k) * w;
            const double hv = s.hvc(k) * w;
            const double sensible = (s.tair(k) - tleaf(k)) * hs;
            const double vapour = (s.qair(k) - s.qsat(k)) * hv;
            s.resid(k) = swtree(k, 1) + swtree(k, 2) + s.volume(k) * (sensible + latent * vapour);
            s.deriv(k) = 2.0 * s.demit(k) * (lw.emis(k, 1) + lw.emis(k, 2) + lw.emis(k, 3)) +
                         s.volume(k) * (hs + latent * hv * s.dqsat(k));
            leafflx(k, 1, 1) = sensible;
            leafflx(k, 2, 1) = hs;
            leafflx(k, 1, 2) = vapour;
            leafflx(k, 2, 2) = hv;
        }
        jmk3_face_net_sum(n, s.xrec.cview(), s.yrec.cview(), s.zrec.cview(), s.resid.view());

        std::array<std::int32_t, 1> converged{1};
        largest[0] = 0.0;
        for (int k = 1; k <= n; ++k) {
            const double t = tleaf(k);
            const double dt = s.resid(k) / s.deriv(k);
            // A balance without derivative (or with a step that is no number) keeps its
            // temperature and has not converged: no undefined temperature reaches the patches.
            if (s.deriv(k) == 0.0 || !std::isfinite(dt)) {
                converged[0] = 0;
                continue;
            }
            if (!(std::abs(dt) <= ht.REPSHB * t + ht.AEPSHB)) {
                converged[0] = 0;
            }
            tleaf(k) = t + dt;
            largest[0] = max_keep_nan(largest[0], std::abs(dt));
        }
        k3d_m_mini(l.comm.pd, converged);
        if (converged[0] == 1) {
            count = iter;
            break;
        }
    }
    if (count > ht.LOPHBL) {
        jmk_console_write(jmk.jmk_logunit, {"%%% warning -1- (jmk3_heat_balance)"});
    }
    k3d_m_maxr(l.comm.pd, largest);
    list_write(jmk.jmk_logunit, "%%% loop of heat balance in tree-canopy =", count, largest[0]);
    jmk3_face_add_sides(n, s.xrec.cview(), s.yrec.cview(), s.zrec.cview(), lwface);
}

} // namespace ut::jmk3_module_trcnpy
