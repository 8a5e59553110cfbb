#include "transport/k3d_cldifv.hpp"

#include "boundary/k3d_bcr_wallstress.hpp"
#include "common/block_extents.hpp"
#include "common/row_values.hpp"
#include "geometry/face_fraction_kernels.hpp"

#include <algorithm>
#include <array>
#include <type_traits>

namespace ut {

namespace {

// 1 for an open face, (nearly) 0 for a closed one.
inline double openness(double a) {
    return a / std::max(a, 1.0e-20);
}

// Normal stress of a cell from twice its strain rate g; gm_lo, gm_hi the open fractions of
// the cell's two faces in the stress direction, snl the nonlinear normal stress per unit
// density.
inline double normal_stress(double g, double rho, double k, double mu, double amu, double snl,
                            double gm_lo, double gm_hi) {
    const double tl = -(2.0 / 3.0) * rho * k + (mu - amu) * g;
    const double tn = tl - rho * snl;
    const double turbulent = (tl * tn >= 0.0) ? tn : 0.0;
    return 0.5 * (gm_lo + gm_hi) * openness(std::min(gm_lo, gm_hi)) * (turbulent + amu * g);
}

// Shear stress of an edge from its strain s, the edge's eddy and molecular viscosities mt and
// mm, its nonlinear shear sn, the density rho and the product of the two opennesses.
inline double shear_stress(double s, double mt, double mm, double sn, double rho, double open2) {
    const double tl = mt * s;
    const double tn = tl - open2 * rho * sn;
    const double turbulent = (tl * tn >= 0.0) ? tn : 0.0;
    return turbulent + mm * s;
}

// Linear interpolation to the point between two values whose cells have the widths w0, w1:
// each value weighted by the width of the other cell.
inline double interpolate(double a0, double a1, double w0, double w1) {
    return (a0 * w1 + a1 * w0) / (w0 + w1);
}

void store_both(View<double, 4> t1, View<double, 4> t2, int i, int j, int k, double tau) {
    t1(i, j, k, 1) = tau;
    t1(i, j, k, 2) = tau;
    t2(i, j, k, 1) = tau;
    t2(i, j, k, 2) = tau;
}

// Replaces slice `slice` of the shear stress t on the edges lo..hi by the wall stress where
// the wall record marks it: P the cell with the edge's indices and Q the next cell along
// direction p (0 x, 1 y, 2 z), each record weighted by its mark and its width along p.
void merge_wall(View<double, 4> t, int slice, View<const double, 4> wstr, int stress_comp,
                int flag_comp, int p, View<const double, 2> gridp, const std::array<int, 3>& lo,
                const std::array<int, 3>& hi) {
    const int di = p == 0 ? 1 : 0;
    const int dj = p == 1 ? 1 : 0;
    const int dk = p == 2 ? 1 : 0;
    for (int k = lo[2]; k <= hi[2]; ++k) {
        for (int j = lo[1]; j <= hi[1]; ++j) {
            for (int i = lo[0]; i <= hi[0]; ++i) {
                const double fp = wstr(i, j, k, flag_comp);
                const double fq = wstr(i + di, j + dj, k + dk, flag_comp);
                if (fp + fq > 0.5) {
                    const std::array<int, 3> pidx{i, j, k};
                    const double wp = gridp(pidx[p], 3) * fp;
                    const double wq = gridp(pidx[p] + 1, 3) * fq;
                    t(i, j, k, slice) = (wstr(i, j, k, stress_comp) * wp +
                                         wstr(i + di, j + dj, k + dk, stress_comp) * wq) /
                                        (wp + wq);
                }
            }
        }
    }
}

// Normal stresses along a row of n cells from the face velocities v_hi, v_lo of their upper
// and lower faces over the widths width(i); with Nonlinear the nonlinear normal stress snl,
// else 0. out shares no storage with the inputs.
template <bool Nonlinear, typename Width>
void normal_stress_row(int n, const double* v_hi, const double* v_lo, Width width,
                       const double* rho, const double* k, const double* mu, const double* amu,
                       const double* snl, const double* gm_lo, const double* gm_hi,
                       double* __restrict out) {
    for (int i = 0; i < n; ++i) {
        const double g = 2.0 * (v_hi[i] - v_lo[i]) / width(i);
        out[i] = normal_stress(g, rho[i], k[i], mu[i], amu[i], Nonlinear ? snl[i] : 0.0, gm_lo[i],
                               gm_hi[i]);
    }
}

// Inputs of the xz shear stresses along a row of edges 0..mx: the x widths and centre
// distances, the z centre distance, the open fractions of the x faces below and above the
// edges and of the z faces, the face velocities, the face viscosities (effective, molecular),
// the "mkc" factor and the nonlinear shear (null without their model), the density.
struct XzEdgeRow {
    const double* wx;
    const double* dx;
    double dz;
    const double* gx0;
    const double* gx1;
    const double* gz;
    const double* u0;
    const double* u1;
    const double* w;
    const double* mef;
    const double* mmf;
    const double* fm;
    const double* snl;
    const double* rho;
};

// The xz shear stresses of n edges along a row, each stored in both slices of txzu and txzw
// (outputs that share no storage with the inputs or with each other).
template <bool Damped, bool Nonlinear>
void xz_shear_row(int n, const XzEdgeRow& r, double* __restrict u1, double* __restrict u2,
                  double* __restrict w1, double* __restrict w2) {
    for (int i = 0; i < n; ++i) {
        const double w0 = r.wx[i];
        const double wn = r.wx[i + 1];
        const double ex = openness(std::min(r.gx0[i], r.gx1[i]));
        const double ez = openness(std::min(r.gz[i], r.gz[i + 1]));
        const double s = ex * (r.u1[i] - r.u0[i]) / r.dz + ez * (r.w[i + 1] - r.w[i]) / r.dx[i];
        const double e0 = r.mef[i] - r.mmf[i];
        const double e1 = r.mef[i + 1] - r.mmf[i + 1];
        const double mt = Damped ? interpolate(e0 * r.fm[i], e1 * r.fm[i + 1], w0, wn)
                                 : interpolate(e0, e1, w0, wn);
        const double mm = interpolate(r.mmf[i], r.mmf[i + 1], w0, wn);
        const double sn = Nonlinear ? interpolate(r.snl[i], r.snl[i + 1], w0, wn) : 0.0;
        const double tau = shear_stress(s, mt, mm, sn, r.rho[i], ex * ez);
        u1[i] = tau;
        u2[i] = tau;
        w1[i] = tau;
        w2[i] = tau;
    }
}

// The shear stresses of one family across a row of control volumes along x: (f_hi t_hi -
// f_lo t_lo) over the width, one width for the row or (at_x) a width per entry.
struct CrossRow {
    const double* f_hi = nullptr;
    const double* t_hi = nullptr;
    const double* f_lo = nullptr;
    const double* t_lo = nullptr;
    double width = 0.0;
    const double* width_x = nullptr;
    double at(int i) const { return (f_hi[i] * t_hi[i] - f_lo[i] * t_lo[i]) / width; }
    double at_x(int i) const { return (f_hi[i] * t_hi[i] - f_lo[i] * t_lo[i]) / width_x[i]; }
};

// Calls body with the two switches as compile-time constants (std::bool_constant), so that
// each combination gets its own loop without branches.
template <typename Body> void with_switches(bool a, bool b, Body&& body) {
    if (a && b) {
        body(std::true_type{}, std::true_type{});
    } else if (a) {
        body(std::true_type{}, std::false_type{});
    } else if (b) {
        body(std::false_type{}, std::true_type{});
    } else {
        body(std::false_type{}, std::false_type{});
    }
}

} // namespace

CldifvWork::CldifvWork(BlockExtents blk) : wstr(blk.extended_box(6), 0.0) {
    // Each array created on its own as zeros (not copied from another), so that storage the
    // step never writes stays untouched.
    const std::array<Extent, 3> box{Extent{0, blk.mx + 1}, Extent{0, blk.my + 1},
                                    Extent{0, blk.mz + 1}};
    for (Array<double, 3>* a : {&sxx, &syy, &szz}) {
        a->resize(box, 0.0);
    }
    for (Array<double, 4>* a : {&txyu, &txyv, &tyzv, &tyzw, &txzu, &txzw}) {
        a->resize({box[0], box[1], box[2], Extent{1, 2}}, 0.0);
    }
}

void k3d_cldifv(BlockExtents blk, View<const double, 2> xgrd, View<const double, 2> ygrd,
                View<const double, 2> zgrd, View<const double, 4> r, View<const double, 3> uf,
                View<const double, 3> vf, View<const double, 3> wf, View<const double, 3> mu,
                View<const double, 4> wrkv, View<const double, 3> amu, View<const double, 4> amf,
                View<const double, 4> ak, View<const double, 4> snlk, View<const double, 4> snf,
                View<const double, 4> fmf, View<double, 4> rhsv, const k3d_module_fv::FvData& fv,
                const BoundaryTable& tb, const KeConstants& ke, CldifvWork& work,
                CldifvBudget* budget, DebugSwitches dbg) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    const View<const double, 3> gmx = fv.gmx.cview();
    const View<const double, 3> gmy = fv.gmy.cview();
    const View<const double, 3> gmz = fv.gmz.cview();
    const View<const double, 3> rho = component(r, 1);
    const View<const double, 3> tke = component(ak, 1);
    // Without the nonlinear stress (empty snlk and snf) its terms are 0; without the "mkc"
    // factor (empty fmf) the eddy viscosity is not damped.
    const bool nonlinear = snlk.size() > 0;
    const bool damped = fmf.size() > 0;
    const View<const double, 3> snxx = nonlinear ? component(snlk, 1) : View<const double, 3>();
    const View<const double, 3> snyy = nonlinear ? component(snlk, 4) : View<const double, 3>();
    const View<const double, 3> snzz = nonlinear ? component(snlk, 6) : View<const double, 3>();

