// Guards of the time loop against a run that diverges: a step size that collapses, a field
// that is no longer finite or a monitor value that is not finite ends the run abnormally, naming
// the step and what went wrong, before the step's result and restart files are written, instead of
// a run that goes on to "normaly terminated" with fields of no meaning.
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "parallel/k3d_mpi.hpp"
#include "run/k3d_out_monitor.hpp"

#include <array>

namespace ut {

// The smallest step the time loop takes, as a fraction of the largest step the run has taken
// so far. The floor follows the run's own steps, not dtmax: a run whose dtmax stands for "no
// cap" takes steps far below it and is healthy, while a step that collapses from what the run
// has been taking is caught whatever its dtmax.
inline constexpr double delt_floor_fraction = 1.0e-6;

// What set the step: the global indices of the fluid cell of the largest stability number
// ({0, 0, 0} for none), and whether the solid conduction lowered the step below that.
struct DeltSetBy {
    std::array<int, 3> cell{0, 0, 0};
    bool solid = false;
};

// Step `iter` of size `dt` against the floor delt_floor_fraction * `dt_largest`, the largest
// step this run has taken before it (0.0 before the first step). The first step of a run
// sets the reference; that holds for a restarted run too, whose dump does not keep the steps
// before it: its first step is measured afresh. A step that is not a positive finite number,
// or lies below the floor, writes "### error : time step below its floor (k3d_chk_delt)", the
// step, the step size and the floor, and what set the step (the cell, or the solid
// conduction), then "(k3d_chk_delt)", and sets ierr = 1; otherwise `dt_largest` becomes the
// larger of itself and `dt`, and ierr = 0.
void k3d_chk_delt(int iunmsg, int iter, double dt, double& dt_largest, const DeltSetBy& set_by,
                  int& ierr);

// Scan of the cells after step `iter`, in the order k, j, i: per fluid cell (iobs >= 1) the
// momenta of its lower and upper x, y and z faces (`ru`, `rv`, `rw`; in a direction with ghost
// width 0 the one face), then `t`, `pr`, the mass fractions `ys` of the first two species
// ("ys(1)", "ys(2)"; the components the view holds), and, when `ak` is not empty, k and
// epsilon (components 1 and 2); then, when `tsld` is not empty (the solid conduction is on),
// the solid temperature of every interior cell, fluid or not, as the restart dump writes it.
// The first value that is not finite writes "### error : field not finite (k3d_chk_finite)",
// the step, the field's name, the global indices of the value (for a face momentum face i is
// the upper face of cell i) and the value, then "(k3d_chk_finite)", and sets ierr = 1;
// otherwise ierr = 0. One pass, nothing allocated.
void k3d_chk_finite(int iunmsg, int iter, BlockExtents blk, View<const int, 3> iobs,
                    View<const double, 3> ru, View<const double, 3> rv, View<const double, 3> rw,
                    View<const double, 3> t, View<const double, 3> pr, View<const double, 4> ys,
                    View<const double, 4> ak, View<const double, 3> tsld, const ProcessData& pd,
                    int& ierr);

// After the monitor lines of step `iter`: the first of their values, in the order they are
// written (the speed, the largest and smallest temperature, the eddy viscosity, then k, epsilon
// and the speed at its cell), that is not finite writes "### error : monitor value not finite
// (k3d_chk_monitor)", the step, the value's name, the global indices of its cell and the
// value, then "(k3d_chk_monitor)", and sets ierr = 1; otherwise ierr = 0.
void k3d_chk_monitor(int iunmsg, int iter, const MonitorData& md, int& ierr);

} // namespace ut
