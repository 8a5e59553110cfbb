#include "transport/k3d_cldif_ty.hpp"

#include "boundary/k3d_bcr_difflx.hpp"
#include "common/block_extents.hpp"
#include "common/row_values.hpp"
#include "transport/scalar_diffusion_faces.hpp"

#include <algorithm>
#include <type_traits>

namespace ut {

namespace {

using scalar_diffusion::to_face;

// The cells below (P) and above (N) the faces of a row, their widths along the pass, the
// distance of their centres, and the diffusion factors of the faces (Factored; else 1.0).
template <typename Width> struct FaceRow {
    int n;
    Width wp, wn, dist;
    const double* rg;
};

// The diffusive flux at face i of a row: the face coefficient from the two sides (with Wall
// times the wall factors fw), with Factored times rg, times the difference of v over the
// centre distance.
template <bool Wall, bool Factored, typename Width>
[[gnu::always_inline]] inline double
face_flux(const FaceRow<Width>& r, int i, const double* a_p, const double* a_n, const double* fw_p,
          const double* fw_n, const double* v_p, const double* v_n) {
    double ap = a_p[i];
    double an = a_n[i];
    if constexpr (Wall) {
        ap *= fw_p[i];
        an *= fw_n[i];
    }
    return (Factored ? r.rg[i] : 1.0) * to_face(ap, an, r.wp(i), r.wn(i)) * (v_n[i] - v_p[i]) /
           r.dist(i);
}

// One species along a row of faces: its flux F into both slices, and the heat capacity at the
// face times F added to h. With Wall the coefficients carry the wall factors fw.
template <bool Wall, bool Factored, typename Width>
void species_flux_row(const FaceRow<Width>& r, const double* a_p, const double* a_n,
                      const double* fw_p, const double* fw_n, const double* y_p, const double* y_n,
                      const double* cp_p, const double* cp_n, double* __restrict f1,
                      double* __restrict f2, double* __restrict h) {
    for (int i = 0; i < r.n; ++i) {
        const double f = face_flux<Wall, Factored>(r, i, a_p, a_n, fw_p, fw_n, y_p, y_n);
        f1[i] = f;
        f2[i] = f;
        h[i] += to_face(cp_p[i], cp_n[i], r.wp(i), r.wn(i)) * f;
    }
}

// The temperature along a row of faces: its flux into both slices, and the interdiffusion
// mass flux h / cpmx at the face into both slices of h (0.0 without species).
template <bool Wall, bool Factored, typename Width>
void temperature_flux_row(const FaceRow<Width>& r, bool species, const double* a_p,
                          const double* a_n, const double* fw_p, const double* fw_n,
                          const double* t_p, const double* t_n, const double* cp_p,
                          const double* cp_n, double* __restrict f1, double* __restrict f2,
                          double* __restrict h1, double* __restrict h2) {
    for (int i = 0; i < r.n; ++i) {
        const double f = face_flux<Wall, Factored>(r, i, a_p, a_n, fw_p, fw_n, t_p, t_n);
        f1[i] = f;
        f2[i] = f;
        const double mass_flux =
            species ? h1[i] / to_face(cp_p[i], cp_n[i], r.wp(i), r.wn(i)) : 0.0;
        h1[i] = mass_flux;
        h2[i] = mass_flux;
    }
}

// The face fluxes of one pass: every row of faces along i, the species first, then the
// temperature (Along: the pass runs along i, so the widths vary along the row).
template <bool Along, bool Wall, bool Factored>
void pass_fluxes(const scalar_diffusion::Pass& pass, int ns, View<const double, 3> rg,
                 View<const double, 3> t, View<const double, 4> ys, View<const double, 3> cpmx,
                 View<const double, 4> acps, View<const double, 3> alamt,
                 View<const double, 4> adfst, View<const double, 3> fwtt,
                 View<const double, 3> fwty, View<double, 4> flt, View<double, 5> fls,
                 View<double, 4> h) {
    using Width = std::conditional_t<Along, RowValues, FixedValue>;
    const auto [ei, ej, ek] = pass.e;
    const int i0 = pass.face_lo(0);
    const int n = pass.m[0] - i0 + 1;
    if (n <= 0) {
        return;
    }
    for (int k = pass.face_lo(2); k <= pass.m[2]; ++k) {
        for (int j = pass.face_lo(1); j <= pass.m[1]; ++j) {
            const int p = pass.along(i0, j, k);
            FaceRow<Width> r{n, {}, {}, {}, Factored ? rg.ptr(i0, j, k) : nullptr};
            if constexpr (Along) {
                r.wp = RowValues{pass.g.ptr(p, 3)};
                r.wn = RowValues{pass.g.ptr(p + 1, 3)};
                r.dist = RowValues{pass.g.ptr(p, 4)};
            } else {
                r.wp = FixedValue{pass.g(p, 3)};
                r.wn = FixedValue{pass.g(p + 1, 3)};
                r.dist = FixedValue{pass.g(p, 4)};
            }
            const int in = i0 + ei, jn = j + ej, kn = k + ek;
            double* const h1 = h.ptr(i0, j, k, 1);
            std::fill(h1, h1 + n, 0.0);
            for (int s = 1; s <= ns; ++s) {
                species_flux_row<Wall, Factored>(
                    r, adfst.ptr(i0, j, k, s), adfst.ptr(in, jn, kn, s),
                    Wall ? fwty.ptr(i0, j, k) : nullptr, Wall ? fwty.ptr(in, jn, kn) : nullptr,
                    ys.ptr(i0, j, k, s), ys.ptr(in, jn, kn, s), acps.ptr(i0, j, k, s),
                    acps.ptr(in, jn, kn, s), fls.ptr(i0, j, k, 1, s), fls.ptr(i0, j, k, 2, s), h1);
            }
            temperature_flux_row<Wall, Factored>(
                r, ns >= 1, alamt.ptr(i0, j, k), alamt.ptr(in, jn, kn),
                Wall ? fwtt.ptr(i0, j, k) : nullptr, Wall ? fwtt.ptr(in, jn, kn) : nullptr,
                t.ptr(i0, j, k), t.ptr(in, jn, kn), cpmx.ptr(i0, j, k), cpmx.ptr(in, jn, kn),
                flt.ptr(i0, j, k, 1), flt.ptr(i0, j, k, 2), h1, h.ptr(i0, j, k, 2));
        }
    }
}

} // namespace

void CldifTyWork::fit(BlockExtents blk, int ns) {
    scalar_diffusion::fit_face_flux(flt, blk, 1);
    scalar_diffusion::fit_face_flux(fls, blk, ns);
}

void k3d_cldif_ty(BlockExtents blk, int ns, View<const double, 2> xgrd, View<const double, 2> ygrd,
                  View<const double, 2> zgrd, View<const double, 3> t, View<const double, 4> ys,
                  View<const double, 3> cpmx, View<const double, 4> acps,
                  View<const double, 3> alamt, View<const double, 4> adfst,
                  View<const double, 3> fwtt, View<const double, 3> fwty,
                  View<const double, 4> htcf, View<const double, 3> exnr, View<double, 3> dtdt,
                  View<double, 4> dydt, View<double, 4> fltx, View<double, 4> flty,
                  View<double, 4> fltz, View<double, 4> sdgn, const k3d_module_fv::FvData& fv,
                  const kkk_module_gvfc::GvfcData& gvfc, const BoundaryTable& tb, CldifTyWork& work,
                  const WallSurfaceTemperatures& tbsrf, ScalarDiffusionTermSink* terms) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    using namespace scalar_diffusion;
    work.fit(blk, ns);
    const View<double, 4> flt = work.flt.view();
    const View<double, 5> fls = work.fls.view();
    const std::array<int, 3> ng{ngx, ngy, ngz};
    const std::array<View<const double, 3>, 3> gm{fv.gmx.cview(), fv.gmy.cview(), fv.gmz.cview()};
    const std::array<View<const double, 3>, 3> rgm{gvfc.rgmx.cview(), gvfc.rgmy.cview(),
                                                   gvfc.rgmz.cview()};
    const std::array<View<double, 4>, 3> correction{fltx, flty, fltz};

