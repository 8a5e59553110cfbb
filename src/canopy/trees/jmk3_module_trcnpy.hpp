// The tree canopy of the surface model: every tree is a rectangular crown box of leaves whose
// six faces are made of the surface model's tree patches.
//
//   jmk3_prep_init           set-up, once: the canopy switch (JMK_DATA) and, with the canopy
//                            on, the canopy's parameter groups, the TreeData and TreeProp files,
//                            the canopy state with one element per tree, the tree bundle and the
//                            tree structure;
//   jmk3_sundir              first of every radiation step: the direct sun through the crowns
//                            and on to the patches they shade, the direct short-wave each tree
//                            absorbs and scatters;
//   jmk_sun_incidence_limit  the beam leaving the crowns as its intensity across the ray;
//   jmk3_difrad              last of the radiation step: the diffuse sky and long-wave radiation
//                            through the crowns, the leaf heat balance of every tree, and the
//                            short-wave and long-wave leaving every crown face handed to its tree
//                            patches;
//   jmk3_set_srftmp          after the layered conduction: every tree patch takes its tree's leaf
//                            temperature at all its layer nodes.
//
// With the canopy off (CALJMK false) the per-step entries change nothing but the transmitted
// beam, which jmk3_sundir clears.
//
// Bands: 1 and 2 the solar bands (band 1 takes 0.425 of the direct and 0.7 of the diffuse
// short-wave), 3 the long-wave. Faces of a crown box: 1 lower x, 2 upper x, 3 lower y, 4 upper
// y, 5 lower z, 6 upper z. Radiation per face or tree in W, per patch in W/m2.
#pragma once

#include "bookkeeping/file_io.hpp"
#include "canopy/core/box_kernel_work.hpp"
#include "canopy/core/jmk_module_data.hpp"
#include "canopy/core/jmk_module_debug.hpp"
#include "canopy/core/jmk_module_htrans.hpp"
#include "canopy/core/jmk_module_radiat.hpp"
#include "canopy/core/tsrf_module_jumoku.hpp"
#include "canopy/trees/jmk3_module_strct.hpp"
#include "canopy/trees/jmk3_module_suntrn.hpp"
#include "canopy/trees/jmk3_module_treedat.hpp"
#include "canopy/trees/sun_direction.hpp"
#include "canopy/trees/tsrf_module_treeprp.hpp"
#include "common/array.hpp"
#include "common/messages.hpp"
#include "parallel/kkk_module_gthrsctr.hpp"
#include "surface/comm/tsrf_comm.hpp"
#include "surface/data/tsrf_module_grdindx.hpp"
#include "surface/data/tsrf_module_patch.hpp"
#include "surface/series/tsrf_module_raddat.hpp"

#include <array>
#include <string>

