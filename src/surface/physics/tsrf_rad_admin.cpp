/*
 * Fills the incident long-wave, short-wave and direct radiation of every patch for one step,
 * together with its emission weight. tsrf_set_sunpatch splits the beam by the sunlit fraction and
 * scales the sky radiation by the emission weight, and tsrf_add_radflux adds the direct beam to
 * every patch that is not a tree or reflector patch. rad_admin runs the canopy beam, the emissions
 * and the reflection passes. With both exchanges on it hands the diffuse radiation to the tree
 * canopy; otherwise the leaf-layer branch supplies every kind of radiation that has no exchange.
 * The work arrays are resized only when the patch or property-row count changes.
 */
#include "surface/physics/tsrf_rad_admin.hpp"

#include "common/listout.hpp"
#include "surface/data/tsrf_layer_thermal.hpp"
#include "surface/physics/tsrf_set_trinc.hpp"

#include <algorithm>

namespace ut {

namespace {

using tsrf_module_patch::PatchTable;

// New arrays start at zero, so patches past npatch hold zero rather than undefined values.
void size_work(int mpatch, int nrows, RadAdminWork& w) {
    const std::array<Extent, 1> rows{Extent{1, mpatch}};
    if (w.shaded_direct.size() != static_cast<std::size_t>(mpatch)) {
        w.shaded_direct.resize(rows, 0.0);
        w.lw_emit.resize(rows, 0.0);
        w.sw_emit.resize(rows, 0.0);
        w.lw_bare.resize(rows, 0.0);
        w.sw_bare.resize(rows, 0.0);
    }
    if (w.sw_absorb.size() != static_cast<std::size_t>(nrows)) {
        w.sw_absorb.resize({Extent{1, nrows}}, 0.0);
    }
}

bool takes_direct_beam(int type) {
    return type != tsrf_module_patch::type_tree && type != tsrf_module_patch::type_reflector;
}

} // namespace

void tsrf_set_sunpatch(const std::array<double, 3>& sun_vec, const std::array<double, 3>& sun_rad,
                       int npatch, View<const double, 2> ptch_nvec, View<const double, 1> sun_frac,
                       View<const double, 1> sky, View<double, 1> lw_out, View<double, 1> sw_out,
                       View<double, 1> rad_dir, View<double, 1> shaded) {
    for (int m = 1; m <= npatch; ++m) {
        // c is the cosine of incidence, cut to 0 for a patch facing away. Example: normal (0, 0,
        // 1) and sun (0.6, 0, 0.8) give c = 0.8; with direct 500 and sun_frac 0.25, rad_dir = 100
        // and shaded = 300.
        const double c = std::max(0.0, ptch_nvec(1, m) * sun_vec[0] + ptch_nvec(2, m) * sun_vec[1] +
                                           ptch_nvec(3, m) * sun_vec[2]);
        rad_dir(m) = c * sun_rad[0] * sun_frac(m);
        shaded(m) = (1.0 - sun_frac(m)) * c * sun_rad[0];
        // The sky argument scales both diffuse parts: the sky factor on entry, or 1 after a
        // long-wave exchange.
        sw_out(m) = sky(m) * sun_rad[1];
        lw_out(m) = sky(m) * sun_rad[2];
    }
}

void tsrf_add_radflux(int npatch, View<const int, 1> type, View<const double, 1> from,
                      View<double, 1> to) {
    for (int m = 1; m <= npatch; ++m) {
        if (takes_direct_beam(type(m))) {
            to(m) += from(m);
        }
    }
}

void rad_admin(const jmk3_module_trcnpy::StepGrid& grid, const StepSun& sun,
               const PatchTable& patch, const tsrf_module_srfprp::SurfPropTable& srfprp,
               const tsrf_module_data::TsrfData& d, tsrf_module_raddat::Raddat& rd,
               const PatchComm& comm, const RadCanopy& canopy, AcpuctTable& cpu, RadAdminWork& work,
               View<double, 1> wemit, View<double, 1> rad_lw, View<double, 1> rad_sw,
               View<double, 1> rad_dir, int& ierr) {
    ierr = 0;
    const int mpatch = patch.mpatch;
    const int npatch = patch.npatch;
    size_work(mpatch, srfprp.msrfprp, work);
    const View<const double, 2> nvec = patch.ptch_nvec.cview();
    const jmk3_module_trcnpy::TreeLinks trees{canopy.jmk, canopy.ht, canopy.dbg, canopy.jumoku,
                                              patch,      rd,        comm};
    const SunDirection sun_dir = SunDirection::towards(sun.sun_vec);
    const bool lw_exchange = rd.LCRADL >= 1;
    const bool sw_exchange = rd.LCRADS >= 1;
    auto fail = [&] {
        list_write(comm.iunmsg, "(rad_admin)");
        ierr = 1;
    };
    // After a long-wave exchange the irradiance holds all the patch sees.
    auto full_emission_weight = [&] {
        for (int m = 1; m <= mpatch; ++m) {
            wemit(m) = 1.0;
        }
    };

    // Direct beam past the tree crowns, and what every patch gives off.
    if (lw_exchange || sw_exchange) {
        // wemit still holds the sky factor at this point, so the sky parts written to rad_lw and
        // rad_sw start scaled by it.
        tsrf_set_sunpatch(sun.sun_vec, sun.sun_rad, npatch, nvec, sun.sun_frac, wemit, rad_lw,
                          rad_sw, rad_dir, work.shaded_direct.view());
        acpuct(cpu, "sundir", "start", 0);
        // The canopy corrects rad_dir for the crowns, using the shaded part as well, and fills
        // SunTrn.
        jmk3_module_trcnpy::jmk3_sundir(canopy.trees, trees, grid, sun_dir,
                                        work.shaded_direct.cview(), rad_dir, rd.SunTrn.view(),
                                        ierr);
        if (ierr != 0) {
            return fail();
        }
        jmk3_module_trcnpy::jmk_sun_incidence_limit(canopy.jmk, npatch, sun_dir, sun.sun_rad[0],
                                                    nvec, rd.SunTrn.view());
        acpuct(cpu, "sundir", "end", 0);
        tsrf_add_radflux(npatch, patch.type.cview(), rad_dir, rad_sw);
        // The emissions read the radiosities of the last step, before the passes below replace
        // them.
        tsrf_set_lwemit(npatch, d.ptch_isrf.cview(), patch.type.cview(), d.tsrf_tlyr.cview(),
                        srfprp.ems.cview(), rd.lw_radiosity.cview(), rd.sw_radiosity.cview(),
                        work.lw_emit.view(), work.sw_emit.view());
    }

    // Reflection passes.
    acpuct(cpu, "radref", "start", 0);
    if (lw_exchange) {
        // For long-wave, the emissivity is the absorptance, and rad_lw carries the sky part in and
        // the total out.
        tsrf_cal_radref(comm, patch, d.ptch_isrf.cview(), rd, srfprp.ems.cview(),
                        work.lw_emit.cview(), rd.lw_radiosity.view(), rad_lw, work.radref, ierr);
        if (ierr != 0) {
            return fail();
        }
        full_emission_weight();
    }
    if (sw_exchange) {
        for (int row = 1; row <= srfprp.msrfprp; ++row) {
            // Example: albedo 0.2 gives absorptance 0.8.
            work.sw_absorb(row) = 1.0 - srfprp.alb(row);
        }
        tsrf_cal_radref(comm, patch, d.ptch_isrf.cview(), rd, work.sw_absorb.cview(),
                        work.sw_emit.cview(), rd.sw_radiosity.view(), rad_sw, work.radref, ierr);
        if (ierr != 0) {
            return fail();
        }
    }
    acpuct(cpu, "radref", "end", 0);

    // The tree canopy computes the diffuse and long-wave radiation in the trees, and the
    // leaf-layer branch below is skipped.
    if (lw_exchange && sw_exchange) {
        acpuct(cpu, "trcanopy", "start", 0);
        jmk3_module_trcnpy::jmk3_difrad(canopy.trees, trees, rad_sw, rad_lw, rd.lw_radiosity.view(),
                                        rd.sw_radiosity.view(), ierr);
        if (ierr != 0) {
            return fail();
        }
        acpuct(cpu, "trcanopy", "end", 0);
        return;
    }

    // Sun and sky on the bare patches, and the patches under simple leaf layers. After a
    // long-wave exchange the emission weight is 1 for every patch, so that each then takes the
    // full diffuse sky radiation; otherwise it is the sky factor.
    tsrf_set_sunpatch(sun.sun_vec, sun.sun_rad, npatch, nvec, sun.sun_frac, wemit,
                      work.lw_bare.view(), work.sw_bare.view(), rad_dir, work.shaded_direct.view());
    tsrf_add_radflux(npatch, patch.type.cview(), rad_dir, work.sw_bare.view());
    acpuct(cpu, "trinc", "start", 0);
    // Only a run with leaf layers gets here (the set-up refuses a run that has neither them nor
    // both exchanges); without their arrays there is no patch to visit.
    if (d.lai_simpl_idx.size() > 0) {
        tsrf_set_trinc(canopy.ht, canopy.dbg, sun.sun_vec, sun.sun_rad, mpatch, d.ptch_isrf.cview(),
                       d.lai_simpl_idx.cview(), d.lai_simpl_val.cview(), nvec, sun.sun_frac, wemit,
                       d.ptch_air.cview(), srfprp.ems.cview(), srfprp.alb.cview(),
                       d.tsrf_tlyr.cview(), work.lw_bare.view(), work.sw_bare.view());
    }
    acpuct(cpu, "trinc", "end", 0);
    // Only a kind of radiation without its own exchange takes the bare values; an exchanged kind
    // keeps what its reflection passes gave.
    for (int m = 1; m <= mpatch; ++m) {
        if (!lw_exchange) {
            rad_lw(m) = work.lw_bare(m);
        }
        if (!sw_exchange) {
            rad_sw(m) = work.sw_bare(m);
        }
    }
}

} // namespace ut
