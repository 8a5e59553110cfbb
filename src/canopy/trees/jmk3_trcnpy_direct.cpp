#include "canopy/jmk_sundir_absorb.hpp"
#include "canopy/trees/jmk3_face_kernels.hpp"
#include "canopy/trees/jmk3_module_trcnpy.hpp"
#include "common/keep_nan.hpp"
#include "common/listout.hpp"
#include "surface/data/tsrf_utl.hpp"

#include <algorithm>
#include <cmath>

namespace ut::jmk3_module_trcnpy {

namespace {

constexpr const char* direct_trailer = "(jmk3_module_trcnpy)(cal_direct_solar)";
// Largest change of the patches' direct short-wave between two passes below which the passes
// stop, and the number of passes at most.
constexpr double pass_tolerance = 1e-10;
constexpr int max_passes = 3;

template <typename T, std::size_t R>
void size_to(Array<T, R>& a, const std::array<Extent, R>& ext) {
    std::size_t n = 1;
    for (const Extent& e : ext) {
        n *= static_cast<std::size_t>(e.size());
    }
    bool same = a.size() == n;
    for (std::size_t d = 0; same && d < R; ++d) {
        same = a.lbound(d) == ext[d].lo && a.ubound(d) == ext[d].hi;
    }
    if (!same) {
        a.resize(ext, T{});
    }
}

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

// The direct step proper.
void cal_direct_solar(TreeCanopy& tc, const TreeLinks& l, const StepGrid& grid,
                      const SunDirection& sun, View<const double, 1> dshade, View<double, 1> dsun,
                      View<double, 1> beamout, int& ierr) {
    ierr = 0;
    if (!sun.up()) {
        return; // sun at or below the horizon: no beam
    }
    TrcnpyStep& s = tc.step;
    const auto& jmk = l.jmk;
    const int msgunit = jmk.jmk_msgunit;
    const int mpatch = l.patch.mpatch;
    const int n = jmk.njmk;
    s.sun = sun;
    s.isgn = sun.ray_signs();
    auto failed = [&] {
        list_write(msgunit, direct_trailer);
        ierr = 1;
    };

    namespace st = jmk3_module_suntrn;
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

    s.bandsum.fill(0.0);
    for (int b = 1; b <= 2; ++b) {
        const double f =
            b == 1 ? jmk_module_radiat::jmk_sunshare : 1.0 - jmk_module_radiat::jmk_sunshare;
        jmk3_tree_direct(tc, jmk, s.jmk3_bands[static_cast<std::size_t>(b - 1)]);
        for (int i = 1; i <= mpatch; ++i) {
            s.shade_band(i) = dshade(i) * f;
            s.cur(i) = dsun(i) * f;
        }
        // Each pass carries the beam that crossed one crown on to the crowns behind it.
        for (int pass = 1; pass <= max_passes; ++pass) {
            for (int i = 1; i <= mpatch; ++i) {
                s.prev(i) = s.cur(i);
            }
            set_bndcnd(tc, l, s.cur.cview(), s.xpair.view(), s.ypair.view(), s.zpair.view(), ierr);
            if (ierr != 0) {
                return failed();
            }
            st::jmk3_face_transfer(n, s.isgn, s.btrn.cview(), s.bsct.cview(), s.xpair.view(),
                                   s.ypair.view(), s.zpair.view(), s.xscat.view(), s.yscat.view(),
                                   s.zscat.view());
            st::calc_suntrn_flux(tc.suntrn, in, sun, s.jmk3_facearea.cview(), s.xpair.cview(),
                                 s.ypair.cview(), s.zpair.cview(), s.shade_band.cview(),
                                 s.cur.view(), beamout, ierr);
            if (ierr != 0) {
                return failed();
            }
            std::array<double, 1> change{0.0};
            for (int i = 1; i <= mpatch; ++i) {
                s.cur(i) += dsun(i) * f;
                change[0] = max_keep_nan(change[0], std::abs(s.prev(i) - s.cur(i)));
            }
            k3d_m_maxr(l.comm.pd, change);
            if (change[0] < pass_tolerance) {
                break;
            }
        }
        View<double, 1> absorbed(s.jmk3_swtree.data() +
                                     static_cast<std::ptrdiff_t>(b - 1) * jmk.njmkal,
                                 detail::Layout<1>::make({Extent{1, jmk.njmkal}}));
        jmk3_face_absorb_sum(n, s.isgn, s.xpair.cview(), s.ypair.cview(), s.zpair.cview(),
                             s.xscat.cview(), s.yscat.cview(), s.zscat.cview(), absorbed);
        jmk3_face_add_pairs(n, s.xscat.cview(), s.yscat.cview(), s.zscat.cview(),
                            s.jmk3_swface.view());
        for (int i = 1; i <= mpatch; ++i) {
            s.bandsum(i) += s.cur(i);
        }
    }
    st::jmk3_suntrn_alloc_coef(tc.suntrn, 0);
    for (int i = 1; i <= mpatch; ++i) {
        dsun(i) = s.bandsum(i);
    }
}

} // namespace

void init_proc(TreeCanopy& tc, const jmk_module_data::JmkData& jmk, int mpatch, bool clear,
               int& ierr) {
    ierr = 0;
    TrcnpyStep& s = tc.step;
    const Extent trees{1, jmk.njmkal};
    const Extent patches{1, std::max(mpatch, 1)};
    const Extent two{1, 2};
    const Extent three{1, 3};
    const Extent six{1, 6};
    const bool made = allocated([&] {
        size_to(s.jmk3_swtree, {trees, two});
        size_to(s.jmk3_lwface, {trees, six});
        size_to(s.jmk3_swface, {trees, six});
        size_to(s.jmk3_facearea, {trees, three});
        for (auto* p : {&s.xpair, &s.ypair, &s.zpair, &s.xband, &s.yband, &s.zband, &s.xscat,
                        &s.yscat, &s.zscat}) {
            size_to(*p, {trees, two});
        }
        size_to(s.btrn, {trees, three, three});
        size_to(s.bsct, {trees, six, three});
        size_to(s.trn, {trees, three});
        size_to(s.sct, {trees, three, three});
        size_to(s.src, {trees, three});
        for (auto* r : {&s.xrec, &s.yrec, &s.zrec}) {
            size_to(*r, {trees, six});
        }
        size_to(s.face_sums, {trees, six, two});
        size_to(s.area, {three, trees});
        size_to(s.cnpyflg, {trees});
        for (auto* v : {&s.coef,  &s.ratio, &s.source, &s.tleaf,  &s.cp,    &s.wind, &s.tair,
                        &s.pair,  &s.qair,  &s.rads,   &s.volume, &s.htc,   &s.hvc,  &s.qsat,
                        &s.dqsat, &s.beta,  &s.emit,   &s.demit,  &s.resid, &s.deriv}) {
            size_to(*v, {trees});
        }
        size_to(s.leafflx, {trees, two, two});
        for (auto* v : {&s.cur, &s.prev, &s.bandsum, &s.shade_band}) {
            size_to(*v, {patches});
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
    s.jmk3_facearea.fill(1.0);
    const auto& abc0 = tc.treedat.abc0;
    for (int k = 1; k <= jmk.njmk; ++k) {
        s.jmk3_facearea(k, 1) = abc0(2, k) * abc0(3, k);
        s.jmk3_facearea(k, 2) = abc0(3, k) * abc0(1, k);
        s.jmk3_facearea(k, 3) = abc0(1, k) * abc0(2, k);
    }
    s.jmk3_bands = {1, 2};
}

void set_bndcnd(TreeCanopy& tc, const TreeLinks& l, View<const double, 1> values,
                View<double, 2> xpair, View<double, 2> ypair, View<double, 2> zpair, int& ierr) {
    ierr = 0;
    TrcnpyStep& s = tc.step;
    const auto& jmk = l.jmk;
    const auto& patch = l.patch;
    const auto& patch2tree = tc.strct.jmk_patch2tree;
    auto& w = s.face_sums;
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
            p(k, 1) = w(k, 2 * a - 1, 2) * s.jmk3_facearea(k, a);
            p(k, 2) = w(k, 2 * a, 2) * s.jmk3_facearea(k, a);
        }
    }
}

void jmk3_tree_direct(TreeCanopy& tc, const jmk_module_data::JmkData& jmk, int band) {
    TrcnpyStep& s = tc.step;
    const auto& td = tc.treedat;
    const int n = jmk.njmk;
    const auto ray = s.sun.travel();
    tsrf_module_treeprp::treeprp_get_optics(tc.treeprp, n, band, td.abc0.cview(),
                                            jmk.jmk_lad.cview(), td.TreeCD.cview(), s.area.view(),
                                            s.coef.view(), s.ratio.view());
    jmk_sundir_absorb(n, ray, td.abc0.cview(), s.area.cview(), s.coef.cview(), s.ratio.cview(),
                      s.btrn.view(), s.bsct.view(), s.kernel);
    tsrf_module_treeprp::treeprp_get_flag(tc.treeprp, n, td.TreeCD.cview(), s.cnpyflg.view());
    cnpy_trans_direct(n, ray, td.abc0.cview(), s.coef.cview(), s.ratio.cview(), s.cnpyflg.cview(),
                      s.btrn.view(), s.bsct.view());
}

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
        tc.step.direct_done = true;
        cal_direct_solar(tc, l, grid, sun, dshade, dsun, beamout, ierr);
    }
    if (ierr != 0) {
        list_write(l.jmk.jmk_msgunit, "(jmk3_module_trcnpy)(jmk3_sundir)");
        ierr = 1;
    }
}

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
