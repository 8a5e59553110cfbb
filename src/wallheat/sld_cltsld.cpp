/*
 * Advances the solid temperature field by one step and supplies its time-step limit. SldStepWork
 * holds the per-block scratch: temperature copy, increments, capacity per step, face fractions,
 * wall coupling and, for the implicit path, matrix, conductances, scaling and right-hand side.
 * bytes estimates the size of that scratch, and fit must size it before any step. sld_prep_step
 * caps dt by the explicit diffusion limit. sld_cltsld gathers wall heat into q and turns it into a
 * temperature increment, either by dividing by the capacity or, when intstp == -1, by one bcgstb
 * solve through sld_imdqdt; it then adds the increment, refreshes the boundaries and stores the
 * result.
 */
#include "wallheat/sld_cltsld.hpp"

#include "boundary/base/k3d_bcg.hpp"
#include "boundary/base/kkk_bc_facemask.hpp"
#include "common/listout.hpp"
#include "pressure/solver_box.hpp"

#include <algorithm>
#include <array>
#include <span>

namespace ut {

// Byte estimate at 8 bytes per real: 12 reals per extended cell, plus 25 per cell of the
// (mx+2)(my+2)(mz+2) box when implicit. For mx = my = mz = 10 the implicit part is 1728 * 25 =
// 43200 reals, or 345600 bytes.
std::uint64_t SldStepWork::bytes(BlockExtents blk, bool implicit) {
    const auto ext = static_cast<std::uint64_t>(blk.extended_cells());
    std::uint64_t reals = ext * (6 + 3 * 2);
    if (implicit) {
        const auto box = static_cast<std::uint64_t>(blk.mx + 2) *
                         static_cast<std::uint64_t>(blk.my + 2) *
                         static_cast<std::uint64_t>(blk.mz + 2);
        reals += box * (9 + 3 * 2 + 2 + 8);
    }
    return 8 * reals;
}

// Sizes and fills the scratch for one block, and must run before sld_prep_step or sld_cltsld read
// fx, fy, fz or the matrix arrays. The matrix arrays are sized only when implicit is set.
void SldStepWork::fit(BlockExtents blk, bool implicit, const k3d_module_fv::FvData& fv,
                      View<const int, 3> iobs, const BoundaryTable& tb) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    const auto ext = blk.extended_box();
    for (Array<double, 3>* f : {&t, &q, &cap}) {
        f->resize(ext, 0.0);
    }
    coupl.fit(blk);
    fx.resize(ext, 0.0);
    fy.resize(ext, 0.0);
    fz.resize(ext, 0.0);
    // Sets each entry of shut to 1 − open over the flat storage, so fx, fy, fz must match the
    // sizes of fv's gmx, gmy, gmz; an open value of 0.25 gives 0.75.
    const auto closed = [](const Array<double, 3>& open, Array<double, 3>& shut) {
        const auto o = open.flat();
        const auto c = shut.flat();
        for (std::size_t n = 0; n < o.size(); ++n) {
            c[n] = 1.0 - o[n];
        }
    };
    closed(fv.gmx, fx);
    closed(fv.gmy, fy);
    closed(fv.gmz, fz);
    // Without lvfrac the fractions just set are passed on to kkk_bc_facemask together with the
    // obstacle flags and the boundary table.
    if (!fv.lvfrac) {
        kkk_bc_facemask(0, blk, iobs, fx.view(), fy.view(), fz.view(), tb);
    }
    if (implicit) {
        const SolverBox sb = SolverBox::make(mx, my, mz);
        a.resize(sb.box(9), 0.0);
        cx.resize(sb.box(2), 0.0);
        cy.resize(sb.box(2), 0.0);
        cz.resize(sb.box(2), 0.0);
        d.resize(sb.rows(), 0.0);
        b.resize(sb.rows(), 0.0);
    }
}

