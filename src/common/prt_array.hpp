// Text listings of a 3-D field on the run log, for diagnosis: one plane of the field, taken in
// the middle of its thinnest direction, as a table in blocks of ten columns, headed by the
// field's label and the step number and simulated time of the run. prt_array_real lists real
// fields, prt_array_int integer ones; a field of several components is listed component by
// component. The routines that list their work arrays do so only under their debug switches.
//
// a spans i1..i2, j1..j2, k1..k2 and components 1..n (callers pass the bounds of the field's
// extended grid); labels read "field/routine", for example "dqdt/k3d_cladv0".
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"

#include <span>
#include <string_view>

namespace ut {

// Where a listing goes and the run's state it is headed with.
struct ListingStamp {
    int iunlog;  // run-log unit
    int iter;    // step number
    double time; // simulated time [s]
};

void prt_array_real(const ListingStamp& at, std::string_view label, View<const double, 4> a, int i1,
                    int i2, int j1, int j2, int k1, int k2, int n);
void prt_array_int(const ListingStamp& at, std::string_view label, View<const int, 4> a, int i1,
                   int i2, int j1, int j2, int k1, int k2, int n);

// The same over the whole extended grid of a block: components 1..n of a field of several
// components, or a field of one.
void prt_array_real(const ListingStamp& at, std::string_view label, BlockExtents blk,
                    View<const double, 4> a, int n);
void prt_array_real(const ListingStamp& at, std::string_view label, BlockExtents blk,
                    View<const double, 3> a);
void prt_array_int(const ListingStamp& at, std::string_view label, BlockExtents blk,
                   View<const int, 3> a);

// The per-routine debug switches idbgsw(1..100) as the routines read them, with the stamp their
// listings are headed with. A routine lists its work arrays only while its entry is above 0;
// the flow run clears the table at start-up and no input sets an entry, so a run lists
// nothing. A default value (no table) has every switch off. Entries in use: 1 the input
// phase's slit masks, cell flags, fractions and groups; 2 the initial state; 11 advection;
// 13 the temperature step with its wall factors and the solid conduction; 15 the viscous
// term; 16 the divergence and the boundary finish of the momentum predictor; 17 the pressure
// correction; 21 the canopy sources of k and epsilon; 22 the canopy drag of the momenta;
// 23 the shear production of k.
class DebugSwitches {
public:
    DebugSwitches() = default;
    DebugSwitches(std::span<const int> idbgsw, const ListingStamp& at) : idbgsw_(idbgsw), at_(at) {}

    // Whether idbgsw(n) is above 0.
    bool on(int n) const {
        return n >= 1 && static_cast<std::size_t>(n) <= idbgsw_.size() && idbgsw_[n - 1] > 0;
    }
    const ListingStamp& at() const { return at_; }

private:
    std::span<const int> idbgsw_{};
    ListingStamp at_{6, 0, 0.0};
};

} // namespace ut
