// What the droplets exchange with the flow.
//
// The per-step exchange arrays, over the extended grid, with a component index first 0:
//  - tmst(0): heat conductance between air and droplets [W/K]; tmst(1): the same weighted by
//    the droplet temperature [W];
//  - ymst(0): vapour conductance [kg/s]; ymst(1): the same weighted by the saturation
//    humidity at the droplet [kg/s];
//  - umst(0): drag conductance [kg/s]; umst(1..3): the same times the droplet velocity in
//    x, y, z [N].
// The air gains S1 - X S0 for its value X (temperature, humidity, velocity): every exchange
// is linear in the air value. The droplets exchange heat and vapour with the air temperature
// and humidity of the tracking step, which the temperature step changes before the heat hook
// applies the exchange: those air values are kept with the arrays (t_air, q_air), and the air
// gains S1 - X S0 with them, exactly what the droplets gave or took. The drag is applied
// implicitly, face by face. The tracking step opens the arrays (zeroed), keeps the air values,
// fills the arrays and turns them into rates; the heat hook applies and closes tmst and ymst,
// the momentum hook umst, in the same flow step. The storage is created at the first opening
// and kept for the run; closed arrays count as absent.
//
// The deposit store: the water mass [kg] that droplets left in closed cells, created and
// zeroed once at set-up and kept for the whole run (it is not part of the mist restart file).
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "mist/mst_maps.hpp"

namespace ut {

struct MstExchange {
    Array<double, 4> tmst; // components 0..1
    Array<double, 4> ymst; // components 0..1
    Array<double, 4> umst; // components 0..3
    bool ty_open = false;  // tmst and ymst hold the exchange of the current step
    bool uvw_open = false; // umst holds the exchange of the current step
    // The air temperature and humidity the droplets exchanged with in the current step.
    Array<double, 3> t_air;
    Array<double, 3> q_air;
    Array<double, 3> mst_deposit;
    Array<double, 3> work; // one cell field of the interaction routines
};

// The face value of a cell quantity: the a- and b-weighted mean of r and s, (a r + b s)/(a + b)
// (with the cell widths as weights, the width-weighted mean of the two cells of a face).
inline double mst_wavg(double a, double b, double r, double s) {
    return (a * r + b * s) / (a + b);
}

// Opens the exchange arrays of a step, zeroed (closing any left open).
void mst_alloc_exch(BlockExtents blk, MstExchange& ex);

// Keeps the air temperature t and humidity ys(.,2) (extended grid) that the droplets of the step
// exchange heat and vapour with.
void mst_exch_air(View<const double, 3> t, View<const double, 4> ys, MstExchange& ex);

// Close tmst and ymst, and umst.
void mst_free_exch_ty(MstExchange& ex);
void mst_free_exch_uvw(MstExchange& ex);

// Components 1..3 of umst, the droplet momentum, as a three-component field.
View<double, 4> umst_velocity(MstExchange& ex);

// Adds the heat and vapour exchange to the air just advanced by the temperature and species
// step, per fluid interior cell (iobs > 0), as the droplets exchanged it with the kept air
// values t_air and q_air: with the air mass per step M = dx dy dz r(.,1) max(1e-20, gmc)/dt and
// cp = acps(.,1) ys(.,1) + acps(.,2) ys(.,2) (the mass fractions before the update),
//     t  <- t + (tmst(1) - t_air tmst(0))/(cp M),
//     q  <- q + (ymst(1) - q_air ymst(0))/M, limited to [0, 1], ys(.,2) = q, ys(.,1) = 1 - q;
// then closes tmst and ymst and fills the ghost cells of t and ys. The droplets need the two
// species dry air and water vapour: ns other than 2 writes "### program error -1-
// (mst_intrct_ty)" to standard output and stops. Nothing happens when the arrays are closed.
void mst_intrct_ty(BlockExtents blk, int ns, double dt, View<const double, 2> xgrd,
                   View<const double, 2> ygrd, View<const double, 2> zgrd, View<const int, 3> iobs,
                   View<const double, 4> r, View<const double, 4> acps, View<double, 3> t,
                   View<double, 4> ys, const MstGeometry& geo, MstExchange& ex);

// Applies the drag to the face momenta just predicted by the momentum step, by backward Euler
// per face whose slit mask is open: the two cells of the face contribute their whole
// conductances and open volumes V = max(1e-20, gmc) dx dy dz, with the face density the
// width-weighted mean of theirs,
//     ru <- ru + (umst(i,1) + umst(i+1,1) - a ru)/((V(i) + V(i+1))/dt + a),
//     a = (umst(i,0) + umst(i+1,0))/rho_f,
// likewise rv and rw; then closes umst and fills the ghost faces. In a direction of one cell
// the face's two cells are the cell itself. Nothing happens when umst is closed (a step
// without a mist step).
void mst_intrct_uvw(BlockExtents blk, double dt, View<const double, 2> xgrd,
                    View<const double, 2> ygrd, View<const double, 2> zgrd, View<const double, 4> r,
                    View<double, 3> ru, View<double, 3> rv, View<double, 3> rw,
                    const MstGeometry& geo, MstExchange& ex);

// Creates the deposit store over the extended grid, zeroed; a store that exists keeps its water.
void mst_alloc_deposit(BlockExtents blk, MstExchange& ex);

// Adds the water masses [kg] of `field` (extended grid) to the deposit store.
void mst_deposit_add(BlockExtents blk, View<const double, 3> field, MstExchange& ex);

// Releases deposited water with the time constant delt_adhes [s]: rate [kg/s] =
// store/max(delt_adhes, dt) in every cell of the extended grid, and the store loses rate dt.
void mst_deposit_release(BlockExtents blk, double dt, double delt_adhes, View<double, 3> rate,
                         MstExchange& ex);

// Adds a vapour exchange (extended grid x 2: conductance [kg/s], conductance times the
// saturation humidity [kg/s]) to ymst(0) and ymst(1).
void mst_exch_add(BlockExtents blk, View<const double, 4> field, MstExchange& ex);

// Lists on `unit` the smallest and largest conductance-weighted mean droplet velocity
// (umst(c)/umst(0)) and temperature (tmst(1)/tmst(0)) over the interior cells that hold
// droplets, each with the cell where it first occurs: four lines "%%% min./max. umst =",
// "vmst", "wmst", "tmst" (a20, 1p2e13.5, 6i5). Without such a cell the values stay 1e20 and
// -1e20. Nothing in the run calls it.
void mst_print_exch_minmax(int unit, BlockExtents blk, const MstExchange& ex);

// The same listing on the run log.
void mst_print_exch(int iunlog, BlockExtents blk, const MstExchange& ex);

} // namespace ut