// Lowers dt to dtlim(1,0) / smax. smax is the largest value, over non-obstacle cells and all
// processes, of rmdsld / (rhosld cpsld) times the sum of g / h^2. Each h is the smallest width
// among the cell and its two neighbours, and g is the larger fraction of the cell's two faces. For
// example, 1e-5, h = 0.01 and g = 1 in three directions give s = 0.3, and with dtlim(1,0) = 0.5 dt
// is capped at about 1.67.
void sld_prep_step(BlockExtents blk, int intstp, View<const double, 2> xgrd,
                   View<const double, 2> ygrd, View<const double, 2> zgrd, View<const int, 3> iobs,
                   double& dt, const sld_module_data::SldData& sld, const SldStepWork& work,
                   const RunControl& rc, const ProcessData& pd) {
    if (!sld.calsld || intstp == -1) {
        return;
    }
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    const double ex = mx >= 2 ? 1.0 : 0.0;
    const double ey = my >= 2 ? 1.0 : 0.0;
    const double ez = mz >= 2 ? 1.0 : 0.0;
    const auto smallest = [](View<const double, 2> g, int c) {
        return std::min({g(c - 1, 3), g(c, 3), g(c + 1, 3)});
    };
    // Starting above zero keeps the division finite when the block has no solid cells or every s
    // is 0.
    double smax = 1.0e-20;
    for (int k = 1; k <= mz; ++k) {
        const double hz = smallest(zgrd, k);
        for (int j = 1; j <= my; ++j) {
            const double hy = smallest(ygrd, j);
            for (int i = 1; i <= mx; ++i) {
                if (iobs(i, j, k) >= 1) {
                    continue;
                }
                const double hx = smallest(xgrd, i);
                // A direction of one cell has no lower face in the fractions: its term is 0.
                const double gx = ex > 0.0 ? std::max(work.fx(i - 1, j, k), work.fx(i, j, k)) : 0.0;
                const double gy = ey > 0.0 ? std::max(work.fy(i, j - 1, k), work.fy(i, j, k)) : 0.0;
                const double gz = ez > 0.0 ? std::max(work.fz(i, j, k - 1), work.fz(i, j, k)) : 0.0;
                const double s = sld.rmdsld(i, j, k) / (sld.rhosld(i, j, k) * sld.cpsld(i, j, k)) *
                                 (ex * gx / (hx * hx) + ey * gy / (hy * hy) + ez * gz / (hz * hz));
                smax = std::max(smax, s);
            }
        }
    }
    // Takes the global maximum, so every process ends with the same dt.
    k3d_m_maxr(pd, std::span<double>(&smax, 1));
    dt = std::min(dt, rc.dtlim(1, 0) / smax);
}

namespace {

// Face conductances of the implicit matrix, their wall sides and the closed fractions; then
// the rows of the solid cells (identity rows elsewhere) and the periodic-y links.
void sld_imdqdt_matrix(BlockExtents blk, int kind, View<const int, 3> iobs,
                       View<const double, 2> xgrd, View<const double, 2> ygrd,
                       View<const double, 2> zgrd, View<const double, 3> cap,
                       View<const double, 3> lambda, SldStepWork& w, const SldStepContext& ctx) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    const std::array<int, 6>& bc = ctx.tb.bcdom;
    w.cx.fill(0.0);
    w.cy.fill(0.0);
    w.cz.fill(0.0);
    const View<double, 4> cx = w.cx.view();
    const View<double, 4> cy = w.cy.view();
    const View<double, 4> cz = w.cz.view();
    // Series conductance of two half cells with conductivities l0, l1 and widths w0, w1, times r.
    // With r = 1, l0 = 1, l1 = 3 and equal widths it gives 6 / 4 = 1.5, the harmonic mean.
    const auto harmonic = [](double l0, double l1, double w0, double w1, double r) {
        return l0 * l1 * (w0 + w1) * r / (w0 * l1 + w1 * l0);
    };
    // Reciprocal centre distance of face f of a direction of m cells; a symmetric domain face
    // conducts nothing.
    const auto reciprocal = [](View<const double, 2> g, int f, int m, int code_min, int code_max) {
        if ((f == 0 && code_min == 2) || (f == m && code_max == 2)) {
            return 0.0;
        }
        return 1.0 / g(f, 4);
    };
    const std::array<int, 3> ng{ngx, ngy, ngz};
    const std::array<int, 3> m{mx, my, mz};
    const std::array<View<const double, 2>, 3> grid{xgrd, ygrd, zgrd};
    const std::array<View<double, 4>, 3> conductance{cx, cy, cz};
    // Directions without ghost layers keep the zero conductance from the fill above.
    for (int d = 1; d <= 3; ++d) {
        const auto a = static_cast<std::size_t>(d - 1);
        if (ng[a] <= 0) {
            continue;
        }
        const int ex = d == 1 ? 1 : 0;
        const int ey = d == 2 ? 1 : 0;
        const int ez = d == 3 ? 1 : 0;
        const View<const double, 2> g = grid[a];
        const View<double, 4> c = conductance[a];
        for_each_conduction_face(blk, d, [&](int i, int j, int k, int f) {
            const double cf =
                harmonic(lambda(i, j, k), lambda(i + ex, j + ey, k + ez), g(f, 3), g(f + 1, 3),
                         reciprocal(g, f, m[a], bc[2 * a], bc[2 * a + 1]));
            // Side 1 is the face as seen from the cell below it and side 2 as seen from the cell
            // above: the rows below read cx(i,…,1) as the upper link and cx(i-1,…,2) as the lower
            // one. Both sides start equal before sld_wall_matrix receives them.
            c(i, j, k, 1) = cf;
            c(i, j, k, 2) = cf;
        });
    }
    sld_wall_matrix(blk, kind, xgrd, ygrd, zgrd, lambda, cx, cy, cz, ctx.tb);

