#include "run/k3d_chk_step.hpp"

#include "common/listout.hpp"
#include "common/messages.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace ut {

void k3d_chk_delt(int iunmsg, int iter, double dt, double& dt_largest, const DeltSetBy& set_by,
                  int& ierr) {
    ierr = 0;
    const double floor = delt_floor_fraction * dt_largest;
    // A step of zero, below zero, infinite or not a number is refused at any step, the first
    // one included.
    if (dt > 0.0 && dt <= std::numeric_limits<double>::max() && dt >= floor) {
        dt_largest = std::max(dt_largest, dt);
        return;
    }
    list_write(iunmsg, "### error : time step below its floor (k3d_chk_delt)");
    list_write(iunmsg, "iter,delta-t = ", iter, dt);
    list_write(iunmsg, "floor : ", delt_floor_fraction, "* largest step = ", floor);
    if (set_by.solid) {
        list_write(iunmsg, "set by the solid conduction");
    } else {
        list_write(iunmsg, "set by cell i,j,k = ", set_by.cell[0], set_by.cell[1], set_by.cell[2]);
    }
    trail(ierr, iunmsg, "k3d_chk_delt");
}

namespace {

// The fields of the scan, in the order a cell's values are looked at: those of the fluid cells,
// then the solid temperature, which every cell carries.
enum ScanField {
    ru_lo,
    ru_hi,
    rv_lo,
    rv_hi,
    rw_lo,
    rw_hi,
    f_t,
    f_pr,
    f_ys1,
    f_ys2,
    f_k,
    f_eps,
    n_fluid_fields,
    f_tsld = n_fluid_fields,
    n_fields
};

const char* const field_names[n_fields] = {"ru", "ru",    "rv",    "rv", "rw",  "rw",  "t",
                                           "pr", "ys(1)", "ys(2)", "k",  "eps", "tsld"};

bool finite(double v) {
    return std::fabs(v) <= std::numeric_limits<double>::max();
}

// Whether one of the n values of a row is not finite where `fluid` is at least 1. The flags are
// counted rather than tested one by one, so that the loop runs in vector lanes.
bool row_not_finite(int n, const int* fluid, const double* q) {
    int count = 0;
    for (int i = 0; i < n; ++i) {
        count += static_cast<int>(fluid[i] >= 1) & static_cast<int>(!finite(q[i]));
    }
    return count != 0;
}

// The same for a row whose every value is looked at.
bool row_not_finite(int n, const double* q) {
    int count = 0;
    for (int i = 0; i < n; ++i) {
        count += static_cast<int>(!finite(q[i]));
    }
    return count != 0;
}

} // namespace

