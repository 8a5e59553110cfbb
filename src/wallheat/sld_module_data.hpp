// The solid-conduction model's data: its settings (group SOLID) and the four solid fields over
// the extended grid (temperature, density, specific heat, conductivity), which let heat
// conduct through the non-fluid cells (walls, ground, obstacles) and meet the wall surfaces.
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "common/messages.hpp"

#include <limits>

namespace ut::sld_module_data {

// Value of a real setting that the group did not give.
inline constexpr double not_given = std::numeric_limits<double>::max();

struct SldData {
    // Settings of group SOLID, read once at start.
    bool calsld = false;    // the solid-conduction model is on
    double tmp = not_given; // initial solid temperature [K]
    double rho = not_given; // solid density [kg/m^3]
    double cp = not_given;  // solid specific heat [J/(kg K)]
    double rmd = not_given; // solid thermal conductivity [W/(m K)]

    // Solid fields over the extended grid, present only while calsld is on; every cell (fluid
    // and ghost cells too) carries a value. rhosld, cpsld and rmdsld stay uniform.
    Array<double, 3> tsld;   // temperature [K]
    Array<double, 3> rhosld; // density [kg/m^3]
    Array<double, 3> cpsld;  // specific heat [J/(kg K)]
    Array<double, 3> rmdsld; // thermal conductivity [W/(m K)]
};

// Reads group SOLID (keys CALSLD, TMP, RHO, CP, RMD) from the control-data unit after a rewind.
// An absent group returns at once, echoing nothing: the model stays off. Otherwise the group is
// echoed on `iunlog`, a faulty read is reported by k3d_nml_errmsg0 (name "solid"), and TMP, RHO,
// CP, RMD are checked in that order whether CALSLD is on or off: a value not given fails with
// "lack of tmp" (rho, cp, rmd), one <= 0 with "tmp = " and the value and "it must be > 0", each
// after "### error : data error". Every failure ends with "(sld_module_data)(inputdata)" on
// `iunmsg` and ierr = 1.
void inputdata(int iunin, int iunlog, int iunmsg, SldData& sld, int& ierr);

// Creates the four solid fields over the extended grid and fills them with TMP, RHO, CP, RMD.
// Storage that cannot be had: "### error : allocation failed", "(sld_module_data)
// (iniset_solidat)" as one line, ierr = 1.
void iniset_solidat(int iunmsg, BlockExtents blk, SldData& sld, int& ierr);

// The set-up of the input phase: group SOLID, then, with the model on, the solid fields. A
// failure adds "(sld_prep_init)" and sets ierr = 1.
void sld_prep_init(int iunin, BlockExtents blk, const LogUnits& log, SldData& sld, int& ierr);

// The temperatures of a finished conduction step, ghost cells included, become tsld, which takes
// the shape of `temperatures` when it has another one.
void sld_update_tsld(View<const double, 3> temperatures, SldData& sld);

// The solid record of a restart dump: tsld(1..nx, 1..ny, 1..nz), i fastest, 8-byte reals
// (a count below 1 taken as 0). mode < 1 writes it; mode >= 1 reads one record, into tsld with
// the model on, past it with the model off. A record that is cut, damaged or of another length
// is refused before anything is taken: "### error : restart file", "unreadable record : solid
// (tsld)", the reason, "mx,my,mz(specified)   =" with nx, ny, nz and
// "(sld_module_data)(sld_io_restart)" on `iunmsg`, ierr = 1. Writing sets ierr = 0.
void sld_io_restart(int mode, int unit, int iunmsg, int nx, int ny, int nz, SldData& sld,
                    int& ierr);

} // namespace ut::sld_module_data
