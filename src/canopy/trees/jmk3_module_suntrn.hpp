// Sun transmission between the tree crowns and the patch groups. The direct beam that leaves a
// crown through one of its faces falls on the surfaces that face sees: ground, walls, other
// crowns. The module works on the patch groups of the view-factor data (a group of tree patches
// is part of one face of one crown box):
//
//   lists (built once)      the groups of tree patches and every group they see (lgrp), and
//                           the view-factor pairs whose source group holds tree patches (ltrvf);
//   geometry (built once)   area, mean normal, centre and bounding box of every listed group,
//                           the tree and face of a tree group; ltrvf ordered by decreasing view
//                           factor, without pairs of a group of no area;
//   coefficients (per step) for the current sun, the share of a crown face's area whose exit
//                           beam lands on each group it sees, handed out by decreasing view
//                           factor until the face's area is used up;
//   transfer (per pass)     the beam through every crown box, and the flux density that lands on
//                           every patch from the crowns.
//
// The module is idle for the whole run when the surface model exchanges no radiation between
// patch groups (lsuntrn = 0).
#pragma once

#include "canopy/trees/sun_direction.hpp"
#include "common/array.hpp"
#include "surface/comm/tsrf_comm.hpp"
#include "surface/data/tsrf_module_patch.hpp"
#include "surface/series/tsrf_module_raddat.hpp"

#include <array>

namespace ut::jmk3_module_suntrn {

// Work arrays of the per-step routines, sized at their first use.
struct SuntrnWork {
    Array<int, 1> grp_pos;     // (npg_ext) position in lgrp of every group, 0 when not listed
    Array<double, 1> shd_sum;  // (mgrp) area of each group handed out so far [m2]
    Array<double, 1> shd_pair; // (mltrvf) area handed out to each ltrvf entry [m2]
    Array<double, 2> ffd;      // (njmkal, 6) beam flux density leaving each crown face [W/m2]
    Array<double, 1> gpow;     // (npg_ext) power leaving each group [W]
    Array<double, 1> gland;    // (npg_ext) power, then flux density, arriving at each group
    Array<double, 1> gdens;    // (npg_ext) flux density leaving each group [W/m2]
};

struct Suntrn {
    int lsuntrn = 0;         // 1 when radiation is exchanged between patch groups
    bool lists_made = false; // init_suntrn has run
    bool geom_made = false;  // calc_suntrn_geom has run

    Array<int, 1> lgrp; // (mgrp) listed groups, ascending, entries 1..ngrp
    int ngrp = 0;
    int mgrp = 1;
    Array<int, 1> ltrvf; // (mltrvf) pairs (into vf_pair) from groups of tree patches
    int nltrvf = 0;
    int mltrvf = 1;

    // Per listed group (position 1..mgrp).
    Array<double, 1> grp_area; // total area of its patches of positive area [m2]
    Array<double, 2> grp_nvec; // (3, mgrp) unit mean outward normal
    Array<double, 2> grp_cntr; // (3, mgrp) area-weighted centre [m]
    Array<double, 2> grp_bbox; // (6, mgrp) x, y, z min then x, y, z max [m]
    Array<int, 2> grp_tree;    // (2, mgrp) tree and crown face of a tree group; tree 0 else

    // Coefficients of the current sun: pair coef_pair(i) carries the share coef_frac(i) of the
    // source group's area.
    int ncoef = 0;
    Array<int, 1> coef_pair;
    Array<double, 1> coef_frac;

