/*
 * Computes the shear production of turbulence energy by evaluating the stresses on cell faces and
 * forming, per cell, the work of those stresses minus the cell velocity times their differences.
 * The edge shear rates are built first for the whole block. Each direction with ghost cells then
 * reuses the tau and work buffers of CldspfWork for its faces and adds its cell balance into gs,
 * so gs is cleared once before the direction loop. CldspfWork::create must have sized the buffers
 * for the same block.
 */
#include "turbulence/k3d_cldspf.hpp"

#include "turbulence/velocity_fields.hpp"

#include <algorithm>
#include <array>

namespace ut {

namespace {

// Columns of the grid tables: the cell width, and the spacing between positions f and f+1 used for
// differences across a face.
constexpr int width_column = 3;
constexpr int centre_distance_column = 4;

// Width-weighted face value between cells a (width da) and b (width db).
double face_value(double xa, double xb, double da, double db) {
    // Example: xa = 1, xb = 3, da = 1, db = 3 gives (3 + 3) / 4 = 1.5, nearer xa because the
    // narrower cell a gets the larger weight.
    return (xa * db + xb * da) / (da + db);
}

// Component of the symmetric stress (n, c), directions 0..2, in the order xx, xy, xz, yy,
// yz, zz (1..6).
int stress_component(int n, int c) {
    // The table is symmetric, so (n, c) and (c, n) share a component; for example n = 0, c = 2
    // gives 3, the xz component.
    static constexpr std::array<std::array<int, 3>, 3> table{{{1, 2, 3}, {2, 4, 5}, {3, 5, 6}}};
    return table[static_cast<std::size_t>(n)][static_cast<std::size_t>(c)];
}

} // namespace

void CldspfWork::create(BlockExtents blk) {
    const std::array<Extent, 3> edges{Extent{0, blk.mx + 1}, Extent{0, blk.my + 1},
                                      Extent{0, blk.mz + 1}};
    sxy.resize(edges, 0.0);
    syz.resize(edges, 0.0);
    szx.resize(edges, 0.0);
    // tau and work are overwritten for each direction, so one pair of buffers serves all three
    // directions.
    tau.resize(blk.extended_box(3), 0.0);
    work.resize(blk.extended_box(3), 0.0);
}

void k3d_cldspf(BlockExtents blk, View<const double, 2> xgrd, View<const double, 2> ygrd,
                View<const double, 2> zgrd, View<const double, 3> r, View<const double, 3> u,
                View<const double, 3> v, View<const double, 3> w, View<const double, 4> uc,
                View<const double, 3> rmut, View<const double, 4> ak, View<double, 3> gs,
                const k3d_module_fv::FvData& fv, const k3d_module_slits::SlitsData& slits,
                View<const double, 4> snlk, CldspfWork& work, DebugSwitches dbg) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    const auto gmx = fv.gmx.cview();
    const auto gmy = fv.gmy.cview();
    const auto gmz = fv.gmz.cview();
    auto& sxy = work.sxy;
    auto& syz = work.syz;
    auto& szx = work.szx;

    // 1. Edge shear rates.
    sxy.fill(0.0);
    syz.fill(0.0);
    szx.fill(0.0);
    // The xy rate reads u at j = 0 and v at i = 0, which are ghost positions, so it needs ghost
    // cells in both x and y; otherwise the array keeps the zeros just filled.
    if (ngx > 0 && ngy > 0) {
        for (int k = 1; k <= mz; ++k) {
            for (int j = 0; j <= my; ++j) {
                for (int i = 0; i <= mx; ++i) {
                    // sxy(i, j, k) lies on the edge between cells i, i+1 and j, j+1: the u
                    // difference is taken across y and the v difference across x.
                    sxy(i, j, k) =
                        open_factor(gmx(i, j, k), gmx(i, j + 1, k)) *
                            (u(i, j + 1, k) - u(i, j, k)) / ygrd(j, centre_distance_column) +
                        open_factor(gmy(i, j, k), gmy(i + 1, j, k)) *
                            (v(i + 1, j, k) - v(i, j, k)) / xgrd(i, centre_distance_column);
                }
            }
        }
    }
    if (ngy > 0 && ngz > 0) {
        for (int k = 0; k <= mz; ++k) {
            for (int j = 0; j <= my; ++j) {
                for (int i = 1; i <= mx; ++i) {
                    syz(i, j, k) =
                        open_factor(gmy(i, j, k), gmy(i, j, k + 1)) *
                            (v(i, j, k + 1) - v(i, j, k)) / zgrd(k, centre_distance_column) +
                        open_factor(gmz(i, j, k), gmz(i, j + 1, k)) *
                            (w(i, j + 1, k) - w(i, j, k)) / ygrd(j, centre_distance_column);
                }
            }
        }
    }
    if (ngz > 0 && ngx > 0) {
        for (int k = 0; k <= mz; ++k) {
            for (int j = 1; j <= my; ++j) {
                for (int i = 0; i <= mx; ++i) {
                    szx(i, j, k) =
                        open_factor(gmz(i, j, k), gmz(i + 1, j, k)) *
                            (w(i + 1, j, k) - w(i, j, k)) / xgrd(i, centre_distance_column) +
                        open_factor(gmx(i, j, k), gmx(i, j, k + 1)) *
                            (u(i, j, k + 1) - u(i, j, k)) / zgrd(k, centre_distance_column);
                }
            }
        }
    }

