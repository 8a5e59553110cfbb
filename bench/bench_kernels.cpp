// Timings of the most frequently called kernels on closed boxes: the ghost-cell fill of a cell
// field and the advection operator (MUSCL, kappa = 1/3) of one scalar on n^3 cells, and the
// preconditioned conjugate-gradient pressure solve on a two-dimensional cavity and two boxes.
// Run: build/release/bench/bench_kernels
#include "boundary/base/bndcnd_table.hpp"
#include "boundary/base/k3d_bcg.hpp"
#include "pressure/k3d_iccg.hpp"
#include "pressure/poisson_fixture.hpp"
#include "transport/k3d_cladv.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace {

ut::Array<double, 2> grid_table(int n) {
    ut::Array<double, 2> g({ut::Extent{-1, n + 2}, ut::Extent{1, 4}}, 1.0);
    for (int i = -1; i <= n + 2; ++i) {
        g(i, 1) = i;
        g(i, 2) = i - 0.5;
    }
    return g;
}

void BM_GhostFillScalar(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const ut::BlockExtents blk{n, n, n, 2, 2, 2};
    ut::Array<double, 3> q(blk.extended_box(), 1.0);
    const std::array<int, 6> bcdom{};
    const ut::ProcessData pd;
    const ut::k3d_module_indcmm::ExchangeBoxes boxes;
    for (auto _ : state) {
        ut::k3d_bcg_scalar(blk, q.view(), bcdom, pd, boxes);
        benchmark::ClobberMemory();
    }
    state.counters["cells/s"] = benchmark::Counter(static_cast<double>(n) * n * n,
                                                   benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_GhostFillScalar)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond);

void BM_AdvectionMuscl(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const ut::BlockExtents blk{n, n, n, 2, 2, 2};
    const auto box = blk.extended_box();
    ut::Array<int, 3> slit(box, 1);
    const auto g = grid_table(n);
    ut::Array<double, 4> flux(blk.extended_box(2), 0.5);
    ut::Array<double, 4> q(blk.extended_box(1), 300.0);
    ut::Array<double, 4> dqdt(blk.extended_box(1), 0.0);
    for (int k = 1; k <= n; ++k) {
        for (int j = 1; j <= n; ++j) {
            for (int i = 1; i <= n; ++i) {
                q(i, j, k, 1) = 300.0 + ((i + 2 * j + 3 * k) % 7);
            }
        }
    }
    auto tb = std::make_unique<ut::BoundaryTable>();
    ut::AdvectionWork work;
    for (auto _ : state) {
        ut::k3d_cladv0(blk, 2, 1, 3, 1, slit.cview(), slit.cview(), slit.cview(), 1.0 / 3.0,
                       g.cview(), g.cview(), g.cview(), flux.cview(), flux.cview(), flux.cview(),
                       q.cview(), dqdt.view(), *tb, work);
        benchmark::ClobberMemory();
    }
    state.counters["cells/s"] = benchmark::Counter(static_cast<double>(n) * n * n,
                                                   benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_AdvectionMuscl)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond);

