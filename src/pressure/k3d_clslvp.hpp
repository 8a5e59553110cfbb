// Pressure solve of the pressure-correction step: the closed-domain correction of the
// source and of the gas state, and the solve with its report line.
#pragma once

#include "boundary/base/bndcnd_table.hpp"
#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "control/run_control.hpp"
#include "parallel/k3d_list_cmmbnd.hpp"
#include "parallel/k3d_mpi.hpp"
#include "pressure/k3d_iccg.hpp"
#include "pressure/k3d_module_amg.hpp"
#include "pressure/solver_box.hpp"

namespace ut {

// For a closed domain (no fluid cell touches a pressure-fixing face): the part of the source
// `dpc` [kg/s] that no pressure correction can absorb, its mean mu = S / W over the fluid
// cells (S the source sum, W the sum of cell volume times g = (1 - R/cp) r, both global),
// is removed from every fluid cell (dpc -= w mu) and becomes a uniform compression of the gas
// over the step: lambda = dt mu (the source is a rate, so the dimensionless compression is
// the rate times the step), ppref *= exp(lambda), r += g lambda and t = ppref / (r R) in every
// fluid cell; ghost cells of r and t are filled. The owner of the fix point (ipfix > 0)
// zeroes its source there. cp = sum of acps ys, R = sum of 8.314 ys / wm per cell.
void k3d_clslvp_cmpr(BlockExtents blk, int ns, int ipfix, View<const int, 3> iobs, double& ppref,
                     double dt, View<const double, 2> xgrd, View<const double, 2> ygrd,
                     View<const double, 2> zgrd, View<const double, 4> ys,
                     View<const double, 4> acps, View<double, 3> dpc, View<double, 3> r,
                     View<double, 3> t, const SpeciesData& sp, const std::array<int, 6>& bcdom,
                     const ProcessData& pd, const k3d_module_indcmm::ExchangeBoxes& indcmm);

// What the solve reads besides its arguments.
struct ClslvpContext {
    const RunControl& rc;               // itercg, epscg, inrmcg
    double ncellf;                      // fluid cells of all processes
    const k3d_module_amg::AmgData& amg; // the multigrid switch
    const std::array<int, 6>& bcdom;
    const ProcessData& pd;
    const k3d_module_dc1::CellLists& dc1; // receive list of the halo exchange
    const k3d_module_indcmm::ExchangeBoxes& indcmm;
    int iunlog;
    int iunmsg;
};

// Solves the scaled system for the source `dpc` (extended grid): on success dpc holds the
// pressure correction [Pa] with its ghost cells filled; the line "*** iccg  : iterations=..."
// goes to the run log. Not converged: "### error : cg solver (k3d_clslvp)", "not converged",
// (when the source's norm is not finite, a line that says so) "(k3d_clslvp)" on the message unit,
// ierr = 1, dpc keeps the source. With the multigrid switch on the solve ends the program
// (amg_dummy_solve). `x` is the work vector over the rows of the box.
void k3d_clslvp(BlockExtents blk, View<const int, 2> lhypln, View<const int, 1> icelhp,
                View<const double, 4> aprs, View<const double, 3> dscl, View<double, 3> dpc,
                View<double, 1> x, IccgWork& work, const ClslvpContext& ctx, int& ierr);

// The multigrid solver entry, not available in this system: "### error : amg solver not
// available" on standard output and the program ends with a nonzero exit status.
[[noreturn]] void amg_dummy_solve();

} // namespace ut
