// End-to-end runs of the water mist on the test case "mist" (the sample box with two species
// and a mist control file of two nozzles): the input echo and nozzle listing, the injection
// per step, the parcels moving and evaporating, the field output, the mist restart file and a
// run resumed from it, the droplets' effect on the air, and the failures of the set-up and the
// step.
#include "run/k3d_main00.hpp"
#include "support/case_dir.hpp"
#include "support/mist_files.hpp"
#include "support/own_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
using uttest::CaseDir;
using uttest::MistFieldHeader;
using uttest::read_lines;
using uttest::read_mist_restart;
using uttest::replace_line;

CaseDir mist_case() {
    return CaseDir("mist", uttest::test_cases_dir);
}

// Line numbers (from 0) of the case files.
constexpr std::size_t cntl_steps = 2;     // iters itere timee
constexpr std::size_t cntl_ltemp = 5;     // ltemp lturb
constexpr std::size_t fname_mist = 17;    // MSTCNTRL of the file-name list
constexpr std::size_t fname_restart = 18; // MSTRSTRT
constexpr std::size_t fname_output = 19;  // MSTOUT
constexpr std::size_t mist_first = 3;     // first MST_NOZZLE group of mist.ctl (two lines)
constexpr std::size_t mist_second = 5;    // second MST_NOZZLE group
constexpr std::size_t mist_droplet = 6;   // MST_DROPLET
constexpr std::size_t mist_io = 7;        // MST_IO