    // The closed fractions, over the interior and the first ghost layer of each direction with
    // ghost layers.
    const int i0 = ngx > 0 ? 0 : 1, i1 = ngx > 0 ? mx + 1 : mx;
    const int j0 = ngy > 0 ? 0 : 1, j1 = ngy > 0 ? my + 1 : my;
    const int k0 = ngz > 0 ? 0 : 1, k1 = ngz > 0 ? mz + 1 : mz;
    for (int s = 1; s <= 2; ++s) {
        for (int k = k0; k <= k1; ++k) {
            for (int j = j0; j <= j1; ++j) {
                for (int i = i0; i <= i1; ++i) {
                    cx(i, j, k, s) *= w.fx(i, j, k);
                    cy(i, j, k, s) *= w.fy(i, j, k);
                    cz(i, j, k, s) *= w.fz(i, j, k);
                }
            }
        }
    }

    w.a.fill(0.0);
    const View<double, 4> a = w.a.view();
    // Every row of the box starts as an identity row. Obstacle cells keep it, and because their
    // right-hand side stays 0, their increment comes out 0.
    for (int k = 0; k <= mz + 1; ++k) {
        for (int j = 0; j <= my + 1; ++j) {
            for (int i = 0; i <= mx + 1; ++i) {
                a(i, j, k, 5) = 1.0;
            }
        }
    }
    // Factor on the neighbour sum in the diagonal: dtlim(1,kind) = 0.5 gives relax = 3, so the
    // diagonal is cap plus 3 times the summed c / h.
    const double relax = 1.0 + 1.0 / ctx.rc.dtlim(1, kind);
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                if (iobs(i, j, k) >= 1) {
                    continue;
                }
                // Off-diagonals are the negated face conductances divided by the cell width in
                // that direction. Columns 2 to 8 are z−, y−, x−, centre, x+, y+, z+, and columns 1
                // and 9 are cleared for the periodic links.
                a(i, j, k, 4) = -cx(i - 1, j, k, 2) / xgrd(i, 3);
                a(i, j, k, 6) = -cx(i, j, k, 1) / xgrd(i, 3);
                a(i, j, k, 3) = -cy(i, j - 1, k, 2) / ygrd(j, 3);
                a(i, j, k, 7) = -cy(i, j, k, 1) / ygrd(j, 3);
                a(i, j, k, 2) = -cz(i, j, k - 1, 2) / zgrd(k, 3);
                a(i, j, k, 8) = -cz(i, j, k, 1) / zgrd(k, 3);
                a(i, j, k, 1) = 0.0;
                a(i, j, k, 9) = 0.0;
                a(i, j, k, 5) =
                    cap(i, j, k) - relax * (a(i, j, k, 2) + a(i, j, k, 3) + a(i, j, k, 4) +
                                            a(i, j, k, 6) + a(i, j, k, 7) + a(i, j, k, 8));
            }
        }
    }
    // Periodic y: the links across the domain faces join the rows j = 1 and j = my.
    if (bc[2] == 1 && bc[3] == 1) {
        for (int k = 1; k <= mz; ++k) {
            for (int i = 1; i <= mx; ++i) {
                a(i, 1, k, 9) = a(i, 1, k, 3);
                a(i, 1, k, 3) = 0.0;
                a(i, my, k, 1) = a(i, my, k, 7);
                a(i, my, k, 7) = 0.0;
            }
        }
    }
}

