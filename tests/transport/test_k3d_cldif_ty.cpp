/*
 * Exercises the temperature and species diffusion k3d_cldif_ty through the TyCase fixture. TyCase
 * holds every array of one call with uniform defaults and lets a test overwrite single components
 * with fill before calling run. The operator adds to dtdt and dydt and writes a correction into
 * fltx, flty and fltz. Given a sink, it also reports each direction's face fluxes of temperature
 * and species, which FluxLog copies for inspection. The tests check uniform fluxes for linear
 * profiles, conservation with mirrored ghosts, the factors and interpolation of single faces, and
 * a region entry that splits a face into two slices.
 */
#include "transport/k3d_cldif_ty.hpp"

#include "mass_flux_box.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// Every array of one call of the temperature and species diffusion on a FlowBox: fractions
// and diffusion factors 1, conductivity 0.025, species diffusivities 2e-5 and 3e-5, heat
// capacities 1000 and 1850 with the mixture value 1000, wall factors 1, no regions.
struct TyCase {
    uttest::FlowBox box;
    // run reads ns on each call, so a test may lower it after construction; the arrays keep their
    // size.
    int ns;
    ut::k3d_module_fv::FvData fv;
    ut::kkk_module_gvfc::GvfcData gvfc;
    ut::BoundaryTable tb{4};
    ut::CldifTyWork work;
    ut::Array<double, 3> t, cpmx, alamt, fwtt, fwty, exnr, dtdt;
    ut::Array<double, 4> ys, acps, adfst, htcf, dydt, fltx, flty, fltz, sdgn;

    TyCase(int nx, int ny, int nz, int species = 2) : box(nx, ny, nz), ns(species) {
        const auto cells = box.box();
        const auto comps = [&](int lo, int hi) {
            return std::array<ut::Extent, 4>{cells[0], cells[1], cells[2], ut::Extent{lo, hi}};
        };
        for (auto* a : {&fv.gmx, &fv.gmy, &fv.gmz, &fv.gmc, &gvfc.rgmx, &gvfc.rgmy, &gvfc.rgmz}) {
            a->resize(cells, 1.0);
        }
        t.resize(cells, 300.0);
        cpmx.resize(cells, 1000.0);
        alamt.resize(cells, 0.025);
        fwtt.resize(cells, 1.0);
        fwty.resize(cells, 1.0);
        exnr.resize(cells, 1.0);
        dtdt.resize(cells, 0.0);
        // At least one species component is allocated even with ns 0, so no species array is
        // empty.
        const int nc = std::max(ns, 1);
        ys.resize(comps(1, nc), 0.0);
        acps.resize(comps(1, nc), 1000.0);
        adfst.resize(comps(1, nc), 2.0e-5);
        htcf.resize(comps(1, 3), 0.0);
        dydt.resize(comps(1, nc), 0.0);
        // Correction arrays start at -7, so any entry the operator leaves untouched stays
        // recognisable.
        fltx.resize(comps(1, 2), -7.0);
        flty.resize(comps(1, 2), -7.0);
        fltz.resize(comps(1, 2), -7.0);
        // sdgn runs from component 0 to ns, one more than the number of species.
        sdgn.resize(comps(0, ns), 0.0);
        if (ns >= 2) {
            // Species 2 differs from species 1, so the flux and correction checks can tell them
            // apart.
            fill(adfst, 2, [](int, int, int) { return 3.0e-5; });
            fill(acps, 2, [](int, int, int) { return 1850.0; });
        }
    }

    template <typename A>
    void fill(A& a, int c, const std::function<double(int, int, int)>& value) {
        for (int k = a.lbound(2); k <= a.ubound(2); ++k) {
            for (int j = a.lbound(1); j <= a.ubound(1); ++j) {
                for (int i = a.lbound(0); i <= a.ubound(0); ++i) {
                    // The compile-time branch lets one helper fill 3-d arrays, ignoring c, and
                    // single components of 4-d arrays; the array's own bounds include ghosts.
                    if constexpr (std::is_same_v<A, ut::Array<double, 3>>) {
                        a(i, j, k) = value(i, j, k);
                    } else {
                        a(i, j, k, c) = value(i, j, k);
                    }
                }
            }
        }
    }

    void run(ut::ScalarDiffusionTermSink* terms = nullptr) {
        ut::k3d_cldif_ty(ut::BlockExtents{box.mx, box.my, box.mz, box.ngx, box.ngy, box.ngz}, ns,
                         box.xgrd.cview(), box.ygrd.cview(), box.zgrd.cview(), t.cview(),
                         ys.cview(), cpmx.cview(), acps.cview(), alamt.cview(), adfst.cview(),
                         fwtt.cview(), fwty.cview(), htcf.cview(), exnr.cview(), dtdt.view(),
                         dydt.view(), fltx.view(), flty.view(), fltz.view(), sdgn.view(), fv, gvfc,
                         tb, work, {}, terms);
    }
};

