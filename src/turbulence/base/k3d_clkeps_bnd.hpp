// Log-law wall functions at the sub-grid surfaces of the cells (the areas swlr of the fraction
// module: component 1 vertical surfaces, components 2 and 3 horizontal surfaces).
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "control/run_control.hpp"
#include "geometry/k3d_module_fv.hpp"
#include "parallel/k3d_list_cmmbnd.hpp"
#include "parallel/k3d_mpi.hpp"

#include <array>

namespace ut {

// Fixes k, epsilon and the wall-function energy k_w (ak components 1, 2, 3) in every interior
// cell that holds sub-grid surfaces, and sets iobsk = 0 there so that the k-epsilon update
// leaves the cell alone. Per surface kind the friction velocity follows from the tangential
// velocity, the wall distance and the k_w the cell held on entry; vertical surfaces add the
// buoyancy production gb (per unit eddy viscosity) to their shear production, clamped at 0.
// The results are the area-weighted means, floored at aklw (k, k_w) and aelw (epsilon).
// r is the density (first time level), amu the molecular viscosity, uc the cell velocity;
// snorm is a work field of 3 components over at least the interior cells (it receives the
// cells' unit normals). Cells without sub-grid surfaces are not touched.
void k3d_clkeps_bnd(BlockExtents blk, const k3d_module_fv::FvData& fv, const KeConstants& ke,
                    double aklw, double aelw, View<const double, 2> xgrd,
                    View<const double, 2> ygrd, View<const double, 2> zgrd, View<const double, 3> r,
                    View<const double, 3> amu, View<const double, 3> gb, View<const double, 4> uc,
                    View<double, 4> ak, View<int, 3> iobsk, View<double, 4> snorm);

// Adds the wall shear of the sub-grid surfaces to the three momenta: per interior cell the
// force opposite to the tangential velocity and its coefficient (fwall components 1..3 and 4,
// a work field of 4 components over the extended grid, ghost layers filled by the ghost-cell
// routine), then on every face i = 1..m of each direction with ghost cells (interior
// positions across it) dqdt += phi * F_d and diag += phi * F_4, F the width-weighted mean of
// the two cells and phi = gface / (centre distance * the two widths across the face).
// A direction of one cell gets no wall term. ak component 3 gives k_w; snorm is a work field
// as for k3d_clkeps_bnd. Without a sub-grid surface in any interior cell (swlr) nothing is
// added to the faces and snorm and fwall are neither written nor read.
void k3d_clvdt_bnd(BlockExtents blk, const k3d_module_fv::FvData& fv, const KeConstants& ke,
                   View<const double, 2> xgrd, View<const double, 2> ygrd,
                   View<const double, 2> zgrd, const k3d_module_fv::FaceFractions& gface,
                   View<const double, 3> r, View<const double, 3> amu, View<const double, 4> uc,
                   View<double, 4> dqdt, View<double, 4> diag, View<const double, 4> ak,
                   const std::array<int, 6>& bcdom, const ProcessData& pd,
                   const k3d_module_indcmm::ExchangeBoxes& indcmm, View<double, 4> snorm,
                   View<double, 4> fwall);

// Friction velocity of the log law u+ = A + ln(Re / u+) / kappa, Re = |y u / nu|, by Newton's
// method from u+ = 1: u becomes u / u+. Below Re = exp((1 - A) kappa) the law has no solution
// with u+ above 1 and u is returned unchanged. Not converging in 100 steps is a program error
// (stop 999).
void k3d_clustr(double& u, double y, double nu, double kappa, double a);

// Friction velocity in closed form with the velocity scale u_k = sqrt(sqrt(Cmu) k):
// u* = sqrt(|u_k u kappa / ln(y E u_k / nu)|), with the sign of u (0 where the logarithm is
// 0). A negative logarithm argument is a program error that aborts the run.
void k3d_clustr_ke(double& u, double y, double nu, double k, double kappa, double cmu, double e,
                   const ProcessData& pd);

} // namespace ut