    const View<double, 3> sxx = work.sxx.view();
    const View<double, 3> syy = work.syy.view();
    const View<double, 3> szz = work.szz.view();
    const View<double, 4> txyu = work.txyu.view();
    const View<double, 4> txyv = work.txyv.view();
    const View<double, 4> tyzv = work.tyzv.view();
    const View<double, 4> tyzw = work.tyzw.view();
    const View<double, 4> txzu = work.txzu.view();
    const View<double, 4> txzw = work.txzw.view();
    // Each stress is 0 off the cells or edges that this call writes: the storage is created
    // as zeros, every call writes the same cells and edges, and nothing else writes a stress,
    // so those entries keep their 0 without a clear. The divergence reads a stress only where
    // it is written; the term budget reads every stress.

    // Normal stresses at the cell centres, from twice the strain rate of the cell; a row
    // along x at a time.
    const auto normal_rows = [&](auto nl) {
        const double* none = nullptr;
        if (ngx > 0) {
            for (int k = 1; k <= mz; ++k) {
                for (int j = 1; j <= my; ++j) {
                    const double* wx = xgrd.ptr(1, 3);
                    normal_stress_row<nl>(mx + 1, uf.ptr(1, j, k), uf.ptr(0, j, k), RowValues{wx},
                                          rho.ptr(1, j, k), tke.ptr(1, j, k), mu.ptr(1, j, k),
                                          amu.ptr(1, j, k), nl ? snxx.ptr(1, j, k) : none,
                                          gmx.ptr(0, j, k), gmx.ptr(1, j, k), sxx.ptr(1, j, k));
                }
            }
        }
        if (ngy > 0) {
            for (int k = 1; k <= mz; ++k) {
                for (int j = 1; j <= my + 1; ++j) {
                    const double w = ygrd(j, 3);
                    normal_stress_row<nl>(mx, vf.ptr(1, j, k), vf.ptr(1, j - 1, k), FixedValue{w},
                                          rho.ptr(1, j, k), tke.ptr(1, j, k), mu.ptr(1, j, k),
                                          amu.ptr(1, j, k), nl ? snyy.ptr(1, j, k) : none,
                                          gmy.ptr(1, j - 1, k), gmy.ptr(1, j, k), syy.ptr(1, j, k));
                }
            }
        }
        if (ngz > 0) {
            for (int k = 1; k <= mz + 1; ++k) {
                for (int j = 1; j <= my; ++j) {
                    const double w = zgrd(k, 3);
                    normal_stress_row<nl>(mx, wf.ptr(1, j, k), wf.ptr(1, j, k - 1), FixedValue{w},
                                          rho.ptr(1, j, k), tke.ptr(1, j, k), mu.ptr(1, j, k),
                                          amu.ptr(1, j, k), nl ? snzz.ptr(1, j, k) : none,
                                          gmz.ptr(1, j, k - 1), gmz.ptr(1, j, k), szz.ptr(1, j, k));
                }
            }
        }
    };
    if (nonlinear) {
        normal_rows(std::true_type{});
    } else {
        normal_rows(std::false_type{});
    }

