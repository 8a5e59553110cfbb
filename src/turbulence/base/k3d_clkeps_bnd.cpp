/*
 * Applies a log wall law to the sub-grid surfaces inside cells, those with positive swlr areas
 * (component 1 vertical, 2 and 3 horizontal). cell_wall gathers each cell's wall distances,
 * tangential speeds and squared friction velocities. k3d_clkeps_bnd turns them into area-weighted
 * k, epsilon and k_w in ak. k3d_clvdt_bnd turns them into cell friction forces in fwall and
 * carries those to the faces of dqdt and diag. Both first refill snorm with fv_srf_normal, which
 * cell_wall reads for vertical surfaces; k3d_clustr and k3d_clustr_ke give a friction velocity
 * from a single speed.
 */
#include "turbulence/base/k3d_clkeps_bnd.hpp"

#include "boundary/base/k3d_bcg.hpp"
#include "common/block_extents.hpp"
#include "common/listout.hpp"
#include "common/stop.hpp"
#include "geometry/face_fraction_kernels.hpp"
#include "turbulence/base/subgrid_wall_law.hpp"

#include <algorithm>
#include <cmath>

namespace ut {

namespace {

// Columns of the grid tables: cell width, distance of the centres of cells i and i+1.
constexpr int width_column = 3;
constexpr int centre_distance_column = 4;

// Guard of the force coefficients against a zero velocity.
constexpr double tiny_speed = 1e-20;

// What one cell's sub-grid surfaces need of the flow: the surface areas, the wall distances,
// the velocities tangential to each kind and the friction velocities.
struct CellWall {
    double area_v = 0.0; // vertical surfaces
    double area_h = 0.0; // horizontal surfaces
    double y_v = 0.0;
    double y_h = 0.0;
    subgrid_wall_law::Tangential t_v;
    double speed_h = 0.0;
    double ustar2_v = 0.0;
    double ustar2_h = 0.0;
};

// The fields of a surface kind whose area is zero stay 0, so callers test area_v and area_h before
// reading them. kw is the cell's own k_w (ak component 3), passed to the friction-velocity law.
CellWall cell_wall(const subgrid_wall_law::LogLaw& law, const k3d_module_fv::FvData& fv,
                   View<const double, 2> xgrd, View<const double, 2> ygrd,
                   View<const double, 2> zgrd, View<const double, 3> r, View<const double, 3> amu,
                   View<const double, 4> uc, double kw, View<const double, 4> snorm, int i, int j,
                   int k) {
    CellWall c;
    c.area_v = fv.swlr(i, j, k, 1);
    // Components 2 and 3 both count as horizontal surface and share one wall distance and one
    // speed.
    c.area_h = fv.swlr(i, j, k, 2) + fv.swlr(i, j, k, 3);
    const double u = uc(i, j, k, 1);
    const double v = uc(i, j, k, 2);
    const double w = uc(i, j, k, 3);
    const double rho = r(i, j, k);
    const double mu = amu(i, j, k);
    const double dz = zgrd(k, width_column);
    if (c.area_v > 0.0) {
        const double dx = xgrd(i, width_column);
        const double dy = ygrd(j, width_column);
        c.y_v = subgrid_wall_law::vertical_wall_distance(dx, dy, dz, c.area_v);
        c.t_v =
            subgrid_wall_law::tangential_velocity(u, v, w, snorm(i, j, k, 1), snorm(i, j, k, 2));
        c.ustar2_v = subgrid_wall_law::ustar_squared(law, rho, mu, kw, c.t_v.speed, c.y_v);
    }
    if (c.area_h > 0.0) {
        c.y_h = subgrid_wall_law::horizontal_wall_distance(dz);
        // Only u and v count along a horizontal surface; w is normal to it.
        c.speed_h = std::sqrt(u * u + v * v);
        c.ustar2_h = subgrid_wall_law::ustar_squared(law, rho, mu, kw, c.speed_h, c.y_h);
    }
    return c;
}

} // namespace

void k3d_clkeps_bnd(BlockExtents blk, const k3d_module_fv::FvData& fv, const KeConstants& ke,
                    double aklw, double aelw, View<const double, 2> xgrd,
                    View<const double, 2> ygrd, View<const double, 2> zgrd, View<const double, 3> r,
                    View<const double, 3> amu, View<const double, 3> gb, View<const double, 4> uc,
                    View<double, 4> ak, View<int, 3> iobsk, View<double, 4> snorm) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    const auto law = subgrid_wall_law::make_log_law(ke);
    k3d_module_fv::fv_srf_normal(blk, fv, xgrd, ygrd, zgrd, snorm);
    const View<const double, 4> normal = snorm;
    const double kappa = law.kappa;
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                // Each cell reads only its own k_w, so no cell sees a value already changed.
                const CellWall c = cell_wall(law, fv, xgrd, ygrd, zgrd, r, amu, uc, ak(i, j, k, 3),
                                             normal, i, j, k);
                double a1 = 0.0;
                double a2 = 0.0;
                double a3 = 0.0;
                bool marked = false;
                if (c.area_v > 0.0) {
                    const double ky2 = (kappa * c.y_v) * (kappa * c.y_v);
                    // Shear term u*^2/(kappa y)^2 plus gb, floored at 0 so that a stable layering
                    // stronger than the shear (gb < 0) cannot feed a negative value to the root
                    // below. The horizontal branch gets no buoyancy term.
                    const double g = std::max(0.0, c.ustar2_v / ky2 + gb(i, j, k));
                    a1 += ky2 * c.area_v * g;
                    a2 += ky2 * c.area_v * g * std::sqrt(g);
                    a3 += c.ustar2_v * c.area_v;
                    marked = true;
                }
                if (c.area_h > 0.0) {
                    const double ky2 = (kappa * c.y_h) * (kappa * c.y_h);
                    const double g = c.ustar2_h / ky2;
                    a1 += ky2 * c.area_h * g;
                    a2 += ky2 * c.area_h * g * std::sqrt(g);
                    a3 += c.ustar2_h * c.area_h;
                    marked = true;
                }
                if (!marked) {
                    continue;
                }
                // Equals area_v + area_h, which is positive here because at least one of the two
                // branches ran.
                const double area = fv.swlr(i, j, k, 1) + fv.swlr(i, j, k, 2) + fv.swlr(i, j, k, 3);
                // Area-weighted means over all surfaces of the cell, floored by aklw and aelw.
                // Example with one vertical surface and gb = 0: g = u*^2/(kappa y)^2, so k =
                // u*^2/sqrt_cmu, epsilon = u*^3/(kappa y) and k_w = u*^2/sqrt_cmu.
                ak(i, j, k, 1) = std::max(aklw, a1 / (law.sqrt_cmu * area));
                ak(i, j, k, 2) = std::max(aelw, a2 / area);
                ak(i, j, k, 3) = std::max(aklw, a3 / (law.sqrt_cmu * area));
                // Cells given wall values here are cleared in iobsk.
                iobsk(i, j, k) = 0;
            }
        }
    }
}

