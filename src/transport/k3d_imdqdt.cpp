#include "transport/k3d_imdqdt.hpp"

#include "boundary/k3d_bcr_implicit.hpp"
#include "common/block_extents.hpp"
#include "common/listout.hpp"
#include "pressure/solver_box.hpp"

#include <algorithm>
#include <array>
#include <new>

namespace ut {

void ImdqdtWork::create(BlockExtents blk, View<const int, 2> lhypln, View<const int, 1> icelhp) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    created = false;
    const SolverBox b = SolverBox::make(mx, my, mz);
    a.resize(b.box(9), 0.0);
    cx.resize(b.box(2), 0.0);
    cy.resize(b.box(2), 0.0);
    cz.resize(b.box(2), 0.0);
    const auto ext = blk.extended_box();
    gx.resize(ext, 1.0);
    gy.resize(ext, 1.0);
    gz.resize(ext, 1.0);
    xp.resize(ext, 0.0);
    rc.assign(static_cast<std::size_t>(mx + my + mz + 1), 0.0);
    d.resize(b.rows(), 0.0);
    y.resize(b.rows(), 0.0);
    bcg.create(b.n, b.m, mx + my + mz, hyperplane_column(lhypln, 1), icelhp);
    created = true;
}

namespace {

// Everything the two stages of the step read: the arguments of the step, its work storage and
// its context.
struct ImdqdtArgs {
    BlockExtents blk;
    int level, ncomp, kind, comp, ldif;
    View<const int, 3> flag, sxf, syf, szf;
    View<const int, 2> lhypln;
    View<const int, 1> icelhp;
    View<const double, 2> xt, yt, zt;
    View<const double, 3> diag;
    View<const double, 4> fx, fy, fz;
    View<const double, 3> d1, d2, rho, gfx, gfy, gfz;
    View<double, 4> r;
    View<double, 3> x;
};

// Whether the work storage already fits the grid of this call.
bool work_fits(const ImdqdtWork& w, const ImdqdtArgs& s) {
    const auto [mx, my, mz, ngx, ngy, ngz] = s.blk;
    if (!w.created) {
        return false;
    }
    const auto ext = s.blk.extended_box();
    for (std::size_t e = 0; e < 3; ++e) {
        if (w.a.lbound(e) != 0 ||
            w.a.extent(e) != (e == 0   ? mx
                              : e == 1 ? my
                                       : mz) +
                                 2 ||
            w.xp.lbound(e) != ext[e].lo || w.xp.ubound(e) != ext[e].hi) {
            return false;
        }
    }
    return true;
}

// Diffusive coefficients of the faces of one direction: for the faces f = 0..m of the rows
// across (transverse ranges 1..m), the diffusivity interpolated linearly to the face divided
// by the node distance. dir 1 x, 2 y, 3 z. A symmetric domain face carries no diffusive flux,
// except for the momentum component normal to it (its face lies on the domain face and is
// handled by the identity rows of the maximum face).
void face_coefficients(const ImdqdtArgs& s, const BoundaryTable& tb, int dir,
                       std::vector<double>& rc, View<double, 4> c) {
    const auto [mx, my, mz, ngx, ngy, ngz] = s.blk;
    const View<const double, 2> g = dir == 1 ? s.xt : dir == 2 ? s.yt : s.zt;
    const View<const double, 3> dif = dir == 3 ? s.d2 : s.d1;
    const int m = dir == 1 ? mx : dir == 2 ? my : mz;
    const int code_min = tb.bcdom[static_cast<std::size_t>(2 * dir - 2)];
    const int code_max = tb.bcdom[static_cast<std::size_t>(2 * dir - 1)];
    for (int f = 0; f <= m; ++f) {
        rc[static_cast<std::size_t>(f)] = 1.0 / g(f, 4);
    }
    if (code_min == 2 && s.comp != dir) {
        rc[0] = 0.0;
    }
    if (code_max == 2 && s.comp != dir) {
        rc[static_cast<std::size_t>(m)] = 0.0;
    }
    const auto value = [&](int f, int lower_i, int lower_j, int lower_k, int upper_i, int upper_j,
                           int upper_k) {
        const double wl = g(f, 3);
        const double wu = g(f + 1, 3);
        return (dif(lower_i, lower_j, lower_k) * wu + dif(upper_i, upper_j, upper_k) * wl) /
               (wl + wu) * rc[static_cast<std::size_t>(f)];
    };
    if (dir == 1) {
        for (int k = 1; k <= mz; ++k) {
            for (int j = 1; j <= my; ++j) {
                for (int f = 0; f <= mx; ++f) {
                    const double v = value(f, f, j, k, f + 1, j, k);
                    c(f, j, k, 1) = v;
                    c(f, j, k, 2) = v;
                }
            }
        }
    } else if (dir == 2) {
        for (int k = 1; k <= mz; ++k) {
            for (int f = 0; f <= my; ++f) {
                for (int i = 1; i <= mx; ++i) {
                    const double v = value(f, i, f, k, i, f + 1, k);
                    c(i, f, k, 1) = v;
                    c(i, f, k, 2) = v;
                }
            }
        }
    } else {
        for (int f = 0; f <= mz; ++f) {
            for (int j = 1; j <= my; ++j) {
                for (int i = 1; i <= mx; ++i) {
                    const double v = value(f, i, j, f, i, j, f + 1);
                    c(i, j, f, 1) = v;
                    c(i, j, f, 2) = v;
                }
            }
        }
    }
}

// Wall coefficients of a momentum component on the faces of one direction closed by a slit:
// each side sees the wall at the face, at the node distance (the component's own direction,
// factor 1, column 4) or at half the width of its control volume (factor 2, column 3).
void slit_wall_coefficients(const ImdqdtArgs& s, int dir, View<double, 4> c) {
    const auto [mx, my, mz, ngx, ngy, ngz] = s.blk;
    const View<const double, 2> g = dir == 1 ? s.xt : dir == 2 ? s.yt : s.zt;
    const View<const double, 3> dif = dir == 3 ? s.d2 : s.d1;
    const View<const int, 3> open = dir == 1 ? s.sxf : dir == 2 ? s.syf : s.szf;
    const double phi = dir == s.comp ? 1.0 : 2.0;
    const int col = dir == s.comp ? 4 : 3;
    const std::array<int, 3> last{mx, my, mz};
    const std::array<int, 3> first{dir == 1 ? 0 : 1, dir == 2 ? 0 : 1, dir == 3 ? 0 : 1};
    const std::array<int, 3> step{dir == 1 ? 1 : 0, dir == 2 ? 1 : 0, dir == 3 ? 1 : 0};
    for (int k = first[2]; k <= last[2]; ++k) {
        for (int j = first[1]; j <= last[1]; ++j) {
            for (int i = first[0]; i <= last[0]; ++i) {
                if (open(i, j, k) >= 1) {
                    continue;
                }
                const int f = dir == 1 ? i : dir == 2 ? j : k;
                c(i, j, k, 1) = dif(i, j, k) * phi / g(f, col);
                c(i, j, k, 2) = dif(i + step[0], j + step[1], k + step[2]) * phi / g(f + 1, col);
            }
        }
    }
}

// Builds the system in the work storage (and X for a momentum component).
void mkmat(const ImdqdtArgs& s, ImdqdtWork& w, const ImdqdtContext& ctx) {
    const auto [mx, my, mz, ngx, ngy, ngz] = s.blk;
    const BoundaryTable& tb = ctx.tb;
    const std::array<int, 3> ng{ngx, ngy, ngz};
    const std::array<View<double, 4>, 3> coef{w.cx.view(), w.cy.view(), w.cz.view()};

    // Diffusive face coefficients and their boundary adjustments.
    w.cx.fill(0.0);
    w.cy.fill(0.0);
    w.cz.fill(0.0);
    if (s.ldif >= 1) {
        for (int dir = 1; dir <= 3; ++dir) {
            if (ng[static_cast<std::size_t>(dir - 1)] > 0) {
                face_coefficients(s, tb, dir, w.rc, coef[static_cast<std::size_t>(dir - 1)]);
            }
        }
        if (s.comp < 1) {
            k3d_bcr_implicit(s.blk, s.kind, s.xt, s.yt, s.zt, s.d1, s.d2, w.cx.view(), w.cy.view(),
                             w.cz.view(), tb);
        } else {
            for (int dir = 1; dir <= 3; ++dir) {
                if (ng[static_cast<std::size_t>(dir - 1)] > 0) {
                    slit_wall_coefficients(s, dir, coef[static_cast<std::size_t>(dir - 1)]);
                }
            }
        }
    }

    // Every row an identity row to begin with.
    w.a.fill(0.0);
    {
        double* const diag_plane = w.a.data() + 4 * (w.a.size() / 9);
        std::fill(diag_plane, diag_plane + w.a.size() / 9, 1.0);
    }

    // Factor fields: the diffusion factors of partly open faces for temperature and species,
    // 1 otherwise; the coefficients are multiplied by factor x open-area fraction.
    if (s.kind == 3 || s.kind == 4) {
        // An empty factor field stands for 1.0 on every face.
        const auto factor = [](View<const double, 3> g, int i, int j, int k) {
            return g.size() > 0 ? g(i, j, k) : 1.0;
        };
        for (int k = w.gx.lbound(2); k <= w.gx.ubound(2); ++k) {
            for (int j = w.gx.lbound(1); j <= w.gx.ubound(1); ++j) {
                for (int i = w.gx.lbound(0); i <= w.gx.ubound(0); ++i) {
                    w.gx(i, j, k) = factor(ctx.rgmx, i, j, k);
                    w.gy(i, j, k) = factor(ctx.rgmy, i, j, k);
                    w.gz(i, j, k) = factor(ctx.rgmz, i, j, k);
                }
            }
        }
    } else {
        w.gx.fill(1.0);
        w.gy.fill(1.0);
        w.gz.fill(1.0);
    }
    const int sx = std::min(ngx, 1), sy = std::min(ngy, 1), sz = std::min(ngz, 1);
    for (int l = 1; l <= 2; ++l) {
        for (int k = 1 - sz; k <= mz + sz; ++k) {
            for (int j = 1 - sy; j <= my + sy; ++j) {
                for (int i = 1 - sx; i <= mx + sx; ++i) {
                    w.cx(i, j, k, l) *= w.gx(i, j, k) * s.gfx(i, j, k);
                    w.cy(i, j, k, l) *= w.gy(i, j, k) * s.gfy(i, j, k);
                    w.cz(i, j, k, l) *= w.gz(i, j, k) * s.gfz(i, j, k);
                }
            }
        }
    }
    w.xp.fill(0.0);

    // Rows of the active cells: upwind advection through the faces across which the flux
    // enters, central diffusion, and the diagonal strengthened by the local relaxation S/tau.
    // A link cut by a slit keeps its coefficient in S: the increment beyond the face is 0.
    const int lv = std::min(s.level, 2);
    const double tau = ctx.rc.dtlim(1, s.kind);
    const double relax = 1.0 + 1.0 / tau;
    for (int k = 1; k <= mz; ++k) {
        const double wz = s.zt(k, 3);
        for (int j = 1; j <= my; ++j) {
            const double wy = s.yt(j, 3);
            for (int i = 1; i <= mx; ++i) {
                if (s.flag(i, j, k) <= 0) {
                    continue;
                }
                const double rho = s.rho(i, j, k);
                const double wx = s.xt(i, 3);
                const double ce = (w.cx(i, j, k, 1) / rho + std::max(0.0, -s.fx(i, j, k, 1))) / wx;
                const double cw =
                    (w.cx(i - sx, j, k, 2) / rho + std::max(0.0, s.fx(i - sx, j, k, lv))) / wx;
                const double cn = (w.cy(i, j, k, 1) / rho + std::max(0.0, -s.fy(i, j, k, 1))) / wy;
                const double cs =
                    (w.cy(i, j - sy, k, 2) / rho + std::max(0.0, s.fy(i, j - sy, k, lv))) / wy;
                const double ct = (w.cz(i, j, k, 1) / rho + std::max(0.0, -s.fz(i, j, k, 1))) / wz;
                const double cb =
                    (w.cz(i, j, k - sz, 2) / rho + std::max(0.0, s.fz(i, j, k - sz, lv))) / wz;
                w.a(i, j, k, 4) = -s.sxf(i - sx, j, k) * cw;
                w.a(i, j, k, 6) = -s.sxf(i, j, k) * ce;
                w.a(i, j, k, 3) = -s.syf(i, j - sy, k) * cs;
                w.a(i, j, k, 7) = -s.syf(i, j, k) * cn;
                w.a(i, j, k, 2) = -s.szf(i, j, k - sz) * cb;
                w.a(i, j, k, 8) = -s.szf(i, j, k) * ct;
                w.a(i, j, k, 1) = 0.0;
                w.a(i, j, k, 9) = 0.0;
                const double sum = cw + ce + cs + cn + cb + ct;
                w.a(i, j, k, 5) = s.diag(i, j, k) + relax * sum;
                w.xp(i, j, k) = 1.0 / (s.diag(i, j, k) + sum / tau);
            }
        }
    }

    if (s.comp >= 1) {
        for (int k = w.xp.lbound(2); k <= w.xp.ubound(2); ++k) {
            for (int j = w.xp.lbound(1); j <= w.xp.ubound(1); ++j) {
                for (int i = w.xp.lbound(0); i <= w.xp.ubound(0); ++i) {
                    s.x(i, j, k) = w.xp(i, j, k);
                }
            }
        }
    }

    // Periodic y: the south link of row 1 becomes the link to row my, the north link of row
    // my the link to row 1.
    if (tb.periodic_y()) {
        for (int k = 1; k <= mz; ++k) {
            for (int i = 1; i <= mx; ++i) {
                w.a(i, 1, k, 9) = w.a(i, 1, k, 3);
                w.a(i, 1, k, 3) = 0.0;
                w.a(i, my, k, 1) = w.a(i, my, k, 7);
                w.a(i, my, k, 7) = 0.0;
            }
        }
    }

    // The normal momentum component on a symmetric maximum face keeps its value: identity rows
    // with zero right-hand side on that face.
    const auto identity_row = [&](int i, int j, int k) {
        for (int q = 1; q <= 9; ++q) {
            w.a(i, j, k, q) = 0.0;
        }
        w.a(i, j, k, 5) = 1.0;
    };
    const auto rlo = [&](std::size_t e) { return s.r.lbound(e); };
    const auto rhi = [&](std::size_t e) { return s.r.ubound(e); };
    if (s.comp == 1 && tb.imaxbc() == 2) {
        for (int k = 0; k <= mz + 1; ++k) {
            for (int j = 0; j <= my + 1; ++j) {
                identity_row(mx, j, k);
            }
        }
        for (int c = 1; c <= s.ncomp; ++c) {
            for (int k = rlo(2); k <= rhi(2); ++k) {
                for (int j = rlo(1); j <= rhi(1); ++j) {
                    s.r(mx, j, k, c) = 0.0;
                }
            }
        }
    } else if (s.comp == 2 && tb.jmaxbc() == 2) {
        for (int k = 0; k <= mz + 1; ++k) {
            for (int i = 0; i <= mx + 1; ++i) {
                identity_row(i, my, k);
            }
        }
        for (int c = 1; c <= s.ncomp; ++c) {
            for (int k = rlo(2); k <= rhi(2); ++k) {
                for (int i = rlo(0); i <= rhi(0); ++i) {
                    s.r(i, my, k, c) = 0.0;
                }
            }
        }
    } else if (s.comp == 3 && tb.kmaxbc() == 2) {
        for (int j = 0; j <= my + 1; ++j) {
            for (int i = 0; i <= mx + 1; ++i) {
                identity_row(i, j, mz);
            }
        }
        for (int c = 1; c <= s.ncomp; ++c) {
            for (int j = rlo(1); j <= rhi(1); ++j) {
                for (int i = rlo(0); i <= rhi(0); ++i) {
                    s.r(i, j, mz, c) = 0.0;
                }
            }
        }
    }
}

// Scales and prepares the system, then solves it once per right-hand side; the increments
// replace the right-hand sides. ierr = 1 when a solve does not converge (the right-hand side
// of that and every later component stays in r).
void solve(const ImdqdtArgs& s, ImdqdtWork& w, const ImdqdtContext& ctx, int& ierr) {
    const auto [mx, my, mz, ngx, ngy, ngz] = s.blk;
    ierr = 0;
    const SolverBox b = SolverBox::make(mx, my, mz);
    const int nh = mx + my + mz;
    const int nc = mx * my * mz;
    const View<const int, 1> column = hyperplane_column(s.lhypln, 1);
    const double wn = ctx.rc.inrmbcg > 0 ? ctx.ncellf : 0.0;
    const View<double, 1> d = w.d.view();
    const View<double, 1> y = w.y.view();

    k3d_bcgstb_pre(b.n, b.m, b.s2, b.s3, b.s4, b.s5, as_rows(w.a.view(), b), d, nh, nc, column,
                   s.icelhp, ctx.pd, ctx.dc1);

    const View<const double, 2> prepared = as_rows(w.a.cview(), b);
    const View<const int, 1> rcv = ctx.dc1.ircvlst.cview();
    for (int c = 1; c <= s.ncomp; ++c) {
        int itr = ctx.rc.itrbcg;
        double abserr = 0.0;
        double relerr = ctx.rc.epsbcg;
        int irc = 0;
        w.y.fill(0.0);
        for (int k = 1; k <= mz; ++k) {
            for (int j = 1; j <= my; ++j) {
                const int row0 = b.row(0, j, k);
                for (int i = 1; i <= mx; ++i) {
                    if (s.flag(i, j, k) > 0) {
                        y(row0 + i) = d(row0 + i) * s.r(i, j, k, c);
                    }
                }
            }
        }
        k3d_bcgstb(b.n, b.m, b.s2, b.s3, b.s4, b.s5, prepared, y, abserr, relerr, wn, itr, irc, nh,
                   nc, column, s.icelhp, ctx.dc1.mxrcv, ctx.dc1.nrcv, rcv, ctx.lunstdy, w.bcg,
                   ctx.pd, ctx.dc1);
        write_text(ctx.iunlog, bcgstb_report_line(itr, ctx.rc.inrmbcg > 0, relerr, abserr, irc));
        if (irc != 0) {
            list_write(ctx.iunmsg, "### error : bcgstb (k3d_imdqdt)");
            list_write(ctx.iunmsg, "not converged");
            ierr = 1;
            return;
        }
        for (int k = 1; k <= mz; ++k) {
            for (int j = 1; j <= my; ++j) {
                const int row0 = b.row(0, j, k);
                for (int i = 1; i <= mx; ++i) {
                    s.r(i, j, k, c) = d(row0 + i) * y(row0 + i);
                }
            }
        }
    }
}

} // namespace