    // Shear stresses on the edges, one family at a time. The face viscosities are carried to
    // the edge linearly along the interpolation direction; the "mkc" factor damps the eddy
    // viscosity of each face before the interpolation, in the yz and xz families only.
    if (ngx > 0 && ngy > 0) {
        const View<const double, 3> mef = component(wrkv, 1);
        const View<const double, 3> mmf = component(amf, 1);
        const View<const double, 3> snl = nonlinear ? component(snf, 1) : View<const double, 3>();
        for (int k = 1; k <= mz; ++k) {
            for (int j = 0; j <= my; ++j) {
                const double w0 = ygrd(j, 3);
                const double w1 = ygrd(j + 1, 3);
                for (int i = 0; i <= mx; ++i) {
                    const double ex = openness(std::min(gmx(i, j, k), gmx(i, j + 1, k)));
                    const double ey = openness(std::min(gmy(i, j, k), gmy(i + 1, j, k)));
                    const double s = ex * (uf(i, j + 1, k) - uf(i, j, k)) / ygrd(j, 4) +
                                     ey * (vf(i + 1, j, k) - vf(i, j, k)) / xgrd(i, 4);
                    const double mt = interpolate(mef(i, j, k) - mmf(i, j, k),
                                                  mef(i, j + 1, k) - mmf(i, j + 1, k), w0, w1);
                    const double mm = interpolate(mmf(i, j, k), mmf(i, j + 1, k), w0, w1);
                    const double sn =
                        nonlinear ? interpolate(snl(i, j, k), snl(i, j + 1, k), w0, w1) : 0.0;
                    store_both(txyu, txyv, i, j, k,
                               shear_stress(s, mt, mm, sn, rho(i, j, k), ex * ey));
                }
            }
        }
    }
    if (ngy > 0 && ngz > 0) {
        const View<const double, 3> mef = component(wrkv, 2);
        const View<const double, 3> mmf = component(amf, 2);
        const View<const double, 3> snl = nonlinear ? component(snf, 2) : View<const double, 3>();
        const View<const double, 3> fm = damped ? component(fmf, 2) : View<const double, 3>();
        for (int k = 0; k <= mz; ++k) {
            const double w0 = zgrd(k, 3);
            const double w1 = zgrd(k + 1, 3);
            for (int j = 0; j <= my; ++j) {
                for (int i = 1; i <= mx; ++i) {
                    const double ey = openness(std::min(gmy(i, j, k), gmy(i, j, k + 1)));
                    const double ez = openness(std::min(gmz(i, j, k), gmz(i, j + 1, k)));
                    const double s = ey * (vf(i, j, k + 1) - vf(i, j, k)) / zgrd(k, 4) +
                                     ez * (wf(i, j + 1, k) - wf(i, j, k)) / ygrd(j, 4);
                    const double e0 = mef(i, j, k) - mmf(i, j, k);
                    const double e1 = mef(i, j, k + 1) - mmf(i, j, k + 1);
                    const double mt =
                        damped ? interpolate(e0 * fm(i, j, k), e1 * fm(i, j, k + 1), w0, w1)
                               : interpolate(e0, e1, w0, w1);
                    const double mm = interpolate(mmf(i, j, k), mmf(i, j, k + 1), w0, w1);
                    const double sn =
                        nonlinear ? interpolate(snl(i, j, k), snl(i, j, k + 1), w0, w1) : 0.0;
                    store_both(tyzv, tyzw, i, j, k,
                               shear_stress(s, mt, mm, sn, rho(i, j, k), ey * ez));
                }
            }
        }
    }
    if (ngx > 0 && ngz > 0) {
        const View<const double, 3> mef = component(wrkv, 3);
        const View<const double, 3> mmf = component(amf, 3);
        const View<const double, 3> snl = nonlinear ? component(snf, 3) : View<const double, 3>();
        const View<const double, 3> fm = damped ? component(fmf, 3) : View<const double, 3>();
        with_switches(damped, nonlinear, [&](auto damp, auto nl) {
            for (int k = 0; k <= mz; ++k) {
                for (int j = 1; j <= my; ++j) {
                    const XzEdgeRow row{xgrd.ptr(0, 3),
                                        xgrd.ptr(0, 4),
                                        zgrd(k, 4),
                                        gmx.ptr(0, j, k),
                                        gmx.ptr(0, j, k + 1),
                                        gmz.ptr(0, j, k),
                                        uf.ptr(0, j, k),
                                        uf.ptr(0, j, k + 1),
                                        wf.ptr(0, j, k),
                                        mef.ptr(0, j, k),
                                        mmf.ptr(0, j, k),
                                        damp ? fm.ptr(0, j, k) : nullptr,
                                        nl ? snl.ptr(0, j, k) : nullptr,
                                        rho.ptr(0, j, k)};
                    xz_shear_row<damp, nl>(mx + 1, row, txzu.ptr(0, j, k, 1), txzu.ptr(0, j, k, 2),
                                           txzw.ptr(0, j, k, 1), txzw.ptr(0, j, k, 2));
                }
            }
        });
    }

