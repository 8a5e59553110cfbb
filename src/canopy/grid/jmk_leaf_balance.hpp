// The Newton iteration on the leaf temperatures that both grid canopies run in their heat
// balance, over the face radiation of the version that runs it (grid face fields or face lists).
//
// Per canopy cell the leaves gain the short-wave and the long-wave from outside that the cell
// absorbs, the net long-wave of the leaves' own emission carried through the canopy, and the
// sensible and latent exchange with the air on both leaf sides; every iteration finds the
// transfer coefficients and the emission at the current leaf temperatures, carries the
// emission through the canopy, and takes one Newton step on the cells' heat gain.
#pragma once

#include "canopy/grid/grid_canopy.hpp"
#include "common/array.hpp"
#include "common/keep_nan.hpp"
#include "parallel/k3d_mpi.hpp"

#include <cmath>
#include <limits>

namespace ut {

// The air around every canopy cell (njmkal rows): cell volume [m3], heat capacity of the air
// [J/(kg K)], wind speed [m/s], air temperature [K], pressure [Pa], specific humidity [kg/kg].
struct LeafAir {
    View<const double, 1> vol, cp, wind, tair, pair, qair;
};

// The terms of one canopy cell in one iteration from which a version forms its heat gain and
// its slope (the decrease of the gain per kelvin).
struct LeafTerms {
    double lad2;     // 2 jmk_lad: leaf area of both leaf sides per unit volume
    double hs;       // sensible conductance per unit volume: lad2 htc
    double hv;       // vapour conductance per unit volume: lad2 hvc
    double hvc;      // vapour transfer per unit leaf area
    double dqsat;    // slope of the saturation humidity at the leaf temperature
    double exchange; // sensible and latent gain of the leaves per unit volume: S + Lv E
    double emission; // what the emission sends out through the six faces per kelvin
};

// How a leaf heat balance ended.
struct LeafBalanceEnd {
    int count = 0;                 // the iteration that converged; LOPHBL + 1 when none did
    double change[2] = {0.0, 0.0}; // largest change and negated convergence flag of the last
                                   // iteration, combined over the processes
    bool spoilt = false;           // a Newton step was no finite number (reported)
};

// The iteration, from the leaf temperatures of the canopy state into temp (njmkal), with the
// leaf-air exchange of its last iteration in leafflx (njmkal, 2, 2): (n,1,1) S, (n,2,1) hs,
// (n,1,2) E, (n,2,2) hv. sw1: the band-1 short-wave each cell absorbs [W], whose share per leaf
// area drives the stomata; lw: the long-wave box coefficients. Debug columns 4 (S), 5 (Lv E)
// and 6 (net long-wave per volume). A Newton step that is no finite number on any process ends
// the iteration with the report of jmk_report_leaf_step; temp then holds no result.
//
// The version provides:
//   double gain(int n, const LeafTerms&) and double slope(int n, const LeafTerms&): the cell's
//     heat gain [W] before the long-wave of the leaves and its slope [W/K], each summed in the
//     version's own order;
//   void transfer(const BandBoxes& lw, View<const double, 1> emit, int& converged): the
//     long-wave transfer with the emission as volume source into the version's face radiation,
//     converged = 1 when it converged;
//   void netflux(View<double, 1> acc): jmk_canopy_netflux over that face radiation.
template <class Version>
LeafBalanceEnd jmk_leaf_balance(GridCanopy& cnp, const ProcessData& pd, const LeafAir& air,
                                View<const double, 1> sw1, const BandBoxes& lw, Version& version,
                                View<double, 1> temp, View<double, 3> leafflx) {
    const jmk_module_data::JmkData& jmk = cnp.data;
    const jmk_module_htrans::JmkHtrans& ht = cnp.htrans;
    const int njmk = jmk.njmk;
    const int nal = jmk.njmkal;
    Array<double, 1> rads = jmk_element_vector(jmk);
    for (int n = 1; n <= nal; ++n) {
        temp(n) = jmk.jmk_tleaf(n);
    }
    for (int n = 1; n <= njmk; ++n) {
        rads(n) = sw1(n) / (jmk.jmk_lad(n) * air.vol(n));
    }
    Array<double, 1> htc = jmk_element_vector(jmk), hvc = jmk_element_vector(jmk);
    Array<double, 1> qsat = jmk_element_vector(jmk), dqsat = jmk_element_vector(jmk);
    Array<double, 1> emit = jmk_element_vector(jmk), demit = jmk_element_vector(jmk);
    Array<double, 1> gain = jmk_element_vector(jmk), slope = jmk_element_vector(jmk);
    Array<double, 1> sensible = jmk_element_vector(jmk), latent = jmk_element_vector(jmk);
    Array<double, 1> net = jmk_element_vector(jmk);
    const double lv = ht.jmk_latent;
    LeafBalanceEnd end;
    end.count = ht.LOPHBL + 1;
    for (int it = 1; it <= ht.LOPHBL; ++it) {
        jmk_module_htrans::htrnscoef(ht, cnp.debug, nal, njmk, air.cp, air.wind, air.tair, air.pair,
                                     air.qair, rads.cview(), temp, htc.view(), hvc.view(),
                                     qsat.view(), dqsat.view());
        jmk_module_radiat::jmk_radiat_lwemit(njmk, 3, jmk.jmk_lad.cview(), temp, emit.view(),
                                             demit.view());
        for (int n = 1; n <= njmk; ++n) {
            LeafTerms t{};
            t.lad2 = 2.0 * jmk.jmk_lad(n);
            t.hs = t.lad2 * htc(n);
            t.hv = t.lad2 * hvc(n);
            t.hvc = hvc(n);
            t.dqsat = dqsat(n);
            const double s = (air.tair(n) - temp(n)) * t.hs;
            const double e = (air.qair(n) - qsat(n)) * t.hv;
            t.exchange = s + lv * e;
            t.emission = 2.0 * demit(n) * (lw.src(n, 1) + lw.src(n, 2) + lw.src(n, 3));
            gain(n) = version.gain(n, t);
            slope(n) = version.slope(n, t);
            leafflx(n, 1, 1) = s;
            leafflx(n, 2, 1) = t.hs;
            leafflx(n, 1, 2) = e;
            leafflx(n, 2, 2) = t.hv;
            sensible(n) = s;
            latent(n) = lv * e;
        }
        jmk_module_debug::strdbg(cnp.debug, 4, nal, sensible.cview());
        jmk_module_debug::strdbg(cnp.debug, 5, nal, latent.cview());

        int converged = 0;
        version.transfer(lw, emit.cview(), converged);
        const Array<double, 1> before = gain;
        version.netflux(gain.view());
        for (int n = 1; n <= njmk; ++n) {
            net(n) = gain(n) - before(n);
        }
        jmk_store_per_volume(cnp.debug, 6, jmk, net.cview(), air.vol);

        double largest = 0.0;
        NonFiniteLeafStep spoilt;
        for (int n = 1; n <= njmk; ++n) {
            const double step = gain(n) / slope(n);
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
        end.change[0] = largest;
        end.change[1] = converged >= 1 ? -1.0 : 0.0; // the flag negated
        k3d_m_maxr(pd, end.change);
        if (!(end.change[0] < endless)) {
            if (spoilt.element > 0) {
                const int n = spoilt.element;
                jmk_report_leaf_step(jmk, it, spoilt,
                                     {air.pair(n), air.tair(n), air.qair(n), air.wind(n)});
            }
            end.spoilt = true;
            return end;
        }
        if (-end.change[1] > 0.0) {
            end.count = it;
            return end;
        }
    }
    return end;
}

} // namespace ut
