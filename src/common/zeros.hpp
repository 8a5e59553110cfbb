// Zero values in storage that may never have been written: storage created as zeros stays
// untouched (and takes no memory) as long as nothing is written into it, so these helpers
// read before they write.
#pragma once

#include <span>

namespace ut {

// True when every value is +0.0 (all bits clear); an empty range holds only zeros.
bool holds_only_zeros(std::span<const double> a);

// Sets every value to +0.0, writing only the values that are not +0.0 already.
void clear_to_zeros(std::span<double> a);

} // namespace ut
