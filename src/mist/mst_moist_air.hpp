// Moist-air properties of the droplet physics: the diffusivity of water vapour in air, the
// saturation vapour pressure and saturation specific humidity with their temperature
// derivatives, and the wet-bulb temperature. SI units: p [Pa], T [K], humidity as a mass
// fraction [kg/kg]. The saturation pressure is 611 Pa exp(L/Rv (1/273.15 - 1/T)) with
// L/Rv = 5419.234423863363 K; the humidities use the molar-mass ratio of water to dry air,
// 18.015/28.964.
#pragma once

namespace ut {

// Vapour diffusivity [m^2/s]: 2.41e-5 (T/288)^1.75 101325/p.
double mst_vap_diffus(double p, double t);

// Saturation vapour pressure [Pa] and its temperature derivative [Pa/K].
double mst_esat(double t);
double mst_desat(double t);

// Saturation specific humidity [kg/kg] and its temperature derivative [1/K].
double mst_qsat(double p, double t);
double mst_dqsat(double p, double t);

// The psychrometer equation e_s(Tw) - e_a + gamma p (Tw - T) = 0, gamma = 6.62e-4 1/K, solved
// for the wet-bulb temperature Tw by Newton's method from Tw = T: at most 20 corrections,
// until a correction is below 1e-6 Tw. `count` is the number of the correction that met the
// test, 21 when none did (Tw is then the last iterate).
struct WetBulb {
    double tw = 0.0;
    int count = 0;
};
WetBulb mst_wetbulb_solve(double p, double t, double q);

// The wet-bulb temperature [K] of air at p, T and specific humidity q; writes "kki/l=" and
// the iteration count to standard output on every call.
double mst_wetbulb(double p, double t, double q);

} // namespace ut