void k3d_clvdt_bnd(BlockExtents blk, const k3d_module_fv::FvData& fv, const KeConstants& ke,
                   View<const double, 2> xgrd, View<const double, 2> ygrd,
                   View<const double, 2> zgrd, const k3d_module_fv::FaceFractions& gface,
                   View<const double, 3> r, View<const double, 3> amu, View<const double, 4> uc,
                   View<double, 4> dqdt, View<double, 4> diag, View<const double, 4> ak,
                   const std::array<int, 6>& bcdom, const ProcessData& pd,
                   const k3d_module_indcmm::ExchangeBoxes& indcmm, View<double, 4> snorm,
                   View<double, 4> fwall) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    const std::array<int, 3> m{mx, my, mz};
    const std::array<int, 3> ng{ngx, ngy, ngz};
    // Without a sub-grid surface in any interior cell every cell force is +0, and so is every
    // face term: nothing is added, and the surface fields are neither formed nor read.
    if (!k3d_module_fv::has_subgrid_surface(blk, fv)) {
        return;
    }
    const auto law = subgrid_wall_law::make_log_law(ke);
    k3d_module_fv::fv_srf_normal(blk, fv, xgrd, ygrd, zgrd, snorm);
    const View<const double, 4> normal = snorm;
    // All four components are cleared over the extended grid. The vertical branch below assigns
    // and the horizontal one subtracts from that, cells without surfaces are skipped, and the face
    // loop reads ghost cells.
    for (int c = 1; c <= 4; ++c) {
        for (int k = 1 - ngz; k <= mz + ngz; ++k) {
            for (int j = 1 - ngy; j <= my + ngy; ++j) {
                for (int i = 1 - ngx; i <= mx + ngx; ++i) {
                    fwall(i, j, k, c) = 0.0;
                }
            }
        }
    }

    // Cell forces [N] opposite to the tangential velocity, and their coefficient [kg/s].
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                const CellWall c = cell_wall(law, fv, xgrd, ygrd, zgrd, r, amu, uc, ak(i, j, k, 3),
                                             normal, i, j, k);
                const double rho = r(i, j, k);
                if (c.area_v > 0.0) {
                    // tiny_speed keeps a zero tangential speed from dividing by zero. Component 4
                    // keeps the coefficient for the diagonal.
                    const double cv = rho * c.ustar2_v * c.area_v / (c.t_v.speed + tiny_speed);
                    fwall(i, j, k, 1) = -cv * c.t_v.tx;
                    fwall(i, j, k, 2) = -cv * c.t_v.ty;
                    fwall(i, j, k, 3) = -cv * c.t_v.tz;
                    fwall(i, j, k, 4) = cv;
                }
                if (c.area_h > 0.0) {
                    // Horizontal surfaces add a force along (u, v) only, on top of any vertical
                    // one, with size rho u*^2 area_h speed_h/(speed_h + tiny_speed).
                    const double ch = rho * c.ustar2_h * c.area_h / (c.speed_h + tiny_speed);
                    fwall(i, j, k, 1) -= ch * uc(i, j, k, 1);
                    fwall(i, j, k, 2) -= ch * uc(i, j, k, 2);
                    fwall(i, j, k, 4) += ch;
                }
            }
        }
    }
    // Fills the ghost layers of all four components, which the face loop reads as the upper cell
    // of the last face in each direction.
    k3d_bcg_scalar(blk, 4, fwall, bcdom, pd, indcmm);

    // Face terms in each direction with ghost cells; the upper cell of the last face is a
    // ghost cell.
    const std::array<View<const double, 2>, 3> grd{xgrd, ygrd, zgrd};
    for (int d = 0; d < 3; ++d) {
        if (ng[d] <= 0) {
            continue;
        }
        std::array<int, 3> hi = m;
        std::array<int, 3> off{0, 0, 0};
        off[d] = 1;
        const int e1 = (d + 1) % 3;
        const int e2 = (d + 2) % 3;
        for (int k = 1; k <= hi[2]; ++k) {
            for (int j = 1; j <= hi[1]; ++j) {
                for (int i = 1; i <= hi[0]; ++i) {
                    const std::array<int, 3> p{i, j, k};
                    const int a = p[d];
                    // Faces 1..m along d, face a being the upper face of cell a, shared with cell
                    // a+1; face 0 gets nothing.
                    const double wa = grd[d](a, width_column);
                    const double wb = grd[d](a + 1, width_column);
                    const double dc = grd[d](a, centre_distance_column);
                    const double across =
                        grd[e1](p[e1], width_column) * grd[e2](p[e2], width_column);
                    // Open-area fraction over the volume between the two centres, so the mean
                    // force [N] becomes a force per unit volume.
                    const double phi = gface[d](i, j, k) / (dc * across);
                    const int ib = i + off[0];
                    const int jb = j + off[1];
                    const int kb = k + off[2];
                    // Each cell's value is weighted by its own width: wa = 1, wb = 3 and forces 2
                    // and 6 give (2*1 + 6*3)/4 = 5.
                    dqdt(i, j, k, d + 1) +=
                        phi * (fwall(i, j, k, d + 1) * wa + fwall(ib, jb, kb, d + 1) * wb) /
                        (wa + wb);
                    diag(i, j, k, d + 1) +=
                        phi * (fwall(i, j, k, 4) * wa + fwall(ib, jb, kb, 4) * wb) / (wa + wb);
                }
            }
        }
    }
}