// The pressure solve of a closed box of mx x my x mz fluid cells on a uniform grid: zero-flux
// walls, the row of cell (1,1,1) an identity row as at the pressure fix point, a smooth
// source of zero mean, relative tolerance 1e-8 and the root-mean-square norm over the fluid
// cells, as the pressure-correction step calls it, with the plain factor (gsfcg = 0) of the
// sample cases. Boxes: a two-dimensional cavity of 128 x 1 x 128 cells, 64^3 and 128^3.
// Counter cell_iterations/s: fluid cells times conjugate-gradient iterations per second.
//
// Memory traffic per cell and iteration (8-byte values, a written line counted twice when it
// is not read first, the neighbours' values taken from the caches):
//   p = z + beta p fused with q = A p and (q, p): reads z (in q), p and the link
//   planes 2, 3, 4, writes p and q                                                 56 B
//   x += alpha p, r -= alpha q with the norm of r: reads p, q, x, r, writes x, r   48 B
//   forward sweep: reads r, planes 1-4, writes z (in q)                            56 B
//   backward sweep: reads planes 1-4, r, z, writes z and the product z r           72 B
//   preconditioned inner product: reads where each list position's product sits
//   (4 B) and the products                                                         12 B
// 244 bytes per cell-iteration in a 3-D box without periodic y (plane 5 is zero and not
// read); a periodic-y box reads plane 5 three times more (268 B); a grid of one cell in y
// reads neither plane 3 nor plane 5 (220 B). The bandwidth bound is the triad bandwidth of
// the machine over these bytes. Where the sweeps run over skewed blocks of lines (the closed
// boxes here, with 512-bit vectors), z and r stay in the blocks: the same bytes, except that
// the direction update reads z there and writes q without reading it first (8 B more) and the
// inner product takes the products without their places (4 B less): 248 B. There x += alpha p
// moves from r's update to the sum of the products, which leaves memory idle (the same bytes).
void BM_IccgPressureSolve(benchmark::State& state) {
    const int mx = static_cast<int>(state.range(0));
    const int my = static_cast<int>(state.range(1));
    const int mz = static_cast<int>(state.range(2));
    uttest::PoissonSetup setup;
    setup.mx = mx;
    setup.my = my;
    setup.mz = mz;
    setup.base = {1.0, 1.0, 1.0};
    setup.fix = {1, 1, 1};
    const uttest::PoissonProblem pb = uttest::make_poisson(setup);
    const ut::SolverBox& b = pb.box;
    ut::Array<double, 4> aprs = pb.aprs;
    ut::Array<double, 3> dscl(b.box(), 0.0);
    ut::IccgWork work;
    work.create(b, pb.lhypln.cview(), pb.icelhp.cview());
    const ut::ProcessData pd;
    const ut::k3d_module_dc1::CellLists dc1;
    int ierr = 0;
    ut::k3d_iccg_pre(mx, my, mz, aprs.view(), dscl.view(), pb.lhypln.cview(), pb.icelhp.cview(),
                     0.0, work, pd, dc1, {}, ierr);
    if (ierr != 0) {
        state.SkipWithError("the incomplete factor has a pivot <= 0");
        return;
    }

    ut::Array<double, 1> rhs(b.rows(), 0.0);
    const double hx = std::numbers::pi / mx;
    const double hy = std::numbers::pi / my;
    const double hz = std::numbers::pi / mz;
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                const double source = std::cos(hx * (i - 0.5)) +
                                      std::cos(hy * (j - 0.5)) * std::cos(2.0 * hz * (k - 0.5));
                rhs(b.row(i, j, k)) = (i == 1 && j == 1 && k == 1) ? 0.0 : dscl(i, j, k) * source;
            }
        }
    }
    ut::Array<double, 1> x(b.rows(), 0.0);
    const ut::Array<int, 1> lstrcv({ut::Extent{1, 1}}, 0);
    const double cells = static_cast<double>(mx) * my * mz;
    int iterations = 0;
    double rel_err = 0.0;
    for (auto _ : state) {
        std::copy(rhs.flat().begin(), rhs.flat().end(), x.flat().begin());
        double abs_tol = 0.0;
        double rel_tol = 1.0e-8;
        int iter = 10000;
        int icode = 0;
        ut::k3d_iccg(b.n, b.m, b.s2, b.s3, b.s4, b.s5, ut::as_rows(aprs.cview(), b), x.view(),
                     abs_tol, rel_tol, cells, iter, icode, mx + my + mz, mx * my * mz,
                     pb.lhypln.cview(), pb.icelhp.cview(), 1, 0, lstrcv.cview(), work, pd, dc1);
        if (icode != 0) {
            state.SkipWithError("the pressure solve did not converge");
            break;
        }
        iterations = iter;
        rel_err = rel_tol;
        benchmark::ClobberMemory();
    }
    state.counters["cg_iterations"] = iterations;
    state.counters["rel_error"] = rel_err;
    state.counters["cell_iterations/s"] =
        benchmark::Counter(cells * iterations, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_IccgPressureSolve)
    ->ArgNames({"mx", "my", "mz"})
    ->Args({128, 1, 128})
    ->Args({64, 64, 64})
    ->Args({128, 128, 128})
    ->Unit(benchmark::kMillisecond);

} // namespace
