#include "transport/k3d_cldtdt.hpp"

#include "mass_flux_box.hpp"
#include "pressure/k3d_list_hypln.hpp"
#include "support/bits.hpp"
#include "support/case_dir.hpp"
#include "support/log_fixture.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// One block of the flow run with every field the temperature and species step reads: all
// faces open, no regions, no flow, density 1 at both levels, conductivity 1, specific heat
// 1000 for every species, temperature 300, unless a test sets them.
struct ScalarBlock {
    int mx, my, mz, ngx, ngy, ngz, ns;
    ut::Array<double, 2> xgrd, ygrd, zgrd;
    ut::Array<int, 3> iobs;
    ut::Array<int, 2> lhypln;
    ut::Array<int, 1> icelhp;
    ut::Array<double, 4> r, ak, adfs, acps, ys;
    ut::Array<double, 3> pr, ru, rv, rw, alam, rmut, amu, t;
    ut::RunControl rc;
    ut::KeConstants ke;
    ut::kkk_module_unstdy::TmprlState tmprl;
    ut::k3d_module_fv::FvData fv;
    ut::kkk_module_gvfc::GvfcData gvfc;
    ut::k3d_module_slits::SlitsData slits;
    ut::k3d_module_exner::ExnerData exner;
    ut::SpeciesData spc;
    ut::BoundaryTable tb{4};
    ut::kkk_module_htrans::HtransData htrans;
    ut::mkc_module_data::MkcData mkc;
    ut::k3d_module_resid::ResidData resid;
    ut::k3d_module_rsdprf::RsdprfData rsdprf;
    ut::ProcessData pd{};
    ut::k3d_module_indcmm::ExchangeBoxes indcmm{};
    ut::CldtdtWork work;
    ut::ImdqdtWork imd;
    ut::k3d_module_dc1::CellLists dc1;
    ut::CldtdtHooks* hooks = nullptr;
    double ppref = 101325.0;
    double pprefo = 101325.0;

    ScalarBlock(int nx, int ny, int nz, int nspecies, double width_z = 1.0)
        : mx(nx), my(ny), mz(nz), ngx(nx > 1 ? 2 : 0), ngy(ny > 1 ? 2 : 0), ngz(nz > 1 ? 2 : 0),
          ns(nspecies), xgrd(table(nx)), ygrd(table(ny)), zgrd(table(nz)), iobs(box(), 1),
          lhypln({ut::Extent{1, nx + ny + nz}, ut::Extent{1, 2}}, 0),
          icelhp({ut::Extent{1, nx * ny * nz}}, 0), r(box(2), 1.0), ak(box(3), 0.0),
          adfs(box(ns), 0.0), acps(box(ns), 1000.0), ys(box(ns), 1.0 / ns), pr(box(), 101325.0),
          ru(box(), 0.0), rv(box(), 0.0), rw(box(), 0.0), alam(box(), 1.0), rmut(box(), 0.0),
          amu(box(), 1.8e-5), t(box(), 300.0),
          work(ut::BlockExtents{nx, ny, nz, ngx, ngy, ngz}, nspecies) {
        uttest::FlowBox::set_widths(xgrd, [](int) { return 1.0; });
        uttest::FlowBox::set_widths(ygrd, [](int) { return 1.0; });
        uttest::FlowBox::set_widths(zgrd, [&](int) { return width_z; });
        ut::k3d_prep_kecnst(ke);
        ut::k3d_module_fv::allocate_fields(fv, ut::BlockExtents{mx, my, mz, ngx, ngy, ngz});
        gvfc.rgmx.resize(box(), 1.0);
        gvfc.rgmy.resize(box(), 1.0);
        gvfc.rgmz.resize(box(), 1.0);
        slits.islt.resize(box(), 1);
        slits.jslt.resize(box(), 1);
        slits.kslt.resize(box(), 1);
        exner.idrdp = 1;
        exner.itmpt = 1;
        rc.ldift = 1;
        rc.prturb = 0.9;
        rc.scturb = 0.9;
        rc.dtlim(2, 3) = 1.0;
    }

