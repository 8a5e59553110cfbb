// The radiation set-up of the patch groups, once the view-factor data are read: the
// correction factor for view area of every group, which scales the group's view factors so
// that its view of other surfaces and its view of the sky add up to its whole hemisphere,
//
//   pg_vfcor(g) = (area of g not seen as sky) / (area of g x sum of its view factors),
//
// and a sky factor of 1 for the patches of groups without any view factor (pg_vfcor 0). Two
// lines report the result: the smallest and largest correction factor on the log unit, and on
// the message unit the smallest and largest ratio (view area + sky area) / area over the
// groups, which is 1 for every group when the data are consistent.
#pragma once

#include "common/array.hpp"
#include "surface/comm/tsrf_comm.hpp"
#include "surface/data/tsrf_module_patch.hpp"
#include "surface/series/tsrf_module_raddat.hpp"

namespace ut {

// Sets rd.pg_vfcor (allocated by allocdata01) and updates wsky (mpatch), with the patch groups,
// view-factor pairs and lists of `rd`. A failed exchange ends with "(tsrf_set_rdata)" on the
// message unit and ierr = 1.
void tsrf_set_rdata(int iunlog, const PatchComm& comm, const tsrf_module_patch::PatchTable& patch,
                    tsrf_module_raddat::Raddat& rd, View<double, 1> wsky, int& ierr);

} // namespace ut
