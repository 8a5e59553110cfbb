// Direct sun of a grid canopy for the surface patches. The canopy cells lie on the canopy grid,
// which splits every flow cell into NDIV x NDIV columns and keeps its levels; the tree patches
// (type 2) are the faces between canopy sub-cells and empty sub-cells, each in the empty
// sub-cell outside its face.
//
// Every NSKIP_SUNDIR-th step (in units of the step length) the beam of the two solar bands is
// traced through the open fractions of the flow grid and through the canopy, after the tree
// patches and the canopy cells have been checked against each other, and kept in the canopy's
// sun-direction buffers. Every call with the sun up turns the buffers into a direct-beam
// intensity per flow cell and raises the direct solar value of every patch but the tree patches
// to at least what its cell's beam delivers onto the patch plane.
#pragma once

#include "canopy/core/tsrf_module_jumoku.hpp"
#include "canopy/grid/grid_canopy.hpp"
#include "common/array.hpp"

#include <array>

namespace ut {

// The flow grid of the block: interior cells mx x my x mz with ghost widths ngx, ngy, ngz, and
// its open volume fraction gmc and face fractions gmx, gmy, gmz over the extended grid.
struct SundirFlowGrid {
    int mx, my, mz;
    int ngx, ngy, ngz;
    View<const double, 3> gmc, gmx, gmy, gmz;
};

// The patches: npatch rows of local cell (3, npatch) (the flow cell, for a tree patch the
// canopy-grid cell outside its face), type, face code (1..6: -x, +x, -y, +y, -z, +z) of a tree
// patch, outward unit normal (3, npatch), and the per-patch weight handed to the beam tracer.
struct SundirPatches {
    int npatch;
    View<const int, 2> cell;
    View<const int, 1> type;
    View<const int, 1> face;
    View<const double, 2> normal;
    View<const double, 1> weight;
};

// One call: `step` and `counter` decide the rebuild (counter mod (round(step) x NSKIP_SUNDIR)
// = 0; with a product of 0 every call rebuilds); sun the unit vector towards the sun, dn the
// direct normal irradiance [W/m2]. The flow-cell widths are the canopy grid's jmk_gdx, jmk_gdy,
// jmk_gdz. direct (npatch) is raised as said above and beam (mx, my, mz) receives the direct-beam
// intensity per cell [W/m2 normal to the beam]. With the canopy off nothing happens; with the
// sun down or no direct radiation the buffers are cleared and direct and beam left alone.
//
// A canopy cell or a covered sub-cell outside the refined block ("LAD data is out of range",
// "TreePatch data is out of range"), a tree patch in a flow cell without canopy ("TreePatch data
// is invalid -1-") and a sub-cell face whose tree patch does not match the canopy ("TreePatch
// data is invalid -2-") are data errors on the canopy's message unit, followed by "(check01)" or
// "(check02)" and "(tsrf_sundir)", ierr = 1; the buffers keep the last good rebuild and direct
// and beam are left alone.
void tsrf_sundir(GridCanopy& cnp, tsrf_module_jumoku::TsrfJumoku& jmu, double step, int counter,
                 const SundirFlowGrid& grid, const std::array<double, 3>& sun, double dn,
                 const SundirPatches& patches, View<double, 1> direct, View<double, 3> beam,
                 int& ierr);

} // namespace ut
