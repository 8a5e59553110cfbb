// The bit patterns of the values of arrays, one after the other: compared as a whole, two
// runs agree bit for bit, signed zeros and values that are not a number included.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

namespace uttest {

template <typename... Arrays> std::vector<std::uint64_t> bits_of(const Arrays&... arrays) {
    std::vector<std::uint64_t> out;
    const auto append = [&out](const auto& a) {
        for (const double v : a.flat()) {
            out.push_back(std::bit_cast<std::uint64_t>(v));
        }
    };
    (append(arrays), ...);
    return out;
}

} // namespace uttest
