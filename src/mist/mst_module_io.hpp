// The mist field output: at the output times of group MST_IO, and always at the last step, the
// number of drops N, the water volume V [m^3] and the volume-weighted mean droplet
// temperature T [K] of every cell that holds at least half a drop. All outputs of a run go one
// after another into one file, named by MSTOUT and the process tag, as text or as a record
// file. The dummy-grid margins nxf, nyf of the coupling area are cut off and taken from i and
// j, and k counts from 0.
//
// Text layout of one output: the line
//   ### i,j,k,no.,vol,tmp ###iter=      12, time=   1.20000000E+01
// then one line per cell: i, j, k as I5, then N, V, T as 1PE13.5 (4-byte reals).
// Record layout: a header (step i4, time r4, number of cells i4), then per cell i, j, k (i4)
// and N, V, T (r4).
#pragma once

#include "bookkeeping/file_io.hpp"
#include "common/array.hpp"
#include "common/messages.hpp"
#include "mist/mst_module_data.hpp"

namespace ut::mst_module_io {

struct MstIo {
    double OUT_INTRVL = 600.0; // output interval [s]
    double OUT_START = 0.0;    // first output time [s]; afterwards the next one
    bool OUT_BINARY = false;   // a record file, else text
    bool scheduled = false;    // the schedule has been aligned to the first call's time
    int mst_out_unit = -1;     // unit of the output file, -1 until it is opened
    Array<double, 4> field;    // N, V, T over the interior cells (created at the first output)
};

// Reads MST_IO from the mist control file (after a rewind); a missing group keeps the
// defaults. A faulty group and OUT_INTRVL <= 0 are reported with
// "(mst_module_io)(inputdata)" and ierr = 1.
void inputdata(int unit, const LogUnits& log, MstIo& out, int& ierr);

// 1 when an output is due at `time`, else 0. The first call aligns the schedule to the first
// multiple of OUT_INTRVL not below `time` (when OUT_START lies before it); a due output moves
// OUT_START on by OUT_INTRVL, or to `time` when that is still not beyond it.
int mst_out_due(MstIo& out, double time);

// The output of step `iter` at `time` when due or when `lstop`; the file is opened at the
// first output and closed after the output of the last step.
void mst_write_field(int mx, int my, int mz, int nxf, int nyf, int iter, double time, bool lstop,
                     const mst_module_data::MstData& md, const file_io::FileIo& fio,
                     const file_io::FileNames& names, MstIo& out);

} // namespace ut::mst_module_io
