/*
 * Turns each patch's layer elements into per-layer thickness and material values, then derives
 * node conductances, the ground stability step, the overall transmittance and the emitted
 * radiation from those arrays. tsrf_set_gdata must run first, because tsrf_layer_conduct and
 * tsrf_layer_uvalue read its ptch_solve, tsrf_nlyr and layer arrays. Both of those routines also
 * read ptch_hback, which no routine here sets. tsrf_set_lwemit depends on ptch_isrf to pick each
 * patch's emissivity.
 */
#include "surface/data/tsrf_layer_thermal.hpp"

#include "common/listout.hpp"
#include "common/messages.hpp"
#include "common/physical_constants.hpp"
#include "common/stop.hpp"
#include "surface/data/tsrf_utl.hpp"

#include <algorithm>
#include <cmath>

namespace ut {

namespace {

using tsrf_module_data::TsrfData;

// Conductance of two conductances in series; 0 when neither conducts (not 0/0).
double series(double a, double b) {
    // Example: a = 2 and b = 2 give 4/4 = 1, while a = 0 and b = 5 give 0, since one
    // non-conducting side blocks the whole path.
    const double sum = a + b;
    return sum > 0.0 ? a * b / sum : 0.0;
}

} // namespace

void tsrf_set_gdata(int iunmsg, const tsrf_module_patch::PatchTable& patch,
                    const tsrf_module_lyrstrct::LyrStrct& ls,
                    const tsrf_module_srfprp::SurfPropTable& sp, TsrfData& d, int& ierr) {
    ierr = 0;
    IdIndex rows;
    for (int r = 1; r <= sp.nsrfprp; ++r) {
        rows.insert(sp.SurfCD(r), r);
    }

    const int mzg = d.mzg;
    // Unused layer slots keep a huge thickness and zero conductivity, so lambda/dz over them is 0.
    // Patches without layers stay unsolved and point at row 1.
    d.ptch_solve.fill(0);
    d.ptch_isrf.fill(1);
    d.tsrf_nlyr.fill(0);
    d.tsrf_lyr_dz.fill(1e10);
    d.tsrf_lyr_rhoc.fill(1.0);
    d.tsrf_lyr_lambda.fill(0.0);
    d.tsrf_lyr_wext.fill(1e20);
    d.ptch_hc.fill(d.HTRNS);
    d.ptch_hm.fill(d.HTRNS * (1.0 / 1005.0));

    for (int m = 1; m <= patch.npatch; ++m) {
        const tsrf_module_lyrstrct::LayerStructure& s = ls.lyrstrct(m);
        if (s.nele < 1) {
            continue;
        }
        // The layers and the back-side node must fit the node extent.
        if (s.layers() > mzg - 1) {
            list_write(unit_stdout, "### program error -1- ", "(tsrf_set_gdata)");
            stop_plain();
        }
        // k counts the sublayers written so far, so element e fills slots k+1..k+nsub.
        int k = 0;
        int first_row = 0;
        for (int e = 1; e <= s.nele; ++e) {
            const int r = rows.row(s.ele_code(e));
            if (r == 0) {
                write_where(iunmsg, patch.file_of(m), patch.line_of(m), "PID", patch.PID(m),
                            ": SurfCD =", s.ele_code(e), "of layer element", e, "of SurfID",
                            patch.SurfID(m), "is no code of the SurfProp data");
                list_write(iunmsg, "### error : data error");
                list_write(iunmsg,
                           "SurfCD in " + tsrf_module_lyrstrct::lyrstrct_kind_name(s.src_kind) +
                               " data =",
                           s.ele_code(e));
                list_write(iunmsg, "it is not defined in SurfProp data");
                list_write(iunmsg, "(tsrf_set_gdata)");
                ierr = 1;
                return;
            }
            const int nsub = s.ele_nsub(e);
            for (int l = 1; l <= nsub; ++l) {
                // Without a first thickness the element is split evenly. Otherwise thicknesses
                // grow geometrically: dz1 = 0.01 and ratio 2 give 0.01, 0.02 and 0.04 for l =
                // 1..3.
                const double dz = s.ele_dz1(e) <= 0.0
                                      ? s.ele_thick(e) / nsub
                                      : s.ele_dz1(e) * std::pow(s.ele_ratio(e), l - 1);
                d.tsrf_lyr_dz(m, k + l) = dz;
                d.tsrf_lyr_rhoc(m, k + l) = sp.srf_rhocp(r);
                d.tsrf_lyr_lambda(m, k + l) = sp.srf_lambda(r);
                d.tsrf_lyr_wext(m, k + l) = sp.wext(r);
            }
            // first_row is set while k is still 0, so it ends as the row of the first element that
            // has sublayers, which is the outer surface material.
            if (k == 0) {
                first_row = r;
            }
            k += nsub;
        }
        d.ptch_solve(m) = 1;
        d.ptch_isrf(m) = first_row;
        d.tsrf_nlyr(m) = k;
    }

    // This runs after the layer loop so that tree and type-6 patches take the fixed rows even when
    // they have layer elements.
    for (int m = 1; m <= patch.npatch; ++m) {
        if (patch.type(m) == tsrf_module_patch::type_tree) {
            d.ptch_isrf(m) = sp.tree_row();
        } else if (patch.type(m) == tsrf_module_patch::type_reflector) {
            d.ptch_isrf(m) = sp.reflector_row();
        }
    }
}

void tsrf_layer_conduct(int iunlog, TsrfData& d) {
    d.tsrf_lyr_cond.fill(0.0);
    double largest = 0.0;
    for (int m = d.tsrf_nlyr.lbound(0); m <= d.tsrf_nlyr.ubound(0); ++m) {
        if (d.ptch_solve(m) < 1) {
            continue;
        }
        const int n = d.tsrf_nlyr(m);
        if (n < 1) {
            continue;
        }
        // g is a whole layer's conductance and a half layer has 2g. Because series scales
        // linearly, series(2g1, 2g2) = 2 series(g1, g2).
        auto g = [&](int k) { return d.tsrf_lyr_lambda(m, k) / d.tsrf_lyr_dz(m, k); };
        for (int k = 1; k <= n - 1; ++k) {
            // Two half layers in series.
            d.tsrf_lyr_cond(m, k) = 2.0 * series(g(k), g(k + 1));
        }
        // The surface node sits on layer 1's outer face, so only half a layer separates it from
        // node 1.
        d.tsrf_lyr_cond(m, 0) = 2.0 * g(1);
        d.tsrf_lyr_cond(m, n) = series(2.0 * g(n), d.ptch_hback(m));
        for (int k = 1; k <= n; ++k) {
            // This is the inverse time constant of node k: its conductances to both neighbours
            // over its heat capacity per area. Example: lambda = 1, dz = 0.1 and rhoc = 1e6
            // between equal layers give 10 on each side, a rate of 20/1e5 = 2e-4 and a limit of
            // 5000.
            const double rate = (d.tsrf_lyr_cond(m, k - 1) + d.tsrf_lyr_cond(m, k)) /
                                (d.tsrf_lyr_rhoc(m, k) * d.tsrf_lyr_dz(m, k));
            largest = std::max(largest, rate);
        }
    }
    d.dt_ground = largest > 0.0 ? 1.0 / largest : no_stability_limit;
    list_write(iunlog, "%%% delta-t in ground = ", d.dt_ground);
}

void tsrf_layer_uvalue(TsrfData& d) {
    for (int m = d.tsrf_nlyr.lbound(0); m <= d.tsrf_nlyr.ubound(0); ++m) {
        if (d.ptch_solve(m) < 1) {
            continue;
        }
        // Resistances add in series. One layer with dz 0.2 and lambda 1, plus hc = hback = 10,
        // gives 0.2 + 0.1 + 0.1 = 0.4, so column 1 is 2.5.
        double resistance = 0.0;
        double capacity = 0.0;
        bool blocked = false;
        for (int k = 1; k <= d.tsrf_nlyr(m); ++k) {
            if (d.tsrf_lyr_lambda(m, k) > 0.0) {
                resistance += d.tsrf_lyr_dz(m, k) / d.tsrf_lyr_lambda(m, k);
            } else {
                blocked = true;
            }
            capacity += d.tsrf_lyr_dz(m, k) * d.tsrf_lyr_rhoc(m, k);
        }
        for (const double h : {d.ptch_hc(m), d.ptch_hback(m)}) {
            if (h > 0.0) {
                resistance += 1.0 / h;
            } else {
                blocked = true;
            }
        }
        d.tsrf_uvalue(m, 1) = !blocked && resistance > 0.0 ? 1.0 / resistance : 0.0;
        d.tsrf_uvalue(m, 2) = capacity;
    }
}

void tsrf_set_lwemit(int npatch, View<const int, 1> ptch_isrf, View<const int, 1> type,
                     View<const double, 2> tsrf_tlyr, View<const double, 1> ems,
                     View<const double, 1> lw_radiosity, View<const double, 1> sw_radiosity,
                     View<double, 1> lw_emit, View<double, 1> sw_emit) {
    // Clearing first leaves type-6 patches at 0 in both outputs and non-tree patches at 0
    // short-wave.
    std::fill(lw_emit.flat().begin(), lw_emit.flat().end(), 0.0);
    std::fill(sw_emit.flat().begin(), sw_emit.flat().end(), 0.0);
    for (int m = 1; m <= npatch; ++m) {
        switch (type(m)) {
        case tsrf_module_patch::type_tree:
            lw_emit(m) = lw_radiosity(m);
            sw_emit(m) = sw_radiosity(m);
            break;
        case tsrf_module_patch::type_reflector:
            break;
        default: {
            const double ts = tsrf_tlyr(m, 0);
            // Example: ems 0.9 and Ts = 300 K give 0.9 * 5.67e-8 * 8.1e9, about 413 W/m2.
            lw_emit(m) = ems(ptch_isrf(m)) * stefan_boltzmann * ts * ts * ts * ts;
            break;
        }
        }
    }
}

} // namespace ut