    std::array<ut::Extent, 3> box() const {
        return ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}.extended_box();
    }
    std::array<ut::Extent, 4> box(int nc) const {
        return ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}.extended_box(nc);
    }
    static ut::Array<double, 2> table(int n) {
        return ut::Array<double, 2>({ut::Extent{-1, n + 2}, ut::Extent{1, 4}}, 0.0);
    }

    // Hyperplane lists of the cell flags, as the input phase builds them.
    void build_lists() {
        ut::sld_list_hypln(ut::BlockExtents{mx, my, mz, ngx, ngy, ngz},
                           std::min({mx * my, my * mz, mz * mx}), iobs.cview(), icelhp.view(),
                           lhypln.view());
    }

    void step(int intstp, double dt, int iunmsg, int& ierr) {
        ut::CldtdtContext ctx{rc, ke,     0,   tmprl, fv,     gvfc, slits,  exner, spc,
                              tb, htrans, mkc, resid, rsdprf, pd,   indcmm, iunmsg};
        ctx.hooks = hooks;
        ctx.imd = &imd;
        ctx.ncellf = mx * my * mz;
        ctx.dc1 = &dc1;
        ctx.iunlog = iunmsg;
        ut::k3d_cldtdt(ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}, ns, intstp, dt, iobs.cview(),
                       lhypln.cview(), icelhp.cview(), xgrd.cview(), ygrd.cview(), zgrd.cview(),
                       ppref, pprefo, pr.cview(), r.cview(), ru.cview(), rv.cview(), rw.cview(),
                       alam.cview(), adfs.cview(), acps.cview(), rmut.cview(), amu.cview(),
                       ak.cview(), t.view(), ys.view(), work, ctx, ierr);
    }

    // A wall plane over the whole block normal to z at face index k, the fluid on `side`
    // (+1 above, -1 below), with the temperature flag it, wall temperature tw and
    // heat-transfer coefficient h.
    void add_z_wall(int k, int side, int it, double tw, double h) {
        const int b = ++tb.nbnd;
        const std::array<int, 7> ind{0, mx, 0, my, k, k, side};
        for (int n = 0; n < 7; ++n) {
            tb.indbnd(n + 1, b) = ind[n];
        }
        const std::array<int, 5> knd{0, 1, it, 2, 2};
        for (int n = 0; n < 5; ++n) {
            tb.kndbnd(n + 1, b) = knd[n];
        }
        tb.tbnd(b) = tw;
        tb.hbnd(b) = h;
    }

    double volume(int i, int j, int k) const { return xgrd(i, 3) * ygrd(j, 3) * zgrd(k, 3); }

    // Volume-weighted sums over the interior cells.
    double integral(const std::function<double(int, int, int)>& q) const {
        double s = 0.0;
        for (int k = 1; k <= mz; ++k) {
            for (int j = 1; j <= my; ++j) {
                for (int i = 1; i <= mx; ++i) {
                    s += q(i, j, k) * volume(i, j, k);
                }
            }
        }
        return s;
    }
};

class TemperatureSpeciesStep : public uttest::LogFileTest {
protected:
    // Runs n explicit steps of size dt; every step must succeed.
    static void run(ScalarBlock& b, int n, double dt) {
        for (int s = 0; s < n; ++s) {
            int ierr = -1;
            b.step(1, dt, log_unit, ierr);
            ASSERT_EQ(ierr, 0) << "step " << s;
        }
    }
};

// Steady conduction through a slab of thickness 1 between two walls at 290 K and 310 K, with
// the walls held at their temperature (it = 1) or coupled by a heat-transfer coefficient h
// (it = 3). Conductivity 1: the analytic Robin profile is T(z) = 290 + q (1/h + z),
// q = 20 / (2/h + 1). The run lasts eight decay times of the slowest mode the start excites.
struct SlabCase {
    int it;
    double h;
    int cells;
    double slowest_rate; // [1/s]: diffusivity times the squared wave number of that mode
};

class ConductionSlab : public TemperatureSpeciesStep,
                       public testing::WithParamInterface<SlabCase> {};