namespace ut::jmk3_module_trcnpy {

// The grid of the surface model's block: cell counts and the grid tables (rows -1..n+2; face
// coordinate, centre, width).
struct StepGrid {
    int mx = 0;
    int my = 0;
    int mz = 0;
    View<const double, 2> xgrd;
    View<const double, 2> ygrd;
    View<const double, 2> zgrd;
};

// What the radiation of the trees carries through one surface step: from the direct step
// (jmk3_sundir) through the diffuse and long-wave steps to the hand-over to the tree patches
// (jmk3_difrad). Sized by init_proc at the start of each step.
struct TrcnpyStep {
    Array<double, 2> jmk3_swtree;   // (njmkal, 2) short-wave absorbed per tree and solar band [W]
    Array<double, 2> jmk3_swface;   // (njmkal, 6) short-wave leaving each face [W]
    Array<double, 2> jmk3_lwface;   // (njmkal, 6) long-wave leaving each face [W]
    Array<double, 2> jmk3_facearea; // (njmkal, 3) area of a face normal to x, y, z [m2]
    std::array<int, 2> jmk3_bands{1, 2};
    bool direct_done = false; // the direct step of the current surface step has run
};

// Scratch of the per-tree routines, written by every call before it is read, so that it hands
// nothing from one call to the next: the face table of set_bndcnd, the band optics of
// jmk3_tree_direct and jmk3_tree_diffuse, and the box kernels' work vectors.
struct TreeScratch {
    Array<double, 3> face_sums; // (njmkal, 6, 2) patch area and value sums per face
    Array<double, 2> area;      // (3, njmkal) face areas
    Array<double, 1> coef, ratio;
    Array<int, 1> cnpyflg;
    BoxKernelWork kernel;
};

// Work of the direct step. Beam pairs (njmkal, 2): the beam on the lower (1) and upper (2) face
// of an axis, entering through the sun-side face and leaving through the far face; scattered-
// light pairs: the light leaving through the upper (1) and lower (2) face. As the step leaves
// them they hold band 2 of its last pass.
struct DirectWork {
    Array<double, 2> xpair, ypair, zpair;
    Array<double, 2> xscat, yscat, zscat;
    Array<double, 3> btrn; // (njmkal, 3, 3) direct-beam tables of the band
    Array<double, 3> bsct; // (njmkal, 6, 3)
    // Per patch (mpatch): current, previous, band sum, shaded-part input of the band.
    Array<double, 1> cur, prev, bandsum, shade_band;
};

// Work of the diffuse short-wave step.
struct DiffuseWork {
    Array<double, 2> xpair, ypair, zpair; // (njmkal, 2) diffuse short-wave arriving [W]
    Array<double, 2> xband, yband, zband; // their share of the band
    Array<double, 2> trn;                 // (njmkal, 3) diffuse tables of the band
    Array<double, 3> sct;                 // (njmkal, 3, 3)
    Array<double, 2> src;                 // (njmkal, 3)
    Array<double, 2> xrec, yrec, zrec;    // (njmkal, 6) per-axis records
    Array<double, 1> source;              // no source inside the crowns: 0
};

// Work of the leaf heat balance: the per-axis records and the per-tree values.
struct HeatBalanceWork {
    Array<double, 2> xrec, yrec, zrec; // (njmkal, 6)
    Array<double, 1> cp, wind, tair, pair, qair, rads, volume, htc, hvc, qsat, dqsat, beta, emit,
        demit, resid, deriv;
};

// Work of the long-wave step.
struct LongwaveWork {
    Array<double, 2> xpair, ypair, zpair; // (njmkal, 2) long-wave arriving [W]
    Array<double, 2> trn;                 // band-3 tables
    Array<double, 3> sct;
    Array<double, 2> src;
    Array<double, 2> emis;  // (njmkal, 3) emission table of the band-3 tables (jmk3_face_emission)
    Array<double, 1> tleaf; // leaf temperatures
    Array<double, 3> leafflx; // (njmkal, 2, 2) leaf exchange
    HeatBalanceWork balance;
};

// The work arrays of the steps, sized at the first step and reused by the next (init_proc).
struct TrcnpyWork {
    TreeScratch scratch;
    DirectWork direct;
    DiffuseWork diffuse;
    LongwaveWork longwave;
};

// Everything the tree canopy keeps for the run.
struct TreeCanopy {
    jmk_module_radiat::JmkRadiat radiat;
    jmk3_module_treedat::TreeData treedat;
    tsrf_module_treeprp::TreeProp treeprp;
    jmk3_module_strct::Strct strct;
    jmk3_module_suntrn::Suntrn suntrn;
    TrcnpyStep step;
    TrcnpyWork work;
};

// The canopy core's state and the surface model's tables that the per-step entries read and
// update.
struct TreeLinks {
    jmk_module_data::JmkData& jmk;
    const jmk_module_htrans::JmkHtrans& ht;
    jmk_module_debug::JmkDebug& dbg;
    const tsrf_module_jumoku::TsrfJumoku& jumoku; // NDIV and the air around the trees
    const tsrf_module_patch::PatchTable& patch;
    const tsrf_module_raddat::Raddat& rd;
    const PatchComm& comm;
};

// What the set-up reads besides the control and TreeData files.
struct TreeSetUp {
    LogUnits log;
    const file_io::FileIo& fio;
    const std::string& treeprop; // TREEPROP of FILE_NAME; blank: no TreeProp file
    const tsrf_module_patch::PatchTable& patch;
    const tsrf_module_grdindx::GrdIndx& grd;
    const PatchComm& comm;
    kkk_module_gthrsctr::GatherLists& gthr;
    int NDIV;
};

// The set-up, in this order: JMK_DATA (nothing more with the canopy off); the canopy's units;
// JMK_RADIAT, JMK_HTRANS and JMK_STOMATAL; the TreeData file on `treedat_unit`; the canopy state
// of one element per tree and its leaf-area densities; the TreeProp file; the tree bundle; the
// tree structure on `grid`; the tree codes against the TreeProp table. The first failure ends it
// with "(jmk3_prep_init)" on the message unit and ierr = 1.
void jmk3_prep_init(TreeCanopy& tc, jmk_module_data::JmkData& jmk, jmk_module_htrans::JmkHtrans& ht,
                    jmk_module_debug::JmkDebug& dbg, const TreeSetUp& su, int ctl_unit,
                    int treedat_unit, const StepGrid& grid, int& ierr);

// The canopy's message and log units.
void jmk3_set_units(jmk_module_data::JmkData& jmk, int msgunit, int logunit);

// The tree codes and leaf-area factors of the tree table against the TreeProp table.
void jmk3_chk_treecd(const TreeCanopy& tc, int msgunit, int& ierr);

// With the canopy on and mzg >= 0, every tree patch takes its tree's leaf temperature at the
// nodes 0..mzg of tsrf_tlyr (mpatch, 0:mzg); other patches keep theirs.
void jmk3_set_srftmp(const TreeCanopy& tc, const jmk_module_data::JmkData& jmk, int mpatch,
                     int npatch, int mzg, View<double, 2> tsrf_tlyr);

// The direct step. Clears beamout (mpatch); with the canopy on and the sun above the horizon it
// replaces dsun (direct short-wave on the sunlit part of every patch [W/m2]) by the direct
// short-wave reaching the patch past the crowns (the beam through the crowns on the shaded part,
// at most dshade), fills beamout with the unscattered beam leaving the crown face of every tree
// patch [W/m2], and leaves each tree's absorbed short-wave and the scattered light of its faces
// for the diffuse step. A failure ends with "(jmk3_module_trcnpy)(jmk3_sundir)" and ierr = 1.
void jmk3_sundir(TreeCanopy& tc, const TreeLinks& l, const StepGrid& grid, const SunDirection& sun,
                 View<const double, 1> dshade, View<double, 1> dsun, View<double, 1> beamout,
                 int& ierr);

// With the canopy on, the beam leaving the crowns in `values` becomes its intensity across the
// ray: min(c dnorm, value)/c with c = max(0, -(normal . sun)), 0 where c = 0.
void jmk_sun_incidence_limit(const jmk_module_data::JmkData& jmk, int npatch,
                             const SunDirection& sun, double dnorm, View<const double, 2> ptch_nvec,
                             View<double, 1> values);

// The diffuse and long-wave step, from the diffuse short-wave and the long-wave incident on every
// patch [W/m2]: the trees' new leaf temperatures and leaf exchange into the canopy state, the
// long-wave and short-wave leaving every tree patch into lw_out and sw_out (other patches keep
// theirs), and the line "min.&max. leaf-temp." on the canopy's log unit. A failure ends with
// "(jmk3_module_trcnpy)(jmk3_difrad)" and ierr = 1.
void jmk3_difrad(TreeCanopy& tc, const TreeLinks& l, View<const double, 1> sw_in,
                 View<const double, 1> lw_in, View<double, 1> lw_out, View<double, 1> sw_out,
                 int& ierr);

// Parts of the two steps, for the steps and their tests.

// Sizes the step's and the work's per-tree and per-patch arrays (kept when their sizes hold),
// sets the crown faces' areas and, with `clear`, clears the trees' radiation.
void init_proc(TreeCanopy& tc, const jmk_module_data::JmkData& jmk, int mpatch, bool clear,
               int& ierr);

// Column b (solar band b) of the trees' absorbed short-wave swtree (njmkal, 2).
inline View<double, 1> swtree_band(View<double, 2> swtree, int b) {
    return View<double, 1>(swtree.ptr(1, b),
                           detail::Layout<1>::make({Extent{1, swtree.ubound(0)}}));
}

// Face pairs (njmkal, 2) of the area-weighted mean of the per-patch `values` on every crown
// face, times the face's area (facearea, (njmkal, 3)). A failed exchange ends with
// "(jmk3_module_trcnpy)(set_bndcnd)".
void set_bndcnd(const TreeCanopy& tc, const TreeLinks& l, View<const double, 2> facearea,
                View<const double, 1> values, TreeScratch& scratch, View<double, 2> xpair,
                View<double, 2> ypair, View<double, 2> zpair, int& ierr);

// The band's direct-beam tables btrn (njmkal, 3, 3) and bsct (njmkal, 6, 3) of every tree for
// rays travelling along `ray`.
void jmk3_tree_direct(const TreeCanopy& tc, const jmk_module_data::JmkData& jmk, int band,
                      const std::array<double, 3>& ray, TreeScratch& scratch, View<double, 3> btrn,
                      View<double, 3> bsct);

// The band's diffuse tables trn (njmkal, 3), sct (njmkal, 3, 3), src (njmkal, 3) of every tree;
// the scratch's cnpyflg keeps each tree's kind (thin layer or crown box) for the step.
void jmk3_tree_diffuse(const TreeCanopy& tc, const jmk_module_data::JmkData& jmk, int band,
                       TreeScratch& scratch, View<double, 2> trn, View<double, 3> sct,
                       View<double, 2> src);

// The per-axis records of trees 1..n from the radiation arriving on the faces (the pairs) and
// the source density inside each box: entering through the lower face (1) and the upper face
// (6), leaving through the upper face (2) and the lower face (5); every row cleared first.
void jmk_flux6_assemble(int n, View<const double, 1> source, View<const double, 2> trn,
                        View<const double, 3> sct, View<const double, 2> src,
                        View<const double, 2> xpair, View<const double, 2> ypair,
                        View<const double, 2> zpair, View<double, 2> xrec, View<double, 2> yrec,
                        View<double, 2> zrec);

// The long-wave of the trees for their heat balance: what arrives on the faces (njmkal, 2) per
// axis [W], the band-3 tables trn, sct of every tree and its emission table emis
// (jmk3_face_emission).
struct TreeLongwave {
    View<const double, 2> xpair, ypair, zpair;
    View<const double, 2> trn;
    View<const double, 3> sct;
    View<const double, 2> emis;
};

// The leaf heat balance of every tree: a Newton iteration on the crown's net gain, from the
// short-wave absorbed per tree and band (swtree (njmkal, 2)), the long-wave `lw` and the air
// around the trees, on the leaf temperatures tleaf (njmkal; the start values in, the result
// out), with the leaf exchange of the last iteration in leafflx (njmkal, 2, 2). The leaves emit
// the black-body exitance of their temperature times the tree's emission table. Adds the
// long-wave leaving every face to lwface (njmkal, 6) and writes "%%% loop of heat balance in
// tree-canopy =" with the iteration count and the largest last change on the canopy's log unit.
// Without convergence in LOPHBL iterations the count is LOPHBL + 1 and "%%% warning -1-
// (jmk3_heat_balance)" goes to the console; a tree whose balance has no derivative keeps its
// temperature and counts as not converged.
void jmk3_heat_balance(const TreeCanopy& tc, const TreeLinks& l, const TreeLongwave& lw,
                       View<const double, 2> swtree, View<double, 1> tleaf, View<double, 2> lwface,
                       View<double, 3> leafflx, HeatBalanceWork& work, int& ierr);

// The range of the leaf temperatures of the trees with leaves over all processes, with the
// TreeIDs of the first trees holding them, on the canopy's log unit.
void jmk3_prt_leaftemp(const TreeCanopy& tc, const jmk_module_data::JmkData& jmk,
                       const ProcessData& pd);
void jmk3_prt_leaftemp_local(const jmk_module_data::JmkData& jmk, const ProcessData& pd);

} // namespace ut::jmk3_module_trcnpy