    // Walls: the stress of the boundary regions replaces the computed shear stress in the
    // slice of the fluid side, on the edges next to the region faces.
    const std::array<int, 3> ng{ngx, ngy, ngz};
    const std::array<View<const double, 2>, 3> grid{xgrd, ygrd, zgrd};
    const std::array<View<const double, 3>, 3> gm{gmx, gmy, gmz};
    const std::array<int, 3> xy_lo{0, 0, 1};
    const std::array<int, 3> xy_hi{mx, my, mz};
    const std::array<int, 3> yz_lo{1, 0, 0};
    const std::array<int, 3> yz_hi{mx, my, mz};
    const std::array<int, 3> xz_lo{0, 1, 0};
    const std::array<int, 3> xz_hi{mx, my, mz};
    struct WallTarget {
        View<double, 4> t;
        int part; // 1 first tangential component, 2 second
        int p;    // direction of the interpolation of the records, 0 x, 1 y, 2 z
        const std::array<int, 3>* lo;
        const std::array<int, 3>* hi;
    };
    const std::array<std::array<WallTarget, 2>, 3> targets{{
        {{{txyv, 1, 1, &xy_lo, &xy_hi}, {txzw, 2, 2, &xz_lo, &xz_hi}}},
        {{{txyu, 1, 0, &xy_lo, &xy_hi}, {tyzw, 2, 2, &yz_lo, &yz_hi}}},
        {{{txzu, 1, 0, &xz_lo, &xz_hi}, {tyzv, 2, 1, &yz_lo, &yz_hi}}},
    }};
    const View<double, 4> wstr = work.wstr.view();
    for (int d = 1; d <= 3; ++d) {
        const int a = d - 1;
        // The record of a direction of one cell is only cleared; the term budget reads it.
        if (ng[a] <= 0 && budget == nullptr) {
            continue;
        }
        k3d_bcr_wallstress(blk, xgrd, ygrd, zgrd, mu, amu, rho, uf, vf, wf, tke, wstr, d, tb, ke);
        if (ng[a] <= 0) {
            continue;
        }
        for (int slot = 1; slot <= 2; ++slot) {
            // A partly open wall face acts only with its open fraction.
            const int flag_comp = wallstress_component(slot, 3);
            const View<double, 3> flag = component(wstr, flag_comp);
            const View<const double, 3> g = gm[a];
            for (int k = 1 - ngz; k <= mz + ngz; ++k) {
                for (int j = 1 - ngy; j <= my + ngy; ++j) {
                    for (int i = 1 - ngx; i <= mx + ngx; ++i) {
                        flag(i, j, k) *= g(i, j, k);
                    }
                }
            }
            for (const WallTarget& target : targets[a]) {
                if (ng[target.p] <= 0) {
                    continue;
                }
                merge_wall(target.t, slot, wstr, wallstress_component(slot, target.part), flag_comp,
                           target.p, grid[target.p], *target.lo, *target.hi);
            }
        }
    }

