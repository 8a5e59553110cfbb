/*
 * Copies ghost-cell values between processes with non-blocking sends and receives. k3d_dsr_halo
 * works on a solver vector through the flat cell lists of k3d_module_dc1, and k3d_dsr_dc2 on a
 * grid field through the boxes of k3d_module_indcmm, widened by one cell for staggered fields.
 * Each one packs its outgoing values into one buffer, with each partner's part contiguous, and
 * posts one send and one receive per partner that has values. It waits for the receives, unpacks
 * in the same loop order it packs, and only then waits for the sends, which keeps the send buffer
 * alive until they finish.
 */
#include "parallel/k3d_dsr.hpp"

#include "common/block_extents.hpp"
#include "common/listout.hpp"
#include "common/stop.hpp"
#include "parallel/mpistub.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace ut {

namespace {

constexpr int exchange_tag = 0;

// Waits for the first n requests; with none posted it returns without calling the library.
void wait_for(std::vector<MpiRequest>& requests, int n) {
    if (n < 1) {
        return;
    }
    std::vector<int> statuses(static_cast<std::size_t>(n), 0);
    int status = 0;
    mpistub_waitall(n, requests.data(), statuses.data(), status);
}

// Widening table E(c, m) of one exchange (axis c = 1..3, face m = 1..6): a field staggered
// along axis a takes every box on a face parallel to a one cell lower along a, so that the
// face below the box's first cell travels with it; never along a direction without ghosts.
using Widening = std::array<std::array<int, 7>, 4>;

// Example: iax = -2 sets E(2, m) = 1 for faces 1, 2, 5 and 6, whose normals are x and z, so those
// boxes start one cell lower in y; with ngy = 0 the row for y is cleared again.
Widening widening_table(int iax, int ngx, int ngy, int ngz) {
    Widening e{};
    const int a = std::abs(iax);
    if (a > 0) {
        for (int m = 1; m <= 6; ++m) {
            if ((m + 1) / 2 != a) {
                e[a][m] = 1;
            }
        }
    }
    const std::array<int, 4> ng{0, ngx, ngy, ngz};
    for (int c = 1; c <= 3; ++c) {
        if (ng[c] < 1) {
            e[c].fill(0);
        }
    }
    return e;
}

// Whether box b takes part: a negative axis code leaves out the boxes on the two faces
// normal to its axis.
bool box_takes_part(const BoxTable& boxes, int b, int iax) {
    // Faces m = 1..6 have normals (m+1)/2 = 1, 1, 2, 2, 3, 3; for iax >= 0 the right side is 0 or
    // negative, so every box takes part.
    return (boxes(7, b) + 1) / 2 != -iax;
}

// Number of cells of box b after widening (0 for an empty box).
long long widened_cells(const BoxTable& boxes, int b, const Widening& e) {
    const int m = boxes(7, b);
    long long cells = 1;
    for (int c = 1; c <= 3; ++c) {
        // An upper bound below the lower one gives a negative extent, clamped to 0, so that box
        // counts no cells.
        const int extent = boxes(2 * c, b) - boxes(2 * c - 1, b) + 1 + e[c][m];
        cells *= std::max(extent, 0);
    }
    return cells;
}

} // namespace

