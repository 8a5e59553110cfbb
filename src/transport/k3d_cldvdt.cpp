#include "transport/k3d_cldvdt.hpp"

#include "boundary/base/k3d_bcg.hpp"
#include "boundary/k3d_bcr_fixprs.hpp"
#include "boundary/k3d_bcr_setvel.hpp"
#include "boundary/k3d_bcr_zero_nflux.hpp"
#include "common/block_extents.hpp"
#include "common/fill_outside.hpp"
#include "common/listout.hpp"
#include "common/messages.hpp"
#include "common/row_values.hpp"
#include "geometry/face_fraction_kernels.hpp"
#include "turbulence/base/k3d_clkdrg.hpp"
#include "turbulence/base/k3d_clkeps_bnd.hpp"

#include <algorithm>
#include <new>

namespace ut {

namespace {

using k3d_cldvdt_steps::Fields;

std::array<View<const double, 2>, 3> grids_of(const Fields& f) {
    return {f.xgrd, f.ygrd, f.zgrd};
}

// Width-weighted mean of a cell quantity a onto the upper face of a cell along direction d:
// (a(p) w(p) + a(p+e) w(p+e)) / (w(p) + w(p+e)), e the unit step (0 in a direction of one
// cell, where the face takes the cell value).
struct FaceMean {
    View<const double, 2> g;
    int e;
    double weighted(double a0, double a1, int p) const {
        const double w0 = g(p, 3);
        const double w1 = g(p + e, 3);
        return (a0 * w0 + a1 * w1) / (w0 + w1);
    }
    // Linear interpolation: each cell value weighted by the width of the other cell.
    double linear(double a0, double a1, int p) const {
        const double w0 = g(p, 3);
        const double w1 = g(p + e, 3);
        return (a0 * w1 + a1 * w0) / (w0 + w1);
    }
};

// The view of the first n entries of the list of fixed-pressure faces.
View<double, 2> pressure_face_list(Array<double, 2>& lstpfx, int n) {
    const std::array<Extent, 2> ext{Extent{1, 2}, Extent{1, std::max(n, 0)}};
    return View<double, 2>(lstpfx.data(), detail::Layout<2>::make(ext));
}

// The faces 1-s..m of every direction (s the direction switches): the faces that the
// predictor's face loops write.
std::array<int, 3> face_lo(const CldvdtWork& work) {
    return {1 - work.ldirv[0], 1 - work.ldirv[1], 1 - work.ldirv[2]};
}
std::array<int, 3> face_hi(const Fields& f) {
    return {f.blk.mx, f.blk.my, f.blk.mz};
}

// Velocities along a row of n faces: the momenta m over the width-weighted mean of the
// densities r0, r1 of the cells below and above (widths w0(i), w1(i)). out shares no storage
// with the inputs.
template <typename Width0, typename Width1>
void face_velocity_row(int n, const double* m, const double* r0, const double* r1, Width0 w0,
                       Width1 w1, double* __restrict out) {
    for (int i = 0; i < n; ++i) {
        const double a = w0(i);
        const double b = w1(i);
        out[i] = m[i] / ((r0[i] * a + r1[i] * b) / (a + b));
    }
}

// Face velocities: momentum over the width-weighted face density (level 2) over the faces
// 1-s..m of each direction, 0 on the others, then the ghost faces. Formed once per step: the
// momenta and densities they come from do not change within the predictor before the update.
void face_velocities(const Fields& f, CldvdtWork& work, const CldvdtContext& ctx) {
    if (work.face_velocities_current) {
        return;
    }
    const auto [mx, my, mz, ngx, ngy, ngz] = f.blk;
    const auto [sx, sy, sz] = work.ldirv;
    const auto r2 = component(f.r, 2);
    for (Array<double, 3>* v : {&work.uf, &work.vf, &work.wf}) {
        fill_outside(v->view(), face_lo(work), face_hi(f), 0.0);
    }
    for (int k = 1 - sz; k <= mz; ++k) {
        const double wz0 = f.zgrd(k, 3);
        const double wz1 = f.zgrd(k + sz, 3);
        for (int j = 1 - sy; j <= my; ++j) {
            const double wy0 = f.ygrd(j, 3);
            const double wy1 = f.ygrd(j + sy, 3);
            const int i0 = 1 - sx;
            const int n = mx - i0 + 1;
            const double* r0 = r2.ptr(i0, j, k);
            const double* wx0 = f.xgrd.ptr(i0, 3);
            const double* wx1 = f.xgrd.ptr(i0 + sx, 3);
            face_velocity_row(n, f.ru.ptr(i0, j, k), r0, r2.ptr(i0 + sx, j, k), RowValues{wx0},
                              RowValues{wx1}, work.uf.view().ptr(i0, j, k));
            face_velocity_row(n, f.rv.ptr(i0, j, k), r0, r2.ptr(i0, j + sy, k), FixedValue{wy0},
                              FixedValue{wy1}, work.vf.view().ptr(i0, j, k));
            face_velocity_row(n, f.rw.ptr(i0, j, k), r0, r2.ptr(i0, j, k + sz), FixedValue{wz0},
                              FixedValue{wz1}, work.wf.view().ptr(i0, j, k));
        }
    }
    k3d_bcg_velstg(f.blk, 1, work.uf.view(), work.vf.view(), work.wf.view(), ctx.tb.bcdom, ctx.pd,
                   ctx.indcmm);
    work.face_velocities_current = true;
}

// Cell velocity along a row of n cells: the momenta m_lo, m_hi of its two faces weighted by
// their open fractions g_lo, g_hi, over the density d; 0 where both faces are closed. out
// shares no storage with the inputs.
void cell_velocity_row(int n, const double* g_lo, const double* m_lo, const double* g_hi,
                       const double* m_hi, const double* d, double* __restrict out) {
    for (int i = 0; i < n; ++i) {
        out[i] =
            (g_lo[i] * m_lo[i] + g_hi[i] * m_hi[i]) / (std::max(1e-20, g_lo[i] + g_hi[i]) * d[i]);
    }
}

// Face densities along a row of n faces, the width-weighted mean of the densities r0 and r1
// of the cells below and above (widths w0(i), w1(i)), and the diagonal of the time term:
// rf t gm with the time factor t first (TimeFirst) or rf gm t. The outputs share no storage
// with the inputs.
template <bool TimeFirst, typename Width0, typename Width1>
void face_density_row(int n, const double* r0, const double* r1, Width0 w0, Width1 w1,
                      const double* gm, double t, double* __restrict rf, double* __restrict dq) {
    for (int i = 0; i < n; ++i) {
        const double a = w0(i);
        const double b = w1(i);
        const double rho = (r0[i] * a + r1[i] * b) / (a + b);
        rf[i] = rho;
        dq[i] = TimeFirst ? rho * t * gm[i] : rho * gm[i] * t;
    }
}

// The fluxes of the three components at the faces of a staggered control volume of
// direction C along a row: each component's flux at the two faces it joins (0 the face of the
// row, 1 the next along C) into sx, sy, sz, which share no storage with the inputs.
struct StaggeredRow {
    const double *gx0, *ru0, *gx1, *ru1;
    const double *gy0, *rv0, *gy1, *rv1;
    const double *gz0, *rw0, *gz1, *rw1;
    double *sx, *sy, *sz;
};

// The normal flux (component C) at the centre is the plain mean of its two faces, the others
// the width-weighted means along C (widths w0(i), w1(i)).
template <int C, typename Width>
void staggered_flux_row(int n, const StaggeredRow& row, Width w0, Width w1) {
    const StaggeredRow q = row;
    double* __restrict sx = q.sx;
    double* __restrict sy = q.sy;
    double* __restrict sz = q.sz;
    for (int i = 0; i < n; ++i) {
        const double a = w0(i);
        const double b = w1(i);
        const double fx0 = q.gx0[i] * q.ru0[i];
        const double fx1 = q.gx1[i] * q.ru1[i];
        const double fy0 = q.gy0[i] * q.rv0[i];
        const double fy1 = q.gy1[i] * q.rv1[i];
        const double fz0 = q.gz0[i] * q.rw0[i];
        const double fz1 = q.gz1[i] * q.rw1[i];
        const double wm = 1.0 / (a + b);
        sx[i] = C == 1 ? 0.5 * (fx0 + fx1) : (fx0 * a + fx1 * b) * wm;
        sy[i] = C == 2 ? 0.5 * (fy0 + fy1) : (fy0 * a + fy1 * b) * wm;
        sz[i] = C == 3 ? 0.5 * (fz0 + fz1) : (fz0 * a + fz1 * b) * wm;
    }
}

// Face term of one component along a row of n faces: the width-weighted mean of the body
// force a0, a1 of the cells below and above (widths w0(i), w1(i)), plus the pressure
// difference p0 - p1 over the centre distance dc(i) where the direction has two cells or more
// (Pressure), else plus 0.0. out shares no storage with the inputs.
template <bool Pressure, typename Width0, typename Width1, typename Distance>
void face_term_row(int n, const double* a0, const double* a1, Width0 w0, Width1 w1,
                   const double* p0, const double* p1, Distance dc, double* __restrict out) {
    for (int i = 0; i < n; ++i) {
        const double a = w0(i);
        const double b = w1(i);
        out[i] = (a0[i] * a + a1[i] * b) / (a + b) + (Pressure ? (p0[i] - p1[i]) / dc(i) : 0.0);
    }
}

// Body force per unit volume along a row of n cells: density d1 (level 1), d2 (level 2), cell
// velocities u, v; written to f1, f2, f3, which share no storage with the inputs.
void body_force_row(int n, const double* d1, const double* d2, const double* u, const double* v,
                    double fc, const RunControl& rc, double* __restrict f1, double* __restrict f2,
                    double* __restrict f3) {
    const double ramb = rc.ramb;
    const double gx = rc.gx;
    const double gy = rc.gy;
    const double gz = rc.gz;
    for (int i = 0; i < n; ++i) {
        const double dr = d1[i] - ramb;
        const double rc2 = d2[i];
        f1[i] = fc * rc2 * v[i] + dr * gx;
        f2[i] = dr * gy - fc * rc2 * u[i];
        f3[i] = dr * gz;
    }
}

void velstg_components(const Fields& f, int mode, View<double, 4> a, const CldvdtContext& ctx) {
    k3d_bcg_velstg(f.blk, mode, component(a, 1), component(a, 2), component(a, 3), ctx.tb.bcdom,
                   ctx.pd, ctx.indcmm);
}

} // namespace

CldvdtWork::CldvdtWork(BlockExtents blk, bool implicit_method)
    : CldvdtWork(blk, CldvdtModels{implicit_method, true, true, true}) {}

CldvdtWork::CldvdtWork(BlockExtents blk, const CldvdtModels& models)
    : wrkv(blk.extended_box(3), 0.0), rhsv(blk.extended_box(3), 0.0),
      lstpfx({Extent{1, 2}, Extent{1, 0}}, 0.0), uvwc(blk.extended_box(3), 0.0),
      rfv(blk.extended_box(3), 0.0), pgv(blk.extended_box(3), 0.0), snorm(blk.extended_box(3), 0.0),
      fwall(blk.extended_box(4), 0.0), uf(blk.extended_box(), 0.0), vf(blk.extended_box(), 0.0),
      wf(blk.extended_box(), 0.0), fsx(blk.extended_box(1), 0.0), fsy(blk.extended_box(1), 0.0),
      fsz(blk.extended_box(1), 0.0), isx(blk.extended_box(), 0), isy(blk.extended_box(), 0),
      isz(blk.extended_box(), 0), viscous(blk) {
    if (models.term_budget || models.unsteady_term) {
        gmv.resize(blk.extended_box(3), 0.0);
    }
    if (models.eddy_viscosity) {
        mu.resize(blk.extended_box(), 0.0);
        amf.resize(blk.extended_box(3), 0.0);
    }
    if (models.nonlinear_stress) {
        snf.resize(blk.extended_box(3), 0.0);
    }
    if (models.mkc) {
        fmf.resize(blk.extended_box(3), 0.0);
    }
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    const std::array<int, 3> m{mx, my, mz};
    std::array<std::array<Array<double, 2>, 3>*, 3> tables{&xgrdv, &ygrdv, &zgrdv};
    for (int d = 0; d < 3; ++d) {
        for (auto& t : *tables[d]) {
            t.resize({Extent{-1, m[d] + 2}, Extent{1, 4}}, 0.0);
        }
    }
    advection.fit(blk, 1);
    // The storage of the implicit time integration exists with that method only.
    if (models.implicit_method) {
        for (Array<double, 3>* a : {&ax, &ay, &az, &va, &vb, &dg}) {
            a->resize(blk.extended_box(), 0.0);
        }
        one.resize(blk.extended_box(), 1.0);
    }
}

namespace k3d_cldvdt_steps {

void prepare(const Fields& f, double dt, CldvdtWork& work, const CldvdtContext& ctx) {
    const auto [mx, my, mz, ngx, ngy, ngz] = f.blk;
    work.ldirv = {std::min(1, ngx), std::min(1, ngy), std::min(1, ngz)};
    for (int& s : work.ldirv) {
        s = std::max(s, 0);
    }
    // Copy c of direction c is the table of the staggered control volumes of component c:
    // their width is the centre distance, and the distance between the face nodes p and p+1
    // is the width of cell p+1.
    const auto g = grids_of(f);
    const std::array<std::array<Array<double, 2>, 3>*, 3> tables{&work.xgrdv, &work.ygrdv,
                                                                 &work.zgrdv};
    const std::array<int, 3> m{mx, my, mz};
    for (int d = 0; d < 3; ++d) {
        const int n = m[d];
        for (int c = 0; c < 3; ++c) {
            Array<double, 2>& t = (*tables[d])[c];
            for (int col = 1; col <= 4; ++col) {
                for (int p = -1; p <= n + 2; ++p) {
                    t(p, col) = g[d](p, col);
                }
            }
            if (c == d) {
                for (int p = -1; p <= n + 2; ++p) {
                    t(p, 3) = g[d](p, 4);
                }
                for (int p = -1; p <= n; ++p) {
                    t(p, 4) = g[d](p + 1, 3);
                }
            }
        }
    }
    work.dtv = f.intstp == -1 ? ctx.rc.dtlim(2, 2) : dt;
    work.face_velocities_current = false;
}

void sub01(const Fields& f, CldvdtWork& work, CldvdtContext& ctx, int& ierr) {
    const auto [mx, my, mz, ngx, ngy, ngz] = f.blk;
    ierr = 0;
    const auto [sx, sy, sz] = work.ldirv;
    const RunControl& rc = ctx.rc;
    const auto r1 = component(f.r, 1);
    const auto r2 = component(f.r, 2);
    const auto gmx = ctx.fv.gmx.cview();
    const auto gmy = ctx.fv.gmy.cview();
    const auto gmz = ctx.fv.gmz.cview();
    // The term budget takes the face fractions as one field (every entry written);
    // uvwc holds 0 off the interior cells before its ghost cells are set, rfv 0 off the faces
    // 1-s..m.
    if (ctx.budget != nullptr) {
        k3d_module_fv::fv_get_gmxyz(f.blk, ctx.fv, work.gmv.view());
    }
    const k3d_module_fv::FaceFractions gm = k3d_module_fv::face_fractions(ctx.fv);
    fill_outside(work.uvwc.view(), {1, 1, 1}, face_hi(f), 0.0);
    fill_outside(work.rfv.view(), face_lo(work), face_hi(f), 0.0);

    // Cell velocity: the momenta of the two faces weighted by their open fractions; a cell
    // whose two faces are closed has no velocity in that direction.
    auto& uvwc = work.uvwc;
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            const double* rc2 = r2.ptr(1, j, k);
            cell_velocity_row(mx, gmx.ptr(1 - sx, j, k), f.ru.ptr(1 - sx, j, k), gmx.ptr(1, j, k),
                              f.ru.ptr(1, j, k), rc2, uvwc.view().ptr(1, j, k, 1));
            cell_velocity_row(mx, gmy.ptr(1, j - sy, k), f.rv.ptr(1, j - sy, k), gmy.ptr(1, j, k),
                              f.rv.ptr(1, j, k), rc2, uvwc.view().ptr(1, j, k, 2));
            cell_velocity_row(mx, gmz.ptr(1, j, k - sz), f.rw.ptr(1, j, k - sz), gmz.ptr(1, j, k),
                              f.rw.ptr(1, j, k), rc2, uvwc.view().ptr(1, j, k, 3));
        }
    }
    k3d_bcg_vec3(f.blk, uvwc.view(), ctx.tb.bcdom, ctx.pd, ctx.indcmm);

