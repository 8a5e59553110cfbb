/*
 * Exchanges rows of a column-indexed array between processes through non-blocking sends and
 * receives. The view-factor copy sends the owners' rows to their remote copies (forward) or adds
 * the copies back into the owners' rows (backward). The reduction first sends each holder's rows
 * to the owner, which combines them by sum, max or min, and then returns the owner's rows to every
 * holder. Every call does nothing with fewer than two processes. Sender and receiver pack in the
 * same order (peer, then column, then row), so each message arrives already ordered. Receives are
 * waited on before unpacking and sends last, so the buffers stay alive until every send has
 * completed.
 */
#include "surface/physics/tsrf_comm.hpp"

#include "common/listout.hpp"
#include "common/stop.hpp"
#include "common/units.hpp"
#include "parallel/mpistub.hpp"
#include "surface/data/tsrf_utl.hpp"

#include <algorithm>
#include <vector>

namespace ut {

namespace {

// The return phase has its own tag, which keeps its messages apart from those of the first phase.
constexpr int tag_copy = 1;   // copies, and the first phase of a reduction
constexpr int tag_return = 2; // second phase of a reduction

// The lists of one reduction: list 1 the local rows combined at another process, list 2 the
// local rows of owned objects that receive from other processes, each with offsets 0..nprocs.
struct ReduceLists {
    // For process d, the slice dsp(d) + 1 .. dsp(d + 1) of the list gives the rows exchanged with
    // d; n1 and n2 size the buffers.
    int n1 = 0;
    View<const int, 1> list1, dsp1;
    int n2 = 0;
    View<const int, 1> list2, dsp2;
};

// The non-blocking operations of one call, waited on together.
class Requests {
public:
    // The request is kept even when the post fails, so a later wait still covers it; false means
    // the stub returned a nonzero status.
    bool isend(double* buf, int count, int dest, int tag) {
        MpiRequest r = 0;
        int status = 0;
        mpistub_isend(buf, count, mpi_double, dest, tag, mpi_comm_world, r, status);
        sends_.push_back(r);
        return status == 0;
    }
    bool irecv(double* buf, int count, int source, int tag) {
        MpiRequest r = 0;
        int status = 0;
        mpistub_irecv(buf, count, mpi_double, source, tag, mpi_comm_world, r, status);
        receives_.push_back(r);
        return status == 0;
    }
    bool wait_receives() { return wait(receives_); }
    bool wait_sends() { return wait(sends_); }

private:
    // All requests of one kind are waited on together, and the list is cleared afterwards so the
    // object can post again.
    static bool wait(std::vector<MpiRequest>& requests) {
        int status = 0;
        std::vector<int> statuses(requests.size(), 0);
        mpistub_waitall(static_cast<int>(requests.size()), requests.data(), statuses.data(),
                        status);
        requests.clear();
        return status == 0;
    }
    std::vector<MpiRequest> sends_;
    std::vector<MpiRequest> receives_;
};

// An unknown mode leaves the owner's value unchanged.
void combine(int mode, double& a, double v) {
    switch (mode) {
    case comm_sum:
        a += v;
        break;
    case comm_max:
        a = std::max(a, v);
        break;
    case comm_min:
        a = std::min(a, v);
        break;
    default:
        break;
    }
}

// Each buffer holds at least one row of ncol values, so &b[0] is valid even for an empty list; a
// false result is reported by the callers as a failed allocation.
bool make_buffers(int n1, int n2, int ncol, std::vector<double>& b1, std::vector<double>& b2) {
    return allocated([&] {
        b1.assign(static_cast<std::size_t>(std::max(1, n1) * ncol), 0.0);
        b2.assign(static_cast<std::size_t>(std::max(1, n2) * ncol), 0.0);
    });
}

// The copy along the view-factor lists, forward (the owners' rows to the remote copies) or
// backward (the remote copies added to the owners' rows).
bool copy_along_lists(const PatchComm& c, bool forward, int ncol, View<double, 2> a,
                      const char* routine) {
    const int nprocs = c.pd.nprocs;
    const View<const int, 1> sdsp = c.lists.vf_sndptr.cview();
    const View<const int, 1> rdsp = c.lists.vf_rcvptr.cview();
    const View<const int, 1> sndgrp = c.lists.vf_sndgrp.cview();
    std::vector<double> sbuf, rbuf;
    // The totals come from the last offset minus the first.
    const int nsend = sdsp(nprocs) - sdsp(0);
    const int nrecv = rdsp(nprocs) - rdsp(0);
    // Forward: the send list's rows go out, the remote-copy rows come in; backward the reverse.
    const int nout = forward ? nsend : nrecv;
    const int nin = forward ? nrecv : nsend;
    if (!make_buffers(nout, nin, ncol, sbuf, rbuf)) {
        list_write(c.iunmsg, "### error : allocation failed");
        list_write(c.iunmsg, routine);
        return false;
    }
    // The rows exchanged with process d, in packing order (column outer, row inner).
    auto out_rows = [&](int d, auto&& visit) {
        if (forward) {
            for (int l = sdsp(d) + 1; l <= sdsp(d + 1); ++l) {
                visit(sndgrp(l));
            }
        } else {
            for (int r = rdsp(d) + 1; r <= rdsp(d + 1); ++r) {
                visit(r);
            }
        }
    };
    auto in_rows = [&](int d, auto&& visit) {
        if (forward) {
            for (int r = rdsp(d) + 1; r <= rdsp(d + 1); ++r) {
                visit(r);
            }
        } else {
            for (int l = sdsp(d) + 1; l <= sdsp(d + 1); ++l) {
                visit(sndgrp(l));
            }
        }
    };
    auto row_count = [&](const View<const int, 1>& dsp, int d) { return dsp(d + 1) - dsp(d); };

    Requests req;
    std::size_t sp = 0;
    std::size_t rp = 0;
    for (int d = 0; d < nprocs; ++d) {
        const std::size_t start = sp;
        for (int col = 1; col <= ncol; ++col) {
            out_rows(d, [&](int row) { sbuf[sp++] = a(row, col); });
        }
        // A peer with no rows gets no message. The receiver sizes its receive from its own list,
        // so its count of rows for this process must equal this process's count of rows for it.
        if (sp > start && !req.isend(&sbuf[start], static_cast<int>(sp - start), d, tag_copy)) {
            list_write(c.iunmsg, routine);
            return false;
        }
        const int n = row_count(forward ? rdsp : sdsp, d) * ncol;
        if (n > 0) {
            if (!req.irecv(&rbuf[rp], n, d, tag_copy)) {
                list_write(c.iunmsg, routine);
                return false;
            }
            rp += static_cast<std::size_t>(n);
        }
    }
    if (!req.wait_receives()) {
        list_write(c.iunmsg, routine);
        return false;
    }
    // Unpacking runs in the order rbuf was filled: peer, then column, then row.
    rp = 0;
    for (int d = 0; d < nprocs; ++d) {
        for (int col = 1; col <= ncol; ++col) {
            in_rows(d, [&](int row) {
                const double v = rbuf[rp++];
                // Backward, the copies add up. Example: an owner row of 5 with copies of 2 and 3
                // on two processes becomes 10.
                a(row, col) = forward ? v : a(row, col) + v;
            });
        }
    }
    if (!req.wait_sends()) {
        list_write(c.iunmsg, routine);
        return false;
    }
    return true;
}

// Patch groups use the fixed pg lists. Buildings and trees first select their bundle in bldcmm and
// then read its current lists, and any other kind stops the run.
ReduceLists lists_of_kind(const PatchComm& c, int kind) {
    ReduceLists l;
    if (kind == comm_groups) {
        l.n1 = c.lists.pg_n1;
        l.list1 = c.lists.pg_list1.cview();
        l.dsp1 = c.lists.pg_dsp1.cview();
        l.n2 = c.lists.pg_n2;
        l.list2 = c.lists.pg_list2.cview();
        l.dsp2 = c.lists.pg_dsp2.cview();
        return l;
    }
    if (kind != comm_buildings && kind != comm_trees) {
        list_write(unit_stdout, "### program error -1- (tsrf_comm_reduce)");
        stop_plain();
    }
    tsrf_module_bldcmm::reset_bndl(c.bldcmm, kind == comm_buildings
                                                 ? tsrf_module_bldcmm::kind_building
                                                 : tsrf_module_bldcmm::kind_tree);
    const tsrf_module_bldcmm::Bundle& b = tsrf_module_bldcmm::current_lists(c.bldcmm);
    l.n1 = b.n_lst1;
    l.list1 = b.lst1.cview();
    l.dsp1 = b.dsp1.cview();
    l.n2 = b.n_lst2;
    l.list2 = b.lst2.cview();
    l.dsp2 = b.dsp2.cview();
    return l;
}

} // namespace

// ld is not used; the shape comes from the view.
void tsrf_comm_gsrf(const PatchComm& c, int ncol, int /*ld*/, View<double, 2> a, int& ierr) {
    ierr = 0;
    if (c.pd.nprocs < 2) {
        return;
    }
    if (!copy_along_lists(c, true, ncol, a, "(tsrf_comm_gsrf)")) {
        ierr = 1;
    }
}

void tsrf_comm_gsrf2(const PatchComm& c, int ncol, int /*ld*/, View<double, 2> a, int& ierr) {
    ierr = 0;
    if (c.pd.nprocs < 2) {
        return;
    }
    if (!copy_along_lists(c, false, ncol, a, "(tsrf_comm_gsrf2)")) {
        ierr = 1;
    }
}

// A phase below 1 runs both phases; phase 1 or above runs only the return, in which the owners'
// rows overwrite those of the holders. Example: holders 2 and 3 with an owner row of 1 give 6
// everywhere under comm_sum and 3 under comm_max.
void tsrf_comm_reduce(const PatchComm& c, int mode, int kind, int phase, int ncol, int /*ld*/,
                      View<double, 2> a, int& ierr) {
    ierr = 0;
    const int nprocs = c.pd.nprocs;
    if (nprocs < 2) {
        return;
    }
    const ReduceLists l = lists_of_kind(c, kind);
    std::vector<double> b1, b2;
    if (!make_buffers(l.n1, l.n2, ncol, b1, b2)) {
        list_write(c.iunmsg, "### error : allocation failed");
        ierr = 1;
        return;
    }

    // First phase: the holders' values go to the owners and are combined there.
    if (phase < 1) {
        Requests req;
        std::size_t sp = 0;
        std::size_t rp = 0;
        for (int d = 0; d < nprocs; ++d) {
            const std::size_t start = sp;
            for (int col = 1; col <= ncol; ++col) {
                for (int k = l.dsp1(d) + 1; k <= l.dsp1(d + 1); ++k) {
                    b1[sp++] = a(l.list1(k), col);
                }
            }
            if (sp > start && !req.isend(&b1[start], static_cast<int>(sp - start), d, tag_copy)) {
                ierr = 1;
                return;
            }
            const int n = (l.dsp2(d + 1) - l.dsp2(d)) * ncol;
            if (n > 0) {
                if (!req.irecv(&b2[rp], n, d, tag_copy)) {
                    ierr = 1;
                    return;
                }
                rp += static_cast<std::size_t>(n);
            }
        }
        if (!req.wait_receives()) {
            ierr = 1;
            return;
        }
        rp = 0;
        for (int d = 0; d < nprocs; ++d) {
            for (int col = 1; col <= ncol; ++col) {
                for (int k = l.dsp2(d) + 1; k <= l.dsp2(d + 1); ++k) {
                    // The values received are combined into the owner rows of list 2, in the order
                    // they were packed.
                    combine(mode, a(l.list2(k), col), b2[rp++]);
                }
            }
        }
        if (!req.wait_sends()) {
            ierr = 1;
            return;
        }
    }

    // Second phase: the owners' values go back to every holder.
    Requests req;
    std::size_t sp = 0;
    std::size_t rp = 0;
    for (int d = 0; d < nprocs; ++d) {
        const int n = (l.dsp1(d + 1) - l.dsp1(d)) * ncol;
        if (n > 0) {
            if (!req.irecv(&b1[rp], n, d, tag_return)) {
                ierr = 1;
                return;
            }
            rp += static_cast<std::size_t>(n);
        }
        const std::size_t start = sp;
        for (int col = 1; col <= ncol; ++col) {
            for (int k = l.dsp2(d) + 1; k <= l.dsp2(d + 1); ++k) {
                b2[sp++] = a(l.list2(k), col);
            }
        }
        if (sp > start && !req.isend(&b2[start], static_cast<int>(sp - start), d, tag_return)) {
            ierr = 1;
            return;
        }
    }
    if (!req.wait_receives()) {
        ierr = 1;
        return;
    }
    rp = 0;
    for (int d = 0; d < nprocs; ++d) {
        for (int col = 1; col <= ncol; ++col) {
            for (int k = l.dsp1(d) + 1; k <= l.dsp1(d + 1); ++k) {
                // The holders' rows are replaced, not combined, so every holder ends with the
                // owner's value.
                a(l.list1(k), col) = b1[rp++];
            }
        }
    }
    if (!req.wait_sends()) {
        ierr = 1;
    }
}

// The sum form, used for area-weighted sums.
void tsrf_comm_reduce1(const PatchComm& c, int kind, int phase, int ncol, int ld, View<double, 2> a,
                       int& ierr) {
    tsrf_comm_reduce(c, comm_sum, kind, phase, ncol, ld, a, ierr);
}

// The maximum form.
void tsrf_comm_reduce2(const PatchComm& c, int kind, int phase, int ncol, int ld, View<double, 2> a,
                       int& ierr) {
    tsrf_comm_reduce(c, comm_max, kind, phase, ncol, ld, a, ierr);
}

} // namespace ut
