/*
 * Supplies the temperatures of patches that are not solved by the surface balance. inputdata reads
 * the panel coefficients and read_fixtmp sizes the fixed-temperature table. Each step,
 * calc_temp_farbd then copies the area-weighted mean surface temperature of the solved patches to
 * every far-boundary patch, and calc_temp_pv overwrites every node of each panel from air
 * temperature, short-wave radiation and wind.
 */
#include "surface/data/tsrf_module_fixtmp.hpp"

#include "bookkeeping/k3d_nml_errmsg0.hpp"
#include "common/listout.hpp"
#include "common/namelist.hpp"
#include "common/stop.hpp"
#include "surface/data/tsrf_module_patch.hpp"
#include "surface/data/tsrf_utl.hpp"

#include <algorithm>
#include <cmath>

namespace ut::tsrf_module_fixtmp {

void inputdata(int ctl_unit, int iunlog, int iunmsg, FixTmp& fx, int& ierr) {
    ierr = 0;
    Namelist nml("TSRF_FIXTMP");
    nml.item("AA_PV", fx.AA_PV).item("BB_PV", fx.BB_PV);
    const int status = read_group(nml, ctl_unit, iunlog);
    if (status < 0) {
        return; // no group: the defaults stand
    }
    k3d_nml_errmsg0(iunmsg, status, "tsrf_fixtmp", ierr);
    if (ierr != 0) {
        list_write(iunmsg, "(tsrf_module_fixtmp)", "(inputdata)");
        ierr = 1;
    }
}

// No file is read here; the table is only sized, with -1.0 marking every patch as not fixed.
void read_fixtmp(int iunmsg, int mpatch, FixTmp& fx, int& ierr) {
    ierr = 0;
    if (!allocated([&] { fx.fixtmp.resize({Extent{1, mpatch}}, -1.0); })) {
        list_write(iunmsg, "### error : allocation failed");
        list_write(iunmsg, "(tsrf_module_fixtmp)", "(read_fixtmp)");
        ierr = 1;
    }
}

void calc_temp_farbd(int npatch, View<const int, 1> type, View<const double, 1> area,
                     View<const int, 1> ptch_solve, View<const double, 2> tsrf_tlyr, FixTmp& fx) {
    // The mean covers solved patches of any type. Whether any far-boundary patch exists is
    // recorded in the same pass. For example, solved areas 10 and 30 at 290 K and 300 K give (2900
    // + 9000) / 40 = 297.5 K.
    double sum = 0.0;
    double solved_area = 0.0;
    bool far_boundary = false;
    for (int m = 1; m <= npatch; ++m) {
        if (ptch_solve(m) > 0) {
            sum += tsrf_tlyr(m, 0) * area(m);
            solved_area += area(m);
        }
        far_boundary = far_boundary || type(m) == tsrf_module_patch::type_far_boundary;
    }
    if (!far_boundary) {
        return;
    }
    if (solved_area <= 0.0) {
        list_write(unit_stdout, "### program error -1- ", "(tsrf_module_fixtmp)(calc_temp_farbd)");
        stop_plain();
    }
    const double mean = sum / solved_area;
    for (int m = 1; m <= npatch; ++m) {
        if (type(m) == tsrf_module_patch::type_far_boundary) {
            fx.fixtmp(m) = mean;
        }
    }
}

void calc_temp_pv(int npatch, View<const int, 1> type, View<const double, 2> ptch_air,
                  View<const double, 1> rad_sw, const FixTmp& fx, View<double, 2> tsrf_tlyr) {
    // The node count is taken from the upper bound of the node dimension, so the loop covers nodes
    // 0 up to that bound.
    const int mzg = tsrf_tlyr.ubound(1);
    for (int m = 1; m <= npatch; ++m) {
        if (type(m) != tsrf_module_patch::type_panel) {
            continue;
        }
        const double ta = ptch_air(2, m);
        const double v = std::abs(ptch_air(4, m));
        const double g = rad_sw(m);
        // Example: Ta = 300, v = 1, G = 800, AA_PV = 51 and BB_PV = 0.37 give 51 / 1.37 = 37.23.
        // Adding 2 and multiplying by 0.8 gives 31.38, so t = 298 + 31.38 = 329.38 K. With G = 0
        // the result is Ta - 2, which the following max raises to Ta. The wind speed enters as its
        // absolute value.
        double t = ta - 2.0 + g * 0.001 * (fx.AA_PV / (fx.BB_PV * std::pow(v, 0.8) + 1.0) + 2.0);
        // The panel is never colder than the air.
        t = std::max(t, ta);
        for (int n = 0; n <= mzg; ++n) {
            tsrf_tlyr(m, n) = t;
        }
    }
}

} // namespace ut::tsrf_module_fixtmp
