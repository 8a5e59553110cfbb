// Fixture of the radiation tests: patches with their view-factor files, one surface-property
// row per patch (tree patches and fully reflecting surfaces on the table's two fixed rows),
// surface temperatures, the canopy off, and the radiation set-up and step run as the model runs
// them. Boxes give closed enclosures whose view factors come from closed forms.
#pragma once

#include "surface/data/tsrf_module_data.hpp"
#include "surface/physics/tsrf_rad_admin.hpp"
#include "surface/physics/tsrf_set_rdata.hpp"

#include "surface/series/viewfactor_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace uttest {

constexpr double pi = 3.141592653589793;
constexpr double sigma = 5.6704e-8;

// View factor between two directly opposed parallel rectangles a x b at distance c.
inline double parallel_view_factor(double a, double b, double c) {
    const double x = a / c;
    const double y = b / c;
    const double x2 = x * x;
    const double y2 = y * y;
    return 2.0 / (pi * x * y) *
           (0.5 * std::log((1.0 + x2) * (1.0 + y2) / (1.0 + x2 + y2)) +
            x * std::sqrt(1.0 + y2) * std::atan(x / std::sqrt(1.0 + y2)) +
            y * std::sqrt(1.0 + x2) * std::atan(y / std::sqrt(1.0 + x2)) - x * std::atan(x) -
            y * std::atan(y));
}

// View factor from a rectangle of width w to a perpendicular one of height h sharing an edge
// of length l with it (w and h measured away from the edge).
inline double perpendicular_view_factor(double w, double h, double l) {
    const double ww = w / l;
    const double hh = h / l;
    const double w2 = ww * ww;
    const double h2 = hh * hh;
    const double s = std::sqrt(h2 + w2);
    const double log_term = std::log((1.0 + w2) * (1.0 + h2) / (1.0 + w2 + h2)) +
                            w2 * std::log(w2 * (1.0 + w2 + h2) / ((1.0 + w2) * (w2 + h2))) +
                            h2 * std::log(h2 * (1.0 + h2 + w2) / ((1.0 + h2) * (h2 + w2)));
    return (ww * std::atan(1.0 / ww) + hh * std::atan(1.0 / hh) - s * std::atan(1.0 / s) +
            0.25 * log_term) /
           (pi * ww);
}

// A box of edges lx, ly, lz; face f = 0..5 is the face -x, +x, -y, +y, -z, +z.
struct Box {
    std::array<double, 3> edge;

    int axis(int f) const { return f / 2; }
    double area(int f) const {
        const int p = axis(f);
        return edge[static_cast<std::size_t>((p + 1) % 3)] *
               edge[static_cast<std::size_t>((p + 2) % 3)];
    }
    // Normal pointing into the box.
    std::array<double, 3> normal(int f) const {
        std::array<double, 3> n{0.0, 0.0, 0.0};
        n[static_cast<std::size_t>(axis(f))] = f % 2 == 0 ? 1.0 : -1.0;
        return n;
    }
    double view_factor(int i, int j) const {
        const int p = axis(i);
        const int q = axis(j);
        auto e = [&](int a) { return edge[static_cast<std::size_t>(a)]; };
        if (i == j) {
            return 0.0;
        }
        if (p == q) {
            return parallel_view_factor(e((p + 1) % 3), e((p + 2) % 3), e(p));
        }
        const int r = 3 - p - q;
        return perpendicular_view_factor(e(q), e(p), e(r));
    }
};

class RadiationCase : public ViewFactorFiles {
public:
    ut::tsrf_module_srfprp::SurfPropTable srfprp;
    ut::tsrf_module_data::TsrfData d;
    ut::tsrf_module_bldcmm::Bldcmm bundles;
    ut::jmk_module_data::JmkData jmk;
    ut::jmk_module_htrans::JmkHtrans ht;
    ut::jmk_module_debug::JmkDebug dbg;
    ut::tsrf_module_jumoku::TsrfJumoku jumoku;
    ut::jmk3_module_trcnpy::TreeCanopy trees;
    ut::AcpuctTable cpu;
    ut::RadAdminWork work;
    ut::Array<double, 1> wemit, rad_lw, rad_sw, rad_dir, sun_frac;
    ut::StepSun sun;

    ut::PatchComm comm() { return {pd, rd.lists, bundles, msg_unit}; }

