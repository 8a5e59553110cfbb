#include "canopy/core/refined_cell.hpp"
#include "canopy/trees/jmk3_module_suntrn.hpp"
#include "common/listout.hpp"
#include "surface/data/tsrf_utl.hpp"

#include <algorithm>
#include <cmath>

namespace ut::jmk3_module_suntrn {

namespace {

using tsrf_module_patch::type_tree;

constexpr const char* geom_trailer = "(jmk3_module_suntrn)(calc_suntrn_geom)";
constexpr const char* check_trailer = "(jmk3_module_suntrn)(chck_treeid)";

// Start values of the smallest and largest tree and face of a group.
constexpr int no_tree_min = 1048576;
constexpr int no_tree_max = -1048576;

// Per face code f = 1..6: the offset of the face centre from the upper corner of its cell and
// the half sizes of the face, in cell widths (sub-cell widths in x and y).
constexpr double face_ofs[6][3] = {{-1.0, -0.5, -0.5}, {0.0, -0.5, -0.5},  {-0.5, -1.0, -0.5},
                                   {-0.5, 0.0, -0.5},  {-0.5, -0.5, -1.0}, {-0.5, -0.5, 0.0}};
constexpr double face_half[6][3] = {{0.0, 0.5, 0.5}, {0.0, 0.5, 0.5}, {0.5, 0.0, 0.5},
                                    {0.5, 0.0, 0.5}, {0.5, 0.5, 0.0}, {0.5, 0.5, 0.0}};

void failed(int& ierr, int msgunit, const char* trailer) {
    list_write(msgunit, trailer);
    ierr = 1;
}

// Centre and half sizes of every patch's box: a tree patch the face rectangle of its crown
// sub-cell, flat along the face's normal; any other patch its whole cell.
void patch_boxes(const SuntrnInput& in, View<const double, 2> xgrd, View<const double, 2> ygrd,
                 View<const double, 2> zgrd, Array<double, 2>& cntr, Array<double, 2>& half) {
    const auto& patch = in.patch;
    const int nd = in.NDIV;
    for (int p = 1; p <= patch.npatch; ++p) {
        const int t = in.jmk_patch2tree(p);
        if (t > 0) {
            const int f = patch.SurfID(p);
            const auto fi = static_cast<std::size_t>(f - 1);
            // The patch lies in the cell just outside its crown face: one step into the crown.
            int sub[3] = {patch.ptch_ijk_loc(1, p), patch.ptch_ijk_loc(2, p),
                          patch.ptch_ijk_loc(3, p)};
            sub[(f + 1) / 2 - 1] += f % 2 == 1 ? 1 : -1;
            const RefinedPosition x = refined_position(sub[0], nd);
            const RefinedPosition y = refined_position(sub[1], nd);
            const int ic = x.cell;
            const int jc = y.cell;
            // Sub-positions counted back from the upper corner of the cell: 1 - nd .. 0.
            const int ri = x.sub - nd;
            const int rj = y.sub - nd;
            const int ks = sub[2];
            const double wx = xgrd(ic, 3) / nd;
            const double wy = ygrd(jc, 3) / nd;
            const double wz = zgrd(ks, 3);
            cntr(1, p) = xgrd(ic, 1) + (ri + face_ofs[fi][0]) * wx;
            cntr(2, p) = ygrd(jc, 1) + (rj + face_ofs[fi][1]) * wy;
            cntr(3, p) = zgrd(ks, 1) + face_ofs[fi][2] * wz;
            half(1, p) = face_half[fi][0] * wx;
            half(2, p) = face_half[fi][1] * wy;
            half(3, p) = face_half[fi][2] * wz;
            // A crown lower than its top cell: its bottom face lies the crown height below the
            // cell's top.
            if (f == 5) {
                cntr(3, p) = std::max(cntr(3, p), zgrd(ks, 1) - in.abc0(3, t));
            }
        } else {
            const int i = patch.ptch_ijk_loc(1, p);
            const int j = patch.ptch_ijk_loc(2, p);
            const int k = patch.ptch_ijk_loc(3, p);
            cntr(1, p) = xgrd(i, 2);
            cntr(2, p) = ygrd(j, 2);
            cntr(3, p) = zgrd(k, 2);
            half(1, p) = 0.5 * xgrd(i, 3);
            half(2, p) = 0.5 * ygrd(j, 3);
            half(3, p) = 0.5 * zgrd(k, 3);
        }
    }
}

// Extremes over the processes: the group's box, its smallest and largest tree and face (the
// minima negated, so that one maximum combines them all).
bool comm_02(Suntrn& st, const SuntrnInput& in, Array<int, 2>& grp_tmax) {
    const int len = npg_len(in.rd);
    Array<double, 2> w({Extent{1, len}, Extent{1, 10}}, 0.0);
    for (int k = 1; k <= st.ngrp; ++k) {
        const int g = st.lgrp(k);
        for (int c = 1; c <= 3; ++c) {
            w(g, c) = -st.grp_bbox(c, k);
            w(g, c + 3) = st.grp_bbox(c + 3, k);
        }
        w(g, 7) = -st.grp_tree(1, k);
        w(g, 8) = -st.grp_tree(2, k);
        w(g, 9) = grp_tmax(1, k);
        w(g, 10) = grp_tmax(2, k);
    }
    int ierr = 0;
    tsrf_comm_reduce2(in.comm, comm_groups, 0, 10, len, w.view(), ierr);
    if (ierr == 0) {
        tsrf_comm_gsrf(in.comm, 10, len, w.view(), ierr);
    }
    if (ierr != 0) {
        list_write(in.msgunit, "(comm_02)");
        return false;
    }
    for (int k = 1; k <= st.ngrp; ++k) {
        const int g = st.lgrp(k);
        for (int c = 1; c <= 3; ++c) {
            st.grp_bbox(c, k) = -w(g, c);
            st.grp_bbox(c + 3, k) = w(g, c + 3);
        }
        st.grp_tree(1, k) = -static_cast<int>(std::lround(w(g, 7)));
        st.grp_tree(2, k) = -static_cast<int>(std::lround(w(g, 8)));
        grp_tmax(1, k) = static_cast<int>(std::lround(w(g, 9)));
        grp_tmax(2, k) = static_cast<int>(std::lround(w(g, 10)));
    }
    return true;
}

// Sums over the processes: area, area-weighted normal and centre.
bool comm_01(Suntrn& st, const SuntrnInput& in) {
    const int len = npg_len(in.rd);
    Array<double, 2> w({Extent{1, len}, Extent{0, 6}}, 0.0);
    for (int k = 1; k <= st.ngrp; ++k) {
        const int g = st.lgrp(k);
        w(g, 0) = st.grp_area(k);
        for (int c = 1; c <= 3; ++c) {
            w(g, c) = st.grp_nvec(c, k);
            w(g, c + 3) = st.grp_cntr(c, k);
        }
    }
    int ierr = 0;
    const View<double, 2> a = as_matrix(w.data(), len, 7);
    tsrf_comm_reduce1(in.comm, comm_groups, 0, 7, len, a, ierr);
    if (ierr == 0) {
        tsrf_comm_gsrf(in.comm, 7, len, a, ierr);
    }
    if (ierr != 0) {
        list_write(in.msgunit, "(comm_01)");
        return false;
    }
    for (int k = 1; k <= st.ngrp; ++k) {
        const int g = st.lgrp(k);
        st.grp_area(k) = w(g, 0);
        for (int c = 1; c <= 3; ++c) {
            st.grp_nvec(c, k) = w(g, c);
            st.grp_cntr(c, k) = w(g, c + 3);
        }
    }
    return true;
}

// Every group of tree patches must lie on one face of one tree; false after the report of the
// first that does not.
bool chck_treeid(const Suntrn& st, const SuntrnInput& in, const Array<int, 2>& grp_tmax) {
    for (int k = 1; k <= st.ngrp; ++k) {
        if (grp_tmax(1, k) <= 0) {
            continue;
        }
        if (st.grp_tree(1, k) != grp_tmax(1, k)) {
            list_write(in.msgunit, "### error : Tree-ID not consistent in TreePatchIndex");
            list_write(in.msgunit, "GID, min./max-treeID=", k, st.grp_tree(1, k), grp_tmax(1, k));
        } else if (st.grp_tree(2, k) != grp_tmax(2, k)) {
            list_write(in.msgunit, "### error : pos. of Patch not consistent in TreePatchIndex");
            list_write(in.msgunit, "GID, min./max-pos=", k, st.grp_tree(2, k), grp_tmax(2, k));
        } else {
            continue;
        }
        list_write(in.msgunit, check_trailer);
        return false;
    }
    return true;
}

} // namespace

void calc_suntrn_geom(Suntrn& st, const SuntrnInput& in, int /*mx*/, int /*my*/, int /*mz*/,
                      View<const double, 2> xgrd, View<const double, 2> ygrd,
                      View<const double, 2> zgrd, int& ierr) {
    ierr = 0;
    if (st.geom_made) {
        return;
    }
    // Noted first: a failed first call is not repeated.
    st.geom_made = true;
    if (st.lsuntrn < 1) {
        return;
    }
    const auto& patch = in.patch;
    const int mg = st.mgrp;
    const int rows = std::max(patch.mpatch, 1);
    Array<double, 2> ptch_cntr;
    Array<double, 2> ptch_half;
    Array<int, 2> grp_tmax;
    Array<int, 1> pos;
    if (!allocated([&] {
            st.grp_area.resize({Extent{1, mg}}, 0.0);
            st.grp_nvec.resize({Extent{1, 3}, Extent{1, mg}}, 0.0);
            st.grp_cntr.resize({Extent{1, 3}, Extent{1, mg}}, 0.0);
            st.grp_bbox.resize({Extent{1, 6}, Extent{1, mg}}, 0.0);
            st.grp_tree.resize({Extent{1, 2}, Extent{1, mg}}, no_tree_min);
            ptch_cntr.resize({Extent{1, 3}, Extent{1, rows}}, 0.0);
            ptch_half.resize({Extent{1, 3}, Extent{1, rows}}, 0.0);
            grp_tmax.resize({Extent{1, 2}, Extent{1, mg}}, no_tree_max);
            pos.resize({Extent{1, npg_len(in.rd)}});
        })) {
        list_write(in.msgunit, "### error : allocation failed");
        return failed(ierr, in.msgunit, geom_trailer);
    }
    patch_boxes(in, xgrd, ygrd, zgrd, ptch_cntr, ptch_half);

    jmk3_suntrn_inverse_index(st, pos.view());
    for (int k = 1; k <= st.ngrp; ++k) {
        for (int c = 1; c <= 3; ++c) {
            st.grp_bbox(c, k) = 1e20;
            st.grp_bbox(c + 3, k) = -1e20;
        }
    }
    for (int p = 1; p <= patch.npatch; ++p) {
        const int k = pos(in.rd.ptch_pg(p));
        const double a = patch.area(p);
        if (k <= 0 || !(a > 0.0)) {
            continue;
        }
        st.grp_area(k) += a;
        for (int c = 1; c <= 3; ++c) {
            st.grp_nvec(c, k) += a * patch.ptch_nvec(c, p);
            st.grp_cntr(c, k) += a * ptch_cntr(c, p);
            st.grp_bbox(c, k) = std::min(st.grp_bbox(c, k), ptch_cntr(c, p) - ptch_half(c, p));
            st.grp_bbox(c + 3, k) =
                std::max(st.grp_bbox(c + 3, k), ptch_cntr(c, p) + ptch_half(c, p));
        }
        const int tree = in.jmk_patch2tree(p);
        st.grp_tree(1, k) = std::min(st.grp_tree(1, k), tree);
        grp_tmax(1, k) = std::max(grp_tmax(1, k), tree);
        st.grp_tree(2, k) = std::min(st.grp_tree(2, k), patch.SurfID(p));
        grp_tmax(2, k) = std::max(grp_tmax(2, k), patch.SurfID(p));
    }

    if (!comm_02(st, in, grp_tmax) || !chck_treeid(st, in, grp_tmax) || !comm_01(st, in)) {
        return failed(ierr, in.msgunit, geom_trailer);
    }
    for (int k = 1; k <= st.ngrp; ++k) {
        if (!(st.grp_area(k) > 0.0)) {
            for (int c = 1; c <= 3; ++c) {
                st.grp_nvec(c, k) = 0.0;
                st.grp_cntr(c, k) = 0.0;
            }
            for (int c = 1; c <= 6; ++c) {
                st.grp_bbox(c, k) = 0.0;
            }
            st.grp_tree(1, k) = 0;
            st.grp_tree(2, k) = 0;
            continue;
        }
        double len = 0.0;
        for (int c = 1; c <= 3; ++c) {
            st.grp_cntr(c, k) /= st.grp_area(k);
            len += st.grp_nvec(c, k) * st.grp_nvec(c, k);
        }
        len = std::max(std::sqrt(len), 1e-20);
        for (int c = 1; c <= 3; ++c) {
            st.grp_nvec(c, k) /= len;
        }
        // Only the process that owns a group treats it as a crown face.
        if (st.lgrp(k) > in.rd.npg) {
            st.grp_tree(1, k) = 0;
            st.grp_tree(2, k) = 0;
        }
    }
    reordr_ltrvf_quick(st, in);
}

} // namespace ut::jmk3_module_suntrn