// Keeps the face fluxes of every pass.
struct FluxLog : ut::ScalarDiffusionTermSink {
    // Indexed by direction 1 to 3, so element 0 stays unused; the fourth index is the face slice,
    // 1 or 2, and fls adds species as a fifth.
    std::array<ut::Array<double, 4>, 4> flt;
    std::array<ut::Array<double, 5>, 4> fls;
    std::vector<int> dirs;
    void add_sdif(int d, ut::BlockExtents, int, ut::View<const double, 4> t,
                  ut::View<const double, 5> s) override {
        // Records the order and count of calls, so a test can check that a direction without ghost
        // layers got no pass.
        dirs.push_back(d);
        flt[d].resize({ut::Extent{t.lbound(0), t.ubound(0)}, ut::Extent{t.lbound(1), t.ubound(1)},
                       ut::Extent{t.lbound(2), t.ubound(2)}, ut::Extent{1, 2}});
        // The flat copy keeps indices only because the resized array has the view's bounds and
        // layout; a later call for the same direction replaces the earlier one.
        std::copy(t.flat().begin(), t.flat().end(), flt[d].flat().begin());
        fls[d].resize({ut::Extent{s.lbound(0), s.ubound(0)}, ut::Extent{s.lbound(1), s.ubound(1)},
                       ut::Extent{s.lbound(2), s.ubound(2)}, ut::Extent{1, 2},
                       ut::Extent{s.lbound(4), s.ubound(4)}});
        std::copy(s.flat().begin(), s.flat().end(), fls[d].flat().begin());
    }
};

// Stretched widths per direction, so that centre distances and widths differ.
void stretch(uttest::FlowBox& b) {
    // x widths grow with i, y widths shrink with j, and z widths repeat 1, 1.5, 2 with k, so
    // centre distances differ from widths.
    uttest::FlowBox::set_widths(b.xgrd, [](int i) { return 0.5 + 0.125 * (i + 2); });
    uttest::FlowBox::set_widths(b.ygrd, [](int j) { return 2.0 - 0.25 * (j + 2); });
    uttest::FlowBox::set_widths(b.zgrd, [](int k) { return 1.0 + 0.5 * ((k + 4) % 3); });
}

struct Sizes {
    int nx, ny, nz;
};
const Sizes sizes[] = {{4, 3, 5}, {1, 4, 3}, {3, 1, 4}, {4, 3, 1}, {5, 1, 1}};

