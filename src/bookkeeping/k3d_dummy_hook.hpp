// A hook of the flow run that the temperature step calls with its increments (labels "dtdt"
// and "dydt"); it does nothing. It is the place where a diagnosis of the increments can be
// attached without touching the step.
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"

#include <string_view>

namespace ut {

inline void k3d_dummy_hook(std::string_view /*label*/, BlockExtents /*blk*/, int /*ncomp*/,
                           View<const int, 3> /*iobs*/, View<const double, 4> /*q*/) {}

} // namespace ut
