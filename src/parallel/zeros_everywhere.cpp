/*
 * Each process flags whether any of its fields holds a nonzero value, and summing the flags across
 * processes gives every process the same answer.
 */
#include "parallel/zeros_everywhere.hpp"

#include "common/zeros.hpp"

#include <array>

namespace ut {

bool zeros_on_every_process(const ProcessData& pd,
                            std::initializer_list<std::span<const double>> fields) {
    std::array<double, 1> nonzero{0.0};
    for (const std::span<const double> f : fields) {
        if (!holds_only_zeros(f)) {
            nonzero[0] = 1.0;
            break;
        }
    }
    // Every process must reach this collective call, even one with no fields.
    k3d_m_sumr(pd, nonzero);
    return nonzero[0] == 0.0;
}

} // namespace ut
