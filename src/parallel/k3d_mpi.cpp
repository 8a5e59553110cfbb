/*
 * Wraps the mpistub message-passing calls for the flow code. Start and finalize stop with code 999
 * when the call returns a negative status, while abort always stops with 999. Size and rank hand
 * back the call's result. The six reductions share one template and the two gathers share another;
 * both templates take a one-process branch when pd.nprocs is below 2, so a single process never
 * reaches the collective calls.
 */
#include "parallel/k3d_mpi.hpp"

#include "common/listout.hpp"
#include "common/stop.hpp"
#include "parallel/mpistub.hpp"

#include <algorithm>
#include <vector>

namespace ut {

void k3d_m_init() {
    int status = 0;
    mpistub_init(status);
    // Only a negative status counts as a failure; a positive one passes silently.
    if (status < 0) {
        list_write(unit_stdout, "### mpi initializing error (k3d_m_init)");
        stop_code(999);
    }
}

void k3d_m_final() {
    int status = 0;
    mpistub_finalize(status);
    if (status < 0) {
        list_write(unit_stdout, "### mpi finalizing error (k3d_m_final)");
        stop_code(999);
    }
}

void k3d_m_abort(const ProcessData& pd) {
    const int errorcode = 0;
    int status = 0;
    list_write(unit_stdout, "### mpi_abort is called by rank no.", pd.myrank, ".");
    mpistub_abort(mpi_comm_world, errorcode, status);
    list_write(unit_stdout, "### error code is ", errorcode, ".");
    if (status < 0) {
        list_write(unit_stdout, "### mpi aborting error (k3d_m_abort)");
    }
    // Reached whatever status the abort call returned, which keeps the declared noreturn true.
    stop_code(999);
}

void k3d_m_size(int& n) {
    int status = 0;
    mpistub_comm_size(mpi_comm_world, n, status);
}

void k3d_m_rank(int& r) {
    int status = 0;
    mpistub_comm_rank(mpi_comm_world, r, status);
}

void k3d_m_barrier() {
    int n = 0;
    int status = 0;
    mpistub_comm_size(mpi_comm_world, n, status);
    mpistub_barrier(mpi_comm_world, status);
}

void k3d_m_waitall(const ProcessData& /*pd*/, int n, int* requests) {
    // One status record per request; a negative n gives an empty buffer instead of a huge unsigned
    // size.
    std::vector<int> statuses(static_cast<std::size_t>(std::max(n, 0)));
    int status = 0;
    mpistub_waitall(n, requests, statuses.data(), status);
}

namespace {

template <typename T> void reduce(const ProcessData& pd, std::span<T> a, MpiType type, MpiOp op) {
    // With one process, a already is the global result and is left unchanged.
    if (pd.nprocs < 2) {
        return;
    }
    // The result goes to a separate buffer and is copied back afterwards, so the send and receive
    // buffers of the allreduce never overlap.
    std::vector<T> tmp(a.size());
    int status = 0;
    mpistub_allreduce(a.data(), tmp.data(), static_cast<int>(a.size()), type, op, mpi_comm_world,
                      status);
    std::copy(tmp.begin(), tmp.end(), a.begin());
}

template <typename T>
void gather(const ProcessData& pd, int ns, int nr, std::span<const T> s, std::span<T> r,
            MpiType type) {
    if (pd.nprocs > 1) {
        int status = 0;
        // Each process receives nr elements from every process, in process order, so r must hold
        // nr times nprocs elements.
        mpistub_allgather(s.data(), ns, type, r.data(), nr, type, mpi_comm_world, status);
        return;
    }
    // Copies no more than the smallest of the four limits allows. For example, ns = 3, nr = 5, an
    // s of 4 and an r of 2 elements copy 2 elements.
    const int n = std::min({ns, nr, static_cast<int>(s.size()), static_cast<int>(r.size())});
    if (n < 1) {
        return;
    }
    std::copy_n(s.begin(), n, r.begin());
}

} // namespace

void k3d_m_mini(const ProcessData& pd, std::span<std::int32_t> a) {
    reduce(pd, a, mpi_integer, mpi_min);
}
void k3d_m_maxi(const ProcessData& pd, std::span<std::int32_t> a) {
    reduce(pd, a, mpi_integer, mpi_max);
}
void k3d_m_sumi(const ProcessData& pd, std::span<std::int32_t> a) {
    reduce(pd, a, mpi_integer, mpi_sum);
}
void k3d_m_minr(const ProcessData& pd, std::span<double> a) {
    reduce(pd, a, mpi_double, mpi_min);
}
void k3d_m_maxr(const ProcessData& pd, std::span<double> a) {
    reduce(pd, a, mpi_double, mpi_max);
}
void k3d_m_sumr(const ProcessData& pd, std::span<double> a) {
    reduce(pd, a, mpi_double, mpi_sum);
}

void k3d_m_gathi(const ProcessData& pd, int ns, int nr, std::span<const std::int32_t> s,
                 std::span<std::int32_t> r) {
    gather(pd, ns, nr, s, r, mpi_integer);
}
void k3d_m_gathr(const ProcessData& pd, int ns, int nr, std::span<const double> s,
                 std::span<double> r) {
    gather(pd, ns, nr, s, r, mpi_double);
}

} // namespace ut
