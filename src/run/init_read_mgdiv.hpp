// Start from a coarser mesh: the control line that describes the coarse run.
#pragma once

#include "common/messages.hpp"
#include "parallel/k3d_mpi.hpp"

#include <string>

namespace ut::kkk_module_init {

// Module data of the start from a coarser mesh, set once in the input phase and read by the
// reader of the coarse restart files.
struct InitData {
    int ndv = 1;  // the coarse mesh has ndv times fewer cells in x and in y
    int ipr2 = 1; // number of processes of the coarse run along x
    int jpr2 = 1; // number of processes of the coarse run along y
    // Where the control line was read, for the messages that name it (no file: not read).
    std::string source_file;
    long line = 0;
};

// Reads the control line "ndv,ipr2,jpr2=" from the control-data unit `iun` at its current
// position, lifts every value below 2 to 1 and echoes the line on log.iunlog. The line is
// required: a missing line or a value that cannot be read ends the program through the
// input layer.
//
// With `coarse_start` (the run starts from the coarse run's dumps) the counts are bounded
// where they are read: ndv*ipr2 coarse blocks along x and ndv*jpr2 along y cannot exceed the
// global cell counts of `pd` (products formed in 64 bits). Otherwise a where line with the
// file, the line and the values, "### data error (init_read_mgdiv)", the item line and
// "(kkk_module_init)(init_read_mgdiv)" on log.iunmsg, and ierr = 1.
void init_read_mgdiv(int iun, const LogUnits& log, const ProcessData& pd, bool coarse_start,
                     InitData& init, int& ierr);

} // namespace ut::kkk_module_init
