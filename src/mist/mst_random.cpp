/*
 * The mist's congruential generator with its uniform and normal draws, all sharing one state.
 */
#include "mist/mst_random.hpp"

#include <cmath>

namespace ut {

namespace {

constexpr std::int64_t multiplier = 1899;
constexpr std::int64_t modulus = 8388608;              // 2^23
constexpr double to_unit = 1.1920928955078125e-7;      // 2^-23
constexpr double state_to_angle = 7.49014056584785e-7; // 2 pi 2^-23

std::int32_t next_state(MstRandom& rng) {
    // The product stays below 1899 times 2^23 and is formed in 64 bits. The remainder is below
    // 2^23, so it fits back into 32 bits.
    rng.state = static_cast<std::int32_t>((multiplier * rng.state) % modulus);
    return rng.state;
}

} // namespace

void mst_rand_seed(MstRandom& rng, int seed) {
    rng.state = seed;
}

double mst_rand(MstRandom& rng) {
    return static_cast<double>(next_state(rng)) * to_unit;
}

void mst_rand_array(MstRandom& rng, std::span<double> a) {
    for (double& v : a) {
        v = mst_rand(rng);
    }
}

void mst_rand_normal(MstRandom& rng, double& z1, double& z2) {
    const double u1 = mst_rand(rng);
    // A second draw, scaled straight to an angle in (0, 2 pi).
    const double angle = static_cast<double>(next_state(rng)) * state_to_angle;
    const double s = std::sqrt(-2.0 * std::log(u1));
    z1 = s * std::sin(angle);
    z2 = s * std::cos(angle);
}

} // namespace ut
