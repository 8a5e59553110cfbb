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

} // namespace ut
