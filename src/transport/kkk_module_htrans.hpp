// Convective heat-transfer coefficients of the walls: the settings of group HTRANS and, from
// them and the current flow, one coefficient [W/(m^2 K)] per cell and face direction. The
// temperature step hands them to the wall heat-flux kernel of the regions whose temperature
// flag is 4; the surface heat balance of the radiative walls uses them too.
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "control/run_control.hpp"
#include "parallel/k3d_list_cmmbnd.hpp"
#include "parallel/k3d_mpi.hpp"

#include <array>

namespace ut::kkk_module_htrans {

// Settings of group HTRANS, read once at start and read-only afterwards.
struct HtransData {
    int LHTRA = 1;         // form: 1 constant, 2 linear in the air speed, 3 wall function from k
    double HTRAC = 11.6;   // coefficient of form 1 [W/(m^2 K)]
    double HTRA0 = 5.8;    // constant part of form 2 [W/(m^2 K)]
    double HTRA1 = 4.0;    // speed factor of form 2 [W s/(m^3 K)]
    double HTRA2 = 1.0e20; // upper limit of form 2 [W/(m^2 K)]
};

// Factor E inside the logarithm of form 3; fixed, not an input.
inline constexpr double htra_log_factor = 4.0;

// Reads group HTRANS from the control-data unit `iunin` after a rewind. An absent group leaves
// the defaults, echoes nothing and is no error. Otherwise the group is echoed on `iunlog`, a
// faulty read is reported on `iunmsg` by k3d_nml_errmsg0 (name "htrans"), LHTRA outside 1..3
// and the first negative one of HTRAC, HTRA0, HTRA1, HTRA2 are reported as data errors; every
// failure ends with "(kkk_module_htrans)(inputdata)" and ierr = 1. Form 3 divides by the
// turbulent Prandtl number `prturb` of the control data: with LHTRA = 3 a prturb <= 0 is a data
// error too ("prturb = " and the value, "it must be > 0 with lhtra = 3"). Each report starts
// with the line that places it: for a faulty read the file, the line, the key and the value
// the read stopped at; for a refused value the control-data file, the group's line, the key
// and the value.
void inputdata(int iunin, int iunlog, int iunmsg, double prturb, HtransData& htrans, int& ierr);

// Coefficients of every interior cell into htra (extended grid x 3; component d for the faces
// normal to direction d), then the ghost layers of the three components by k3d_bcg_scalar.
//  - floor keeps the speed denominators positive (callers pass 1.0e-20);
//  - gmx, gmy, gmz: open-area fractions of the faces; r: density of the current level;
//  - ru, rv, rw: face momenta; cp: specific heat of the air mixture per cell [J/(kg K)];
//  - amu: molecular viscosity; ak: turbulence fields, component 1 is k;
//  - ke.vkappa, ke.cmu and prturb enter form 3 only.
// Keeps no state and allocates nothing; no failure path.
void set_htrans(BlockExtents blk, double floor, View<const double, 2> xgrd,
                View<const double, 2> ygrd, View<const double, 2> zgrd, View<const double, 3> gmx,
                View<const double, 3> gmy, View<const double, 3> gmz, View<const double, 3> r,
                View<const double, 3> ru, View<const double, 3> rv, View<const double, 3> rw,
                View<const double, 3> cp, View<const double, 3> amu, View<const double, 4> ak,
                const KeConstants& ke, double prturb, const HtransData& htrans,
                View<double, 4> htra, const std::array<int, 6>& bcdom, const ProcessData& pd,
                const k3d_module_indcmm::ExchangeBoxes& indcmm);

} // namespace ut::kkk_module_htrans
