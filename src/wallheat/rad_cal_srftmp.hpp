// The radiosity and surface-temperature step of the time loop: every icalrad steps the surface
// temperatures of the radiative wall faces go to the radiation faces and the radiosities are
// updated once; every step the irradiation and the emissivity come back to the wall faces, and
// the heat balance of every wall face whose temperature is computed is solved by Newton's
// method on all faces together:
//   e G + kS (Ts - T) + hA (Ta - T) - e sigma T^4 = 0,
// G the irradiance, e the emissivity, hA the convective coefficient of the fluid cell (group
// HTRANS), Ta its air temperature, kS the conductance of half the wall cell behind the face and
// Ts its solid temperature (with the solid model off there is no conduction term: kS = 0).
#pragma once

#include "bookkeeping/acpuct.hpp"
#include "boundary/base/bndcnd_table.hpp"
#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "common/messages.hpp"
#include "control/run_control.hpp"
#include "geometry/k3d_module_fv.hpp"
#include "parallel/k3d_list_cmmbnd.hpp"
#include "parallel/k3d_mpi.hpp"
#include "transport/kkk_module_htrans.hpp"
#include "wallheat/rad_flw2face.hpp"
#include "wallheat/rad_module_data.hpp"
#include "wallheat/sld_module_data.hpp"

#include <cstdint>

namespace ut {

// Work storage of the step, sized once for the run (fit) so that a step allocates nothing:
// a two-sided face field (surface temperatures, their fourth powers, irradiance, emissivity,
// and in its first component the specific heat of the air), the wall-face marks, the fourth
// powers on the radiation faces, the heat-transfer coefficients (extended grid x 3), per wall
// face the data of its balance, and the face sampling's own storage.
struct SrftmpWork {
    Array<double, 4> w;
    Array<int, 4> marks;
    Array<double, 1> t4;
    Array<double, 4> htra;
    Array<double, 1> g, e, ha, ks, ta, ts, tt;
    Array<int, 1> flag;
    Flw2faceWork flw;

    static std::uint64_t bytes(BlockExtents blk, const rad_module_data::RadData& rad);
    void fit(BlockExtents blk, const rad_module_data::RadData& rad);
};

// What the step reads besides its fields.
struct SrftmpContext {
    const RunControl& rc; // prturb (heat-transfer form 3)
    const KeConstants& ke;
    const kkk_module_htrans::HtransData& htrans;
    const k3d_module_fv::FvData& fv; // open-area fractions of the faces
    const BoundaryTable& tb;
    const sld_module_data::SldData& sld; // solid temperature and conductivity behind the walls
    const ProcessData& pd;
    const k3d_module_indcmm::ExchangeBoxes& indcmm;
    LogUnits log;
    AcpuctTable& cpu; // the radiosity update is timed under "radiosity"
};

// The step of time step `iter`; returns at once while the model is off (nfc <= 0).
//  1. When (iter - 1) mod icalrad is 0 (remainder with the sign of iter - 1): the prescribed
//     faces take their current temperatures (rad_face_flwgrd: tbnd, or the air temperature of
//     the fluid cell for zero-flux walls), the fourth powers of all surface temperatures are
//     laid onto the radiation faces and the radiosity is updated once (cal_radiosity).
//  2. The irradiance radh / area and the emissivity of the radiation faces are laid onto the
//     wall faces; the coefficients of group HTRANS with the mixture's specific heat.
//  3. Newton sweeps over the computed faces until sqrt(sum dT^2) <= epsrdo sqrt(sum T^2), at
//     most loprdo; log: "%%% surf. temp. : iterations=" with the count and the relative and
//     absolute error, then "min.&max. surf.-temp." with the global range; tbsrf takes the new
//     temperatures. A computed face without any exchange (e, hA and kS all 0) has no balance:
//     it keeps its temperature, and the number of such faces is written once per step as
//     "%%% warning : surf. temp. : faces without heat exchange =".
// Not converged within loprdo sweeps: "### error : iteration of surface temperature", "not
// converged", the iteration line, "(rad_cal_srftmp)" on the message unit, ierr = 1, and the
// computed faces keep their temperatures of the previous step.
// r is the current density level; acps and ys have ns components; ak component 1 is k.
void rad_cal_srftmp(int iter, BlockExtents blk, int ns, View<const double, 2> xgrd,
                    View<const double, 2> ygrd, View<const double, 2> zgrd, View<const int, 3> iobs,
                    View<const double, 3> r, View<const double, 3> t, View<const double, 3> ru,
                    View<const double, 3> rv, View<const double, 3> rw, View<const double, 4> acps,
                    View<const double, 4> ys, View<const double, 3> amu, View<const double, 4> ak,
                    rad_module_data::RadData& rad, SrftmpWork& work, const SrftmpContext& ctx,
                    int& ierr);

} // namespace ut