void k3d_clustr(double& u, double y, double nu, double kappa, double a) {
    constexpr int max_steps = 100;
    constexpr double tolerance = 1e-8;
    const double re = std::fabs(y * u / nu);
    // Same test as f(1) <= 0 for f(u+) = a - u+ + (ln re - ln u+)/kappa. Since f falls as u+
    // grows, the root then lies at or below 1, and u is returned unchanged.
    if (re <= std::exp((1.0 - a) * kappa)) {
        return;
    }
    const double log_re = std::log(re);
    double uplus = 1.0;
    for (int step = 1; step <= max_steps; ++step) {
        // Newton step delta = -f/f' with f' = -1 - 1/(kappa u+), started from u+ = 1. On
        // convergence u becomes u/u+, the friction velocity.
        const double delta =
            (a - uplus + (log_re - std::log(uplus)) / kappa) / (1.0 + 1.0 / (kappa * uplus));
        uplus += delta;
        if (delta < tolerance * uplus) {
            u /= uplus;
            return;
        }
    }
    // Reached only when max_steps Newton steps leave every step at or above tolerance times u+.
    list_write(unit_stdout, "### program error -1- (k3d_clustr)");
    stop_code(999);
}

void k3d_clustr_ke(double& u, double y, double nu, double k, double kappa, double cmu, double e,
                   const ProcessData& pd) {
    // uk = cmu^(1/4) sqrt(k), the friction velocity implied by k.
    const double uk = std::sqrt(std::sqrt(cmu) * k);
    const double b = y * e * uk / nu;
    if (b < 0.0) {
        list_write(unit_stdout, "### program error -1- (k3d_clustr)");
        k3d_m_abort(pd);
    }
    // b = 0 gives ln b = -inf and so ustar = 0; negative b has aborted above.
    const double lg = std::log(b);
    // ln b = 0 would give an infinite friction velocity: no stress instead, as in the kernels.
    const double ustar = lg == 0.0 ? 0.0 : std::sqrt(std::fabs(uk * u * kappa / lg));
    // The friction velocity takes the sign of u.
    u = u < 0.0 ? -ustar : ustar;
}

} // namespace ut