TEST(ScalarDiffusionPhysics, LinearProfileGivesUniformFluxAndNoTendency) {
    for (const Sizes& s : sizes) {
        for (int d = 1; d <= 3; ++d) {
            TyCase c(s.nx, s.ny, s.nz);
            SCOPED_TRACE(c.box.name() + " direction " + std::to_string(d));
            stretch(c.box);
            const ut::Array<double, 2>& g =
                d == 1 ? c.box.xgrd : (d == 2 ? c.box.ygrd : c.box.zgrd);
            const auto along = [d](int i, int j, int k) { return d == 1 ? i : (d == 2 ? j : k); };
            // t rises 4 K per unit of the centre coordinate along d only, so d is the only
            // direction with a gradient.
            c.fill(c.t, 1, [&](int i, int j, int k) { return 290.0 + 4.0 * g(along(i, j, k), 2); });
            c.fill(c.ys, 2,
                   [&](int i, int j, int k) { return 0.01 + 0.002 * g(along(i, j, k), 2); });
            // The two species have opposite slopes of equal size, so they sum to 1 everywhere.
            c.fill(c.ys, 1,
                   [&](int i, int j, int k) { return 0.99 - 0.002 * g(along(i, j, k), 2); });
            // Heat capacities linear along d too: at a face they take the value at its
            // coordinate, the one from below and the one from above each weighted by the width
            // of the other cell.
            c.fill(c.acps, 2,
                   [&](int i, int j, int k) { return 1850.0 + 10.0 * g(along(i, j, k), 2); });
            c.fill(c.cpmx, 1,
                   [&](int i, int j, int k) { return 1000.0 + 5.0 * g(along(i, j, k), 2); });
            FluxLog log;
            c.run(&log);
            for (int k = 1; k <= c.box.mz; ++k) {
                for (int j = 1; j <= c.box.my; ++j) {
                    for (int i = 1; i <= c.box.mx; ++i) {
                        EXPECT_NEAR(c.dtdt(i, j, k), 0.0, 1e-12);
                        EXPECT_NEAR(c.dydt(i, j, k, 1), 0.0, 1e-17);
                        EXPECT_NEAR(c.dydt(i, j, k, 2), 0.0, 1e-17);
                    }
                }
            }
            const std::array<int, 3> ng{c.box.ngx, c.box.ngy, c.box.ngz};
            // A direction without ghost layers must not reach the sink, and its face checks are
            // skipped.
            if (ng[d - 1] == 0) {
                EXPECT_EQ(std::count(log.dirs.begin(), log.dirs.end(), d), 0);
                continue;
            }
            // Every face of direction d carries K * 4 and D * slope, both slices.
            const std::array<int, 3> m{c.box.mx, c.box.my, c.box.mz};
            const ut::Array<double, 4>& h = d == 1 ? c.fltx : (d == 2 ? c.flty : c.fltz);
            // Species 1 falls 0.002 per unit, so its flux is 2e-5 * -0.002 = -4e-8; species 2
            // gives 3e-5 * 0.002 = 6e-8.
            const double f1 = 2.0e-5 * -0.002;
            const double f2 = 3.0e-5 * 0.002;
            for (int f = 0; f <= m[d - 1]; ++f) {
                std::array<int, 3> idx{1, 1, 1};
                idx[d - 1] = f;
                // Face f is the upper face of cell f: centre g(f, 2) plus half the width g(f, 3).
                const double xf = g(f, 2) + 0.5 * g(f, 3);
                // Species heat capacity times species flux, summed and divided by the mixture
                // capacity at the face; at xf = 0 this is (1000 * -4e-8 + 1850 * 6e-8) / 1000 =
                // 7.1e-8.
                const double correction =
                    (1000.0 * f1 + (1850.0 + 10.0 * xf) * f2) / (1000.0 + 5.0 * xf);
                for (int sl = 1; sl <= 2; ++sl) {
                    EXPECT_NEAR(log.flt[d](idx[0], idx[1], idx[2], sl), 0.025 * 4.0, 1e-14);
                    EXPECT_NEAR(log.fls[d](idx[0], idx[1], idx[2], sl, 1), f1, 1e-19);
                    EXPECT_NEAR(log.fls[d](idx[0], idx[1], idx[2], sl, 2), f2, 1e-19);
                    EXPECT_NEAR(h(idx[0], idx[1], idx[2], sl), correction, 1e-19);
                }
            }
        }
    }
}

TEST(ScalarDiffusionPhysics, MirroredGhostsConserveHeatAndMass) {
    for (const Sizes& s : sizes) {
        TyCase c(s.nx, s.ny, s.nz);
        SCOPED_TRACE(c.box.name());
        stretch(c.box);
        const auto mirror = [&c](int i, int j, int k) {
            // Even mirror about the domain faces: ghost cell 1-l takes cell l.
            const auto fold = [](int n, int m) {
                // With m = 4, n = 0 gives 1, -1 gives 2, 5 gives 4 and 6 gives 3, so each ghost
                // equals its mirror cell and no domain face has a jump.
                return n < 1 ? 1 - n : (n > m ? 2 * m + 1 - n : n);
            };
            return std::array<int, 3>{fold(i, c.box.mx), fold(j, c.box.my), fold(k, c.box.mz)};
        };
        // Fields depend only on the mirrored index, so all transfer is between interior cells, and
        // what one cell loses another gains.
        c.fill(c.t, 1, [&](int i, int j, int k) {
            const auto p = mirror(i, j, k);
            return 300.0 + std::sin(1.0 * p[0] + 2.0 * p[1] + 3.0 * p[2]);
        });
        c.fill(c.alamt, 1, [&](int i, int j, int k) {
            const auto p = mirror(i, j, k);
            return 0.02 + 0.001 * (p[0] + p[1] * p[2]);
        });
        c.fill(c.ys, 2, [&](int i, int j, int k) {
            const auto p = mirror(i, j, k);
            return 0.01 + 0.001 * std::cos(1.0 * p[0] - p[1] + 2.0 * p[2]);
        });
        c.run();
        double heat = 0.0;
        double mass = 0.0;
        double scale = 0.0;
        for (int k = 1; k <= c.box.mz; ++k) {
            for (int j = 1; j <= c.box.my; ++j) {
                for (int i = 1; i <= c.box.mx; ++i) {
                    // Tendencies are per volume, so weighting by volume gives the total, which
                    // must vanish.
                    heat += c.dtdt(i, j, k) * c.box.volume(i, j, k);
                    mass += c.dydt(i, j, k, 2) * c.box.volume(i, j, k);
                    scale += std::abs(c.dtdt(i, j, k) * c.box.volume(i, j, k));
                }
            }
        }
        EXPECT_NEAR(heat, 0.0, 1e-13);
        EXPECT_NEAR(mass, 0.0, 1e-18);
        // Guards against a pass where every tendency is zero; a block of one cell has only
        // mirrored faces and is exempt.
        if (s.nx > 1 || s.ny > 1 || s.nz > 1) {
            EXPECT_GT(scale, 1e-3);
        }
    }
}

