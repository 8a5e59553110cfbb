// The radiation set-up of the flow run's input phase: the wall heat-transfer option, the
// radiosity model's group and files, the radiation faces completed (emissivity, area in m^2,
// start radiosity, view-area correction), the radiative wall faces of the flow grid, and the
// checks that both grids describe the same surfaces.
#pragma once

#include "bookkeeping/file_io.hpp"
#include "boundary/base/bndcnd_table.hpp"
#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "common/messages.hpp"
#include "parallel/k3d_mpi.hpp"
#include "transport/kkk_module_htrans.hpp"
#include "wallheat/rad_module_data.hpp"

namespace ut {

// The set-up, once per run:
//  1. groups HTRANS (checked against the turbulent Prandtl number prturb) and RADIATION from
//     the control-data unit iunin;
//  2. with NFC < 1 the model is off: a region with the temperature flag 4 is then refused
//     ("radiative boundary has been specified"), since nothing would give it a surface
//     temperature; otherwise it returns;
//  3. the view-factor file (RADVIEW of the file-name list, a record file) and the face-index
//     file (RADFACE, a text file), opened through openFile, read and closed; a blank name or a
//     missing file is a data error naming its key;
//  4. rad_view_corr, then 5. rad_iniset_flwgrd;
//  6. at least one region with it = 4; 7. no radiation face normal to a direction without
//     ghost layers; 8. the face map of the radiation faces (set_face_map); 9. the area check
//     per direction, each relative error <= 1e-6.
// Log lines (iunlog): the correction factors, the count of radiative wall faces, the area
// check. Every failure ends with "(rad_prep_init)" on iunmsg and ierr = 1, and starts with the
// line that places it: the file-name list's key, the region of the boundary-condition file or
// the record of the face-index file that gave the face at fault, with the values; for the area
// check the face of the largest mismatch, its area and the area the other grid covers of it.
void rad_prep_init(int iunin, const file_io::FileIo& fio, const file_io::FileNames& fnames,
                   BlockExtents blk, View<const int, 3> iobs, View<const double, 2> xgrd,
                   View<const double, 2> ygrd, View<const double, 2> zgrd, const LogUnits& log,
                   const BoundaryTable& tb, const ProcessData& pd, double prturb,
                   kkk_module_htrans::HtransData& htrans, rad_module_data::RadData& rad, int& ierr);

// Completes the radiation faces: emissivity = mean over the grid faces a face covers of epsw
// or the emissivity of the last box that covers the grid face; area *= the grid face area of
// the face's direction (m^2); radj = area sigma tsrf0^4; vfcorr = area / S with S the view
// area sum over the entries reaching the face (fij times the area of the face it leaves).
// Writes "%%% correction factor for view area =" with the global smallest and largest
// factor (1p2e13.5) to iunlog. A face that no view factor reaches (S = 0) has no factor: it
// is reported with the line that names the view-factor file, the face and S, "### error :
// config file" and its number, "(rad_view_corr)", ierr = 1.
// The emissivity field over the radiation grid that cannot be had: "### error : allocation
// failed", "(rad_view_corr)", ierr = 1.
void rad_view_corr(const LogUnits& log, const ProcessData& pd, rad_module_data::RadData& rad,
                   int& ierr);

// Finds, counts and stores the radiative wall faces of the flow grid (rad_face_flwgrd per
// direction; listed by direction, side component, known then computed, k, j, i with i
// fastest), writes "%%% no. of faces for radiation in flow field grid =" with the count to
// iunlog and stores them (storebsrf). A storing failure adds "(rad_iniset_flwgrd)", ierr = 1.
void rad_iniset_flwgrd(BlockExtents blk, View<const int, 3> iobs, const LogUnits& log,
                       const BoundaryTable& tb, rad_module_data::RadData& rad, int& ierr);

} // namespace ut
