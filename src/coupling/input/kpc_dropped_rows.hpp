// Rows of the Heat and SurfTemp files whose values the distributions out of closed cells could
// not hand to any air cell. The flow run would lose them without a word (visible only as a
// smaller sum in the check lines); the run log names them instead.
#pragma once

#include "coupling/input/dropped_data.hpp"
#include "coupling/input/kcp_module_data.hpp"
#include "coupling/input/kpc_read_files.hpp"
#include "parallel/k3d_mpi.hpp"

#include <string>

namespace ut {

// The warnings of the dropped SurfTemp rows: for the first ten rows whose cell lost surface
// data (the row a cell holds: a later row of a cell replaces an earlier one) a line naming the
// file, the line and the cell as written (k from 0); then, when any was dropped, the number of
// such rows, their area (the swlr sums) and their tdrg sums. `dropped` holds the seven
// components tdrg1..4, swlr1..3. Nothing is written when nothing was dropped.
void kpc_warn_dropped_surftemp(int iunmsg, const std::string& file, const KeptRows& rows,
                               const DroppedData& dropped,
                               const kcp_module_data::CouplingSetup& kcp, const ProcessData& pd);

// The same for the Heat rows (every row of a cell counts, the rows of a cell add up), with the
// sensible and latent heat dropped [W]: `dropped` holds the two components as source times
// cell volume.
void kpc_warn_dropped_heat(int iunmsg, const std::string& file, const KeptRows& rows,
                           const DroppedData& dropped, const kcp_module_data::CouplingSetup& kcp,
                           const ProcessData& pd);

} // namespace ut
