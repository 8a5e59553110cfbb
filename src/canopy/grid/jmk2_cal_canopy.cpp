/*
 * Runs one leaf heat balance of the second grid canopy on its face lists. It reads the air state
 * left in jmu and sums, per element, the short-wave absorbed from face fluxes 1 and 2 and the
 * long-wave from outside from face flux 4. It adds what each boundary pair receives to swout and
 * lwout, with the direct beam from setflux taken off swout. ListLeafBalance supplies the gain,
 * slope and long-wave transfer that jmk_leaf_balance iterates on, through views of the local face
 * lists. A finished balance is written back to the canopy data.
 */
#include "canopy/grid/jmk2_cal_canopy.hpp"

#include "canopy/core/jmk_program_stop.hpp"
#include "canopy/grid/jmk2_cal_radflux.hpp"
#include "canopy/grid/jmk_difrad_flux.hpp"
#include "canopy/grid/jmk_leaf_balance.hpp"
#include "common/block_extents.hpp"
#include "common/messages.hpp"

#include <cmath>

namespace ut {

namespace {

// The second grid canopy's side of the leaf heat balance: its sums and its long-wave in face
// lists.
struct ListLeafBalance {
    const jmk_module_data::JmkData& jmk;
    const ProcessData& pd;
    BlockExtents blk;
    const jmk_module_radiat::JmkRadiat& radiat;
    double lv;
    View<const double, 1> vol, q1, q24;
    View<const double, 2> none; // source face list, zero
    View<double, 2> lx, ly, lz;

