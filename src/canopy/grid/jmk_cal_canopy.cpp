/*
 * Gathers the air state around every canopy cell from the flow and sums the short-wave each cell
 * absorbs. It then sets up the long-wave start with its lower boundary and hands all of this to
 * the shared Newton iteration through GridLeafBalance. GridLeafBalance supplies the grid canopy's
 * heat gain, slope, long-wave transfer and net flux over three grid face fields. The same fx, fy,
 * fz first carry each short-wave component in turn, then long-wave component 3, which the transfer
 * updates in place on every iteration. Results reach the canopy state only after the iteration
 * ends without failure.
 */
#include "canopy/grid/jmk_cal_canopy.hpp"

#include "canopy/core/jmk_program_stop.hpp"
#include "canopy/grid/jmk_difrad_flux.hpp"
#include "canopy/grid/jmk_leaf_balance.hpp"
#include "canopy/grid/jmk_prep_init.hpp"
#include "common/block_extents.hpp"
#include "common/messages.hpp"

#include <algorithm>
#include <cmath>

namespace ut {

namespace {

// The grid canopy's side of the leaf heat balance: its sums and its long-wave in grid face
// fields.
struct GridLeafBalance {
    const jmk_module_data::JmkData& jmk;
    const JmkBndtyp& bnd;
    const ProcessData& pd;
    const k3d_module_indcmm::ExchangeBoxes& indcmm;
    BlockExtents blk;
    const jmk_module_radiat::JmkRadiat& radiat;
    double lv;
    View<const double, 1> vol, sw1, sw2;
    View<double, 4> zero_x, zero_y, zero_z; // source face fields, zero
    View<double, 4> fx, fy, fz;