// Sets case `c` up to continue the run of `first` over `steps` (line 3 of the control data):
// the first run's flow dumps as its restart input, and its mist restart file as `mist_file`,
// which MSTINIT names.
void continue_from(const CaseDir& first, const CaseDir& c, const std::string& steps,
                   const std::string& mist_file) {
    std::filesystem::copy_file(first / "restart.out", c / "restart.in",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(first / "restart_mst_", c / mist_file);
    replace_line(c / "cntl.dat", cntl_steps, steps);
    replace_line(c / "file_name", fname_mist,
                 "  MSTCNTRL = 'mist.ctl', MSTINIT = './" + mist_file + "',");
}

std::size_t count_of(const Lines& lines, const std::string& line) {
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

bool has_line(const Lines& lines, const std::string& line) {
    return count_of(lines, line) > 0;
}

std::size_t count_starting(const Lines& lines, const std::string& start) {
    return static_cast<std::size_t>(std::count_if(
        lines.begin(), lines.end(), [&](const auto& l) { return l.rfind(start, 0) == 0; }));
}

Lines tail(const Lines& lines, std::size_t n) {
    return Lines(lines.end() - static_cast<std::ptrdiff_t>(std::min(n, lines.size())), lines.end());
}

// Parcels per step of a nozzle of flow 1e-6 m^3/s, parcels of 1000 drops of radius 1e-4 m,
// steps of 1 s: the water owed since set-up in whole parcels, at least one at the first step.
std::vector<long long> parcels_per_step(int steps) {
    const double vp = 1000.0 * 4.0 / 3.0 * std::numbers::pi * 1e-12;
    std::vector<long long> n;
    double injected = 0.0;
    for (int s = 1; s <= steps; ++s) {
        long long k = static_cast<long long>(std::max(0.0, s * 1e-6 - injected) / vp);
        if (injected <= 0.0 && k < 2) {
            k = 1;
        }
        injected += static_cast<double>(k) * vp;
        n.push_back(k);
    }
    return n;
}

std::size_t live_parcels(const uttest::MistRestartFile& m) {
    return static_cast<std::size_t>(std::count_if(m.parcels.begin(), m.parcels.end(),
                                                  [](const auto& p) { return p.status >= 0; }));
}

// The blocks of a text field output: per output its header and its cell lines (i, j, k, N, V,
// T).
struct FieldCell {
    int i, j, k;
    double n, v, t;
};
struct FieldBlock {
    std::string header;
    std::vector<FieldCell> cells;
    double drops() const {
        double n = 0.0;
        for (const auto& c : cells) {
            n += c.n;
        }
        return n;
    }
};
std::vector<FieldBlock> field_blocks(const Lines& lines) {
    std::vector<FieldBlock> blocks;
    for (const auto& l : lines) {
        if (l.rfind("###", 0) == 0) {
            blocks.push_back({l, {}});
            continue;
        }
        FieldCell c{};
        EXPECT_EQ(
            std::sscanf(l.c_str(), "%5d%5d%5d%13lf%13lf%13lf", &c.i, &c.j, &c.k, &c.n, &c.v, &c.t),
            6)
            << l;
        if (!blocks.empty()) {
            blocks.back().cells.push_back(c);
        }
    }
    return blocks;
}

TEST(MistRun, TwoNozzlesInjectEveryStep) {
    CaseDir c = mist_case();
    const auto r = c.run();
    ASSERT_EQ(r.status, 0) << r.err;
    const Lines log = read_lines(c / "log");
    EXPECT_EQ(log.back(), " %%% normaly terminated");

    // Both nozzle groups are echoed; the second one shows the values it took from the first.
    const Lines second{
        "&MST_NOZZLE",    " POS=7.0, 5.0, 6.0,", " THT=180.0,", " PHI=0.0,",   " ANGLE=30.0,",
        " FLUX=1.0E-06,", " RAD=1.0E-04,",       " VEL=2.0,",   " TMP=290.0,", " NO_DROPS=1000,",
        " RANDOM_DT=T,",  " POS_CENTER=F,",      " /"};
    const auto at = std::search(log.begin(), log.end(), second.begin(), second.end());
    EXPECT_NE(at, log.end());
    EXPECT_EQ(count_of(log, "&MST_NOZZLE"), 2u);
    const Lines listing{" $$$ nzl%pos= 1.0 1.0 4.0", " $$$ nzl%ipos= 1 1 4",
                        " $$$ nzl%pos= 7.0 5.0 6.0", " $$$ nzl%ipos= 4 3 5"};
    EXPECT_NE(std::search(log.begin(), log.end(), listing.begin(), listing.end()), log.end());

    // Each step: the step line, then one injection line per nozzle with the parcels owed.
    const auto owed = parcels_per_step(10);
    EXPECT_EQ(owed[0], 238); // 1e-6 m^3 over 4.18879e-9 m^3 parcels
    std::vector<long long> logged;
    for (const auto& l : log) {
        if (l.rfind(" %%% no. of parcels from nozzle =", 0) == 0) {
            logged.push_back(std::stoll(l.substr(l.find('=') + 1)));
        }
    }
    std::vector<long long> expected;
    for (long long n : owed) {
        expected.push_back(n);
        expected.push_back(n);
    }
    EXPECT_EQ(logged, expected);
    // (Ten steps of 1 s.)
    EXPECT_EQ(count_starting(log, "*** iter=("), 10u);
    for (const auto& l : log) {
        if (l.rfind("*** iter=(", 0) == 0) {
            EXPECT_EQ(l.substr(l.size() - 22), "delta-t=( 1.00000E+00)");
        }
    }
    EXPECT_EQ(count_starting(log, "   <  2> mist "), 1u); // the mist's CPU time

    // The tracking line of every step.
    EXPECT_EQ(count_starting(log, "%%% max. loop of droplet-path ="), 10u);

    // The mist restart file: step, time and count, then the parcels of the store after the
    // last tracking step, the ones that left the domain at it included.
    const uttest::MistRestartFile m = read_mist_restart(c / "restart_mst_");
    EXPECT_EQ(m.step, 10);
    EXPECT_EQ(m.time, 10.0);
    ASSERT_EQ(m.parcels.size(), static_cast<std::size_t>(m.n));
    long long injected = 0;
    for (long long n : owed) {
        injected += 2 * n;
    }
    EXPECT_LE(m.n, injected);
    EXPECT_GT(live_parcels(m), 0u);
    // The drops fell from the nozzles and evaporated a little in the air of 300 K (their
    // pressure that of the air, not the pressure field's deviation from it), each in the cell
    // that holds its position.
    const auto grid = [](double x, const std::vector<double>& faces) {
        int i = 1;
        while (i + 1 < static_cast<int>(faces.size()) && x > faces[static_cast<std::size_t>(i)]) {
            ++i;
        }
        return i;
    };
    const std::vector<double> xf{0, 2, 4, 6, 8}, yf{0, 2, 4, 6}, zf{0, 1, 2, 3.5, 5, 7};
    double lowest = 7.0;
    for (const auto& p : m.parcels) {
        EXPECT_TRUE(p.status == 1 || p.status == -9) << p.status;
        if (p.status != 1) {
            continue;
        }
        EXPECT_GT(p.rad, 0.7e-4);
        EXPECT_LT(p.rad, 1e-4);
        EXPECT_GT(p.tmp, 285.0);
        EXPECT_LT(p.tmp, 300.0);
        EXPECT_EQ(p.no_drops, 1000.0);
        EXPECT_EQ(p.i, grid(p.x, xf));
        EXPECT_EQ(p.j, grid(p.y, yf));
        EXPECT_EQ(p.k, grid(p.z, zf));
        lowest = std::min(lowest, p.z);
    }
    EXPECT_LT(lowest, 2.0);

    // The field output at 5 s and at the last step: the live drops of the last step in their
    // cells (k from 0), with their mean temperature.
    const auto blocks = field_blocks(read_lines(c / "out_mst_"));
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].header, "### i,j,k,no.,vol,tmp ###iter=       5, time=   5.00000000E+00");
    EXPECT_EQ(blocks[1].header, "### i,j,k,no.,vol,tmp ###iter=      10, time=   1.00000000E+01");
    EXPECT_EQ(blocks[1].drops(), 1000.0 * static_cast<double>(live_parcels(m)));
    EXPECT_GT(blocks[1].cells.size(), 2u);
    for (const auto& cell : blocks[1].cells) {
        EXPECT_GT(cell.t, 285.0);
        EXPECT_LT(cell.t, 300.0);
        // Their drops shrank from the 0.1 mm they were injected with.
        EXPECT_LT(cell.v, cell.n * 4.0 / 3.0 * std::numbers::pi * 1e-12);
        EXPECT_GT(cell.v, cell.n * 4.0 / 3.0 * std::numbers::pi * 0.343e-12);
    }
}

// Two runs of one case draw the same directions; another seed draws others.
TEST(MistRun, RunsOfOneCaseAreIdentical) {
    CaseDir a = mist_case();
    CaseDir b = mist_case();
    ASSERT_EQ(a.run().status, 0);
    ASSERT_EQ(b.run().status, 0);
    EXPECT_EQ(uttest::read_file(a / "restart_mst_"), uttest::read_file(b / "restart_mst_"));
    CaseDir seeded = mist_case();
    replace_line(seeded / "mist.ctl", mist_droplet, "&MST_DROPLET MAX_PARCELS = 10000, SEED = 7 /");
    ASSERT_EQ(seeded.run().status, 0);
    const auto m = read_mist_restart(seeded / "restart_mst_");
    const auto ref = read_mist_restart(a / "restart_mst_");
    ASSERT_GT(m.n, 0);
    ASSERT_GT(ref.n, 0);
    EXPECT_NE(m.parcels[0].u, ref.parcels[0].u);
}

