// The program's entry and the run-wide values it sets for the whole flow run.
#pragma once

#include "bookkeeping/acpuct.hpp"
#include "bookkeeping/file_io.hpp"
#include "common/block_extents.hpp"
#include "common/clocks.hpp"
#include "common/limits.hpp"
#include "common/messages.hpp"
#include "common/prt_array.hpp"
#include "parallel/k3d_mpi.hpp"
#include "run/k3d_open_files.hpp"

#include <array>
#include <exception>
#include <string>

namespace ut {

// Run-wide values set by the main program (the global counts and first indices are in the
// process data).
struct MainData {
    LogUnits log;                 // run log and message unit; 6 is standard output
    std::string cprcs = "    ";   // process tag appended to per-process file names
    std::string dirnam = ".";     // directory of the run
    std::array<int, 101> iunit{}; // entry k = unit k (k = 1..100); file slot s uses entry 11+s
    int ns = 0;
    int ngx = 0, ngy = 0, ngz = 0;
};

// Per-routine diagnostic dump switches; all switches stay 0 in the flow run, so no diagnostic
// listing is written. (The diagnostic field dump keeps its schedule in its own state,
// DebugDumpState.)
struct DebugTables {
    std::array<int, 100> idbgsw{};
    std::array<int, 100> idbgsw_aux{};

    // The switches as the routines read them, their listings headed with `at`.
    DebugSwitches switches(const ListingStamp& at) const { return {idbgsw, at}; }
};

// What the main program hands to the flow run besides the sizes and units.
struct RunContext {
    MainData main;
    ProcessData proc;
    file_io::FileIo fio;
    file_io::FileNames fnames;
    FileTable files;
    DebugTables debug;
    AcpuctTable cpu;
    WallClock clock;
};

void k3d_prep_debug(DebugTables& dbg, int unit, const std::string& dirname, int length);
void k3d_end_progress(const RunContext& ctx, int unit);
void k3d_end_mpi();

// Writes to the message unit what an exception that escaped the run says: "### error :
// allocation failed" and "storage of the flow run" for storage that could not be had, else
// "### error : " and the exception's own text.
void k3d_report_exception(int iunmsg, std::exception_ptr failure);

// Runs the whole program; every path ends the process. An exception that escapes the run is
// reported (k3d_report_exception) and ends it abnormally.
[[noreturn]] void k3d_main00();

} // namespace ut
