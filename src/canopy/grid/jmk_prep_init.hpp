// Set-up of the grid canopy, which treats every cell of the flow grid that holds leaves as a
// canopy element, and its lower boundary: the long-wave radiation that the ground below the
// canopy sends into the canopy cells from their open neighbours.
#pragma once

#include "canopy/grid/grid_canopy.hpp"
#include "canopy/grid/jmk_bndtyp.hpp"
#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "common/messages.hpp"
#include "parallel/k3d_list_cmmbnd.hpp"
#include "parallel/k3d_mpi.hpp"

#include <array>

namespace ut {

// Reads JMK_DATA from the control file on `ctl_unit` (echo on the run's log, messages on its
// message unit); with the canopy off nothing else is done. Otherwise: the canopy's units become
// the run's, the boundary types of the canopy grid the flow run's domain-face codes `bcdom`
// (iminbc .. kmaxbc) with the small number 1e-20, then JMK_RADIAT, the constants of moist air
// (gas constant 8.314, latent heat 2.501e6, the molar masses wm of the flow run's first two
// species) and JMK_HTRANS with JMK_STOMATAL, and the canopy state from the leaf-area density
// `lad` over the extended grid. A failure adds "(jmk_prep_init)" and sets ierr = 1.
void jmk_prep_init(GridCanopy& cnp, JmkBndtyp& bnd, int ctl_unit, const LogUnits& log,
                   const std::array<int, 6>& bcdom, const double (&wm)[2], BlockExtents blk,
                   View<const double, 3> lad, int& ierr);

// Points the canopy's error messages and progress lines at the given units.
void jmk_set_units(jmk_module_data::JmkData& jmk, int msg_unit, int echo_unit);

// Writes into the grid face fields fx, fy, fz the long-wave radiation [W] that open cells send
// into canopy cells through their faces, from the grey-body emission 0.9 sigma T^4 of the ground
// surface below each open cell's column (the surface-data fields tdrg (4 components) and swlr (3)
// of the lowest layer: ground where tdrg(1) > 0 and swlr(2) or swlr(3) > 0, surface temperature
// tdrg(2)/tdrg(1)). A side face carries half the emission of the open cell's column times the
// face area, a bottom face the full emission; an open cell above a canopy cell sends nothing,
// and so does an open cell over a column without ground data. Ghost cells take the flag and the
// emission of the interior cell the flow run's scalar ghost rule copies into them, so nothing
// enters through a domain face; axes of one cell are skipped. Every other entry keeps its value.
// A canopy column without ground data is a data error, "no land found ; (i,j)=" with the
// column, all such columns listed on the canopy's message unit before "(jmk_set_lwrbnd)"; then
// nothing is written and ierr = 1.
void jmk_set_lwrbnd(const jmk_module_data::JmkData& jmk, const JmkBndtyp& bnd,
                    const ProcessData& pd, const k3d_module_indcmm::ExchangeBoxes& indcmm,
                    BlockExtents blk, View<const double, 2> xgrd, View<const double, 2> ygrd,
                    View<const double, 2> zgrd, View<const double, 4> tdrg,
                    View<const double, 4> swlr, View<double, 4> fx, View<double, 4> fy,
                    View<double, 4> fz, int& ierr);

} // namespace ut
