// Text listings of one slice of a three-dimensional array section, for diagnosis, in the form
// of the flow run's array listings: the slice is taken across the smallest extent of the
// section, through its middle, and printed in blocks of ten columns, per component.
#pragma once

#include "common/array.hpp"

#include <string_view>

namespace ut {

// The section i1..i2, j1..j2, k1..k2 of arr (components 1..ncomp, last index). The cut is along
// k when that extent is not larger than the others (columns i, rows j from j2 down), else along
// j when that one is not larger than i's (columns k, rows i), else along i (columns j, rows k),
// at the middle index (at least 1, and within the section). Per component and block of ten
// columns: a title line, a slice line, a column line, one line per row, an empty line.
void jmk_prt_slice(int log_unit, std::string_view name, View<const int, 4> arr, int i1, int i2,
                   int j1, int j2, int k1, int k2, int ncomp);

// The same for a real array; values in scientific form with five decimals.
void jmk_prt_slice2(int log_unit, std::string_view name, View<const double, 4> arr, int i1, int i2,
                    int j1, int j2, int k1, int k2, int ncomp);

} // namespace ut