    for (int d = 1; d <= 3; ++d) {
        if (ng[d - 1] <= 0) {
            continue;
        }
        const Pass pass = make_pass(d, mx, my, mz, xgrd, ygrd, zgrd);
        const View<const double, 3> rg = rgm[d - 1];
        // An empty factor field stands for 1.0 on every face.
        const bool factored = rg.size() > 0;
        const View<double, 4> h = correction[d - 1];
        // The wall factors act on the z faces only.
        const bool wall_factors = d == 3;

        // Each face of the pass as the rows form it: the clear of h, the species, then the
        // temperature.
        const auto fluxes = [&](auto along, auto wall, auto factor) {
            pass_fluxes<decltype(along)::value, decltype(wall)::value, decltype(factor)::value>(
                pass, ns, rg, t, ys, cpmx, acps, alamt, adfst, fwtt, fwty, flt, fls, h);
        };
        const auto with_factor = [&](auto along, auto wall) {
            if (factored) {
                fluxes(along, wall, std::true_type{});
            } else {
                fluxes(along, wall, std::false_type{});
            }
        };
        if (d == 1) {
            with_factor(std::true_type{}, std::false_type{});
        } else if (wall_factors) {
            with_factor(std::false_type{}, std::true_type{});
        } else {
            with_factor(std::false_type{}, std::false_type{});
        }

        k3d_bcr_difflx_y(blk, ns, d, xgrd, ygrd, zgrd, ys, adfst, acps, cpmx, fltx, flty, fltz, fls,
                         tb);
        k3d_bcr_difflx_t(blk, d, xgrd, ygrd, zgrd, t, alamt, htcf, exnr, flt, sdgn, tb,
                         tbsrf[d - 1]);

        for (int s = 1; s <= ns; ++s) {
            add_divergence(
                pass, gm[d - 1],
                [&](int i, int j, int k, int slice) { return fls(i, j, k, slice, s); },
                component(dydt, s));
        }
        add_divergence(
            pass, gm[d - 1], [&](int i, int j, int k, int slice) { return flt(i, j, k, slice); },
            dtdt);

        if (terms != nullptr) {
            terms->add_sdif(d, blk, ns, work.flt.cview(), work.fls.cview());
        }
    }
}

} // namespace ut
