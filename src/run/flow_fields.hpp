// The field arrays of the flow run, created once from the sizes at the start of the run and
// handed down by view for the whole run. Every cell field spans the extended grid
// (1-ngx..mx+ngx, 1-ngy..my+ngy, 1-ngz..mz+ngz), x fastest; several components or time levels
// are the last index. The face momenta ru, rv, rw share the box: entry i lies on the upper
// face of cell i.
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"

#include <cstdint>

namespace ut {

struct FlowFields {
    Array<int, 2> lhypln;  // hyperplane table: (mx+my+mz) x 2 (fluid cells, other cells)
    Array<int, 1> icelhp;  // cell numbers in hyperplane order
    Array<int, 3> iobs;    // cell flag: 1 fluid, 0 otherwise
    Array<double, 4> dqdt; // momentum face coefficients, 3 components
    Array<double, 3> rmut; // eddy viscosity
    Array<double, 4> acps; // heat capacity per species
    Array<double, 4> adfs; // diffusivity per species (density times diffusivity)
    Array<double, 3> alam; // thermal conductivity
    Array<double, 3> amu;  // molecular viscosity
    Array<double, 4> ak;   // k, epsilon and a third turbulence quantity
    Array<double, 3> pr;   // pressure [Pa]
    Array<double, 3> rw;   // z-face mass flux
    Array<double, 3> rv;   // y-face mass flux
    Array<double, 3> ru;   // x-face mass flux
    Array<double, 4> ys;   // mass fraction per species
    Array<double, 3> t;    // temperature [K]
    Array<double, 4> r;    // density, level 1 current, level 2 previous
    Array<double, 2> zgrd; // grid tables: rows -1..n+2, columns 1..4
    Array<double, 2> ygrd;
    Array<double, 2> xgrd;

    // Bytes that create() takes: per point of the extended grid 17 + 3 ns reals (dqdt 3, rmut,
    // acps ns, adfs ns, alam, amu, ak 3, pr, rw, rv, ru, ys ns, t, r 2) and the integer iobs,
    // per interior cell the integer icelhp; the hyperplane table and the grid tables are
    // small. Counted in 64 bits.
    static std::uint64_t bytes(BlockExtents blk, int ns) {
        const auto [mx, my, mz, ngx, ngy, ngz] = blk;
        const std::uint64_t points = static_cast<std::uint64_t>(mx + 2 * ngx) *
                                     static_cast<std::uint64_t>(my + 2 * ngy) *
                                     static_cast<std::uint64_t>(mz + 2 * ngz);
        const std::uint64_t cells = static_cast<std::uint64_t>(mx) *
                                    static_cast<std::uint64_t>(my) * static_cast<std::uint64_t>(mz);
        const std::uint64_t reals = 17 + 3 * static_cast<std::uint64_t>(ns);
        return points * (8 * reals + 4) + 4 * cells;
    }

    // Creates every array with its initial value, in the order of the table of the run.
    void create(BlockExtents blk, int ns) {
        const auto [mx, my, mz, ngx, ngy, ngz] = blk;
        const auto box = blk.extended_box();
        const auto comp = [&](int nc) { return blk.extended_box(nc); };
        lhypln.resize({Extent{1, mx + my + mz}, Extent{1, 2}}, 0);
        icelhp.resize({Extent{1, mx * my * mz}}, 0);
        iobs.resize(box, 0);
        dqdt.resize(comp(3), 0.0);
        rmut.resize(box, 0.0);
        acps.resize(comp(ns), 0.0);
        adfs.resize(comp(ns), 0.0);
        alam.resize(box, 0.0);
        amu.resize(box, 0.0);
        ak.resize(comp(3), 0.0);
        pr.resize(box, 0.0);
        rw.resize(box, 0.0);
        rv.resize(box, 0.0);
        ru.resize(box, 0.0);
        ys.resize(comp(ns), 1.0);
        t.resize(box, 1.0);
        r.resize(comp(2), 1.0);
        zgrd.resize({Extent{-1, mz + 2}, Extent{1, 4}}, 0.0);
        ygrd.resize({Extent{-1, my + 2}, Extent{1, 4}}, 0.0);
        xgrd.resize({Extent{-1, mx + 2}, Extent{1, 4}}, 0.0);
    }
};

} // namespace ut
