// Gather and scatter of per-process lists of different lengths, with process 0 the root:
// a gather collects the lists of all processes on process 0, in process order, with the
// per-process counts; a scatter hands each process its part of a list held on process 0.
// With one process both copy the caller's list into the module list.
#pragma once

#include "common/array.hpp"

#include <cstdint>
#include <span>

namespace ut::kkk_module_gthrsctr {

// Module data. The lists are reallocated, and cleared, by every gather or scatter of their
// kind and are released only by free_gthrsctr.
struct GatherLists {
    Array<int, 1> nsizs;          // 0..nprocs-1: counts of the last gather (on the root)
    Array<int, 1> ndisp;          // 0..nprocs: displacements, present during one call only
    int ntotal = 0;               // gathered total on the root (0 elsewhere), or own count
    Array<std::int32_t, 1> ilist; // 1..max(ntotal, 1): the integer list
    Array<double, 1> rlist;       // 1..max(ntotal, 1): the real list
};

// Gathers n elements of `list` (n < 0 taken as 0) from every process into ilist (rlist) on
// process 0; process p's elements start at ndisp(p) + 1. ierr is 0, or the nonzero status of
// a failed allocation or message-passing call.
void gather_i4(GatherLists& g, int myrank, int nprocs, int n, std::span<const std::int32_t> list,
               int& ierr);
void gather_r8(GatherLists& g, int myrank, int nprocs, int n, std::span<const double> list,
               int& ierr);

// Hands process p counts(p) elements of `list` (negative counts taken as 0) into ilist (rlist);
// counts (nprocs values) and list are significant on process 0 only.
void scatter_i4(GatherLists& g, int myrank, int nprocs, std::span<const int> counts,
                std::span<const std::int32_t> list, int& ierr);
void scatter_r8(GatherLists& g, int myrank, int nprocs, std::span<const int> counts,
                std::span<const double> list, int& ierr);

// Counts and displacements of a gather of n elements per process. A process number outside
// 0..nprocs-1 is a program error (stop without a code).
void make_nsizs(GatherLists& g, int myrank, int nprocs, int n, int& ierr);
// Displacements and own count of a scatter with the given counts (significant on process 0).
void make_nsiz(GatherLists& g, int myrank, int nprocs, std::span<const int> counts, int& ierr);

// Releases every list; ntotal = 0.
void free_gthrsctr(GatherLists& g);

} // namespace ut::kkk_module_gthrsctr
