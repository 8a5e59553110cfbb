// The surface-property table of the surface model: for every surface code SurfCD the
// radiative and moisture properties of a surface (albedo, emissivity, evaporation efficiency)
// and the thermal properties of the material below it (heat capacity, conductivity, short-wave
// extinction). Read from the text file SurfProp at set-up, and again from each month's file in
// the month-by-month mode, which must keep the same codes in the same order.
#pragma once

#include "common/array.hpp"

namespace ut::tsrf_module_srfprp {

struct SurfPropTable {
    int nsrfprp = 0;   // data lines of SurfProp: rows 1..nsrfprp
    int msrfprp = 0;   // rows of the table, nsrfprp + 2
    int srfcd_min = 1; // smallest and largest code of rows 1..nsrfprp
    int srfcd_max = 1;

    // Rows 1..msrfprp. Row nsrfprp + 1 serves tree patches (albedo 0, emissivity 1), row
    // nsrfprp + 2 fully reflecting surfaces without emission (albedo 1, emissivity 0).
    Array<int, 1> SurfCD;        // surface code, unique over rows 1..nsrfprp
    Array<double, 1> alb;        // short-wave albedo
    Array<double, 1> ems;        // long-wave emissivity
    Array<double, 1> beta;       // evaporation efficiency
    Array<double, 1> srf_rhocp;  // volumetric heat capacity [J/(m3 K)]
    Array<double, 1> srf_lambda; // thermal conductivity [W/(m K)]
    Array<double, 1> wext;       // short-wave extinction coefficient [1/m]

    int tree_row() const { return nsrfprp + 1; }
    int reflector_row() const { return nsrfprp + 2; }
};

// Reads SurfProp (a header line, then one code per line with 8 values: SurfCD, albedo,
// emissivity, evaporation efficiency, density, specific heat, thermal diffusivity, extinction).
// A call while the table exists is a re-read of a month's file: the count and the codes, row
// by row, must be those of the table. Errors (each followed by
// "(tsrf_module_srfprp)(read_srfprp)" and ierr = 1): no data line, an allocation failure, a
// line that cannot be read, a value out of range, a code given twice, a re-read with another
// count or other codes.
void read_srfprp(int iunmsg, int unit, SurfPropTable& tab, int& ierr);

} // namespace ut::tsrf_module_srfprp