// One x face between cells 2 and 3 of a 4 x 3 x 3 box, the others without gradient: t jumps
// by 10 K across it.
TyCase step_at_x_face_2() {
    TyCase c(4, 3, 3);
    // fill covers the ghosts too, so faces at the domain ends see no jump and only x face 2
    // carries heat.
    c.fill(c.t, 1, [](int i, int, int) { return i <= 2 ? 300.0 : 310.0; });
    return c;
}

TEST(ScalarDiffusionFaces, FactorsOfTheFace) {
    struct Case {
        const char* name;
        double gm, rgm;
        double flux; // through x face 2
    };
    // The flux is 0.025 * 10 / 1 = 0.25 times gm times rgm: 1 * 2 gives 0.5, 0.5 * 2 gives 0.25,
    // and 0 * 2 gives 0.
    const Case cases[] = {
        {"open face", 1.0, 1.0, 0.25},
        {"diffusion factor 2 doubles the flux", 1.0, 2.0, 0.5},
        {"half open face with factor 2", 0.5, 2.0, 0.25},
        {"closed face carries nothing whatever its flux", 0.0, 2.0, 0.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TyCase c = step_at_x_face_2();
        for (int kk = 1; kk <= 3; ++kk) {
            for (int j = 1; j <= 3; ++j) {
                c.fv.gmx(2, j, kk) = k.gm;
                c.gvfc.rgmx(2, j, kk) = k.rgm;
            }
        }
        c.dtdt.fill(1.0); // added to, never cleared
        c.run();
        // K = 0.025, 10 K over 1 m; cells of width 1.
        EXPECT_DOUBLE_EQ(c.dtdt(2, 2, 2), 1.0 + k.flux);
        // The cooler cell 2 gains what cell 3 loses; both have width 1.
        EXPECT_DOUBLE_EQ(c.dtdt(3, 2, 2), 1.0 - k.flux);
        EXPECT_DOUBLE_EQ(c.dtdt(1, 2, 2), 1.0);
        EXPECT_DOUBLE_EQ(c.dtdt(4, 2, 2), 1.0);
    }
}

TEST(ScalarDiffusionFaces, StretchedFaceCoefficientAndWallFactorsOnZFacesOnly) {
    // Cells of width 1 and 3 in z at layers 1 and 2, conductivity 1 and 3.
    TyCase c(3, 3, 2, 1);
    // Layer 1 has width 1 and layer 2 width 3, so the centre distance is (1 + 3) / 2 = 2.
    uttest::FlowBox::set_widths(c.box.zgrd, [](int k) { return k >= 2 ? 3.0 : 1.0; });
    c.fill(c.alamt, 1, [](int, int, int k) { return k >= 2 ? 3.0 : 1.0; });
    c.fill(c.t, 1, [](int, int, int k) { return k >= 2 ? 302.0 : 300.0; });
    FluxLog log;
    c.run(&log);
    // a_f = (1 * 3 + 3 * 1) / 4 = 1.5 over the centre distance 2: 1.5 * 2 / 2.
    EXPECT_DOUBLE_EQ(log.flt[3](2, 2, 1, 1), 1.5);
    EXPECT_DOUBLE_EQ(c.dtdt(2, 2, 1), 1.5);
    // The same face flux is divided by the width of each cell: 1.5 / 1 below and -1.5 / 3 above.
    EXPECT_DOUBLE_EQ(c.dtdt(2, 2, 2), -1.5 / 3.0);

    // Wall factors 0 in the lower cell (2, 2, 1) leave (0 * 3 + 3 * 1) / 4 on its upper z face
    // and change none of its x faces (a gradient along x as well).
    TyCase w(3, 3, 2, 1);
    uttest::FlowBox::set_widths(w.box.zgrd, [](int k) { return k >= 2 ? 3.0 : 1.0; });
    w.fill(w.alamt, 1, [](int, int, int k) { return k >= 2 ? 3.0 : 1.0; });
    w.fill(w.t, 1,
           [](int i, int, int k) { return (k >= 2 ? 302.0 : 300.0) + (i >= 2 ? 1.0 : 0.0); });
    w.fill(w.ys, 1,
           [](int i, int, int k) { return (k >= 2 ? 0.5 : 0.25) + (i >= 2 ? 0.125 : 0.0); });
    // Wall factors are zeroed only in cell (2, 2, 1); its neighbours keep 1.
    w.fwtt(2, 2, 1) = 0.0;
    w.fwty(2, 2, 1) = 0.0;
    FluxLog wl;
    w.run(&wl);
    // (0 * 3 + 3 * 1) / 4 = 0.75 times a slope of 2 K over a distance of 2.
    EXPECT_DOUBLE_EQ(wl.flt[3](2, 2, 1, 2), 0.75);
    EXPECT_DOUBLE_EQ(wl.fls[3](2, 2, 1, 2, 1), (0.0 * 3.0 + 2.0e-5 * 1.0) / 4.0 * 0.25 / 2.0);
    // The neighbouring column has no zero wall factor and keeps the full 1.5.
    EXPECT_DOUBLE_EQ(wl.flt[3](1, 2, 1, 2), 1.5);
    EXPECT_DOUBLE_EQ(wl.flt[1](1, 2, 1, 1), 1.0); // x face: a_f = 1, 1 K over 1 m
    // A species jump of 0.125 over 1 with the unchanged 2e-5: this x face ignores the wall factor.
    EXPECT_DOUBLE_EQ(wl.fls[1](1, 2, 1, 1, 1), 2.0e-5 * 0.125);
}

TEST(ScalarDiffusionFaces, WithoutSpeciesOnlyTemperatureDiffusesAndCorrectionIsZero) {
    TyCase c = step_at_x_face_2();
    // ns is lowered after construction, so the species arrays keep two components; sdgn is cut to
    // component 0 to match.
    c.ns = 0;
    c.sdgn.resize({c.box.box()[0], c.box.box()[1], c.box.box()[2], ut::Extent{0, 0}}, 0.0);
    c.cpmx.fill(0.0); // no species, no heat capacity: never a divisor
    c.run();
    // The same 0.25 as the open face in the factor test.
    EXPECT_DOUBLE_EQ(c.dtdt(2, 2, 2), 0.25);
    for (int k = 1; k <= 3; ++k) {
        for (int j = 1; j <= 3; ++j) {
            for (int i = 0; i <= 4; ++i) {
                // Without species the correction is zero on every x face from 0 to mx, on both
                // slices.
                EXPECT_EQ(c.fltx(i, j, k, 1), 0.0);
                EXPECT_EQ(c.fltx(i, j, k, 2), 0.0);
            }
        }
    }
    EXPECT_EQ(c.fltx(-1, 1, 1, 1), -7.0); // beyond the face range: as passed
    EXPECT_EQ(c.dydt(2, 2, 2, 1), 0.0);
}

TEST(ScalarDiffusionFaces, RegionFaceSeparatesTheSlicesOfItsTwoCells) {
    // A thin wall at x face 2 seen from the fluid cell 2 below (side -1) with a fixed 300 K,
    // the same temperature as cell 2: cell 2 gets no heat from the face, cell 3 still loses the
    // interior flux.
    TyCase c = step_at_x_face_2();
    const int n = ++c.tb.nbnd;
    const int box[7] = {2, 2, 0, 3, 0, 3, -1};
    for (int e = 0; e < 7; ++e) {
        c.tb.indbnd(e + 1, n) = box[e];
    }
    const int flags[5] = {1, 1, 1, 1, 1};
    for (int e = 0; e < 5; ++e) {
        c.tb.kndbnd(e + 1, n) = flags[e];
    }
    // A fixed 300 K equals cell 2's temperature, so the face gives that cell no difference;
    // species 1 at the face matches its value of 0.
    c.tb.tbnd(n) = 300.0;
    c.tb.ysbnd(1, n) = 0.0;
    c.run();
    EXPECT_DOUBLE_EQ(c.dtdt(2, 2, 2), 0.0);
    // Cell 3 still loses the interior flux over its 10 K jump: -0.25.
    EXPECT_DOUBLE_EQ(c.dtdt(3, 2, 2), -0.25);
    // Slice 1 of this face is the one cell 2 receives, and it is zero here.
    EXPECT_DOUBLE_EQ(c.fltx(2, 2, 2, 1), 0.0);
}

} // namespace
