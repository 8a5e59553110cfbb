#include "run/k3d_out_monitor.hpp"

#include "common/block_extents.hpp"
#include "common/edit_format.hpp"
#include "common/listout.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <string_view>

namespace ut {

namespace {

// Values each process hands to the others: qmax, tmax, tmin, mutmax, and k, epsilon and the
// squared speed at the cell of mutmax; and the cells of the four extremes.
constexpr int n_gathered_reals = 7;
constexpr int n_gathered_cells = 12;

// Starting values of the search; every fluid cell beats them.
constexpr double q_start = -1.0;
constexpr double mut_start = -1.0;
constexpr double tmax_start = -1.0;
constexpr double tmin_start = 1.0e16;

void size_work(MonitorData& md, int mx, int my, int mz, int nprocs) {
    const std::array<Extent, 3> interior{Extent{1, mx}, Extent{1, my}, Extent{1, mz}};
    if (md.uc.extent(0) != mx || md.uc.extent(1) != my || md.uc.extent(2) != mz ||
        md.uc.size() == 0) {
        md.uc.resize(interior, 0.0);
        md.vc.resize(interior, 0.0);
        md.wc.resize(interior, 0.0);
    }
    const auto np = static_cast<std::size_t>(std::max(nprocs, 1));
    if (md.gathered_reals.size() != np * n_gathered_reals) {
        md.gathered_reals.assign(np * n_gathered_reals, 0.0);
        md.gathered_cells.assign(np * n_gathered_cells, 0);
    }
}

// Open-area-weighted mean of the mass fluxes of the lower face `flo` and the upper face `fhi`
// of a cell, divided by its density. A cell whose two faces are both closed has no flow in
// that direction: the denominator held at 1e-20 keeps the 0/0 away and gives 0.
double face_mean_velocity(double glo, double flo, double ghi, double fhi, double rho) {
    return (glo * flo + ghi * fhi) / rho / std::max(1.0e-20, glo + ghi);
}

// face_mean_velocity along a row of n cells; out shares no storage with the inputs.
void face_mean_velocity_row(int n, const double* glo, const double* flo, const double* ghi,
                            const double* fhi, const double* rho, double* __restrict out) {
    for (int i = 0; i < n; ++i) {
        out[i] = face_mean_velocity(glo[i], flo[i], ghi[i], fhi[i], rho[i]);
    }
}

// Whether `v` takes the place of the extreme `held`: a value beyond it (strictly, so of equal
// values the first stays), or a value that is not a number where none is held yet, so that a
// NaN shows in the monitor, at its first cell, rather than being passed over by every
// comparison.
bool beyond_max(double v, double held) {
    return v > held || (std::isnan(v) && !std::isnan(held));
}
bool beyond_min(double v, double held) {
    return v < held || (std::isnan(v) && !std::isnan(held));
}

} // namespace

void k3d_out_monitor(MonitorData& md, BlockExtents blk, View<const int, 3> iobs,
                     View<const double, 4> r, View<const double, 3> t, View<const double, 3> ru,
                     View<const double, 3> rv, View<const double, 3> rw, View<const double, 4> ak,
                     View<const double, 3> rmut, View<const double, 3> gmx,
                     View<const double, 3> gmy, View<const double, 3> gmz, const ProcessData& pd,
                     const LogUnits& log) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    size_work(md, mx, my, mz, pd.nprocs);

    // In a direction without ghost layers the lower face of cell 1 is not stored: both terms
    // then use the upper face.
    const int sx = std::min(1, ngx);
    const int sy = std::min(1, ngy);
    const int sz = std::min(1, ngz);
    if (mx >= 1) {
        const View<double, 3> uc = md.uc.view();
        const View<double, 3> vc = md.vc.view();
        const View<double, 3> wc = md.wc.view();
        for (int k = 1; k <= mz; ++k) {
            for (int j = 1; j <= my; ++j) {
                const double* rho = r.ptr(1, j, k, 1);
                face_mean_velocity_row(mx, gmx.ptr(1 - sx, j, k), ru.ptr(1 - sx, j, k),
                                       gmx.ptr(1, j, k), ru.ptr(1, j, k), rho, uc.ptr(1, j, k));
                face_mean_velocity_row(mx, gmy.ptr(1, j - sy, k), rv.ptr(1, j - sy, k),
                                       gmy.ptr(1, j, k), rv.ptr(1, j, k), rho, vc.ptr(1, j, k));
                face_mean_velocity_row(mx, gmz.ptr(1, j, k - sz), rw.ptr(1, j, k - sz),
                                       gmz.ptr(1, j, k), rw.ptr(1, j, k), rho, wc.ptr(1, j, k));
            }
        }
    }