    // 3. Cleared production.
    std::fill(gs.flat().begin(), gs.flat().end(), 0.0);

    // 4. Face stresses and work fluxes per direction, then their balance per cell.
    const std::array<int, 3> m{mx, my, mz};
    const std::array<int, 3> ng{ngx, ngy, ngz};
    const std::array<View<const double, 2>, 3> grid{xgrd, ygrd, zgrd};
    const std::array<View<const double, 3>, 3> vel{u, v, w};
    const std::array<View<const int, 3>, 3> slit{slits.islt.cview(), slits.jslt.cview(),
                                                 slits.kslt.cview()};
    // Edge array of the plane (n, c), n != c.
    const auto edge = [&](int n, int c) -> const Array<double, 3>& {
        // The plane is unordered, so edge(0, 2) and edge(2, 0) both give szx; any pair other than
        // xy or yz falls through to szx.
        const int lo = std::min(n, c);
        const int hi = std::max(n, c);
        if (lo == 0 && hi == 1) {
            return sxy;
        }
        if (lo == 1 && hi == 2) {
            return syz;
        }
        return szx;
    };
    auto& tau = work.tau;
    auto& flux = work.work;
    for (int n = 0; n < 3; ++n) {
        // A direction without ghost cells computes no faces and adds nothing to gs.
        if (ng[n] <= 0) {
            continue;
        }
        // off is the unit step along n, so (ib, jb, kb) is the neighbour across the face, and lo
        // starts at 0 only along n, covering faces 0..m there.
        const std::array<int, 3> off{n == 0 ? 1 : 0, n == 1 ? 1 : 0, n == 2 ? 1 : 0};
        const auto g = grid[n];
        const std::array<int, 3> lo{1 - off[0], 1 - off[1], 1 - off[2]};
        for (int k = lo[2]; k <= m[2]; ++k) {
            for (int j = lo[1]; j <= m[1]; ++j) {
                for (int i = lo[0]; i <= m[0]; ++i) {
                    const std::array<int, 3> p{i, j, k};
                    const int f = p[n];
                    const int ib = i + off[0];
                    const int jb = j + off[1];
                    const int kb = k + off[2];
                    const double da = g(f, width_column);
                    const double db = g(f + 1, width_column);
                    // s multiplies mu_f as well as the k and snlk terms, so a face with s = 0 gets
                    // zero stress and zero work flux.
                    const double s = slit[n](i, j, k);
                    const double mu_f = s * face_value(rmut(i, j, k), rmut(ib, jb, kb), da, db);
                    const double ra = r(i, j, k);
                    const double rb = r(ib, jb, kb);
                    for (int c = 0; c < 3; ++c) {
                        double lin = 0.0;
                        if (c == n) {
                            lin =
                                2.0 * mu_f * (uc(ib, jb, kb, n + 1) - uc(i, j, k, n + 1)) /
                                    g(f, centre_distance_column) -
                                (2.0 / 3.0) * s *
                                    face_value(ra * ak(i, j, k, 1), rb * ak(ib, jb, kb, 1), da, db);
                        } else {
                            const auto& e = edge(n, c);
                            // q steps back one position along c, so the tangential stress is the
                            // mean of the edge rates on the face's two bounding edges in direction
                            // c.
                            std::array<int, 3> q = p;
                            --q[c];
                            lin = mu_f * (e(q[0], q[1], q[2]) + e(i, j, k)) / 2.0;
                        }
                        const int sc = stress_component(n, c);
                        const double t = lin - s * face_value(ra * snlk(i, j, k, sc),
                                                              rb * snlk(ib, jb, kb, sc), da, db);
                        // A nonlinear part that reverses the eddy-viscosity stress leaves none.
                        const double tc = lin * t < 0.0 ? 0.0 : t;
                        // The face-normal velocity is the staggered velocity itself; the
                        // tangential ones are interpolated from the cell velocities.
                        const double vf =
                            c == n ? vel[n](i, j, k)
                                   : face_value(uc(i, j, k, c + 1), uc(ib, jb, kb, c + 1), da, db);
                        tau(i, j, k, c + 1) = tc;
                        flux(i, j, k, c + 1) = tc * vf;
                    }
                }
            }
        }
        // The balance reads the face below (ia) and the face above (i) each interior cell, which
        // is why the face loop started at 0 along n.
        for (int k = 1; k <= mz; ++k) {
            for (int j = 1; j <= my; ++j) {
                for (int i = 1; i <= mx; ++i) {
                    const int ia = i - off[0];
                    const int ja = j - off[1];
                    const int ka = k - off[2];
                    double work_sum = 0.0;
                    double stress_sum = 0.0;
                    for (int c = 1; c <= 3; ++c) {
                        work_sum += flux(i, j, k, c) - flux(ia, ja, ka, c);
                        stress_sum += uc(i, j, k, c) * (tau(i, j, k, c) - tau(ia, ja, ka, c));
                    }
                    const std::array<int, 3> p{i, j, k};
                    // Dividing by the cell width along n turns the differences of per-area face
                    // values into a rate per volume; the contributions of the three directions
                    // accumulate in gs.
                    gs(i, j, k) += (work_sum - stress_sum) / grid[n](p[n], width_column);
                }
            }
        }
    }
    // Switch 23 lists gs after all directions have been summed.
    if (dbg.on(23)) {
        prt_array_real(dbg.at(), "gs/k3d_cldspf", blk, gs);
    }
}

} // namespace ut
