// The water mist's pseudo-random numbers: one multiplicative congruential generator,
// X(n+1) = 1899 X(n) mod 2^23, each draw returning X(n+1) 2^-23. An odd start value keeps X
// odd, so every value lies strictly between 0 and 1. The start value comes from the mist
// control file (key SEED of MST_DROPLET, 1 when not given), and the values a run draws depend
// only on the order of its draws: two runs of one case draw the same numbers.
#pragma once

#include <cstdint>
#include <span>

namespace ut {

struct MstRandom {
    std::int32_t state = 1; // X: the last value drawn times 2^23
};

// Sets the state to `seed` (odd, 1..2^23-1; the caller has checked it).
void mst_rand_seed(MstRandom& rng, int seed);

// The next value of the sequence.
double mst_rand(MstRandom& rng);

// a[0], a[1], ... receive the next a.size() values in order.
void mst_rand_array(MstRandom& rng, std::span<double> a);

// A pair of standard normal values by the Box-Muller method from the next two values u1, u2:
// z1 = s sin(2 pi u2), z2 = s cos(2 pi u2), s = sqrt(-2 ln u1).
void mst_rand_normal(MstRandom& rng, double& z1, double& z2);

} // namespace ut
