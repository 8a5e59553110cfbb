// The radiation step of the surface model: once per step, after the sun vector and the sun and
// sky radiation of the step are known, every patch gets the incident short-wave and long-wave
// irradiance that its surface energy balance needs, and the weight of its own long-wave
// emission.
//
// With radiation exchanged between patch groups (LCRADL or LCRADS >= 1) the direct beam is
// split into a sunlit and a shaded part by the sunlit fraction of each patch, the tree canopy
// takes the beam through the crowns, and the reflection passes add what other groups reflect
// and emit (long-wave and/or short-wave). With both exchanges on the canopy then computes the
// diffuse and long-wave radiation in the trees; otherwise the simple leaf layers give the
// radiation of the patches below them, and a kind of radiation without exchange is the sun and
// sky on the bare patch (scaled by its sky factor).
//
// The emission weight is the sky factor on entry. After a long-wave exchange it is 1.0 for every
// patch, the irradiance then holding everything the patch sees. Short-wave radiation without
// its own exchange, when the long-wave is exchanged, takes that weight too: every patch
// receives the full diffuse sky radiation, which stands in for the reflected light that no
// exchange computes, and, unless it is a tree patch, the direct beam.
#pragma once

#include "bookkeeping/acpuct.hpp"
#include "canopy/core/jmk_module_data.hpp"
#include "canopy/core/jmk_module_debug.hpp"
#include "canopy/core/jmk_module_htrans.hpp"
#include "canopy/core/tsrf_module_jumoku.hpp"
#include "canopy/trees/jmk3_module_trcnpy.hpp"
#include "common/array.hpp"
#include "surface/comm/tsrf_comm.hpp"
#include "surface/data/tsrf_module_data.hpp"
#include "surface/data/tsrf_module_patch.hpp"
#include "surface/data/tsrf_module_srfprp.hpp"
#include "surface/physics/tsrf_cal_radref.hpp"
#include "surface/series/tsrf_module_raddat.hpp"

#include <array>

namespace ut {

// The sun and sky of the step.
struct StepSun {
    std::array<double, 3> sun_vec{}; // unit vector towards the sun (x east, y north, z up)
    std::array<double, 3> sun_rad{}; // direct normal, diffuse horizontal, sky long-wave [W/m2]
    View<const double, 1> sun_frac;  // sunlit fraction of every patch, 0..1
};

// The canopy that the radiation step calls: the canopy state, the leaf heat transfer (of the
// simple leaf layers and of the trees) with its diagnostic store, the canopy's exchange buffers
// (the air around the trees) and the tree canopy.
struct RadCanopy {
    jmk_module_data::JmkData& jmk;
    const jmk_module_htrans::JmkHtrans& ht;
    jmk_module_debug::JmkDebug& dbg;
    const tsrf_module_jumoku::TsrfJumoku& jumoku;
    jmk3_module_trcnpy::TreeCanopy& trees;
};

// Work arrays of the radiation step, sized at the first call for the patch count.
struct RadAdminWork {
    Array<double, 1> shaded_direct; // direct beam on the shaded part of each patch [W/m2]
    Array<double, 1> lw_emit;       // long-wave emission of each patch
    Array<double, 1> sw_emit;       // short-wave given off by each tree patch
    Array<double, 1> lw_bare;       // long-wave and short-wave of the leaf-layer branch
    Array<double, 1> sw_bare;
    Array<double, 1> sw_absorb; // 1 - albedo of each surface-property row
    RadrefWork radref;
};

// For m = 1..npatch with c = max(0, n . s): rad_dir = c direct sun_frac, shaded = (1 - sun_frac)
// c direct, sw_out = sky diffuse, lw_out = sky sky-long-wave.
void tsrf_set_sunpatch(const std::array<double, 3>& sun_vec, const std::array<double, 3>& sun_rad,
                       int npatch, View<const double, 2> ptch_nvec, View<const double, 1> sun_frac,
                       View<const double, 1> sky, View<double, 1> lw_out, View<double, 1> sw_out,
                       View<double, 1> rad_dir, View<double, 1> shaded);

// to(m) += from(m) for every patch m = 1..npatch of type 1, 3, 4, 5 or 7 (tree patches and
// fully reflecting surfaces get nothing).
void tsrf_add_radflux(int npatch, View<const int, 1> type, View<const double, 1> from,
                      View<double, 1> to);

// The radiation step. In: the emission weight `wemit` holds the sky factor of every patch; out:
// the emission weight, rad_lw and rad_sw (incident long-wave and short-wave [W/m2]) and rad_dir
// (direct short-wave on the sunlit part) of every patch; the radiosities and SunTrn of `rd` are
// updated. A failed canopy call or reflection pass ends with "(rad_admin)" on the message unit
// and ierr = 1.
void rad_admin(const jmk3_module_trcnpy::StepGrid& grid, const StepSun& sun,
               const tsrf_module_patch::PatchTable& patch,
               const tsrf_module_srfprp::SurfPropTable& srfprp, const tsrf_module_data::TsrfData& d,
               tsrf_module_raddat::Raddat& rd, const PatchComm& comm, const RadCanopy& canopy,
               AcpuctTable& cpu, RadAdminWork& work, View<double, 1> wemit, View<double, 1> rad_lw,
               View<double, 1> rad_sw, View<double, 1> rad_dir, int& ierr);

} // namespace ut
