// Timings of the most frequently called kernels on closed boxes of n^3 cells: the ghost-cell
// fill of a cell field and the advection operator (MUSCL, kappa = 1/3) of one scalar.
// Run: build/release/bench/bench_kernels
#include "boundary/base/k3d_bcg.hpp"
#include "boundary/bndcnd_table.hpp"
#include "transport/k3d_cladv.hpp"

#include <benchmark/benchmark.h>

#include <memory>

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
    ut::Array<double, 3> q(ut::extended_box(n, n, n, 2, 2, 2), 1.0);
    const std::array<int, 6> bcdom{};
    const ut::ProcessData pd;
    const ut::k3d_module_indcmm::ExchangeBoxes boxes;
    for (auto _ : state) {
        ut::k3d_bcg_scalar(n, n, n, 2, 2, 2, q.view(), bcdom, pd, boxes);
        benchmark::ClobberMemory();
    }
    state.counters["cells/s"] = benchmark::Counter(static_cast<double>(n) * n * n,
                                                   benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_GhostFillScalar)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond);

void BM_AdvectionMuscl(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const auto box = ut::extended_box(n, n, n, 2, 2, 2);
    ut::Array<int, 3> slit(box, 1);
    const auto g = grid_table(n);
    ut::Array<double, 4> flux(ut::extended_box(n, n, n, 2, 2, 2, 2), 0.5);
    ut::Array<double, 4> q(ut::extended_box(n, n, n, 2, 2, 2, 1), 300.0);
    ut::Array<double, 4> dqdt(ut::extended_box(n, n, n, 2, 2, 2, 1), 0.0);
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
        ut::k3d_cladv0(n, n, n, 2, 2, 2, 2, 1, 3, 1, slit.cview(), slit.cview(), slit.cview(),
                       1.0 / 3.0, g.cview(), g.cview(), g.cview(), flux.cview(), flux.cview(),
                       flux.cview(), q.cview(), dqdt.view(), *tb, work);
        benchmark::ClobberMemory();
    }
    state.counters["cells/s"] = benchmark::Counter(static_cast<double>(n) * n * n,
                                                   benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_AdvectionMuscl)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond);

} // namespace
