// Fixed limits shared by the whole flow run.
#pragma once

namespace ut {

// Largest number of species (species 1 the carrier gas, species 2 water vapour).
constexpr int ms = 2;

} // namespace ut
