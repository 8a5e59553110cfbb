// Readers of the four coupling input files that the surface-temperature model writes for the
// flow run: Porous (unit 19), SurfTemp (unit 22), Lad (unit 23) and Heat (unit 20).
//
// Shared row rules: the first line is a header and is skipped unread; then free-format rows
// to the end of the file, each starting on a new line (it may go on over further lines, the
// rest of its last line is ignored; blank lines are passed over). Every row begins with the
// cell i, j, k in the surface model's numbering: i and j from 1 at the first cell of its area,
// k from 0 at the lowest layer. The row belongs to the local flow cell
// (i + nxf - ista + 1, j + nyf - jsta + 1, k + 1), which must lie in 1..mx, 1..my, 1..mz.
// Reals are read in the list-directed forms and in the exponent form without its letter
// (1.23450-100) that the surface model's E13.5 fields give exponents of three digits; a field
// of asterisks (a value too wide for the writer's field) cannot be read.
// A row that cannot be read (a value that is no finite number included) and a row that ends
// with the file before its last value are reported on the message unit by a line naming the
// file, the line and what was expected and found there, then "### error : read error in
// <file> file"; a row outside the block by a line naming the file, the line and the row as
// written, then "### error : data error in <file> file", "i,j,k=" with the local cell, "they
// are out of range"; a value that the file does not allow by "### error : data error in <file>
// file", the file and the line, the cell, the value and its rule. Each report ends with the
// reader's name in parentheses, with ierr = 1; the rows before it stay applied. A Heat or
// SurfTemp row with a negative hour is refused, whether its hour is the case hour or not. A file
// that ends within its header line leaves the cleared fields, silently (but see
// HeatFileWithoutHeader for the hourly Heat files).
//
// Fields are views over the extended grid (1-ngx..mx+ngx, 1-ngy..my+ngy, 1-ngz..mz+ngz),
// components last.
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "coupling/input/kcp_module_data.hpp"
#include "parallel/k3d_list_cmmbnd.hpp"
#include "parallel/k3d_mpi.hpp"

#include <array>
#include <vector>

