// The debug listings of the readers and operators: the flow run, run in this process on a case
// for one step with one entry of the debug-switch table set, lists exactly the arrays of the
// routines behind that entry, under their labels and with the step they belong to; with every
// entry 0 it lists nothing.
#include "common/listin.hpp"
#include "common/units.hpp"
#include "parallel/k3d_mpi.hpp"
#include "run/k3d_main00.hpp"
#include "run/k3d_main01.hpp"
#include "support/case_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The program's start-up as the main program makes it (log on unit 9, the file-name list, the
// case files, the sizes), then one whole flow run in `dir` with idbgsw(n) = 1 (none for n = 0).
// Returns the run's error flag; the log stays in `dir`.
int run_flow_in_process(const fs::path& dir, int n) {
    const fs::path cwd = fs::current_path();
    fs::current_path(dir);
    ut::RunContext ctx;
    ut::MainData& m = ctx.main;
    ut::k3d_m_size(ctx.proc.nprocs);
    ut::k3d_m_rank(ctx.proc.myrank);
    m.log = {9, 9};
    ut::io().open_or_stop(9, {"log", ut::Form::formatted, ut::Status::replace, ut::Action::write});
    ut::file_io::file_io_init(ctx.fio, m.log.iunmsg, m.log.iunlog, m.cprcs);
    ut::k3d_prep_debug(ctx.debug, 10, "./debug", 260);
    if (n > 0) {
        ctx.debug.idbgsw[static_cast<std::size_t>(n - 1)] = 1;
    }
    ut::io().open_or_stop(10,
                          {"file_name", ut::Form::formatted, ut::Status::old, ut::Action::read});
    for (int k = 1; k <= 100; ++k) {
        m.iunit[static_cast<std::size_t>(k)] = k;
    }
    ut::k3d_open_files(ctx.files, m.iunit, m.cprcs, m.log.iunlog);
    ut::file_io::file_io_read_fname(ctx.fio, 10, ctx.fnames);
    ut::io().close(10);
    ut::ListInput(ut::io().at(11)) >> ctx.proc.mxglb >> ctx.proc.myglb >> ctx.proc.mzglb;
    ut::ListInput(ut::io().at(11)) >> m.ns;
    ctx.proc.ista = ctx.proc.jsta = ctx.proc.ksta = 1;
    const ut::BlockExtents blk{ctx.proc.mxglb,
                               ctx.proc.myglb,
                               ctx.proc.mzglb,
                               ut::ghost_width(ctx.proc.mxglb),
                               ut::ghost_width(ctx.proc.myglb),
                               ut::ghost_width(ctx.proc.mzglb)};
    int ierr = 0;
    ut::k3d_main01(ctx, blk, m.ns, ut::CaseUnits{}, ierr);
    ut::io().close_all();
    fs::current_path(cwd);
    return ierr;
}

// The labels of the listings in the order they first appear, and the first listing's heading.
struct Listings {
    std::vector<std::string> labels;
    std::string first_heading;
};

Listings listings(const std::vector<std::string>& log) {
    Listings l;
    for (const std::string& line : log) {
        if (line.rfind("array ", 0) != 0) {
            continue;
        }
        if (l.first_heading.empty()) {
            l.first_heading = line;
        }
        const std::string label = line.substr(6, line.find(" : iter =") - 6);
        if (std::find(l.labels.begin(), l.labels.end(), label) == l.labels.end()) {
            l.labels.push_back(label);
        }
    }
    return l;
}

struct ListingCase {
    const char* name;
    const char* sample; // a case of examples/ or tests/cases/
    bool test_case;
    int n; // the entry of idbgsw set
    std::vector<std::string> labels;
    const char* first_heading;
    std::vector<std::string> kinds{}; // the advection operator's "kn=" lines on standard output
};

class DebugListings : public testing::TestWithParam<ListingCase> {};

// A copy of the case that ends after one step.
void one_step(const uttest::CaseDir& dir) {
    const auto cntl = uttest::read_lines(dir / "cntl.dat");
    std::istringstream line(cntl.at(2));
    int iters = 0;
    line >> iters;
    uttest::replace_line(dir / "cntl.dat", 2, std::to_string(iters) + " 1 1.0e6");
}

