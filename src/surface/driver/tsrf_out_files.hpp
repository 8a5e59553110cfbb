// The result files of the surface model: SurfTemp (per-cell exchange sums, which the flow run
// reads back as its surface data), PatchSurfTemp (one row per patch), heat (the heat that
// buildings release into the air of each cell, which the flow run reads back as its Heat file)
// and BldLoad (one row per building).
//
// Common gate of the four writers: a step writes when the second of its output cycle `sec` is at
// least OUT_START_HR and a multiple of OUT_INTRVL; its time index is it = sec / OUT_INTRVL (the
// hour, or with OUT_INTRVL = 60 the minute, of the cycle, never 0). A writer rewinds its file
// and writes the header at its first output and, with REWIND_OUTFILE >= 1, at it = 1 of every
// cycle, so that the file then holds the latest cycle only. With OUT_BINARY the files are
// record files (integers 4 bytes, reals converted to 4 bytes).
//
// Text rows: integers in I fields, reals in exponent form with one digit before the point
// (1.23450E+02 in E13.5; an exponent of three digits loses the letter: 1.23450-100).
#pragma once

#include "bookkeeping/file_io.hpp"
#include "common/array.hpp"
#include "surface/data/tsrf_module_grdindx.hpp"
#include "surface/driver/tsrf_module_io.hpp"
#include "surface/driver/tsrf_set_srftmp.hpp"

namespace ut {

// The writers' own state: whether each has written its header, and the work arrays of the
// per-cell sums, sized at the first output and cleared at every output.
struct OutFiles {
    bool canopy_header_done = false;
    bool patch_header_done = false;
    bool heat_header_done = false;
    bool bldload_header_done = false;
    Array<double, 4> tdrg; // (mx, my, mz, 4)
    Array<double, 4> swlr; // (mx, my, mz, 3)
    Array<int, 3> mark;    // (mx, my, mz) cells with a SurfTemp row
    Array<double, 3> sens; // (mx, my, mz) released sensible heat [W]
    Array<double, 3> lat;  // (mx, my, mz) released latent heat [W]
    Array<int, 3> heat_mark;
};

// Makes every writer begin its next output with its header (a new month's files).
inline void restart_headers(OutFiles& of) {
    of.canopy_header_done = false;
    of.patch_header_done = false;
    of.heat_header_done = false;
    of.bldload_header_done = false;
}

// What every writer reads: the output settings, the file layer (for the record form) and the
// dummy-grid offsets of the cell indices written.
struct OutContext {
    const tsrf_module_io::TsrfIo& set;
    const file_io::FileIo& fio;
    const tsrf_module_grdindx::GrdIndx& grd;
};

// The grid tables of the model's block (rows -1..n+2; column 1 the face coordinate, column 3 the
// cell width).
struct OutGrid {
    View<const double, 2> xgrd;
    View<const double, 2> ygrd;
    View<const double, 2> zgrd;
};

// SurfTemp: a negative unit writes nothing. Header "# i,j,k,hour,tdrg(1:4),swlr(1:3)" (or
// "min."), then for k, j, i (i fastest) every cell that the sums of tsrf_set_srftmp marked:
// i - nxf_loc, j - nyf_loc, k - 1, it (4I6) and tdrg(1..4), swlr(1..3) (7E13.5). Record form: a
// header record (mx, my, mz), one record per row.
void tsrf_out_canopy(OutFiles& of, const OutContext& ctx, int unit, int mx, int my, int mz, int sec,
                     const SrftmpPatches& p, const SrftmpTrees& trees, const OutGrid& grid);

// PatchSurfTemp: header "# PID, i, j, k, hour, Temp, Rad_L, Rad_S, Sens, Lant, Area, SunTrn,
// Mist", then one row per patch: PID (I8), ptch_ijk (3I5), it (I6), Ts - 273.15 and the ncol
// columns of the work table w (mpatch, ncol) (E13.5). Record form: a header record (npatch), one
// record per row.
void tsrf_out_patch(OutFiles& of, const OutContext& ctx, int unit, int npatch, int ncol, int sec,
                    const tsrf_module_patch::PatchTable& patch, View<const double, 1> ts,
                    View<const double, 2> w);

// heat: the header is the StHeat file copied line by line (each cut at 200 characters, trailing
// blanks dropped), or "#  I    J   K Hr      VclSens      VclLant      BldSens      BldLant"
// when that file is empty; then for k, j, i every cell holding a building-surface patch:
// i - nxf_loc (I4), j - nyf_loc (I5), k - 1 (I4), it (I6), 0, 0 and the released sensible and
// latent heat of its patches over the cell volume [W/m3] (4E13.4). Record form: a header record
// (mx, my, mz), the StHeat file not read, one record per row.
void tsrf_out_heatsrc(OutFiles& of, const OutContext& ctx, int heat_unit, int stheat_unit, int mx,
                      int my, int mz, int sec, const tsrf_module_patch::PatchTable& patch,
                      const OutGrid& grid, View<const double, 1> bld_relsens,
                      View<const double, 1> bld_rellat);

// The building table as the BldLoad writer reads it.
struct BldLoadTable {
    int nbld = 0;
    View<const int, 1> BldID;
    View<const int, 1> floor;
    View<const double, 1> area;
};

// BldLoad: the 124-character header, then per building: it (I6), BldID (I10) and eleven values
// (E13.5): the heat flows of bld_heat (7, 2, mbld) over the total floor area F = floor x area
// (transmission, insolation, sensible internal gain, ventilation sensible and latent, total,
// released sensible and latent, air-conditioning load) and the room and floor temperatures
// [deg C] of room_temp (mbld, 3). Record form: a header record (nbld), one record per row.
void tsrf_out_bldload(OutFiles& of, const OutContext& ctx, int unit, int sec,
                      const BldLoadTable& bld, View<const double, 3> bld_heat,
                      View<const double, 2> room_temp);

} // namespace ut
