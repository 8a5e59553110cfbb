// Diffuse radiation through the canopy cells of a grid canopy, for a short-wave band or for
// long-wave radiation (the caller fixes the band through the box coefficients).
//
// Each canopy cell is a box whose radiation leaves through its six faces. Per cell and axis the
// diffuse box kernel gives the share of a flux entering through one face that crosses to the
// opposite face (trn), the share of the flux arriving along each axis that leaves through a
// given face of each axis after one scattering (sct; for equal axes back through the face it
// came in by), and the power leaving one face per unit volume source (src). With the fluxes
// that the domain cells around the canopy send in, given direction sources and volume sources,
// the steady fluxes leaving every canopy cell through its faces follow by forward and backward
// Gauss-Seidel sweeps over the cells ordered by diagonal planes, until the largest change of a
// pass is small against the largest source.
//
// Face lists (njmkdmal, 2) per axis are indexed by domain cell: column 1 the flux a cell sends
// through its face on the positive side of the axis, column 2 through its negative side. Only
// canopy cells are computed; every other domain cell keeps its entry value and acts as the
// boundary.
#pragma once

#include "canopy/core/jmk_module_data.hpp"
#include "canopy/grid/grid_canopy.hpp"
#include "canopy/grid/jmk_bndtyp.hpp"
#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "parallel/k3d_list_cmmbnd.hpp"
#include "parallel/k3d_mpi.hpp"

namespace ut {

// The grid face fields behind the face lists of a grid canopy that holds its radiation in grid
// face fields, with the boundary types that fill their ghost layers.
struct FaceFieldGhosts {
    const JmkBndtyp& bnd;
    const ProcessData& pd;
    const k3d_module_indcmm::ExchangeBoxes& indcmm;
    View<double, 4> fx, fy, fz;
};

// nloop: largest number of passes; > 0 reports convergence ("%%% loop of diffuse radiation ="
// with the pass and the largest change, on the canopy's log unit) and stops the program with
// "### program error -1- (jmk_difrad_flux)" on standard output and code 999 when the passes run
// out; < 0 is silent; 0 makes no pass. aeps, reps: a pass has converged when its largest change
// is below reps times the largest source plus aeps.
//   trn (njmkal, 3), sct (njmkal, 3, 3), src (njmkal, 3): box coefficients of the canopy cells;
//   vsrc (njmkal): volume source of each canopy cell (its isotropic source along axis a is
//     src(n, a) vsrc(n));
//   dsx, dsy, dsz (njmkdmal, 2): direction sources added to the flux leaving a domain cell;
//   dfx, dfy, dfz (njmkdmal, 2): face fluxes, boundary and start values in, solution out;
//   iconv: 1 when a pass converged, 0 when no pass was made or the passes ran out silently.
// Along an axis of one cell (ghost width 0) a canopy cell would be its own neighbour: there the
// radiation passes through unchanged, exchanges nothing with the other axes, and each pass
// takes the flux that entered the call plus the direction source, so that it cannot grow from
// pass to pass.
// ghosts: for face lists gathered from grid face fields, those fields; the lists' values go into
// them and the ghost layers are filled from the boundary types (a mirror face sends back what
// the canopy sends into it, a periodic pair of faces passes it on to the other end) before the
// first sweep and after every pass, and the domain cells' values come back into the lists.
// Without them the lists' ghost cells keep their entry values.
// A largest change or source that is not a number never meets the convergence test.
void jmk_difrad_flux(const jmk_module_data::JmkData& jmk, const ProcessData& pd, BlockExtents blk,
                     int nloop, double aeps, double reps, View<const double, 2> trn,
                     View<const double, 3> sct, View<const double, 2> src,
                     View<const double, 1> vsrc, View<const double, 2> dsx,
                     View<const double, 2> dsy, View<const double, 2> dsz, View<double, 2> dfx,
                     View<double, 2> dfy, View<double, 2> dfz, int& iconv,
                     const FaceFieldGhosts* ghosts = nullptr);

// Moves face radiation between grid face fields fx, fy, fz (extended grid, two components) and
// face lists lx, ly, lz (njmkdmal, 2) at the domain cells (i, j, k) = jmk_bface(:, m):
// mode < 1 clears the lists and fills them from the fields, mode >= 1 writes the lists into the
// fields, whose other entries keep their values.
void jmk2_gather_faces(const jmk_module_data::JmkData& jmk, int mode, View<double, 4> fx,
                       View<double, 4> fy, View<double, 4> fz, View<double, 2> lx,
                       View<double, 2> ly, View<double, 2> lz);

// The transfer for a grid canopy that holds its radiation in grid face fields: the domain cells'
// values of the fields and of the direction-source fields gsx, gsy, gsz are gathered into face
// lists, the transfer runs with the band's box coefficients and the volume source, filling the
// ghost layers of fx, fy, fz from the boundary types before its first sweep and after every
// pass, and its solution is written back into fx, fy, fz at the domain cells.
void jmk_difrad_fields(const jmk_module_data::JmkData& jmk, const JmkBndtyp& bnd,
                       const ProcessData& pd, const k3d_module_indcmm::ExchangeBoxes& indcmm,
                       BlockExtents blk, int nloop, double aeps, double reps,
                       const BandBoxes& boxes, View<const double, 1> vsrc, View<double, 4> gsx,
                       View<double, 4> gsy, View<double, 4> gsz, View<double, 4> fx,
                       View<double, 4> fy, View<double, 4> fz, int& iconv);

} // namespace ut