    // Body force per unit volume: buoyancy of the density excess over the ambient, Coriolis
    // force on the horizontal components (vertical axis z).
    auto& wrkv = work.wrkv;
    const double fc = ctx.ifcro * coriolis_parameter;
    for (int k = 1 - ngz; k <= mz + ngz; ++k) {
        for (int j = 1 - ngy; j <= my + ngy; ++j) {
            const int i0 = 1 - ngx;
            body_force_row(mx + 2 * ngx, r1.ptr(i0, j, k), r2.ptr(i0, j, k),
                           uvwc.view().ptr(i0, j, k, 1), uvwc.view().ptr(i0, j, k, 2), fc, rc,
                           wrkv.view().ptr(i0, j, k, 1), wrkv.view().ptr(i0, j, k, 2),
                           wrkv.view().ptr(i0, j, k, 3));
        }
    }
    if (ctx.budget != nullptr) {
        ctx.budget->add_vsrc1(f.blk, f.xgrd, f.ygrd, f.zgrd, wrkv.cview(), work.gmv.cview());
    }

    // Face term: the body force carried to the face as a width-weighted mean, plus the
    // pressure difference over the centre distance. In a direction of one cell the neighbour
    // is the cell itself and the pressure part is left out (it vanishes).
    auto& pgv = work.pgv;
    fill_outside(pgv.view(), face_lo(work), face_hi(f), 0.0);
    // A row along i at a time, one component after the other (each face as
    // FaceMean::weighted forms it).
    const auto x_terms = sx > 0 ? face_term_row<true, RowValues, RowValues, RowValues>
                                : face_term_row<false, RowValues, RowValues, RowValues>;
    const auto y_terms = sy > 0 ? face_term_row<true, FixedValue, FixedValue, FixedValue>
                                : face_term_row<false, FixedValue, FixedValue, FixedValue>;
    const auto z_terms = sz > 0 ? face_term_row<true, FixedValue, FixedValue, FixedValue>
                                : face_term_row<false, FixedValue, FixedValue, FixedValue>;
    const View<const double, 4> bf = wrkv.cview();
    for (int k = 1 - sz; k <= mz; ++k) {
        const FixedValue wz0{f.zgrd(k, 3)}, wz1{f.zgrd(k + sz, 3)}, dz{f.zgrd(k, 4)};
        for (int j = 1 - sy; j <= my; ++j) {
            const FixedValue wy0{f.ygrd(j, 3)}, wy1{f.ygrd(j + sy, 3)}, dy{f.ygrd(j, 4)};
            const int i0 = 1 - sx;
            const int n = mx - i0 + 1;
            const double* p0 = f.pr.ptr(i0, j, k);
            x_terms(n, bf.ptr(i0, j, k, 1), bf.ptr(i0 + sx, j, k, 1), RowValues{f.xgrd.ptr(i0, 3)},
                    RowValues{f.xgrd.ptr(i0 + sx, 3)}, p0, p0 + sx, RowValues{f.xgrd.ptr(i0, 4)},
                    pgv.view().ptr(i0, j, k, 1));
            y_terms(n, bf.ptr(i0, j, k, 2), bf.ptr(i0, j + sy, k, 2), wy0, wy1, p0,
                    f.pr.ptr(i0, j + sy, k), dy, pgv.view().ptr(i0, j, k, 2));
            z_terms(n, bf.ptr(i0, j, k, 3), bf.ptr(i0, j, k + sz, 3), wz0, wz1, p0,
                    f.pr.ptr(i0, j, k + sz), dz, pgv.view().ptr(i0, j, k, 3));
        }
    }
    k3d_bcr_prsgrad(f.blk, f.xgrd, f.ygrd, f.zgrd, f.pr, wrkv.cview(), pgv.view(), work.npfx,
                    ctx.tb);

