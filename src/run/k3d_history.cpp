/*
 * Reads the history section of the control data and, during the run, writes the values at those
 * points to a record file. k3d_read_hstpnt fills HistoryPoints with the count, the schedule and
 * the points. It checks each point against the global grid, turns it into this process's local
 * indices and compacts the table down to the points inside the block. k3d_out_hist reads only
 * those local indices and the schedule fields, so the reader must run before the first output. The
 * writer sets header_written itself, so the point list is written once, at the first output.
 */
#include "run/k3d_history.hpp"

#include "common/block_extents.hpp"
#include "common/listin.hpp"
#include "common/listout.hpp"
#include "common/messages.hpp"
#include "common/records.hpp"
#include "common/units.hpp"
#include "run/output_schedule.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ut {

namespace {

constexpr const char* reader = "k3d_read_hstpnt";

// Names point p with the line on which its triple ended and sets ierr through trail; every caller
// returns right after.
void point_error(const LogUnits& log, const std::string& file, long line, int p, int i, int j,
                 int k, int& ierr) {
    write_where(log.iunmsg, file, line, "history point", p, ": i,j,k =", i, j, k);
    data_error_header(log.iunmsg, reader);
    list_write(log.iunmsg, "specified point is out of bounds");
    list_write(log.iunmsg, "index (i,j,k) = ", i, j, k);
    trail(ierr, log.iunmsg, reader);
}

} // namespace

void k3d_read_hstpnt(const LogUnits& log, const ProcessData& pd, HistoryPoints& hst, int unit,
                     int mx, int my, int mz, int& ierr) {
    ierr = 0;
    Unit& src = io().at(unit);
    {
        ListInput in(src);
        in >> hst.nhpnt;
    }
    // Taken right after the count is read, so the message at the refusal of a too large count
    // names the count's own line.
    const long count_line = src.current_line();
    // A count of zero or below reads nothing more from the unit, neither the schedule nor points;
    // the writer then returns at once because nhpnt is below 1.
    if (hst.nhpnt <= 0) {
        return;
    }
    // The count is refused where it is read: the tables hold mhpnt points, and reading as many
    // triples as a larger count asks for would take the control lines that follow them.
    if (hst.nhpnt > mhpnt) {
        write_where(log.iunmsg, src.source_name(), count_line, "nhpnt =", hst.nhpnt);
        data_error_header(log.iunmsg, reader);
        list_write(log.iunmsg, "nhpnt > mhpnt(=", mhpnt, ")");
        trail(ierr, log.iunmsg, reader);
        return;
    }
    {
        ListInput in(src);
        in >> hst.thstps >> hst.thstpd >> hst.thstpe >> hst.lthst;
    }
    // The line on which each point's triple ended, for the message that refuses it.
    std::array<long, mhpnt + 1> point_line{};
    {
        // All triples come from one read and may span lines, so the line is taken after each
        // triple instead of once.
        ListInput in(src);
        for (int p = 1; p <= hst.nhpnt; ++p) {
            in >> hst.ihpnt(p, 1) >> hst.ihpnt(p, 2) >> hst.ihpnt(p, 3);
            point_line[static_cast<std::size_t>(p)] = src.current_line();
        }
    }

    list_write(log.iunlog);
    // With lthst below 1 the schedule counts steps, so its values are echoed rounded through
    // schedule_nint.
    if (hst.lthst < 1) {
        list_write(log.iunlog, "iteration no. when output history file");
        list_write(log.iunlog,
                   "start, end & interval : thstps,thstpe,thstpd = ", schedule_nint(hst.thstps),
                   schedule_nint(hst.thstpe), schedule_nint(hst.thstpd));
    } else {
        list_write(log.iunlog, "time when output history file");
        list_write(log.iunlog, "start, end & interval : thstps,thstpe,thstpd = ", hst.thstps,
                   hst.thstpe, hst.thstpd);
    }
    list_write(log.iunlog, "no. of output history points : nhpnt = ", hst.nhpnt);

    std::array<bool, mhpnt + 1> local{};
    for (int p = 1; p <= hst.nhpnt; ++p) {
        const int i = hst.ihpnt(p, 1);
        const int j = hst.ihpnt(p, 2);
        const int k = hst.ihpnt(p, 3);
        // Checked against the global grid before localisation; the first point outside it ends the
        // read with ierr set and the earlier points already turned local.
        if (i < 1 || i > pd.mxglb || j < 1 || j > pd.myglb || k < 1 || k > pd.mzglb) {
            point_error(log, src.source_name(), point_line[static_cast<std::size_t>(p)], p, i, j, k,
                        ierr);
            return;
        }
        // For example, with ista = 51 the global i = 60 becomes local 10, while a point of another
        // block gets a local index outside 1..mx and is not kept.
        const int il = i - pd.ista + 1;
        const int jl = j - pd.jsta + 1;
        const int kl = k - pd.ksta + 1;
        hst.ihpnt(p, 1) = il;
        hst.ihpnt(p, 2) = jl;
        hst.ihpnt(p, 3) = kl;
        local[p] = il >= 1 && il <= mx && jl >= 1 && jl <= my && kl >= 1 && kl <= mz;
    }

    // Compaction in place: kept never exceeds p, so each copy reads a row that has not yet been
    // overwritten.
    int kept = 0;
    for (int p = 1; p <= hst.nhpnt; ++p) {
        if (local[p]) {
            ++kept;
            for (int d = 1; d <= 3; ++d) {
                hst.ihpnt(kept, d) = hst.ihpnt(p, d);
            }
        }
    }
    hst.nhpnt = kept;
}

