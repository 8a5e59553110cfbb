// Radiation reflected and emitted by other surfaces, added to the sky radiation that each
// patch receives. Every patch group is one surface with area-averaged properties: absorptance
// E, source Q (what it gives off of itself) and sky irradiance I. Each reflection pass is a
// Jacobi sweep over the groups,
//
//   R(g) = pg_vfcor(g) * sum over pairs (g, d) of F(g, d) J(d) + I(g),
//   J(g) = (1 - E(g)) R(g) + Q(g),
//
// with J from the previous pass (the first pass of a step starts from the radiosities the last
// step left); after each pass the radiosities of the PgidPrd pairs are swapped. Every patch
// then takes the irradiance R and radiosity J of its group.
//
// The radiation step calls it for long-wave radiation (absorptance the emissivity, source the
// emission) and for short-wave radiation (absorptance 1 - albedo, source what tree patches give
// off).
#pragma once

#include "common/array.hpp"
#include "surface/comm/tsrf_comm.hpp"
#include "surface/data/tsrf_module_patch.hpp"
#include "surface/series/tsrf_module_raddat.hpp"

namespace ut {

// Group arrays of the reflection, sized at the first call for the group counts.
struct RadrefWork {
    Array<double, 1> area;   // A
    Array<double, 1> absorb; // E
    Array<double, 1> source; // Q
    Array<double, 1> sky;    // I
    Array<double, 1> irr;    // R
    Array<double, 1> rad;    // J, with the remote destination groups (max(npg_ext, 1))
    Array<double, 2> sums;   // (max(npg, 1), 5) the sums reduced over processes
};

// `absorptance` per surface-property row; `source`, `radiosity` (in and out) and `irradiance`
// (in: the sky part; out: the total) per patch. rd.LOPREF passes with the groups, pairs and
// correction factors of `rd`. A failed exchange ends with "(tsrf_cal_radref)" on the message
// unit and ierr = 1, the patch arrays unchanged.
void tsrf_cal_radref(const PatchComm& comm, const tsrf_module_patch::PatchTable& patch,
                     View<const int, 1> ptch_isrf, const tsrf_module_raddat::Raddat& rd,
                     View<const double, 1> absorptance, View<const double, 1> source,
                     View<double, 1> radiosity, View<double, 1> irradiance, RadrefWork& work,
                     int& ierr);

} // namespace ut