    // The list of the fixed-pressure face terms keeps its storage from step to step; it grows
    // only when the regions hold more such faces than before.
    if (work.lstpfx.ubound(1) < work.npfx) {
        try {
            work.lstpfx.resize({Extent{1, 2}, Extent{1, work.npfx}}, 0.0);
        } catch (const std::bad_alloc&) {
            list_write(ctx.iunmsg, "### error : allocation failed");
            return trail(ierr, ctx.iunmsg, "sub01");
        }
    }
    const View<double, 2> list = pressure_face_list(work.lstpfx, work.npfx);
    kkk_bc_grdprs(1, f.blk, work.npfx, pgv.view(), list, ctx.tb);

    // Right-hand side: the face term weighted by the open fraction of its face.
    for (int c = 1; c <= 3; ++c) {
        const auto g = gm[static_cast<std::size_t>(c - 1)].flat();
        const auto p = component(pgv.cview(), c).flat();
        const auto s = component(work.rhsv.view(), c).flat();
        for (std::size_t n = 0; n < s.size(); ++n) {
            s[n] = g[n] * p[n];
        }
    }
    if (ctx.budget != nullptr) {
        ctx.budget->add_vsrc2(2, f.blk, work.rhsv.cview());
    }

    // Face density and diagonal: the time term, with twice the Coriolis parameter on the
    // horizontal components.
    const double horizontal = 1.0 / work.dtv + 2.0 * coriolis_parameter * ctx.ifcro;
    const double vertical = 1.0 / work.dtv;
    auto& rfv = work.rfv;
    for (int k = 1 - sz; k <= mz; ++k) {
        const double wz0 = f.zgrd(k, 3);
        const double wz1 = f.zgrd(k + sz, 3);
        for (int j = 1 - sy; j <= my; ++j) {
            const double wy0 = f.ygrd(j, 3);
            const double wy1 = f.ygrd(j + sy, 3);
            const int i0 = 1 - sx;
            const int n = mx - i0 + 1;
            const double* rc2 = r2.ptr(i0, j, k);
            const double* wx0 = f.xgrd.ptr(i0, 3);
            const double* wx1 = f.xgrd.ptr(i0 + sx, 3);
            face_density_row<true>(n, rc2, r2.ptr(i0 + sx, j, k), RowValues{wx0}, RowValues{wx1},
                                   gmx.ptr(i0, j, k), horizontal, rfv.view().ptr(i0, j, k, 1),
                                   f.dqdt.ptr(i0, j, k, 1));
            face_density_row<true>(n, rc2, r2.ptr(i0, j + sy, k), FixedValue{wy0}, FixedValue{wy1},
                                   gmy.ptr(i0, j, k), horizontal, rfv.view().ptr(i0, j, k, 2),
                                   f.dqdt.ptr(i0, j, k, 2));
            face_density_row<false>(n, rc2, r2.ptr(i0, j, k + sz), FixedValue{wz0}, FixedValue{wz1},
                                    gmz.ptr(i0, j, k), vertical, rfv.view().ptr(i0, j, k, 3),
                                    f.dqdt.ptr(i0, j, k, 3));
        }
    }

