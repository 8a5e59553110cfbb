// Building of the open volume and face fractions of every cell, once per run, from the cell
// flags and the coupling input files (Porous, SurfTemp, Lad, Heat), with the closing of cells
// and faces below their limits, the cell groups, and the distribution of the heat sources and
// surface data of closed cells onto fluid cells.
#pragma once

#include "boundary/base/bndcnd_table.hpp"
#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "common/messages.hpp"
#include "common/prt_array.hpp"
#include "coupling/input/kcp_module_data.hpp"
#include "geometry/k3d_module_fv.hpp"
#include "parallel/k3d_list_cmmbnd.hpp"
#include "parallel/k3d_mpi.hpp"

#include <array>

namespace ut::k3d_module_fv {

// Case-file units of the coupling input files.
struct CouplingUnits {
    int porous = 19;
    int heat = 20;
    int surftemp = 22;
    int lad = 23;
};

// Fills every field of `fv` and lowers `iobs` to 0 for the cells it closes. ierr = 1 after an
// allocation failure ("### error : allocation failed") or a failing coupling reader (whose own
// lines come first); both end with "(k3d_module_fv)   (mkofrac)" on the message unit.
void mkofrac(const LogUnits& log, const CouplingUnits& units, BlockExtents blk,
             View<const double, 2> xgrd, View<const double, 2> ygrd, View<const double, 2> zgrd,
             View<int, 3> iobs, const kcp_module_data::CouplingSetup& kcp, int lunstdy,
             const BoundaryTable& tb, const ProcessData& pd,
             const k3d_module_indcmm::ExchangeBoxes& indcmm, FvData& fv, DebugSwitches dbg,
             int& ierr);

// The nine check sums over the interior cells whose max(iobs, threshold) > 0, summed over all
// processes: the two heat sources weighted by the cell volume (((heat dx) dy) dz), the four
// tdrg and the three swlr components unweighted, in this order.
std::array<double, 9> fv_check_sums(int mx, int my, int mz, View<const double, 2> xgrd,
                                    View<const double, 2> ygrd, View<const double, 2> zgrd,
                                    View<const int, 3> iobs, int threshold, const ProcessData& pd,
                                    const FvData& fv);

// The check sums (fv_check_sums) kept in fv.sums and written as the three lines
// "%%% sum of heat (", "%%% sum of tdrg (", "%%% sum of swlr (" with the label.
void fv_sum_print(const LogUnits& log, int mx, int my, int mz, View<const double, 2> xgrd,
                  View<const double, 2> ygrd, View<const double, 2> zgrd, View<const int, 3> iobs,
                  int threshold, int label, const ProcessData& pd, FvData& fv);

} // namespace ut::k3d_module_fv
