// The nonlinear k-epsilon model: from the velocity-gradient tensor, a factor fnlk on the eddy
// viscosity and the quadratic part snlk of the Reynolds stress, stored in the model's fields
// for the eddy viscosity, the shear production and the viscous term of momentum.
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "geometry/k3d_module_fv.hpp"
#include "parallel/k3d_list_cmmbnd.hpp"
#include "parallel/k3d_mpi.hpp"
#include "turbulence/base/nlk_module_data.hpp"

#include <array>

namespace ut {

// Work fields of nlk_stress over the extended grid, sized once per run.
struct NlkWork {
    Array<double, 3> u, v, w;
    Array<double, 4> uc; // cell velocity
    Array<double, 4> g;  // velocity gradient, then stress: component p + 3(q-1) holds (p, q)
    Array<double, 3> f;  // eddy-viscosity factor
    void create(BlockExtents blk);
};

// What nlk_stress reads besides its fields: Cmu, the open-area fractions and the ghost-cell
// services.
struct NlkContext {
    double cmu;
    const k3d_module_fv::FvData& fv;
    const std::array<int, 6>& bcdom;
    const ProcessData& pd;
    const k3d_module_indcmm::ExchangeBoxes& indcmm;
};

// One update of fnlk and snlk with the model on (NLKMDL = 1; nothing otherwise): the gradient
// tensor (nlk_clvgrd), the quadratic model (nlk_clcoef), the ghost layers of the tensor and
// the factor, then setfnlk. r: the current density; ak: k and eps.
void nlk_stress(BlockExtents blk, View<const double, 2> xgrd, View<const double, 2> ygrd,
                View<const double, 2> zgrd, View<const double, 3> r, View<const double, 3> ru,
                View<const double, 3> rv, View<const double, 3> rw, View<const double, 4> ak,
                NlkWork& work, const NlkContext& ctx, nlk_module_data::NlkData& nlk);

// Velocity-gradient tensor g (9 components) of the interior cells; ghost cells 0.
//  - face velocities with each cell's density weighted by its own width, ghost-filled; cell
//    velocities from the open-area weighted face momenta, ghost-filled;
//  - diagonal: the difference of the two face velocities over the cell width;
//  - off-diagonal: differences of the cell velocity across the two faces of the direction
//    of differentiation over the centre distances, averaged to the cell with the faces'
//    open-area fractions as weights (sum of weights at least tol).
// A direction of one cell contributes no gradient: every component differentiated along it
// is 0 and no cell or face beyond the grid is read.
void nlk_clvgrd(BlockExtents blk, double tol, View<const double, 2> xgrd,
                View<const double, 2> ygrd, View<const double, 2> zgrd, View<const double, 3> r,
                View<const double, 3> ru, View<const double, 3> rv, View<const double, 3> rw,
                View<double, 4> g, NlkWork& work, const NlkContext& ctx);

// The quadratic model on the interior cells: S = (G + G^T)/2, W = (G - G^T)/2, tau = k/eps,
// S* = tau sqrt(2 S:S), W* = tau sqrt(2 W:W), f = min(1, (2/3) / (cmu (1.25 + S* + 0.9 W*))),
// and g := (k^3/eps^2) [c1 (SS - tr(SS)/3 I) + c2 (SW - WS) + c3 (WW - tr(WW)/3 I)] with
// c1, c2, c3 = 7, -23, -15 over (1000 + S*^3).
void nlk_clcoef(BlockExtents blk, double cmu, View<const double, 4> ak, View<double, 4> g,
                View<double, 3> f);

// fnlk := f and snlk := T11, T21, T31, T22, T32, T33 of g over the whole extended grid.
void setfnlk(BlockExtents blk, View<const double, 4> g, View<const double, 3> f,
             nlk_module_data::NlkData& nlk);

} // namespace ut