    k3d_clvdrg(f.blk, ctx.fv, f.xgrd, f.ygrd, f.zgrd, gm, rfv.cview(), f.ru, f.rv, f.rw,
               uvwc.cview(), f.dqdt, work.rhsv.view(), ctx.debug);
    if (ctx.budget != nullptr) {
        ctx.budget->add_vsrc2(3, f.blk, work.rhsv.cview());
    }
    if (rc.lvisc > 0) {
        k3d_clvdt_bnd(f.blk, ctx.fv, ctx.ke, f.xgrd, f.ygrd, f.zgrd, gm, r1, f.amu, uvwc.cview(),
                      work.rhsv.view(), f.dqdt, f.ak, ctx.tb.bcdom, ctx.pd, ctx.indcmm,
                      work.snorm.view(), work.fwall.view());
    }
    if (ctx.budget != nullptr) {
        ctx.budget->add_vsrc2(4, f.blk, work.rhsv.cview());
    }
}

void sub02(const Fields& f, CldvdtWork& work, CldvdtContext& ctx, int& ierr) {
    const auto [mx, my, mz, ngx, ngy, ngz] = f.blk;
    ierr = 0;
    if (ctx.rc.lvisc <= 0) {
        return;
    }
    const auto [sx, sy, sz] = work.ldirv;
    face_velocities(f, work, ctx);

    // The nonlinear shear and the "mkc" factor on the faces are formed with their model on
    // only; the viscous operator takes 0 and 1 for them otherwise.
    const bool nonlinear = ctx.nlk.NLKMDL >= 1;
    const bool mkc = ctx.mkc.MKCMDL >= 1;
    if (mkc) {
        mkc_module_data::allocfmkc(mkc_module_data::index_fbv, ctx.iunmsg, f.blk, ctx.mkc, ierr);
        if (ierr != 0) {
            return trail(ierr, ctx.iunmsg, "sub02");
        }
    }
    // Without the eddy viscosity (lturb other than 1, rmut 0 throughout) the cell viscosity is
    // the molecular one, amu + 0 = amu for a viscosity above 0, and so are its face values.
    const bool eddy = ctx.rc.lturb == 1;
    if (eddy) {
        const auto a = f.amu.flat();
        const auto t = f.rmut.flat();
        const auto m = work.mu.flat();
        for (std::size_t n = 0; n < m.size(); ++n) {
            m[n] = a[n] + t[n];
        }
    }

    // Viscosities are interpolated linearly onto the faces (each cell value weighted by the
    // width of the other cell), unlike densities and body forces.
    const auto mu = eddy ? work.mu.cview() : f.amu;
    auto& wrkv = work.wrkv;
    const FaceMean lx{f.xgrd, sx}, ly{f.ygrd, sy}, lz{f.zgrd, sz};
    const std::array<int, 3> lo = face_lo(work);
    const std::array<int, 3> hi = face_hi(f);
    for (int k = 1 - sz; k <= mz; ++k) {
        for (int j = 1 - sy; j <= my; ++j) {
            for (int i = 1 - sx; i <= mx; ++i) {
                wrkv(i, j, k, 1) = lx.linear(mu(i, j, k), mu(i + sx, j, k), i);
                wrkv(i, j, k, 2) = ly.linear(mu(i, j, k), mu(i, j + sy, k), j);
                wrkv(i, j, k, 3) = lz.linear(mu(i, j, k), mu(i, j, k + sz), k);
            }
        }
    }
    velstg_components(f, 0, wrkv.view(), ctx);
    View<const double, 4> amf_view = wrkv.cview();
    if (eddy) {
        auto& amf = work.amf;
        fill_outside(amf.view(), lo, hi, 0.0);
        for (int k = 1 - sz; k <= mz; ++k) {
            for (int j = 1 - sy; j <= my; ++j) {
                for (int i = 1 - sx; i <= mx; ++i) {
                    amf(i, j, k, 1) = lx.linear(f.amu(i, j, k), f.amu(i + sx, j, k), i);
                    amf(i, j, k, 2) = ly.linear(f.amu(i, j, k), f.amu(i, j + sy, k), j);
                    amf(i, j, k, 3) = lz.linear(f.amu(i, j, k), f.amu(i, j, k + sz), k);
                }
            }
        }
        velstg_components(f, 0, amf.view(), ctx);
        amf_view = amf.cview();
    }
    View<const double, 4> snlk;
    View<const double, 4> snf_view;
    View<const double, 4> fmf_view;
    if (nonlinear) {
        // Nonlinear shear: xy on the x faces, yz on the y faces, xz on the z faces.
        snlk = ctx.nlk.snlk.cview();
        auto& snf = work.snf;
        fill_outside(snf.view(), lo, hi, 0.0);
        for (int k = 1 - sz; k <= mz; ++k) {
            for (int j = 1 - sy; j <= my; ++j) {
                for (int i = 1 - sx; i <= mx; ++i) {
                    snf(i, j, k, 1) = lx.linear(snlk(i, j, k, 2), snlk(i + sx, j, k, 2), i);
                    snf(i, j, k, 2) = ly.linear(snlk(i, j, k, 5), snlk(i, j + sy, k, 5), j);
                    snf(i, j, k, 3) = lz.linear(snlk(i, j, k, 3), snlk(i, j, k + sz, 3), k);
                }
            }
        }
        velstg_components(f, 0, snf.view(), ctx);
        snf_view = snf.cview();
    }
    if (mkc) {
        const auto fbv = ctx.mkc.fbv.cview();
        auto& fmf = work.fmf;
        fill_outside(fmf.view(), lo, hi, 0.0);
        for (int k = 1 - sz; k <= mz; ++k) {
            for (int j = 1 - sy; j <= my; ++j) {
                for (int i = 1 - sx; i <= mx; ++i) {
                    fmf(i, j, k, 1) = 1.0;
                    fmf(i, j, k, 2) = ly.linear(fbv(i, j, k), fbv(i, j + sy, k), j);
                    fmf(i, j, k, 3) = lz.linear(fbv(i, j, k), fbv(i, j, k + sz), k);
                }
            }
        }
        mkc_module_data::deallocfmkc(mkc_module_data::index_fbv, ctx.mkc);
        velstg_components(f, 0, fmf.view(), ctx);
        fmf_view = fmf.cview();
    }

    k3d_cldifv(f.blk, f.xgrd, f.ygrd, f.zgrd, f.r, work.uf.cview(), work.vf.cview(),
               work.wf.cview(), mu, wrkv.cview(), f.amu, amf_view, f.ak, snlk, snf_view, fmf_view,
               work.rhsv.view(), ctx.fv, ctx.tb, ctx.ke, work.viscous, ctx.difv_terms, ctx.debug);
}

