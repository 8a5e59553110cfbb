// The tree structure: which tree every tree patch belongs to, and where each tree's crown box
// lies on the grid. A crown box's six faces (1 lower x, 2 upper x, 3 lower y, 4 upper y, 5 lower
// z, 6 upper z) each lie on one grid plane, found from the tree patches of that face. In x and y
// the planes count sub-cells (NDIV per grid cell), in z whole cells.
//
// The plane of a tree patch on face f is component (f + 1)/2 of its global index
// (i + NDIV NXF, j + NDIV NYF, k + 1), (i, j, k) the crown cell its TreePatch line names. A face
// without tree patches is taken as cut: a thin layer's at once, an ordinary crown box's only at a
// domain edge that this process holds (the first or last sub-cell of the area inside the dummy
// margins), with a notice. A thin layer exchanges radiation through the two faces across its
// thinnest edge only and takes tree patches on those two faces alone.
#pragma once

#include "canopy/trees/jmk3_module_treedat.hpp"
#include "canopy/trees/tsrf_module_treeprp.hpp"
#include "common/array.hpp"
#include "surface/comm/tsrf_comm.hpp"
#include "surface/data/tsrf_module_grdindx.hpp"
#include "surface/data/tsrf_module_patch.hpp"

namespace ut::jmk3_module_strct {

struct Strct {
    Array<int, 1> jmk_patch2tree;    // (mpatch) tree of each tree patch, 0 for other patches
    Array<int, 2> jmk3_ijkrange;     // (6, ntreedm) global plane of each face; -999 unset
    Array<int, 2> jmk3_trunc;        // (6, ntreedm) 1 where the face is cut, else 0
    Array<int, 2> jmk3_ijkrange_sub; // (6, ntreedm) the planes in this process's sub-cells
    Array<double, 2> jmk3_xyzrange;  // (6, ntreedm) x1, x2, y1, y2, z1, z2 of the box [m]
};

// What the structure is built from.
struct StrctInput {
    const jmk3_module_treedat::TreeData& td;
    const tsrf_module_treeprp::TreeProp& tp;
    const tsrf_module_patch::PatchTable& patch;
    const tsrf_module_grdindx::GrdIndx& grd;
    const PatchComm& comm; // process data and the sums over the tree bundle
    int NDIV;
};

// Runs make_patch2tree, make_ijkrange and make_xyzrange in this order, each only after the one
// before succeeded; a failure adds "(jmk3_module_strct)(make_strct)" and ierr = 1. `mx`, `my`,
// `mz` are the block's cells, the grid tables (rows -1..n+2) hold the face coordinate (column
// 1) and the width (column 3) of each cell.
void make_strct(Strct& st, const StrctInput& in, int msgunit, int mx, int my, int mz,
                View<const double, 2> xgrd, View<const double, 2> ygrd, View<const double, 2> zgrd,
                int& ierr);

// The tree of every tree patch. A tree patch whose TreeID the tree table does not hold (also
// when the table is empty) is a data error ("TreeID in Patch data =").
void make_patch2tree(Strct& st, const StrctInput& in, int msgunit, int& ierr);

// The plane of every face and the cut faces, with the notice "%%% truncated Tree boundary : "
// and the tree number and face of each cut face of a crown box. Errors: tree patches on a face
// of a thin layer other than the two across its thinnest edge (named with the line and file of
// the face's first patch), the patches of a face on different planes ("index (i,j,k) not
// consistent"), a crown box face without patches away from the domain edges ("lack of
// TreePatch").
void make_ijkrange(Strct& st, const StrctInput& in, int msgunit, int mx, int my, int& ierr);

// The planes in this process's sub-cells (x and y clipped to the block) and the box
// coordinates, with the notice "%%% size of tree : " of every tree (its number and the six
// coordinates); a box thinner than 1e-5 m along an axis is a data error ("size of tree is
// invalid").
void make_xyzrange(Strct& st, const StrctInput& in, int msgunit, int mx, int my, int mz,
                   View<const double, 2> xgrd, View<const double, 2> ygrd,
                   View<const double, 2> zgrd, int& ierr);

} // namespace ut::jmk3_module_strct
