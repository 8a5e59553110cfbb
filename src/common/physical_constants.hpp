// Physical constants that several models share, in SI units. Each is the one double that every
// model uses, so that a heat or vapour flow one model hands to another keeps its bits.
#pragma once

#include <numbers>

namespace ut {

// Latent heat of vaporisation of water [J/kg].
inline constexpr double latent_heat_vaporisation = 2.501e6;

// Vapour per unit of latent heat [kg/J]: the reciprocal of the latent heat, applied as a factor.
inline constexpr double vapour_per_latent_heat = 1.0 / latent_heat_vaporisation;
static_assert(vapour_per_latent_heat == 3.998400639744102e-07);

// Stefan-Boltzmann constant [W/(m2 K4)].
inline constexpr double stefan_boltzmann = 5.6704e-8;

// The volume of a sphere over its radius cubed, 4/3 pi.
inline constexpr double four_thirds_pi = 4.0 / 3.0 * std::numbers::pi;
static_assert(four_thirds_pi == 4.1887902047863905);

} // namespace ut
