// Hourly heat sources of the hourly unsteady mode. Each listed hour has a Heat file of its own
// in its hourly directory; set_antheat keeps the distributed sources of the two listed hours
// that bracket the hour of the cycle in a two-slot store (4-byte reals), reads an hour only
// when it enters the bracket and neither slot holds it, and sets the flow run's heat sources to
// the linear interpolation between the two slots.
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "coupling/input/kcp_module_data.hpp"
#include "coupling/kkk_module_unstdy.hpp"
#include "geometry/k3d_module_fv.hpp"
#include "parallel/k3d_list_cmmbnd.hpp"
#include "parallel/k3d_mpi.hpp"

#include <array>
#include <string>
#include <string_view>

namespace ut::kkk_module_antheat {

// Module data, one copy per run.
struct AntheatData {
    // Distributed heat sources of two listed hours over the extended grid: index 4 the
    // component (1 sensible, 2 latent), index 5 the slot. Created at the first call.
    Array<float, 5> heatslot;
    kkk_module_unstdy::HourBracket bracket;
    bool first_call_done = false;
    std::string fname; // the hourly file name last built
};

// What the driver reads besides its own data: the hourly settings, the coupling set-up and
// process data of the Heat reader, the domain-face codes and exchange boxes of the ghost fill
// and the distribution, and the name of the case's Heat file ("source file (in)").
struct AntheatContext {
    const kkk_module_unstdy::UnstdyData& unstdy;
    const kcp_module_data::CouplingSetup& kcp;
    const ProcessData& pd;
    const std::array<int, 6>& bcdom;
    const k3d_module_indcmm::ExchangeBoxes& indcmm;
    std::string_view source_file;
};

// Sets fv.heat (and fv.heat0) for the simulated time [s]: nothing when no hour is listed; at
// the first call check_alldata; then bracketing, loading of the hours that no slot holds
// ("%%% open file = " and the name on `iunmsg`, read with kpc_read_heat, distributed with
// kkk_dist_heat, interior cells stored in the slot), ghost fill of both slots, and
// heat0 = B + (A - B) w, heat = heat1 + heat0 with A, B the slots of bracket end 1 and 2 and w
// the weight of end 1. fv.heat0 and fv.heat1 must exist (the fractions' set-up creates them
// with the mode on). An hourly file that cannot be opened ("### error : cannot open hourly
// file", its name, the reason) or does not read (the reader's messages, "hourly file = " and
// its name; a file that ends before its header line does not read) ends the call with
// "(kkk_module_antheat)(set_antheat)" and ierr = 1: heat and heat0 keep the values of the call
// before, and the next call brackets afresh, reading both ends. A failed first-call check
// leaves the first call to be made again.
void set_antheat(int iunmsg, int iun, BlockExtents blk, double time, int& ierr,
                 View<const int, 3> iobs, View<const double, 2> xgrd, View<const double, 2> ygrd,
                 View<const double, 2> zgrd, const AntheatContext& ctx, k3d_module_fv::FvData& fv,
                 AntheatData& data);

// First call: creates heatslot (cleared); with CHECK_DATA > 0 reads the Heat file of every
// listed hour once, discarding the values, so that a missing or faulty file stops the run
// before it starts. A failure writes the reader's messages, "hourly file = " with the file's
// name, and "(kkk_module_antheat)(check_alldata)", ierr = 1.
void check_alldata(int iunmsg, int iun, BlockExtents blk, const AntheatContext& ctx,
                   AntheatData& data, int& ierr);

// Builds the hourly file name of `hour` in data.fname from the case's Heat file name.
void set_fname(int iunmsg, int hour, const AntheatContext& ctx, AntheatData& data, int& ierr);

// Reads a heat field from the record file on `unit`: record 1 the file's cell counts mx, my,
// mz (4-byte integers), record 2 both components as 4-byte reals, x fastest, then y, z and the
// component. `field` (extended grid, two components) is cleared first; with the file's mx and
// my equal to the block's and its mz at most the block's the values fill the cells
// 1..mx, 1..my, 1..mz of the file (the cells above stay 0) and the unit is closed. Other counts
// give "### error : source file", "size not consistent", both count lines and
// "(kkk_module_antheat)(read_binary_file)", ierr = 1; a missing or short record is reported
// the same way after "### error : read error in source file" and the reason.
void read_binary_file(int iunmsg, int unit, BlockExtents blk, View<float, 4> field, int& ierr);

} // namespace ut::kkk_module_antheat
