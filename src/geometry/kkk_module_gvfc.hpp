// Diffusion factors of partly open faces. Between two cells whose open volume fractions
// differ, the diffusive flux of temperature and mass fractions through their common face is
// enlarged by a factor of at least 1. The factors are computed once from the fractions and
// read-only afterwards.
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "common/messages.hpp"
#include "common/prt_array.hpp"

namespace ut::kkk_module_gvfc {

// Constant factor of the denominator of the face factor; nothing changes it.
inline constexpr double rgmfac = 1.0;

// Module data: one factor per face over the extended grid, indexed like gmx, gmy, gmz
// (rgmx(i,j,k) belongs to the x face between cells (i,j,k) and (i+1,j,k)). Every value is at
// least 1.0, and exactly 1.0 where no factor is computed (ghost faces beyond the computed
// ranges and every face of a single-cell direction). After release_unit_factors an empty field
// stands for 1.0 on every face.
struct GvfcData {
    Array<double, 3> rgmx;
    Array<double, 3> rgmy;
    Array<double, 3> rgmz;
    bool setrgmxyz_done = false; // the factors have been computed
};

// Factor of a face with open-area fraction g between a lower cell of open volume fraction p
// and an upper cell of open volume fraction q. The face caps both volume fractions
// (a = min(p, g), b = min(q, g)); for a + b > 0 the factor is a/b + b/a - 1, never below 1.
double face_factor(double p, double q, double g);

// Allocates rgmx, rgmy, rgmz over the extended grid and fills them from the open volume
// fractions gmc and the face fractions gmx, gmy, gmz: faces 0..m along a direction with
// ghost layers, interior rows along the other two; 1.0 elsewhere. log.iunlog is not used.
// ierr = 0; when an allocation fails, "### error : allocation failed" and
// "(kkk_module_gvfc)(setrgmxyz)" go to log.iunmsg and ierr = 1. A second call is a program
// error: one line on standard output and stop code 999. The first debug switch lists the
// factors.
void setrgmxyz(const LogUnits& log, BlockExtents blk, View<const double, 3> gmc,
               View<const double, 3> gmx, View<const double, 3> gmy, View<const double, 3> gmz,
               GvfcData& gvfc, DebugSwitches dbg, int& ierr);

// Gives back the storage of each of rgmx, rgmy, rgmz that holds 1.0 on every face (size zero
// afterwards): its readers take 1.0.
void release_unit_factors(GvfcData& gvfc);

} // namespace ut::kkk_module_gvfc

namespace ut {

// Sets up the diffusion factors once in the input phase of the flow run, from the fractions
// of k3d_module_fv. The number of species `ns` is not read. On failure "(kkk_setsome)" is
// added on log.iunmsg and ierr = 1; otherwise ierr = 0.
void kkk_setsome(BlockExtents blk, int ns, const LogUnits& log, View<const double, 3> gmc,
                 View<const double, 3> gmx, View<const double, 3> gmy, View<const double, 3> gmz,
                 kkk_module_gvfc::GvfcData& gvfc, DebugSwitches dbg, int& ierr);

} // namespace ut