void facevel(int c, const Fields& f, CldvdtWork& work, const CldvdtContext& ctx) {
    const auto [mx, my, mz, ngx, ngy, ngz] = f.blk;
    const auto gmx = ctx.fv.gmx.cview();
    const auto gmy = ctx.fv.gmy.cview();
    const auto gmz = ctx.fv.gmz.cview();
    auto fsx = component(work.fsx.view(), 1);
    auto fsy = component(work.fsy.view(), 1);
    auto fsz = component(work.fsz.view(), 1);
    const std::array<int, 3> lo{1 - ngx, 1 - ngy, 1 - ngz};
    const std::array<int, 3> hi{mx + ngx, my + ngy, mz + ngz};
    std::array<int, 3> flo = lo;
    std::array<int, 3> fhi = hi;
    const std::array<int, 3> m{mx, my, mz};
    flo[c - 1] = 0;
    fhi[c - 1] = m[c - 1];
    for (Array<double, 4>* s : {&work.fsx, &work.fsy, &work.fsz}) {
        fill_outside(s->view(), flo, fhi, 0.0);
    }
    // The normal flux at the centre of cell p+1 is the plain mean of the two faces; the edge
    // fluxes are the width-weighted means along c.
    const View<const double, 2> g = grids_of(f)[c - 1];
    const int ex = c == 1 ? 1 : 0;
    const int ey = c == 2 ? 1 : 0;
    const int ez = c == 3 ? 1 : 0;
    const int n = fhi[0] - flo[0] + 1;
    for (int k = flo[2]; k <= fhi[2] && n > 0; ++k) {
        for (int j = flo[1]; j <= fhi[1]; ++j) {
            const int i = flo[0];
            const int i1 = i + ex;
            const int j1 = j + ey;
            const int k1 = k + ez;
            const StaggeredRow row{gmx.ptr(i, j, k),     f.ru.ptr(i, j, k),    gmx.ptr(i1, j1, k1),
                                   f.ru.ptr(i1, j1, k1), gmy.ptr(i, j, k),     f.rv.ptr(i, j, k),
                                   gmy.ptr(i1, j1, k1),  f.rv.ptr(i1, j1, k1), gmz.ptr(i, j, k),
                                   f.rw.ptr(i, j, k),    gmz.ptr(i1, j1, k1),  f.rw.ptr(i1, j1, k1),
                                   fsx.ptr(i, j, k),     fsy.ptr(i, j, k),     fsz.ptr(i, j, k)};
            if (c == 1) {
                staggered_flux_row<1>(n, row, RowValues{g.ptr(i, 3)}, RowValues{g.ptr(i + 1, 3)});
            } else if (c == 2) {
                staggered_flux_row<2>(n, row, FixedValue{g(j, 3)}, FixedValue{g(j + 1, 3)});
            } else {
                staggered_flux_row<3>(n, row, FixedValue{g(k, 3)}, FixedValue{g(k + 1, 3)});
            }
        }
    }

    // A face of a staggered control volume is open only if both faces it joins are.
    const auto islt = ctx.slits.islt.cview();
    const auto jslt = ctx.slits.jslt.cview();
    const auto kslt = ctx.slits.kslt.cview();
    std::array<int, 3> shi = hi;
    shi[c - 1] -= 1;
    for (Array<int, 3>* s : {&work.isx, &work.isy, &work.isz}) {
        fill_outside(s->view(), lo, shi, 0);
    }
    for (int k = lo[2]; k <= shi[2]; ++k) {
        for (int j = lo[1]; j <= shi[1]; ++j) {
            for (int i = lo[0]; i <= shi[0]; ++i) {
                work.isx(i, j, k) = islt(i, j, k) * islt(i + ex, j + ey, k + ez);
                work.isy(i, j, k) = jslt(i, j, k) * jslt(i + ex, j + ey, k + ez);
                work.isz(i, j, k) = kslt(i, j, k) * kslt(i + ex, j + ey, k + ez);
            }
        }
    }
}

