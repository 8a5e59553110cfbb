// The result file (temperature, velocity, humidity and turbulent kinetic energy per cell of
// the coupling area) and the surface heat flux file, written on the output schedule of group
// CFD_OUTPUT and rewound once per cycle, so that each holds the outputs of the current cycle.
// Both are text files, or record files when OUT_BINARY is set. Cells are written in the
// surface model's numbering: i - nxf, j - nyf, k - 1.
#pragma once

#include "bookkeeping/file_io.hpp"
#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "common/messages.hpp"
#include "coupling/input/kcp_module_data.hpp"
#include "coupling/kpc_module_flux.hpp"
#include "coupling/kpc_module_output.hpp"

#include <initializer_list>
#include <string>
#include <string_view>

namespace ut {

// The answer of the output schedule for one simulated time.
struct OutTimeFlags {
    int write = 0;  // 1: write the result and flux files now
    int rewind = 0; // 1: rewind both files before writing
};

// Outputs fall on every multiple of OUT_INTRVL from OUT_START on (within 0.001 s); the files
// are rewound at the output whose time minus OUT_INTRVL reaches a multiple of CYCLE. Each
// call moves next_out (and next_cycle) forward by at most one interval (one cycle).
OutTimeFlags kpc_out_time(double time, const kpc_module_output::OutputSchedule& schedule,
                          kpc_module_output::OutputState& state);

// The flow fields that the result file reads, as the flow run holds them (extended grid):
// r at its current time level, ys and ak with their components last, and the face fractions
// and the surface data of the flux file.
struct ResultFields {
    View<const int, 3> iobs;
    View<const double, 3> r;
    View<const double, 3> t;
    View<const double, 4> ys;
    View<const double, 3> ru;
    View<const double, 3> rv;
    View<const double, 3> rw;
    View<const double, 4> ak;
    View<const double, 3> gmx;
    View<const double, 3> gmy;
    View<const double, 3> gmz;
    View<const double, 4> swlr;
};

// What the two writers need besides the fields: where the coupling area lies, the output
// settings and their schedule state, the surface fluxes, the run log and the file manager
// (which turns the units into record files).
struct ResultOutput {
    const kcp_module_data::CouplingSetup& kcp;
    const kpc_module_output::OutputSchedule& schedule;
    kpc_module_output::OutputState& state;
    const kpc_module_flux::FluxData& flux;
    const LogUnits& log;
    const file_io::FileIo& fio;
};

// "iter=" with the step in 8 columns, ", time=" with the time as 1PE17.8, blank-padded to 50.
std::string kpc_step_text(int iter, double time);

// One cell line of either file: the three indices as I5, then the values as 1PE15.5.
std::string kpc_cell_line(int i, int j, int k, std::initializer_list<float> values);

// Once per step, after the stop tests: asks kpc_out_time, rewinds both units when a cycle is
// complete and, at an output time, writes the result file and the flux file.
void kpc_write_result(int result_unit, int flux_unit, BlockExtents blk, int ns, int iter,
                      double time, const ResultFields& fields, const ResultOutput& out);

// Writes one output of the surface heat flux file: the cells of the coupling area with
// iobs > 0 and max(|flux_sen|, |flux_lat|) > 1e-10. A step text "binary" selects the record
// layout (cell records and an end record; the header record is written by kpc_write_result),
// any other the text layout with its header line. Before the first temperature step the
// fluxes do not exist and no cell is written.
void kpc_write_flux(int flux_unit, BlockExtents blk, int nxf, int nyf, std::string_view step_text,
                    View<const int, 3> iobs, const kpc_module_flux::FluxData& flux,
                    View<const double, 4> swlr);

} // namespace ut
