/*
 * Builds the tree structure in three passes over Strct. The first gives each tree patch its tree
 * row by TreeID. The second takes each crown face's global plane from the tree patches on that
 * face, with statistics summed over the tree bundle, and marks cut faces. The third clips the x
 * and y planes to this process's block and turns all planes into box coordinates in metres. Each
 * pass reads the arrays the pass before it wrote, so they must run in this order. Any error writes
 * messages, sets ierr = 1 and ends the pass at once.
 */
#include "canopy/trees/jmk3_module_strct.hpp"

#include "canopy/core/refined_cell.hpp"
#include "canopy/trees/jmk3_face_kernels.hpp"
#include "common/edit_format.hpp"
#include "common/listout.hpp"
#include "common/messages.hpp"
#include "surface/data/tsrf_utl.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace ut::jmk3_module_strct {

namespace {

using tsrf_module_patch::type_tree;

// Placeholder plane of a face taken by nothing.
constexpr int unset_plane = -999;
// Thinnest crown box accepted [m].
constexpr double least_tree_size = 1e-5;

// Writes the routine's trailer and sets ierr = 1; callers `return` its call, so a failure always
// ends the calling routine.
void failed(int& ierr, int msgunit, const char* trailer) {
    list_write(msgunit, trailer);
    ierr = 1;
}

// Adds the allocation message in front of the usual trailer.
void allocation_failed(int& ierr, int msgunit, const char* trailer) {
    list_write(msgunit, "### error : allocation failed");
    failed(ierr, msgunit, trailer);
}

// Writes the heading, the cause, and the tree's TreeID with the face; the caller then adds its
// trailer through failed.
void tree_patch_error(int msgunit, const char* what, int tree_id, int face) {
    list_write(msgunit, "### data error in TreePatch data");
    list_write(msgunit, what);
    list_write(msgunit, "treeID,pos=", tree_id, face);
}

// The first row of the tree patches of tree k on face f.
int first_face_patch(const Strct& st, const tsrf_module_patch::PatchTable& patch, int k, int f) {
    // Linear scan in patch order, used only to place an error message; returns 0 when tree k has
    // no patch on face f.
    for (int p = 1; p <= patch.npatch; ++p) {
        if (st.jmk_patch2tree(p) == k && patch.SurfID(p) == f) {
            return p;
        }
    }
    return 0;
}

} // namespace

void make_strct(Strct& st, const StrctInput& in, int msgunit, int mx, int my, int mz,
                View<const double, 2> xgrd, View<const double, 2> ygrd, View<const double, 2> zgrd,
                int& ierr) {
    ierr = 0;
    // Each later pass runs only while ierr is still 0, because it reads what the earlier pass
    // built.
    make_patch2tree(st, in, msgunit, ierr);
    if (ierr == 0) {
        make_ijkrange(st, in, msgunit, mx, my, ierr);
    }
    if (ierr == 0) {
        make_xyzrange(st, in, msgunit, mx, my, mz, xgrd, ygrd, zgrd, ierr);
    }
    if (ierr != 0) {
        failed(ierr, msgunit, "(jmk3_module_strct)(make_strct)");
    }
}

void make_patch2tree(Strct& st, const StrctInput& in, int msgunit, int& ierr) {
    ierr = 0;
    constexpr const char* trailer = "(jmk3_module_strct)(make_patch2tree)";
    const auto& patch = in.patch;
    const auto& td = in.td;
    IdIndex index;
    if (!allocated([&] {
            // At least one row even with no patches; the fill value 0 marks every patch that is
            // not a tree patch.
            st.jmk_patch2tree.resize({Extent{1, std::max(patch.mpatch, 1)}}, 0);
            for (int k = 1; k <= td.ntree; ++k) {
                index.insert(td.TreeID(k), k);
            }
        })) {
        return allocation_failed(ierr, msgunit, trailer);
    }
    for (int p = 1; p <= patch.npatch; ++p) {
        if (patch.type(p) != type_tree) {
            continue;
        }
        // An empty tree table holds no tree for any tree patch.
        const int id = patch.ptch_owner(p);
        // An id outside treeid_range, or any id when the tree table is empty, counts as unknown
        // without a lookup, so k = 0 leads to the data error below.
        const bool in_range = td.ntree >= 1 && id >= td.treeid_range[0] && id <= td.treeid_range[1];
        const int k = in_range ? index.row(id) : 0;
        if (k < 1) {
            write_where(msgunit, patch.file_of(p), patch.line_of(p), "PID", patch.PID(p),
                        ": TreeID =", id, "is no tree of the TreeData");
            list_write(msgunit, "### error : data error");
            list_write(msgunit, "TreeID in Patch data =", id);
            list_write(msgunit, "it is not defined in TreeData");
            return failed(ierr, msgunit, trailer);
        }
        st.jmk_patch2tree(p) = k;
    }
}

