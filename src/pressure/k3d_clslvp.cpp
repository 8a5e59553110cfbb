#include "pressure/k3d_clslvp.hpp"

#include "boundary/base/k3d_bcg.hpp"
#include "common/block_extents.hpp"
#include "common/edit_format.hpp"
#include "common/listout.hpp"
#include "common/stop.hpp"
#include "common/units.hpp"

#include <algorithm>
#include <cmath>

namespace ut {

namespace {

// Cells of a row whose gas factors are formed at a time.
constexpr int gas_chunk = 256;

struct GasFactors {
    double cp[gas_chunk];
    double rmix[gas_chunk];
    double g[gas_chunk];
};

// The mixture heat capacity cp, gas constant rmix and compressible mass factor
// g = (1 - rmix/cp) r of the n cells from (i0, j, k) along i, the species summed in order.
void gas_factors(int n, int ns, View<const double, 4> ys, View<const double, 4> acps,
                 const SpeciesData& sp, int i0, int j, int k, const double* r, GasFactors& gf) {
    constexpr double rgas = 8.314;
    double* __restrict cp = gf.cp;
    double* __restrict rmix = gf.rmix;
    double* __restrict g = gf.g;
    for (int l = 0; l < n; ++l) {
        cp[l] = 0.0;
        rmix[l] = 0.0;
    }
    for (int s = 1; s <= ns; ++s) {
        const double* y = ys.ptr(i0, j, k, s);
        const double* c = acps.ptr(i0, j, k, s);
        const double wm = sp.wm(s);
        for (int l = 0; l < n; ++l) {
            cp[l] += c[l] * y[l];
            rmix[l] += rgas * y[l] / wm;
        }
    }
    for (int l = 0; l < n; ++l) {
        g[l] = (1.0 - rmix[l] / cp[l]) * r[l];
    }
}

} // namespace

void k3d_clslvp_cmpr(BlockExtents blk, int ns, int ipfix, View<const int, 3> iobs, double& ppref,
                     double dt, View<const double, 2> xgrd, View<const double, 2> ygrd,
                     View<const double, 2> zgrd, View<const double, 4> ys,
                     View<const double, 4> acps, View<double, 3> dpc, View<double, 3> r,
                     View<double, 3> t, const SpeciesData& sp, const std::array<int, 6>& bcdom,
                     const ProcessData& pd, const k3d_module_indcmm::ExchangeBoxes& indcmm) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    // Visits the fluid cells with their volume w0, mixture gas constant R and compressible
    // mass factor g = (1 - R/cp) r (cp the mixture heat capacity), the factors of a row formed
    // first (every cell of it), the fluid cells then visited in order.
    const auto for_fluid_cells = [&](auto&& visit) {
        GasFactors gf;
        for (int k = 1; k <= mz; ++k) {
            for (int j = 1; j <= my; ++j) {
                const double dy = ygrd(j, 3);
                for (int i0 = 1; i0 <= mx; i0 += gas_chunk) {
                    const int n = std::min(gas_chunk, mx - i0 + 1);
                    gas_factors(n, ns, ys, acps, sp, i0, j, k, r.ptr(i0, j, k), gf);
                    const int* fluid = iobs.ptr(i0, j, k);
                    for (int l = 0; l < n; ++l) {
                        if (fluid[l] < 1) {
                            continue;
                        }
                        const int i = i0 + l;
                        visit(i, j, k, xgrd(i, 3) * dy * zgrd(k, 3), gf.rmix[l], gf.g[l]);
                    }
                }
            }
        }
    };
    // Global sums of the source and of the compressible mass of the fluid cells.
    std::array<double, 1> ssum{0.0};
    std::array<double, 1> wsum{0.0};
    for_fluid_cells([&](int i, int j, int k, double vol, double, double g) {
        ssum[0] += dpc(i, j, k);
        wsum[0] += vol * g;
    });
    k3d_m_sumr(pd, ssum);
    k3d_m_sumr(pd, wsum);
    const double mu = ssum[0] / wsum[0];
    // The source is a mass rate [kg/s] and the weight a mass [kg]: mu is a rate, and the
    // compression of the step is mu times the step.
    const double lambda = dt * mu;
    ppref *= std::exp(lambda);
    // One pass takes the compression out of the source and puts it into the density and the
    // temperature: each cell's factor g comes from its density before the change.
    for_fluid_cells([&](int i, int j, int k, double vol, double rmix, double g) {
        dpc(i, j, k) -= vol * g * mu;
        r(i, j, k) += g * lambda;
        t(i, j, k) = ppref / (r(i, j, k) * rmix);
    });
    if (ipfix > 0) {
        const int i = (ipfix - 1) % mx + 1;
        const int j = ((ipfix - 1) / mx) % my + 1;
        const int k = (ipfix - 1) / (mx * my) + 1;
        dpc(i, j, k) = 0.0;
    }
    k3d_bcg_scalar(blk, r, bcdom, pd, indcmm);
    k3d_bcg_scalar(blk, t, bcdom, pd, indcmm);
}

void amg_dummy_solve() {
    list_write(unit_stdout, "### error : amg solver not available");
    // The stop carries no code; the exit status still reports the failure.
    stop_plain();
}

void k3d_clslvp(BlockExtents blk, View<const int, 2> lhypln, View<const int, 1> icelhp,
                View<const double, 4> aprs, View<const double, 3> dscl, View<double, 3> dpc,
                View<double, 1> x, IccgWork& work, const ClslvpContext& ctx, int& ierr) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    ierr = 0;
    const SolverBox b = SolverBox::make(mx, my, mz);
    std::fill(x.flat().begin(), x.flat().end(), 0.0);
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                x(b.row(i, j, k)) = dpc(i, j, k) * dscl(i, j, k);
            }
        }
    }
    if (ctx.amg.iamg) {
        amg_dummy_solve();
    }
    int iter = ctx.rc.itercg;
    int icode = 0;
    double abs_err = 0.0;
    double rel_err = ctx.rc.epscg;
    const double cells = ctx.rc.inrmcg > 0 ? ctx.ncellf : 0.0;
    const View<const int, 1> rcv = ctx.dc1.ircvlst.cview();
    k3d_iccg(b.n, b.m, b.s2, b.s3, b.s4, b.s5, as_rows(aprs, b), x, abs_err, rel_err, cells, iter,
             icode, mx + my + mz, mx * my * mz, lhypln, icelhp, ctx.dc1.mxrcv, ctx.dc1.nrcv, rcv,
             work, ctx.pd, ctx.dc1);
    write_text(ctx.iunlog,
               format_line("('*** ',a5,' : iterations=',i10,' / ',a7,' r.&a. error=',1pe15.7,"
                           "' &',1pe15.7,' / return code=',i5)",
                           {"iccg ", iter, ctx.rc.inrmcg > 0 ? "L2     " : "maximal", rel_err,
                            abs_err, icode}));
    if (icode != 0) {
        list_write(ctx.iunmsg, "### error : cg solver (k3d_clslvp)");
        list_write(ctx.iunmsg, "not converged");
        if (!std::isfinite(abs_err)) {
            list_write(ctx.iunmsg, "the source of the pressure equation (the mass imbalance) is "
                                   "not finite");
        }
        list_write(ctx.iunmsg, "(k3d_clslvp)");
        ierr = 1;
        return;
    }
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                dpc(i, j, k) = x(b.row(i, j, k)) * dscl(i, j, k);
            }
        }
    }
    k3d_bcg_scalar(blk, dpc, ctx.bcdom, ctx.pd, ctx.indcmm);
}

} // namespace ut
