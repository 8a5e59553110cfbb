// Whether fields hold only zeros on every process: work that moves values between cells or
// into ghost layers changes nothing then, and every process must take the same branch, since
// that work exchanges data between them.
#pragma once

#include "parallel/k3d_mpi.hpp"

#include <initializer_list>
#include <span>

namespace ut {

// True when every value of every field is +0.0 (all bits clear) on every process.
bool zeros_on_every_process(const ProcessData& pd,
                            std::initializer_list<std::span<const double>> fields);

} // namespace ut
