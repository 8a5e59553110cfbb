// Hourly surface data of the hourly unsteady mode: at each new whole hour of the cycle the
// case's SurfTemp file is read again, keeping the rows of that hour, and the surface data
// `tdrg` of the flow run are replaced by the distributed rows; `swlr` keeps its start-up values.
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "coupling/input/kcp_module_data.hpp"
#include "coupling/kkk_module_unstdy.hpp"
#include "geometry/k3d_module_fv.hpp"
#include "parallel/k3d_list_cmmbnd.hpp"
#include "parallel/k3d_mpi.hpp"

#include <array>

namespace ut::kkk_module_srftmp {

// Module data: the whole hour whose rows were loaded last (-999 before the first read).
struct SrftmpData {
    int ihour_srf = -999;
};

// What the driver reads besides its own data.
struct SrftmpContext {
    const kkk_module_unstdy::UnstdyData& unstdy;
    const kcp_module_data::CouplingSetup& kcp;
    const ProcessData& pd;
    const std::array<int, 6>& bcdom;
    const k3d_module_indcmm::ExchangeBoxes& indcmm;
};

// At a new whole hour of the cycle (the hour of the cycle of `time` [s], truncated) rereads the
// SurfTemp file on `iun` with kpc_read_surftemp2 into fv.tdrg, the file's swlr columns serving
// the distribution only. The same hour returns at once; ierr is set by the reader when it runs,
// and a failed read adds "(kkk_module_srftmp)(srftmp_update)".
// A negative hour (negative time) writes "### program error -1- (kkk_module_srftmp)" to
// standard output and stops (plain stop).
void srftmp_update(int iunmsg, int iun, BlockExtents blk, double time, int& ierr,
                   View<const int, 3> iobs, const SrftmpContext& ctx, k3d_module_fv::FvData& fv,
                   SrftmpData& data);

} // namespace ut::kkk_module_srftmp
