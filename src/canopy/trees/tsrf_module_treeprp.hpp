// Radiation properties of tree kinds, read from the TreeProp file, and the per-tree lookups of
// the radiation and heat-balance steps.
//
// TreeProp file (text, named by the key TREEPROP of the group FILE_NAME; a blank name means no
// file): a header line, then one record per line of twelve free-format values:
//   TreeCD (integer, unique), thinlyr (integer: 0 an ordinary crown box, otherwise a thin
//   layer), trsrad(1:3), refrad(1:3), emsrad(1:3) (leaf transmittance, reflectance and
//   emissivity in bands 1 and 2, solar, and 3, long-wave; each in [0, 1], trsrad + refrad <= 1
//   in every band), beta (evaporation ratio, >= 0 for a thin layer; -1 for a crown box).
// Blank lines are passed over.
//
// A tree whose code has no record, or every tree when there is no file, takes the leaf optics
// of the canopy's radiation properties and is an ordinary crown box. A thin layer lets
// radiation through along its thinnest axis only, with the extinction of its transmittance, and
// exchanges vapour at the fixed ratio beta. The leaves' long-wave emission follows from what
// the crown absorbs (Kirchhoff's law, in the heat balance): the emissivities emsrad are read and
// checked, and take no further part.
#pragma once

#include "bookkeeping/file_io.hpp"
#include "canopy/trees/jmk3_module_treedat.hpp"
#include "common/array.hpp"
#include "surface/data/tsrf_utl.hpp"

#include <array>
#include <string>
#include <vector>

namespace ut::tsrf_module_treeprp {

struct TreePropRecord {
    int TreeCD = 0;
    int thinlyr = 0;
    std::array<double, 3> trsrad{};
    std::array<double, 3> refrad{};
    std::array<double, 3> emsrad{};
    double beta = -1.0;
    long line = 0; // the line of the file that gave the record
};

struct TreeProp {
    int ntreeprp = 0;                        // records; 0 without a file
    std::vector<TreePropRecord> treeprp_tab; // (ntreeprp)
    std::array<int, 2> treeprp_range{1, 0};  // smallest and largest TreeCD of the table
    IdIndex treeprp_index;                   // record of each TreeCD (treeprp_make_index)
    std::string file;                        // the file the table was read from

    // The record of `code`, null when the table has none.
    const TreePropRecord* find(int code) const;
};

// Reads the file named `name` (nothing when the name is blank). Failures end with
// "(tsrf_module_treeprp)(read_treeprp)" on `msgunit` and ierr = 1: a name that names no file
// ("### error : not exist TreeProp file = " with the name), a line that cannot be read, a value
// out of its range (the first failing check of the record, naming its TreeCD), a TreeCD given
// twice, or no memory.
void read_treeprp(TreeProp& tp, const file_io::FileIo& fio, const std::string& name, int msgunit,
                  int& ierr);

// With a table: the tree code of every tree of `td` must have a record, and a tree of an
// ordinary crown box must have afact = 1. The first failure, named first with the tree's file
// and line, ends with "(trp_check_treedat)(tsrf_module_treeprp)" and ierr = 1.
void trp_check_treedat(const TreeProp& tp, int msgunit, const jmk3_module_treedat::TreeData& td,
                       int& ierr);

// Notices on the run log (`logunit`), one line each, after the checks: a file that names no tree
// kind (a header and no record), with a line for every tree of `td` that names its TreeCD,
// which then has no kind (every tree is an ordinary crown box with the default leaf optics);
// and every record whose long-wave emissivity ems3 differs from 1 - ref3 - trs3 by more than
// 0.01, with the three values: the leaves emit by Kirchhoff's law from ref3 and trs3, and ems3
// is not used.
void treeprp_write_notices(const TreeProp& tp, int logunit,
                           const jmk3_module_treedat::TreeData& td);

// Builds the record index of the table (kept with the table; the table is read once).
void treeprp_make_index(TreeProp& tp);

// Band optics of trees 1..n: the face areas area(:, i) = (b c, a c, a b) of abc0(:, i) =
// (a, b, c), the extinction coefficient coef(i) and the scattering share ratio(i) of what the
// leaves intercept.
void treeprp_get_optics(const TreeProp& tp, int n, int band, View<const double, 2> abc0,
                        View<const double, 1> lad, View<const int, 1> TreeCD, View<double, 2> area,
                        View<double, 1> coef, View<double, 1> ratio);

// Evaporation ratio of every tree: -1 (stomatal exchange) for all rows, the record's beta for
// trees 1..n with a record.
void treeprp_get_value(const TreeProp& tp, int n, View<const int, 1> TreeCD, View<double, 1> beta);

// Crown-box flag of every tree: 1 for all rows, 0 for trees 1..n whose record makes them a thin
// layer.
void treeprp_get_flag(const TreeProp& tp, int n, View<const int, 1> TreeCD, View<int, 1> cnpyflg);

} // namespace ut::tsrf_module_treeprp
