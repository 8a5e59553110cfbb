/*
 * Runs the diffuse part of a tree-canopy step. jmk3_difrad sizes the buffers through init_proc and
 * then runs cal_diffuse_solar, then cal_longwave, then jmk3_trcnpy_finish. The buffers are cleared
 * only when no direct step ran before, so the diffuse short-wave is added onto what jmk3_sundir
 * left in the step's swtree and swface. The long-wave heat balance reads swtree, so it must follow
 * the short-wave pass. jmk3_trcnpy_finish turns the per-face totals into flux densities on the
 * tree patches, resets direct_done for the next step and logs the range of leaf temperatures.
 */
#include "canopy/core/jmk_cal_absorb.hpp"
#include "canopy/trees/jmk3_face_kernels.hpp"
#include "canopy/trees/jmk3_module_trcnpy.hpp"
#include "common/edit_format.hpp"
#include "common/listout.hpp"

#include <algorithm>
#include <vector>

namespace ut::jmk3_module_trcnpy {

namespace {

// The diffuse short-wave through the crowns, both solar bands, from the diffuse short-wave on
// every patch: adds what the trees absorb to swtree and what leaves each face to swface.
void cal_diffuse_solar(TreeCanopy& tc, const TreeLinks& l, View<const double, 1> sw_in,
                       View<const double, 2> facearea, View<double, 2> swtree,
                       View<double, 2> swface, int& ierr) {
    // These buffers are sized by init_proc, which must have run in this step; the function indexes
    // them without any size checks.
    DiffuseWork& w = tc.work.diffuse;
    const auto& jmk = l.jmk;
    const int n = jmk.njmk;
    // The same incoming values serve both solar bands. They become per-tree face pairs here, one
    // pair for each axis, and the loop below splits them by band.
    set_bndcnd(tc, l, facearea, sw_in, tc.work.scratch, w.xpair.view(), w.ypair.view(),
               w.zpair.view(), ierr);
    if (ierr != 0) {
        list_write(jmk.jmk_msgunit, "(jmk3_module_trcnpy)(cal_diffuse_solar)");
        return;
    }
    // Nothing below writes source, so the src(k,a)*source(k) term of jmk_flux6_assemble is zero in
    // this routine.
    w.source.fill(0.0);
    const Array<double, 2>* whole[3] = {&w.xpair, &w.ypair, &w.zpair};
    Array<double, 2>* share[3] = {&w.xband, &w.yband, &w.zband};
    // Band 1 takes the jmk_skyshare part of the diffuse input and band 2 the rest. With a share of
    // 0.4, a face pair value of 100 becomes 40 in band 1 and 60 in band 2.
    for (int b = 1; b <= 2; ++b) {
        const double f =
            b == 1 ? jmk_module_radiat::jmk_skyshare : 1.0 - jmk_module_radiat::jmk_skyshare;
        for (int a = 0; a < 3; ++a) {
            // Scales the pairs for both bands from the unsplit pairs, so the split stays exact.
            std::ranges::transform(whole[a]->flat(), share[a]->flat().begin(),
                                   [f](double v) { return f * v; });
        }
        // The band number comes from tc.step.jmk3_bands, which init_proc sets to {1, 2}. The
        // tables overwrite tc.work.scratch on every band.
        jmk3_tree_diffuse(tc, jmk, tc.step.jmk3_bands[static_cast<std::size_t>(b - 1)],
                          tc.work.scratch, w.trn.view(), w.sct.view(), w.src.view());
        jmk_flux6_assemble(n, w.source.cview(), w.trn.cview(), w.sct.cview(), w.src.cview(),
                           w.xband.cview(), w.yband.cview(), w.zband.cview(), w.xrec.view(),
                           w.yrec.view(), w.zrec.view());
        // The records pass through the structure's jmk3_trunc table before they are summed, so
        // both sums below see the adjusted records.
        jmk3_face_trunc_bc(n, tc.strct.jmk3_trunc.cview(), w.trn.cview(), w.sct.cview(),
                           w.xrec.view(), w.yrec.view(), w.zrec.view());
        // Each band writes its own column of swtree, while swface gathers both bands into the same
        // six faces.
        jmk3_face_net_sum(n, w.xrec.cview(), w.yrec.cview(), w.zrec.cview(),
                          swtree_band(swtree, b));
        jmk3_face_add_sides(n, w.xrec.cview(), w.yrec.cview(), w.zrec.cview(), swface);
    }
}

// The long-wave through the crowns and the leaf heat balance, from the long-wave on every patch
// and the short-wave the trees absorbed; adds the long-wave leaving each face to lwface. The new
// leaf temperatures and leaf exchange go into the canopy state only when the balance succeeds.
void cal_longwave(TreeCanopy& tc, const TreeLinks& l, View<const double, 1> lw_in,
                  View<const double, 2> facearea, View<const double, 2> swtree,
                  View<double, 2> lwface, int& ierr) {
    // Uses the buffers sized by init_proc. cal_diffuse_solar must run first, because the heat
    // balance reads the swtree that it completes.
    LongwaveWork& w = tc.work.longwave;
    auto& jmk = l.jmk;
    // Logs this routine's trailer and sets ierr to 1 on either failure below.
    auto failed = [&] {
        list_write(jmk.jmk_msgunit, "(jmk3_module_trcnpy)(cal_longwave)");
        ierr = 1;
    };
    set_bndcnd(tc, l, facearea, lw_in, tc.work.scratch, w.xpair.view(), w.ypair.view(),
               w.zpair.view(), ierr);
    if (ierr != 0) {
        return failed();
    }
    // Band 3 is the long-wave band. Its tables replace the solar ones in the shared scratch and
    // feed the emission computed next.
    jmk3_tree_diffuse(tc, jmk, 3, tc.work.scratch, w.trn.view(), w.sct.view(), w.src.view());
    // The emission of each face follows from the band-3 tables and the trees' kinds just set.
    jmk3_face_emission(jmk.njmk, tc.treedat.abc0.cview(), facearea, tc.work.scratch.cnpyflg.cview(),
                       w.trn.cview(), w.sct.cview(), w.emis.view());
    // Works on a copy of all njmkal leaf temperatures. Until the balance succeeds, jmk keeps its
    // old values.
    for (int k = 1; k <= jmk.njmkal; ++k) {
        w.tleaf(k) = jmk.jmk_tleaf(k);
    }
    w.leafflx.fill(0.0);
    const TreeLongwave lw{w.xpair.cview(), w.ypair.cview(), w.zpair.cview(),
                          w.trn.cview(),   w.sct.cview(),   w.emis.cview()};
    // The balance takes the absorbed short-wave from swtree. It updates tleaf and leafflx, fills
    // lwface and may set ierr.
    jmk3_heat_balance(tc, l, lw, swtree, w.tleaf.view(), lwface, w.leafflx.view(), w.balance, ierr);
    if (ierr != 0) {
        return failed();
    }
    // The flux and temperatures are written back only after a successful balance. A failure leaves
    // the previous values in jmk.
    jmk_module_data::jmk_data_set_leafflx(jmk, jmk.njmkal, w.leafflx.cview());
    jmk_module_data::jmk_data_set_tleaf(jmk, 1, jmk.njmkal, w.tleaf.cview());
}

// Per-face totals [W] into flux densities [W/m2] (in place), handed to every tree patch of the
// face.
void jmk3_face2patch(View<const double, 2> facearea, const jmk3_module_strct::Strct& strct,
                     const jmk_module_data::JmkData& jmk,
                     const tsrf_module_patch::PatchTable& patch, View<double, 2> face,
                     View<double, 1> values) {
    // Face f belongs to axis (f+1)/2, so faces 1 and 2 use area column 1 and faces 5 and 6 use
    // column 3. A total of 50 W on face 4 with facearea 10 m2 becomes 5 W/m2.
    for (int k = 1; k <= jmk.njmk; ++k) {
        for (int f = 1; f <= 6; ++f) {
            face(k, f) /= facearea(k, (f + 1) / 2);
        }
    }
    // Patches with no tree (k <= 0) keep whatever values already held. Tree patches read the face
    // named by their SurfID.
    for (int i = 1; i <= patch.npatch; ++i) {
        const int k = strct.jmk_patch2tree(i);
        if (k > 0) {
            values(i) = face(k, patch.SurfID(i));
        }
    }
}

// Converts swface and lwface in place, so after this call they hold flux densities, not totals.
// Clearing direct_done makes the next diffuse step without a direct step start from zeroed
// accumulators.
void jmk3_trcnpy_finish(TreeCanopy& tc, const TreeLinks& l, View<double, 1> lw_out,
                        View<double, 1> sw_out) {
    TrcnpyStep& s = tc.step;
    jmk3_face2patch(s.jmk3_facearea.cview(), tc.strct, l.jmk, l.patch, s.jmk3_lwface.view(),
                    lw_out);
    jmk3_face2patch(s.jmk3_facearea.cview(), tc.strct, l.jmk, l.patch, s.jmk3_swface.view(),
                    sw_out);
    s.direct_done = false;
    jmk3_prt_leaftemp(tc, l.jmk, l.comm.pd);
}

} // namespace

// Fills trn, sct and src for one band. The per-tree optics (area, coef, ratio) go through
// jmk_cal_absorb first. cnpy_trans_diffuse then works on the same arrays with the kind flag, which
// is 1 for crown boxes and 0 for thin-layer kinds. Everything passes through the shared scratch,
// so a later band overwrites it.
void jmk3_tree_diffuse(const TreeCanopy& tc, const jmk_module_data::JmkData& jmk, int band,
                       TreeScratch& scratch, View<double, 2> trn, View<double, 3> sct,
                       View<double, 2> src) {
    TreeScratch& c = scratch;
    const auto& td = tc.treedat;
    const int n = jmk.njmk;
    tsrf_module_treeprp::treeprp_get_optics(tc.treeprp, n, band, td.abc0.cview(),
                                            jmk.jmk_lad.cview(), td.TreeCD.cview(), c.area.view(),
                                            c.coef.view(), c.ratio.view());
    jmk_cal_absorb(n, td.abc0.cview(), c.area.cview(), c.coef.cview(), c.ratio.cview(), trn, sct,
                   src, c.kernel);
    tsrf_module_treeprp::treeprp_get_flag(tc.treeprp, n, td.TreeCD.cview(), c.cnpyflg.view());
    cnpy_trans_diffuse(n, td.abc0.cview(), c.coef.cview(), c.ratio.cview(), c.cnpyflg.cview(), trn,
                       sct, src);
}

// For each tree and axis, slots 1 and 6 of the record hold the incoming pair. Slots 2 and 5 mix it
// through trn and the same-axis sct, plus a common term shared by both slots. The common term is
// the source term plus scattering from the other two axes' pair sums. With trn 0.5, sct 0.1, p1
// 10, p2 20 and a common term of 3, slot 2 is 5+2+3=10 and slot 5 is 10+1+3=14.
void jmk_flux6_assemble(int n, View<const double, 1> source, View<const double, 2> trn,
                        View<const double, 3> sct, View<const double, 2> src,
                        View<const double, 2> xpair, View<const double, 2> ypair,
                        View<const double, 2> zpair, View<double, 2> xrec, View<double, 2> yrec,
                        View<double, 2> zrec) {
    const View<const double, 2> pairs[3] = {xpair, ypair, zpair};
    const View<double, 2> recs[3] = {xrec, yrec, zrec};
    // Slots 3 and 4 are never written below, so this zeroing leaves them 0.
    for (const View<double, 2>& r : recs) {
        std::ranges::fill(r.flat(), 0.0);
    }
    for (int k = 1; k <= n; ++k) {
        for (int a = 1; a <= 3; ++a) {
            const double p1 = pairs[a - 1](k, 1);
            const double p2 = pairs[a - 1](k, 2);
            double common = src(k, a) * source(k);
            for (int b = 1; b <= 3; ++b) {
                if (b != a) {
                    common += sct(k, a, b) * (pairs[b - 1](k, 1) + pairs[b - 1](k, 2));
                }
            }
            const View<double, 2>& r = recs[a - 1];
            r(k, 1) = p1;
            r(k, 6) = p2;
            r(k, 2) = trn(k, a) * p1 + sct(k, a, a) * p2 + common;
            r(k, 5) = trn(k, a) * p2 + sct(k, a, a) * p1 + common;
        }
    }
}

// With CALJMK off, the function returns with ierr 0 and leaves the outputs untouched. When any
// step fails, it logs its trailer, sets ierr to 1 and skips the finish, so lw_out, sw_out and
// direct_done are left as they were.
void jmk3_difrad(TreeCanopy& tc, const TreeLinks& l, View<const double, 1> sw_in,
                 View<const double, 1> lw_in, View<double, 1> lw_out, View<double, 1> sw_out,
                 int& ierr) {
    ierr = 0;
    if (!l.jmk.CALJMK) {
        return;
    }
    // Without a direct step before it the step starts from no direct short-wave.
    init_proc(tc, l.jmk, l.patch.mpatch, !tc.step.direct_done, ierr);
    TrcnpyStep& s = tc.step;
    if (ierr == 0) {
        cal_diffuse_solar(tc, l, sw_in, s.jmk3_facearea.cview(), s.jmk3_swtree.view(),
                          s.jmk3_swface.view(), ierr);
    }
    if (ierr == 0) {
        cal_longwave(tc, l, lw_in, s.jmk3_facearea.cview(), s.jmk3_swtree.cview(),
                     s.jmk3_lwface.view(), ierr);
    }
    if (ierr != 0) {
        list_write(l.jmk.jmk_msgunit, "(jmk3_module_trcnpy)(jmk3_difrad)");
        ierr = 1;
        return;
    }
    jmk3_trcnpy_finish(tc, l, lw_out, sw_out);
}

// Finds the coldest and warmest trees with leaf area on each process and gathers the pair from
// every process. The global extremes and their TreeIDs go to the log. The test !(lad > 0) also
// skips a NaN leaf area.
void jmk3_prt_leaftemp(const TreeCanopy& tc, const jmk_module_data::JmkData& jmk,
                       const ProcessData& pd) {
    double tmin = 1e20;
    double tmax = -1e20;
    // A process with no leafy tree sends 1e20 and -1e20 with the ID of tree 1, or 0 when TreeID is
    // empty. Those values lose to any real temperature.
    int pmin = 1;
    int pmax = 1;
    for (int k = 1; k <= jmk.njmk; ++k) {
        if (!(jmk.jmk_lad(k) > 0.0)) {
            continue;
        }
        if (jmk.jmk_tleaf(k) < tmin) {
            tmin = jmk.jmk_tleaf(k);
            pmin = k;
        }
        if (jmk.jmk_tleaf(k) > tmax) {
            tmax = jmk.jmk_tleaf(k);
            pmax = k;
        }
    }
    const auto& ids = tc.treedat.TreeID;
    const std::array<double, 2> t{tmin, tmax};
    const std::array<std::int32_t, 2> id{ids.size() > 0 ? ids(pmin) : 0,
                                         ids.size() > 0 ? ids(pmax) : 0};
    // The gather buffers hold two entries for each process, with at least one process. The strict
    // comparisons below keep the lowest process on a tie.
    const auto np = static_cast<std::size_t>(std::max(pd.nprocs, 1));
    std::vector<double> all_t(2 * np, 0.0);
    std::vector<std::int32_t> all_id(2 * np, 0);
    k3d_m_gathr(pd, 2, 2, t, all_t);
    k3d_m_gathi(pd, 2, 2, id, all_id);
    double gmin = 1e20;
    double gmax = -1e20;
    int idmin = 0;
    int idmax = 0;
    for (std::size_t p = 0; p < np; ++p) {
        if (all_t[2 * p] < gmin) {
            gmin = all_t[2 * p];
            idmin = all_id[2 * p];
        }
        if (all_t[2 * p + 1] > gmax) {
            gmax = all_t[2 * p + 1];
            idmax = all_id[2 * p + 1];
        }
    }
    write_text(jmk.jmk_logunit, format_line("(a,1p,2e25.17,2i10)",
                                            {"min.&max. leaf-temp.", gmin, gmax, idmin, idmax}));
}

// Logs the global range without the tree IDs.
void jmk3_prt_leaftemp_local(const jmk_module_data::JmkData& jmk, const ProcessData& pd) {
    double tmin = 1e20;
    double tmax = -1e20;
    for (int k = 1; k <= jmk.njmk; ++k) {
        if (jmk.jmk_lad(k) > 0.0) {
            tmin = std::min(tmin, jmk.jmk_tleaf(k));
            tmax = std::max(tmax, jmk.jmk_tleaf(k));
        }
    }
    // Negating the minimum lets a single max-reduction give both ends. Local minima of 290 and 285
    // become -290 and -285, whose maximum, -285, is negated back to 285.
    std::array<double, 2> range{-tmin, tmax};
    k3d_m_maxr(pd, range);
    list_write(jmk.jmk_logunit, "min.&max. leaf-temp.", -range[0], range[1]);
}

} // namespace ut::jmk3_module_trcnpy
