// Near-wall exchange factors of the temperature and species diffusion. In cells that hold
// wall surfaces of the first surface class the turbulent diffusion is raised by a factor that
// follows from a log-law estimate of the wall shear and the buoyancy term of the cell; every
// other cell keeps the factor 1.
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "common/prt_array.hpp"
#include "control/run_control.hpp"
#include "geometry/k3d_module_fv.hpp"
#include "parallel/k3d_list_cmmbnd.hpp"
#include "parallel/k3d_mpi.hpp"

#include <array>

namespace ut {

// Forms fwtt (temperature) and fwty (species) over the whole extended grid: 1.0 everywhere
// except in the interior cells with swlr(1) > 0, where
//   X = 2 + 0.4 gb / (cmu max(1e-10, gb + H)),  fwtt = max(1, prturb X),  fwty = max(1, scturb X)
// with H the wall term of the log law (friction velocity from component 3 of ak, speed along
// the wall from the cell velocity without its part along the horizontal surface normal, wall
// distance from the cell volume per surface amount). Ghost layers by k3d_bcg_scalar.
//  - fv: the fractions gmx, gmy, gmz and swlr of the fraction module;
//  - amu: molecular viscosity; r: density of the current level; ru, rv, rw: face momenta;
//  - gb: buoyancy term of every interior cell (k3d_clbuoy of the k-epsilon model, formed by
//    the caller from t, ys and pr);
//  - snorm_work: scratch of the extended grid x 3 owned by the caller (unit surface normals),
//    written only when some interior cell has a surface.
// A vanishing or negative friction velocity and a logarithm argument of 1 or less than or
// equal to 0 give H = 0 instead of a division by zero or the root of a negative number.
// idbgsw(13), the temperature step's switch, lists fwtt and fwty.
// Keeps no state; no failure path.
void kkk_clwet(BlockExtents blk, View<const double, 2> xgrd, View<const double, 2> ygrd,
               View<const double, 2> zgrd, const k3d_module_fv::FvData& fv,
               View<const double, 3> amu, View<const double, 3> r, View<const double, 3> ru,
               View<const double, 3> rv, View<const double, 3> rw, View<const double, 4> ak,
               View<const double, 3> gb, const KeConstants& ke, double prturb, double scturb,
               View<double, 3> fwtt, View<double, 3> fwty, View<double, 4> snorm_work,
               const std::array<int, 6>& bcdom, const ProcessData& pd,
               const k3d_module_indcmm::ExchangeBoxes& indcmm, DebugSwitches dbg = {});

} // namespace ut
