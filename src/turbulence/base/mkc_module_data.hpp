// Switch of the MKC correction of the k-epsilon model and its two factor fields: fbv on the
// turbulent transport of momentum, fbt on the turbulent transport of heat.
//
// A factor field lives within one time step: it is created by setfmkc (the model, both fields)
// or by allocfmkc (model off: one field of 1.0), taken by its consumer and released by
// deallocfmkc in the same step, so that both are absent between steps. Breaking that order is
// an internal inconsistency that stops the program (code 999). The storage of a field is kept
// from its first creation to the end of the run; creating and releasing only mark it present
// or absent, so that the time step allocates nothing after the first.
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"

namespace ut::mkc_module_data {

struct MkcData {
    // Model switch (key MKCMDL of group MKCMODEL): below 1 off, 1 or more on.
    int MKCMDL = 0;
    // Factor fields over the extended grid, between 0.1 and 1.0 from the model, 1.0 otherwise;
    // valid only while marked present.
    Array<double, 3> fbv;
    Array<double, 3> fbt;
    bool fbv_present = false;
    bool fbt_present = false;
};

// Field index of fbv; every other index selects fbt.
inline constexpr int index_fbv = 1;
inline constexpr int index_fbt = 2;

// Reads group MKCMODEL (key MKCMDL) from the control-data unit `iun` after a rewind. An absent
// group leaves the model off and echoes nothing; otherwise the group is echoed on `iunlog` and
// a faulty group reported on `iunmsg` by the namelist error reporter, followed by
// "(mkc_module_data)(inputdata)", with ierr = 1. The value is not range-checked.
void inputdata(int iun, int iunlog, int iunmsg, MkcData& mkc, int& ierr);

// Creates fbv and fbt over the extended grid and copies components 1 and 2 of f (extended
// grid x 2) into them, ghost cells included. A field still present stops the program
// (protocol broken); a failed allocation is reported on `iunmsg` with ierr = 1.
void setfmkc(int iunmsg, BlockExtents blk, View<const double, 4> f, MkcData& mkc, int& ierr);

// Makes sure that field `index` is present before its consumer reads it: with the model off a
// missing field is created filled with 1.0; with the model on a missing field stops the
// program (the model did not produce it). A failed allocation is reported on `iunmsg` with
// ierr = 1.
void allocfmkc(int index, int iunmsg, BlockExtents blk, MkcData& mkc, int& ierr);

// Releases field `index` after use; a field that is not present stops the program.
void deallocfmkc(int index, MkcData& mkc);

} // namespace ut::mkc_module_data