    // Divergence of the stresses over the control volumes of each active component. The
    // normal stresses carry their open fractions already; the shear stresses are weighted by
    // the open fractions of the staggered control volume's faces.
    const View<double, 3> f1 = component(wstr, 1);
    const View<double, 3> f2 = component(wstr, 2);
    const View<double, 3> f6 = component(wstr, 6);
    // Each divergence runs a row along x at a time, with the families that act chosen before
    // the loop (a family that does not act adds 0.0, as it always has).
    if (ngx > 0) {
        k3d_module_fv::fv_stgfrac_u(blk, fv, xgrd, f6, f1, f2);
        const View<double, 3> rhs = component(rhsv, 1);
        with_switches(ngy > 0, ngz > 0, [&](auto cross_y, auto cross_z) {
            for (int k = 1; k <= mz; ++k) {
                for (int j = 1; j <= my; ++j) {
                    double* out = rhs.ptr(1, j, k);
                    const double* s0 = sxx.ptr(1, j, k);
                    const double* s1 = sxx.ptr(2, j, k);
                    const double* dx = xgrd.ptr(1, 4);
                    const CrossRow y = cross_y ? CrossRow{f1.ptr(1, j, k), txyu.ptr(1, j, k, 1),
                                                          f1.ptr(1, j - 1, k),
                                                          txyu.ptr(1, j - 1, k, 2), ygrd(j, 3)}
                                               : CrossRow{};
                    const CrossRow z = cross_z ? CrossRow{f2.ptr(1, j, k), txzu.ptr(1, j, k, 1),
                                                          f2.ptr(1, j, k - 1),
                                                          txzu.ptr(1, j, k - 1, 2), zgrd(k, 3)}
                                               : CrossRow{};
                    for (int i = 0; i < mx; ++i) {
                        const double along = (s1[i] - s0[i]) / dx[i];
                        double across_y = 0.0;
                        double across_z = 0.0;
                        if constexpr (cross_y) {
                            across_y = y.at(i);
                        }
                        if constexpr (cross_z) {
                            across_z = z.at(i);
                        }
                        out[i] += along + across_y + across_z;
                    }
                }
            }
        });
        if (budget != nullptr) {
            budget->add_difv(1, work);
        }
    }
    if (ngy > 0) {
        k3d_module_fv::fv_stgfrac_v(blk, fv, ygrd, f1, f6, f2);
        const View<double, 3> rhs = component(rhsv, 2);
        with_switches(ngx > 0, ngz > 0, [&](auto cross_x, auto cross_z) {
            for (int k = 1; k <= mz; ++k) {
                for (int j = 1; j <= my; ++j) {
                    double* out = rhs.ptr(1, j, k);
                    const double* s0 = syy.ptr(1, j, k);
                    const double* s1 = syy.ptr(1, j + 1, k);
                    const double dy = ygrd(j, 4);
                    const CrossRow x = cross_x ? CrossRow{f1.ptr(1, j, k),
                                                          txyv.ptr(1, j, k, 1),
                                                          f1.ptr(0, j, k),
                                                          txyv.ptr(0, j, k, 2),
                                                          0.0,
                                                          xgrd.ptr(1, 3)}
                                               : CrossRow{};
                    const CrossRow z = cross_z ? CrossRow{f2.ptr(1, j, k), tyzv.ptr(1, j, k, 1),
                                                          f2.ptr(1, j, k - 1),
                                                          tyzv.ptr(1, j, k - 1, 2), zgrd(k, 3)}
                                               : CrossRow{};
                    for (int i = 0; i < mx; ++i) {
                        double across_x = 0.0;
                        double across_z = 0.0;
                        if constexpr (cross_x) {
                            across_x = x.at_x(i);
                        }
                        const double along = (s1[i] - s0[i]) / dy;
                        if constexpr (cross_z) {
                            across_z = z.at(i);
                        }
                        out[i] += across_x + along + across_z;
                    }
                }
            }
        });
        if (budget != nullptr) {
            budget->add_difv(2, work);
        }
    }
    if (ngz > 0) {
        k3d_module_fv::fv_stgfrac_w(blk, fv, zgrd, f1, f2, f6);
        const View<double, 3> rhs = component(rhsv, 3);
        with_switches(ngx > 0, ngy > 0, [&](auto cross_x, auto cross_y) {
            for (int k = 1; k <= mz; ++k) {
                for (int j = 1; j <= my; ++j) {
                    double* out = rhs.ptr(1, j, k);
                    const double* s0 = szz.ptr(1, j, k);
                    const double* s1 = szz.ptr(1, j, k + 1);
                    const double dz = zgrd(k, 4);
                    const CrossRow x = cross_x ? CrossRow{f1.ptr(1, j, k),
                                                          txzw.ptr(1, j, k, 1),
                                                          f1.ptr(0, j, k),
                                                          txzw.ptr(0, j, k, 2),
                                                          0.0,
                                                          xgrd.ptr(1, 3)}
                                               : CrossRow{};
                    const CrossRow y = cross_y ? CrossRow{f2.ptr(1, j, k), tyzw.ptr(1, j, k, 1),
                                                          f2.ptr(1, j - 1, k),
                                                          tyzw.ptr(1, j - 1, k, 2), ygrd(j, 3)}
                                               : CrossRow{};
                    for (int i = 0; i < mx; ++i) {
                        double across_x = 0.0;
                        double across_y = 0.0;
                        if constexpr (cross_x) {
                            across_x = x.at_x(i);
                        }
                        if constexpr (cross_y) {
                            across_y = y.at(i);
                        }
                        const double along = (s1[i] - s0[i]) / dz;
                        out[i] += across_x + across_y + along;
                    }
                }
            }
        });
        if (budget != nullptr) {
            budget->add_difv(3, work);
        }
    }
    if (dbg.on(15)) {
        prt_array_real(dbg.at(), "dqdt/k3d_cldifv", blk, rhsv, 3);
    }
}

} // namespace ut
