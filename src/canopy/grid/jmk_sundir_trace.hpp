// A parallel beam of direct sun carried through a rectangular block of grid cells in one pass.
//
// The beam enters through the boundary faces that face the sun; every cell splits the beam it
// receives through its sun-side faces among its far faces with given fractions, and what leaves
// a cell enters its neighbours. Selected cells, the item cells (those holding canopy cells), are
// traced on a finer horizontal raster of ndiv x ndiv sub-columns of full cell height, whose
// sub-faces may be preset from outside (sunlit crown faces) before the pass. Besides the beam
// through every face, the sweep collects the radiation scattered out of every cell or sub-cell
// through each of its faces.
//
// Cells are visited by sweep planes: with the indices counted from the sun-side boundary of
// each axis, cell (i', j', k') lies in plane i' + j' + k', and all its upstream neighbours lie in
// the plane before, so one pass in ascending plane order sees every cell after those feeding it.
//
// Beam values are shares of a unit beam: the caller puts projected areas [m2] on the boundary
// faces and every beam of the results is in that unit.
//
// Face arrays span (0:nx, 0:ny, 0:nz): element (i, j, k) of the x array is the face between cells
// i and i+1 (index 0 the lower boundary face), likewise for y and z.
#pragma once

#include "common/array.hpp"

#include <array>

namespace ut {

// The extents (0:nx, 0:ny, 0:nz) of a face array of an nx x ny x nz block.
inline std::array<Extent, 3> sundir_face_extents(int nx, int ny, int nz) {
    return {Extent{0, nx}, Extent{0, ny}, Extent{0, nz}};
}

// Sub-face values below this mean "not set".
inline constexpr double jmk_sundir_unset = -1e-5;

// Fractions with which whole cells and the sub-cells of item cells split and scatter the beam
// they receive: pfrac (0:nx, 0:ny, 0:nz, 3, 3) and sfrac (ndiv, ndiv, nitem, 3, 3) the share
// entering through the face of axis c (last index) that leaves through the far face of axis e;
// pscat (0:nx, 0:ny, 0:nz, 6, 3) and sscat (ndiv, ndiv, nitem, 6, 3) the share scattered out
// through face r, r = 1..3 the sun-side faces of x, y, z and 4..6 their far faces.
struct SundirFractions {
    void resize(int nx, int ny, int nz, int ndiv, int nitem);
    Array<double, 5> pfrac, pscat, sfrac, sscat;
};

// The in/out arrays of a sweep through a block of nx x ny x nz cells with nitem item cells.
struct SundirSweep {
    void resize(int nx, int ny, int nz, int ndiv, int nitem);
    // Beam through every x, y, z face; on entry the sun-side boundary faces, the rest written
    // by the sweep before it is read.
    Array<double, 3> bx, by, bz;
    // Radiation scattered out of each whole cell (0:nx, 0:ny, 0:nz, 2): slot 1 through its upper
    // face, slot 2 through its lower face.
    Array<double, 4> sctx, scty, sctz;
    // Carries along the rows: the beam on the x face of row (j, k) in ndiv strips along y
    // (ndiv, ny, nz), on the y face of row (i, k) in strips along x (ndiv, nx, nz), on the z face
    // of column (i, j) in ndiv x ndiv sub-faces (ndiv, ndiv, nx, ny). On entry the beam arriving
    // at the sun-side boundary, on return the beam leaving through the far boundary.
    Array<double, 3> xstrip, ystrip;
    Array<double, 4> zstrip;
    // Beam through the sub-faces of each item cell: subx (0:ndiv, ndiv, nitem) position along x
    // (0 the cell's lower x face) and strip along y; suby (ndiv, 0:ndiv, nitem); subz (ndiv,
    // ndiv, 2, nitem), slot 1 the cell's lower z face. Values below jmk_sundir_unset are unset;
    // preset values are kept.
    Array<double, 3> subx, suby;
    Array<double, 4> subz;
    // Radiation scattered out of each sub-cell (ndiv, ndiv, nitem, 2), slot 1 upper face.
    Array<double, 4> subsctx, subscty, subsctz;
};

// The cells of an nx x ny x nz grid in sweep-plane order for rays travelling along the signs
// sx, sy, sz (+1 towards growing index): list (3, nx ny nz) holds (i, j, k) of the cells of
// plane 3, then plane 4, ..., each plane in the order k, j, i (i fastest); count(p) (p = 1..
// nx+ny+nz) is the position of the last cell of plane p (0 for planes 1 and 2), so that plane p
// is entries count(p-1)+1 .. count(p).
void jmk_sundir_order_planes(int nx, int ny, int nz, int sx, int sy, int sz, View<int, 1> count,
                             View<int, 2> list);

// One pass of the beam through the block. isign: direction of travel along x, y, z (+1 towards
// growing index, a zero component passed as +1). item (0:nx, 0:ny, 0:nz): item number 1..nitem
// of an item cell, below 1 for a whole cell. fx, fy, fz (0:nx, 0:ny, 0:nz): open-area fraction
// of every face; a face below 1e-20 stops the beam entering a cell through it (the beam leaving
// the upstream cell is still recorded on the face).
void jmk_sundir_trace(int nx, int ny, int nz, int nitem, int ndiv, const std::array<int, 3>& isign,
                      View<const int, 3> item, View<const double, 3> fx, View<const double, 3> fy,
                      View<const double, 3> fz, const SundirFractions& frac, SundirSweep& sweep);

// The whole-cell sweep: plane by plane, each cell splits the beam entering through its sun-side
// faces by pfrac (0:nx, 0:ny, 0:nz, 3, 3) and writes an exit face only while that face holds a
// negative value (a face holding zero or more keeps it); the scattered outputs sctx, scty, sctz
// (0:nx, 0:ny, 0:nz, 2) follow pscat (.., 6, 3). cap, the room per sweep plane, below
// min(nz nx, nz ny, nx ny) is an internal inconsistency: "### program error -1-
// (jmk_sundir_flux)" on standard output (copied to `log_unit`) and stop code 999.
void jmk_sundir_flux(int log_unit, int nx, int ny, int nz, int cap, const std::array<int, 3>& isign,
                     View<const double, 3> fx, View<const double, 3> fy, View<const double, 3> fz,
                     View<const double, 5> pfrac, View<const double, 5> pscat, View<double, 3> bx,
                     View<double, 3> by, View<double, 3> bz, View<double, 4> sctx,
                     View<double, 4> scty, View<double, 4> sctz);

} // namespace ut