TEST_P(ConductionSlab, ReachesTheAnalyticSteadyProfile) {
    const SlabCase c = GetParam();
    const int n = c.cells;
    const double w = 1.0 / n;
    ScalarBlock b(1, 1, n, 1, w);
    b.add_z_wall(0, 1, c.it, 290.0, c.h);
    b.add_z_wall(n, -1, c.it, 310.0, c.h);
    // Diffusivity 1e-3 m^2/s; 0.3 of the diffusion number keeps the wall cells monotone.
    const double dt = 0.3 * w * w / 1.0e-3;
    run(b, static_cast<int>(8.0 / (c.slowest_rate * dt)) + 1, dt);

    const double resistance = c.it == 3 ? 2.0 / c.h + 1.0 : 1.0;
    const double q = 20.0 / resistance;
    const double offset = c.it == 3 ? q / c.h : 0.0;
    for (int k = 1; k <= n; ++k) {
        const double z = (k - 0.5) * w;
        EXPECT_NEAR(b.t(1, 1, k), 290.0 + offset + q * z, 0.005 * 20.0) << "cell " << k;
    }
}

// The same slab with the implicit operator and a step ten times the explicit limit w^2 / (2 a)
// reaches the profile of the explicit method within 0.5 % of the temperature difference; every
// step solves the temperature and the species, each solve with its report line.
TEST_P(ConductionSlab, ImplicitWithTenTimesTheExplicitStepReachesTheSameProfile) {
    const SlabCase c = GetParam();
    const int n = c.cells;
    const double w = 1.0 / n;
    ScalarBlock ex(1, 1, n, 1, w);
    ScalarBlock im(1, 1, n, 1, w);
    for (ScalarBlock* b : {&ex, &im}) {
        b->add_z_wall(0, 1, c.it, 290.0, c.h);
        b->add_z_wall(n, -1, c.it, 310.0, c.h);
    }
    const double dt = 0.3 * w * w / 1.0e-3;
    run(ex, static_cast<int>(8.0 / (c.slowest_rate * dt)) + 1, dt);

    im.build_lists();
    im.rc.dtlim(1, 3) = 1.0;
    im.rc.dtlim(1, 4) = 1.0;
    im.rc.dtlim(2, 3) = 10.0 * w * w / (2.0 * 1.0e-3);
    im.rc.itrbcg = 200;
    im.rc.epsbcg = 1.0e-12;
    im.rc.inrmbcg = 1;
    // Steps until the temperature no longer changes.
    int steps = 0;
    for (double change = 1.0; change > 1e-9 && steps < 20000; ++steps) {
        const ut::Array<double, 3> before = im.t;
        int ierr = -1;
        im.step(-1, 0.0, log_unit, ierr);
        ASSERT_EQ(ierr, 0) << "step " << steps;
        change = 0.0;
        for (int k = 1; k <= n; ++k) {
            change = std::max(change, std::abs(im.t(1, 1, k) - before(1, 1, k)));
        }
    }
    ASSERT_LT(steps, 20000);
    for (int k = 1; k <= n; ++k) {
        EXPECT_NEAR(im.t(1, 1, k), ex.t(1, 1, k), 0.005 * 20.0) << "cell " << k;
    }
    std::size_t solves = 0;
    for (const auto& l : log_lines()) {
        if (l.rfind("*** bcg : iterations=", 0) == 0) {
            ++solves;
            EXPECT_NE(l.find("/ return code=    0"), std::string::npos) << l;
        }
    }
    EXPECT_EQ(solves, 2u * static_cast<std::size_t>(steps));
}

// Slowest odd modes: sin(2 pi z) for fixed walls; for h = 1 the root of tan(b/2) = -b,
// b = 3.67.
INSTANTIATE_TEST_SUITE_P(Walls, ConductionSlab,
                         testing::Values(SlabCase{1, 0.0, 20, 1.0e-3 * 39.48},
                                         SlabCase{3, 1.0, 30, 1.0e-3 * 13.4}),
                         [](const auto& name_info) {
                             return name_info.param.it == 1
                                        ? std::string("FixedTemperature")
                                        : std::string("HeatTransferCoefficient");
                         });

// A sealed box (no regions, mirror ghost cells, no flow) heated by a sensible source in one
// corner cell and by a rise of the reference pressure: the mean temperature rises by the
// energy put in over rho cp V, while conduction spreads it.
struct HeatCase {
    const char* name;
    double source; // [W/m^3] in cell (1, 1, 1)
    double dp;     // rise of the reference pressure per step [Pa]
};

