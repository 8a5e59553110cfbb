// The material table of the surface model: every material is a key `surfid` (by which land,
// water and building-surface patches refer to it) with an ordered list of elements, each a slab
// of given thickness whose properties come from the surface-property table through its own
// code. Element 1 is the outer element, at the patch surface. Read once at set-up from the
// text file MatEleProp.
#pragma once

#include "common/array.hpp"

namespace ut::tsrf_module_matprp {

// Position classes of a material in a building: 1..npos, class 3 a window.
constexpr int npos = 3;
constexpr int pos_window = 3;

struct MaterialTable {
    int nmatprp = 0;    // materials
    int maxele = 1;     // largest element count of a material, at least 1
    int surfid_min = 1; // smallest and largest key
    int surfid_max = 1;

    // Per material j = 1..max(1, nmatprp).
    Array<int, 1> surfid; // material key, unique
    Array<int, 1> pos;    // position class in a building, 1..npos
    Array<int, 1> strct;  // structure code, read and checked only
    Array<int, 1> nolyr;  // number of elements

    // Per element i = 1..maxele of material j: (maxele, max(1, nmatprp)). Elements beyond
    // nolyr keep thickness 1e10 and code 1.
    Array<double, 2> thick;   // element thickness [m]
    Array<int, 2> ele_surfcd; // surface-property code of the element
};

// Reads MatEleProp (a header line, then the materials one after another, each a group of nolyr
// lines of 8 values: surfid, pos, strct, two unused integers, nolyr, thickness, surface code),
// writing "%%% nmatprp=" and the count to the message unit. A file with only its header gives
// no material and no error. Errors (each followed by "(tsrf_module_matprp)(read_matprp)" and
// ierr = 1): a line that cannot be read, a group cut short by the end of the file, an
// allocation failure, a material without elements, a position class outside 1..3 (the
// building step keeps one sum per class), a group whose lines disagree in surfid,
// pos, strct or nolyr, a thickness <= 0, a key given twice.
void read_matprp(int iunmsg, int unit, MaterialTable& mat, int& ierr);

} // namespace ut::tsrf_module_matprp
