// Sun-direction drivers of the second grid canopy: the beam of one sun direction through a
// grid block with canopy for both solar bands, stored in the canopy exchange buffers; and a
// unit beam through a block of whole cells, reported on the block's boundary at a refined
// horizontal resolution, with the whole-cell sweep it uses.
#pragma once

#include "canopy/core/tsrf_module_jumoku.hpp"
#include "canopy/grid/grid_canopy.hpp"
#include "canopy/grid/jmk_sundir_trace.hpp"
#include "common/array.hpp"

#include <array>

namespace ut {

// Numbers the grid cells of the nx x ny x nz block that hold canopy cells of `jmk` (refined
// cells, ndiv sub-columns per grid cell) 1, 2, ... with k outermost and i fastest, in `item`
// (0:nx, 0:ny, 0:nz), which holds zeros on entry; canopy cells outside the block are passed
// over. Returns the number of such cells.
int jmk2_sundir_items(const jmk_module_data::JmkData& jmk, int ndiv, int nx, int ny, int nz,
                      Array<int, 3>& item);

// Runs a unit direct beam along `sundir` (a unit vector; isign its signs, +1 for a zero
// component) through the nx x ny x nz block with cell widths dx, dy, dz, open volume fractions
// vfrac and open-area fractions fx, fy, fz of the faces (all (0:nx, 0:ny, 0:nz)), for band 1
// and then band 2, at sub-column resolution (NDIV of the exchange buffers) in the grid cells
// holding canopy cells of the canopy state (its refined cells), and stores each band through
// store_sundir. The beam enters through the sun-side faces of the block: the projected area of
// each face. Listed crown faces (facelist, faceweight) are preset as the grid driver does.
void jmk2_sundir_main01(GridCanopy& cnp, tsrf_module_jumoku::TsrfJumoku& jmu, int nx, int ny,
                        int nz, const std::array<int, 3>& isign,
                        const std::array<double, 3>& sundir, View<const double, 1> dx,
                        View<const double, 1> dy, View<const double, 1> dz,
                        View<const double, 3> vfrac, View<const double, 3> fx,
                        View<const double, 3> fy, View<const double, 3> fz, int nface,
                        View<const int, 2> facelist, View<const double, 1> faceweight);

// Runs a unit beam through the block at whole-cell resolution and reports the beam on its
// boundary per refined strip: the block's cells split into e = nfx/nx refined widths rdx (nfx)
// along x and likewise rdy (nfy) along y, dz (nz) the cell heights. outx (0:nfy, 0:nk, 2): beam
// through the lower (1) and upper (2) x boundary per refined strip and layer 1..nk; outy
// (0:nfx, 0:nk, 2) the same for y; outz (0:nfx, 0:nfy): beam through the top face of layer nk
// per refined column; each strip or column takes an even share of its cell's face. Refined
// counts that are not one whole multiple of both nx and ny stop the program without a stop code
// ("### program error -1- (jmk2_sundir_main02)" on standard output, copied to `log_unit`).
void jmk2_sundir_main02(int log_unit, int nx, int ny, int nz, int nfx, int nfy, int nk,
                        const std::array<int, 3>& isign, const std::array<double, 3>& sundir,
                        View<const double, 1> rdx, View<const double, 1> rdy,
                        View<const double, 1> dz, View<const double, 3> vfrac,
                        View<const double, 3> fx, View<const double, 3> fy,
                        View<const double, 3> fz, View<double, 3> outx, View<double, 3> outy,
                        View<double, 2> outz);

} // namespace ut