TEST_P(DebugListings, ListsTheArraysOfItsRoutinesOnly) {
    const ListingCase& c = GetParam();
    const std::string base = c.test_case ? uttest::test_cases_dir : UT_EXAMPLES_DIR;
    uttest::CaseDir dir(c.sample, base);
    one_step(dir);
    testing::internal::CaptureStdout();
    const int ierr = run_flow_in_process(dir.path(), c.n);
    std::istringstream out(testing::internal::GetCapturedStdout());
    ASSERT_EQ(ierr, 0);
    const Listings l = listings(uttest::read_lines(dir / "log"));
    EXPECT_EQ(l.labels, c.labels);
    EXPECT_EQ(l.first_heading, c.first_heading);
    std::vector<std::string> kinds;
    for (std::string line; std::getline(out, line);) {
        if (line.rfind(" kn=", 0) == 0) {
            kinds.push_back(line);
        }
    }
    EXPECT_EQ(kinds, c.kinds);

    // With every switch 0 the same run lists nothing.
    uttest::CaseDir quiet(c.sample, base);
    one_step(quiet);
    ASSERT_EQ(run_flow_in_process(quiet.path(), 0), 0);
    EXPECT_TRUE(listings(uttest::read_lines(quiet / "log")).labels.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Switches, DebugListings,
    testing::Values(
        ListingCase{"InputPhase",
                    "room",
                    false,
                    1,
                    {"islt/k3d_bc_makslt", "jslt/k3d_bc_makslt", "kslt/k3d_bc_makslt",
                     "iobs/k3d_prep_stiobs", "idel/makgrp", "iobs/mkofrac", "gmc/mkofrac",
                     "gmx/mkofrac", "gmy/mkofrac", "gmz/mkofrac", "adrg/mkofrac", "tdrg/mkofrac",
                     "swlr/mkofrac", "islt/mkslit1", "jslt/mkslit1", "kslt/mkslit1",
                     "rgmx/kkk_module_gvfc", "rgmy/kkk_module_gvfc", "rgmz/kkk_module_gvfc"},
                    "array islt/k3d_bc_makslt : iter =         0, time = 0.00000D+00"},
        ListingCase{"InitialState",
                    "room",
                    false,
                    2,
                    {"r/k3d_prep_init", "t/k3d_prep_init", "ys/k3d_prep_init", "ru/k3d_prep_init",
                     "rv/k3d_prep_init", "rw/k3d_prep_init", "ak/k3d_prep_init"},
                    "array r/k3d_prep_init : iter =         0, time = 0.00000D+00"},
        ListingCase{"Advection",
                    "room",
                    false,
                    11,
                    {"dqdt/k3d_cladv0"},
                    "array dqdt/k3d_cladv0 : iter =         1, time = 1.00000D+00",
                    // temperature, species, then the three momenta
                    {" kn= 3", " kn= 4", " kn= 2", " kn= 2", " kn= 2"}},
        ListingCase{"TemperatureStep",
                    "room",
                    false,
                    13,
                    {"dtdt/sld_cltsld", "fwtt/kkk_clwet", "fwty/kkk_clwet", "dtdt/k3d_cldtdt",
                     "dydt/k3d_cldtdt"},
                    "array dtdt/sld_cltsld : iter =         1, time = 1.00000D+00"},
        ListingCase{"ViscousTerm",
                    "room",
                    false,
                    15,
                    {"dqdt/k3d_cldifv"},
                    "array dqdt/k3d_cldifv : iter =         1, time = 1.00000D+00"},
        ListingCase{"PredictorAndDivergence",
                    "room",
                    false,
                    16,
                    {"ru/k3d_cldvdt", "rv/k3d_cldvdt", "rw/k3d_cldvdt", "div/k3d_cldvdt"},
                    "array ru/k3d_cldvdt : iter =         1, time = 1.00000D+00"},
        ListingCase{"PressureCorrection",
                    "room",
                    false,
                    17,
                    {"ru/k3d_clmodv", "rv/k3d_clmodv", "rw/k3d_clmodv"},
                    "array ru/k3d_clmodv : iter =         1, time = 1.00000D+00"},
        ListingCase{"CanopyDragOfTheMomenta",
                    "room",
                    false,
                    22,
                    {"dqdt/k3d_clvdrg", "diag/k3d_clvdrg"},
                    "array dqdt/k3d_clvdrg : iter =         1, time = 1.00000D+00"},
        ListingCase{"CanopySourcesOfKAndEpsilon",
                    "turbchannel",
                    true,
                    21,
                    {"dkdt/k3d_clkdrg", "diag/k3d_clkdrg"},
                    "array dkdt/k3d_clkdrg : iter =         1, time = 2.74563D-01"},
        ListingCase{"ShearProduction",
                    "turbchannel",
                    true,
                    23,
                    {"gs/k3d_cldspf"},
                    "array gs/k3d_cldspf : iter =         1, time = 2.74563D-01"}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
