#include "surface/physics/tsrf_set_rdata.hpp"

#include "common/edit_format.hpp"
#include "common/listout.hpp"

#include <algorithm>
#include <array>
#include <span>

namespace ut {

namespace {

using tsrf_module_raddat::Raddat;

// Area (a) and area times sky factor (b) of every group, summed over the processes; the areas
// of remote destination groups then come from their owners. False after a failed exchange.
bool group_areas(const PatchComm& comm, const tsrf_module_patch::PatchTable& patch,
                 const Raddat& rd, View<const double, 1> wsky, Array<double, 1>& a,
                 Array<double, 1>& b, int& ierr) {
    const int ng = std::max(rd.npg, 1);
    const int next = std::max(rd.npg_ext, 1);
    a.resize({Extent{1, next}}, 0.0);
    b.resize({Extent{1, ng}}, 0.0);
    for (int m = 1; m <= patch.npatch; ++m) {
        const int g = rd.ptch_pg(m);
        a(g) += patch.area(m);
        b(g) += patch.area(m) * wsky(m);
    }
    Array<double, 2> sums({Extent{1, ng}, Extent{1, 2}}, 0.0);
    for (int g = 1; g <= ng; ++g) {
        sums(g, 1) = a(g);
        sums(g, 2) = b(g);
    }
    tsrf_comm_reduce1(comm, comm_groups, 0, 2, ng, sums.view(), ierr);
    if (ierr != 0) {
        return false;
    }
    for (int g = 1; g <= ng; ++g) {
        a(g) = sums(g, 1);
        b(g) = sums(g, 2);
    }
    tsrf_comm_gsrf(comm, 1, next, as_matrix(a.data(), next, 1), ierr);
    return ierr == 0;
}

} // namespace

void tsrf_set_rdata(int iunlog, const PatchComm& comm, const tsrf_module_patch::PatchTable& patch,
                    Raddat& rd, View<double, 1> wsky, int& ierr) {
    ierr = 0;
    const int ng = std::max(rd.npg, 1);
    Array<double, 1> a;
    Array<double, 1> b;
    if (!group_areas(comm, patch, rd, wsky, a, b, ierr)) {
        list_write(comm.iunmsg, "(tsrf_set_rdata)");
        ierr = 1;
        return;
    }

    // Area times the sum of the view factors of every source group.
    Array<double, 1>& cor = rd.pg_vfcor;
    cor.fill(0.0);
    for (int k = 1; k <= rd.vf_npair; ++k) {
        const int s = rd.vf_pair(1, k);
        cor(s) += rd.vf_val(k) * a(s);
    }
    double cmin = 1e20;
    double cmax = -1e20;
    for (int g = 1; g <= rd.npg; ++g) {
        if (cor(g) > 0.0) {
            cor(g) = std::max(a(g) - b(g), 0.0) / cor(g);
            cmin = std::min(cmin, cor(g));
            cmax = std::max(cmax, cor(g));
        } else {
            cor(g) = -1.0;
        }
    }
    std::array<double, 2> extremes{-cmin, cmax};
    k3d_m_maxr(comm.pd, extremes);
    write_text(iunlog,
               format_line("(A,2(1P,E13.5))",
                           {"%%% correction factor for view area =", -extremes[0], extremes[1]}));

    // A group without view factors sees only sky.
    for (int m = 1; m <= patch.npatch; ++m) {
        if (cor(rd.ptch_pg(m)) <= 0.0) {
            wsky(m) = 1.0;
        }
    }
    for (int g = 1; g <= ng; ++g) {
        cor(g) = std::max(cor(g), 0.0);
    }

    // Check: view area and sky area against the area of every group.
    if (!group_areas(comm, patch, rd, wsky, a, b, ierr)) {
        list_write(comm.iunmsg, "(tsrf_set_rdata)");
        ierr = 1;
        return;
    }
    Array<double, 1> c({Extent{1, ng}}, 0.0);
    for (int k = 1; k <= rd.vf_npair; ++k) {
        const int s = rd.vf_pair(1, k);
        c(s) += rd.vf_val(k) * a(s);
    }
    // The set-up runs only with patch groups (every patch belongs to one).
    double rmin = 1e20;
    double rmax = -1e20;
    int gmin = 0;
    int gmax = 0;
    for (int g = 1; g <= rd.npg; ++g) {
        const double ratio = (c(g) * cor(g) + b(g)) / a(g);
        if (ratio < rmin) {
            rmin = ratio;
            gmin = g;
        }
        if (ratio > rmax) {
            rmax = ratio;
            gmax = g;
        }
    }
    list_write(comm.iunmsg, "%%% sum of area (set_rdat)", rmin, rmax, gmin, gmax);
}

} // namespace ut
