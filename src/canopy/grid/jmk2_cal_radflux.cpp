/*
 * Carries the second grid canopy's radiation through one step. For each solar band, the direct
 * beam from the sun-direction sweep is laid on the cell faces and added as it is. Its scattered
 * part and the diffuse sky short-wave then go through jmk_difrad_flux, and last the outside
 * long-wave goes the same way. jmk2_pair turns a boundary pair into its two cells and their grid
 * indices, and bndflux uses it to put incoming flux on the face of each pair's outside cell. The
 * six face lists are shared by every pass, so each pass starts with clear_lists.
 */
#include "canopy/grid/jmk2_cal_radflux.hpp"

#include "canopy/grid/jmk_difrad_flux.hpp"
#include "common/block_extents.hpp"

#include <algorithm>

namespace ut {

bool jmk2_pair(const jmk_module_data::JmkData& jmk, View<const int, 2> pairs, int p,
               Jmk2Pair& pair) {
    // Both cells must lie in 1..njmkdm, the range jmk_bface is read over. If either is outside it,
    // `pair` is left untouched and the result is false.
    const int a = pairs(1, p);
    const int b = pairs(2, p);
    if (a < 1 || a > jmk.njmkdm || b < 1 || b > jmk.njmkdm) {
        return false;
    }
    pair = {a,
            b,
            jmk.jmk_bface(1, a),
            jmk.jmk_bface(2, a),
            jmk.jmk_bface(3, a),
            jmk.jmk_bface(1, b),
            jmk.jmk_bface(2, b),
            jmk.jmk_bface(3, b)};
    return true;
}

void jmk2_cal_radflux(GridCanopy& cnp, tsrf_module_jumoku::TsrfJumoku& jmu, const ProcessData& pd,
                      BlockExtents blk, const std::array<double, 3>& sunvec,
                      View<const double, 1> dx, View<const double, 1> dy, View<const double, 1> dz,
                      int npair, double dirrad, View<const int, 2> pairs,
                      View<const double, 1> lwin, View<const double, 1> swin, int& ierr) {
    ierr = 0;
    jmk_module_data::JmkData& jmk = cnp.data;
    if (!jmk.CALJMK) {
        return;
    }
    const jmk_module_radiat::JmkRadiat& rad = cnp.radiat;
    // A zero volume source for every cell, so every source of a transfer comes through the face
    // lists.
    const Array<double, 1> vsrc({Extent{1, jmk.njmkal}}, 0.0);
    Array<double, 2> lx = jmk_face_list(jmk), ly = jmk_face_list(jmk), lz = jmk_face_list(jmk);
    Array<double, 2> sx = jmk_face_list(jmk), sy = jmk_face_list(jmk), sz = jmk_face_list(jmk);
    // Lets the clearing, the scaling and the beam loop reach the x, y and z lists by axis number
    // 0..2.
    Array<double, 2>* lists[3] = {&lx, &ly, &lz};
    BandBoxes boxes(jmk.njmkal);
    auto clear_lists = [&]() {
        for (Array<double, 2>* l : lists) {
            l->fill(0.0);
        }
    };
    auto scale_lists = [&](double factor) {
        for (Array<double, 2>* l : lists) {
            for (double& v : l->flat()) {
                v *= factor;
            }
        }
    };
    // The lists are the sources too; the transfer carries them through the canopy.
    auto transfer = [&](int band) {
        jmk_band_boxes(cnp, band, dx, dy, dz, boxes);
        // The transfer reads sx, sy, sz and writes into lx, ly, lz, so the sources are copied out
        // first. After the call lx, ly, lz hold the carried result.
        sx = lx;
        sy = ly;
        sz = lz;
        int converged = 0;
        jmk_difrad_flux(jmk, pd, blk, rad.LOPRAD, rad.AEPSRD, rad.REPSRD, boxes.trn.cview(),
                        boxes.sct.cview(), boxes.src.cview(), vsrc.cview(), sx.cview(), sy.cview(),
                        sz.cview(), lx.view(), ly.view(), lz.view(), converged);
    };
    // Radiation `flux` [W/m2] times `factor` arriving at the face of each pair's outside cell
    // that looks towards its canopy cell (jmk2_cal_radflux_bndflux).
    auto bndflux = [&](double factor, View<const double, 1> flux) {
        for (int p = 1; p <= npair; ++p) {
            Jmk2Pair c{};
            if (!jmk2_pair(jmk, pairs, p, c)) {
                continue;
            }
            // Each axis on which the two cells differ gets one face of the outside cell, with the
            // area taken from its own widths. Example: a = (3,5,2), b = (4,5,2) gives ia < ib, so
            // lx(a,1) = dy(5)·dz(2)·q, which is 100 with q = 50, dy 2 and dz 1. The value is
            // assigned, so a later pair naming the same face replaces an earlier one.
            const double q = flux(p) * factor;
            if (c.ia != c.ib) {
                lx(c.a, c.ia < c.ib ? 1 : 2) = dy(c.ja) * dz(c.ka) * q;
            }
            if (c.ja != c.jb) {
                ly(c.a, c.ja < c.jb ? 1 : 2) = dx(c.ia) * dz(c.ka) * q;
            }
            if (c.ka != c.kb) {
                lz(c.a, c.ka < c.kb ? 1 : 2) = dx(c.ia) * dy(c.ja) * q;
            }
        }
    };

    // Direct beam: on the faces through which it leaves the cell upstream of each face.
    const bool have_beam = jmu.jmk_beamx.size() > 0 && jmu.jmk_beamx.ubound(0) >= jmk.njmk;
    // The side kept per axis is 1 for a component ≥ 0 and 2 otherwise. Example: sunvec (0.3, −0.5,
    // −0.8) gives {1, 2, 2}.
    const int downstream[3] = {sunvec[0] >= 0.0 ? 1 : 2, sunvec[1] >= 0.0 ? 1 : 2,
                               sunvec[2] >= 0.0 ? 1 : 2};
    const Array<double, 3>* beam[3] = {&jmu.jmk_beamx, &jmu.jmk_beamy, &jmu.jmk_beamz};
    const Array<double, 3>* scat[3] = {&jmu.jmk_scatx, &jmu.jmk_scaty, &jmu.jmk_scatz};
    for (int b = 1; b <= 2; ++b) {
        // jmk_sunshare splits the direct normal irradiance between the two bands, and band 2 takes
        // the rest.
        const double w =
            b == 1 ? jmk_module_radiat::jmk_sunshare : 1.0 - jmk_module_radiat::jmk_sunshare;
        clear_lists();
        // Without a stored sweep the lists stay zero, so the stored beam and its scattered source
        // are both zero.
        if (have_beam) {
            for (int n = 1; n <= jmk.njmk; ++n) {
                for (int a = 0; a < 3; ++a) {
                    Array<double, 2>& l = *lists[a];
                    const double upper = (*beam[a])(n, 1, b);
                    const double lower = (*beam[a])(n, 2, b);
                    l(n, 1) = upper;
                    l(n, 2) = lower;
                    // The cell's side-2 value is also put on side 1 of neighbour 2a+1, and its
                    // side-1 value on side 2 of neighbour 2a+2. A neighbour visited later
                    // overwrites these copies with its own values.
                    l(jmk.jmk_nbr6(2 * a + 1, n), 1) = lower;
                    l(jmk.jmk_nbr6(2 * a + 2, n), 2) = upper;
                }
            }
        }
        for (int a = 0; a < 3; ++a) {
            const int other = 3 - downstream[a];
            // The clearing runs over all njmkdmal entries, so copies placed on entries beyond the
            // canopy cells are cleared as well.
            for (int m = 1; m <= jmk.njmkdmal; ++m) {
                (*lists[a])(m, other) = 0.0;
            }
        }
        scale_lists(w * dirrad);
        // The beam is added without a transfer under component b. storeflux keeps the same lists
        // for the heat balance.
        jmk_module_data::jmk_data_add_faceflux3(jmk, b, lx.cview(), ly.cview(), lz.cview());
        tsrf_module_jumoku::storeflux(jmu, jmk, b, lx.cview(), ly.cview(), lz.cview());

        clear_lists();
        if (have_beam) {
            for (int n = 1; n <= jmk.njmk; ++n) {
                for (int a = 0; a < 3; ++a) {
                    for (int s = 1; s <= 2; ++s) {
                        (*lists[a])(n, s) = (*scat[a])(n, s, b);
                    }
                }
            }
        }
        scale_lists(w * dirrad);
        // The scattered part is the source here, and its carried result is added under −b, apart
        // from the unscattered beam.
        transfer(b);
        jmk_module_data::jmk_data_add_faceflux3(jmk, -b, lx.cview(), ly.cview(), lz.cview());
    }
    // Diffuse sky short-wave, band by band.
    for (int b = 1; b <= 2; ++b) {
        const double w =
            b == 1 ? jmk_module_radiat::jmk_skyshare : 1.0 - jmk_module_radiat::jmk_skyshare;
        clear_lists();
        // Sky short-wave enters only through the pairs' faces, with each band taking its
        // jmk_skyshare part of swin.
        bndflux(w, swin);
        transfer(b);
        jmk_module_data::jmk_data_add_faceflux3(jmk, -b, lx.cview(), ly.cview(), lz.cview());
    }
    // Long-wave from outside.
    clear_lists();
    bndflux(1.0, lwin);
    // Long-wave uses transfer band 3 and is added whole under component 4.
    transfer(3);
    jmk_module_data::jmk_data_add_faceflux3(jmk, 4, lx.cview(), ly.cview(), lz.cview());
}

} // namespace ut
