// Options that decide how pressure enters the thermodynamics of the flow: the pressure of the
// equation of state, the potential-temperature treatment and the Coriolis term; the Exner
// factor that turns a temperature into a potential temperature, and the hydrostatic, stably
// layered initial state.
#pragma once

#include "boundary/base/bndcnd_table.hpp"
#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "control/run_control.hpp"
#include "parallel/k3d_list_cmmbnd.hpp"
#include "parallel/k3d_mpi.hpp"

#include <array>
#include <string>

namespace ut::k3d_module_exner {

// The Exner options, set once by exner_input and fixed afterwards. Accepted combinations of
// (idrdp, itmpt): (1, 1), (2, 1) and (2, 2).
struct ExnerData {
    // 2: the equation of state and the Exner factor follow the pressure field, the hydrostatic
    // start is built and the ambient density is cleared; 1: the reference pressure is used
    // and the Exner factor is 1.
    int idrdp = 2;
    // 2: the temperature is treated as a potential temperature; 1: no conversion.
    int itmpt = 2;
    // Factor of the Coriolis term of the momentum predictor: 1 with, 0 without.
    int ifcro = 1;
    // Where the options were read and the three values as the line gave them, for the where
    // line of the stops they lead to (an empty file name: not read).
    std::string source_file{};
    long line = 0;
    std::array<int, 3> given{2, 2, 1};
};

// Reads the control line "idrdp,itmpt,ifcro=" from the control-data unit `iun` at its current
// position; values not given on the line (a null value or an early slash) keep what they
// hold. idrdp and itmpt become 1 when they are 1, else 2; ifcro becomes 1 when positive,
// else 0. The line is echoed on `iunlog`; its file, its line and the values as given are kept. It
// is required: a missing line or a value that cannot be read ends the program through the input
// layer.
void exner_input(int iun, int iunlog, ExnerData& exner);

// Checks the combination of the options once the boundary conditions are read: idrdp = 1
// with itmpt = 2 stops the program with code 999 after a line on `iunmsg` that names the
// file, the line and the values of the options, and a program-error line on standard output.
// With idrdp = 2 the ambient density `ramb` is cleared, so that the buoyancy term of the
// momentum predictor weighs the full density. The cell counts are not used. ierr is 0 on
// return.
void chk_bc_exnr(int iunmsg, int mx, int my, int mz, const ExnerData& exner, double& ramb,
                 int& ierr);

// Constants of the hydrostatic start: kappa = R/cp of dry air (8.314/(0.028964 x 1005)), its
// reciprocal, the hydrostatic factor 100000^kappa/1005, and the 1/7 power of the velocity
// profile.
constexpr double kappa_dry_air = 0.2856178986300372;
constexpr double rkappa_dry_air = 3.5011811402453694;
constexpr double hydrostatic_factor = 0.026663885234993013;
constexpr double profile_exponent = 0.14285714285714285;

// The Exner factor of every cell of the extended grid, `factor` = (100000/pr)^(Rmix/cpmix)
// with Rmix = sum of ys(n) 8.314/wm(n) and cpmix = sum of ys(n) cp_n(t) over the ns species,
// when idrdp = 2; 1.0 everywhere otherwise. A potential temperature is t times the factor.
void exner_calc(BlockExtents blk, int ns, View<const double, 3> t, View<const double, 4> ys,
                View<const double, 3> pr, View<double, 3> factor, const ExnerData& exner,
                const SpeciesData& spc);

// Conversion between temperature and potential temperature around the velocity correction;
// does nothing unless itmpt = 2. Over the extended grid, with the Exner factor of the current
// t, ys and pr: mode >= 1 stores the potential temperature pt = t factor, mode < 1 sets
// t = pt / factor. Nothing is allocated.
void k3d_cnv_ptmp(int mode, BlockExtents blk, int ns, View<const double, 3> pr,
                  View<const double, 4> ys, View<double, 3> t, View<double, 3> pt,
                  const ExnerData& exner, const SpeciesData& spc);

// The hydrostatic, stably layered initial state of a uniform start; does nothing unless
// idrdp = 2. Every interior column takes the values of the last region of the table with
// iv = 4 on the top face (k1 >= mz) that spans it in x and y: its velocity, pressure pbnd,
// k and epsilon, and its temperature tbnd as the potential temperature theta (itmpt = 2) or
// converted to one with (100000/pbnd)^kappa (itmpt = 1). Then, over the extended grid,
// pr = 101325; per interior cell at centre height z (zgrd column 2; z_top the top face,
// zgrd(mz, 1)):
//   pr = (pbnd^kappa + (z_top - z) / theta |gz| 100000^kappa / 1005)^(1/kappa),
//   t  = theta (pr/100000)^kappa (kept only when ltemp > 0),
//   cell velocity (u, v) = (max(z, 0.01)/z_top)^(1/7) (u_top, v_top), w = 0,
//   ak(1) = k_top, ak(2) = e_top (the third component is not touched).
// With ltemp <= 0 the temperature the caller set is kept (itmpt = 1) or taken as a potential
// temperature and divided by the Exner factor of the new pressure (itmpt = 2). The cell
// velocities get their ghost cells from the vector ghost routine and are averaged to the
// interior faces of `ru` (faces 0..mx, when ngx > 0) and `rv` (faces 0..my, when ngy > 0) as
// face velocities [m/s] that the caller turns into momenta; rw = 0 over the extended grid.
// `ifill_turb`, the caller's turbulence-fill flag, is cleared. An interior column without a
// top region stops the program with code 999 (always so with one cell layer in z): a line on
// `iunmsg` names the options' file, line and values, the boundary-condition file and the
// column, then "### program error -1- (k3d_init_exner)". Runs once; its work fields are its
// own.
void k3d_init_exner(BlockExtents blk, int ns, int& ifill_turb, View<const double, 2> zgrd,
                    View<double, 3> pr, View<double, 3> t, View<const double, 4> ys,
                    View<double, 3> ru, View<double, 3> rv, View<double, 3> rw, View<double, 4> ak,
                    const ExnerData& exner, const RunControl& rc, const SpeciesData& spc,
                    const BoundaryTable& tb, int iunmsg, const ProcessData& pd,
                    const k3d_module_indcmm::ExchangeBoxes& indcmm);

} // namespace ut::k3d_module_exner
