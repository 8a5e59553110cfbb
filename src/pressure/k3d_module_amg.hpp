// Multigrid path of the pressure-correction equation: its switch and the two control values
// that the control-data file sets on the multigrid control line.
#pragma once

namespace ut::k3d_module_amg {

// Module data of the multigrid path. The flow run creates it once and hands it to the
// routines of the path; the level tables of the path join it when they are built.
struct AmgData {
    bool iamg = true;     // multigrid path on (the default: a run must switch it off)
    double dumpp = 0.001; // second value of the control line, kept >= 0; nothing else reads it
    double veldmp = 10.0; // velocity scale [m/s] of the damping term, kept >= 1.0e-20
};

// Reads the multigrid control line "iamg,dumpp,veldmp=" from the control-data unit `iun` at
// its current position (no rewind): an integer, then `dumpp`, then `veldmp`. The end of the
// file anywhere in the line leaves the switch as it is and writes nothing (a real read before
// the end stays as read). Otherwise an integer <= 0 switches the path off, the two reals are
// raised to their lower bounds, and the line is echoed on `iunlog`. A value that cannot be
// read ends the program through the input layer.
void k3d_amg_input(int iun, int iunlog, AmgData& amg);

} // namespace ut::k3d_module_amg
