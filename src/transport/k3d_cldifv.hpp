// Viscous term of the three momentum equations on the staggered grid.
#pragma once

#include "boundary/base/bndcnd_table.hpp"
#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "common/prt_array.hpp"
#include "control/run_control.hpp"
#include "geometry/k3d_module_fv.hpp"

namespace ut {

// The stresses of one evaluation, kept for the whole run so that a step allocates nothing.
// Stresses span the cells and edges 0..m+1 of every direction; the shear stresses carry two
// slices: 1 for the control volume whose upper face (along the bounding direction) the edge
// is, 2 for the one whose lower face it is. Edge (i, j, k) of the xy family lies on x face i,
// y face j in layer k; yz edges on x cell i, y face j, z face k; xz edges on x face i, y cell
// j, z face k.
struct CldifvWork {
    CldifvWork() = default;
    CldifvWork(BlockExtents blk);

    // Normal stresses at the cell centres.
    Array<double, 3> sxx;
    Array<double, 3> syy;
    Array<double, 3> szz;
    // Shear stresses, per family the array seen by each of the two momenta it bounds:
    // txyu by the x momentum (bounding it in y), txyv by the y momentum (in x), and so on.
    Array<double, 4> txyu;
    Array<double, 4> txyv;
    Array<double, 4> tyzv;
    Array<double, 4> tyzw;
    Array<double, 4> txzu;
    Array<double, 4> txzw;
    // Wall record of one wall direction (extended grid x 6, see k3d_bcr_wallstress); during
    // the divergence of component c it holds the staggered fractions of c: the fraction of
    // c's own direction in component 6, the two cross fractions in components 1 and 2 in
    // x, y, z order.
    Array<double, 4> wstr;
};

// Receives, after the viscous term of momentum component c has been added, the stresses that
// bound its control volumes (the term budget takes them). work.wstr then holds the staggered
// fractions of c.
class CldifvBudget {
public:
    virtual ~CldifvBudget() = default;
    virtual void add_difv(int c, const CldifvWork& work) = 0;
};

// Adds the viscous term of the momentum components whose direction has ghost cells to rhsv
// (extended grid x 3, component c on the faces of direction c) over the interior faces
// 1..m; rhsv is never cleared and its lower domain faces (index 0) are not touched.
//
// The stress is the molecular strain-rate stress plus the linear eddy-viscosity stress with
// the isotropic part -(2/3)*r*k on the normal components, the latter corrected by the
// nonlinear stress and dropped where that correction would reverse its sign; normal stresses
// are weighted by the open fractions of the two faces of their cell, shear stresses lose the
// derivative taken across a closed face. At the faces of the boundary regions the wall stress
// of k3d_bcr_wallstress replaces the shear stress on the fluid side.
//
// r: density, level 1 used; uf, vf, wf: face velocities with valid ghost faces; mu: cell
// viscosity (molecular + eddy); wrkv: mu on the x, y, z faces; amu: molecular viscosity;
// amf: amu on the faces; ak: component 1 (k) used; snlk: nonlinear stress per unit density,
// components 1 (xx), 4 (yy), 6 (zz) used; snf: nonlinear shear on the faces (xy on x faces,
// yz on y faces, xz on z faces); fmf: "mkc" damping of the eddy viscosity on the faces,
// components 2 and 3 used. fv supplies the open fractions, tb the regions, ke the wall-law
// constants. budget may be null. idbgsw(15) > 0 lists rhsv ("dqdt/k3d_cldifv").
void k3d_cldifv(BlockExtents blk, View<const double, 2> xgrd, View<const double, 2> ygrd,
                View<const double, 2> zgrd, View<const double, 4> r, View<const double, 3> uf,
                View<const double, 3> vf, View<const double, 3> wf, View<const double, 3> mu,
                View<const double, 4> wrkv, View<const double, 3> amu, View<const double, 4> amf,
                View<const double, 4> ak, View<const double, 4> snlk, View<const double, 4> snf,
                View<const double, 4> fmf, View<double, 4> rhsv, const k3d_module_fv::FvData& fv,
                const BoundaryTable& tb, const KeConstants& ke, CldifvWork& work,
                CldifvBudget* budget, DebugSwitches dbg = {});

} // namespace ut
