// Open volume and face fractions of the cells, through which buildings, ground, porous
// bodies and other obstacles enter the flow solver.
#pragma once

namespace ut::k3d_module_fv {

// Module data of the fractions. For now it holds the two closing limits, which the input
// phase reads before the fractions are built; the fraction fields, the per-cell inputs of the
// coupling files and the remaining switches of the module join this struct with the routines
// that build them.
struct FvData {
    double clim = 0.05; // lower limit of the open volume fraction: a cell below it is closed
    double xlim = 0.05; // lower limit of the open-area fractions: a face below it is closed
};

// Reads the control line "clim,xlim=" (clim first) from the control-data unit `iun` at its
// current position and echoes it on `iunlog`; the values are not tested. The line is
// required: a missing line or a value that cannot be read ends the program through the
// input layer.
void fv_input_clim(int iun, int iunlog, FvData& fv);

} // namespace ut::k3d_module_fv
