// The run-control values of the flow run (the control-data groups 3 to 21 and what is derived
// from them), the species data of the gas mixture and the constants of the k-epsilon model.
// They are set in the input phase of the flow run and read-only afterwards; every layer of the
// flow run reads them.
#pragma once

#include "common/array.hpp"
#include "common/limits.hpp"

#include <array>
#include <string>

namespace ut {

// Constants of the turbulence models, set by k3d_prep_kecnst before the control data are
// read and never changed afterwards.
struct KeConstants {
    double vkappa = 0.0; // von Karman constant of the log-law wall functions
    double logb = 0.0;   // additive constant of the log law
    double ce1 = 0.0;    // C1 of the epsilon equation
    double ce2 = 0.0;    // C2 of the epsilon equation
    double ce3 = 0.0;    // C3 (buoyancy term) of the epsilon equation
    double cmu = 0.0;    // Cmu of the eddy viscosity and the wall functions
    double sigk = 0.0;   // turbulent Prandtl number of k
    double sige = 0.0;   // turbulent Prandtl number of epsilon
    double csmag = 0.0;  // Smagorinsky constant of the large-eddy viscosity
};

// Sets the constants: vkappa 0.42, logb 5.5, ce1 1.44, ce2 1.92, ce3 1.44, cmu 0.09, sigk 1.0,
// sige 1.3, csmag 0.1.
void k3d_prep_kecnst(KeConstants& ke);

// Run-control values. Reals are 8 bytes, integers 4 bytes; the species tables have the
// entries 1..ms.
struct RunControl {
    // Step and time limits. iters < 0: uniform initial state; 0: start from a coarser mesh;
    // > 0: restart from the dump of that step.
    int iters = 0;
    int itere = 0;
    double timee = 0.0; // end time [s]

    // Restart-dump schedule: start, interval, end; ltrst > 0 time-based (seconds), otherwise
    // step-based (step numbers held as reals). Start and end both -999 after rounding: no
    // dump at all.
    double trstps = 0.0;
    double trstpd = 0.0;
    double trstpe = 0.0;
    int ltrst = 0;

    // The two time-step pairs as read: dtpair(1, k) = dtsafe (safety factor) and
    // dtpair(2, k) = dtmax (largest step [s]) of pair k = 1, 2. Pair 1 serves momentum and
    // k-epsilon, pair 2 temperature and species.
    Array<double, 2> dtpair{std::array<Extent, 2>{Extent{1, 2}, Extent{1, 2}}, 0.0};
    // Pair in force per variable kind: dtlim(1, kind) = dtsafe, dtlim(2, kind) = dtmax for
    // kind = 0..5; kind 0 the element-wise minimum of both pairs, 2 (momentum) and
    // 5 (k-epsilon) pair 1, 3 (temperature) and 4 (species) pair 2; kind 1 stays zero.
    Array<double, 2> dtlim{std::array<Extent, 2>{Extent{1, 2}, Extent{0, 5}}, 0.0};

    // Equation switches.
    int ltemp = 0; // > 0: temperature and mass fractions are computed
    int lturb = 0; // 1 k-epsilon, 2 large-eddy model, otherwise no turbulence model
    int lvisc = 0; // > 0: viscous term of momentum
    int ldift = 0; // > 0: diffusion of temperature and mass fractions
    int ldifk = 0; // > 0: diffusion of k and epsilon (0 without a turbulence model)

    int intstp = 0; // time integration: 1 SMAC, 2 predictor-corrector, -1 implicit operator
    int intacr = 0; // time accuracy: 1 Euler explicit, 2 Adams-Bashforth (checked only)
    int intprs = 0; // > 0: pressure carried from step to step; otherwise cleared every step

    // Accuracy parameters of the advective terms of momentum, temperature, mass fractions
    // and k-epsilon.
    double acrkv = 0.0;
    double acrkt = 0.0;
    double acrky = 0.0;
    double acrke = 0.0;

    // Linear-solver limits: ICCG pressure solve and Bi-CGSTAB solves; the norm switches are
    // always 1 (L2 norm).
    int itercg = 0;
    double epscg = 0.0;
    double gsfcg = 0.0; // Gustafsson parameter; 0 or less: no modification
    int itrbcg = 0;
    double epsbcg = 0.0;
    int inrmcg = 0;
    int inrmbcg = 0;

    // Uniform initial state.
    Array<double, 1> ys0{std::array<Extent, 1>{Extent{1, ms}}, 0.0}; // mass fractions
    double t0 = 0.0;                                                 // temperature [K]
    double pp0 = 0.0; // pressure [Pa], also the pressure of the ambient density
    double uini = 0.0, vini = 0.0, wini = 0.0; // velocity [m/s]
    double akini = 0.0;                        // k [m^2/s^2]
    double aeini = 0.0;                        // epsilon [m^2/s^3]

    // Ambient state; ysamb is normalised and ramb derived by k3d_prep_ambient.
    Array<double, 1> ysamb{std::array<Extent, 1>{Extent{1, ms}}, 0.0};
    double tamb = 0.0; // [K]
    double ramb = 0.0; // [kg/m^3]

    double gx = 0.0, gy = 0.0, gz = 0.0; // gravity [m/s^2]
    double prturb = 0.0;                 // turbulent Prandtl number
    double scturb = 0.0;                 // turbulent Schmidt number

    // Lower limits of k [m^2/s^2] and epsilon [m^2/s^3], derived by k3d_prep_ambient.
    double aklw = 0.0;
    double aelw = 0.0;

    // Where the groups were read, for the messages that name a value: the control-data file
    // and, per group 3..21, the line on which its read ended (no file: values set by hand).
    std::string source_file;
    std::array<long, 22> group_line{};
};

// Species data of the gas mixture: one viscosity law, the laminar Prandtl and Schmidt
// numbers, and per species n = 1..ms its molar mass and heat-capacity polynomial
// cp = acpk(1, n) + acpk(2, n) T + ... + acpk(5, n) T^4 [J/(kg K)].
struct SpeciesData {
    int lsuth = 0;       // 1 or more: Sutherland formula; less than 1: constant viscosity
    double amu0 = 0.0;   // viscosity [Pa s] (at tsuth with the Sutherland formula)
    double tsuth = 0.0;  // Sutherland reference temperature [K]
    double csuth = 0.0;  // Sutherland constant [K]
    double prlmnr = 0.0; // laminar Prandtl number
    double sclmnr = 0.0; // laminar Schmidt number
    Array<double, 1> wm{std::array<Extent, 1>{Extent{1, ms}}, 0.0}; // molar mass [kg/mol]
    Array<double, 2> acpk{std::array<Extent, 2>{Extent{1, 5}, Extent{1, ms}}, 0.0};
};

} // namespace ut
