// The temperature check of every start: a fluid cell below 100 K received no data.
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"

#include <string>

namespace ut::kkk_module_init {

// Reports every interior cell with iobs >= 1 and t < 100.0 on `iunmsg` ("i,j,k=" with its
// indices, after two heading lines, closed by "(kkk_module_init)(chkmginit)") and sets ierr to
// the number of cells reported (0 when none). A report begins with `start_place` when it is not
// empty: the line that names where the temperatures of the start came from. The caller decides
// whether to end the run.
void chkmginit(int iunmsg, const std::string& start_place, BlockExtents blk,
               View<const int, 3> iobs, View<const double, 3> t, int& ierr);

} // namespace ut::kkk_module_init