// Scales and prepares the matrix, then solves once per equation; the increments replace the
// right-hand sides.
void sld_imdqdt_bcg(BlockExtents blk, int ncomp, View<const int, 3> iobs,
                    View<const int, 1> hyperplanes, View<const int, 1> icelhp, View<double, 3> q,
                    SldStepWork& w, const SldStepContext& ctx, int& ierr) {
    ierr = 0;
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    const SolverBox sb = SolverBox::make(mx, my, mz);
    const int nh = mx + my + mz;
    const int nc = mx * my * mz;
    const View<double, 1> d = w.d.view();
    const View<double, 1> b = w.b.view();
    // k3d_bcgstb_pre works on w.a in place and fills the scaling d. Every component's solve then
    // reuses the prepared rows through a const view.
    k3d_bcgstb_pre(sb.n, sb.m, sb.s2, sb.s3, sb.s4, sb.s5, as_rows(w.a.view(), sb), d, nh, nc,
                   hyperplanes, icelhp, ctx.pd, ctx.dc1);
    const View<const double, 2> prepared = as_rows(w.a.cview(), sb);
    // Cell count handed to the solver: ncellt − ncellf when inrmbcg > 0, otherwise 0.
    const double cells = ctx.rc.inrmbcg > 0 ? ctx.ncellt - ctx.ncellf : 0.0;
    for (int c = 1; c <= ncomp; ++c) {
        // Iteration cap and tolerances are reset for each component, since the solver hands back
        // its counts and errors through them for the report line.
        int itr = ctx.rc.itrbcg;
        double abserr = 0.0;
        double relerr = ctx.rc.epsbcg;
        int iret = 0;
        w.b.fill(0.0);
        for (int k = 1; k <= mz; ++k) {
            for (int j = 1; j <= my; ++j) {
                const int row0 = sb.row(0, j, k);
                for (int i = 1; i <= mx; ++i) {
                    if (iobs(i, j, k) < 1) {
                        // The right-hand side is scaled by d; obstacle cells keep 0.
                        b(row0 + i) = d(row0 + i) * q(i, j, k);
                    }
                }
            }
        }
        k3d_bcgstb(sb.n, sb.m, sb.s2, sb.s3, sb.s4, sb.s5, prepared, b, abserr, relerr, cells, itr,
                   iret, nh, nc, hyperplanes, icelhp, ctx.dc1.mxrcv, ctx.dc1.nrcv,
                   ctx.dc1.ircvlst.cview(), ctx.lunstdy, w.bcg, ctx.pd, ctx.dc1);
        write_text(ctx.log.iunlog,
                   bcgstb_report_line(itr, ctx.rc.inrmbcg > 0, relerr, abserr, iret));
        // The first non-converged component ends the loop, and components already solved keep
        // their increments in q.
        if (iret != 0) {
            list_write(ctx.log.iunmsg, "### error : bcgstb (sld_imdqdt)");
            list_write(ctx.log.iunmsg, "not converged");
            ierr = 1;
            return;
        }
        for (int k = 1; k <= mz; ++k) {
            for (int j = 1; j <= my; ++j) {
                const int row0 = sb.row(0, j, k);
                for (int i = 1; i <= mx; ++i) {
                    // Undoes the scaling: the increment is d times the solved value.
                    q(i, j, k) = d(row0 + i) * b(row0 + i);
                }
            }
        }
    }
}

} // namespace

