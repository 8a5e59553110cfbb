/*
 * Gives every patch the irradiance and radiosity of its patch group after rd.LOPREF reflection
 * passes. Patch values are summed per group with area weights, the sums are combined across
 * processes and turned into group means, and each pass refreshes the remote copies of J through
 * tsrf_comm_gsrf before R is formed. The results are weighted by area, summed across processes
 * again and written back to every patch. The RadrefWork arrays keep their size from call to call
 * and are resized only when a group count changes.
 */
#include "surface/physics/tsrf_cal_radref.hpp"

#include "common/listout.hpp"

#include <algorithm>
#include <utility>

namespace ut {

namespace {

// Both counts are at least 1, so the arrays and the reduced sums always have a row even in a run
// without patch groups.
void size_work(int ng, int next, RadrefWork& w) {
    const std::array<Extent, 1> groups{Extent{1, ng}};
    if (w.area.size() != static_cast<std::size_t>(ng)) {
        w.area.resize(groups);
        w.absorb.resize(groups);
        w.source.resize(groups);
        w.sky.resize(groups);
        w.irr.resize(groups);
        w.sums.resize({Extent{1, ng}, Extent{1, 5}});
    }
    if (w.rad.size() != static_cast<std::size_t>(next)) {
        w.rad.resize({Extent{1, next}});
    }
}

} // namespace

void tsrf_cal_radref(const PatchComm& comm, const tsrf_module_patch::PatchTable& patch,
                     View<const int, 1> ptch_isrf, const tsrf_module_raddat::Raddat& rd,
                     View<const double, 1> absorptance, View<const double, 1> source,
                     View<double, 1> radiosity, View<double, 1> irradiance, RadrefWork& w,
                     int& ierr) {
    ierr = 0;
    const int npg = rd.npg;
    const int ng = std::max(npg, 1);
    const int next = std::max(rd.npg_ext, 1);
    size_work(ng, next, w);
    Array<double, 1>& a = w.area;
    Array<double, 1>& e = w.absorb;
    Array<double, 1>& q = w.source;
    Array<double, 1>& sky = w.sky;
    Array<double, 1>& r = w.irr;
    Array<double, 1>& j = w.rad;
    auto fail = [&] {
        list_write(comm.iunmsg, "(tsrf_cal_radref)");
        ierr = 1;
    };

    // Area-weighted group means; J starts from the radiosities of the last step.
    w.sums.fill(0.0);
    for (int m = 1; m <= patch.npatch; ++m) {
        const int g = rd.ptch_pg(m);
        const double am = patch.area(m);
        w.sums(g, 1) += am;
        w.sums(g, 2) += absorptance(ptch_isrf(m)) * am;
        w.sums(g, 3) += source(m) * am;
        w.sums(g, 4) += irradiance(m) * am;
        w.sums(g, 5) += radiosity(m) * am;
    }
    // Phase 0 runs both phases of the reduction, so every process holding patches of a group ends
    // with the total over all processes.
    tsrf_comm_reduce1(comm, comm_groups, 0, 5, ng, w.sums.view(), ierr);
    if (ierr != 0) {
        return fail();
    }
    // Rows past npg are the remote destination groups; they stay zero until the first gsrf copy
    // fills them.
    j.fill(0.0);
    for (int g = 1; g <= ng; ++g) {
        a(g) = w.sums(g, 1);
        e(g) = w.sums(g, 2);
        q(g) = w.sums(g, 3);
        sky(g) = w.sums(g, 4);
        j(g) = w.sums(g, 5);
    }
    // A group with no area is not divided; its sums are then zero, because every term carries a
    // patch area.
    for (int g = 1; g <= npg; ++g) {
        if (a(g) > 0.0) {
            e(g) /= a(g);
            q(g) /= a(g);
            sky(g) /= a(g);
            j(g) /= a(g);
        }
    }

    for (int pass = 1; pass <= rd.LOPREF; ++pass) {
        // Copies the owners' J of the previous pass into the remote-copy rows, so a pair may read
        // a group held on another process.
        tsrf_comm_gsrf(comm, 1, next, as_matrix(j.data(), next, 1), ierr);
        if (ierr != 0) {
            return fail();
        }
        r.fill(0.0);
        for (int k = 1; k <= rd.vf_npair; ++k) {
            // vf_pair(1, k) is the receiving group and vf_pair(2, k) the group seen. Example: F =
            // 0.5 with J = 400 adds 200 to R.
            r(rd.vf_pair(1, k)) += rd.vf_val(k) * j(rd.vf_pair(2, k));
        }
        // R is complete before J changes: every group sees the J of the previous pass.
        for (int g = 1; g <= npg; ++g) {
            // Example: pg_vfcor 1, pair sum 300, sky 100 give R = 400; with E = 0.9 and Q = 350, J
            // = 0.1 * 400 + 350 = 390.
            r(g) = rd.pg_vfcor(g) * r(g) + sky(g);
            j(g) = (1.0 - e(g)) * r(g) + q(g);
        }
        for (int p = 1; p <= rd.npgidprd; ++p) {
            std::swap(j(rd.pgidprd(1, p)), j(rd.pgidprd(2, p)));
        }
    }

    // The same R and J on every process that holds patches of a group.
    for (int g = 1; g <= ng; ++g) {
        // These area-weighted products are summed across processes like the first sums and then
        // divided by the same group area.
        w.sums(g, 1) = r(g) * a(g);
        w.sums(g, 2) = j(g) * a(g);
    }
    tsrf_comm_reduce1(comm, comm_groups, 0, 2, ng, w.sums.view(), ierr);
    if (ierr != 0) {
        return fail();
    }
    for (int g = 1; g <= npg; ++g) {
        if (a(g) > 0.0) {
            r(g) = w.sums(g, 1) / a(g);
            j(g) = w.sums(g, 2) / a(g);
        }
    }

    // Both patch arrays are overwritten, so the sky irradiance passed in is gone after the call.
    for (int m = 1; m <= patch.npatch; ++m) {
        irradiance(m) = r(rd.ptch_pg(m));
        radiosity(m) = j(rd.ptch_pg(m));
    }
}

} // namespace ut
