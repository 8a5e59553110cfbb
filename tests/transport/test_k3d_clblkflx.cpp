#include "transport/k3d_clblkflx.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {

// Cell widths per direction (anisotropic): x 1.0, y 2.0, z 0.5, so the face areas normal to
// x, y, z are 1.0, 0.5 and 2.0. Column 4 (node distance) differs from row to row so that the
// row used for each addition shows in the result.
constexpr std::array<double, 3> cell_width{1.0, 2.0, 0.5};
constexpr std::array<double, 3> face_area{1.0, 0.5, 2.0};
double node_distance(int d, int row) {
    return cell_width[d - 1] * (1.0 + 0.1 * (row + 2));
}

constexpr double out_start = 0.125;
constexpr std::array<double, 3> v_uniform{1.0, -2.0, 0.5};

// Fields of one call: every face open, fluxes zero, a uniform velocity and a result array
// that already holds a value, so that additions and untouched entries both show.
struct SurfaceBox {
    int mx, my, mz, ngx, ngy, ngz;
    std::array<ut::Array<double, 2>, 3> grd;
    std::array<ut::Array<double, 3>, 3> f;
    ut::Array<double, 4> v, out, snorm;
    ut::k3d_module_fv::FvData fv;
    std::array<int, 6> bcdom{0, 0, 0, 0, 0, 0};

    SurfaceBox(int nx, int ny, int nz)
        : mx(nx), my(ny), mz(nz), ngx(nx > 1 ? 2 : 0), ngy(ny > 1 ? 2 : 0), ngz(nz > 1 ? 2 : 0) {
        const std::array<int, 3> m{mx, my, mz};
        for (int d = 1; d <= 3; ++d) {
            auto& g = grd[d - 1];
            g.resize({ut::Extent{-1, m[d - 1] + 2}, ut::Extent{1, 4}}, 0.0);
            for (int row = -1; row <= m[d - 1] + 2; ++row) {
                g(row, 3) = cell_width[d - 1];
                g(row, 4) = node_distance(d, row);
            }
        }
        const auto cells = ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}.extended_box();
        for (auto& a : f) {
            a.resize(cells, 0.0);
        }
        fv.gmx.resize(cells, 1.0);
        fv.gmy.resize(cells, 1.0);
        fv.gmz.resize(cells, 1.0);
        const auto vectors = ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}.extended_box(3);
        v.resize(vectors, 0.0);
        for (int c = 1; c <= 3; ++c) {
            for (double& x : ut::component(v.view(), c).flat()) {
                x = v_uniform[c - 1];
            }
        }
        out.resize(vectors, out_start);
        snorm.resize(vectors, -7.0);
    }

    ut::Array<double, 3>& gm(int d) { return d == 1 ? fv.gmx : (d == 2 ? fv.gmy : fv.gmz); }

    void run() {
        ut::k3d_clblkflx(ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}, grd[0].cview(),
                         grd[1].cview(), grd[2].cview(), f[0].cview(), f[1].cview(), f[2].cview(),
                         v.cview(), out.view(), fv, snorm.view(), bcdom, ut::ProcessData{},
                         ut::k3d_module_indcmm::ExchangeBoxes{});
    }

    // Every entry of out equals out_start except those listed as (i, j, k, component, value).
    struct Expected {
        std::array<int, 4> at;
        double value;
    };
    void expect_out(const std::vector<Expected>& changed) const {
        for (int c = 1; c <= 3; ++c) {
            for (int k = 1 - ngz; k <= mz + ngz; ++k) {
                for (int j = 1 - ngy; j <= my + ngy; ++j) {
                    for (int i = 1 - ngx; i <= mx + ngx; ++i) {
                        double want = out_start;
                        for (const auto& e : changed) {
                            if (e.at == std::array<int, 4>{i, j, k, c}) {
                                want = e.value;
                            }
                        }
                        EXPECT_DOUBLE_EQ(out(i, j, k, c), want)
                            << "at " << i << ' ' << j << ' ' << k << " component " << c;
                    }
                }
            }
        }
    }
};

std::array<int, 3> unit_step(int d) {
    return {d == 1 ? 1 : 0, d == 2 ? 1 : 0, d == 3 ? 1 : 0};
}

// Tangential part along d of the uniform velocity at a cell of normal n.
double tangential(int d, const std::array<double, 3>& n) {
    const double vn = n[0] * v_uniform[0] + n[1] * v_uniform[1] + n[2] * v_uniform[2];
    return v_uniform[d - 1] - n[d - 1] * vn;
}

