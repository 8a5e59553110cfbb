// Exchange of per-object values of the surface model across processes. Every process holds the
// patches of its own block, while some quantities belong to objects that span processes:
// patch groups that see each other across a process border, buildings with patches on several
// processes, trees whose crown crosses a border.
//
//   tsrf_comm_gsrf    copies the owners' values of patch groups into the remote-copy rows
//                     that other processes keep of them (view-factor lists);
//   tsrf_comm_gsrf2   sends the values gathered in remote-copy rows back to the owners and
//                     adds them there;
//   tsrf_comm_reduce  combines the values that several processes hold of one object (sum,
//                     maximum or minimum) and gives the result back to every holder: over the
//                     group-sum lists (kind 1), the building bundle (kind 2) or the tree bundle
//                     (kind 3).
//
// Every operation works on a matrix A(ld, ncol): rows are the objects in the local numbering,
// columns the quantities exchanged together. The operations are collective: every process
// calls the same one at the same point. With one process each returns at once, ierr = 0 and
// A exactly as it was.
#pragma once

#include "common/array.hpp"
#include "parallel/k3d_mpi.hpp"
#include "surface/data/tsrf_module_bldcmm.hpp"
#include "surface/series/tsrf_raddat_exchange.hpp"

namespace ut {

// What the exchanges need: the process data, the lists of the view-factor data, the bundles
// and the message unit.
struct PatchComm {
    const ProcessData& pd;
    const tsrf_module_raddat::ExchangeLists& lists;
    tsrf_module_bldcmm::Bldcmm& bldcmm;
    int iunmsg;
};

// Combination modes and exchange kinds of tsrf_comm_reduce.
constexpr int comm_sum = 1;
constexpr int comm_max = 2;
constexpr int comm_min = 3;
constexpr int comm_groups = 1;
constexpr int comm_buildings = 2;
constexpr int comm_trees = 3;

// Values 1..ld*ncol of a contiguous array seen as the matrix A(ld, ncol).
inline View<double, 2> as_matrix(double* data, int ld, int ncol) {
    return View<double, 2>(data, detail::Layout<2>::make({Extent{1, ld}, Extent{1, ncol}}));
}

// A failed buffer allocation writes "### error : allocation failed" and the routine's line,
// a failed message operation the routine's line only; both return ierr = 1. A is unchanged
// after a failed allocation; after a failed message operation the rows already copied keep
// their new values.
void tsrf_comm_gsrf(const PatchComm& c, int ncol, int ld, View<double, 2> a, int& ierr);
void tsrf_comm_gsrf2(const PatchComm& c, int ncol, int ld, View<double, 2> a, int& ierr);

// With phase < 1 the holders' values are combined at the owner (mode 1 sum, 2 maximum,
// 3 minimum, the owner's own value included) and handed back; with phase >= 1 only the
// owners' values are handed to the holders. An unknown kind stops the run ("### program error
// -1- (tsrf_comm_reduce)" on standard output). A failed allocation writes "### error :
// allocation failed"; a failed message operation writes nothing; both return ierr = 1.
void tsrf_comm_reduce(const PatchComm& c, int mode, int kind, int phase, int ncol, int ld,
                      View<double, 2> a, int& ierr);
void tsrf_comm_reduce1(const PatchComm& c, int kind, int phase, int ncol, int ld, View<double, 2> a,
                       int& ierr);
void tsrf_comm_reduce2(const PatchComm& c, int kind, int phase, int ncol, int ld, View<double, 2> a,
                       int& ierr);

} // namespace ut
