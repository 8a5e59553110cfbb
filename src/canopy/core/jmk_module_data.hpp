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
#include "common/block_extents.hpp"
#include "common/units.hpp"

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

    // Units of the canopy's progress lines and of its error messages, copied by a canopy
    // set-up from the run's log and message units.
    int jmk_logunit = unit_stdout;
    int jmk_msgunit = unit_stdout;
};

// Reads the group JMK_DATA (key CALJMK) from the control file on `ctl_unit` after a rewind.
// An absent group keeps the default silently; a present one is echoed on `echo_unit` and its
// read status reported on `msg_unit` ("jmk_data"); a read error ends with
// "(jmk_module_data)(inputdata)" and ierr = 1.
void inputdata(JmkData& jmk, int ctl_unit, int echo_unit, int msg_unit, int& ierr);

// Builds the grid version of the state from the leaf-area density `lad` over the extended
// grid. Canopy cells are the interior cells with lad > 0.001, numbered 1..njmk with i fastest,
// then j, then k; the other domain cells (every cell, ghost cells included, sharing a face with
// a canopy cell; none along an axis of one cell and no ghosts) follow as njmk+1..njmkdm in the
// same order over the extended grid. Leaf temperatures start at 300 K, the face radiation and
// the leaf exchange at 0; then the face neighbour table and the plane ordering. The state can
// be built only once: an array that is already allocated, like one that cannot be, is reported
// as "### error : allocation failed" and "(jmk_module_data)(cnstrctr)" on `msg_unit`, ierr = 1
// (the arrays allocated before it stay).
void cnstrctr(JmkData& jmk, int msg_unit, BlockExtents blk, View<const double, 3> lad, int& ierr);

// Builds the tree version of the state: `ntree` elements with leaf temperatures of 300 K, the
// leaf-area density and the leaf exchange allocated (set later by the tree tables and the heat
// balance); njmkdm is left as it is. Failure as for cnstrctr, with "(jmk_module_data)
// (jmk3_cnstrctr)".
void jmk3_cnstrctr(JmkData& jmk, int msg_unit, int ntree, int& ierr);

// Orders the canopy cells 1..n, whose (i, j, k) are cell(:, n), by the diagonal planes
// s = i + j + k: cell_diag(:, p) and diag_elem(p) hold the cells by ascending s and within a plane
// by ascending element number, and ndiag(s) (s = 1..mx+my+mz) the number of cells with
// i + j + k <= s, so that plane s occupies entries ndiag(s-1)+1..ndiag(s).
void jmk_data_count_diag(int mx, int my, int mz, int n, View<const int, 2> cell, View<int, 1> ndiag,
                         View<int, 2> cell_diag, View<int, 1> diag_elem);

// Accessors. A grid face field is a real field over the extended grid with two components,
// the directions along its axis (1 towards the positive end); component numbers c are 1..4.

// With mode 1 the leaf temperatures become a copy of values(1..n); other modes do nothing.
void jmk_data_set_tleaf(JmkData& jmk, int mode, int n, View<const double, 1> values);
// The leaf exchange becomes a copy of values (n, 2, 2).
void jmk_data_set_leafflx(JmkData& jmk, int n, View<const double, 3> values);
// The leaf-area densities become a copy of values(1..njmkal).
void jmk_data_set_tree(JmkData& jmk, View<const double, 1> values);
// Adds the face fields of the three axes at every domain cell into component |c| of the face
// radiation; c > 0 clears that component first, c < 0 adds to what it holds.
void jmk_data_add_faceflux(JmkData& jmk, int c, View<const double, 4> fx, View<const double, 4> fy,
                           View<const double, 4> fz);
// The same from face lists (njmkdmal, 2) indexed by domain cell.
void jmk_data_add_faceflux3(JmkData& jmk, int c, View<const double, 2> lx, View<const double, 2> ly,
                            View<const double, 2> lz);
// Clears the three face fields and writes component c of the face radiation at every domain
// cell into them.
void jmk_data_put_faceflux(const JmkData& jmk, int c, BlockExtents blk, View<double, 4> fx,
                           View<double, 4> fy, View<double, 4> fz);
// Component c of the face radiation into face lists (njmkdmal, 2) indexed by domain cell.
void jmk_data_get_faceflux3(const JmkData& jmk, int c, View<double, 2> lx, View<double, 2> ly,
                            View<double, 2> lz);
// Clears `field` over the extended grid and writes values(n) at each canopy cell n = 1..njmk.
void jmk_data_scatter3d(const JmkData& jmk, BlockExtents blk, View<const double, 1> values,
                        View<double, 3> field);
// Adds the leaf exchange of the canopy cells into flow fields: st -= sensible heat; with
// ns >= 2 the vapour into sy(.,1) and out of sy(.,2); dg(.,1) += sensible coefficient / div;
// with ns >= 2 the vapour coefficient into dg(.,2) and dg(.,3).
void jmk_data_put_leafflx(const JmkData& jmk, int ns, View<const double, 3> div, View<double, 3> st,
                          View<double, 4> sy, View<double, 4> dg);

} // namespace ut::jmk_module_data
