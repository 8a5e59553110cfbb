// The state of the tree canopy that every canopy version shares: the canopy switch, the
// element counts, the leaf temperature, leaf-area density and leaf-air exchange of every
// element and, for the grid versions, the canopy cells, their neighbouring domain cells, the
// face neighbour table, the plane ordering and the radiation leaving every domain cell.
//
// A canopy element is a tree in the tree-patch model and a cell of the flow grid in the grid
// versions. Nothing is allocated until a canopy set-up constructs the state; the flow run never
// does, so there both counts stay 0 and the restart dump carries no canopy record.
#pragma once

#include "common/array.hpp"

namespace ut::jmk_module_data {

struct JmkData {
    bool CALJMK = false; // canopy model on: the only key of the group JMK_DATA
    int njmk = 0;        // canopy elements (canopy cells, or trees)
    int njmkdm = 0;      // domain cells: canopy cells and every cell sharing a face with one
    int njmkal = 1;      // max(njmk, 1): rows of every per-element array
    int njmkdmal = 1;    // max(njmkdm, 1): rows of every per-domain-cell array

    Array<double, 1> jmk_tleaf;   // (njmkal) leaf temperature [K]
    Array<double, 1> jmk_lad;     // (njmkal) leaf-area density [m2/m3]
    Array<double, 3> jmk_leafflx; // (njmkal, 2, 2) leaf-air exchange of the last heat balance
    Array<int, 2> jmk_cell;       // (3, njmkal) i, j, k of canopy cell n
    Array<int, 2> jmk_bface;      // (3, njmkdmal) i, j, k of domain cell m
    Array<int, 2> jmk_nbr6;       // (6, njmkal) domain cells of the faces -x, +x, -y, +y, -z, +z
    // (njmkdmal, 2, 3, 4) radiation leaving domain cell m: direction along the axis (1 towards
    // its positive end), axis, and one of four radiation quantities.
    Array<double, 4> jmk_faceflux;
    Array<int, 1> jmk_ndiag;     // (mx+my+mz) canopy cells with i+j+k <= s
    Array<int, 2> jmk_cell_diag; // (3, njmkal) canopy cells sorted by plane i+j+k
    Array<int, 1> jmk_diag_elem; // (njmkal) element number of each entry of jmk_cell_diag
};

// Reads the group JMK_DATA (key CALJMK) from the control file on `ctl_unit` after a rewind.
// An absent group keeps the default silently; a present one is echoed on `echo_unit` and its
// read status reported on `msg_unit` ("jmk_data"); a read error ends with
// "(jmk_module_data)(inputdata)" and ierr = 1.
void inputdata(JmkData& jmk, int ctl_unit, int echo_unit, int msg_unit, int& ierr);

} // namespace ut::jmk_module_data
