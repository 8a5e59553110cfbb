#include "surface/comm/tsrf_comm.hpp"

#include "common/listout.hpp"
#include "common/stop.hpp"
#include "common/units.hpp"
#include "parallel/mpistub.hpp"
#include "surface/data/tsrf_utl.hpp"

#include <algorithm>
#include <vector>

namespace ut {

namespace {

constexpr int tag_copy = 1;   // copies, and the first phase of a reduction
constexpr int tag_return = 2; // second phase of a reduction

// Rows of A grouped by process: the rows for process d are rows(dsp(d)+1..dsp(d+1)), or,
// where the rows are a contiguous block of A, the numbers dsp(d)+1..dsp(d+1) themselves.
struct RowBlocks {
    View<const int, 1> dsp;
    View<const int, 1> rows;
    bool listed = true;

    int count(int d) const { return dsp(d + 1) - dsp(d); }
    int total(int nprocs) const { return dsp(nprocs) - dsp(0); }
    template <typename Visit> void each_row(int d, Visit&& visit) const {
        for (int k = dsp(d) + 1; k <= dsp(d + 1); ++k) {
            visit(listed ? rows(k) : k);
        }
    }
};

// The non-blocking operations of one exchange, waited on together.
class Requests {
public:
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

bool make_buffers(int n1, int n2, int ncol, std::vector<double>& b1, std::vector<double>& b2) {
    return allocated([&] {
        b1.assign(static_cast<std::size_t>(std::max(1, n1) * ncol), 0.0);
        b2.assign(static_cast<std::size_t>(std::max(1, n2) * ncol), 0.0);
    });
}

// Sends the rows `out` of every column (column outer, row inner) to their processes and
// receives as many values for the rows `in` from theirs, then hands every received value with
// its row and column to `apply`. Both sides of a process pair pack their rows in the same
// order. False at the first failing message operation; rows already applied keep their values.
template <typename Apply>
bool exchange_rows(int nprocs, int ncol, View<double, 2> a, const RowBlocks& out,
                   const RowBlocks& in, int tag, std::vector<double>& sbuf,
                   std::vector<double>& rbuf, Apply&& apply) {
    Requests req;
    std::size_t sp = 0;
    std::size_t rp = 0;
    for (int d = 0; d < nprocs; ++d) {
        const std::size_t start = sp;
        for (int col = 1; col <= ncol; ++col) {
            out.each_row(d, [&](int row) { sbuf[sp++] = a(row, col); });
        }
        if (sp > start && !req.isend(&sbuf[start], static_cast<int>(sp - start), d, tag)) {
            return false;
        }
        const int n = in.count(d) * ncol;
        if (n > 0) {
            if (!req.irecv(&rbuf[rp], n, d, tag)) {
                return false;
            }
            rp += static_cast<std::size_t>(n);
        }
    }
    if (!req.wait_receives()) {
        return false;
    }
    rp = 0;
    for (int d = 0; d < nprocs; ++d) {
        for (int col = 1; col <= ncol; ++col) {
            in.each_row(d, [&](int row) { apply(a(row, col), rbuf[rp++]); });
        }
    }
    return req.wait_sends();
}

// The copy along the view-factor lists: forward the owners' rows (the send list) to the
// remote copies (a block of rows per process), backward the remote copies added to the
// owners' rows.
bool copy_along_lists(const PatchComm& c, bool forward, int ncol, View<double, 2> a,
                      const char* routine) {
    const int nprocs = c.pd.nprocs;
    const RowBlocks owners{c.lists.vf_sndptr.cview(), c.lists.vf_sndgrp.cview(), true};
    const RowBlocks copies{c.lists.vf_rcvptr.cview(), {}, false};
    const RowBlocks& out = forward ? owners : copies;
    const RowBlocks& in = forward ? copies : owners;
    std::vector<double> sbuf, rbuf;
    if (!make_buffers(out.total(nprocs), in.total(nprocs), ncol, sbuf, rbuf)) {
        list_write(c.iunmsg, "### error : allocation failed");
        list_write(c.iunmsg, routine);
        return false;
    }
    const bool ok = forward ? exchange_rows(nprocs, ncol, a, out, in, tag_copy, sbuf, rbuf,
                                            [](double& v, double r) { v = r; })
                            : exchange_rows(nprocs, ncol, a, out, in, tag_copy, sbuf, rbuf,
                                            [](double& v, double r) { v += r; });
    if (!ok) {
        list_write(c.iunmsg, routine);
    }
    return ok;
}

// The lists of one reduction: list 1 the local rows combined at another process, list 2 the
// local rows of owned objects that receive from other processes.
struct ReduceLists {
    int n1 = 0;
    RowBlocks list1;
    int n2 = 0;
    RowBlocks list2;
};

ReduceLists lists_of_kind(const PatchComm& c, int kind) {
    if (kind == comm_groups) {
        const tsrf_module_raddat::ExchangeLists& l = c.lists;
        return {l.pg_n1,
                {l.pg_dsp1.cview(), l.pg_list1.cview()},
                l.pg_n2,
                {l.pg_dsp2.cview(), l.pg_list2.cview()}};
    }
    if (kind != comm_buildings && kind != comm_trees) {
        list_write(unit_stdout, "### program error -1- (tsrf_comm_reduce)");
        stop_plain();
    }
    tsrf_module_bldcmm::reset_bndl(c.bldcmm, kind == comm_buildings
                                                 ? tsrf_module_bldcmm::kind_building
                                                 : tsrf_module_bldcmm::kind_tree);
    const tsrf_module_bldcmm::Bundle& b = tsrf_module_bldcmm::current_lists(c.bldcmm);
    return {b.n_lst1, {b.dsp1.cview(), b.lst1.cview()}, b.n_lst2, {b.dsp2.cview(), b.lst2.cview()}};
}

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

} // namespace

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
    // First phase: the holders' values go to the owners and are combined there, the owner's
    // own value included.
    if (phase < 1 && !exchange_rows(nprocs, ncol, a, l.list1, l.list2, tag_copy, b1, b2,
                                    [mode](double& v, double r) { combine(mode, v, r); })) {
        ierr = 1;
        return;
    }
    // Second phase: the owners' values go back to every holder.
    if (!exchange_rows(nprocs, ncol, a, l.list2, l.list1, tag_return, b2, b1,
                       [](double& v, double r) { v = r; })) {
        ierr = 1;
    }
}

void tsrf_comm_reduce1(const PatchComm& c, int kind, int phase, int ncol, int ld, View<double, 2> a,
                       int& ierr) {
    tsrf_comm_reduce(c, comm_sum, kind, phase, ncol, ld, a, ierr);
}

void tsrf_comm_reduce2(const PatchComm& c, int kind, int phase, int ncol, int ld, View<double, 2> a,
                       int& ierr) {
    tsrf_comm_reduce(c, comm_max, kind, phase, ncol, ld, a, ierr);
}

} // namespace ut
