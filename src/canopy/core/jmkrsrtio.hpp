// The canopy's record in the flow run's restart dump: the leaf temperatures of the canopy
// elements, then the radiation leaving the domain cells through their faces.
#pragma once

#include "canopy/core/jmk_module_data.hpp"

namespace ut::jmk_module_data {

// Writes (mode < 1) or reads (mode >= 1) the canopy record on the record-file `unit`, which the
// caller has positioned at the record. Payload: jmk_tleaf(1..njmk), then
// jmk_faceflux(1..njmkdm, 1..2, 1..3, 1..4), first index fastest, 8-byte reals.
//
// Nothing is written or read, and nothing checked, when `n_file` < 1. A writer passes the
// state's own njmk as `n_file` (`nd_file` is not used); a reader passes the element and
// domain-cell counts of the dump header and reads the record only when they equal the
// state's njmk and njmkdm, otherwise it reports the mismatch on `msg_unit`, reads nothing and
// sets ierr = 1. A record that is damaged, cut short or of another length than the counts give
// is reported as an unreadable restart record (ierr = 1) instead of being half taken.
void jmkrsrtio(JmkData& jmk, int mode, int unit, int msg_unit, int n_file, int nd_file, int& ierr);

} // namespace ut::jmk_module_data
