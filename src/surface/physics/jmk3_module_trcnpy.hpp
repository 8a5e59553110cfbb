// The tree canopy's part of the surface model's radiation step: the direct sun through the
// tree crowns (jmk3_sundir, then jmk_sun_incidence_limit) and the diffuse sky and long-wave
// radiation in the trees with their leaf heat balance (jmk3_difrad).
//
// The set-up jmk3_prep_init reads the canopy switch (group JMK_DATA); jmk3_set_srftmp hands the
// leaf temperatures of the trees to their tree patches in every step.
//
// This build does not hold tree crowns yet. With the canopy off (CALJMK false) the entries do
// what the canopy does when it is off: jmk3_sundir clears the transmitted sun of every patch
// and leaves the direct beam as it is, the other two change nothing. A run with the canopy on
// is refused by jmk3_sundir, the first of them in every step that calls them (the steps that
// exchange radiation between patch groups).
#pragma once

#include "canopy/jmk_module_data.hpp"
#include "common/array.hpp"

#include <array>

namespace ut::jmk3_module_trcnpy {

// The flow grid of the surface model's block, through which the canopy traces the sun: the
// cell counts and the grid tables (face coordinate, centre, width and centre distance per
// direction).
struct StepGrid {
    int mx = 0;
    int my = 0;
    int mz = 0;
    View<const double, 2> xgrd;
    View<const double, 2> ygrd;
    View<const double, 2> zgrd;
};

// Reads JMK_DATA (the canopy switch CALJMK) from the control unit, echoing it on `iunlog`. With
// the canopy off nothing more is read or built. The canopy on: "### error : data error",
// "caljmk =", "the tree canopy is not available in this build", "(jmk3_module_trcnpy)
// (jmk3_prep_init)" on the message unit and ierr = 1; so does a failed read of the group, after
// its report. The tree data unit and the grid are the canopy's when it is on.
void jmk3_prep_init(jmk_module_data::JmkData& jmk, int ctl_unit, int iunlog, int iunmsg,
                    int treedat_unit, const StepGrid& grid, int& ierr);

// With the canopy on every tree patch would take its tree's leaf temperature at all its nodes
// 0..mzg of tsrf_tlyr; off, nothing changes. Reached with the canopy on, which jmk3_prep_init
// refuses, it stops the run ("### program error -1- (jmk3_module_trcnpy)(jmk3_set_srftmp)" on
// standard output).
void jmk3_set_srftmp(const jmk_module_data::JmkData& jmk, int mpatch, int npatch, int mzg,
                     View<double, 2> tsrf_tlyr);

// Clears SunTrn(1..mpatch); with the canopy on it would replace rad_dir (the direct beam on the
// sunlit part of each patch) by the beam that reaches the patch past the crowns and fill
// SunTrn. The canopy on: "### error : data error", "caljmk =", "the tree canopy is not
// available in this build", "(jmk3_module_trcnpy)(jmk3_sundir)" on the message unit and
// ierr = 1.
void jmk3_sundir(const jmk_module_data::JmkData& jmk, int iunmsg, const StepGrid& grid,
                 const std::array<double, 3>& sun_vec, int mpatch, View<const double, 1> sun_frac,
                 View<const double, 1> shaded_direct, View<double, 1> rad_dir,
                 View<double, 1> SunTrn, int& ierr);

// With the canopy on it would turn the beam that leaves the crowns into its intensity across
// the ray; off, it changes nothing. Reached with the canopy on, which jmk3_sundir refuses
// before it, it stops the run ("### program error -1- (jmk3_module_trcnpy)
// (jmk_sun_incidence_limit)" on standard output).
void jmk_sun_incidence_limit(const jmk_module_data::JmkData& jmk, int npatch,
                             const std::array<double, 3>& sun_vec, double direct_normal,
                             View<const double, 2> ptch_nvec, View<double, 1> SunTrn);

// With the canopy on it would compute the radiation and leaf temperatures of the trees and
// write the outgoing long-wave and short-wave of the tree patches into the two radiosity
// arrays; off, it changes nothing. The canopy on: as jmk3_sundir, with
// "(jmk3_module_trcnpy)(jmk3_difrad)".
void jmk3_difrad(const jmk_module_data::JmkData& jmk, int iunmsg, View<const double, 1> rad_sw,
                 View<const double, 1> rad_lw, View<double, 1> lw_radiosity,
                 View<double, 1> sw_radiosity, int& ierr);

} // namespace ut::jmk3_module_trcnpy
