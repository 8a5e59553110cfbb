// Fixture of the heat-balance tests: patches as columns of layers with their conductances and
// transmittances from the layer thermal data, one surface-property row per patch, and the
// work arrays of the steps.
#pragma once

#include "surface/data/tsrf_layer_thermal.hpp"
#include "surface/data/tsrf_module_data.hpp"
#include "surface/physics/tsrf_solid1d.hpp"
#include "surface/physics/tsrf_therm1d.hpp"

#include "surface/surface_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace uttest {

struct Layer {
    double dz;     // [m]
    double rhoc;   // [J/(m3 K)]
    double lambda; // [W/(m K)]
    double wext = 0.0;
};

// `n` equal layers of one material over the depth `depth`.
inline std::vector<Layer> uniform(int n, double depth, double rhoc, double lambda) {
    return std::vector<Layer>(static_cast<std::size_t>(n), Layer{depth / n, rhoc, lambda});
}

class Columns : public SurfaceFiles {
public:
    int mpatch = 0;
    int mzg = 0;
    ut::tsrf_module_data::TsrfData d;
    // Surface properties, row p for patch p.
    ut::Array<double, 1> alb, ems, beta;
    // Materials: row p for patch p, position class 1 unless set.
    ut::Array<int, 1> lyr_mat, mat_pos;
    // Radiation of the step and emission weights.
    ut::Array<double, 1> rad_sw, rad_lw, wemit;
    ut::Array<double, 2> lyr_swabs;
    ut::Therm1dWork therm_work;
    ut::Solid1dWork solid_work;

    // One patch per column (an empty column has no layers); `hback` the back-side coefficient
    // of every patch (0: adiabatic bottom); the nodes start at `t0`.
    void build(const std::vector<std::vector<Layer>>& columns, double hback, double t0) {
        mpatch = static_cast<int>(columns.size());
        std::size_t deepest = 0;
        for (const auto& c : columns) {
            deepest = std::max(deepest, c.size());
        }
        mzg = static_cast<int>(deepest) + 1;
        int ierr = 0;
        ut::tsrf_module_data::allocdata01(msg_unit, mpatch, d, ierr);
        ASSERT_EQ(ierr, 0);
        ut::tsrf_module_data::allocdata02(msg_unit, mpatch, mzg, d, ierr);
        ASSERT_EQ(ierr, 0);
        d.tsrf_tlyr.fill(t0);
        for (int p = 1; p <= mpatch; ++p) {
            const auto& c = columns[static_cast<std::size_t>(p - 1)];
            d.ptch_isrf(p) = p;
            d.ptch_solve(p) = c.empty() ? 0 : 1;
            d.tsrf_nlyr(p) = static_cast<int>(c.size());
            d.ptch_hback(p) = hback;
            for (std::size_t k = 0; k < c.size(); ++k) {
                const int j = static_cast<int>(k) + 1;
                d.tsrf_lyr_dz(p, j) = c[k].dz;
                d.tsrf_lyr_rhoc(p, j) = c[k].rhoc;
                d.tsrf_lyr_lambda(p, j) = c[k].lambda;
                d.tsrf_lyr_wext(p, j) = c[k].wext;
            }
        }
        ut::tsrf_layer_conduct(log_unit, d);
        ut::tsrf_layer_uvalue(d);
        const std::array<ut::Extent, 1> rows{ut::Extent{1, mpatch}};
        alb.resize(rows, 0.0);
        ems.resize(rows, 0.0);
        beta.resize(rows, 0.0);
        lyr_mat.resize(rows, 0);
        mat_pos.resize(rows, 1);
        for (int p = 1; p <= mpatch; ++p) {
            lyr_mat(p) = p;
        }
        rad_sw.resize(rows, 0.0);
        rad_lw.resize(rows, 0.0);
        wemit.resize(rows, 1.0);
        lyr_swabs.resize({ut::Extent{1, mpatch}, ut::Extent{1, mzg}}, 0.0);
    }

    void therm1d(int itmax = ut::therm1d_sweeps) {
        ut::tsrf_therm1d(itmax, mpatch, mpatch, d.ptch_solve.cview(), d.ptch_isrf.cview(),
                         alb.cview(), ems.cview(), beta.cview(), lyr_mat.cview(), mat_pos.cview(),
                         d.ptch_air.cview(), wemit.cview(), rad_lw.cview(), rad_sw.cview(),
                         d.ptch_hc.cview(), d.ptch_hm.cview(), d.tsrf_lyr_dz.cview(),
                         d.tsrf_lyr_lambda.cview(), d.ptch_mist.view(), d.tsrf_tlyr.view(),
                         d.ptch_hflx.view(), therm_work);
    }
    void solid1d(double dt) {
        ut::tsrf_solid1d(dt, mzg, mpatch, mpatch, d.ptch_solve.cview(), d.tsrf_nlyr.cview(),
                         d.tsrf_lyr_dz.cview(), d.tsrf_lyr_rhoc.cview(), d.tsrf_lyr_cond.cview(),
                         lyr_swabs.cview(), d.tsrf_tlyr.view(), solid_work);
    }

    // Heat stored in the layers of a patch per unit area, from a reference temperature of 0 K.
    double heat_content(int p) const {
        double h = 0.0;
        for (int j = 1; j <= d.tsrf_nlyr(p); ++j) {
            h += d.tsrf_lyr_rhoc(p, j) * d.tsrf_lyr_dz(p, j) * d.tsrf_tlyr(p, j);
        }
        return h;
    }
    // Depth of the centre of layer j.
    double depth(int p, int j) const {
        double z = 0.0;
        for (int k = 1; k < j; ++k) {
            z += d.tsrf_lyr_dz(p, k);
        }
        return z + 0.5 * d.tsrf_lyr_dz(p, j);
    }
    // Stability number of the conduction step.
    double rate(int p) const {
        double r = 0.0;
        for (int j = 1; j <= mzg; ++j) {
            const double k = d.tsrf_lyr_cond(p, j - 1) + d.tsrf_lyr_cond(p, j);
            r = std::max(r, k / (d.tsrf_lyr_rhoc(p, j) * d.tsrf_lyr_dz(p, j)));
        }
        return r;
    }
};

} // namespace uttest