void make_ijkrange(Strct& st, const StrctInput& in, int msgunit, int mx, int my, int& ierr) {
    ierr = 0;
    constexpr const char* trailer = "(jmk3_module_strct)(make_ijkrange)";
    const auto& patch = in.patch;
    const auto& td = in.td;
    const auto& grd = in.grd;
    const ProcessData& pd = in.comm.pd;
    const int nd = in.NDIV;
    const int ndm = td.ntreedm;
    // Per tree and face: the number of tree patches, the sum and the sum of squares of their
    // plane index.
    Array<double, 3> face_stat;
    Array<int, 1> cnpyflg;
    if (!allocated([&] {
            // -999 marks a face no pass has set yet; cnpyflg starts at 1 (a crown box) until
            // treeprp_get_flag overwrites it.
            st.jmk3_ijkrange.resize({Extent{1, 6}, Extent{1, ndm}}, unset_plane);
            st.jmk3_trunc.resize({Extent{1, 6}, Extent{1, ndm}}, 0);
            face_stat.resize({Extent{1, ndm}, Extent{1, 3}, Extent{1, 6}}, 0.0);
            cnpyflg.resize({Extent{1, ndm}}, 1);
        })) {
        return allocation_failed(ierr, msgunit, trailer);
    }
    for (int p = 1; p <= patch.npatch; ++p) {
        const int k = st.jmk_patch2tree(p);
        if (k <= 0) {
            continue;
        }
        const int f = patch.SurfID(p);
        const std::array<int, 3> g{patch.ptch_ijk(1, p) + nd * grd.NXF,
                                   patch.ptch_ijk(2, p) + nd * grd.NYF, patch.ptch_ijk(3, p) + 1};
        // Picks the component of the face's axis: for face 4, (4 + 1)/2 - 1 = 1, the y index
        // shifted by NDIV·NYF.
        const double v = g[static_cast<std::size_t>((f + 1) / 2 - 1)];
        face_stat(k, 1, f) += 1.0;
        face_stat(k, 2, f) += v;
        face_stat(k, 3, f) += v * v;
    }
    // Sums the 18 statistics (3 per face, 6 faces) of each tree over the bundle, so every process
    // judges a face by the patches of all processes.
    tsrf_comm_reduce1(in.comm, comm_trees, 0, 18, ndm, as_matrix(face_stat.data(), ndm, 18), ierr);
    if (ierr != 0) {
        return failed(ierr, msgunit, trailer);
    }

    // First and last sub-cells of the area inside the dummy margins, where this process holds
    // that domain edge.
    std::array<int, 7> face_lim{};
    // A face_lim stays 0 where this process does not hold that domain edge. Faces 5 and 6 are
    // never set, so a crown box without patches on a z face is always "lack of TreePatch".
    if (pd.ista == 1) {
        face_lim[1] = nd * grd.NXF + 1;
    }
    if (pd.ista + mx - 1 == pd.mxglb) {
        face_lim[2] = nd * (pd.mxglb - grd.NXB);
    }
    if (pd.jsta == 1) {
        face_lim[3] = nd * grd.NYF + 1;
    }
    if (pd.jsta + my - 1 == pd.myglb) {
        face_lim[4] = nd * (pd.myglb - grd.NYB);
    }
    tsrf_module_treeprp::treeprp_get_flag(in.tp, td.ntree, td.TreeCD.cview(), cnpyflg.view());

    for (int f = 1; f <= 6; ++f) {
        for (int k = 1; k <= td.ntree; ++k) {
            const double c = face_stat(k, 1, f);
            // A thin layer passes radiation along its thinnest axis only and sends nothing out
            // through its other faces: what tree patches there sent in would be taken without
            // return, and the layer would warm without end.
            if (c > 0.5 && cnpyflg(k) <= 0 &&
                (f + 1) / 2 != thinnest_axis(td.abc0(1, k), td.abc0(2, k), td.abc0(3, k))) {
                tree_patch_error(msgunit,
                                 "a thin layer takes TreePatch on its two broad faces only",
                                 td.TreeID(k), f);
                if (const int p = first_face_patch(st, patch, k, f); p > 0) {
                    write_data_place(msgunit, p > patch.patch_file_rows ? "TreePatch" : "Patch",
                                     patch.line_of(p), patch.file_of(p));
                }
                return failed(ierr, msgunit, trailer);
            }
            if (c > 0.5) {
                // Compares the rounded mean plane with the rounded root mean square. When all c
                // patches lie on plane P, both give P.
                const long m = std::lround(face_stat(k, 2, f) / c);
                const long r = std::lround(std::sqrt(face_stat(k, 3, f) / c));
                if (m != r) {
                    tree_patch_error(msgunit, "index (i,j,k) not consistent", td.TreeID(k), f);
                    return failed(ierr, msgunit, trailer);
                }
                st.jmk3_ijkrange(f, k) = static_cast<int>(m);
            } else if (cnpyflg(k) <= 0) {
                st.jmk3_trunc(f, k) = 1;
                st.jmk3_ijkrange(f, k) = f % 2 == 1 ? 0 : 1;
            } else {
                // An ordinary crown box may be cut only at a domain edge this process holds; its
                // plane becomes that edge's first or last inner sub-cell.
                if (face_lim[static_cast<std::size_t>(f)] <= 0) {
                    tree_patch_error(msgunit, "lack of TreePatch", td.TreeID(k), f);
                    return failed(ierr, msgunit, trailer);
                }
                st.jmk3_trunc(f, k) = 1;
                st.jmk3_ijkrange(f, k) = face_lim[static_cast<std::size_t>(f)];
                list_write(msgunit, "%%% truncated Tree boundary : ", k, f);
            }
        }
    }
}

