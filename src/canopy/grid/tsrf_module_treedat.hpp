// The tree table of the second grid canopy, read from the TreeData file: the tree id and the
// leaf-area density of every tree, and which tree each canopy cell belongs to.
//
// TreeData file (text): a header line, then one tree per line, free format, beginning with the
// tree id (integer) and the leaf-area density [m2/m3]; further values on a line are not read
// here. Blank lines are passed over.
#pragma once

#include "canopy/core/jmk_module_data.hpp"
#include "common/array.hpp"

#include <array>

namespace ut::tsrf_module_treedat {

struct TsrfTreedat {
    int ntree = 0;                     // trees of the table
    Array<int, 1> TreeID;              // (ntree) tree id of record r
    Array<double, 1> lad;              // (ntree) leaf-area density of record r
    std::array<int, 2> treeid_range{}; // smallest and largest tree id
    Array<int, 1> meshid;              // (njmkal) the record of each canopy cell
};

// Reads the TreeData file on `unit`. A file without a tree line leaves the table as it is. A
// later read (a new period's file) must hold the same trees in the same order. Failures end with
// "(tsrf_module_treedat)(read_treedat)" on `msgunit` and ierr = 1: a line that cannot be read
// (its line number and the file), a leaf-area density <= 0, a tree id given twice (the places
// n1, n2 of the two records), another number or order of trees on a later read ("### error :
// invalid multi-day data"), or no memory for the table.
void read_treedat(TsrfTreedat& tree, int msgunit, int unit, int& ierr);

// The record of every canopy cell n = 1..njmk from the tree id that `treemesh` (over the
// extended canopy grid) holds at the cell's (i, j, k) = jmk_cell(:, n). An id that no record
// has is a data error ("TreeID in TreeMesh data =") ending with
// "(tsrf_module_treedat)(set_meshid)" and ierr = 1.
void set_meshid(TsrfTreedat& tree, int msgunit, int njmkal, int njmk, View<const int, 3> treemesh,
                View<const int, 2> jmk_cell, int& ierr);

// Every canopy cell takes the leaf-area density of its tree.
void treedat_pass_jmk2(const TsrfTreedat& tree, jmk_module_data::JmkData& jmk);

} // namespace ut::tsrf_module_treedat
