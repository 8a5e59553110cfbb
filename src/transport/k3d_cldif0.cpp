/*
 * Adds the explicit diffusion of k and epsilon to their tendency, one active direction at a time.
 * For each direction the face flux of every component goes into both slices of the caller's work
 * array. The boundary regions then overwrite the fluid-side slice, and the divergence of the
 * slices, weighted by the open-area fractions, is added to dqdt.
 */
#include "transport/k3d_cldif0.hpp"

#include "boundary/k3d_bcr_difflx.hpp"
#include "common/block_extents.hpp"
#include "common/listout.hpp"
#include "common/stop.hpp"
#include "common/units.hpp"
#include "transport/scalar_diffusion_faces.hpp"

#include <algorithm>
#include <string>

namespace ut {

void Cldif0Work::fit(BlockExtents blk, int ncmp) {
    // The region kernel always sets k and epsilon, so at least two components are held.
    scalar_diffusion::fit_face_flux(flux, blk, std::max(ncmp, 2));
}

void k3d_cldif0(BlockExtents blk, int ncmp, int kind, View<const double, 2> xgrd,
                View<const double, 2> ygrd, View<const double, 2> zgrd, View<const double, 4> q,
                View<const double, 4> dif, View<double, 4> dqdt, const k3d_module_fv::FvData& fv,
                const BoundaryTable& tb, Cldif0Work& work) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    using namespace scalar_diffusion;
    // Fitting must come before the view is taken, since fit may reallocate flux.
    work.fit(blk, ncmp);
    const View<double, 5> flux = work.flux.view();
    const std::array<int, 3> ng{ngx, ngy, ngz};
    const std::array<View<const double, 3>, 3> gm{fv.gmx.cview(), fv.gmy.cview(), fv.gmz.cview()};

    for (int d = 1; d <= 3; ++d) {
        if (ng[d - 1] <= 0) {
            continue;
        }
        const Pass pass = make_pass(d, mx, my, mz, xgrd, ygrd, zgrd);
        const auto [ei, ej, ek] = pass.e;
        for (int n = 1; n <= ncmp; ++n) {
            for_each_face(pass, [&](int i, int j, int k, int p) {
                const double wp = pass.g(p, 3);
                const double wn = pass.g(p + 1, 3);
                // Width-weighted face coefficient: with dif 1 and 3 and widths 1 and 3, (1*3 +
                // 3*1) / 4 gives 1.5.
                const double af = to_face(dif(i, j, k, n), dif(i + ei, j + ej, k + ek, n), wp, wn);
                const double f = af * (q(i + ei, j + ej, k + ek, n) - q(i, j, k, n)) / pass.g(p, 4);
                // Both slices hold the same flux here; only the region kernel makes them differ.
                flux(i, j, k, 1, n) = f;
                flux(i, j, k, 2, n) = f;
            });
        }
        // Checked after the first active direction's fluxes are formed, so the message carries
        // that direction's number.
        if (kind != 5) {
            list_write(unit_stdout, "### program error -" + std::to_string(d) + "- (k3d_cldif0)");
            stop_code(999);
        }
        // The region kernel reads k and epsilon; a field of fewer components has no regions
        // to meet (and reading a second component would run past it).
        if (q.ubound(3) >= 2 && dif.ubound(3) >= 2) {
            k3d_bcr_difflx_ke(blk, d, xgrd, ygrd, zgrd, q, dif, flux, tb);
        }
        for (int n = 1; n <= ncmp; ++n) {
            // Each component's slices feed only its own dqdt component.
            add_divergence(
                pass, gm[d - 1], [&](int i, int j, int k, int s) { return flux(i, j, k, s, n); },
                component(dqdt, n));
        }
    }
}

} // namespace ut