    // The four extremes of this process over its fluid cells; strict comparisons, so of equal
    // values the first cell in the order k, j, i is kept; the first NaN holds its place.
    MonitorExtreme qmax{q_start, {}};
    MonitorExtreme mutmax{mut_start, {}};
    MonitorExtreme tmax{tmax_start, {}};
    MonitorExtreme tmin{tmin_start, {}};
    double akmut = 0.0;
    double aemut = 0.0;
    double qmut = 0.0;
    // Without an eddy viscosity (empty rmut) it is 0.
    const bool eddy = rmut.size() > 0;
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                if (iobs(i, j, k) < 1) {
                    continue;
                }
                const std::array<int, 3> cell{pd.ista + i - 1, pd.jsta + j - 1, pd.ksta + k - 1};
                const double u = md.uc(i, j, k);
                const double v = md.vc(i, j, k);
                const double w = md.wc(i, j, k);
                const double q = u * u + v * v + w * w;
                if (beyond_max(q, qmax.value)) {
                    qmax = {q, cell};
                }
                const double mut = eddy ? rmut(i, j, k) : 0.0;
                if (beyond_max(mut, mutmax.value)) {
                    mutmax = {mut, cell};
                    akmut = ak(i, j, k, 1);
                    aemut = ak(i, j, k, 2);
                    qmut = q;
                }
                if (beyond_max(t(i, j, k), tmax.value)) {
                    tmax = {t(i, j, k), cell};
                }
                if (beyond_min(t(i, j, k), tmin.value)) {
                    tmin = {t(i, j, k), cell};
                }
            }
        }
    }

    // Extremes of all processes, visited in rank order from the same starting values: of equal
    // values the lowest process keeps its cell. With one process the local results stand.
    const std::array<double, n_gathered_reals> my_reals{
        qmax.value, tmax.value, tmin.value, mutmax.value, akmut, aemut, qmut};
    std::array<int, n_gathered_cells> my_cells{};
    const std::array<const MonitorExtreme*, 4> order{&qmax, &tmax, &tmin, &mutmax};
    for (std::size_t e = 0; e < order.size(); ++e) {
        for (std::size_t d = 0; d < 3; ++d) {
            my_cells[3 * e + d] = order[e]->cell[d];
        }
    }
    k3d_m_gathr(pd, n_gathered_reals, n_gathered_reals, std::span<const double>(my_reals),
                std::span<double>(md.gathered_reals));
    k3d_m_gathi(pd, n_gathered_cells, n_gathered_cells, std::span<const int>(my_cells),
                std::span<int>(md.gathered_cells));

    md.qmax = {q_start, {}};
    md.tmax = {tmax_start, {}};
    md.tmin = {tmin_start, {}};
    md.mutmax = {mut_start, {}};
    md.akmut = 0.0;
    md.aemut = 0.0;
    md.qmut = 0.0;
    const int nproc = std::max(pd.nprocs, 1);
    for (int p = 0; p < nproc; ++p) {
        const double* vals =
            md.gathered_reals.data() + static_cast<std::size_t>(p) * n_gathered_reals;
        const int* cells =
            md.gathered_cells.data() + static_cast<std::size_t>(p) * n_gathered_cells;
        const auto cell_of = [cells](int e) {
            return std::array<int, 3>{cells[3 * e], cells[3 * e + 1], cells[3 * e + 2]};
        };
        if (beyond_max(vals[0], md.qmax.value)) {
            md.qmax = {vals[0], cell_of(0)};
        }
        if (beyond_max(vals[1], md.tmax.value)) {
            md.tmax = {vals[1], cell_of(1)};
        }
        if (beyond_min(vals[2], md.tmin.value)) {
            md.tmin = {vals[2], cell_of(2)};
        }
        if (beyond_max(vals[3], md.mutmax.value)) {
            md.mutmax = {vals[3], cell_of(3)};
            md.akmut = vals[4];
            md.aemut = vals[5];
            md.qmut = vals[6];
        }
    }

    // Without a single fluid cell the squared speeds keep their starting value -1; the
    // speed is then written as 0 rather than the root of a negative number.
    const auto speed = [](double q) { return std::sqrt(std::max(q, 0.0)); };
    const auto extreme_line = [&log](std::string_view text, double value,
                                     const std::array<int, 3>& cell) {
        write_text(log.iunlog,
                   format_line("(a,1p,e25.17,3i10)", {text, value, cell[0], cell[1], cell[2]}));
    };
    extreme_line("max. vel.  =", speed(md.qmax.value), md.qmax.cell);
    extreme_line("max. temp. =", md.tmax.value, md.tmax.cell);
    extreme_line("min. temp. =", md.tmin.value, md.tmin.cell);
    extreme_line("max. mut   =", md.mutmax.value, md.mutmax.cell);
    write_text(log.iunlog,
               format_line("(a,1p,3e25.17)", {" k & e & v =", md.akmut, md.aemut, speed(md.qmut)}));
}

} // namespace ut
