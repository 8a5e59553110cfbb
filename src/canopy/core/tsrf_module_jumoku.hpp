// The buffers through which the surface-temperature model and the canopy routines hand data to
// each other: the sub-division of the canopy grid, the cell widths of that grid, the direct
// beam of the last sun-direction sweep per canopy cell and grid face, the direct-beam face
// radiation that the second grid canopy's radiation step leaves for its heat balance, and the
// air state around every canopy element.
//
// The second grid canopy works on the grid of the surface model with every x and y cell split
// into NDIV equal parts; its canopy cell (i, j, k) lies in grid cell ((i-1)/NDIV + 1,
// (j-1)/NDIV + 1, k) at sub-position i - ((i-1)/NDIV) NDIV along x (likewise along y).
//
// Beam values of the sun-direction buffers are projected areas [m2] of a unit direct beam.
// Side index s: 1 the upper face of a cell along the axis, 2 the lower; band index b: the two
// solar bands.
#pragma once

#include "canopy/core/jmk_module_data.hpp"
#include "common/array.hpp"

namespace ut::tsrf_module_jumoku {

struct TsrfJumoku {
    int NDIV = 1;         // sub-cells per grid cell along x and along y
    int NSKIP_SUNDIR = 1; // surface steps between recomputations of the sun-direction buffers
    int jmk_nzgrid = 1;   // levels of the second grid canopy's grid

    // Cell widths of the canopy grid [m]: grid cells (mx, my, mz) and sub-cells (mx NDIV,
    // my NDIV); the levels are not divided.
    Array<double, 1> jmk_gdx, jmk_gdy, jmk_gdz, jmk_sdx, jmk_sdy;

    // (njmkal, 2, 2) per canopy cell, side and band: the direct beam through its x, y, z face,
    // and the beam scattered inside the cell that leaves through that face.
    Array<double, 3> jmk_beamx, jmk_beamy, jmk_beamz;
    Array<double, 3> jmk_scatx, jmk_scaty, jmk_scatz;
    // (0:nx, 0:ny, 0:nz, 2) the direct beam through every x, y, z face of the grid per band.
    Array<double, 4> jmk_gbeamx, jmk_gbeamy, jmk_gbeamz;

    // (njmkdmal, 2, 3, 2) the direct-beam power of band b leaving domain cell m through its face
    // of side s of axis a, as one component of the canopy's face radiation.
    Array<double, 4> jmk_flux;

    // (4, njmkal) air around canopy element n: pressure [Pa], temperature [K], specific
    // humidity [kg/kg], wind speed [m/s].
    Array<double, 2> jmk_tqair;
};

// Reads TSRF_JUMOKU (NDIV, NSKIP_SUNDIR) from the control file on `ctl_unit` after a rewind.
// An absent group keeps the defaults and echoes nothing; a present one is echoed on
// `echo_unit`, its read status reported on `msg_unit` ("tsrf_jumoku"), then NDIV > 0 and
// NSKIP_SUNDIR > 0 are checked in this order. A failure ends with
// "(tsrf_module_jumoku)(inputdata)" and ierr = 1.
void inputdata(TsrfJumoku& jmu, int ctl_unit, int echo_unit, int msg_unit, int& ierr);

// Keeps the cell widths of the grid tables (rows 1..n of the third column) and the sub-cell
// widths along x and y. A width <= 0 stops the program without a stop code ("### program
// error -1- (tsrf_module_jumoku)(set_grid)" on standard output, copied to `log_unit`).
void set_grid(TsrfJumoku& jmu, int log_unit, int mx, int my, int mz, View<const double, 2> xgrd,
              View<const double, 2> ygrd, View<const double, 2> zgrd);

// Makes sure the sun-direction buffers exist for the canopy's elements and a block of nx x ny x
// nz grid cells (made anew when missing or of other extents) and clears them, both bands.
void alloc_sundir(TsrfJumoku& jmu, const jmk_module_data::JmkData& jmk, int nx, int ny, int nz);

// Stores band 1 or 2 of a sun-direction sweep through a block of nx x ny x nz grid cells: the
// beams of the sub-faces of every canopy cell, the beam scattered out of it, and the beam through
// every grid face. `item` (0:nx, 0:ny, 0:nz) numbers the grid cells holding canopy cells;
// subx (0:NDIV, NDIV, nitem), suby (NDIV, 0:NDIV, nitem), subz (NDIV, NDIV, 2, nitem; slot 1 the
// lower face) hold the sub-face beams, subsctx.. (NDIV, NDIV, nitem, 2; slot 1 the upper face)
// the scattered beams, bx, by, bz (0:nx, 0:ny, 0:nz) the face beams. The buffers are made, and
// cleared, when they are missing or their sizes differ from the canopy's and the block's.
// Another band, or a canopy cell outside the block or outside the numbered grid cells, is an
// internal inconsistency: a program error on standard output (copied to the canopy's message
// unit) and stop code 999.
void store_sundir(TsrfJumoku& jmu, const jmk_module_data::JmkData& jmk, int nx, int ny, int nz,
                  int nitem, int band, View<const int, 3> item, View<const double, 3> subx,
                  View<const double, 3> suby, View<const double, 4> subz,
                  View<const double, 4> subsctx, View<const double, 4> subscty,
                  View<const double, 4> subsctz, View<const double, 3> bx, View<const double, 3> by,
                  View<const double, 3> bz);

// Keeps the face lists lx, ly, lz (njmkdmal, 2) of the domain cells as band 1 or 2 of the
// direct-beam face radiation; the store is made and cleared when missing or of another size.
// Another band stops the program without a stop code.
void storeflux(TsrfJumoku& jmu, const jmk_module_data::JmkData& jmk, int band,
               View<const double, 2> lx, View<const double, 2> ly, View<const double, 2> lz);

// The face lists of band 1 or 2 as storeflux kept them; zeros when nothing is kept for this
// canopy. Another band stops the program without a stop code.
void setflux(const TsrfJumoku& jmu, const jmk_module_data::JmkData& jmk, int band,
             View<double, 2> lx, View<double, 2> ly, View<double, 2> lz);

// Keeps tq (4, nal) as the air state of the canopy elements; nothing when nel < 1. An
// allocation failure writes "### error : allocation failed" and "(tsrf_module_jumoku)
// (storetqair)" on `msg_unit` and sets ierr = 1.
void storetqair(TsrfJumoku& jmu, int msg_unit, int nal, int nel, View<const double, 2> tq,
                int& ierr);

} // namespace ut::tsrf_module_jumoku