    // The patches' surfaces: albedo, emissivity and surface temperature of each (tree patches
    // and type-6 patches take the fixed rows, whatever is given for them).
    void set_surfaces(const std::vector<double>& alb, const std::vector<double>& ems,
                      const std::vector<double>& ts, bool leaf_layers = false) {
        const int n = patch.mpatch;
        auto& t = srfprp;
        t.nsrfprp = n;
        t.msrfprp = n + 2;
        const std::array<ut::Extent, 1> rows{ut::Extent{1, t.msrfprp}};
        t.alb.resize(rows, 0.0);
        t.ems.resize(rows, 0.0);
        for (int m = 1; m <= n; ++m) {
            t.alb(m) = alb[static_cast<std::size_t>(m - 1)];
            t.ems(m) = ems[static_cast<std::size_t>(m - 1)];
        }
        t.alb(t.tree_row()) = 0.0;
        t.ems(t.tree_row()) = 1.0;
        t.alb(t.reflector_row()) = 1.0;
        t.ems(t.reflector_row()) = 0.0;
        d.LTRSMPL = leaf_layers;
        int ierr = 0;
        ut::tsrf_module_data::allocdata01(msg_unit, n, d, ierr);
        ASSERT_EQ(ierr, 0);
        ut::tsrf_module_data::allocdata02(msg_unit, n, 2, d, ierr);
        ASSERT_EQ(ierr, 0);
        for (int m = 1; m <= n; ++m) {
            const int type = patch.type(m);
            d.ptch_isrf(m) = type == 2 ? t.tree_row() : type == 6 ? t.reflector_row() : m;
            for (int k = 0; k <= 2; ++k) {
                d.tsrf_tlyr(m, k) = ts[static_cast<std::size_t>(m - 1)];
            }
            d.ptch_air(1, m) = 101325.0;
            d.ptch_air(2, m) = 300.0;
            d.ptch_air(3, m) = 0.01;
            d.ptch_air(4, m) = 1.0;
        }
        wemit.resize(rows_of(n), 1.0);
        rad_lw.resize(rows_of(n), 0.0);
        rad_sw.resize(rows_of(n), 0.0);
        rad_dir.resize(rows_of(n), 0.0);
        sun_frac.resize(rows_of(n), 1.0);
        sun.sun_frac = sun_frac.cview();
    }

    // The radiation set-up after the files are read.
    void set_up() {
        int ierr = 0;
        ut::tsrf_set_rdata(log_unit, comm(), patch, rd, wsky.view(), ierr);
        ASSERT_EQ(ierr, 0);
    }

    // One radiation step, the emission weight starting from the sky factor.
    int step() {
        for (int m = 1; m <= patch.mpatch; ++m) {
            wemit(m) = wsky(m);
        }
        int ierr = 0;
        ut::rad_admin(ut::jmk3_module_trcnpy::StepGrid{}, sun, patch, srfprp, d, rd, comm(),
                      ut::RadCanopy{jmk, ht, dbg, jumoku, trees}, cpu, work, wemit.view(),
                      rad_lw.view(), rad_sw.view(), rad_dir.view(), ierr);
        return ierr;
    }

    // The FormFactor lines of the faces of a box kept as patches (PgID 10 f + 10 for face f),
    // each with its sky line: the view factors to the faces left out.
    static std::string box_form_factors(const Box& box, const std::vector<int>& kept) {
        std::vector<FormLine> lines;
        for (const int i : kept) {
            double sky = 0.0;
            for (int j = 0; j < 6; ++j) {
                const bool is_kept = std::find(kept.begin(), kept.end(), j) != kept.end();
                if (j == i) {
                    continue;
                }
                if (is_kept) {
                    lines.push_back({10 * i + 10, 10 * j + 10, box.view_factor(i, j)});
                } else {
                    sky += box.view_factor(i, j);
                }
            }
            lines.push_back({10 * i + 10, 0, sky});
        }
        return form_factor_text(lines);
    }

    // Patches for the faces of a box (PID f + 1, PgID 10 f + 10) and their files.
    int read_box(const Box& box, const std::vector<int>& kept, const std::string& prd = "a b\n") {
        std::vector<PatchSpec> specs;
        std::vector<std::pair<int, int>> index;
        for (const int f : kept) {
            specs.push_back({f + 1, box.area(f), box.normal(f)});
            index.push_back({f + 1, 10 * f + 10});
        }
        set_patches(specs);
        return read(patch_index_text(index), prd, box_form_factors(box, kept));
    }

private:
    static std::array<ut::Extent, 1> rows_of(int n) { return {ut::Extent{1, n}}; }
};

} // namespace uttest
