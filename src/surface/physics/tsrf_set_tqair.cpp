#include "surface/physics/tsrf_set_tqair.hpp"

#include "canopy/core/refined_cell.hpp"
#include "common/listout.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace ut {

namespace {

using tsrf_module_patch::PatchTable;

void set_air(View<double, 2> air, int col, double p, double t, double q, double u) {
    air(1, col) = p;
    air(2, col) = t;
    air(3, col) = q;
    air(4, col) = u;
}

void set_defaults(View<double, 2> air) {
    for (int c = air.lbound(1); c <= air.ubound(1); ++c) {
        set_air(air, c, default_air_pressure, default_air_temperature, 0.0, 0.0);
    }
}

// Momentum and open fraction of the lower face of cell `c` along the direction `dir` of the
// fields: a direction of one cell has no ghost layer and so no face below its cell, which is
// taken as closed.
struct Face {
    double m, g;
};
Face lower_face(View<const double, 3> m, View<const double, 3> g, int i, int j, int k, int dir) {
    const int c = dir == 0 ? i : (dir == 1 ? j : k);
    if (c - 1 < m.lbound(static_cast<std::size_t>(dir))) {
        return {0.0, 0.0};
    }
    if (dir == 0) {
        return {m(i - 1, j, k), g(i - 1, j, k)};
    }
    if (dir == 1) {
        return {m(i, j - 1, k), g(i, j - 1, k)};
    }
    return {m(i, j, k - 1), g(i, j, k - 1)};
}

// Wind speed of every interior cell from the face momenta weighted by the open fractions.
void cell_wind(int mx, int my, int mz, const FlowAirFields& f, Array<double, 3>& wind) {
    if (wind.size() == 0 || wind.ubound(0) != mx || wind.ubound(1) != my || wind.ubound(2) != mz) {
        wind.resize({Extent{1, mx}, Extent{1, my}, Extent{1, mz}}, 0.0);
    }
    // Two closed faces give no velocity: the floor keeps the weight defined.
    auto mean = [](Face lo, double m1, double g1, double rho) {
        return (lo.m * lo.g + m1 * g1) / (std::max(lo.g + g1, 1e-20) * rho);
    };
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                const double rho = f.r(i, j, k);
                const double u =
                    mean(lower_face(f.ru, f.gmx, i, j, k, 0), f.ru(i, j, k), f.gmx(i, j, k), rho);
                const double v =
                    mean(lower_face(f.rv, f.gmy, i, j, k, 1), f.rv(i, j, k), f.gmy(i, j, k), rho);
                const double w =
                    mean(lower_face(f.rw, f.gmz, i, j, k, 2), f.rw(i, j, k), f.gmz(i, j, k), rho);
                wind(i, j, k) = std::sqrt(u * u + v * v + w * w);
            }
        }
    }
}

