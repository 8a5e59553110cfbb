// Exchange bundles of the surface model: which buildings and which trees have patches on
// several processes, which process owns each of them, and the lists by which the sums over
// such an object are combined at its owner and handed back to every holder.
//
// A bundle is built once at set-up from the owner ids of the patches of its kind: bundle 1 from
// the building surfaces (type 1, BldID), bundle 2 from the tree patches (type 2, TreeID). The
// owner of a shared object is the process of lowest rank that holds it. With one process no
// object is held twice and both bundles hold empty lists.
#pragma once

#include "common/array.hpp"
#include "parallel/k3d_mpi.hpp"
#include "parallel/kkk_module_gthrsctr.hpp"
#include "surface/data/tsrf_module_patch.hpp"

#include <array>
#include <span>
#include <vector>

namespace ut::tsrf_module_bldcmm {

// Bundle kinds.
constexpr int kind_building = 1;
constexpr int kind_tree = 2;

struct Bundle {
    int n_id = 0;   // objects held here that another process holds too
    int n_lst1 = 0; // entries of lst1
    int n_lst2 = 0; // entries of lst2
    // Local numbers of the shared objects held here but owned elsewhere, grouped by owner:
    // the entries for owner d are lst1(dsp1(d)+1..dsp1(d+1)); (max(1, n_lst1)), dsp1 (0:nprocs).
    Array<int, 1> lst1;
    Array<int, 1> dsp1;
    // Local numbers of the objects owned here that other processes hold too, grouped by holder
    // (an object once for every other holder); (max(1, n_lst2)), dsp2 (0:nprocs). Within each
    // process block both lists follow ascending ids, so the k-th entry of a holder's block for
    // its owner and the k-th entry of the owner's block for that holder name the same object.
    Array<int, 1> lst2;
    Array<int, 1> dsp2;
};

struct Bldcmm {
    bool table_made = false;    // the two bundles exist
    std::array<Bundle, 2> bndl; // bundle 1 (buildings) and 2 (trees)
    Bundle lists;               // the lists of the last bldcmm_set_list
    int current = 0;            // 0: those lists are current; 1, 2: that bundle (reset_bndl)
};

// The current lists (bldcmm_n_id, bldcmm_lst1, ...), as the reduction across processes reads
// them.
const Bundle& current_lists(const Bldcmm& b);

// The tables that turn ids into local numbers: a building's local number is the row of its
// BldID among the nbld buildings, a tree's the row of its TreeID among the ntree trees. A table
// that the run does not have is left empty.
struct ObjectTables {
    View<const int, 1> BldID;
    int nbld = 0;
    View<const int, 1> TreeID;
    int ntree = 0;
};

// Creates the two bundles with zero counts when they do not exist yet.
void bldcmm_init_bndl(Bldcmm& b);

// Builds the current lists of bundle `kind` (1 buildings, 2 trees) from the owner ids of the
// patches of type `kind`, with the gather and scatter of the process layer, and stores them as
// that bundle. Failures return ierr = 1 with "(tsrf_module_bldcmm)(bldcmm_set_list)" on the
// message unit after "### error : mpi error" (the gather) or "### error : allocation failed";
// an inconsistent record and an id missing from its table stop the run.
void bldcmm_set_list(int iunmsg, int kind, const tsrf_module_patch::PatchTable& patch,
                     const ObjectTables& tables, const ProcessData& pd,
                     kkk_module_gthrsctr::GatherLists& g, Bldcmm& b, int& ierr);

// Stores the current lists as bundle `kind` (a copy); makes bundle `kind` current. A kind other
// than 1 or 2 stops the run ("### program error -1- (tsrf_module_bldcmm)(set_bndl)" or
// "(reset_bndl)" on standard output).
void set_bndl(Bldcmm& b, int kind);
void reset_bndl(Bldcmm& b, int kind);

// Replaces the ids in list(1..n) by local numbers: kind 1 through the buildings, kind 2 through
// the trees; any other kind leaves the list as it is.
void bldcmm_renum_id(int iunmsg, int kind, const ObjectTables& tables, int n, View<int, 1> list,
                     int& ierr);

// The renumbering itself: each list entry becomes the position k of its id in
// id_table(1..count). An id that the table does not hold stops the run ("### program error -1-
// (tsrf_module_bldcmm)(renum_id_0)" on the message unit); a lookup that cannot be built returns
// ierr = 1 with "### error : allocation failed" and "(tsrf_module_bldcmm)(renum_id_0)".
void renum_id_0(int iunmsg, int count, View<const int, 1> id_table, int n, View<int, 1> list,
                int& ierr);

// The two halves of the list building, on either side of the scatter.
//
// On rank 0: from the gathered id lists of all processes (process p's `counts[p]` ids follow
// those of the processes before it, each list ascending), one record per process: the number
// of its ids that two or more processes hold, then for each such id, in the process's order,
// the id, the number c of its holders and the c holder ranks in process order. Returns the
// records one after the other; `lengths` receives each record's length.
std::vector<int> bldcmm_make_records(int nprocs, std::span<const int> gathered,
                                     std::span<const int> counts, std::vector<int>& lengths);

// The own record decoded into the lists of `lists` (ids, not yet local numbers).
void bldcmm_decode_record(std::span<const int> record, int myrank, int nprocs, Bundle& lists);

} // namespace ut::tsrf_module_bldcmm
