/*
 * Implements the variable-length gather and scatter around process 0, each in two steps. A gather
 * first runs make_nsizs, which collects every count on the root and turns the counts into
 * displacements and the total ntotal. A scatter first runs make_nsiz, which hands each process its
 * own count and builds the displacements on the root. Both then replace the module list of the
 * element kind with a cleared one sized from ntotal. Next they move the data with the
 * per-process-count collective, or copy the caller's list when there is one process. Finally they
 * drop ndisp, which lives only within one call.
 */
#include "parallel/kkk_module_gthrsctr.hpp"

#include "common/listout.hpp"
#include "common/stop.hpp"
#include "parallel/mpistub.hpp"

#include <algorithm>
#include <new>
#include <type_traits>
#include <vector>

namespace ut::kkk_module_gthrsctr {

namespace {

constexpr int root = 0;

// Runs before anything is allocated or indexed, so a bad process number stops the program instead
// of reaching outside nsizs or ndisp.
void check_rank(int myrank, int nprocs, const char* routine) {
    if (myrank < 0 || myrank >= nprocs) {
        list_write(unit_stdout, "### program error -1- (kkk_module_gthrsctr)", routine);
        stop_plain();
    }
}

// A failed allocation is reported to the caller through ierr.
constexpr int allocation_failed = 1;

// Picks the module list that the element kind writes: ilist for 32-bit integers, rlist for
// doubles.
template <typename T> Array<T, 1>& list_of(GatherLists& g);
template <> Array<std::int32_t, 1>& list_of<std::int32_t>(GatherLists& g) {
    return g.ilist;
}
template <> Array<double, 1>& list_of<double>(GatherLists& g) {
    return g.rlist;
}

template <typename T> constexpr MpiType type_of() {
    return std::is_same_v<T, double> ? mpi_double : mpi_integer;
}

// Replaces the list of kind T by a cleared one of max(ntotal, 1) elements.
template <typename T> bool renew_list(GatherLists& g, int& ierr) {
    try {
        // At least one element even when ntotal is 0, as on every non-root process of a gather, so
        // the list never has length zero.
        list_of<T>(g) = Array<T, 1>({Extent{1, std::max(g.ntotal, 1)}}, T{});
    } catch (const std::bad_alloc&) {
        ierr = allocation_failed;
        return false;
    }
    return true;
}

template <typename T>
void gather(GatherLists& g, int myrank, int nprocs, int n, std::span<const T> list, int& ierr) {
    ierr = 0;
    // A negative count is sent as 0, so it can never shrink the root's displacements.
    const int nloc = std::max(n, 0);
    make_nsizs(g, myrank, nprocs, nloc, ierr);
    if (ierr != 0) {
        return;
    }
    if (!renew_list<T>(g, ierr)) {
        return;
    }
    Array<T, 1>& out = list_of<T>(g);
    if (nprocs < 2) {
        // Never more than the caller's list holds; the rest of the module list stays 0.
        const std::size_t count = std::min(static_cast<std::size_t>(nloc), list.size());
        std::copy_n(list.begin(), count, out.data());
    } else {
        int status = 0;
        mpistub_coll10a(list.data(), nloc, type_of<T>(), out.data(), g.nsizs.data(), g.ndisp.data(),
                        type_of<T>(), root, mpi_comm_world, status);
        // Any nonzero status of the collective reaches the caller as ierr.
        if (status != 0) {
            ierr = status;
        }
    }
    // Displacements are dropped on both branches; the counts in nsizs stay for the caller.
    g.ndisp = Array<int, 1>();
}

template <typename T>
void scatter(GatherLists& g, int myrank, int nprocs, std::span<const int> counts,
             std::span<const T> list, int& ierr) {
    ierr = 0;
    // Non-root processes pass zero sizes; only the root's counts drive the scatter.
    std::vector<int> sizes(static_cast<std::size_t>(std::max(nprocs, 0)), 0);
    if (myrank == root) {
        // A process beyond the caller's list of counts receives nothing.
        for (std::size_t p = 0; p < sizes.size() && p < counts.size(); ++p) {
            sizes[p] = std::max(counts[p], 0);
        }
    }
    make_nsiz(g, myrank, nprocs, sizes, ierr);
    if (ierr != 0) {
        return;
    }
    if (!renew_list<T>(g, ierr)) {
        return;
    }
    Array<T, 1>& out = list_of<T>(g);
    if (nprocs < 2) {
        // Never more than the caller's list holds; the rest of the module list stays 0.
        const std::size_t n = std::min(static_cast<std::size_t>(g.ntotal), list.size());
        std::copy_n(list.begin(), n, out.data());
    } else {
        int status = 0;
        // The root sends sizes(p) elements starting at offset ndisp(p); every process receives its
        // own ntotal elements.
        mpistub_coll10b(list.data(), sizes.data(), g.ndisp.data(), type_of<T>(), out.data(),
                        g.ntotal, type_of<T>(), root, mpi_comm_world, status);
        if (status != 0) {
            ierr = status;
        }
    }
    g.ndisp = Array<int, 1>();
}

} // namespace

void make_nsizs(GatherLists& g, int myrank, int nprocs, int n, int& ierr) {
    check_rank(myrank, nprocs, "(make_nsizs)");
    ierr = 0;
    try {
        // nsizs has one slot per process and ndisp one more, so ndisp(nprocs) can hold the total.
        g.nsizs = Array<int, 1>({Extent{0, nprocs - 1}}, 0);
        g.ndisp = Array<int, 1>({Extent{0, nprocs}}, 0);
    } catch (const std::bad_alloc&) {
        ierr = allocation_failed;
        return;
    }
    if (nprocs < 2) {
        g.nsizs(0) = n;
    } else {
        int status = 0;
        mpistub_coll9a(&n, 1, mpi_integer, g.nsizs.data(), 1, mpi_integer, root, mpi_comm_world,
                       status);
        if (status != 0) {
            ierr = status;
            return;
        }
    }
    // Only the root needs displacements and the total. Elsewhere ntotal = 0 keeps the later list
    // at one element.
    if (myrank != root) {
        g.ntotal = 0;
        return;
    }
    g.ndisp(0) = 0;
    for (int p = 0; p < nprocs; ++p) {
        // Running sum. For example, counts 3, 0, 2 give ndisp 0, 3, 3, 5 and ntotal 5, so process
        // 2's elements start at element ndisp(2) + 1 = 4 of the 1-based list.
        g.ndisp(p + 1) = g.ndisp(p) + g.nsizs(p);
    }
    g.ntotal = g.ndisp(nprocs);
}

void make_nsiz(GatherLists& g, int myrank, int nprocs, std::span<const int> counts, int& ierr) {
    check_rank(myrank, nprocs, "(make_nsiz)");
    ierr = 0;
    try {
        g.ndisp = Array<int, 1>({Extent{0, nprocs}}, 0);
    } catch (const std::bad_alloc&) {
        ierr = allocation_failed;
        return;
    }
    // A process beyond the caller's list of counts has the count 0.
    const auto count_of = [&](int p) {
        return static_cast<std::size_t>(p) < counts.size() ? counts[static_cast<std::size_t>(p)]
                                                           : 0;
    };
    int own = 0;
    if (nprocs < 2) {
        own = count_of(0);
    } else {
        int status = 0;
        // Scatters one count to each process: process p receives counts(p) into own.
        mpistub_coll9b(counts.data(), 1, mpi_integer, &own, 1, mpi_integer, root, mpi_comm_world,
                       status);
        if (status != 0) {
            ierr = status;
            return;
        }
    }
    // Unlike in a gather, ntotal here is the own count on every process, the root included.
    g.ntotal = own;
    if (myrank == root) {
        g.ndisp(0) = 0;
        for (int p = 0; p < nprocs; ++p) {
            // Reads the counts as passed; scatter has already turned negative ones into 0.
            g.ndisp(p + 1) = g.ndisp(p) + count_of(p);
        }
    }
}

void gather_i4(GatherLists& g, int myrank, int nprocs, int n, std::span<const std::int32_t> list,
               int& ierr) {
    gather(g, myrank, nprocs, n, list, ierr);
}

void gather_r8(GatherLists& g, int myrank, int nprocs, int n, std::span<const double> list,
               int& ierr) {
    gather(g, myrank, nprocs, n, list, ierr);
}

void scatter_i4(GatherLists& g, int myrank, int nprocs, std::span<const int> counts,
                std::span<const std::int32_t> list, int& ierr) {
    scatter(g, myrank, nprocs, counts, list, ierr);
}

void scatter_r8(GatherLists& g, int myrank, int nprocs, std::span<const int> counts,
                std::span<const double> list, int& ierr) {
    scatter(g, myrank, nprocs, counts, list, ierr);
}

void free_gthrsctr(GatherLists& g) {
    g.nsizs = Array<int, 1>();
    g.ndisp = Array<int, 1>();
    g.rlist = Array<double, 1>();
    g.ilist = Array<std::int32_t, 1>();
    // Resetting ntotal as well returns the module to its state before the first gather or scatter.
    g.ntotal = 0;
}

} // namespace ut::kkk_module_gthrsctr