    SuntrnWork work;
};

// What the module reads of the surface model and the tree structure.
struct SuntrnInput {
    const tsrf_module_patch::PatchTable& patch;
    const tsrf_module_raddat::Raddat& rd;
    const PatchComm& comm;
    View<const int, 1> jmk_patch2tree; // (mpatch) tree of each tree patch
    View<const double, 2> abc0;        // (3, trees) crown box edges [m]
    int NDIV;                          // sub-cells per grid cell in x and y
    int njmk;                          // trees
    int njmkal;                        // rows of the per-tree arrays
    int msgunit;                       // the canopy's message unit
};

// Groups known to this process (own and received) and the length of every array indexed by
// group number.
inline int npg_all(const tsrf_module_raddat::Raddat& rd) {
    return rd.npg_ext;
}
inline int npg_len(const tsrf_module_raddat::Raddat& rd) {
    return rd.npg_ext > 1 ? rd.npg_ext : 1;
}

// One-time set-up of the lists: on the first call only, decides lsuntrn and, when it is 1,
// builds the lists. Later calls return at once with ierr = 0. A failure ends with
// "(jmk3_module_suntrn)(init_suntrn)" and ierr = 1 and is not tried again.
void init_suntrn(Suntrn& st, const SuntrnInput& in, int& ierr);

// Builds lgrp and ltrvf. A failed exchange ends with "(jmk3_module_suntrn)(make_list)".
void make_list(Suntrn& st, const SuntrnInput& in, int& ierr);

// Keeps the two lists at their lengths mltrvf and mgrp.
void jmk3_suntrn_shrink_lists(Suntrn& st);

// pos(1..npg_len) = 0, then pos(lgrp(k)) = k for k = 1..ngrp.
void jmk3_suntrn_inverse_index(const Suntrn& st, View<int, 1> pos);

// The group geometry, once per run at its first call (nothing when lsuntrn = 0), then the
// ordered ltrvf. A group holding tree patches of two trees, or tree and other patches, or two
// faces of one tree, is a data error of the TreePatch data. Failures end with
// "(jmk3_module_suntrn)(calc_suntrn_geom)" and ierr = 1.
void calc_suntrn_geom(Suntrn& st, const SuntrnInput& in, int mx, int my, int mz,
                      View<const double, 2> xgrd, View<const double, 2> ygrd,
                      View<const double, 2> zgrd, int& ierr);

// Keeps the ltrvf entries whose two groups have area and orders them by decreasing view factor
// with a breadth-first range partition (entries of equal view factor in the order it leaves
// them). A partition that cannot split (view factors that are not numbers) stops the program.
void reordr_ltrvf_quick(Suntrn& st, const SuntrnInput& in);

// The same filter with a plain exchange ordering.
void jmk3_suntrn_reorder_simple(Suntrn& st, const SuntrnInput& in);

// The coefficients of the current sun.
void calc_suntrn_coef(Suntrn& st, const SuntrnInput& in, const SunDirection& sun, int& ierr);

// Makes room for n coefficients; n < 1 drops the coefficients (ncoef = 0).
void jmk3_suntrn_alloc_coef(Suntrn& st, int n);

// A plane face or group as the shadow sees it: centre, unit normal and half sizes of its
// bounding box [m].
struct GroupShape {
    std::array<double, 3> cntr{};
    std::array<double, 3> nvec{};
    std::array<double, 3> half{};
};

// The area [m2] of crown face `face` whose exit rays land on group `other` of area `area2`:
// the largest parallelogram of `other` in its plane within its box, projected along the rays
// into the plane of the face and clipped against the face's rectangle, scaled by the share of
// the parallelogram that the group's patches cover. 0 when the rays do not leave through the
// face or do not fall on the front of `other`, or when `other` is too far.
double jmk3_box_shadow(const SunDirection& sun, const GroupShape& face, const GroupShape& other,
                       double area2);

// Area of the intersection of the rectangle of half sizes hrect centred at the origin (sides
// along the axes) with the convex quadrilateral of the corners quad, in order around it.
double jmk3_clip_area(const std::array<double, 2>& hrect,
                      const std::array<std::array<double, 2>, 4>& quad);

// The beam through every crown box 1..n: from the beam entering through the sun-side face of
// each axis (the upper face where isgn = -1, the lower one otherwise) in xpair, ypair, zpair,
// the unscattered beam leaving through the far face of each axis (written into the far
// component of the pairs) and the scattered light leaving through every face (xscat, yscat,
// zscat: component 1 the upper face, 2 the lower).
void jmk3_face_transfer(int n, const std::array<int, 3>& isgn, View<const double, 3> btrn,
                        View<const double, 3> bsct, View<double, 2> xpair, View<double, 2> ypair,
                        View<double, 2> zpair, View<double, 2> xscat, View<double, 2> yscat,
                        View<double, 2> zscat);

// The beam leaving the crowns' exit faces (farea (njmkal, 3) the face areas [m2]) handed along
// the coefficients: ptrans(p) the flux density arriving at patch p from the crowns, at most
// pbound(p); beamout(p) the flux density leaving the crown face that patch p lies on (0 for
// other patches). A failed exchange ends with "(jmk3_module_suntrn)(calc_suntrn_flux)".
void calc_suntrn_flux(Suntrn& st, const SuntrnInput& in, const SunDirection& sun,
                      View<const double, 2> farea, View<const double, 2> xpair,
                      View<const double, 2> ypair, View<const double, 2> zpair,
                      View<const double, 1> pbound, View<double, 1> ptrans, View<double, 1> beamout,
                      int& ierr);

} // namespace ut::jmk3_module_suntrn