    // Energy gained by element n: the air exchange scaled by cell volume, plus the short-wave in
    // q1, plus the band-2 short-wave and outside long-wave in q24.
    double gain(int n, const LeafTerms& t) const { return vol(n) * t.exchange + q1(n) + q24(n); }
    double slope(int n, const LeafTerms& t) const {
        return vol(n) * (t.hs + lv * t.lad2 * t.hvc * t.dqsat) + t.emission;
    }
    // The leaves' emission is the only source, since all three source face lists are the cleared
    // `none`. The result lands in lx, ly, lz, which are views of the caller's face lists.
    void transfer(const BandBoxes& lw, View<const double, 1> emit, int& converged) {
        jmk_difrad_flux(jmk, pd, blk, radiat.LOPRAD, radiat.AEPSRD2, radiat.REPSRD2, lw.trn.cview(),
                        lw.sct.cview(), lw.src.cview(), emit, none, none, none, lx, ly, lz,
                        converged);
    }
    // Power absorbed in each canopy cell from the face lists (jmk2_cal_canopy_netflux).
    void netflux(View<double, 1> acc) const {
        jmk_canopy_netflux(jmk.njmk, ListFaces{jmk, {lx, ly, lz}}, acc);
    }
};

} // namespace

void jmk2_cal_canopy(GridCanopy& cnp, const tsrf_module_jumoku::TsrfJumoku& jmu,
                     const ProcessData& pd, BlockExtents blk, View<const double, 1> dx,
                     View<const double, 1> dy, View<const double, 1> dz, int npair,
                     View<const int, 2> pairs, View<double, 1> lwout, View<double, 1> swout,
                     int& ierr) {
    ierr = 0;
    jmk_module_data::JmkData& jmk = cnp.data;
    // Without the canopy, ierr is 0 and lwout and swout are not touched.
    if (!jmk.CALJMK) {
        return;
    }
    const jmk_module_htrans::JmkHtrans& ht = cnp.htrans;
    const int njmk = jmk.njmk;
    const int nal = jmk.njmkal;
    // The air state must have been handed over for these canopy cells.
    if (njmk > 0 && (jmu.jmk_tqair.size() == 0 || jmu.jmk_tqair.ubound(1) < njmk)) {
        jmk_program_stop(jmk.jmk_msgunit, {"### program error -1- (jmk2_cal_canopy)"});
    }
    Array<double, 1> vol = jmk_element_vector(jmk), cp = jmk_element_vector(jmk);
    Array<double, 1> wind = jmk_element_vector(jmk), tair = jmk_element_vector(jmk);
    Array<double, 1> pair = jmk_element_vector(jmk), qair = jmk_element_vector(jmk);
    for (int n = 1; n <= njmk; ++n) {
        // The cell volume is the product of the widths indexed by the cell's own (i, j, k). It
        // scales the balance terms and the per-volume debug columns.
        vol(n) = dx(jmk.jmk_cell(1, n)) * dy(jmk.jmk_cell(2, n)) * dz(jmk.jmk_cell(3, n));
        cp(n) = 1005.0;
        pair(n) = jmu.jmk_tqair(1, n);
        tair(n) = jmu.jmk_tqair(2, n);
        qair(n) = jmu.jmk_tqair(3, n);
        wind(n) = jmu.jmk_tqair(4, n);
    }
    // The pair outputs are cleared once here; every later contribution to a pair is added.
    for (int p = 1; p <= npair; ++p) {
        lwout(p) = 0.0;
        swout(p) = 0.0;
    }
    Array<double, 2> lx = jmk_face_list(jmk), ly = jmk_face_list(jmk), lz = jmk_face_list(jmk);
    auto netflux = [&](Array<double, 1>& acc) {
        jmk_canopy_netflux(njmk, ListFaces{jmk, {lx.cview(), ly.cview(), lz.cview()}}, acc.view());
    };
    // What each pair's canopy cell sends towards its outside cell, per unit face area, added
    // with `sign` (jmk2_cal_canopy_bndflux).
    auto bndflux = [&](double sign, View<double, 1> acc) {
        for (int p = 1; p <= npair; ++p) {
            Jmk2Pair c{};
            if (!jmk2_pair(jmk, pairs, p, c)) {
                continue;
            }
            // Component 2 is the radiation towards the negative end. So when the outside cell has
            // the smaller index, e.g. ia = 4 and ib = 5, component 2 of cell b is taken and
            // divided by its face area dz(kb) dy(jb). A pair that differs along more than one axis
            // gets a term for each axis.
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

    // Short-wave: the direct beam leaving towards each pair is taken off, so that the pairs
    // receive only the diffuse part.
    for (int b = 1; b <= 2; ++b) {
        tsrf_module_jumoku::setflux(jmu, jmk, b, lx.view(), ly.view(), lz.view());
        bndflux(-1.0, swout);
    }
    Array<double, 1> q1 = jmk_element_vector(jmk), q24 = jmk_element_vector(jmk);
    jmk_module_data::jmk_data_get_faceflux3(jmk, 1, lx.view(), ly.view(), lz.view());
    // q1 collects band 1 and q24 collects band 2 through the same face lists, which each load
    // overwrites.
    netflux(q1);
    bndflux(1.0, swout);
    jmk_store_per_volume(cnp.debug, 1, jmk, q1.cview(), vol.cview());
    jmk_module_data::jmk_data_get_faceflux3(jmk, 2, lx.view(), ly.view(), lz.view());
    netflux(q24);
    bndflux(1.0, swout);
    jmk_store_per_volume(cnp.debug, 2, jmk, q24.cview(), vol.cview());
    // Long-wave from outside.
    jmk_module_data::jmk_data_get_faceflux3(jmk, 4, lx.view(), ly.view(), lz.view());
    // q24 now holds band 2 plus the outside long-wave. The copy lets the outside part alone go to
    // debug column 3.
    const Array<double, 1> before_lw = q24;
    netflux(q24);
    bndflux(1.0, lwout);
    Array<double, 1> outside_lw = jmk_element_vector(jmk);
    for (int n = 1; n <= njmk; ++n) {
        outside_lw(n) = q24(n) - before_lw(n);
    }
    jmk_store_per_volume(cnp.debug, 3, jmk, outside_lw.cview(), vol.cview());

    // The leaves' long-wave of the last balance as start values.
    const Array<double, 2> none = jmk_face_list(jmk);
    // This is loaded into the same lx, ly, lz that `version` views, so the balance starts from the
    // previous leaf long-wave and overwrites it in place.
    jmk_module_data::jmk_data_get_faceflux3(jmk, 3, lx.view(), ly.view(), lz.view());
    BandBoxes lw(nal);
    jmk_band_boxes(cnp, 3, dx, dy, dz, lw);

    // version and air hold views of local arrays and are valid only within this call.
    ListLeafBalance version{jmk,           pd,          blk,        cnp.radiat,
                            ht.jmk_latent, vol.cview(), q1.cview(), q24.cview(),
                            none.cview(),  lx.view(),   ly.view(),  lz.view()};
    const LeafAir air{vol.cview(),  cp.cview(),   wind.cview(),
                      tair.cview(), pair.cview(), qair.cview()};
    Array<double, 1> temp = jmk_element_vector(jmk);
    Array<double, 3> leafflx({Extent{1, nal}, Extent{1, 2}, Extent{1, 2}}, 0.0);
    const LeafBalanceEnd end =
        jmk_leaf_balance(cnp, pd, air, q1.cview(), lw, version, temp.view(), leafflx.view());
    // A step that is no finite number ends the balance, the canopy's leaf temperatures as they
    // were.
    if (end.spoilt) {
        // On this path, lwout holds only the outside long-wave added above.
        return trail(ierr, jmk.jmk_msgunit, "jmk2_cal_canopy");
    }
    // Too many iterations only gives a warning; the results are still stored.
    if (end.count > ht.LOPHBL) {
        jmk_console_write(jmk.jmk_msgunit, {"%%% warning -1- (jmk2_cal_canopy)"});
    }
    jmk_log_heat_balance(jmk, pd, end.count, end.change, temp.cview());

    jmk_module_data::jmk_data_set_leafflx(jmk, nal, leafflx.cview());
    jmk_module_data::jmk_data_set_tleaf(jmk, 1, nal, temp.cview());
    // These run only after a finished balance: the leaves' new long-wave is added into face flux 3
    // and, through bndflux, to each pair's lwout.
    jmk_module_data::jmk_data_add_faceflux3(jmk, 3, lx.cview(), ly.cview(), lz.cview());
    bndflux(1.0, lwout);
}

} // namespace ut