void k3d_chk_finite(int iunmsg, int iter, BlockExtents blk, View<const int, 3> iobs,
                    View<const double, 3> ru, View<const double, 3> rv, View<const double, 3> rw,
                    View<const double, 3> t, View<const double, 3> pr, View<const double, 4> ys,
                    View<const double, 4> ak, View<const double, 3> tsld, const ProcessData& pd,
                    int& ierr) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    ierr = 0;
    const int ox = std::min(ngx, 1);
    const int oy = std::min(ngy, 1);
    const int oz = std::min(ngz, 1);
    // The fields of the fluid cells that this run carries: the mass fractions of its species
    // (at most two), k and epsilon only with the model.
    const int ns = ys.size() > 0 ? std::min(ys.extent(3), 2) : 0;
    const bool ke = ak.size() > 0;
    const bool solid = tsld.size() > 0;
    std::array<int, n_fluid_fields> fluid_fields{};
    int nf = 0;
    for (int f = 0; f < n_fluid_fields; ++f) {
        const bool carried =
            (f != f_ys1 || ns >= 1) && (f != f_ys2 || ns >= 2) && ((f != f_k && f != f_eps) || ke);
        if (carried) {
            fluid_fields[static_cast<std::size_t>(nf++)] = f;
        }
    }
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            // The row's values, one pointer per field, all at cell i = 1 (the lower faces one
            // entry down in their own direction).
            const double* const row[n_fields] = {ru.ptr(1 - ox, j, k),
                                                 ru.ptr(1, j, k),
                                                 rv.ptr(1, j - oy, k),
                                                 rv.ptr(1, j, k),
                                                 rw.ptr(1, j, k - oz),
                                                 rw.ptr(1, j, k),
                                                 t.ptr(1, j, k),
                                                 pr.ptr(1, j, k),
                                                 ns >= 1 ? ys.ptr(1, j, k, 1) : nullptr,
                                                 ns >= 2 ? ys.ptr(1, j, k, 2) : nullptr,
                                                 ke ? ak.ptr(1, j, k, 1) : nullptr,
                                                 ke ? ak.ptr(1, j, k, 2) : nullptr,
                                                 solid ? tsld.ptr(1, j, k) : nullptr};
            const int* const fluid = iobs.ptr(1, j, k);
            // First the whole row at once; only a row that holds a value not finite is looked
            // at value by value.
            bool bad = solid && row_not_finite(mx, row[f_tsld]);
            for (int n = 0; n < nf; ++n) {
                bad = row_not_finite(mx, fluid, row[fluid_fields[static_cast<std::size_t>(n)]]) ||
                      bad;
            }
            if (!bad) {
                continue;
            }
            for (int i = 0; i < mx; ++i) {
                for (int n = 0; n <= nf; ++n) {
                    // The fluid fields of a fluid cell, then the solid temperature of any cell.
                    const int f = n < nf ? fluid_fields[static_cast<std::size_t>(n)] : f_tsld;
                    if ((f == f_tsld && !solid) || (f != f_tsld && fluid[i] < 1)) {
                        continue;
                    }
                    const double v = row[f][i];
                    if (finite(v)) {
                        continue;
                    }
                    // Indices of the value: the lower face of a direction sits one entry down.
                    const int di = f == ru_lo ? ox : 0;
                    const int dj = f == rv_lo ? oy : 0;
                    const int dk = f == rw_lo ? oz : 0;
                    list_write(iunmsg, "### error : field not finite (k3d_chk_finite)");
                    list_write(iunmsg, "iter = ", iter);
                    list_write(iunmsg, "field = ", field_names[f]);
                    list_write(iunmsg, "i,j,k = ", pd.ista + i - di, pd.jsta + j - 1 - dj,
                               pd.ksta + k - 1 - dk);
                    list_write(iunmsg, "value = ", v);
                    return trail(ierr, iunmsg, "k3d_chk_finite");
                }
            }
        }
    }
}

void k3d_chk_monitor(int iunmsg, int iter, const MonitorData& md, int& ierr) {
    ierr = 0;
    const struct {
        const char* name;
        double value;
        const std::array<int, 3>& cell;
        bool root; // a squared speed, written as its root
    } values[] = {{"max. vel.", md.qmax.value, md.qmax.cell, true},
                  {"max. temp.", md.tmax.value, md.tmax.cell, false},
                  {"min. temp.", md.tmin.value, md.tmin.cell, false},
                  {"max. mut", md.mutmax.value, md.mutmax.cell, false},
                  {"k at max. mut", md.akmut, md.mutmax.cell, false},
                  {"e at max. mut", md.aemut, md.mutmax.cell, false},
                  {"v at max. mut", md.qmut, md.mutmax.cell, true}};
    for (const auto& v : values) {
        if (finite(v.value)) {
            continue;
        }
        list_write(iunmsg, "### error : monitor value not finite (k3d_chk_monitor)");
        list_write(iunmsg, "iter = ", iter);
        list_write(iunmsg, "monitor = ", v.name);
        list_write(iunmsg, "i,j,k = ", v.cell[0], v.cell[1], v.cell[2]);
        list_write(iunmsg, "value = ", v.root ? std::sqrt(v.value) : v.value);
        return trail(ierr, iunmsg, "k3d_chk_monitor");
    }
}

} // namespace ut