// A run restarted from the dump of step 10 with the mist restart file of step 10 starts with
// the live parcels of the first run: its first injection removes the dead ones of the file.
TEST(MistRun, SecondRunResumesTheParcels) {
    CaseDir first = mist_case();
    ASSERT_EQ(first.run().status, 0);
    const uttest::MistRestartFile before = read_mist_restart(first / "restart_mst_");
    const std::size_t live = live_parcels(before);
    ASSERT_LT(live, static_cast<std::size_t>(before.n)); // some left through the floor

    CaseDir second = mist_case();
    continue_from(first, second, "10 12 1.0e6", "mist_start");
    const auto r = second.run();
    ASSERT_EQ(r.status, 0) << r.err;
    const Lines log = read_lines(second / "log");
    EXPECT_TRUE(has_line(log, " %%% no. of deleted dead-parcels = " +
                                  std::to_string(before.n - static_cast<int>(live))));
    EXPECT_TRUE(has_line(log, " %%% no. of parcels = " + std::to_string(live)));
    const uttest::MistRestartFile after = read_mist_restart(second / "restart_mst_");
    EXPECT_EQ(after.step, 12);
    EXPECT_EQ(after.time, 12.0);
    // The nozzles' bookkeeping starts afresh: the first step owes 238 parcels again.
    const auto owed = parcels_per_step(2);
    EXPECT_GE(after.n, static_cast<int>(2 * (owed[0] + owed[1])));
    EXPECT_LE(after.n, static_cast<int>(live + 2 * (owed[0] + owed[1])));
    // Its first field output (the last step) counts the live drops.
    const auto blocks = field_blocks(read_lines(second / "out_mst_"));
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].header, "### i,j,k,no.,vol,tmp ###iter=      12, time=   1.20000000E+01");
    EXPECT_EQ(blocks[0].drops(), 1000.0 * static_cast<double>(live_parcels(after)));
}

// A run that starts from the mist restart file it also writes (MSTINIT and MSTRSTRT name one
// file) and cannot write it whole (here a file-size limit of 200 KiB, under which a write past
// the limit fails as on a full disk, below the file's size) ends abnormally, naming the file,
// and the parcels it started from are still in the file, bit for bit.
TEST(MistRun, ARestartFileThatCannotBeWrittenKeepsTheOneBefore) {
    CaseDir first = mist_case();
    ASSERT_EQ(first.run().status, 0);
    const std::string parcels = uttest::read_file(first / "restart_mst_");
    ASSERT_GT(parcels.size(), 200u * 1024u);

    CaseDir second = mist_case();
    continue_from(first, second, "10 12 1.0e6", "restart_mst_");
    const auto r = second.run_with_file_limit(200 * 1024);
    EXPECT_EQ(r.status, 231) << r.out << r.err;
    EXPECT_EQ(r.err.rfind("### error : file \"./restart_mst_.new\" cannot be written : File too "
                          "large (file \"./restart_mst_\" keeps its previous contents)\n",
                          0),
              0u)
        << r.err;
    EXPECT_FALSE(has_line(read_lines(second / "log"), " %%% normaly terminated"));
    const std::string after = uttest::read_file(second / "restart_mst_");
    EXPECT_TRUE(after == parcels) << after.size() << " bytes, were " << parcels.size();
    EXPECT_FALSE(std::filesystem::exists(second / "restart_mst_.new"));
}

// A new copy of the restart file that cannot be created (a folder stands at its name) is an
// output that cannot be written: the run ends abnormally, naming the copy and the reason, and the
// restart file of the run before is kept.
TEST(MistRun, ARestartCopyThatCannotBeCreatedEndsTheRunAbnormally) {
    CaseDir c = mist_case();
    uttest::write_file(c / "restart_mst_", "parcels of the run before\n");
    std::filesystem::create_directory(c / "restart_mst_.new");
    const auto r = c.run();
    EXPECT_EQ(r.status, 231) << r.out << r.err;
    const std::string reason =
        "### error : file \"./restart_mst_.new\" cannot be created : Is a directory (file "
        "\"./restart_mst_\" keeps its previous contents)";
    EXPECT_EQ(r.err.rfind(reason + "\n", 0), 0u) << r.err;
    EXPECT_EQ(r.out.find("%%% normaly terminated"), std::string::npos);
    const Lines log = read_lines(c / "log");
    EXPECT_EQ(tail(log, 3), (Lines{" " + reason, " (k3d_main00)", " ### abnormaly terminated"}));
    EXPECT_EQ(uttest::read_file(c / "restart_mst_"), "parcels of the run before\n");
}

// A restart file whose name is a symbolic link into a store folder is written there: the link
// stays, and the file it points to holds the parcels of the last step.
TEST(MistRun, ARestartFileThroughALinkGoesToTheFileItPointsTo) {
    CaseDir c = mist_case();
    std::filesystem::create_directory(c / "store");
    uttest::write_file(c / "store" / "parcels", "parcels of the run before\n");
    std::filesystem::create_symlink("store/parcels", c / "restart_mst_");
    const auto r = c.run();
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(std::filesystem::is_symlink(c / "restart_mst_"));
    EXPECT_EQ(read_mist_restart(c / "store" / "parcels").step, 10);
    EXPECT_FALSE(std::filesystem::exists(c / "store" / "parcels.new"));
    EXPECT_FALSE(std::filesystem::exists(c / "restart_mst_.new"));
}