class SealedBox : public TemperatureSpeciesStep, public testing::WithParamInterface<HeatCase> {};

TEST_P(SealedBox, MeanTemperatureRiseMatchesTheEnergyInput) {
    const HeatCase c = GetParam();
    ScalarBlock b(4, 3, 5, 1);
    b.fv.heat(1, 1, 1, 1) = c.source;
    const double t_before = b.integral([&](int i, int j, int k) { return b.t(i, j, k); });
    constexpr int steps = 50;
    constexpr double dt = 20.0;
    for (int s = 0; s < steps; ++s) {
        b.pprefo = b.ppref;
        b.ppref += c.dp;
        int ierr = -1;
        b.step(1, dt, log_unit, ierr);
        ASSERT_EQ(ierr, 0);
    }
    const double volume = 4.0 * 3.0 * 5.0;
    const double rho_cp = 1.0 * 1000.0;
    const double energy = c.source * 1.0 * steps * dt + c.dp * steps * volume;
    const double rise =
        (b.integral([&](int i, int j, int k) { return b.t(i, j, k); }) - t_before) / volume;
    EXPECT_NEAR(rise, energy / (rho_cp * volume), 0.01 * energy / (rho_cp * volume));
    // Conduction has carried heat away from the heated cell.
    if (c.source > 0.0) {
        EXPECT_GT(b.t(4, 3, 5), 300.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, SealedBox,
                         testing::Values(HeatCase{"SensibleSource", 600.0, 0.0},
                                         HeatCase{"ReferencePressureRise", 0.0, 5.0}),
                         [](const auto& name_info) { return std::string(name_info.param.name); });

// Two species with a latent heat source of 2501 W/m^3 (1e-3 kg/(m^3 s) of vapour): the mass
// fractions stay summed to 1, the vapour gained equals the latent source over the latent heat,
// and the temperature is not touched by it.
TEST_F(TemperatureSpeciesStep, LatentSourceTurnsIntoVapourMass) {
    ScalarBlock b(3, 2, 2, 2);
    for (int k = 1 - b.ngz; k <= b.mz + b.ngz; ++k) {
        for (int j = 1 - b.ngy; j <= b.my + b.ngy; ++j) {
            for (int i = 1 - b.ngx; i <= b.mx + b.ngx; ++i) {
                b.ys(i, j, k, 1) = 0.99;
                b.ys(i, j, k, 2) = 0.01;
            }
        }
    }
    b.fv.heat(2, 1, 2, 2) = 2501.0 * 12.0; // all of it in one cell
    constexpr int steps = 20;
    constexpr double dt = 0.5;
    const auto vapour = [&] {
        return b.integral([&](int i, int j, int k) { return b.ys(i, j, k, 2); });
    };
    const double before = vapour();
    run(b, steps, dt);

    const double gained = (vapour() - before) * 1.0; // density 1
    const double expected = 2501.0 * 12.0 / 2.501e6 * steps * dt;
    EXPECT_NEAR(gained, expected, 1e-3 * expected);
    for (int k = 1; k <= b.mz; ++k) {
        for (int j = 1; j <= b.my; ++j) {
            for (int i = 1; i <= b.mx; ++i) {
                EXPECT_NEAR(b.ys(i, j, k, 1) + b.ys(i, j, k, 2), 1.0, 1e-14);
                EXPECT_NEAR(b.t(i, j, k), 300.0, 1e-9);
            }
        }
    }
}

// The step's mixture heat capacity is the sum of ys(l) acps(l) over the species, and the
// effective conductivity and diffusivities add the eddy viscosity over the turbulent Prandtl
// and Schmidt numbers, in every cell of the extended grid (ghost cells included).
TEST_F(TemperatureSpeciesStep, EffectiveCoefficientsTakeTheMixtureAndTheEddyViscosity) {
    ScalarBlock b(3, 2, 4, 2);
    const auto cells = b.box();
    for (int k = cells[2].lo; k <= cells[2].hi; ++k) {
        for (int j = cells[1].lo; j <= cells[1].hi; ++j) {
            for (int i = cells[0].lo; i <= cells[0].hi; ++i) {
                const double s = i + 2.0 * j + 3.0 * k;
                b.ys(i, j, k, 1) = 0.9 + 0.01 * std::sin(s);
                b.ys(i, j, k, 2) = 1.0 - b.ys(i, j, k, 1);
                b.acps(i, j, k, 2) = 1850.0 + std::cos(s);
                b.adfs(i, j, k, 1) = 2e-5;
                b.adfs(i, j, k, 2) = 3e-5 * (1.0 + 0.1 * std::sin(s));
                b.rmut(i, j, k) = 1e-3 * (2.0 + std::cos(0.5 * s));
                b.alam(i, j, k) = 0.025 + 0.001 * std::sin(0.3 * s);
            }
        }
    }
    const ut::Array<double, 4> ys = b.ys;
    run(b, 1, 0.01);
    for (int k = cells[2].lo; k <= cells[2].hi; ++k) {
        for (int j = cells[1].lo; j <= cells[1].hi; ++j) {
            for (int i = cells[0].lo; i <= cells[0].hi; ++i) {
                SCOPED_TRACE(testing::Message() << i << " " << j << " " << k);
                const double cp =
                    ys(i, j, k, 1) * b.acps(i, j, k, 1) + ys(i, j, k, 2) * b.acps(i, j, k, 2);
                const double mut = b.rmut(i, j, k);
                ASSERT_DOUBLE_EQ(b.work.cpmx(i, j, k), cp);
                ASSERT_DOUBLE_EQ(b.work.alamt(i, j, k), b.alam(i, j, k) + cp * mut / 0.9);
                for (int l = 1; l <= 2; ++l) {
                    ASSERT_DOUBLE_EQ(b.work.adfst(i, j, k, l), b.adfs(i, j, k, l) + mut / 0.9);
                }
            }
        }
    }
}

// A cell without open volume keeps its values, finite, while its neighbours are heated.
TEST_F(TemperatureSpeciesStep, ClosedCellKeepsItsValues) {
    ScalarBlock b(3, 1, 1, 1);
    b.rc.ldift = 0;
    b.fv.gmc(2, 1, 1) = 0.0;
    for (int i = 1; i <= 3; ++i) {
        b.fv.heat(i, 1, 1, 1) = 1000.0;
    }
    run(b, 1, 10.0);
    EXPECT_DOUBLE_EQ(b.t(2, 1, 1), 300.0);
    EXPECT_DOUBLE_EQ(b.t(1, 1, 1), 310.0);
    EXPECT_DOUBLE_EQ(b.t(3, 1, 1), 310.0);
    EXPECT_DOUBLE_EQ(b.ys(2, 1, 1, 1), 1.0);
}

// The near-wall factor of a cell holding a SurfTemp wall surface follows the layering of the
// air around it, also without a turbulence model: a stable layering (temperature rising with
// height, gravity down) gives 1, a neutral one 2 prturb, an unstable one in still air
// prturb (2 + 0.4 / Cmu).
TEST_F(TemperatureSpeciesStep, NearWallFactorFollowsTheLayering) {
    struct Layering {
        const char* name;
        double gradient; // dT/dz [K/m]
        double fwtt;
    };
    const double prturb = 0.9;
    const Layering cases[] = {{"stable", 1.0, 1.0},
                              {"neutral", 0.0, 2.0 * prturb},
                              {"unstable", -1.0, prturb * (2.0 + 0.4 / 0.09)}};
    for (const Layering& c : cases) {
        SCOPED_TRACE(c.name);
        ScalarBlock b(1, 1, 3, 1);
        b.rc.gz = -9.8;
        b.rc.prturb = prturb;
        b.ak.fill(0.04);
        b.fv.swlr(1, 1, 2, 1) = 1.0;
        for (int k = 1 - b.ngz; k <= b.mz + b.ngz; ++k) {
            b.t(1, 1, k) = 300.0 + c.gradient * (k - 0.5);
        }
        run(b, 1, 0.01);
        EXPECT_NEAR(b.work.fwtt(1, 1, 2), c.fwtt, 1e-12);
        EXPECT_EQ(b.work.fwtt(1, 1, 1), 1.0);
        // gb = g dT/dz / (prturb T) with the temperature before the step.
        EXPECT_NEAR(b.work.gb(1, 1, 2), -9.8 * c.gradient / (prturb * (300.0 + 1.5 * c.gradient)),
                    1e-15);
    }
}

// Mass fractions: a fraction driven below 1e-20 is clipped there before the renormalisation;
// a single species becomes 1 everywhere.
TEST_F(TemperatureSpeciesStep, MassFractionsAreClippedAndRenormalised) {
    ScalarBlock b(2, 1, 1, 2);
    for (int i = -1; i <= 4; ++i) {
        b.ys(i, 1, 1, 1) = 1.0 - 1e-6;
        b.ys(i, 1, 1, 2) = 1e-6;
    }
    b.fv.heat(1, 1, 1, 2) = -2.501e6 * 2e-6; // condenses twice the vapour held
    run(b, 1, 1.0);
    const double carrier = (1.0 - 1e-6) + 2e-6;
    EXPECT_NEAR(b.ys(1, 1, 1, 2), 1e-20 / (carrier + 1e-20), 1e-32);
    EXPECT_DOUBLE_EQ(b.ys(1, 1, 1, 1) + b.ys(1, 1, 1, 2), 1.0);
    EXPECT_NEAR(b.ys(2, 1, 1, 2), 1e-6, 1e-20); // untouched neighbour
    // Ghost cells follow the interior.
    EXPECT_DOUBLE_EQ(b.ys(0, 1, 1, 2), b.ys(1, 1, 1, 2));

    ScalarBlock one(2, 2, 1, 1);
    for (int j = -1; j <= 4; ++j) {
        for (int i = -1; i <= 4; ++i) {
            one.ys(i, j, 1, 1) = 0.7;
        }
    }
    run(one, 1, 1.0);
    EXPECT_DOUBLE_EQ(one.ys(1, 1, 1, 1), 1.0);
    EXPECT_DOUBLE_EQ(one.ys(2, 2, 1, 1), 1.0);
    EXPECT_DOUBLE_EQ(one.ys(-1, 0, 1, 1), 1.0);
}

// Transport in potential temperature: without sources a uniform state comes back unchanged.
TEST_F(TemperatureSpeciesStep, PotentialTemperatureIsConvertedBack) {
    ScalarBlock b(2, 2, 2, 1);
    b.rc.ldift = 0;
    b.exner.idrdp = 2;
    b.exner.itmpt = 2;
    b.spc.wm(1) = 0.028964;
    b.spc.acpk(1, 1) = 1005.0;
    for (int k = -1; k <= 4; ++k) {
        b.pr(1, 1, k) = 90000.0 + 1000.0 * k;
    }
    run(b, 3, 5.0);
    EXPECT_NEAR(b.t(1, 1, 1), 300.0, 1e-10);
    EXPECT_NEAR(b.t(2, 2, 2), 300.0, 1e-10);
}

// Receivers that record the stages and can refuse the surface fluxes.
class RecordingHooks : public ut::CldtdtHooks {
public:
    int flux_ierr = 0;
    std::vector<std::string> calls;
    void add_sflx(int n, ut::BlockExtents, ut::View<const double, 3>) override {
        calls.push_back("sflx " + std::to_string(n));
    }
    void add_sflx2(int n, ut::BlockExtents, int, ut::View<const double, 4>) override {
        calls.push_back("sflx2 " + std::to_string(n));
    }
    void add_ssrc(int n, ut::BlockExtents, ut::View<const double, 3>) override {
        calls.push_back("ssrc " + std::to_string(n));
    }
    void set_flux(int iunmsg, ut::BlockExtents, int, ut::View<const double, 3>,
                  ut::View<const double, 4>, ut::View<const double, 4>, int& ierr) override {
        calls.push_back("flux");
        ierr = flux_ierr;
        if (ierr != 0) {
            ut::list_write(iunmsg, "(h18_eachtrm_srct)(kpc_set_flux)");
        }
    }
};

TEST_F(TemperatureSpeciesStep, HandsItsTermsToTheReceiversInStepOrder) {
    ScalarBlock b(2, 1, 1, 1);
    RecordingHooks hooks;
    b.hooks = &hooks;
    run(b, 1, 1.0);
    const std::vector<std::string> expected{"sflx 1", "sflx2 2", "flux",   "ssrc 2",
                                            "ssrc 1", "sflx 3",  "sflx2 3"};
    EXPECT_EQ(hooks.calls, expected);
}

TEST_F(TemperatureSpeciesStep, FailedSurfaceFluxLeavesTheFieldsUnchanged) {
    ScalarBlock b(2, 1, 1, 1);
    b.fv.heat(1, 1, 1, 1) = 1.0e5;
    RecordingHooks hooks;
    hooks.flux_ierr = 1;
    b.hooks = &hooks;
    int ierr = 0;
    b.step(1, 1.0, log_unit, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_DOUBLE_EQ(b.t(1, 1, 1), 300.0);
    EXPECT_DOUBLE_EQ(b.ys(1, 1, 1, 1), 1.0);
    const std::vector<std::string> expected{" (h18_eachtrm_srct)(kpc_set_flux)", " (k3d_cldtdt)"};
    EXPECT_EQ(log_lines(), expected);
}

// A temperature solve that does not converge ends the step with the operator's messages and
// "(k3d_cldtdt)"; the potential temperature is converted back, so t is as it came in.
TEST_F(TemperatureSpeciesStep, ImplicitSolveThatDoesNotConvergeFails) {
    ScalarBlock b(2, 1, 1, 1);
    b.build_lists();
    b.exner.idrdp = 2;
    b.exner.itmpt = 2;
    b.spc.wm(1) = 0.028964;
    b.spc.acpk(1, 1) = 1005.0;
    b.fv.heat(1, 1, 1, 1) = 1.0e5;
    b.rc.dtlim(1, 3) = 1.0;
    b.rc.dtlim(1, 4) = 1.0;
    b.rc.itrbcg = 1;
    b.rc.epsbcg = 1.0e-30;
    b.rc.inrmbcg = 1;
    int ierr = 0;
    b.step(-1, 1.0, log_unit, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_NEAR(b.t(1, 1, 1), 300.0, 1e-10);
    const auto lines = log_lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_NE(lines[0].find("/ return code=    1"), std::string::npos) << lines[0];
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()),
              (std::vector<std::string>{" ### error : bcgstb (k3d_imdqdt)", " not converged",
                                        " (k3d_imdqdt)", " (k3d_cldtdt)"}));
}

// The start check of what the step divides by.
struct StartCase {
    const char* name;
    int ns;
    double acps;
    double t;
    std::vector<std::string> lines;
};

class StartCheck : public TemperatureSpeciesStep, public testing::WithParamInterface<StartCase> {};

TEST_P(StartCheck, ReportsTheFirstOffendingItem) {
    const StartCase c = GetParam();
    ScalarBlock b(2, 1, 1, 2);
    b.acps(2, 1, 1, 2) = c.acps;
    b.t(1, 1, 1) = c.t;
    int ierr = -1;
    ut::k3d_cldtdt_check_start(log_unit, ut::BlockExtents{b.mx, b.my, b.mz, b.ngx, b.ngy, b.ngz},
                               c.ns, b.acps.cview(), b.t.cview(), ierr);
    EXPECT_EQ(ierr, c.lines.empty() ? 0 : 1);
    EXPECT_EQ(log_lines(), c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Items, StartCheck,
    testing::Values(StartCase{"Valid", 2, 1000.0, 300.0, {}},
                    StartCase{"NoSpecies",
                              0,
                              1000.0,
                              300.0,
                              {" ### data error (k3d_cldtdt)", " number of species : ns = 0",
                               " (k3d_cldtdt_check_start)"}},
                    StartCase{"ZeroHeatCapacity",
                              2,
                              0.0,
                              300.0,
                              {" ### data error (k3d_cldtdt)",
                               " specific heat of species 2 at cell 2 1 1 : acps = 0.0",
                               " (k3d_cldtdt_check_start)"}},
                    StartCase{"NegativeTemperature",
                              2,
                              1000.0,
                              -5.0,
                              {" ### data error (k3d_cldtdt)",
                               " temperature at cell 1 1 1 : t = -5.0",
                               " (k3d_cldtdt_check_start)"}}),
    [](const auto& name_info) { return std::string(name_info.param.name); });

} // namespace

namespace {

std::vector<std::uint64_t> scalar_bits(const ScalarBlock& b) {
    return uttest::bits_of(b.t, b.ys);
}

} // namespace

// The explicit method needs no storage of the implicit operator: work created without it
// holds none, and steps with a flow, a heated wall, a heat source and two species give the
// very bits of steps on work that holds it and whose advection work starts as zeros (the
// lean work's starts as NaN: no face transport or slope difference is read that was not
// written in the same pass; nor is the heat capacity or the temperature's right-hand side). Without
// the heat source the same holds with the inputs that are then zeros (heat, surface data, areas,
// leaves), the eddy viscosity and the diffusion factors that are all 1.0 given back (read as zeros
// and ones), and the Exner factors and wall heat-transfer coefficients that are not formed hold
// NaN.
TEST_F(TemperatureSpeciesStep, ExplicitStepsNeedNoStorageOfTheImplicitOperator) {
    for (const bool heated : {true, false}) {
        SCOPED_TRACE(heated ? "heat source" : "no heat source, inputs given back");
        ScalarBlock full(4, 3, 3, 2, 0.5);
        ScalarBlock lean(4, 3, 3, 2, 0.5);
        lean.work =
            ut::CldtdtWork(ut::BlockExtents{4, 3, 3, lean.ngx, lean.ngy, lean.ngz}, 2, false);
        for (const auto* a : {&lean.work.alamw, &lean.work.dgim, &lean.work.cpone}) {
            EXPECT_EQ(a->size(), 0u);
        }
        EXPECT_EQ(lean.work.adfsw.size(), 0u);
        lean.work.advection.face_transport.fill(std::numeric_limits<double>::quiet_NaN());
        lean.work.advection.slope_difference.fill(std::numeric_limits<double>::quiet_NaN());
        // The heat capacity and the temperature's right-hand side are formed by the step, not
        // cleared before it.
        lean.work.cpmx.fill(std::numeric_limits<double>::quiet_NaN());
        lean.work.dtdt.fill(std::numeric_limits<double>::quiet_NaN());
        if (!heated) {
            lean.fv.heat = ut::Array<double, 4>();
            lean.fv.tdrg = ut::Array<double, 4>();
            lean.fv.swlr = ut::Array<double, 4>();
            lean.fv.adrg = ut::Array<double, 3>();
            lean.rmut = ut::Array<double, 3>();
            ut::kkk_module_gvfc::release_unit_factors(lean.gvfc);
            // Without potential temperature and radiative walls the Exner factors and the wall
            // heat-transfer coefficients are neither formed nor read.
            const double nan = std::numeric_limits<double>::quiet_NaN();
            lean.work.exnr.fill(nan);
            lean.work.buoy.exnr.fill(nan);
            lean.work.htcf.fill(nan);
            EXPECT_EQ(lean.gvfc.rgmx.size() + lean.gvfc.rgmy.size() + lean.gvfc.rgmz.size(), 0u);
        }
        for (ScalarBlock* b : {&full, &lean}) {
            for (int k = b->pr.lbound(2); k <= b->pr.ubound(2); ++k) {
                for (int j = b->pr.lbound(1); j <= b->pr.ubound(1); ++j) {
                    for (int i = b->pr.lbound(0); i <= b->pr.ubound(0); ++i) {
                        const double s = i + 2.0 * j + 3.0 * k;
                        b->ru(i, j, k) = 0.2 * std::sin(s);
                        b->rv(i, j, k) = 0.1 * std::cos(s);
                        b->rw(i, j, k) = 0.15 * std::sin(0.5 * s);
                        b->ys(i, j, k, 1) = 0.98 + 0.001 * std::cos(s);
                        b->ys(i, j, k, 2) = 1.0 - b->ys(i, j, k, 1);
                        b->adfs(i, j, k, 1) = 2e-5;
                        b->adfs(i, j, k, 2) = 3e-5;
                    }
                }
            }
            b->add_z_wall(0, 1, 1, 310.0, 0.0);
            if (heated) {
                b->fv.heat(2, 2, 2, 1) = 500.0;
            }
            run(*b, 3, 0.05);
        }
        EXPECT_TRUE(scalar_bits(full) == scalar_bits(lean));
        EXPECT_NE(full.t(1, 1, 1), 300.0); // the wall heats the first layer
    }
}
