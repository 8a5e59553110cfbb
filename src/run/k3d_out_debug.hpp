// The flow run's diagnostic field dump. On its own step schedule, and on the call that carries
// the stop flag, it lists the main flow fields and a few derived ones on the run log and
// appends them, with the block sums of the temperature and the cell velocity, to the record
// file "debugb" + the process number in four digits (unit 99). Every call feeds the block
// sums. It expects one call per step after the step, the last with lstop true (which closes
// the file); nothing in the time loop calls it.
//
// The dump never changes the flow state: where the solid conduction is on, the temperatures
// below 10 K (the placeholder of non-fluid cells) are replaced by the solid temperatures on a
// copy, which the listing and the records show.
#pragma once

#include "budget/kkk_module_outsum.hpp"
#include "canopy/core/jmk_module_data.hpp"
#include "canopy/core/jmk_module_debug.hpp"
#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "control/run_control.hpp"
#include "geometry/k3d_module_exner.hpp"
#include "geometry/k3d_module_fv.hpp"
#include "wallheat/rad_module_data.hpp"
#include "wallheat/sld_module_data.hpp"

#include <array>

namespace ut {

// The dump's own state: its schedule (next dump step, last dump step, interval; the start-up
// values 1, -1, 1 dump only at the stop flag), whether the schedule has been aligned and the
// file opened, and the block sums.
struct DebugDumpState {
    std::array<int, 3> schedule{1, -1, 1}; // dbstps, dbstpe, dbstpd
    bool aligned = false;
    bool file_open = false;
    kkk_module_outsum::OutsumData sums;
};

// What the dump reads of the rest of the run.
struct DebugDumpContext {
    const k3d_module_fv::FvData& fv;
    const k3d_module_exner::ExnerData& exner;
    const SpeciesData& spc;
    const jmk_module_data::JmkData& jmk;
    const jmk_module_debug::JmkDebug& jmk_debug; // the canopy's debug store (columns 1..7)
    const rad_module_data::RadData& rad;
    const sld_module_data::SldData& sld;
    int lturb;
    int mxglb, myglb; // global cell counts: no listing above 640000 columns
    int myrank;
    int iunlog, iunmsg;
};

// r: density (level 1 read), pr, t, ys (ns components), ru, rv, rw, ak (components 1 and 2),
// rmut: fields of the extended grid, all read only (an empty rmut is listed as zeros).
void k3d_out_debug(DebugDumpState& state, const DebugDumpContext& ctx, BlockExtents blk, int ns,
                   int iter, double time, bool lstop, View<const double, 4> r,
                   View<const double, 3> pr, View<const double, 3> t, View<const double, 4> ys,
                   View<const double, 3> ru, View<const double, 3> rv, View<const double, 3> rw,
                   View<const double, 4> ak, View<const double, 3> rmut);

} // namespace ut
