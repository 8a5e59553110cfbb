// Boundary types of the canopy grid and the ghost fill of its grid face fields.
//
// A grid face field (two components: 1 the radiation a cell sends towards the positive end of
// the field's axis, 2 towards the negative end) must hold, in its ghost layers, what lies
// beyond each domain face before it is read across that face. The types come from the flow
// run's domain-face codes at the grid canopy's set-up:
//   2 (symmetric face): mirror, the radiation leaving through the face comes back in, the two
//     components swapped;
//   1 (periodic): a periodic copy, only along y and only when both y faces have type 1;
//   any other value: the ghost layers keep what they hold.
// Until the types are set every one is 0 and the fill copies nothing (the state of the second
// grid canopy, which never sets them).
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "parallel/k3d_list_cmmbnd.hpp"
#include "parallel/k3d_mpi.hpp"

#include <array>

namespace ut {

struct JmkBndtyp {
    std::array<int, 6> jmk_bndtyp{}; // faces -x, +x, -y, +y, -z, +z
    // Lower bound of sums of face fractions in the grid canopy's heat balance.
    double jmk_small = 0.0;
};

void jmk_set_bndtyp(JmkBndtyp& bnd, int t1, int t2, int t3, int t4, int t5, int t6, double small);

// Fills the ghost layers of the face field f (extended grid, components 1 and 2) in place: the
// x faces over the interior rows, the y faces over rows that include the x ghosts (the periodic
// copy also the z ghosts), the z faces over all x and y ghosts; then the exchange between
// neighbouring processes (nothing with one process). A mirror reads interior layers only, so
// a cell beyond two mirror faces holds the same component of the interior cell and one beyond
// three the other.
void jmk_fill_ghost(const JmkBndtyp& bnd, BlockExtents blk, View<double, 4> f,
                    const ProcessData& pd, const k3d_module_indcmm::ExchangeBoxes& indcmm);

} // namespace ut
