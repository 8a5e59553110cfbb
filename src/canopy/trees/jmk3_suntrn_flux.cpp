/*
 * Carries sunlight from tree crowns to the patch groups their faces see. calc_suntrn_flux turns
 * each crown's exit-face beam into a flux density and weights it by each owned group's area. It
 * combines these powers over the processes and spreads each source group's power onto its
 * destinations with the fractions in coef_pair/coef_frac. It then divides by the destination's
 * area. jmk3_face_transfer separately maps entry-face beam values through per-tree transfer and
 * scattering matrices.
 */
#include "canopy/trees/jmk3_module_suntrn.hpp"
#include "common/listout.hpp"
#include "surface/data/tsrf_utl.hpp"

#include <algorithm>

namespace ut::jmk3_module_suntrn {

// For each tree t in 1..n and each axis a, the outgoing beam is row a of btrn applied to the three
// entry values. Light scattered back (rows 1..3 of bsct) leaves through the entry face, and light
// scattered ahead (rows 4..6) through the exit face.
void jmk3_face_transfer(int n, const std::array<int, 3>& isgn, View<const double, 3> btrn,
                        View<const double, 3> bsct, View<double, 2> xpair, View<double, 2> ypair,
                        View<double, 2> zpair, View<double, 2> xscat, View<double, 2> yscat,
                        View<double, 2> zscat) {
    const View<double, 2> pairs[3] = {xpair, ypair, zpair};
    const View<double, 2> scats[3] = {xscat, yscat, zscat};
    for (const View<double, 2>& s : scats) {
        std::ranges::fill(s.flat(), 0.0);
    }
    // Columns of the beam pairs (1 lower, 2 upper face) and of the scattered-light pairs (1 upper,
    // 2 lower face) at the entry and the exit face of each axis.
    int entry[3];
    int exit[3];
    for (std::size_t a = 0; a < 3; ++a) {
        // An isgn of -1 makes the upper face (beam column 2) the entry and the lower face the
        // exit; any other sign does the reverse.
        entry[a] = isgn[a] == -1 ? 2 : 1;
        exit[a] = 3 - entry[a];
    }
    for (int t = 1; t <= n; ++t) {
        double v[3];
        for (std::size_t a = 0; a < 3; ++a) {
            v[a] = pairs[a](t, entry[a]);
        }
        for (int a = 1; a <= 3; ++a) {
            const auto ai = static_cast<std::size_t>(a - 1);
            double out = 0.0;
            double back = 0.0;
            double ahead = 0.0;
            for (int j = 1; j <= 3; ++j) {
                const double vj = v[j - 1];
                out += btrn(t, a, j) * vj;
                back += bsct(t, a, j) * vj;
                ahead += bsct(t, a + 3, j) * vj;
            }
            pairs[ai](t, exit[ai]) = out;
            // Scattered-light columns are the reverse of the beam columns.
            scats[ai](t, 3 - entry[ai]) = back;
            // Example: isgn = +1 gives entry 1 and exit 2. back goes to scattered column 2, the
            // lower face the beam came in by, and ahead goes to column 1, the upper face it leaves
            // by.
            scats[ai](t, 3 - exit[ai]) = ahead;
        }
    }
}

void calc_suntrn_flux(Suntrn& st, const SuntrnInput& in, const SunDirection& sun,
                      View<const double, 2> farea, View<const double, 2> xpair,
                      View<const double, 2> ypair, View<const double, 2> zpair,
                      View<const double, 1> pbound, View<double, 1> ptrans, View<double, 1> beamout,
                      int& ierr) {
    // Cleared first, so every early return below leaves zero transmission and zero outgoing beam.
    ierr = 0;
    std::ranges::fill(ptrans.flat(), 0.0);
    std::ranges::fill(beamout.flat(), 0.0);
    if (st.lsuntrn < 1) {
        return;
    }
    constexpr const char* trailer = "(jmk3_module_suntrn)(calc_suntrn_flux)";
    const auto& rd = in.rd;
    const int len = npg_len(rd);
    SuntrnWork& w = st.work;
    if (!allocated([&] {
            fit_extents(w.ffd, {Extent{1, in.njmkal}, Extent{1, 6}});
            for (auto* a : {&w.gpow, &w.gland, &w.gdens}) {
                fit_extents(*a, {Extent{1, len}});
            }
        })) {
        list_write(in.msgunit, "### error : allocation failed");
        list_write(in.msgunit, trailer);
        ierr = 1;
        return;
    }
    for (auto* a : {&w.gpow, &w.gland, &w.gdens}) {
        a->fill(0.0);
    }
    w.ffd.fill(0.0);

    // Exit faces: along an axis the beam travels towards its upper end through the upper face.
    const auto d = sun.travel();
    const View<const double, 2> pairs[3] = {xpair, ypair, zpair};
    // Only the exit face along each axis gets a density, its beam pair divided by the face area.
    // Example: d[2] > 0 sets column 6 from zpair(t,2)/farea(t,3) and leaves column 5 zero.
    for (int t = 1; t <= in.njmk; ++t) {
        for (int a = 1; a <= 3; ++a) {
            const bool upper = d[static_cast<std::size_t>(a - 1)] > 0.0;
            const View<const double, 2>& p = pairs[a - 1];
            w.ffd(t, 2 * a - 1) = upper ? 0.0 : p(t, 1) / farea(t, a);
            w.ffd(t, 2 * a) = upper ? p(t, 2) / farea(t, a) : 0.0;
        }
    }
    for (int k = 1; k <= st.ngrp; ++k) {
        // grp_tree holds the tree and the face code 1..6 that indexes ffd. A tree of 0 or less
        // marks a group that is not a crown face here, so its power stays zero.
        const int t = st.grp_tree(1, k);
        if (t <= 0) {
            continue;
        }
        const int g = st.lgrp(k);
        const double dens = w.ffd(t, st.grp_tree(2, k));
        w.gpow(g) = st.grp_area(k) * dens;
        w.gdens(g) = dens;
    }
    // Combines the per-process powers so that every process sees each source group's power; on
    // failure ptrans and beamout stay zero.
    tsrf_comm_reduce1(in.comm, comm_groups, 0, 1, len, as_matrix(w.gpow.data(), len, 1), ierr);
    if (ierr != 0) {
        list_write(in.msgunit, trailer);
        return;
    }
    for (int i = 1; i <= st.ncoef; ++i) {
        const int m = st.coef_pair(i);
        w.gland(rd.vf_pair(2, m)) += w.gpow(rd.vf_pair(1, m)) * st.coef_frac(i);
    }
    tsrf_comm_gsrf2(in.comm, 1, len, as_matrix(w.gland.data(), len, 1), ierr);
    if (ierr != 0) {
        list_write(in.msgunit, trailer);
        return;
    }
    // Turns received power into a density; a group with zero area is left as a power.
    for (int k = 1; k <= st.ngrp; ++k) {
        if (st.grp_area(k) > 0.0) {
            w.gland(st.lgrp(k)) /= st.grp_area(k);
        }
    }
    for (int p = 1; p <= in.patch.npatch; ++p) {
        const int g = rd.ptch_pg(p);
        // The transmitted density never exceeds the patch's bound pbound(p).
        ptrans(p) = std::min(pbound(p), w.gland(g));
        beamout(p) = w.gdens(g);
    }
}

} // namespace ut::jmk3_module_suntrn