void k3d_out_hist(HistoryPoints& hst, const ProcessData& pd, int unit, BlockExtents blk, int ns,
                  double dt, double time, int iter, bool lstop, View<const double, 4> r,
                  View<const double, 3> t, View<const double, 3> pr, View<const double, 4> ys,
                  View<const double, 3> ru, View<const double, 3> rv, View<const double, 3> rw) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    if (hst.nhpnt < 1) {
        return;
    }
    // The last step writes whatever the schedule says, and leaves the schedule as it is.
    if (!lstop && !scheduled_output_due(hst.thstps, hst.thstpd, hst.thstpe, hst.lthst,
                                        hst.schedule_aligned, dt, time, iter)) {
        return;
    }

    const int n = hst.nhpnt;
    // In a direction without ghost layers the upper face of the cell gives the velocity.
    const int a = std::min(1, ngx);
    const int b = std::min(1, ngy);
    const int c = std::min(1, ngz);
    // Holds u, v and w of each point in turn, matching their order in the values record.
    std::vector<double> uvw(static_cast<std::size_t>(3 * n));
    for (int p = 1; p <= n; ++p) {
        const int i = hst.ihpnt(p, 1);
        const int j = hst.ihpnt(p, 2);
        const int k = hst.ihpnt(p, 3);
        const double rho = r(i, j, k, 1);
        const auto q = static_cast<std::size_t>(3 * (p - 1));
        // With ngx = 0, a = 0 and both terms are ru(i,j,k), so u = ru(i,j,k)/rho; otherwise u is
        // the mean of faces i-1 and i over rho.
        uvw[q] = (ru(i - a, j, k) + ru(i, j, k)) * 0.5 / rho;
        uvw[q + 1] = (rv(i, j - b, k) + rv(i, j, k)) * 0.5 / rho;
        uvw[q + 2] = (rw(i, j, k - c) + rw(i, j, k)) * 0.5 / rho;
    }

    if (!hst.header_written) {
        RecordOut counts;
        counts.i4(n).i4(ns).write_to(unit);
        RecordOut points;
        for (int p = 1; p <= n; ++p) {
            // Global indices are rebuilt by adding the block offset back, so the header names the
            // same cells that were read.
            points.i4(hst.ihpnt(p, 1) + pd.ista - 1)
                .i4(hst.ihpnt(p, 2) + pd.jsta - 1)
                .i4(hst.ihpnt(p, 3) + pd.ksta - 1);
        }
        points.write_to(unit);
        hst.header_written = true;
    }

    RecordOut when;
    when.r8(time).i4(iter).write_to(unit);

    // One record: t at every point, then pr at every point, then ns mass fractions per point, then
    // the velocities.
    RecordOut values;
    for (int p = 1; p <= n; ++p) {
        values.r8(t(hst.ihpnt(p, 1), hst.ihpnt(p, 2), hst.ihpnt(p, 3)));
    }
    for (int p = 1; p <= n; ++p) {
        values.r8(pr(hst.ihpnt(p, 1), hst.ihpnt(p, 2), hst.ihpnt(p, 3)));
    }
    for (int p = 1; p <= n; ++p) {
        for (int l = 1; l <= ns; ++l) {
            values.r8(ys(hst.ihpnt(p, 1), hst.ihpnt(p, 2), hst.ihpnt(p, 3), l));
        }
    }
    values.r8(std::span<const double>(uvw));
    values.write_to(unit);
    // Each output is complete on disk when it is written, so that a run that is killed leaves
    // whole records behind.
    io().at(unit).flush();
}

} // namespace ut
