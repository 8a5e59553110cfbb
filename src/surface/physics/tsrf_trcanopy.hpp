// Radiation and leaf heat balance of a grid canopy for the surface patches. The canopy cells lie
// on the canopy grid (every flow cell split into NDIV x NDIV columns, the canopy's own levels);
// the tree patches (type 2) are the faces between canopy cells and cells without canopy, each
// in the cell outside its face. Each tree patch becomes a boundary pair of the canopy: the
// domain cell outside its face and the canopy cell inside. The long-wave and diffuse short-wave
// arriving on the tree patches enter the canopy there, and what the canopy sends back through
// each face is the tree patch's result.
#pragma once

#include "canopy/core/tsrf_module_jumoku.hpp"
#include "canopy/grid/grid_canopy.hpp"
#include "common/array.hpp"
#include "parallel/k3d_mpi.hpp"

#include <array>

namespace ut {

// Kept between calls: whether the tree patches have once been found to enclose the canopy
// cells exactly (the checks run until they pass once), and the ray direction of the last call.
struct TrCanopyState {
    bool passed = false;
    std::array<double, 3> ray{};
};

// The patches: npatch rows of local cell (3, npatch) (for a tree patch the canopy-grid cell
// outside its face), type and face code (1..6: -x, +x, -y, +y, -z, +z) of a tree patch.
struct TrCanopyPatches {
    int npatch;
    View<const int, 2> cell;
    View<const int, 1> type;
    View<const int, 1> face;
};

// One call on a flow block of mx x my columns: gx, gy, gz the ghost widths of the canopy grid
// (a width below 1 marks a direction of reduced dimension), sun the unit vector towards the sun,
// dn the direct normal irradiance [W/m2], lw and sd (npatch) the long-wave and diffuse solar
// irradiance of every patch [W/m2]. The canopy grid is NDIV mx x NDIV my x jmk_nzgrid with the
// widths jmk_sdx, jmk_sdy, jmk_gdz. For every tree patch lwout and sdout receive the long-wave
// and the diffuse short-wave that the canopy sends through its face [W/m2]; other patches keep
// theirs. With the canopy off nothing happens.
//
// Until one call passes them, the tree patches are checked against the canopy cells: a canopy
// cell outside the canopy grid ("LAD data is out of range"), a tree patch's face outside it
// ("TreePatch data is out of range"), a tree patch across a direction of reduced dimension
// ("TreePatch data is defined in reduced dimension"), a face whose tree patch does not match
// the canopy ("TreePatch data is invalid"), each followed by "(check01)", and a pair that is not
// two face neighbours ("TreePatch data & LAD data not consistent", "(check02)"). A failure writes
// "(tsrf_trcanopy)" after the report on the canopy's message unit, sets ierr = 1 and leaves
// lwout and sdout alone. A tree patch whose outside cell is no domain cell of the canopy stops
// the program ("### program error -1- (tsrf_trcanopy)(mkbndlst)" on standard output).
void tsrf_trcanopy(GridCanopy& cnp, tsrf_module_jumoku::TsrfJumoku& jmu, TrCanopyState& state,
                   const ProcessData& pd, int mx, int my, int gx, int gy, int gz,
                   const std::array<double, 3>& sun, double dn, const TrCanopyPatches& patches,
                   View<const double, 1> lw, View<const double, 1> sd, View<double, 1> lwout,
                   View<double, 1> sdout, int& ierr);

} // namespace ut
