// Sky radiation on the grid canopy for one sun position: the direct sun, the diffuse sky light
// and the atmosphere's long-wave radiation carried through the canopy cells, as components 1
// (solar band 1), 2 (solar band 2) and 4 (atmospheric long-wave) of the canopy's face radiation,
// which the heat balance reads.
//
// The canopy flux file (a record file) gives the sun and the direct beam of both solar bands
// per unit direct irradiance:
//   record 1       mx, my, mz, mrad (4-byte integers; mrad = 2), the sun vector (3 reals: the
//                  direction the rays travel, z < 0 with the sun up);
//   records 2..4   band 1 beam through the x faces q(0..mx, 1..my, 1..mz), the y faces
//                  q(1..mx, 0..my, 1..mz) and the z faces q(1..mx, 1..my, 0..mz);
//   records 5..7   band 1 scattered beam leaving each cell along x, y, z:
//                  r(1..mx, 1..my, 1..mz, d), d = 1 towards the positive end, 2 back;
//   records 8..13  the same for band 2.
// A file that ends before record 1 means no sun.
#pragma once

#include "canopy/grid/grid_canopy.hpp"
#include "canopy/grid/jmk_bndtyp.hpp"
#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "parallel/k3d_list_cmmbnd.hpp"
#include "parallel/k3d_mpi.hpp"

namespace ut {

// Reads the group JMK_RADSKY (PPA atmospheric transmittance, 0..1; EVAP vapour pressure of the
// air near the ground [Pa], >= 0; TA air temperature [K], > 0; no defaults) from the control
// file, echoes it on the canopy's log unit, checks it and computes the sky radiation from the
// flux file on `flux_unit` (a record file open for reading). Nothing with the canopy off. A
// missing or bad key, or a failure of the sky step, ends with "(jmk_prep_radsky)" and ierr = 1.
void jmk_prep_radsky(GridCanopy& cnp, const JmkBndtyp& bnd, const ProcessData& pd,
                     const k3d_module_indcmm::ExchangeBoxes& indcmm, int ctl_unit, int flux_unit,
                     BlockExtents blk, View<const double, 2> xgrd, View<const double, 2> ygrd,
                     View<const double, 2> zgrd, int& ierr);

// The sky step with the sky model's transmittance ppa, air temperature ta and vapour pressure
// evap: writes "%%% direct solar radiation = ", "%%% sky solar radiation = " and "%%% atmosphere
// radiation = " with the irradiances on the canopy's log unit. Diffuse sky light and the
// atmosphere's radiation enter the canopy fully through top faces and by half through side
// faces. A flux file that cannot be read, or is cut short, gives "### error : flux file",
// "read error happened"; one made for another grid the two size lines; both end with
// "(jmk_difrad_sky)" and ierr = 1, the canopy's face radiation unchanged.
void jmk_difrad_sky(GridCanopy& cnp, const JmkBndtyp& bnd, const ProcessData& pd,
                    const k3d_module_indcmm::ExchangeBoxes& indcmm, int flux_unit, BlockExtents blk,
                    double ppa, double ta, double evap, View<const double, 2> xgrd,
                    View<const double, 2> ygrd, View<const double, 2> zgrd, int& ierr);

} // namespace ut