// Crown means of the trees (flow mode, canopy on): the sums of this block's cells of every
// crown box, summed over the processes that hold cells of the tree. False after the report of
// a failed sum.
bool set_jmk(const PatchComm& comm, int mx, int my, int mz, int s, const FlowAirFields& f,
             const TreeAirCanopy& cp, const Array<double, 3>& wind, Array<double, 2>& sums,
             Array<double, 2>& tree_air) {
    if (!cp.CALJMK) {
        return true;
    }
    if (sums.size() == 0 || sums.ubound(0) != cp.njmkal) {
        sums.resize({Extent{1, cp.njmkal}, Extent{1, 5}}, 0.0);
    }
    sums.fill(0.0);
    const int ndiv = cp.NDIV;
    for (int t = 1; t <= cp.njmk; ++t) {
        const auto& box = cp.jmk3_ijkrange_sub;
        // Cells of the crown box that lie in this block.
        const int i1 = std::max(1, refined_position(box(1, t), ndiv).cell);
        const int i2 = std::min(mx, refined_position(box(2, t), ndiv).cell);
        const int j1 = std::max(1, refined_position(box(3, t), ndiv).cell);
        const int j2 = std::min(my, refined_position(box(4, t), ndiv).cell);
        const int k1 = std::max(1, box(5, t));
        const int k2 = std::min(mz, box(6, t));
        for (int k = k1; k <= k2; ++k) {
            for (int j = j1; j <= j2; ++j) {
                for (int i = i1; i <= i2; ++i) {
                    sums(t, 1) += 1.0;
                    sums(t, 2) += f.pr(i, j, k);
                    sums(t, 3) += f.t(i, j, k);
                    sums(t, 4) += f.ys(i, j, k, s);
                    sums(t, 5) += wind(i, j, k);
                }
            }
        }
    }
    int ierr = 0;
    tsrf_comm_reduce1(comm, comm_trees, 0, 5, cp.njmkal, sums.view(), ierr);
    if (ierr != 0) {
        list_write(comm.iunmsg, "(set_jmk)");
        return false;
    }
    for (int t = 1; t <= cp.njmk; ++t) {
        const double n = sums(t, 1);
        if (n > 0.0) {
            set_air(tree_air.view(), t, sums(t, 2) / n, sums(t, 3) / n, sums(t, 4) / n,
                    sums(t, 5) / n);
        }
    }
    return true;
}

} // namespace

void tsrf_set_tqair(const PatchComm& comm, int weather_unit, int mx, int my, int mz, double time,
                    double dt, int lunstdy, const FlowAirFields& flow, const PatchTable& patch,
                    const TreeAirCanopy& canopy, tsrf_module_calendar::Calendar& cal,
                    tsrf_module_weather::Weather& weather, View<double, 2> ptch_air,
                    Array<double, 2>& tree_air, TqairWork& work, int& ierr) {
    ierr = 0;
    const int iunmsg = comm.iunmsg;
    tsrf_module_weather::set_weather(iunmsg, weather_unit, time + 0.5 * dt, cal, weather, ierr);
    if (ierr != 0) {
        list_write(iunmsg, "(tsrf_set_tqair)");
        ierr = 1;
        return;
    }
    if (tree_air.size() == 0 || tree_air.ubound(1) != canopy.njmkal) {
        tree_air.resize({Extent{1, 4}, Extent{1, canopy.njmkal}}, 0.0);
    }
    set_defaults(tree_air.view());

    if (lunstdy < 1) {
        const auto& w = weather;
        for (int p = 1; p <= patch.npatch; ++p) {
            set_air(ptch_air, p, w.wthr_pres, w.wthr_tair, w.wthr_qair, w.wthr_wind);
        }
        for (int t = 1; t <= canopy.njmk; ++t) {
            set_air(tree_air.view(), t, w.wthr_pres, w.wthr_tair, w.wthr_qair, w.wthr_wind);
        }
        return;
    }

    if (flow.ns < 1) {
        // Without a species the flow carries no humidity to hand on.
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "ns =", flow.ns);
        list_write(iunmsg, "it must be >= 1 when the air comes from the flow");
        list_write(iunmsg, "(tsrf_set_tqair)");
        ierr = 1;
        return;
    }
    cell_wind(mx, my, mz, flow, work.wind);
    set_defaults(ptch_air);
    const int s = std::min(flow.ns, 2);
    for (int p = 1; p <= patch.npatch; ++p) {
        if (patch.type(p) == tsrf_module_patch::type_tree) {
            continue;
        }
        const int i = patch.ptch_ijk_loc(1, p);
        const int j = patch.ptch_ijk_loc(2, p);
        const int k = patch.ptch_ijk_loc(3, p);
        if (flow.t(i, j, k) > 10.0) {
            set_air(ptch_air, p, flow.pr(i, j, k), flow.t(i, j, k), flow.ys(i, j, k, s),
                    work.wind(i, j, k));
        }
    }
    if (!set_jmk(comm, mx, my, mz, s, flow, canopy, work.wind, work.sums, tree_air)) {
        list_write(iunmsg, "(tsrf_set_tqair)");
        ierr = 1;
    }
}

} // namespace ut
