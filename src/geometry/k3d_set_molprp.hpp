// Molecular transport properties of the gas mixture per cell: the heat capacity of each
// species, the mixture's dynamic viscosity and thermal conductivity, and the diffusion
// coefficient of each species, recomputed from temperature and mass fractions every step.
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "control/run_control.hpp"
#include "parallel/k3d_list_cmmbnd.hpp"
#include "parallel/k3d_mpi.hpp"

#include <array>

namespace ut {

// Heat capacity [J/(kg K)] of species n at temperature `temp`: the polynomial
// a1 + a2 T + a3 T^2 + a4 T^3 + a5 T^4 of acpk(1:5, n), evaluated from the highest power down.
inline double species_heat_capacity(const SpeciesData& spc, int n, double temp) {
    return (((spc.acpk(5, n) * temp + spc.acpk(4, n)) * temp + spc.acpk(3, n)) * temp +
            spc.acpk(2, n)) *
               temp +
           spc.acpk(1, n);
}

// Recomputes over the interior cells, from `t` [K] and the ns mass fractions `ys`:
//  - acps(n): heat capacity of species n;
//  - amu: viscosity, amu0 when lsuth < 1, else the Sutherland law
//    amu0 (T/tsuth)^1.5 (tsuth + csuth)/(T + csuth);
//  - alam: conductivity cpmix amu / prlmnr, cpmix the mass-weighted heat capacity;
//  - adfs(n): density times diffusivity of species n, (amu/sclmnr)(1 - Y_n)/(1 - X_n) with the
//    mole fraction X_n, formed as (1 - Y_n) S amu / sclmnr / max(S - x_n, 1e-20) with
//    x_n = Y_n/wm(n) and S their sum (the floor keeps a pure gas, X_n = 1, at 0).
// The ghost cells of all four fields are then filled by the cell-centred ghost routine (even
// mirrors, periodic copies in y). Non-fluid cells are computed like fluid cells. Species data
// are trusted (checked by the species reader); nothing is allocated.
void k3d_set_molprp(BlockExtents blk, int ns, View<const double, 3> t, View<const double, 4> ys,
                    View<double, 3> amu, View<double, 3> alam, View<double, 4> adfs,
                    View<double, 4> acps, const SpeciesData& spc, const std::array<int, 6>& bcdom,
                    const ProcessData& pd, const k3d_module_indcmm::ExchangeBoxes& indcmm);

} // namespace ut