// The files the mist writes one after the other (its field output, then its restart file through
// a new copy beside it) are refused before the first step when one of them is another file that
// the run writes or reads, by any spelling: the restart file named as the field output, or a
// symbolic link to it; the restart file named as an output of the file-name list, or the field
// output a hard link to one; the new copy named as the field output. The log names both files and
// where they are given, and the run ends abnormally before its first step. A restart file that the
// run also starts from stays allowed: it is read before it is replaced.
TEST(MistRun, TwoFilesThatTheRunWritesAreRefusedBeforeTheFirstStep) {
    const std::string at = " file \"./file_name\" line ";
    const uttest::SharedFileCase cases[] = {
        {"the restart file named as the field output",
         [](const CaseDir& c) {
             replace_line(c / "file_name", fname_restart, "  MSTRSTRT = './out_mst_',");
         },
         {at + "17: FILE_NAME : MSTRSTRT = ./out_mst_",
          at + "17: FILE_NAME : MSTOUT = ./out_mst_"}},
        {"the restart file a link to the field output",
         [](const CaseDir& c) { std::filesystem::create_symlink("out_mst_", c / "restart_mst_"); },
         {at + "17: FILE_NAME : MSTRSTRT = ./restart_mst_",
          at + "17: FILE_NAME : MSTOUT = ./out_mst_"}},
        {"the restart file named as the result file",
         [](const CaseDir& c) {
             replace_line(c / "file_name", fname_restart, "  MSTRSTRT = 'out1.txt',");
         },
         {at + "13: out1 file (out) = out1.txt", at + "17: FILE_NAME : MSTRSTRT = out1.txt"}},
        {"the field output a hard link to the surface heat flux file",
         [](const CaseDir& c) {
             uttest::write_file(c / "flux.txt", "");
             std::filesystem::create_hard_link(c / "flux.txt", c / "out_mst_");
         },
         {at + "14: surface heat flux (out) = flux.txt",
          at + "17: FILE_NAME : MSTOUT = ./out_mst_"}},
        {"the field output named as the restart file's new copy",
         [](const CaseDir& c) {
             replace_line(c / "file_name", fname_output, "  MSTOUT = './restart_mst_.new',");
         },
         {at + "17: FILE_NAME : MSTRSTRT = ./restart_mst_ (its new copy ./restart_mst_.new)",
          at + "17: FILE_NAME : MSTOUT = ./restart_mst_.new"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CaseDir dir = mist_case();
        c.change(dir);
        const auto r = dir.run();
        EXPECT_EQ(r.status, 231) << r.out << r.err;
        const Lines log = read_lines(dir / "log");
        const Lines report =
            uttest::shared_file_refusal(c.named, {" (k3d_main01)(mst_cntrl01)", " (k3d_main01)",
                                                  " (k3d_main00)", " ### abnormaly terminated"});
        EXPECT_EQ(tail(log, report.size()), report);
        EXPECT_EQ(count_starting(log, "*** iter="), 0u);
        EXPECT_FALSE(std::filesystem::exists(dir / "restart_mst_.new"));
    }

    CaseDir first = mist_case();
    ASSERT_EQ(first.run().status, 0);
    CaseDir again = mist_case();
    continue_from(first, again, "10 12 1.0e6", "restart_mst_");
    const auto r = again.run();
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(read_mist_restart(again / "restart_mst_").step, 12);
}

// Gives the sample room `c`, whose radiosity model reads the files that RADVIEW and RADFACE name,
// two species and the nozzle of the sample "mist" under its ceiling.
void add_mist_to_room(const CaseDir& c) {
    std::filesystem::copy_file(std::filesystem::path(UT_EXAMPLES_DIR) / "mist" / "mist.ctl",
                               c / "mist.ctl");
    replace_line(c / "mist.ctl", 3,
                 "&MST_NOZZLE POS = 1.6, 1.6, 2.6, THT = 180.0, PHI = 0.0, ANGLE = 30.0,");
    replace_line(c / "cntl.dat", 1, "2  ns");
    for (const std::size_t nsx : {11, 16, 24}) {
        replace_line(c / "cntl.dat", nsx, "2  nsx");
    }
    replace_line(c / "cntl.dat", 12, "0.99 0.01  ys0");
    replace_line(c / "cntl.dat", 17, "0.99 0.01  ysamb");
    replace_line(c / "cntl.dat", 25, "0.029 1005.0 0.0 0.0 0.0 0.0\n0.018 1850.0 0.0 0.0 0.0 0.0");
    replace_line(c / "bc.dat", 1, "2  nsx");
    for (const std::size_t ys : {6, 11, 16, 21, 26, 31}) {
        replace_line(c / "bc.dat", ys, "0.99 0.01");
    }
    replace_line(c / "file_name", 16, "&FILE_NAME MSTCNTRL = 'mist.ctl',");
}

// The files the mist writes are refused before the first step when one of them is a file that the
// run reads (the mist's control file, the file-name list itself, the restart file the mist starts
// from, an input of the file-name list, a file that FILE_NAME names to read whether or not the run
// reads it, a coarse dump of a start from a coarser mesh), a file that the run writes by rule (a
// term budget's file), a folder, or in a folder that does not exist. The log names the files and
// where they are given, and every file of the case folder is as it was, byte for byte. The room
// with the mist, its files its own, runs.
TEST(MistRun, OutputsNamedAsInputsOrFoldersAreRefusedBeforeTheFirstStep) {
    constexpr std::size_t room_restart = 17; // MSTRSTRT of the room's list
    constexpr std::size_t room_output = 18;  // MSTOUT of the room's list
    const std::string at = " file \"./file_name\" line 17: FILE_NAME : ";
    const std::string dump_at = " file \"./file_name\" line 4: restart/initial file (in) = "
                                "restart.in (its coarse dump restart.in0000)";
    const auto nothing = [](const CaseDir&) {};
    // A start from a coarser mesh (here the case's own mesh, ndv = 1) from the dumps of a run of
    // the case.
    CaseDir coarse = mist_case();
    ASSERT_EQ(coarse.run().status, 0);
    const auto coarse_start = [&coarse](const CaseDir& c) {
        std::filesystem::copy_file(coarse / "restart.out", c / "restart.in0000");
        replace_line(c / "cntl.dat", cntl_steps, "0 10 1.0e6");
    };
    const auto write_input = [](const char* name) {
        return [name](const CaseDir& c) { uttest::write_file(c / name, "read, never written\n"); };
    };
    const struct {
        const char* what;
        std::size_t line; // the line of the list that names the file
        const char* text;
        Lines named; // the lines that name the files: two that are one file, or a folder
        std::function<void(const CaseDir&)> prepare = [](const CaseDir&) {};
        bool room = false;           // the room with the mist, else the test case "mist"
        bool missing_folder = false; // the one file named stands in a folder that does not exist
    } cases[] = {
        {"the field output named as the mist's control file",
         fname_output,
         "  MSTOUT = 'mist.ctl',",
         {at + "MSTCNTRL = mist.ctl", at + "MSTOUT = mist.ctl"}},
        {"the restart file named as the mist's control file",
         fname_restart,
         "  MSTRSTRT = 'mist.ctl',",
         {at + "MSTCNTRL = mist.ctl", at + "MSTRSTRT = mist.ctl"}},
        {"the restart file named as the file-name list",
         fname_restart,
         "  MSTRSTRT = './file_name',",
         {" file-name list = ./file_name", at + "MSTRSTRT = ./file_name"}},
        {"the field output named as the restart file the mist starts from",
         fname_output,
         "  MSTOUT = './mist_start',",
         {at + "MSTINIT = ./mist_start", at + "MSTOUT = ./mist_start"},
         [](const CaseDir& c) {
             uttest::write_file(c / "mist_start", "");
             replace_line(c / "file_name", fname_mist,
                          "  MSTCNTRL = 'mist.ctl', MSTINIT = './mist_start',");
         }},
        {"the field output named as the Heat file",
         fname_output,
         "  MSTOUT = 'heat.txt',",
         {" file \"./file_name\" line 9: source file (in) = heat.txt", at + "MSTOUT = heat.txt"}},
        {"the field output named as a folder",
         fname_output,
         "  MSTOUT = '.',",
         {at + "MSTOUT = ."}},
        {"the restart file named as a folder",
         fname_restart,
         "  MSTRSTRT = 'parcels',",
         {at + "MSTRSTRT = parcels"},
         [](const CaseDir& c) { std::filesystem::create_directory(c / "parcels"); }},
        {"the field output named as the view-factor file",
         room_output,
         "  MSTOUT = 'radview.bin',",
         {at + "RADVIEW = radview.bin", at + "MSTOUT = radview.bin"},
         nothing,
         true},
        {"the restart file named as the face-index file",
         room_restart,
         "  MSTRSTRT = './radface.txt',",
         {at + "RADFACE = radface.txt", at + "MSTRSTRT = ./radface.txt"},
         nothing,
         true},
        {"the restart file named as the coarse dump of a start from a coarser mesh",
         fname_restart,
         "  MSTRSTRT = 'restart.in0000',",
         {dump_at, at + "MSTRSTRT = restart.in0000"},
         coarse_start},
        {"the field output named as the coarse dump of a start from a coarser mesh",
         fname_output,
         "  MSTOUT = 'restart.in0000',",
         {dump_at, at + "MSTOUT = restart.in0000"},
         coarse_start},
        {"the field output named as the momentum budget's file",
         fname_output,
         "  MSTOUT = 'eachvel0000',",
         {" file \"cntl.dat\" line 43: EACHTRM : VELOUT = T (its file eachvel0000)",
          at + "MSTOUT = eachvel0000"},
         [](const CaseDir& c) { replace_line(c / "cntl.dat", 42, "&EACHTRM VELOUT=.true. /"); }},
        {"the field output named as the tree-property file, which the flow run does not read",
         fname_output,
         "  MSTOUT = 'TreeProp.txt', TREEPROP = 'TreeProp.txt',",
         {at + "TREEPROP = TreeProp.txt", at + "MSTOUT = TreeProp.txt"},
         write_input("TreeProp.txt")},
        {"the field output named as the view-factor file of a case without radiosity",
         fname_output,
         "  MSTOUT = 'radview.bin', RADVIEW = 'radview.bin',",
         {at + "RADVIEW = radview.bin", at + "MSTOUT = radview.bin"},
         write_input("radview.bin")},
        {"the field output in a folder that does not exist",
         fname_output,
         "  MSTOUT = 'nodir/out_mst_',",
         {at + "MSTOUT = nodir/out_mst_"},
         nothing,
         false,
         true},
        {"the restart file in a folder that does not exist",
         fname_restart,
         "  MSTRSTRT = 'nodir/restart_mst_',",
         {at + "MSTRSTRT = nodir/restart_mst_"},
         nothing,
         false,
         true},
    };
    const Lines trailers{" (k3d_main01)(mst_cntrl01)", " (k3d_main01)", " (k3d_main00)",
                         " ### abnormaly terminated"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CaseDir dir(c.room ? "room" : "mist", c.room ? UT_EXAMPLES_DIR : uttest::test_cases_dir);
        if (c.room) {
            add_mist_to_room(dir);
        }
        c.prepare(dir);
        replace_line(dir / "file_name", c.line, c.text);
        const uttest::FileContents before = uttest::file_contents(dir.path());
        const auto r = dir.run();
        EXPECT_EQ(r.status, 231) << r.out << r.err;
        const Lines report = c.missing_folder ? uttest::missing_folder_refusal(c.named[0], trailers)
                             : c.named.size() == 1 ? uttest::folder_refusal(c.named[0], trailers)
                                                   : uttest::shared_file_refusal(c.named, trailers);
        const Lines log = read_lines(dir / "log");
        EXPECT_EQ(tail(log, report.size()), report);
        EXPECT_EQ(count_starting(log, "*** iter="), 0u);
        EXPECT_EQ(uttest::changed_files(dir.path(), before), Lines{});
    }

    CaseDir room("room");
    add_mist_to_room(room);
    const auto r = room.run();
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_GT(read_mist_restart(room / "restart_mst_").n, 0);
}

// As a user who cannot write them, the mist's files are refused before the first step, naming the
// file: the field output in a folder that the user cannot write (the run would otherwise make its
// steps and fail at its first output), the restart file in such a folder (its new copy is made
// there), and a field output that stands and that the user cannot write; every file of the case
// folder is as it was, byte for byte. A restart file that the user cannot write in a folder that
// it can is replaced (its new copy takes its place), and the run ends normally.
TEST(MistRun, FilesThatTheUserCannotWriteAreRefusedBeforeTheFirstStep) {
    const std::string at = " file \"./file_name\" line 17: FILE_NAME : ";
    const Lines trailers{" (k3d_main01)(mst_cntrl01)", " (k3d_main01)", " (k3d_main00)",
                         " ### abnormaly terminated"};
    const struct {
        const char* what;
        std::size_t line;
        const char* text;
        Lines report;
    } cases[] = {
        {"the field output in a folder that cannot be written", fname_output,
         "  MSTOUT = 'rodir/out_mst_',",
         uttest::unwritable_folder_refusal(at + "MSTOUT = rodir/out_mst_", trailers)},
        {"the restart file in a folder that cannot be written", fname_restart,
         "  MSTRSTRT = 'rodir/restart_mst_',",
         uttest::unwritable_folder_refusal(at + "MSTRSTRT = rodir/restart_mst_", trailers)},
        {"a field output that cannot be written", fname_output, "  MSTOUT = 'rodir/kept',",
         uttest::unwritable_refusal(at + "MSTOUT = rodir/kept", trailers)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CaseDir dir = mist_case();
        std::filesystem::create_directory(dir / "rodir");
        uttest::write_file(dir / "rodir" / "kept", "a file of the user\n");
        replace_line(dir / "file_name", c.line, c.text);
        const uttest::FileContents before = uttest::file_contents(dir.path());
        const auto r = uttest::run_denied(dir, ut::k3d_main00, {"rodir", "rodir/kept"});
        EXPECT_EQ(r.status, 231) << r.out << r.err;
        const Lines log = read_lines(dir / "log");
        EXPECT_EQ(tail(log, c.report.size()), c.report);
        EXPECT_EQ(count_starting(log, "*** iter="), 0u);
        EXPECT_EQ(uttest::changed_files(dir.path(), before), Lines{});
    }

    CaseDir replaced = mist_case();
    uttest::write_file(replaced / "restart_mst_", "parcels of the run before\n");
    const auto r = uttest::run_denied(replaced, ut::k3d_main00, {"restart_mst_"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_GT(read_mist_restart(replaced / "restart_mst_").n, 0);
}

TEST(MistRun, RestartFileOfAnotherStepEndsTheRun) {
    CaseDir first = mist_case();
    ASSERT_EQ(first.run().status, 0);
    // Started from the flow's dump of step 5, with the mist file of step 10; and a uniform
    // start with a mist file named.
    const struct {
        const char* steps;
        int specified;
    } cases[] = {{"5 8 1.0e6", 5}, {"-1 8 1.0e6", -1}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.steps);
        CaseDir c = mist_case();
        continue_from(first, c, k.steps, "mist_start");
        const auto r = c.run();
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.out.find(" ### abnormaly terminated"), std::string::npos);
        const Lines log = read_lines(c / "log");
        const Lines expected{" ### error : restart file (mist)",
                             " specified iteration counts not found",
                             " iteration (restart file)= 10",
                             " iteration (specified)   = " + std::to_string(k.specified),
                             " (mst_io_restart)",
                             " (k3d_main01)(mst_cntrl01)",
                             " (k3d_main01)",
                             " (k3d_main00)",
                             " ### abnormaly terminated"};
        EXPECT_EQ(tail(log, expected.size()), expected);
    }
}

// A mist restart file that is cut inside its parcel records, or holds more parcels than the
// store, is reported and ends the run with every file closed; an empty one starts without
// parcels.
TEST(MistRun, DamagedOrOversizedRestartFiles) {
    CaseDir first = mist_case();
    ASSERT_EQ(first.run().status, 0);
    const std::string whole = uttest::read_file(first / "restart_mst_");
    const std::string count = std::to_string(read_mist_restart(first / "restart_mst_").n);
    const struct {
        const char* what;
        std::string content;
        const char* droplet;
        Lines block; // the reader's lines before "(mst_io_restart)"
    } cases[] = {
        {"ends after the first parcel",
         whole.substr(0, 24 + 96),
         "&MST_DROPLET MAX_PARCELS = 10000 /",
         {" ### error : end of file", " restart file (mist) = ./mist_start",
          " no. of parcels (restart file)= " + count + " , read = 1"}},
        {"cut inside the second parcel",
         whole.substr(0, 24 + 96 + 50),
         "&MST_DROPLET MAX_PARCELS = 10000 /",
         {" ### error : read error", " restart file (mist) = ./mist_start",
          " record length marker 88 runs past the end of the file",
          " no. of parcels (restart file)= " + count + " , read = 1"}},
        {"more parcels than the store",
         whole,
         "&MST_DROPLET MAX_PARCELS = 1000 /",
         {" ### error : restart file (mist)", " size not sufficient",
          " no. of parcels (restart file)= " + count, " no. of parcels (specified)   = 1000"}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        CaseDir c = mist_case();
        std::filesystem::copy_file(first / "restart.out", c / "restart.in",
                                   std::filesystem::copy_options::overwrite_existing);
        uttest::write_file(c / "mist_start", k.content);
        replace_line(c / "cntl.dat", cntl_steps, "10 12 1.0e6");
        replace_line(c / "mist.ctl", mist_droplet, k.droplet);
        replace_line(c / "file_name", fname_mist,
                     "  MSTCNTRL = 'mist.ctl', MSTINIT = './mist_start',");
        const auto r = c.run();
        EXPECT_NE(r.status, 0) << r.err;
        const Lines log = read_lines(c / "log");
        Lines expected = k.block;
        for (const char* t : {" (mst_io_restart)", " (k3d_main01)(mst_cntrl01)", " (k3d_main01)",
                              " (k3d_main00)", " ### abnormaly terminated"}) {
            expected.emplace_back(t);
        }
        EXPECT_EQ(tail(log, expected.size()), expected);
    }
    CaseDir empty = mist_case();
    std::filesystem::copy_file(first / "restart.out", empty / "restart.in",
                               std::filesystem::copy_options::overwrite_existing);
    uttest::write_file(empty / "mist_start", "");
    replace_line(empty / "cntl.dat", cntl_steps, "10 11 1.0e6");
    replace_line(empty / "file_name", fname_mist,
                 "  MSTCNTRL = 'mist.ctl', MSTINIT = './mist_start',");
    ASSERT_EQ(empty.run().status, 0);
    EXPECT_EQ(read_mist_restart(empty / "restart_mst_").n, 2 * 238);
}

// Set-up and step failures: their messages, the failure chain and the abnormal end.
TEST(MistRun, SetUpAndStepFailures) {
    const struct {
        const char* what;
        const char* file;
        std::size_t line;
        const char* text;
        Lines block;
    } cases[] = {
        {"unreadable nozzle group",
         "mist.ctl",
         mist_second,
         "&MST_NOZZLE POS = 7.0, 5.0, 6.0, SPRAY = 1 /",
         {" ### error : read error", " namelist = mst_nozzle", " (mst_module_data)(nmlst_nozzle)",
          " (mst_module_data)(inputdata)", " (mst_prep_init)", " (k3d_main01)(mst_cntrl01)"}},
        {"no droplet group",
         "mist.ctl",
         mist_droplet,
         "",
         {" ### error : end of file", " namelist = mst_droplet", " (mst_module_data)(nmlst_drop)",
          " (mst_module_data)(inputdata)", " (mst_prep_init)", " (k3d_main01)(mst_cntrl01)"}},
        {"output interval zero",
         "mist.ctl",
         mist_io,
         "&MST_IO OUT_INTRVL = 0.0 /",
         {" ### error : data error", " out_intrvl = 0.0", " it must be = 60, 3600",
          " (mst_module_io)(inputdata)", " (mst_prep_init)", " (k3d_main01)(mst_cntrl01)"}},
        {"nozzle outside the domain",
         "mist.ctl",
         mist_second,
         "&MST_NOZZLE POS = 8.0, 5.0, 6.0 /",
         {" ### error : data error", " pos =  8.0 5.0 6.0",
          " out of domain =  0.0 0.0 0.0 8.0 6.0 7.0", " (mst_module_data)(chknzlpos)",
          " (mst_prep_init)", " (k3d_main01)(mst_cntrl01)"}},
        {"nozzle in the building",
         "mist.ctl",
         mist_second,
         "&MST_NOZZLE POS = 3.0, 3.0, 0.5 /",
         {" ### error : data error", " mist-nozzle can not set in obstacle cell: i,j,k= 2 2 1",
          " (mst_inject)", " (mst_admin)", " (k3d_main01)(mst_cntrl02a)"}},
        {"store too small",
         "mist.ctl",
         mist_droplet,
         "&MST_DROPLET MAX_PARCELS = 300 /",
         {" ### error : maximul no. of parcels too small", " (mst_module_data)(reduce_drop)",
          " (mst_inject)", " (mst_admin)", " (k3d_main01)(mst_cntrl02a)"}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        CaseDir c = mist_case();
        replace_line(c / k.file, k.line, k.text);
        const auto r = c.run();
        EXPECT_NE(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(" ### abnormaly terminated"), std::string::npos);
        const Lines log = read_lines(c / "log");
        Lines expected = k.block;
        for (const char* t : {" (k3d_main01)", " (k3d_main00)", " ### abnormaly terminated"}) {
            expected.emplace_back(t);
        }
        EXPECT_EQ(tail(log, expected.size()), expected);
    }
}

// The droplets need the two species dry air and water vapour: a one-species case with a mist
// control file is refused at the mist's set-up.
TEST(MistRun, OneSpeciesIsRefused) {
    CaseDir c; // the sample box, one species
    std::filesystem::copy_file(std::filesystem::path(uttest::test_cases_dir) / "mist" / "mist.ctl",
                               c / "mist.ctl");
    replace_line(c / "file_name", fname_mist, "  MSTCNTRL = 'mist.ctl',");
    const auto r = c.run();
    EXPECT_NE(r.status, 0);
    const Lines expected{" ### error : data error",
                         " ns = 1",
                         " it must be = 2 (dry air and water vapour) with the water mist",
                         " (mst_prep_init)",
                         " (k3d_main01)(mst_cntrl01)",
                         " (k3d_main01)",
                         " (k3d_main00)",
                         " ### abnormaly terminated"};
    EXPECT_EQ(tail(read_lines(c / "log"), expected.size()), expected);
}

// With the temperature off no mist step runs: nothing is injected, the field output keeps its
// schedule with no cell, and the flow is that of the same case without the mist, bit for bit.
TEST(MistRun, TemperatureOffLeavesTheFlowAlone) {
    CaseDir with = mist_case();
    CaseDir without = mist_case();
    replace_line(with / "cntl.dat", cntl_ltemp, "0 0");
    replace_line(without / "cntl.dat", cntl_ltemp, "0 0");
    replace_line(without / "file_name", fname_mist, "");
    ASSERT_EQ(with.run().status, 0);
    ASSERT_EQ(without.run().status, 0);
    for (const char* f : {"restart.out", "history.out", "out1.txt", "flux.txt"}) {
        EXPECT_EQ(uttest::read_file(with / f), uttest::read_file(without / f)) << f;
    }
    EXPECT_EQ(read_lines(with / "out_mst_"),
              (Lines{"### i,j,k,no.,vol,tmp ###iter=       5, time=   5.00000000E+00",
                     "### i,j,k,no.,vol,tmp ###iter=      10, time=   1.00000000E+01"}));
    EXPECT_EQ(read_mist_restart(with / "restart_mst_").n, 0);
    EXPECT_EQ(read_mist_restart(with / "restart_mst_").records.size(), 1u);
    EXPECT_FALSE(has_line(read_lines(with / "log"), " %%% no. of parcels from nozzle = 238"));

    // Without a mist control file no mist file is written and the log has no mist line.
    EXPECT_FALSE(std::filesystem::exists(without / "out_mst_"));
    EXPECT_FALSE(std::filesystem::exists(without / "restart_mst_"));
    const Lines log = read_lines(without / "log");
    EXPECT_EQ(count_starting(log, "&MST_"), 0u);
    EXPECT_EQ(count_starting(log, " $$$ nzl"), 0u);
    EXPECT_EQ(count_starting(log, "   <  2> mist "), 0u);
}

// The field output as a record file: per output a header (step, time, cells) and one record
// per cell (i, j, k, then N, V, T as 4-byte reals).
TEST(MistRun, FieldOutputAsRecordFile) {
    CaseDir c = mist_case();
    replace_line(c / "mist.ctl", mist_io, "&MST_IO OUT_INTRVL = 5.0, OUT_BINARY = .true. /");
    ASSERT_EQ(c.run().status, 0);
    const auto recs = uttest::read_records((c / "out_mst_").string());
    ASSERT_FALSE(recs.empty());
    const MistFieldHeader first = uttest::mist_field_header(recs[0]);
    EXPECT_EQ(first.step, 5);
    EXPECT_EQ(first.time, 5.0f);
    const std::size_t at = 1 + static_cast<std::size_t>(first.cells);
    ASSERT_LT(at, recs.size());
    const MistFieldHeader last = uttest::mist_field_header(recs[at]);
    EXPECT_EQ(last.step, 10);
    EXPECT_EQ(last.time, 10.0f);
    ASSERT_EQ(recs.size(), at + 1 + static_cast<std::size_t>(last.cells));
    // The cells of the last output hold the live drops of the restart file, and their volume.
    const auto m = read_mist_restart(c / "restart_mst_");
    double drops = 0.0;
    double volume = 0.0;
    for (int n = 1; n <= last.cells; ++n) {
        const auto cell = uttest::mist_field_cell(recs[at + static_cast<std::size_t>(n)]);
        EXPECT_GE(cell.k, 0);
        EXPECT_GT(cell.t, 285.0f);
        drops += cell.n;
        volume += cell.v;
    }
    double expected_volume = 0.0;
    for (const auto& p : m.parcels) {
        if (p.status >= 0) {
            expected_volume += p.no_drops * 4.1887902047863905 * p.rad * p.rad * p.rad;
        }
    }
    EXPECT_EQ(drops, 1000.0 * static_cast<double>(live_parcels(m)));
    EXPECT_NEAR(volume, expected_volume, 1e-6 * expected_volume);
}

} // namespace
