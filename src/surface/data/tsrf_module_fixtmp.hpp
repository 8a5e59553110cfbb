// Patches whose temperature does not come from the surface balance and the layered
// conduction: photovoltaic panels follow an empirical panel-temperature formula driven by air
// temperature, incident short-wave radiation and wind; far-boundary patches take the
// area-weighted mean surface temperature of all solved patches. The step applies them after
// its conduction step: far boundary, then every fixed temperature, then the panels.
#pragma once

#include "common/array.hpp"

namespace ut::tsrf_module_fixtmp {

struct FixTmp {
    // Group TSRF_FIXTMP: coefficients of the panel temperature.
    double AA_PV = 51.0;
    double BB_PV = 0.37;
    // (mpatch) fixed temperature of each patch [K]; -1.0: not fixed.
    Array<double, 1> fixtmp;
};

// Reads TSRF_FIXTMP from the control unit after a rewind. An absent group keeps the defaults
// silently; a present one is echoed on `iunlog` and its read status reported on `iunmsg`
// ("tsrf_fixtmp"); a failed read ends with "(tsrf_module_fixtmp)(inputdata)" and ierr = 1.
void inputdata(int ctl_unit, int iunlog, int iunmsg, FixTmp& fx, int& ierr);

// Allocates the fixed temperatures of `mpatch` patches, none fixed.
void read_fixtmp(int iunmsg, int mpatch, FixTmp& fx, int& ierr);

// Sets the fixed temperature of every far-boundary patch (type 7) to the area-weighted mean
// surface temperature (node 0) of the solved patches. Without far-boundary patches nothing
// changes; with them but no solved area the run stops with a program error.
void calc_temp_farbd(int npatch, View<const int, 1> type, View<const double, 1> area,
                     View<const int, 1> ptch_solve, View<const double, 2> tsrf_tlyr, FixTmp& fx);

// Sets every node of every panel (type 5) to Ta - 2 + G/1000 (AA_PV/(BB_PV |v|^0.8 + 1) + 2),
// but never below the air temperature Ta; G is the incident short-wave rad_sw [W/m2], Ta and v
// the air temperature and wind speed of ptch_air.
void calc_temp_pv(int npatch, View<const int, 1> type, View<const double, 2> ptch_air,
                  View<const double, 1> rad_sw, const FixTmp& fx, View<double, 2> tsrf_tlyr);

} // namespace ut::tsrf_module_fixtmp