void sub03(const Fields& f, CldvdtWork& work, CldvdtContext& ctx) {
    face_velocities(f, work, ctx);
    // The face velocities are not read after this step: the velocity of direction c is
    // transported in place, and the face term's storage keeps its values on entry to the
    // region kernel.
    const std::array<Array<double, 3>*, 3> vel{&work.uf, &work.vf, &work.wf};
    const View<double, 3> entry = component(work.pgv.view(), 1);
    for (int c = 1; c <= 3; ++c) {
        if (work.ldirv[c - 1] <= 0) {
            continue;
        }
        facevel(c, f, work, ctx);
        const View<double, 3> q = vel[c - 1]->view();
        k3d_bcr_advvel(f.blk, c, q, entry, ctx.tb);
        k3d_cladv0(f.blk, 1, 1, 2, c, work.isx.cview(), work.isy.cview(), work.isz.cview(),
                   ctx.rc.acrkv, work.xgrdv[c - 1].cview(), work.ygrdv[c - 1].cview(),
                   work.zgrdv[c - 1].cview(), work.fsx.cview(), work.fsy.cview(), work.fsz.cview(),
                   as_one_component(View<const double, 3>(q)),
                   as_one_component(component(work.rhsv.view(), c)), ctx.tb, work.advection,
                   ctx.adv_terms, ctx.debug);
    }
    work.face_velocities_current = false;
}