// With every face open nothing is transported, whatever the fluxes; the normal is zero in
// every cell, ghosts included. A closed face in a direction of one cell is left out with it.
TEST(SurfaceTransport, OpenFacesAddNothingOnEveryGridShape) {
    const std::array<std::array<int, 3>, 5> shapes{
        {{3, 2, 4}, {3, 1, 4}, {1, 3, 2}, {4, 3, 1}, {1, 1, 3}}};
    for (const auto& s : shapes) {
        SCOPED_TRACE(testing::Message() << s[0] << 'x' << s[1] << 'x' << s[2]);
        SurfaceBox b(s[0], s[1], s[2]);
        int n = 0;
        for (auto& a : b.f) {
            for (double& x : a.flat()) {
                x = (n++ % 3 == 0 ? -1.5 : 2.5);
            }
        }
        for (int d = 1; d <= 3; ++d) {
            if (s[d - 1] == 1) {
                b.gm(d).fill(0.0); // the face of a one-cell direction is never looked at
            }
        }
        b.run();
        b.expect_out({});
        for (double x : b.snorm.flat()) {
            EXPECT_EQ(x, 0.0);
        }
    }
}

// Cell P = 2 along d has its upper d face closed and its upper t face a quarter open; the
// flow leaves it through its lower d face. Only P qualifies: the mean face flux carries the
// tangential velocity of P into out at P-1 and P along d, each divided by the node distance
// of its row. The flux on the closed face is weighted out by its zero fraction.
TEST(SurfaceTransport, FlowLeavingAwayFromAClosedFace) {
    struct Case {
        int d, t;
        std::array<int, 3> shape;
    };
    const std::array<Case, 3> cases{{{1, 2, {3, 3, 1}}, {2, 3, {1, 3, 3}}, {3, 1, {3, 1, 3}}}};
    for (const auto& cs : cases) {
        SCOPED_TRACE(testing::Message() << "direction " << cs.d);
        SurfaceBox b(cs.shape[0], cs.shape[1], cs.shape[2]);
        const auto e = unit_step(cs.d);
        std::array<int, 3> p{1, 1, 1};
        p[cs.d - 1] = 2;
        b.gm(cs.d)(p[0], p[1], p[2]) = 0.0;
        b.gm(cs.t)(p[0], p[1], p[2]) = 0.25;
        b.f[cs.d - 1](p[0] - e[0], p[1] - e[1], p[2] - e[2]) = -3.0;
        b.f[cs.d - 1](p[0], p[1], p[2]) = 7.0;
        b.run();

        std::array<double, 3> n{0.0, 0.0, 0.0};
        n[cs.d - 1] = -face_area[cs.d - 1];
        n[cs.t - 1] = -0.75 * face_area[cs.t - 1];
        const double len = std::hypot(n[cs.d - 1], n[cs.t - 1]);
        for (int c = 1; c <= 3; ++c) {
            n[c - 1] /= len;
            EXPECT_DOUBLE_EQ(b.snorm(p[0], p[1], p[2], c), n[c - 1]);
        }
        const double r = 0.5 * 3.0 * tangential(cs.d, n);
        EXPECT_NE(r, 0.0);
        b.expect_out({{{p[0] - e[0], p[1] - e[1], p[2] - e[2], cs.d},
                       out_start + r / node_distance(cs.d, 1)},
                      {{p[0], p[1], p[2], cs.d}, out_start + r / node_distance(cs.d, 2)}});
    }
}

// The layer beyond the upper domain face takes part: with the top x face of cell 3 closed and
// the flux beyond it leaving outwards, the ghost cell 4 qualifies and uses its ghost-filled
// normal, the plain mirror of cell 3 at a face of code 0 and with its x component reversed
// at a symmetric face (code 2).
TEST(SurfaceTransport, GhostLayerUsesTheMirroredNormal) {
    for (const int code : {0, 2}) {
        SCOPED_TRACE(testing::Message() << "imaxbc " << code);
        SurfaceBox b(3, 2, 1);
        b.bcdom[1] = code;
        b.fv.gmx(3, 1, 1) = 0.0;
        b.fv.gmy(3, 1, 1) = 0.25;
        b.f[0](4, 1, 1) = 2.0;
        b.run();

        const double len = std::hypot(1.0, 0.375);
        const std::array<double, 3> n_ghost{(code == 2 ? 1.0 : -1.0) / len, -0.375 / len, 0.0};
        for (int c = 1; c <= 3; ++c) {
            EXPECT_DOUBLE_EQ(b.snorm(4, 1, 1, c), n_ghost[c - 1]);
        }
        const double r = 0.5 * 2.0 * tangential(1, n_ghost);
        b.expect_out({{{3, 1, 1, 1}, out_start + r / node_distance(1, 3)},
                      {{4, 1, 1, 1}, out_start + r / node_distance(1, 4)}});
    }
}

} // namespace
