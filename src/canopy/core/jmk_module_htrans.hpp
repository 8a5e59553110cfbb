// Heat and water-vapour transfer between leaves and air: the constants of moist air, the
// input groups JMK_HTRANS (heat-transfer coefficient and the iteration control of the leaf heat
// balances) and JMK_STOMATAL (stomatal conductance), and the transfer coefficients and
// saturation values that every leaf heat balance needs. The balances take h (Ta - T) as the
// sensible and Lv hv (q - qs) as the latent gain of the leaves, and dqsat in their Newton
// derivative.
#pragma once

#include "canopy/core/jmk_module_debug.hpp"
#include "common/array.hpp"
#include "common/physical_constants.hpp"
#include "common/units.hpp"

namespace ut::jmk_module_htrans {

// Reference point of the saturation vapour pressure: e0 [Pa] at T0 [K].
inline constexpr double jmk_satref_t0 = 273.0;
inline constexpr double jmk_satref_e0 = 611.0;

struct JmkHtrans {
    // Constants of moist air (replaced by jmk_htrans_set_const).
    double jmk_gasr = 8.314;     // gas constant R [J/(mol K)]
    double jmk_wmair = 0.028964; // molar mass of dry air [kg/mol]
    double jmk_wmvap = 0.018015; // molar mass of water vapour [kg/mol]
    double jmk_latent = latent_heat_vaporisation; // latent heat of vaporisation [J/kg]

    // Group JMK_HTRANS.
    int UNITH = 3;         // heat-transfer coefficient: 1 wind form, 2 bulk form, 3 the smaller
    double HTRA0 = 6.79;   // constant part of the wind form [W/(m2 K)]
    double HTRA1 = 5.99;   // wind factor of the wind form [W s/(m3 K)]
    double HTRAC = 0.03;   // bulk transfer coefficient of the bulk form
    int LOPHBL = 100;      // iteration limit of the leaf heat balances
    double AEPSHB = 1e-12; // absolute tolerance [K] of the leaf heat balances
    double REPSHB = 1e-4;  // relative tolerance: converged when every |dT| <= AEPSHB + REPSHB T

    // Group JMK_STOMATAL.
    int UNITGS = 2;         // unit of GSMAX: 1 molar [mol/(m2 s)], 2 velocity [m/s]
    int MDLVPD = 1;         // response to the vapour-pressure deficit: 1 linear, 4 power
    double GSMAX = 0.01175; // maximal stomatal conductance
    double APAR = 0.00031;  // initial slope of the radiation response
    double TL = 288.7;      // lower temperature of the temperature response [K]
    double TO = 305.72;     // optimum temperature [K]
    double TH = 322.65;     // upper temperature [K]
    double B1 = 0.00032;    // deficit slope [1/Pa] (form 1) or scale [Pa] (form 4)
    double B2 = 2.24;       // deficit exponent of form 4
    double BETA = -1.0;     // evaporation ratio: >= 0 fixes the vapour transfer, < 0 stomata
    double LE = 1.0;        // divisor of the Lewis relation between heat and vapour transfer

    // Where program errors of the coefficients are copied besides standard output: the message
    // unit the groups were read with.
    int log_unit = unit_stdout;
};

// Replaces the gas constant, the latent heat and the molar masses of dry air (wm[0]) and
// water vapour (wm[1]).
void jmk_htrans_set_const(JmkHtrans& ht, double gasr, double latent, const double (&wm)[2]);

// Reads JMK_HTRANS, then JMK_STOMATAL, each after a rewind of `ctl_unit`. An absent group keeps
// its defaults silently; a present one is echoed on `echo_unit`, its read status reported on
// `msg_unit`, and its values checked, the first failing check reported as a data error. Any
// failure ends with "(jmk_module_htrans)(inputdata)" and ierr = 1 (a failure in JMK_HTRANS
// before JMK_STOMATAL is read).
void inputdata(JmkHtrans& ht, int ctl_unit, int echo_unit, int msg_unit, int& ierr);

// Shape constants of the stomatal responses: the exponent k = (TH - TO)/(TO - TL) and the
// floors that keep the powers at or above 1e-20.
struct StomatalShape {
    double k;
    double floor_t; // phi^k = 1e-20
    double floor_d; // phi2^B2 = 1e-20
};
StomatalShape stomatal_shape(const JmkHtrans& ht);

// Temperature response fT of the stomata at leaf temperature t: 0 at and below TL, 1 at TO,
// 1e-20 (TH - TL)/(TO - TL) at and above TH.
double temperature_response(const JmkHtrans& ht, const StomatalShape& shape, double t);

// Response fD to the vapour-pressure deficit d [Pa] (form MDLVPD, 1 or 4).
double deficit_response(const JmkHtrans& ht, const StomatalShape& shape, double d);

// Transfer coefficients of elements 1..n from cpa [J/(kg K)], wind [m/s], tair [K], pair [Pa],
// qair [kg/kg], rads (radiation that drives the stomata, absorbed short-wave per unit leaf area
// [W/m2]) and tleaf [K]: htc [W/(m2 K)], hvc [kg/(m2 s)] for a difference of specific
// humidity, qsat [kg/kg] at the leaf temperature and its slope dqsat [1/K]. The work vector of
// nal values (the share S/(S + S1/2) of the radiation response, or with BETA < 0 the share
// gs/(ha + gs) of the aerodynamic limit that the stomata allow; entries after n are 0) is left
// as column 7 of the debug store.
//
// UNITGS other than 1 or 2, or MDLVPD other than 1 or 4 (which the reader refuses), stop the
// program with "### program error -1- (jmk_module_htrans)(htrnscoef)" or "-2-" on standard
// output, on every call, also for n < 1.
void htrnscoef(const JmkHtrans& ht, jmk_module_debug::JmkDebug& dbg, int nal, int n,
               View<const double, 1> cpa, View<const double, 1> wind, View<const double, 1> tair,
               View<const double, 1> pair, View<const double, 1> qair, View<const double, 1> rads,
               View<const double, 1> tleaf, View<double, 1> htc, View<double, 1> hvc,
               View<double, 1> qsat, View<double, 1> dqsat);

// Imposes an evaporation ratio per element: hvc(i) = beta(i) htc(i)/(cpa(i) LE) where
// beta(i) >= 0; elements with beta(i) < 0 keep their hvc.
void jmk_htrans_face_ratio(const JmkHtrans& ht, int n, View<const double, 1> cpa,
                           View<const double, 1> htc, View<const double, 1> beta,
                           View<double, 1> hvc);

} // namespace ut::jmk_module_htrans
