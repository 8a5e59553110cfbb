// Layered conduction of the surface model: one step of one-dimensional heat conduction through
// the layers of every layered patch. A patch is a column of nodes: node 0 the surface (its
// temperature set by the surface balance), nodes 1..n the layer centres, node n+1 the inner
// boundary (the room of a building surface, else a node behind an adiabatic bottom). Both
// boundary nodes are held during the step. The conductance tsrf_lyr_cond(j) couples nodes j and
// j+1; node j stores C(j) d(j) per unit area and receives the short-wave lyr_swabs(j) [W/m3]
// that the window step deposits in it.
//
// A patch whose explicit step would be unstable (largest (K(j-1) + K(j)) / (C(j) d(j)) times dt
// above 0.99) is advanced by backward Euler, the others explicitly. Arrays are (patch, layer),
// the patch index fastest, and all patches advance together.
#pragma once

#include "common/array.hpp"
#include "parallel/k3d_mpi.hpp"

namespace ut {

// Largest explicit stability number R dt for which a patch is advanced explicitly.
constexpr double explicit_limit = 0.99;

// Scheme of a patch in a step.
enum LayerScheme : int { scheme_none = 0, scheme_explicit = 1, scheme_implicit = 2 };

// Elimination arrays of the batched tridiagonal solver, (items, rows).
struct TridiagWork {
    Array<double, 2> e;
    Array<double, 2> f;
};

// Work arrays of the conduction step, sized at the first call.
struct Solid1dWork {
    Array<double, 2> flux;    // (mpatch, 0:mzg) heat flowing from node j+1 into node j [W/m2]
    Array<double, 1> rate;    // (mpatch) stability number R [1/s]
    Array<int, 1> scheme;     // (mpatch) LayerScheme
    Array<double, 2> a, b, c; // (mpatch, 1:mzg) lower, diagonal and upper coefficients
    Array<double, 2> rhs;     // (mpatch, 1:mzg) right-hand side, then the increments
    TridiagWork tridiag;
};

// Advances tsrf_tlyr (mpatch, 0:mzg) of the patches 1..npatch with ptch_solve > 0 by one step
// `dt` [s]; the arrays of layer data are those of the layer thermal data.
void tsrf_solid1d(double dt, int mzg, int mpatch, int npatch, View<const int, 1> ptch_solve,
                  View<const int, 1> tsrf_nlyr, View<const double, 2> tsrf_lyr_dz,
                  View<const double, 2> tsrf_lyr_rhoc, View<const double, 2> tsrf_lyr_cond,
                  View<const double, 2> lyr_swabs, View<double, 2> tsrf_tlyr, Solid1dWork& work);

// Solves, for every item i (1..mi) whose id(i) equals g, the tridiagonal system of rows 1..mr
// with lower a, diagonal b and upper c (Thomas algorithm without pivoting; a(i, 1) and
// c(i, mr) are not used); the solution replaces r. Other items keep their r. The rows are
// eliminated for all items together, the item index innermost.
void tsrf_solid1d_solve(int mi, int mr, int g, View<const int, 1> id, View<const double, 2> a,
                        View<const double, 2> b, View<const double, 2> c, View<double, 2> r,
                        TridiagWork& work);

// The daily measure of change of the layer temperatures: the largest, over the layered
// patches, of sqrt(sum (T - T_prev)^2 / sum T^2) over the surface and layer nodes 0..n (a
// patch whose sum of T^2 is 0 is left out; 0 without any), combined over processes; then
// tsrf_tlyr_prev takes all of tsrf_tlyr. The first call compares with the start value 0 and
// gives 1.
void tsrf_layer_resid(const ProcessData& pd, int npatch, View<const int, 1> tsrf_nlyr,
                      View<const int, 1> ptch_solve, View<const double, 2> tsrf_tlyr,
                      View<double, 2> tsrf_tlyr_prev, double& result);

} // namespace ut
