// The process layer as the flow code sees it: start, end and abort of the process group, the
// own process number and the number of processes, and global reductions and gathers of
// small integer and real arrays. Every operation that exchanges data returns at once, or
// takes its one-process branch, when fewer than two processes run.
#pragma once

#include <cstdint>
#include <span>

namespace ut {

// Process data, set once at start and read-only afterwards: the own process number, the
// number of processes, the global cell counts and the global index of the first local cell
// in each direction (one process holds the whole grid, so these are 1).
struct ProcessData {
    int myrank = 0;
    int nprocs = 1;
    int mxglb = 0, myglb = 0, mzglb = 0;
    int ista = 1, jsta = 1, ksta = 1;
};

void k3d_m_init();
void k3d_m_final();
// Writes the abort lines to standard output and stops the program with code 999.
[[noreturn]] void k3d_m_abort(const ProcessData& pd);
void k3d_m_size(int& n);
void k3d_m_rank(int& r);
void k3d_m_barrier();
void k3d_m_waitall(const ProcessData& pd, int n, int* requests);

// In-place element-wise global minimum, maximum or sum over all processes.
void k3d_m_mini(const ProcessData& pd, std::span<std::int32_t> a);
void k3d_m_maxi(const ProcessData& pd, std::span<std::int32_t> a);
void k3d_m_sumi(const ProcessData& pd, std::span<std::int32_t> a);
void k3d_m_minr(const ProcessData& pd, std::span<double> a);
void k3d_m_maxr(const ProcessData& pd, std::span<double> a);
void k3d_m_sumr(const ProcessData& pd, std::span<double> a);

// All-gather: every process sends ns elements of s and receives nr elements from each process,
// in process order, into r (r.size() is the declared length of the receive array). With one
// process min(ns, nr) elements of s are copied into r.
void k3d_m_gathi(const ProcessData& pd, int ns, int nr, std::span<const std::int32_t> s,
                 std::span<std::int32_t> r);
void k3d_m_gathr(const ProcessData& pd, int ns, int nr, std::span<const double> s,
                 std::span<double> r);

} // namespace ut
