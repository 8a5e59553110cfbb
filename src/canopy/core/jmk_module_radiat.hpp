// Leaf radiation properties of the canopy: the input group JMK_RADIAT (solar constant and the
// iteration control of the diffuse radiation transfer), the leaf optics of the three bands
// (1 and 2 solar, 3 long-wave), the shares of band 1 in direct and diffuse sunlight, the band
// optics of canopy elements as the box kernels take them, the leaves' long-wave emission, and
// the clear-sky formulas for direct sun (Bouguer), diffuse sky light (Berlage) and the
// atmosphere's long-wave radiation (Brunt).
#pragma once

#include "common/array.hpp"

#include <array>

namespace ut::jmk_module_radiat {

// Group JMK_RADIAT.
struct JmkRadiat {
    double SUN0 = 1365.0;   // solar constant [W/m2]
    int LOPRAD = 100;       // iteration limit of the diffuse radiation transfer
    double AEPSRD = 1e-12;  // absolute tolerance of the transfer in the radiation drivers
    double REPSRD = 1e-10;  // relative tolerance, paired with AEPSRD
    double AEPSRD2 = 1e-12; // absolute tolerance of the transfer in the heat-balance drivers
    double REPSRD2 = 1e-4;  // relative tolerance, paired with AEPSRD2
};

// Leaf optics of bands 1, 2, 3 (element band - 1).
inline constexpr std::array<double, 3> jmk_emsrad{0.0, 0.0, 0.9}; // emissivity
inline constexpr std::array<double, 3> jmk_refrad{0.1, 0.5, 0.1}; // reflectance
inline constexpr std::array<double, 3> jmk_trsrad{0.1, 0.4, 0.0}; // transmittance

// Share of band 1 in direct and in diffuse sky solar radiation; band 2 takes the rest.
inline constexpr double jmk_sunshare = 0.425;
inline constexpr double jmk_skyshare = 0.7;

// Reads JMK_RADIAT after a rewind of `ctl_unit`. An absent group keeps the defaults silently;
// a present one is echoed on `echo_unit`, its read status reported on `msg_unit` and its values
// checked (all positive, LOPRAD >= 1), the first failing reported as a data error. A failure
// ends with "(jmk_module_radiat)(inputdata)" and ierr = 1.
void inputdata(JmkRadiat& rad, int ctl_unit, int echo_unit, int msg_unit, int& ierr);

// Band optics of canopy cells e = 1..n, whose (i, j, k) are cells(:, e), from the cell widths
// dxs(i), dys(j), dzs(k) and the leaf-area density lad(e): the box edges size(:, e), the face
// areas area(:, e), the extinction coefficient coef(e) = ext lad(e)/2 with ext the share of
// radiation the leaves intercept, and the scattering share ratio(e) of what they intercept.
void jmk_radiat_swscat(int n, int band, View<const double, 1> dxs, View<const double, 1> dys,
                       View<const double, 1> dzs, View<const int, 2> cells,
                       View<const double, 1> lad, View<double, 2> size, View<double, 2> area,
                       View<double, 1> coef, View<double, 1> ratio);

// The same for boxes whose edge lengths are given in size (3, n).
void jmk_radiat_swscat_box(int n, int band, View<const double, 2> size, View<const double, 1> lad,
                           View<double, 2> area, View<double, 1> coef, View<double, 1> ratio);

// Long-wave emission of elements 1..n per unit volume, lad emissivity sigma/2 T^4, into emit,
// and its temperature derivative into demit.
void jmk_radiat_lwemit(int n, int band, View<const double, 1> lad, View<const double, 1> temp,
                       View<double, 1> emit, View<double, 1> demit);

// Direct solar radiation on a surface normal to the sun [W/m2] at solar altitude h [rad] with
// the atmospheric transmittance p (0 < p < 1); 0 unless h > 1e-20.
double jmk_radiat_bouguer(const JmkRadiat& rad, double h, double p);

// Diffuse sky solar radiation on a horizontal surface [W/m2]; 0 unless h > 1e-20.
double jmk_radiat_berlage(const JmkRadiat& rad, double h, double p);

// Atmospheric long-wave radiation on a horizontal surface [W/m2] at air temperature ta [K]
// and vapour pressure e [Pa].
double jmk_radiat_brunt(double ta, double e);

} // namespace ut::jmk_module_radiat
