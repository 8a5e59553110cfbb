// The surface model's program body: no arguments, works in the current directory. It starts the
// process layer, opens the run log "log", reads the file-name list "file_name" and opens the
// model's files (k3d_open_files_tsrf), reads the global cell counts and the number of species
// from the control data as the flow run does, runs the model (tsrf_main01) and ends with
// "%%% normaly terminated" (exit status 0), or after a failure with "### abnormaly terminated"
// and the process layer's abort (exit status 231).
#pragma once

namespace ut {

// Runs the whole program; every path ends the process.
[[noreturn]] void tsrf_main00();

} // namespace ut
