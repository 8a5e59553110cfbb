// Start from a coarser mesh: the control line that describes the coarse run.
#pragma once

namespace ut::kkk_module_init {

// Module data of the start from a coarser mesh, set once in the input phase and read by the
// reader of the coarse restart files.
struct InitData {
    int ndv = 1;  // the coarse mesh has ndv times fewer cells in x and in y
    int ipr2 = 1; // number of processes of the coarse run along x
    int jpr2 = 1; // number of processes of the coarse run along y
};

// Reads the control line "ndv,ipr2,jpr2=" from the control-data unit `iun` at its current
// position, lifts every value below 2 to 1 and echoes the line on `iunlog`. The line is
// required: a missing line or a value that cannot be read ends the program through the
// input layer.
void init_read_mgdiv(int iun, int iunlog, InitData& init);

} // namespace ut::kkk_module_init
