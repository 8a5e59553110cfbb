#include "boundary/k3d_bcr_wallstress.hpp"

#include "boundary/base/region_faces.hpp"
#include "common/block_extents.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace ut {

double loglaw_wall_stress(double sigma, double rho, double amu, double k, double y, double uc,
                          double umag, const KeConstants& ke) {
    const double e_log = std::exp(ke.vkappa * ke.logb);
    // A slightly negative k left by the turbulence step would give no real velocity scale.
    const double uk = std::sqrt(std::max(k, 0.0) * std::sqrt(ke.cmu));
    const double arg = e_log * y * rho * uk / amu;
    // The log law has no meaning where E*y+ falls to e or below (the viscous sublayer): there
    // L would pass through 0 and the stress grow without bound. L is held at its floor, which
    // keeps it positive and finite; a vanishing k (arg 0) or a 0/0 from a vanishing viscosity
    // lands on the floor too, so that no infinity or NaN enters the stress.
    const double l = (arg > std::exp(loglaw_min_log)) ? std::log(arg) : loglaw_min_log;
    const double ustar = std::sqrt(std::fabs(ke.vkappa * uk * umag / l));
    const double g = ustar / (umag + 1.0e-20);
    const double gu = g * uc;
    return sigma * rho * std::fabs(gu) * gu;
}

void k3d_bcr_wallstress(BlockExtents blk, View<const double, 2> xgrd, View<const double, 2> ygrd,
                        View<const double, 2> zgrd, View<const double, 3> mue,
                        View<const double, 3> amu, View<const double, 3> r,
                        View<const double, 3> uf, View<const double, 3> vf,
                        View<const double, 3> wf, View<const double, 3> k, View<double, 4> wstr,
                        int d, const BoundaryTable& tb, const KeConstants& ke) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    std::fill(wstr.flat().begin(), wstr.flat().end(), 0.0);
    if (d < 1 || d > 3) {
        return;
    }
    const int a = d - 1;
    const std::array<int, 3> ng{ngx, ngy, ngz};
    const std::array<int, 3> m{mx, my, mz};
    if (ng[a] <= 0) {
        return;
    }
    const std::array<View<const double, 2>, 3> grid{xgrd, ygrd, zgrd};
    const std::array<View<const double, 3>, 3> vel{uf, vf, wf};
    // The two tangential directions of d, in axis order.
    std::array<int, 2> tang{};
    for (int e = 0, t = 0; e < 3; ++e) {
        if (e != a) {
            tang[t++] = e;
        }
    }
    // Lower face of a cell along e: the face below it, or in a direction of one cell (no
    // ghost layers, no face 0) the cell's only face.
    std::array<int, 3> lower_shift{};
    std::array<int, 3> first{};
    std::array<int, 3> last{};
    for (int e = 0; e < 3; ++e) {
        lower_shift[e] = std::min(1, ng[e]);
        first[e] = 1 - ng[e];
        last[e] = m[e] + ng[e];
    }

    for (int b = 1; b <= tb.nbnd; ++b) {
        const int type = tangential_type(tb.kndbnd(2, b));
        walk_region_faces(tb, b, d, ng[a], [&](const RegionFace& rf) {
            // A box that reaches past the ghost layers is cut at them, so that no entry
            // outside the fields is read or written.
            if (rf.face < first[a] || rf.face > last[a] || rf.cell < first[a] ||
                rf.cell > last[a]) {
                return;
            }
            const int slot = rf.side > 0 ? 2 : 1;
            const double sigma = rf.side > 0 ? 1.0 : -1.0;
            const double width = grid[a](rf.cell, 3);
            std::array<int, 3> lo{};
            std::array<int, 3> hi{};
            for (int e = 0; e < 3; ++e) {
                // Across the face a cell needs its lower face too.
                lo[e] = std::max(rf.lo[e], first[e] + lower_shift[e]);
                hi[e] = std::min(rf.hi[e], last[e]);
            }
            lo[a] = rf.cell;
            hi[a] = rf.cell;
            for (int kk = lo[2]; kk <= hi[2]; ++kk) {
                for (int jj = lo[1]; jj <= hi[1]; ++jj) {
                    for (int ii = lo[0]; ii <= hi[0]; ++ii) {
                        std::array<int, 3> face{ii, jj, kk};
                        face[a] = rf.face;
                        double u1 = 0.0;
                        double u2 = 0.0;
                        if (type == 1 || type == 3) {
                            std::array<double, 2> rel{};
                            for (int t = 0; t < 2; ++t) {
                                const int e = tang[t];
                                std::array<int, 3> below{ii, jj, kk};
                                below[e] -= lower_shift[e];
                                rel[t] = 0.5 * (vel[e](below[0], below[1], below[2]) +
                                                vel[e](ii, jj, kk)) -
                                         tb.vbnd(e + 1, b);
                            }
                            if (type == 1) {
                                const double c = 2.0 * sigma * mue(ii, jj, kk) / width;
                                u1 = c * rel[0];
                                u2 = c * rel[1];
                            } else {
                                const double umag = std::sqrt(rel[0] * rel[0] + rel[1] * rel[1]);
                                const double y = 0.5 * width;
                                const double rho = r(ii, jj, kk);
                                const double mu = amu(ii, jj, kk);
                                const double kc = k(ii, jj, kk);
                                u1 = loglaw_wall_stress(sigma, rho, mu, kc, y, rel[0], umag, ke);
                                u2 = loglaw_wall_stress(sigma, rho, mu, kc, y, rel[1], umag, ke);
                            }
                        }
                        wstr(face[0], face[1], face[2], wallstress_component(slot, 1)) = u1;
                        wstr(face[0], face[1], face[2], wallstress_component(slot, 2)) = u2;
                        wstr(face[0], face[1], face[2], wallstress_component(slot, 3)) = 1.0;
                    }
                }
            }
        });
    }
}

} // namespace ut
