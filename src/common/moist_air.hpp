// Moist air: the ratio of the molar masses of water vapour and dry air, and the specific
// humidity of air whose vapour carries a given share of its pressure.
#pragma once

namespace ut {

// Molar mass of water vapour over that of dry air, 18.015/28.964, and one less it.
inline constexpr double vapour_molar_ratio = 0.6219790084242508;
inline constexpr double vapour_molar_ratio_complement = 1.0 - vapour_molar_ratio;
static_assert(vapour_molar_ratio_complement == 0.3780209915757492);

// Specific humidity [kg/kg] of moist air whose vapour pressure is the fraction w of its
// pressure, for the molar-mass ratio eps of vapour and dry air: eps w / (1 - (1 - eps) w).
constexpr double specific_humidity(double w, double eps = vapour_molar_ratio) {
    return eps * w / (1.0 - (1.0 - eps) * w);
}

} // namespace ut