void k3d_dsr_halo(int /*n*/, int /*ng*/, int nc, View<double, 2> x, const ProcessData& pd,
                  const k3d_module_dc1::CellLists& dc1) {
    if (pd.nprocs < 2) {
        return;
    }
    const int np = pd.nprocs;
    const std::size_t ncomp = static_cast<std::size_t>(std::max(nc, 0));
    std::vector<double> sendbuf(ncomp * static_cast<std::size_t>(std::max(dc1.mxsnd, 0)));
    std::vector<double> recvbuf(ncomp * static_cast<std::size_t>(std::max(dc1.mxrcv, 0)));
    std::vector<MpiRequest> sends(static_cast<std::size_t>(np), 0);
    std::vector<MpiRequest> receives(static_cast<std::size_t>(np), 0);
    int nsends = 0;
    int nreceives = 0;
    int status = 0;

    std::size_t pos = 0;
    int before = 0;
    for (int p = 0; p < np; ++p) {
        // isndptr holds running totals over the partners, so partner p's cells are entries
        // before+1..isndptr(p) of isndlst.
        const int cells = dc1.isndptr(p) - before;
        if (cells > 0) {
            const std::size_t start = pos;
            // Packs component by component, each over all of p's cells in list order; the unpack
            // loop below reads the received values in the same order.
            for (int c = 1; c <= nc; ++c) {
                for (int q = before + 1; q <= dc1.isndptr(p); ++q) {
                    sendbuf[pos++] = x(dc1.isndlst(q), c);
                }
            }
            mpistub_isend(sendbuf.data() + start, cells * nc, mpi_double, p, exchange_tag,
                          mpi_comm_world, sends[static_cast<std::size_t>(nsends++)], status);
        }
        before = dc1.isndptr(p);
    }

    pos = 0;
    before = 0;
    for (int p = 0; p < np; ++p) {
        const int cells = dc1.ircvptr(p) - before;
        if (cells > 0) {
            mpistub_irecv(recvbuf.data() + pos, cells * nc, mpi_double, p, exchange_tag,
                          mpi_comm_world, receives[static_cast<std::size_t>(nreceives++)], status);
            // Each partner's part takes cells*nc values of recvbuf, laid out as the unpack loop
            // reads it.
            pos += static_cast<std::size_t>(cells) * ncomp;
        }
        before = dc1.ircvptr(p);
    }
    wait_for(receives, nreceives);

    pos = 0;
    before = 0;
    // Runs over every partner, also those with no cells (the inner loop is then empty), so pos
    // walks recvbuf exactly as the receives filled it.
    for (int p = 0; p < np; ++p) {
        for (int c = 1; c <= nc; ++c) {
            for (int q = before + 1; q <= dc1.ircvptr(p); ++q) {
                x(dc1.ircvlst(q), c) = recvbuf[pos++];
            }
        }
        before = dc1.ircvptr(p);
    }
    // The sends read sendbuf, which must stay alive until they complete.
    wait_for(sends, nsends);
}

