/*
 * Checks kpc_set_flux, which turns one step's temperature source, species sources and
 * two-component heat source into sensible and latent flux arrays over the interior cells only.
 * StepSources builds the three source arrays, all zero and with two ghost layers, on a 3 x 2 x 2
 * grid, and hands them to the call with a FluxData for it to fill. The sensible flux is the
 * temperature source less heat component 1. The latent flux comes from heat component 2 and the
 * last of at most two species sources. The first call allocates FluxData, and later calls write
 * into the same storage.
 */
#include "coupling/kpc_module_flux.hpp"

#include <gtest/gtest.h>

namespace {

namespace flux = ut::kpc_module_flux;

// Source arrays of a temperature and species step on a 3 x 2 x 2 grid with ghost layers.
struct StepSources {
    static constexpr int mx = 3, my = 2, mz = 2, ng = 2;
    ut::Array<double, 3> dtdt{ut::BlockExtents{mx, my, mz, ng, ng, ng}.extended_box()};
    ut::Array<double, 4> dydt;
    ut::Array<double, 4> heat{ut::BlockExtents{mx, my, mz, ng, ng, ng}.extended_box(2)};

    explicit StepSources(int ns)
        : dydt(ut::BlockExtents{mx, my, mz, ng, ng, ng}.extended_box(ns)) {}

    int call(flux::FluxData& f, int ns) {
        // Starts at -1, so a passing test proves that the call set the status to 0.
        int ierr = -1;
        ut::kpc_set_flux(6, ut::BlockExtents{mx, my, mz, ng, ng, ng}, ns, dtdt.cview(),
                         dydt.cview(), heat.cview(), f, ierr);
        return ierr;
    }
};

TEST(KpcSetFlux, SensibleFluxIsTheSourceWithoutTheHeatSource) {
    StepSources s(1);
    s.dtdt(1, 1, 1) = 4.0;
    s.heat(1, 1, 1, 1) = 4.0; // all of the source is the Heat file's
    s.dtdt(3, 2, 2) = 2.5;
    s.heat(3, 2, 2, 1) = 1.0;
    flux::FluxData f;
    EXPECT_EQ(s.call(f, 1), 0);
    EXPECT_DOUBLE_EQ(f.flux_sen(1, 1, 1), 0.0);
    EXPECT_DOUBLE_EQ(f.flux_sen(3, 2, 2), 1.5);
    // The result covers interior cells only: lower bound 1 in x and upper bound mz = 2 in z, with
    // no ghost layers.
    EXPECT_EQ(f.flux_sen.lbound(0), 1);
    EXPECT_EQ(f.flux_sen.ubound(2), 2);
}

TEST(KpcSetFlux, LatentFluxTakesTheLastOfAtMostTwoSpecies) {
    struct Case {
        int ns;
        int species_with_source;
        double expected;
    };
    // With ns = 2 only species 2 feeds the latent flux, so a source on species 1 leaves just -1.0,
    // the negated heat component 2. With ns = 1, species 1 is the last species and counts.
    for (const Case c : {Case{2, 2, 1.501}, Case{2, 1, -1.0}, Case{1, 1, 1.501}}) {
        StepSources s(c.ns);
        s.dydt(2, 1, 2, c.species_with_source) = 1.0e-6;
        s.heat(2, 1, 2, 2) = 1.0;
        flux::FluxData f;
        EXPECT_EQ(s.call(f, c.ns), 0);
        EXPECT_NEAR(f.flux_lat(2, 1, 2), c.expected, 1e-12) << "ns " << c.ns;
    }
}

TEST(KpcSetFlux, WithoutSpeciesTheLatentFluxIsTheNegativeLatentSource) {
    StepSources s(1);
    s.heat(1, 2, 1, 2) = 3.0;
    flux::FluxData f;
    EXPECT_EQ(s.call(f, 0), 0);
    EXPECT_DOUBLE_EQ(f.flux_lat(1, 2, 1), -3.0);
}

TEST(KpcSetFlux, FirstCallAllocatesLaterCallsOverwrite) {
    StepSources s(1);
    flux::FluxData f;
    EXPECT_FALSE(f.allocated());
    s.dtdt(2, 2, 1) = 1.0;
    EXPECT_EQ(s.call(f, 1), 0);
    EXPECT_TRUE(f.allocated());
    // Kept so the second call can be shown to reuse the first allocation.
    const double* storage = f.flux_sen.data();
    EXPECT_DOUBLE_EQ(f.flux_sen(2, 2, 1), 1.0);
    s.dtdt(2, 2, 1) = -7.0;
    EXPECT_EQ(s.call(f, 1), 0);
    EXPECT_EQ(f.flux_sen.data(), storage);
    EXPECT_DOUBLE_EQ(f.flux_sen(2, 2, 1), -7.0);
}

} // namespace