// Implicit time integration: one system per momentum component whose direction has ghost
// cells, on the staggered control volumes of that component; the operator's diagonal factor
// replaces the component's diagonal.
void implicit_increments(const Fields& f, CldvdtWork& work, CldvdtContext& ctx, int& ierr) {
    // work.one holds 1.0 from its creation on and is only read.
    const ImdqdtContext ic{ctx.rc,
                           ctx.ncellf,
                           ctx.lunstdy,
                           ctx.tb,
                           View<const double, 3>(),
                           View<const double, 3>(),
                           View<const double, 3>(),
                           ctx.pd,
                           *ctx.dc1,
                           ctx.iunlog,
                           ctx.iunmsg};
    for (int c = 1; c <= 3; ++c) {
        if (work.ldirv[c - 1] <= 0) {
            continue;
        }
        if (c == 1) {
            k3d_module_fv::fv_stgfrac_u(f.blk, ctx.fv, f.xgrd, work.ax.view(), work.ay.view(),
                                        work.az.view());
        } else if (c == 2) {
            k3d_module_fv::fv_stgfrac_v(f.blk, ctx.fv, f.ygrd, work.ax.view(), work.ay.view(),
                                        work.az.view());
        } else {
            k3d_module_fv::fv_stgfrac_w(f.blk, ctx.fv, f.zgrd, work.ax.view(), work.ay.view(),
                                        work.az.view());
        }
        facevel(c, f, work, ctx);
        const auto visc = component(work.wrkv.cview(), c);
        if (ctx.lunstdy < 1) {
            std::copy(visc.flat().begin(), visc.flat().end(), work.va.flat().begin());
            std::copy(visc.flat().begin(), visc.flat().end(), work.vb.flat().begin());
        } else {
            locmax(f, work.ldirv, visc, work.va.view(), work.vb.view());
        }
        const auto rhs_c = component(work.rhsv.view(), c);
        // The slits of the component's own direction.
        const std::array<View<const int, 3>, 3> own{ctx.slits.islt.cview(), ctx.slits.jslt.cview(),
                                                    ctx.slits.kslt.cview()};
        k3d_imdqdt(f.blk, 1, 1, 2, c, ctx.rc.lvisc, own[c - 1], work.isx.cview(), work.isy.cview(),
                   work.isz.cview(), f.lhypln, f.icelhp, work.xgrdv[c - 1].cview(),
                   work.ygrdv[c - 1].cview(), work.zgrdv[c - 1].cview(),
                   component(View<const double, 4>(f.dqdt), c), work.fsx.cview(), work.fsy.cview(),
                   work.fsz.cview(), work.va.cview(), work.vb.cview(), work.one.cview(),
                   work.ax.cview(), work.ay.cview(), work.az.cview(), as_one_component(rhs_c),
                   work.dg.view(), *ctx.imd, ic, ierr);
        if (ierr != 0) {
            return;
        }
        const auto dq = component(f.dqdt, c);
        std::copy(work.dg.flat().begin(), work.dg.flat().end(), dq.flat().begin());
    }
}

// A face with a zero diagonal (closed, with no drag or wall term) gets no increment instead of
// an undefined quotient; its momentum is set by the region velocities and the obstacle values.
void explicit_increment(const Fields& f, int c, View<double, 4> rhsv) {
    const auto [mx, my, mz, ngx, ngy, ngz] = f.blk;
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                const double d = f.dqdt(i, j, k, c);
                rhsv(i, j, k, c) = d != 0.0 ? rhsv(i, j, k, c) / d : 0.0;
            }
        }
    }
}

void sub04(const Fields& f, CldvdtWork& work, CldvdtContext& ctx, int& ierr) {
    ierr = 0;
    auto& rhsv = work.rhsv;
    k3d_bcr_zero_nflux(f.blk, rhsv.view(), ctx.tb.bcdom, ctx.slits);
    if (ctx.budget != nullptr) {
        ctx.budget->add_vsrc2(5, f.blk, rhsv.cview());
    }
    // The unsteady term of the hourly mode, with the face fractions as one field.
    if (ctx.lunstdy >= 1) {
        k3d_module_fv::fv_get_gmxyz(f.blk, ctx.fv, work.gmv.view());
    }
    kkk_module_unstdy::unst_set_tmprlv(ctx.lunstdy, ctx.tmprl, f.blk, work.dtv, f.xgrd, f.ygrd,
                                       f.zgrd, work.gmv.cview(), f.r, f.ru, f.rv, f.rw,
                                       rhsv.view());
    k3d_module_resid::clresid(ctx.resid, f.blk, 3, 3, f.iobs, rhsv.cview());
    k3d_module_rsdprf::setrsdprf(ctx.rsdprf, f.blk, 3, 3, f.iobs, rhsv.cview());

    if (f.intstp == -1) {
        implicit_increments(f, work, ctx, ierr);
        if (ierr != 0) {
            return trail(ierr, ctx.iunmsg, "sub04");
        }
        // A component whose direction has a single cell has no system to solve; it takes the
        // increment of the explicit method, so that its momentum is not advanced by a force
        // per volume in place of a velocity increment.
        for (int c = 1; c <= 3; ++c) {
            if (work.ldirv[c - 1] <= 0) {
                explicit_increment(f, c, rhsv.view());
            }
        }
        return;
    }
    for (int c = 1; c <= 3; ++c) {
        explicit_increment(f, c, rhsv.view());
    }
}