// Implicit increment: builds the matrix for kind, then solves for the ncomp right-hand sides in q
// and replaces them with increments. On a solver failure this routine's name is appended.
void sld_imdqdt(BlockExtents blk, int ncomp, int kind, View<const int, 3> iobs,
                View<const int, 1> hyperplanes, View<const int, 1> icelhp,
                View<const double, 2> xgrd, View<const double, 2> ygrd, View<const double, 2> zgrd,
                View<const double, 3> cap, View<const double, 3> lambda, View<double, 3> q,
                SldStepWork& work, const SldStepContext& ctx, int& ierr) {
    sld_imdqdt_matrix(blk, kind, iobs, xgrd, ygrd, zgrd, cap, lambda, work, ctx);
    sld_imdqdt_bcg(blk, ncomp, iobs, hyperplanes, icelhp, q, work, ctx, ierr);
    if (ierr != 0) {
        return trail(ierr, ctx.log.iunmsg, "sld_imdqdt");
    }
}

// One solid temperature step, skipped when calsld is off. Only the scratch copy of tsld is changed
// until the final store, so a solver failure leaves tsld as it was.
void sld_cltsld(BlockExtents blk, int intstp, double dt, View<const int, 3> iobs,
                View<const int, 1> hyperplanes, View<const int, 1> icelhp,
                View<const double, 2> xgrd, View<const double, 2> ygrd, View<const double, 2> zgrd,
                sld_module_data::SldData& sld, SldStepWork& work, const SldStepContext& ctx,
                int& ierr) {
    ierr = 0;
    if (!sld.calsld) {
        return;
    }
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    std::copy(sld.tsld.flat().begin(), sld.tsld.flat().end(), work.t.flat().begin());
    work.q.fill(0.0);
    // intstp == -1 takes the step from dtlim(2,3) and uses the implicit path; otherwise the given
    // dt and the explicit path are used.
    const double dts = intstp == -1 ? ctx.rc.dtlim(2, 3) : dt;
    const View<double, 3> t = work.t.view();
    const View<double, 3> q = work.q.view();
    const View<double, 3> cap = work.cap.view();
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                // Capacity per step: rhosld = 8000, cpsld = 500 and dts = 0.1 give 4e7, so on the
                // explicit path a q of 4e5 becomes an increment of 0.01.
                cap(i, j, k) = sld.rhosld(i, j, k) * sld.cpsld(i, j, k) / dts;
            }
        }
    }
    // q was zeroed above, so it holds only what this call puts there from the current temperature,
    // rmdsld, the face fractions and the radiation data.
    sld_wall_coupl(blk, xgrd, ygrd, zgrd, work.t.cview(), sld.rmdsld.cview(), work.fx.cview(),
                   work.fy.cview(), work.fz.cview(), q, ctx.tb, ctx.rad, work.coupl);
    if (intstp != -1) {
        for (int k = 1; k <= mz; ++k) {
            for (int j = 1; j <= my; ++j) {
                for (int i = 1; i <= mx; ++i) {
                    q(i, j, k) = q(i, j, k) / cap(i, j, k);
                }
            }
        }
    } else {
        sld_imdqdt(blk, 1, 3, iobs, hyperplanes, icelhp, xgrd, ygrd, zgrd, work.cap.cview(),
                   sld.rmdsld.cview(), q, work, ctx, ierr);
        if (ierr != 0) {
            return trail(ierr, ctx.log.iunmsg, "sld_cltsld");
        }
    }
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                t(i, j, k) += q(i, j, k);
            }
        }
    }
    // Refreshes the boundary values of t under the domain boundary codes before t is stored.
    k3d_bcg_scalar(blk, t, ctx.tb.bcdom, ctx.pd, ctx.indcmm);
    sld_module_data::sld_update_tsld(work.t.cview(), sld);
    // Debug flag 13 prints the increments held in work.q.
    if (ctx.debug.on(13)) {
        prt_array_real(ctx.debug.at(), "dtdt/sld_cltsld", blk, work.q.cview());
    }
}

} // namespace ut