    // Heat gain before the leaves' long-wave: band-1 and band-2 short-wave in watts (band 2
    // already holds the atmosphere's share), plus the sensible and latent gain per volume times
    // the cell volume.
    double gain(int n, const LeafTerms& t) const { return sw1(n) + sw2(n) + t.exchange * vol(n); }
    double slope(int n, const LeafTerms& t) const {
        // Decrease of the gain per kelvin: the emission term, plus the latent slope lv·hv·dqsat
        // and the sensible conductance, both per volume, times the volume.
        return t.emission + (lv * t.hv * t.dqsat + t.hs) * vol(n);
    }
    // The zero fields stand in as direction sources, so the leaves' emission is the only source
    // the transfer carries; the ghost layers of fx, fy, fz are filled from bnd.
    void transfer(const BandBoxes& lw, View<const double, 1> emit, int& converged) {
        jmk_difrad_fields(jmk, bnd, pd, indcmm, blk, radiat.LOPRAD, radiat.AEPSRD2, radiat.REPSRD2,
                          lw, emit, zero_x, zero_y, zero_z, fx, fy, fz, converged);
    }
    void netflux(View<double, 1> acc) const {
        jmk_cal_canopy_netflux(jmk, blk.ngx, blk.ngy, blk.ngz, fx, fy, fz, acc);
    }
};

} // namespace

void jmk_cal_canopy_netflux(const jmk_module_data::JmkData& jmk, int ngx, int ngy, int ngz,
                            View<const double, 4> fx, View<const double, 4> fy,
                            View<const double, 4> fz, View<double, 1> acc) {
    // min(1, ng) gives 1 on an axis with ghost layers and 0 on an axis of one cell, where the cell
    // is its own neighbour.
    const GridFaces faces{
        jmk, {fx, fy, fz}, {std::min(1, ngx), std::min(1, ngy), std::min(1, ngz)}};
    jmk_canopy_netflux(jmk.njmk, faces, acc);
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
    Array<double, 1> vol = jmk_element_vector(jmk), cpa = jmk_element_vector(jmk);
    Array<double, 1> wind = jmk_element_vector(jmk), tair = jmk_element_vector(jmk);
    Array<double, 1> pair = jmk_element_vector(jmk), qair = jmk_element_vector(jmk);
    // Offsets to the lower face of each axis; with 0, both terms of the average read the same
    // face.
    const int du = std::min(1, ngx);
    const int dv = std::min(1, ngy);
    const int dw = std::min(1, ngz);
    const double small = bnd.jmk_small;
    for (int n = 1; n <= njmk; ++n) {
        const int i = jmk.jmk_cell(1, n);
        const int j = jmk.jmk_cell(2, n);
        const int k = jmk.jmk_cell(3, n);
        const double rho = flow.r(i, j, k);
        // Open-area weighted mean of the two face momenta divided by density: gmx 1 and 0.5, ru 2
        // and 4, rho 1.2 give (2 + 2) / (1.5 · 1.2) ≈ 2.22. small bounds the denominator when both
        // faces are nearly closed.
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
        // With a single species the air is taken as dry.
        qair(n) = ns >= 2 ? flow.ys(i, j, k, 2) : 0.0;
        vol(n) = dx(i) * dy(j) * dz(k);
        double c = 0.0;
        // The air's heat capacity is the sum over species weighted by mass fraction.
        for (int s = 1; s <= ns; ++s) {
            c += flow.ys(i, j, k, s) * flow.acps(i, j, k, s);
        }
        cpa(n) = c;
    }

    // Short-wave absorbed in each cell: band 1, and band 2 with the atmosphere's radiation.
    Array<double, 4> fx = jmk_face_field(blk);
    Array<double, 4> fy = jmk_face_field(blk);
    Array<double, 4> fz = jmk_face_field(blk);
    // Loads face-flux component c into the shared fields and adds every cell's net flux into acc.
    auto absorbed_from = [&](int c, Array<double, 1>& acc) {
        jmk_module_data::jmk_data_put_faceflux(jmk, c, blk, fx.view(), fy.view(), fz.view());
        jmk_cal_canopy_netflux(jmk, ngx, ngy, ngz, fx.cview(), fy.cview(), fz.cview(), acc.view());
    };
    Array<double, 1> sw1 = jmk_element_vector(jmk), sw2 = jmk_element_vector(jmk);
    absorbed_from(1, sw1);
    jmk_store_per_volume(cnp.debug, 1, jmk, sw1.cview(), vol.cview());
    absorbed_from(2, sw2);
    // Debug column 2 is stored before the atmosphere's radiation is added, so it holds band 2
    // alone; column 3 holds the atmosphere's share.
    jmk_store_per_volume(cnp.debug, 2, jmk, sw2.cview(), vol.cview());
    Array<double, 1> atmosphere = jmk_element_vector(jmk);
    absorbed_from(4, atmosphere);
    for (int n = 1; n <= njmk; ++n) {
        sw2(n) += atmosphere(n);
    }
    jmk_store_per_volume(cnp.debug, 3, jmk, atmosphere.cview(), vol.cview());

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

    // The aggregate order follows the members of GridLeafBalance; ht.jmk_latent becomes lv.
    GridLeafBalance version{
        jmk,           bnd,         pd,          indcmm,      blk,           cnp.radiat,
        ht.jmk_latent, vol.cview(), sw1.cview(), sw2.cview(), zero_x.view(), zero_y.view(),
        zero_z.view(), fx.view(),   fy.view(),   fz.view()};
    const LeafAir air{vol.cview(),  cpa.cview(),  wind.cview(),
                      tair.cview(), pair.cview(), qair.cview()};
    Array<double, 1> temp = jmk_element_vector(jmk);
    Array<double, 3> leafflx({Extent{1, nal}, Extent{1, 2}, Extent{1, 2}}, 0.0);
    const LeafBalanceEnd end =
        jmk_leaf_balance(cnp, pd, air, sw1.cview(), lw, version, temp.view(), leafflx.view());
    // A non-finite step returns before any result is stored, so the leaf temperatures, the leaf
    // fluxes and component 3 keep their previous values.
    if (end.spoilt) {
        return trail(ierr, jmk.jmk_msgunit, "jmk_cal_canopy");
    }
    // count exceeds LOPHBL only when no iteration converged.
    if (end.count > ht.LOPHBL) {
        jmk_program_stop(jmk.jmk_msgunit, {"### program error -1- (jmk_cal_canopy)"});
    }
    jmk_log_heat_balance(jmk, pd, end.count, end.change, temp.cview());
    // Results are written to the canopy state only here, after convergence.
    jmk_module_data::jmk_data_set_leafflx(jmk, nal, leafflx.cview());
    jmk_module_data::jmk_data_set_tleaf(jmk, 1, nal, temp.cview());
    jmk_module_data::jmk_data_add_faceflux(jmk, 3, fx.cview(), fy.cview(), fz.cview());
}

} // namespace ut
