/*
 * Runs the direct-beam part of a tree-canopy step and the setup shared with the diffuse part.
 * jmk3_sundir sizes and clears the step accumulators through init_proc, marks direct_done and runs
 * cal_direct_solar. For each solar band, cal_direct_solar makes the beam tables and then passes
 * the sunlit patch values through the crowns several times. A pass stops once the largest change
 * over all processes is small. set_bndcnd turns patch values into per-tree face pairs for both
 * this step and the diffuse one. init_proc sizes every step and work array that those routines
 * index.
 */
#include "canopy/core/jmk_sundir_absorb.hpp"
#include "canopy/trees/jmk3_face_kernels.hpp"
#include "canopy/trees/jmk3_module_trcnpy.hpp"
#include "common/keep_nan.hpp"
#include "common/listout.hpp"
#include "surface/data/tsrf_utl.hpp"

#include <algorithm>
#include <cmath>

namespace ut::jmk3_module_trcnpy {

namespace {

// Trailer logged by cal_direct_solar on any failure.
constexpr const char* direct_trailer = "(jmk3_module_trcnpy)(cal_direct_solar)";
// Largest change of the patches' direct short-wave between two passes below which the passes
// stop, and the number of passes at most.
constexpr double pass_tolerance = 1e-10;
// The passes end after this many passes even when the change is still at or above the tolerance,
// and no error is raised.
constexpr int max_passes = 3;

// Bundles the references that every suntrn routine below takes, so they all see the same patch,
// grid and tree tables.
jmk3_module_suntrn::SuntrnInput suntrn_input(const TreeCanopy& tc, const TreeLinks& l) {
    return {l.patch,
            l.rd,
            l.comm,
            tc.strct.jmk_patch2tree.cview(),
            tc.treedat.abc0.cview(),
            l.jumoku.NDIV,
            l.jmk.njmk,
            l.jmk.njmkal,
            l.jmk.jmk_msgunit};
}

// The direct step proper: from the direct short-wave on the shaded and sunlit parts of every
// patch, the beam through the crowns in both solar bands; adds what the trees absorb to swtree
// and what they scatter out of each face to swface.
void cal_direct_solar(TreeCanopy& tc, const TreeLinks& l, const StepGrid& grid,
                      const SunDirection& sun, View<const double, 1> dshade, View<double, 1> dsun,
                      View<double, 1> beamout, View<const double, 2> facearea,
                      View<double, 2> swtree, View<double, 2> swface, int& ierr) {
    // When the sun is not up, the function returns with ierr 0 and leaves dsun, beamout and the
    // accumulators unchanged.
    ierr = 0;
    if (!sun.up()) {
        return; // sun at or below the horizon: no beam
    }
    DirectWork& w = tc.work.direct;
    const auto& jmk = l.jmk;
    const int msgunit = jmk.jmk_msgunit;
    const int mpatch = l.patch.mpatch;
    const int n = jmk.njmk;
    // These signs pick the crown faces through which the beam enters, one sign for each axis.
    const std::array<int, 3> isgn = sun.ray_signs();
    auto failed = [&] {
        list_write(msgunit, direct_trailer);
        ierr = 1;
    };

    namespace st = jmk3_module_suntrn;
    // The suntrn setup runs as init, then geometry, then coefficients, and stops at the first
    // failure.
    const st::SuntrnInput in = suntrn_input(tc, l);
    st::init_suntrn(tc.suntrn, in, ierr);
    if (ierr == 0) {
        st::calc_suntrn_geom(tc.suntrn, in, grid.mx, grid.my, grid.mz, grid.xgrd, grid.ygrd,
                             grid.zgrd, ierr);
    }
    if (ierr == 0) {
        st::calc_suntrn_coef(tc.suntrn, in, sun, ierr);
    }
    if (ierr != 0) {
        return failed();
    }

    // Gathers the final sunlit values of both bands and replaces dsun at the end.
    w.bandsum.fill(0.0);
    for (int b = 1; b <= 2; ++b) {
        // Band 1 takes jmk_sunshare of the direct input and band 2 the rest.
        const double f =
            b == 1 ? jmk_module_radiat::jmk_sunshare : 1.0 - jmk_module_radiat::jmk_sunshare;
        jmk3_tree_direct(tc, jmk, tc.step.jmk3_bands[static_cast<std::size_t>(b - 1)], sun.travel(),
                         tc.work.scratch, w.btrn.view(), w.bsct.view());
        // Each band starts from its share of the shaded and sunlit inputs.
        for (int i = 1; i <= mpatch; ++i) {
            w.shade_band(i) = dshade(i) * f;
            w.cur(i) = dsun(i) * f;
        }
        // Each pass carries the beam that crossed one crown on to the crowns behind it.
        for (int pass = 1; pass <= max_passes; ++pass) {
            for (int i = 1; i <= mpatch; ++i) {
                w.prev(i) = w.cur(i);
            }
            set_bndcnd(tc, l, facearea, w.cur.cview(), tc.work.scratch, w.xpair.view(),
                       w.ypair.view(), w.zpair.view(), ierr);
            if (ierr != 0) {
                return failed();
            }
            // Changes the pairs in place and fills the scattered pairs, using the beam tables of
            // this band.
            st::jmk3_face_transfer(n, isgn, w.btrn.cview(), w.bsct.cview(), w.xpair.view(),
                                   w.ypair.view(), w.zpair.view(), w.xscat.view(), w.yscat.view(),
                                   w.zscat.view());
            // Overwrites cur with the beam that reaches the patches through the crowns and writes
            // beamout.
            st::calc_suntrn_flux(tc.suntrn, in, sun, facearea, w.xpair.cview(), w.ypair.cview(),
                                 w.zpair.cview(), w.shade_band.cview(), w.cur.view(), beamout,
                                 ierr);
            if (ierr != 0) {
                return failed();
            }
            std::array<double, 1> change{0.0};
            for (int i = 1; i <= mpatch; ++i) {
                // Adds back the unobstructed share, so cur holds the direct input plus what
                // arrived through the crowns. max_keep_nan lets a NaN reach the test, which then
                // fails, and the passes go on.
                w.cur(i) += dsun(i) * f;
                change[0] = max_keep_nan(change[0], std::abs(w.prev(i) - w.cur(i)));
            }
            // The change is reduced over all processes, so every process breaks on the same pass
            // and all of them take part in the same calls.
            k3d_m_maxr(l.comm.pd, change);
            if (change[0] < pass_tolerance) {
                break;
            }
        }
        // The absorbed and scattered sums use the pairs of the last pass only.
        jmk3_face_absorb_sum(n, isgn, w.xpair.cview(), w.ypair.cview(), w.zpair.cview(),
                             w.xscat.cview(), w.yscat.cview(), w.zscat.cview(),
                             swtree_band(swtree, b));
        jmk3_face_add_pairs(n, w.xscat.cview(), w.yscat.cview(), w.zscat.cview(), swface);
        for (int i = 1; i <= mpatch; ++i) {
            w.bandsum(i) += w.cur(i);
        }
    }
    // Called with 0 once both bands are done.
    st::jmk3_suntrn_alloc_coef(tc.suntrn, 0);
    for (int i = 1; i <= mpatch; ++i) {
        dsun(i) = w.bandsum(i);
    }
}

} // namespace

// Sizes every step and work array through fit_extents. Any allocation failure inside the lambda is
// reported as one error. The patch extent is at least 1, so mpatch 0 still gives arrays of length
// 1. clear zeroes the three accumulators; facearea and the band numbers are reset on every call.
void init_proc(TreeCanopy& tc, const jmk_module_data::JmkData& jmk, int mpatch, bool clear,
               int& ierr) {
    ierr = 0;
    TrcnpyStep& s = tc.step;
    TrcnpyWork& w = tc.work;
    const Extent trees{1, jmk.njmkal};
    const Extent patches{1, std::max(mpatch, 1)};
    const Extent two{1, 2};
    const Extent three{1, 3};
    const Extent six{1, 6};
    const bool made = allocated([&] {
        fit_extents(s.jmk3_swtree, {trees, two});
        fit_extents(s.jmk3_lwface, {trees, six});
        fit_extents(s.jmk3_swface, {trees, six});
        fit_extents(s.jmk3_facearea, {trees, three});

        TreeScratch& c = w.scratch;
        // face_sums is sized njmkal×6×2 because set_bndcnd reads it as njmkal rows of 12 values.
        fit_extents(c.face_sums, {trees, six, two});
        fit_extents(c.area, {three, trees});
        fit_extents(c.coef, {trees});
        fit_extents(c.ratio, {trees});
        fit_extents(c.cnpyflg, {trees});

        DirectWork& d = w.direct;
        for (auto* p : {&d.xpair, &d.ypair, &d.zpair, &d.xscat, &d.yscat, &d.zscat}) {
            fit_extents(*p, {trees, two});
        }
        fit_extents(d.btrn, {trees, three, three});
        fit_extents(d.bsct, {trees, six, three});
        for (auto* v : {&d.cur, &d.prev, &d.bandsum, &d.shade_band}) {
            fit_extents(*v, {patches});
        }

        DiffuseWork& f = w.diffuse;
        for (auto* p : {&f.xpair, &f.ypair, &f.zpair, &f.xband, &f.yband, &f.zband}) {
            fit_extents(*p, {trees, two});
        }
        fit_extents(f.trn, {trees, three});
        fit_extents(f.sct, {trees, three, three});
        fit_extents(f.src, {trees, three});
        for (auto* r : {&f.xrec, &f.yrec, &f.zrec}) {
            fit_extents(*r, {trees, six});
        }
        fit_extents(f.source, {trees});

        LongwaveWork& g = w.longwave;
        for (auto* p : {&g.xpair, &g.ypair, &g.zpair}) {
            fit_extents(*p, {trees, two});
        }
        fit_extents(g.trn, {trees, three});
        fit_extents(g.sct, {trees, three, three});
        fit_extents(g.src, {trees, three});
        fit_extents(g.emis, {trees, three});
        fit_extents(g.tleaf, {trees});
        fit_extents(g.leafflx, {trees, two, two});
        HeatBalanceWork& h = g.balance;
        for (auto* r : {&h.xrec, &h.yrec, &h.zrec}) {
            fit_extents(*r, {trees, six});
        }
        for (auto* v :
             {&h.cp, &h.wind, &h.tair, &h.pair, &h.qair, &h.rads, &h.volume, &h.htc, &h.hvc,
              &h.qsat, &h.dqsat, &h.beta, &h.emit, &h.demit, &h.resid, &h.deriv}) {
            fit_extents(*v, {trees});
        }
    });
    if (!made) {
        list_write(jmk.jmk_msgunit, "### error : allocation failed");
        list_write(jmk.jmk_msgunit, "(jmk3_module_trcnpy)(init_proc)");
        ierr = 1;
        return;
    }
    if (clear) {
        s.jmk3_swtree.fill(0.0);
        s.jmk3_lwface.fill(0.0);
        s.jmk3_swface.fill(0.0);
    }
    // Rows njmk+1 to njmkal keep the value 1.
    s.jmk3_facearea.fill(1.0);
    const auto& abc0 = tc.treedat.abc0;
    for (int k = 1; k <= jmk.njmk; ++k) {
        // The face area of an axis is the product of the crown's other two extents. Extents 4, 2
        // and 3 give 6, 12 and 8 for axes 1, 2 and 3.
        s.jmk3_facearea(k, 1) = abc0(2, k) * abc0(3, k);
        s.jmk3_facearea(k, 2) = abc0(3, k) * abc0(1, k);
        s.jmk3_facearea(k, 3) = abc0(1, k) * abc0(2, k);
    }
    s.jmk3_bands = {1, 2};
}

// Sums the patch area (as absolute values) and area times value for each tree and face, then
// combines these across processes. It divides to get an area-weighted mean for each face, and
// faces with no summed area keep 0. Faces 2a-1 and 2a then give the pair of axis a, each
// multiplied by that axis's face area. Two patches with areas 2 and 3 and values 10 and 20 give a
// mean of (20+60)/5 = 16.
void set_bndcnd(const TreeCanopy& tc, const TreeLinks& l, View<const double, 2> facearea,
                View<const double, 1> values, TreeScratch& scratch, View<double, 2> xpair,
                View<double, 2> ypair, View<double, 2> zpair, int& ierr) {
    ierr = 0;
    const auto& jmk = l.jmk;
    const auto& patch = l.patch;
    const auto& patch2tree = tc.strct.jmk_patch2tree;
    auto& w = scratch.face_sums;
    w.fill(0.0);
    for (int i = 1; i <= patch.npatch; ++i) {
        const int k = patch2tree(i);
        if (k <= 0) {
            continue;
        }
        const int f = patch.SurfID(i);
        w(k, f, 1) += std::abs(patch.area(i));
        w(k, f, 2) += patch.area(i) * values(i);
    }
    // The 12 values of each tree are the six faces times the two columns, in the layout init_proc
    // gave face_sums.
    tsrf_comm_reduce1(l.comm, comm_trees, 0, 12, jmk.njmkal, as_matrix(w.data(), jmk.njmkal, 12),
                      ierr);
    if (ierr != 0) {
        list_write(jmk.jmk_msgunit, "(jmk3_module_trcnpy)(set_bndcnd)");
        return;
    }
    for (int f = 1; f <= 6; ++f) {
        for (int k = 1; k <= jmk.njmk; ++k) {
            if (w(k, f, 1) > 0.0) {
                w(k, f, 2) /= w(k, f, 1);
            }
        }
    }
    const View<double, 2> pairs[3] = {xpair, ypair, zpair};
    for (int a = 1; a <= 3; ++a) {
        const View<double, 2>& p = pairs[a - 1];
        std::ranges::fill(p.flat(), 0.0);
        for (int k = 1; k <= jmk.njmk; ++k) {
            p(k, 1) = w(k, 2 * a - 1, 2) * facearea(k, a);
            p(k, 2) = w(k, 2 * a, 2) * facearea(k, a);
        }
    }
}

// Same order as jmk3_tree_diffuse, but along the travel direction of the beam. btrn is sized
// trees×3×3 and bsct trees×6×3 by init_proc.
void jmk3_tree_direct(const TreeCanopy& tc, const jmk_module_data::JmkData& jmk, int band,
                      const std::array<double, 3>& ray, TreeScratch& scratch, View<double, 3> btrn,
                      View<double, 3> bsct) {
    TreeScratch& c = scratch;
    const auto& td = tc.treedat;
    const int n = jmk.njmk;
    tsrf_module_treeprp::treeprp_get_optics(tc.treeprp, n, band, td.abc0.cview(),
                                            jmk.jmk_lad.cview(), td.TreeCD.cview(), c.area.view(),
                                            c.coef.view(), c.ratio.view());
    jmk_sundir_absorb(n, ray, td.abc0.cview(), c.area.cview(), c.coef.cview(), c.ratio.cview(),
                      btrn, bsct, c.kernel);
    tsrf_module_treeprp::treeprp_get_flag(tc.treeprp, n, td.TreeCD.cview(), c.cnpyflg.view());
    cnpy_trans_direct(n, ray, td.abc0.cview(), c.coef.cview(), c.ratio.cview(), c.cnpyflg.cview(),
                      btrn, bsct);
}

// beamout is zeroed before the CALJMK test, so it is all zeros when the trees are off.
void jmk3_sundir(TreeCanopy& tc, const TreeLinks& l, const StepGrid& grid, const SunDirection& sun,
                 View<const double, 1> dshade, View<double, 1> dsun, View<double, 1> beamout,
                 int& ierr) {
    ierr = 0;
    std::ranges::fill(beamout.flat(), 0.0);
    if (!l.jmk.CALJMK) {
        return;
    }
    init_proc(tc, l.jmk, l.patch.mpatch, true, ierr);
    if (ierr == 0) {
        // direct_done is set once init_proc succeeds. It tells the following jmk3_difrad to keep
        // the accumulators this step fills.
        tc.step.direct_done = true;
        TrcnpyStep& s = tc.step;
        cal_direct_solar(tc, l, grid, sun, dshade, dsun, beamout, s.jmk3_facearea.cview(),
                         s.jmk3_swtree.view(), s.jmk3_swface.view(), ierr);
    }
    if (ierr != 0) {
        list_write(l.jmk.jmk_msgunit, "(jmk3_module_trcnpy)(jmk3_sundir)");
        ierr = 1;
    }
}

// For each patch, c is the cosine of incidence, -n·s, clipped at 0. The result is min(dnorm,
// value/c), and a patch facing away from the sun gets 0. With c 0.5 and dnorm 800, a value of 300
// becomes 600 and a value of 600 becomes 800.
void jmk_sun_incidence_limit(const jmk_module_data::JmkData& jmk, int npatch,
                             const SunDirection& sun, double dnorm, View<const double, 2> ptch_nvec,
                             View<double, 1> values) {
    if (!jmk.CALJMK) {
        return;
    }
    const auto& s = sun.towards_sun();
    for (int i = 1; i <= npatch; ++i) {
        const double c = std::max(
            0.0, -(ptch_nvec(1, i) * s[0] + ptch_nvec(2, i) * s[1] + ptch_nvec(3, i) * s[2]));
        values(i) = c > 0.0 ? std::min(c * dnorm, values(i)) / c : 0.0;
    }
}

} // namespace ut::jmk3_module_trcnpy