namespace ut {

// A row that a reader applied: the line it starts on and its local flow cell.
struct KeptRow {
    long line = 0;
    int i = 0;
    int j = 0;
    int k = 0;
};
using KeptRows = std::vector<KeptRow>;

// The grid tables (cell widths in column 3) against whose faces the SurfTemp areas are held.
struct SurfTempGrid {
    View<const double, 2> xgrd;
    View<const double, 2> ygrd;
    View<const double, 2> zgrd;
};

// What a Heat file that ends before its header line (an empty file) means: the case's Heat
// file of the start holds no heat, silently; the Heat file of an hour of the hourly mode is
// cut and fails to read ("### error : read error in Heat file", "end of file in the header
// line", "(kpc_read_heat)", ierr = 1).
enum class HeatFileWithoutHeader { no_heat, read_error };

// Heat file: rows i, j, k, hour, VclSens, VclLant, BldSens, BldLant. Clears `heat` (two
// components: 1 sensible, 2 latent), then adds VclSens + BldSens to component 1 and
// VclLant + BldLant to component 2 of the row's cell for every row of the case hour (hour
// and kcp.date[3] equal modulo 24; every row when lunstdy >= 1); a skipped row is not
// range-checked. A row that would make the sum of its cell not finite is refused. After the
// last row: when the file holds rows but none of the case hour, a line naming the file, the
// case hour and the smallest and largest hour of its rows; then "%%% read heat file :" and one
// line per component with its smallest and largest value over the whole field. `kept`, when
// given, receives the rows applied.
void kpc_read_heat(int iunmsg, int iun, BlockExtents blk, const kcp_module_data::CouplingSetup& kcp,
                   const ProcessData& pd, int lunstdy, HeatFileWithoutHeader without_header,
                   View<double, 4> heat, KeptRows* kept, int& ierr);
void kpc_read_heat(int iunmsg, int iun, BlockExtents blk, const kcp_module_data::CouplingSetup& kcp,
                   const ProcessData& pd, int lunstdy, HeatFileWithoutHeader without_header,
                   View<double, 4> heat, int& ierr);

// SurfTemp file: rows i, j, k, hour, tdrg(1..4), swlr(1..3). Clears `tdrg` (four
// components) and `swlr` (three); a negative unit number means no file and ends there. Rows of
// the case hour (as for the Heat file) set the seven values of their cell; a later row for
// the same cell replaces an earlier one. Refused: a negative tdrg1 or tdrg3 (transfer
// coefficients times area) or area; a roof area swlr3 above the cell's horizontal face dx dy,
// or areas swlr1 + swlr2 + swlr3 above its six faces 2 (dx dy + dy dz + dz dx), each with a
// relative margin of 1e-4 (widths from `grid`). No message on success, but for a file that
// holds rows, none of the case hour: a line naming the file, the case hour and the smallest and
// largest hour of its rows. `kept`, when given, receives the rows applied.
void kpc_read_surftemp(int iunmsg, int iun, BlockExtents blk,
                       const kcp_module_data::CouplingSetup& kcp, const ProcessData& pd,
                       int lunstdy, const SurfTempGrid& grid, View<double, 4> tdrg,
                       View<double, 4> swlr, KeptRows* kept, int& ierr);

// Hourly twin of kpc_read_surftemp: clears `tdrg` and `swlr`; a negative unit number means no
// file and ends there. A row counts when its hour modulo `cyclehr` equals `hour` modulo
// `cyclehr`. After the last row: "%%% read surftemp at " with that hour and the number of rows
// kept, then kkk_dist_srftmp distributes both fields (`iobs`, `igrp`, `gmc`, `gmx0`, `gmy0`).
// A faulty row is reported as by kpc_read_surftemp, with "(kpc_read_surftemp2)"; the rows
// before it stay, undistributed. The file's swlr columns weigh the distribution only: their
// signs are checked, not their sizes.
void kpc_read_surftemp2(int iunmsg, int iun, BlockExtents blk, int hour, int cyclehr,
                        View<double, 4> tdrg, View<double, 4> swlr, int& ierr,
                        View<const int, 3> iobs, View<const int, 3> igrp, View<const double, 3> gmc,
                        View<const double, 3> gmx0, View<const double, 3> gmy0,
                        const kcp_module_data::CouplingSetup& kcp, const ProcessData& pd,
                        const std::array<int, 6>& bcdom,
                        const k3d_module_indcmm::ExchangeBoxes& indcmm);

// Lad file: rows i, j, k, lad. Clears `adrg`; a negative unit number means no file and ends
// there. Each row sets the leaf-area density of its cell (a later row replaces an earlier
// one). After the last row: "%%% read LAD file : " with the largest value of `adrg`.
void kpc_read_lad(int iunmsg, int iun, BlockExtents blk, const kcp_module_data::CouplingSetup& kcp,
                  const ProcessData& pd, View<double, 3> adrg, int& ierr);

// Porous file: rows i, j, k, vol, xlo, xhi, ylo, yhi, zlo, zhi. Opens everything (`gmc`,
// `gmx`, `gmy`, `gmz` = 1) and sets the ground-level table `km` to its all-open values
// (km(i, j, 1) = 1, km(i, j, 2) = 0: nothing below ground, no listed cell). Each row sets
// `gmc` of its cell to vol and lowers each of the cell's six faces to the row's value when
// that is smaller. A file with a header and no rows leaves everything open. After the rows:
//  - km(i, j, 1) and km(i, j, 2) become the lowest and highest cell of column (i, j) listed
//    with vol < 2.0 (mz + 1 and 0 for a column without one);
//  - in every column that has listed cells, the cells below the lowest one are closed with
//    their faces;
//  - `gmc` is clipped to 0..1, so a cell without a row ends fully open;
//  - km(i, j, 1) of each coupling-area column is raised to its lowest cell with open volume.
// An empty coupling area ("### program error -1- (kpc_read_porous)" on standard output, plain
// stop), a coupling-area column without a listed cell ("km-1-=", stop 999), a column open only
// at the top cell or not at all ("kmd=", stop 999) and a raised ground level above the highest
// listed cell ("km-2-=", stop 999) end the program. `km` spans the extended x-y plane by two
// planes: (1-ngx..mx+ngx, 1-ngy..my+ngy, 1..2).
void kpc_read_porous(int iunmsg, int iun, BlockExtents blk,
                     const kcp_module_data::CouplingSetup& kcp, const ProcessData& pd,
                     View<double, 3> gmc, View<double, 3> gmx, View<double, 3> gmy,
                     View<double, 3> gmz, View<int, 3> km, int& ierr);

} // namespace ut
