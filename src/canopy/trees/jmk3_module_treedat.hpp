// The tree table of the tree canopy, read from the TreeData file: per tree its leaf-area density,
// the edge lengths of its crown box, a leaf-area factor and its tree-kind code, for the trees
// that the tree patches of this process name.
//
// TreeData file (text): a header line, then one tree per line, free format:
//   TreeID (integer), lad [m2/m3], abc0(1:3) [m] (edge lengths along x, y, z)
// and, when the first tree line holds six or more items, on every line also
//   afact (leaf-area factor), TreeCD (integer tree-kind code, the key of the TreeProp table).
// Without them every tree takes afact = 1 and TreeCD = 0. Values after a layout's last are not
// read; blank lines are passed over.
//
// The tree number of a tree is its place in the table (1..ntree), in file order; element k of
// the canopy state is tree k. A later read (the file of a new period) must keep the same trees
// in the same order; their values may change.
#pragma once

#include "canopy/core/jmk_module_data.hpp"
#include "common/array.hpp"
#include "surface/data/tsrf_module_patch.hpp"
#include "surface/data/tsrf_utl.hpp"

#include <string>
#include <vector>

#include <array>

namespace ut::jmk3_module_treedat {

struct TreeData {
    int ntree = 0;                         // trees kept
    int ntreedm = 1;                       // max(1, ntree): rows of the per-tree arrays
    std::array<int, 2> treeid_range{1, 0}; // smallest and largest TreeID kept (ntree >= 1)
    Array<int, 1> TreeID;                  // (ntreedm) tree id of tree k
    Array<double, 1> lad;                  // (ntreedm) leaf-area density [m2/m3], > 0
    Array<double, 2> abc0;                 // (3, ntreedm) crown box edges along x, y, z [m], > 0
    Array<double, 1> afact;                // (ntreedm) leaf-area factor, > 0
    Array<int, 1> TreeCD;                  // (ntreedm) tree-kind code
    // Where every kept tree was read, for the reports of later checks: the TreeData file and
    // the line of tree k (element k - 1).
    std::string file;
    std::vector<long> line;
    // The line of tree k; 0 when the table was not read from a file.
    long line_of(int k) const {
        const auto at = static_cast<std::size_t>(k - 1);
        return k >= 1 && at < line.size() ? line[at] : 0;
    }
};

// The tree ids that this process's tree patches (type 2) name as their owner.
struct TreeMark {
    int smallest = 1; // range of the ids; empty (largest < smallest) without tree patches
    int largest = 0;
    IdIndex mark;
    bool marked(int id) const { return id >= smallest && id <= largest && mark.contains(id); }
};

// Builds the marks from the patch table; ierr = 1 when the memory is not there.
void jmk3_treedat_mark_ids(const tsrf_module_patch::PatchTable& patch, TreeMark& tm, int& ierr);

// The number of tree lines of the file on `unit` whose tree id is marked. A line whose first
// value is not an integer is a data error naming the line ("(jmk3_module_treedat)
// (jmk3_treedat_count)" after it, ierr = 1).
void jmk3_treedat_count(const TreeMark& tm, int msgunit, int unit, int& ntree, int& ierr);

// Reads the TreeData file on `unit` into the table. Failures end with "(jmk3_module_treedat)
// (read_treedat)" on `msgunit` and ierr = 1 (the table may be filled in part): a line that
// cannot be read, lad <= 0, an edge <= 0 or afact <= 0 of a kept tree (checked in this order,
// each naming the tree id), a tree id kept twice (with the places n1, n2 of the two among the
// kept lines), on a later read another number or order of trees ("### error : invalid
// multi-day data"), no tree line while the canopy holds trees ("### error : lack of TreeData"),
// or no memory.
void read_treedat(TreeData& td, const jmk_module_data::JmkData& jmk,
                  const tsrf_module_patch::PatchTable& patch, int msgunit, int unit, int& ierr);

// Copies the trees' leaf-area densities into the canopy state. A canopy of another element
// count than the table is an internal inconsistency: "### program error -1-
// (jmk3_module_treedat)(set_treedata)" on standard output and a stop without a stop code.
void set_treedata(const TreeData& td, jmk_module_data::JmkData& jmk);

// The report of a key that a table holds twice: "### error : data error", the caption with the
// key ("TreeID in Tree data ="), "it is specified redundantly in line no. n1 & n2" and
// "n1,n2 =" with the two places.
void report_repeated_key(int msgunit, const char* caption, int key, int n1, int n2);

} // namespace ut::jmk3_module_treedat