void k3d_dsr_dc2(BlockExtents blk, int iax, int nc, View<double, 4> f, const ProcessData& pd,
                 const k3d_module_indcmm::ExchangeBoxes& indcmm) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    if (pd.nprocs < 2) {
        return;
    }
    // An axis code outside -3..3 would index the widening table out of its range.
    if (iax < -3 || iax > 3) {
        list_write(unit_stdout, "### program error -3- (k3d_dsr_dc2)");
        stop_code(999);
    }
    const Widening e = widening_table(iax, ngx, ngy, ngz);
    const int np = pd.nprocs;
    const long long ncomp = std::max(nc, 0);

    // Counts are in values, cells times components; receive counts come from the boxes, send
    // counts are summed while packing.
    std::vector<long long> send_count(static_cast<std::size_t>(np), 0);
    std::vector<long long> recv_count(static_cast<std::size_t>(np), 0);
    long long send_total = 0;
    for (int b = 1; b <= indcmm.nsbox; ++b) {
        if (box_takes_part(indcmm.isbox, b, iax)) {
            send_total += widened_cells(indcmm.isbox, b, e) * ncomp;
        }
    }
    long long recv_total = 0;
    for (int b = 1; b <= indcmm.nrbox; ++b) {
        if (box_takes_part(indcmm.irbox, b, iax)) {
            const long long values = widened_cells(indcmm.irbox, b, e) * ncomp;
            recv_count[static_cast<std::size_t>(indcmm.irbox(0, b))] += values;
            recv_total += values;
        }
    }
    std::vector<double> sendbuf(static_cast<std::size_t>(send_total));
    std::vector<double> recvbuf(static_cast<std::size_t>(recv_total));

    // Pack the send boxes in order, each with all its components.
    std::size_t pos = 0;
    int previous = 0;
    for (int b = 1; b <= indcmm.nsbox; ++b) {
        if (!box_takes_part(indcmm.isbox, b, iax)) {
            continue;
        }
        const int partner = indcmm.isbox(0, b);
        // The boxes must come sorted by partner: each partner's values go out as one contiguous
        // run of sendbuf, taken in partner order, which a partner seen again after a higher one
        // would break.
        if (partner < previous) {
            list_write(unit_stdout, "### program error -1- (k3d_dsr_dc2)");
            stop_code(999);
        }
        previous = partner;
        const int m = indcmm.isbox(7, b);
        const std::size_t start = pos;
        for (int c = 1; c <= nc; ++c) {
            // Lowering the start by E(c, m) brings in the face below the box along a staggered
            // axis; i runs fastest and components outermost.
            for (int k = indcmm.isbox(5, b) - e[3][m]; k <= indcmm.isbox(6, b); ++k) {
                for (int j = indcmm.isbox(3, b) - e[2][m]; j <= indcmm.isbox(4, b); ++j) {
                    for (int i = indcmm.isbox(1, b) - e[1][m]; i <= indcmm.isbox(2, b); ++i) {
                        sendbuf[pos++] = f(i, j, k, c);
                    }
                }
            }
        }
        send_count[static_cast<std::size_t>(partner)] += static_cast<long long>(pos - start);
    }

    std::vector<MpiRequest> sends(static_cast<std::size_t>(np), 0);
    std::vector<MpiRequest> receives(static_cast<std::size_t>(np), 0);
    int nsends = 0;
    int nreceives = 0;
    int status = 0;
    std::size_t offset = 0;
    for (int p = 0; p < np; ++p) {
        const long long count = send_count[static_cast<std::size_t>(p)];
        if (count > 0) {
            // Offsets advance in partner order, the same order in which packing appended the
            // partners' boxes.
            mpistub_isend(sendbuf.data() + offset, static_cast<int>(count), mpi_double, p,
                          exchange_tag, mpi_comm_world, sends[static_cast<std::size_t>(nsends++)],
                          status);
            offset += static_cast<std::size_t>(count);
        }
    }
    offset = 0;
    for (int p = 0; p < np; ++p) {
        const long long count = recv_count[static_cast<std::size_t>(p)];
        if (count > 0) {
            mpistub_irecv(recvbuf.data() + offset, static_cast<int>(count), mpi_double, p,
                          exchange_tag, mpi_comm_world,
                          receives[static_cast<std::size_t>(nreceives++)], status);
            offset += static_cast<std::size_t>(count);
        }
    }
    wait_for(receives, nreceives);

    // Unpack the receive boxes with the same loops.
    pos = 0;
    previous = 0;
    for (int b = 1; b <= indcmm.nrbox; ++b) {
        if (!box_takes_part(indcmm.irbox, b, iax)) {
            continue;
        }
        const int partner = indcmm.irbox(0, b);
        // The receive boxes must be sorted the same way, since each partner's message fills one
        // contiguous run of recvbuf.
        if (partner < previous) {
            list_write(unit_stdout, "### program error -2- (k3d_dsr_dc2)");
            stop_code(999);
        }
        previous = partner;
        const int m = indcmm.irbox(7, b);
        for (int c = 1; c <= nc; ++c) {
            for (int k = indcmm.irbox(5, b) - e[3][m]; k <= indcmm.irbox(6, b); ++k) {
                for (int j = indcmm.irbox(3, b) - e[2][m]; j <= indcmm.irbox(4, b); ++j) {
                    for (int i = indcmm.irbox(1, b) - e[1][m]; i <= indcmm.irbox(2, b); ++i) {
                        f(i, j, k, c) = recvbuf[pos++];
                    }
                }
            }
        }
    }
    wait_for(sends, nsends);
}

// With one process it returns before the field is wrapped; otherwise the three-dimensional field
// goes to the general form as a single component.
void k3d_dsr_dc2(BlockExtents blk, int iax, View<double, 3> f, const ProcessData& pd,
                 const k3d_module_indcmm::ExchangeBoxes& indcmm) {
    if (pd.nprocs < 2) {
        return;
    }
    k3d_dsr_dc2(blk, iax, 1, as_one_component(f), pd, indcmm);
}

} // namespace ut
