#include "transport/k3d_cldif_ty.hpp"

#include "boundary/k3d_bcr_difflx.hpp"
#include "common/block_extents.hpp"
#include "transport/scalar_diffusion_faces.hpp"

namespace ut {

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
        const auto [ei, ej, ek] = pass.e;
        const View<const double, 3> rg = rgm[d - 1];
        // An empty factor field stands for 1.0 on every face.
        const bool factored = rg.size() > 0;
        const View<double, 4> h = correction[d - 1];
        // The wall factors act on the z faces only.
        const bool wall_factors = d == 3;

        for_each_face(pass, [&](int i, int j, int k, int) { h(i, j, k, 1) = 0.0; });

        for (int s = 1; s <= ns; ++s) {
            for_each_face(pass, [&](int i, int j, int k, int p) {
                const int in = i + ei;
                const int jn = j + ej;
                const int kn = k + ek;
                const double wp = pass.g(p, 3);
                const double wn = pass.g(p + 1, 3);
                double a_p = adfst(i, j, k, s);
                double a_n = adfst(in, jn, kn, s);
                if (wall_factors) {
                    a_p *= fwty(i, j, k);
                    a_n *= fwty(in, jn, kn);
                }
                const double f = (factored ? rg(i, j, k) : 1.0) * to_face(a_p, a_n, wp, wn) *
                                 (ys(in, jn, kn, s) - ys(i, j, k, s)) / pass.g(p, 4);
                fls(i, j, k, 1, s) = f;
                fls(i, j, k, 2, s) = f;
                h(i, j, k, 1) += to_face(acps(i, j, k, s), acps(in, jn, kn, s), wp, wn) * f;
            });
        }

        for_each_face(pass, [&](int i, int j, int k, int p) {
            const int in = i + ei;
            const int jn = j + ej;
            const int kn = k + ek;
            const double wp = pass.g(p, 3);
            const double wn = pass.g(p + 1, 3);
            double a_p = alamt(i, j, k);
            double a_n = alamt(in, jn, kn);
            if (wall_factors) {
                a_p *= fwtt(i, j, k);
                a_n *= fwtt(in, jn, kn);
            }
            const double f = (factored ? rg(i, j, k) : 1.0) * to_face(a_p, a_n, wp, wn) *
                             (t(in, jn, kn) - t(i, j, k)) / pass.g(p, 4);
            flt(i, j, k, 1) = f;
            flt(i, j, k, 2) = f;
            // Without species there is no interdiffusion (and the mixture heat capacity of no
            // species would be a zero divisor).
            const double mass_flux =
                ns >= 1 ? h(i, j, k, 1) / to_face(cpmx(i, j, k), cpmx(in, jn, kn), wp, wn) : 0.0;
            h(i, j, k, 1) = mass_flux;
            h(i, j, k, 2) = mass_flux;
        });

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
