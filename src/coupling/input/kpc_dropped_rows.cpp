#include "coupling/input/kpc_dropped_rows.hpp"

#include "common/listout.hpp"
#include "common/messages.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ut {

namespace {

// Rows named one by one; the count and the totals cover the rest.
constexpr int rows_named = 10;

// The rows of `rows` whose cell lost data. With `last_of_cell` only the last row of a cell
// counts (a later SurfTemp row of a cell replaces an earlier one).
std::vector<KeptRow> rows_in_dropped_cells(const KeptRows& rows, const DroppedData& dropped,
                                           bool last_of_cell) {
    std::vector<KeptRow> out;
    const Array<int, 3>& cells = dropped.cells;
    Array<int, 3> taken({Extent{cells.lbound(0), cells.ubound(0)},
                         Extent{cells.lbound(1), cells.ubound(1)},
                         Extent{cells.lbound(2), cells.ubound(2)}},
                        0);
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        if (cells(it->i, it->j, it->k) == 0 || (last_of_cell && taken(it->i, it->j, it->k) != 0)) {
            continue;
        }
        taken(it->i, it->j, it->k) = 1;
        out.push_back(*it);
    }
    std::reverse(out.begin(), out.end());
    return out;
}

// One warning line per row (the first rows_named of them), naming the file, the line and the
// cell as the file gives it; returns the number of rows, summed over the processes.
int name_rows(int iunmsg, const std::string& file, const std::string& caption,
              const std::string& why, const std::vector<KeptRow>& rows,
              const kcp_module_data::CouplingSetup& kcp, const ProcessData& pd) {
    int named = 0;
    for (const KeptRow& r : rows) {
        if (++named > rows_named) {
            break;
        }
        const long long fi = static_cast<long long>(r.i) + pd.ista - 1 - kcp.nxf;
        const long long fj = static_cast<long long>(r.j) + pd.jsta - 1 - kcp.nyf;
        list_write(iunmsg, "%%% warning : " + where_text(file, r.line) + ": i,j,k =", fi, fj,
                   r.k - 1, "(k from 0) : the " + caption + " row is dropped : " + why);
    }
    std::array<std::int32_t, 1> count{static_cast<std::int32_t>(rows.size())};
    k3d_m_sumi(pd, count);
    return count[0];
}

} // namespace

namespace {

// The rows of the cells that lost data, named, and the totals of the components summed over
// the processes (into `amount`); returns the number of rows, 0 when nothing was dropped.
int name_dropped_rows(int iunmsg, const std::string& file, const std::string& caption,
                      const std::string& why, bool last_of_cell, const KeptRows& rows,
                      const DroppedData& dropped, const kcp_module_data::CouplingSetup& kcp,
                      const ProcessData& pd, std::vector<double>& amount) {
    amount = dropped.amount;
    k3d_m_sumr(pd, amount);
    return name_rows(iunmsg, file, caption, why, rows_in_dropped_cells(rows, dropped, last_of_cell),
                     kcp, pd);
}

} // namespace

void kpc_warn_dropped_surftemp(int iunmsg, const std::string& file, const KeptRows& rows,
                               const DroppedData& dropped,
                               const kcp_module_data::CouplingSetup& kcp, const ProcessData& pd) {
    std::vector<double> amount;
    const int count = name_dropped_rows(
        iunmsg, file, "SurfTemp",
        "its cell is closed, and no air cell beside it or above it takes its surfaces", true, rows,
        dropped, kcp, pd, amount);
    if (count < 1) {
        return;
    }
    list_write(iunmsg, "%%% warning : SurfTemp rows dropped in closed cells =", count,
               ", their area [m2] =", (amount[4] + amount[5]) + amount[6],
               ", swlr1..3 =", std::span<const double>(amount).subspan(4),
               ", tdrg1..4 =", std::span<const double>(amount).first(4));
}

void kpc_warn_dropped_heat(int iunmsg, const std::string& file, const KeptRows& rows,
                           const DroppedData& dropped, const kcp_module_data::CouplingSetup& kcp,
                           const ProcessData& pd) {
    std::vector<double> amount;
    const int count = name_dropped_rows(iunmsg, file, "Heat",
                                        "its cell is closed, and a closed face or the top of the "
                                        "domain stops its heat on the way up to the air",
                                        false, rows, dropped, kcp, pd, amount);
    if (count < 1) {
        return;
    }
    list_write(iunmsg, "%%% warning : Heat rows dropped in closed cells =", count,
               ", their sensible and latent heat [W] =", std::span<const double>(amount));
}

} // namespace ut