void k3d_imdqdt(BlockExtents blk, int level, int ncomp, int kind, int comp, int ldif,
                View<const int, 3> flag, View<const int, 3> sxf, View<const int, 3> syf,
                View<const int, 3> szf, View<const int, 2> lhypln, View<const int, 1> icelhp,
                View<const double, 2> xgrd, View<const double, 2> ygrd, View<const double, 2> zgrd,
                View<const double, 3> diag, View<const double, 4> fx, View<const double, 4> fy,
                View<const double, 4> fz, View<const double, 3> d1, View<const double, 3> d2,
                View<const double, 3> rho, View<const double, 3> gfx, View<const double, 3> gfy,
                View<const double, 3> gfz, View<double, 4> r, View<double, 3> x, ImdqdtWork& work,
                const ImdqdtContext& ctx, int& ierr) {
    const ImdqdtArgs s{blk, level,  ncomp,  kind, comp, ldif, flag, sxf, syf,
                       szf, lhypln, icelhp, xgrd, ygrd, zgrd, diag, fx,  fy,
                       fz,  d1,     d2,     rho,  gfx,  gfy,  gfz,  r,   x};
    // The storage is taken once for the run; a grid that differs from the one it was sized
    // for (possible only outside the flow run) takes it anew.
    if (!work_fits(work, s)) {
        try {
            work.create(blk, lhypln, icelhp);
        } catch (const std::bad_alloc&) {
            list_write(ctx.iunmsg, "### error : allocation failed");
            list_write(ctx.iunmsg, "(k3d_imdqdt)");
            ierr = 1;
            return;
        }
    }
    mkmat(s, work, ctx);
    solve(s, work, ctx, ierr);
    if (ierr != 0) {
        list_write(ctx.iunmsg, "(k3d_imdqdt)");
        ierr = 1;
    }
}

} // namespace ut