void make_xyzrange(Strct& st, const StrctInput& in, int msgunit, int mx, int my, int /*mz*/,
                   View<const double, 2> xgrd, View<const double, 2> ygrd,
                   View<const double, 2> zgrd, int& ierr) {
    ierr = 0;
    constexpr const char* trailer = "(jmk3_module_strct)(make_xyzrange)";
    const auto& td = in.td;
    const ProcessData& pd = in.comm.pd;
    const int nd = in.NDIV;
    if (!allocated([&] {
            st.jmk3_ijkrange_sub.resize({Extent{1, 6}, Extent{1, td.ntreedm}}, 0);
            st.jmk3_xyzrange.resize({Extent{1, 6}, Extent{1, td.ntreedm}}, 0.0);
        })) {
        return allocation_failed(ierr, msgunit, trailer);
    }
    for (int k = 1; k <= td.ntree; ++k) {
        for (int f = 1; f <= 6; ++f) {
            const int plane = st.jmk3_ijkrange(f, k);
            int s = plane;
            if (f <= 2) {
                // Turns a global sub-cell into this block's numbering and clips it to 1..nd·mx.
                // Example: nd = 2, ista = 5, plane 20 gives 20 + (1 - 5)·2 = 12. The z planes stay
                // global.
                s = std::max(1, std::min(nd * mx, plane + (1 - pd.ista) * nd));
            } else if (f <= 4) {
                s = std::max(1, std::min(nd * my, plane + (1 - pd.jsta) * nd));
            }
            st.jmk3_ijkrange_sub(f, k) = s;
        }
    }
    for (int k = 1; k <= td.ntree; ++k) {
        for (int f = 1; f <= 6; ++f) {
            const int s = st.jmk3_ijkrange_sub(f, k);
            if (f <= 4) {
                const View<const double, 2> g = f <= 2 ? xgrd : ygrd;
                const auto [c, j] = refined_position(s, nd);
                const double sub_width = g(c, 3) / nd;
                // The lower bound of sub-cell j of cell c for a lower face, its upper bound for
                // an upper face.
                const int back = f % 2 == 1 ? nd + 1 : nd;
                // Column 1 of the grid table acts as the upper face of cell c here. With nd = 2
                // and sub-cell 1 of cell c, a lower face lies at g(c,1) + (1 - 3)·width/2, one
                // full cell width below column 1. An upper face on sub-cell 2 lies at g(c,1)
                // itself.
                st.jmk3_xyzrange(f, k) = g(c, 1) + (j - back) * sub_width;
            } else {
                // A z plane counts whole cells: the lower face is cell s's column 1 less its
                // width, and the upper face is column 1.
                st.jmk3_xyzrange(f, k) = f == 5 ? zgrd(s, 1) - zgrd(s, 3) : zgrd(s, 1);
            }
        }
    }
    for (int k = 1; k <= td.ntree; ++k) {
        const auto& r = st.jmk3_xyzrange;
        write_text(msgunit, format_line("('%%% size of tree : ',i8,1p,6e13.5)",
                                        {k, r(1, k), r(2, k), r(3, k), r(4, k), r(5, k), r(6, k)}));
        // The shortest of the three box edges. The size line is written first, so the message log
        // shows the rejected box.
        const double least = std::min({r(2, k) - r(1, k), r(4, k) - r(3, k), r(6, k) - r(5, k)});
        if (least < least_tree_size) {
            list_write(msgunit, "### data error in TreePatch data");
            list_write(msgunit, "size of tree is invalid");
            list_write(msgunit, "treeID=", td.TreeID(k));
            return failed(ierr, msgunit, trailer);
        }
    }
}

} // namespace ut::jmk3_module_strct