void setbc(const Fields& f, CldvdtWork& work, CldvdtContext& ctx) {
    const auto [mx, my, mz, ngx, ngy, ngz] = f.blk;
    // The face densities of the sources are those of level 2, unchanged since.
    const auto& rfv = work.rfv;
    const auto& rhsv = work.rhsv;
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                f.ru(i, j, k) += rfv(i, j, k, 1) * rhsv(i, j, k, 1);
                f.rv(i, j, k) += rfv(i, j, k, 2) * rhsv(i, j, k, 2);
                f.rw(i, j, k) += rfv(i, j, k, 3) * rhsv(i, j, k, 3);
            }
        }
    }
    // The saved fixed-pressure face terms, 0 elsewhere (the region kernel reads every region
    // face), in the storage of the face term.
    auto& w3 = work.pgv;
    w3.fill(0.0);
    kkk_bc_grdprs(-1, f.blk, work.npfx, w3.view(), pressure_face_list(work.lstpfx, work.npfx),
                  ctx.tb);

    if (f.intstp == -1 && ctx.lunstdy < 1) {
        for (int c = 1; c <= 3; ++c) {
            const View<const double, 3> g =
                k3d_module_fv::face_fractions(ctx.fv)[static_cast<std::size_t>(c - 1)];
            for (int k = 1; k <= mz; ++k) {
                for (int j = 1; j <= my; ++j) {
                    for (int i = 1; i <= mx; ++i) {
                        f.dqdt(i, j, k, c) = rfv(i, j, k, c) * f.dqdt(i, j, k, c) * g(i, j, k);
                    }
                }
            }
        }
        velstg_components(f, 0, f.dqdt, ctx);
    } else {
        std::fill(f.dqdt.flat().begin(), f.dqdt.flat().end(), work.dtv);
    }
    k3d_bcr_setvel(f.blk, w3.cview(), f.dqdt, component(f.r, 1), f.ru, f.rv, f.rw, ctx.tb);
    k3d_bcg_velstg(f.blk, 1, f.ru, f.rv, f.rw, ctx.tb.bcdom, ctx.pd, ctx.indcmm);
    if (ctx.debug.on(16)) {
        prt_array_real(ctx.debug.at(), "ru/k3d_cldvdt", f.blk, f.ru);
        prt_array_real(ctx.debug.at(), "rv/k3d_cldvdt", f.blk, f.rv);
        prt_array_real(ctx.debug.at(), "rw/k3d_cldvdt", f.blk, f.rw);
    }
}

void locmax(const Fields& f, const std::array<int, 3>& ldirv, View<const double, 3> a,
            View<double, 3> b, View<double, 3> c) {
    const auto [mx, my, mz, ngx, ngy, ngz] = f.blk;
    std::copy(a.flat().begin(), a.flat().end(), b.flat().begin());
    const auto [sx, sy, sz] = ldirv;
    for (int k = 1 - sz; k <= mz; ++k) {
        for (int j = 1 - sy; j <= my; ++j) {
            for (int i = 1 - sx; i <= mx; ++i) {
                double v = a(i, j, k);
                for (int n = std::max(i - sx, 1 - ngx); n <= std::min(i + sx, mx + ngx); ++n) {
                    v = std::max(v, a(n, j, k));
                }
                for (int n = std::max(j - sy, 1 - ngy); n <= std::min(j + sy, my + ngy); ++n) {
                    v = std::max(v, a(i, n, k));
                }
                for (int n = std::max(k - sz, 1 - ngz); n <= std::min(k + sz, mz + ngz); ++n) {
                    v = std::max(v, a(i, j, n));
                }
                b(i, j, k) = v;
            }
        }
    }
    std::copy(b.flat().begin(), b.flat().end(), c.flat().begin());
}

} // namespace k3d_cldvdt_steps

void k3d_cldvdt(BlockExtents blk, int intstp, double dt, View<const int, 3> iobs,
                View<const int, 2> lhypln, View<const int, 1> icelhp, View<const double, 2> xgrd,
                View<const double, 2> ygrd, View<const double, 2> zgrd, View<const double, 4> r,
                View<const double, 3> pr, View<const double, 3> amu, View<const double, 3> rmut,
                View<const double, 4> ak, View<double, 3> ru, View<double, 3> rv,
                View<double, 3> rw, View<double, 4> dqdt, CldvdtWork& work, CldvdtContext& ctx,
                int& ierr) {
    using namespace k3d_cldvdt_steps;
    ierr = 0;
    const Fields f{blk, intstp, iobs, lhypln, icelhp, xgrd, ygrd, zgrd, r,
                   pr,  amu,    rmut, ak,     ru,     rv,   rw,   dqdt};
    prepare(f, dt, work, ctx);
    // The sources write dqdt on the faces 1-s..m first; the body force of sub01 writes every
    // entry of wrkv.
    fill_outside(dqdt, face_lo(work), face_hi(f), 0.0);

    sub01(f, work, ctx, ierr);
    if (ierr == 0) {
        sub02(f, work, ctx, ierr);
    }
    if (ierr == 0) {
        sub03(f, work, ctx);
        sub04(f, work, ctx, ierr);
    }
    if (ierr != 0) {
        return trail(ierr, ctx.iunmsg, "k3d_cldvdt");
    }
    setbc(f, work, ctx);
}

} // namespace ut
