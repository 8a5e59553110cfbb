// End-to-end runs of the time loop: the step lines and outputs of a run, the restart
// equivalence, the "EXIT" marker, a missing restart step and the start from a coarser mesh.
#include "common/records.hpp"
#include "common/units.hpp"
#include "support/case_dir.hpp"
#include "support/restart_dump.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <regex>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using uttest::CaseDir;
using uttest::read_lines;

std::size_t count_starting(const std::vector<std::string>& lines, const std::string& start) {
    return static_cast<std::size_t>(std::count_if(
        lines.begin(), lines.end(), [&](const auto& l) { return l.rfind(start, 0) == 0; }));
}

// The payloads of every record of a record file.
std::vector<std::vector<std::byte>> records_of(const std::filesystem::path& file) {
    std::string why;
    EXPECT_EQ(
        ut::io().open(40, {file.string(), ut::Form::unformatted, ut::Status::old, ut::Action::read},
                      why),
        ut::OpenResult::opened)
        << why;
    std::vector<std::vector<std::byte>> out;
    ut::RecordIn rec;
    while (ut::read_record(40, rec, why) == 0) {
        out.push_back(rec.storage());
    }
    ut::io().close(40);
    return out;
}

// Records of one restart dump of the sample case (uniform start, no turbulence): header,
// step and time, pressure, temperature, mass fractions, three face momenta.
constexpr std::size_t records_per_dump = 8;

TEST(TimeLoop, SampleCaseRunsTenSteps) {
    CaseDir c;
    const auto r = c.run();
    ASSERT_EQ(r.status, 0) << r.err;
    const auto log = read_lines(c / "log");
    EXPECT_EQ(count_starting(log, "*** iter=("), 10u);
    EXPECT_TRUE(std::find(log.begin(), log.end(),
                          "*** iter=(        10), time=( 1.00000E+01), delta-t=( 1.00000E+00)") !=
                log.end());
    EXPECT_EQ(count_starting(log, "max. vel.  ="), 10u);
    EXPECT_EQ(count_starting(log, "resid(mean)="), 5u);
    EXPECT_EQ(count_starting(log, "resid(max.)="), 5u);
    EXPECT_EQ(count_starting(log, "resid-profile(t)="), 1u); // every 50 steps from step 1
    EXPECT_EQ(count_starting(log, "   ***** Accouunting table of the CPU-time *****"), 1u);
    EXPECT_EQ(count_starting(log, "   <  1> total"), 1u);
    EXPECT_EQ(log.back(), " %%% normaly terminated");
    EXPECT_EQ(count_starting(log, " %%% file \"EXIT\""), 0u);

    // Restart dumps at steps 5 and 10 (start 5, interval 5, end 10, step-based).
    const auto dumps = records_of(c / "restart.out");
    ASSERT_EQ(dumps.size(), 2 * records_per_dump);
    const std::size_t n = 4 * 3 * 5 * 8;
    // Header, step and time, reference pressure with the pressure, temperature, one mass
    // fraction: fields over the 4 x 3 x 5 interior cells.
    const std::vector<std::size_t> sizes{40, 12, 8 + n, n, n};
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        EXPECT_EQ(dumps[k].size(), sizes[k]) << "record " << k + 1;
        EXPECT_EQ(dumps[records_per_dump + k].size(), sizes[k]) << "record " << k + 1;
    }
    // History: the point list once, then (time, iter) and the values at steps 2, 4, ..., 10.
    const auto hist = records_of(c / "history.out");
    EXPECT_EQ(hist.size(), 2u + 2u * 5u);

    // Result and surface-flux files at 5 s and 10 s: a header and the 4 x 3 x 5 cells each, and
    // the fluxes of the cells whose surfaces exchange heat.
    EXPECT_EQ(count_starting(log, " output result file : iter,time ="), 2u);
    const auto result = read_lines(c / "out1.txt");
    EXPECT_EQ(result.size(), 2u * 61u);
    EXPECT_EQ(count_starting(result, "### i,j,k,T,U,V,W,Q,k ###iter="), 2u);
    const auto flux = read_lines(c / "flux.txt");
    EXPECT_EQ(count_starting(flux, "### i,j,k, flux_sen., flux_lat., flux_area ###iter="), 2u);
    EXPECT_GT(flux.size(), 2u);

    const auto progress = read_lines(c / "progress.log");
    ASSERT_EQ(progress.size(), 11u);
    EXPECT_TRUE(std::regex_match(progress[9], std::regex(R"(.*,         10,         10)")));
    EXPECT_TRUE(std::regex_match(progress[10], std::regex(R"(.*,         -1,         -1)")));
}

// A run restarted from the dump of step 5 writes the same dump of step 10, bit for bit, as the
// run that went through.
TEST(TimeLoop, RestartFromStepFiveReproducesStepTen) {
    CaseDir straight;
    ASSERT_EQ(straight.run().status, 0);
    const auto full = records_of(straight / "restart.out");
    ASSERT_EQ(full.size(), 2 * records_per_dump);

    CaseDir resumed;
    std::filesystem::copy_file(straight / "restart.out", resumed / "restart.in",
                               std::filesystem::copy_options::overwrite_existing);
    uttest::replace_line(resumed / "cntl.dat", 2, "5 10 1.0e6");
    const auto r = resumed.run();
    ASSERT_EQ(r.status, 0) << r.err;
    const auto log = read_lines(resumed / "log");
    EXPECT_EQ(count_starting(log, "*** iter=("), 5u);
    const auto again = records_of(resumed / "restart.out");
    ASSERT_EQ(again.size(), records_per_dump); // the dump of step 10 only
    for (std::size_t k = 0; k < records_per_dump; ++k) {
        EXPECT_EQ(again[k], full[records_per_dump + k]) << "record " << k + 1;
    }
}

// The initial k and epsilon serve only where the start supplies none. A restart from a dump
// that holds k and epsilon takes them from the dump and neither uses nor checks the initial
// values (-1 here): it writes the dump of step 10 of the run that went through. A restart from
// a dump without them (a run without the k-epsilon model) fills them with the initial values,
// which are then checked.
TEST(TimeLoop, InitialKAndEpsilonAreCheckedWhereTheyAreUsed) {
    const auto k_epsilon = [](const CaseDir& c, const char* akini_aeini) {
        uttest::replace_line(c / "cntl.dat", 5, "1 1  ltemp,lturb");
        uttest::replace_line(c / "cntl.dat", 6, "1 1 1  lvisc,ldift,ldifk");
        uttest::replace_line(c / "cntl.dat", 15, akini_aeini);
    };
    CaseDir straight;
    k_epsilon(straight, "1.0e-4 1.0e-5  akini,aeini");
    ASSERT_EQ(straight.run().status, 0);
    const auto full = records_of(straight / "restart.out");
    ASSERT_EQ(full.size() % 2, 0u);
    const std::size_t per_dump = full.size() / 2;

    // A k-epsilon run with akini = -1 from the dump of step 5 of `from`, in `to`.
    const auto restart_from = [&](const CaseDir& from, const CaseDir& to) {
        k_epsilon(to, "-1.0 1.0e-5  akini,aeini");
        std::filesystem::copy_file(from / "restart.out", to / "restart.in",
                                   std::filesystem::copy_options::overwrite_existing);
        uttest::replace_line(to / "cntl.dat", 2, "5 10 1.0e6");
        return to.run();
    };
    CaseDir resumed;
    const auto r = restart_from(straight, resumed);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto again = records_of(resumed / "restart.out");
    ASSERT_EQ(again.size(), per_dump);
    for (std::size_t k = 0; k < per_dump; ++k) {
        EXPECT_EQ(again[k], full[per_dump + k]) << "record " << k + 1;
    }

    CaseDir laminar;
    ASSERT_EQ(laminar.run().status, 0);
    CaseDir filled;
    const auto refused = restart_from(laminar, filled);
    EXPECT_EQ(refused.status, 231);
    const auto log = read_lines(filled / "log");
    EXPECT_NE(std::find_if(log.begin(), log.end(),
                           [](const std::string& l) {
                               return l.rfind(" file \"cntl.dat\" line 16: akini,aeini = -1.0 ",
                                              0) == 0;
                           }),
              log.end());
}

// A run of two species (examples/canyon: dry air and water vapour, k-epsilon, implicit steps,
// SurfTemp surfaces and trees) restarted from its dump of step 1 continues bit for bit: the
// dump of step 2, the result and surface-flux files (an output at 1 s, step 2) and the history
// file are those of the run that went through. The restart takes the dumped mass fractions as
// the step left them; normalised a second time, about a sixth of them would move by an ulp, and
// the restarted step would already differ. (One step each way: a step of this case takes
// seconds in the checked build.)
TEST(TimeLoop, RestartOfTwoSpeciesContinuesBitForBit) {
    const auto set_up = [](const CaseDir& c, const std::string& steps) {
        uttest::replace_line(c / "cntl.dat", 2, steps);
        uttest::replace_line(c / "cntl.dat", 3, "1 1 1 0"); // a dump at step 1 and the last
        const auto lines = read_lines(c / "cntl.dat");
        const auto output = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
            return l.rfind("&CFD_OUTPUT", 0) == 0;
        });
        ASSERT_NE(output, lines.end());
        uttest::replace_line(
            c / "cntl.dat", static_cast<std::size_t>(output - lines.begin()),
            "&CFD_OUTPUT OUT_BINARY=.false., CYCLE=86400, OUT_START=0, OUT_INTRVL=1 /");
    };
    CaseDir straight("canyon");
    set_up(straight, "-1 2 1.0e6");
    const auto r = straight.run();
    ASSERT_EQ(r.status, 0) << r.err;
    const auto full = records_of(straight / "restart.out");
    ASSERT_EQ(full.size() % 2, 0u);
    const std::size_t per_dump = full.size() / 2; // steps 1 and 2

    CaseDir resumed("canyon");
    set_up(resumed, "1 2 1.0e6");
    std::filesystem::copy_file(straight / "restart.out", resumed / "restart.in",
                               std::filesystem::copy_options::overwrite_existing);
    const auto again = resumed.run();
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(count_starting(read_lines(resumed / "log"), "*** iter=("), 1u);
    const auto dump = records_of(resumed / "restart.out");
    ASSERT_EQ(dump.size(), per_dump); // the dump of step 2 only
    // The fields are compared whole (a difference would print thousands of bytes).
    for (std::size_t k = 0; k < per_dump; ++k) {
        EXPECT_TRUE(dump[k] == full[per_dump + k]) << "record " << k + 1;
    }
    for (const char* file : {"out1.txt", "flux.txt"}) {
        const auto lines = read_lines(straight / file);
        EXPECT_EQ(count_starting(lines, "### i,j,k,"), 1u) << file;
        EXPECT_GT(lines.size(), 1u) << file;
        EXPECT_TRUE(uttest::read_file(resumed / file) == uttest::read_file(straight / file))
            << file;
    }
    // The point list, then the time and values of the last step.
    EXPECT_EQ(records_of(straight / "history.out").size(), 4u);
    EXPECT_TRUE(records_of(resumed / "history.out") == records_of(straight / "history.out"));
}

// A dtmax of 1e6 s stands for "no cap": the k-epsilon case with two buildings then takes the
// steps its flow allows (about 0.1 to 0.2 s), far below 1e-6 dtmax, and runs to its end; the
// floor of the step size follows the steps the run takes, not dtmax. The same holds from the
// first step after a restart, which sets the run's largest step afresh.
TEST(TimeLoop, HugeDtmaxMeansNoCap) {
    CaseDir straight("buildings", uttest::test_cases_dir);
    uttest::replace_line(straight / "cntl.dat", 3, "6 6 6 0");
    uttest::replace_line(straight / "cntl.dat", 4, "0.4 1.0e6 -999 -999");
    const auto r = straight.run();
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const auto log = read_lines(straight / "log");
    EXPECT_EQ(count_starting(log, " ###"), 0u);
    EXPECT_EQ(count_starting(log, "*** iter=("), 12u);
    EXPECT_EQ(log.back(), " %%% normaly terminated");
    for (const auto& l : uttest::lines_starting(log, "*** iter=(")) {
        const double dt = std::stod(l.substr(l.find("delta-t=(") + 9));
        EXPECT_GT(dt, 0.05) << l;
        EXPECT_LT(dt, 0.5) << l;
    }

    CaseDir resumed("buildings", uttest::test_cases_dir);
    std::filesystem::copy_file(straight / "restart.out", resumed / "restart.in",
                               std::filesystem::copy_options::overwrite_existing);
    uttest::replace_line(resumed / "cntl.dat", 2, "6 12 1.0e6");
    uttest::replace_line(resumed / "cntl.dat", 3, "6 6 6 0");
    uttest::replace_line(resumed / "cntl.dat", 4, "0.4 1.0e6 -999 -999");
    const auto again = resumed.run();
    ASSERT_EQ(again.status, 0) << again.out << again.err;
    const auto log2 = read_lines(resumed / "log");
    EXPECT_EQ(count_starting(log2, "*** iter=("), 6u);
    EXPECT_EQ(log2.back(), " %%% normaly terminated");
}

// A file "EXIT" ends the run after the step in progress, and the log says so once, among the
// stop tests of that step (before its outputs). A run that ends at its last step has no such
// line (SampleCaseRunsTenSteps).
TEST(TimeLoop, ExitMarkerEndsTheRunAfterTheCurrentStep) {
    CaseDir c;
    uttest::write_file(c / "EXIT", "");
    const auto r = c.run();
    EXPECT_EQ(r.status, 0) << r.err;
    const auto log = read_lines(c / "log");
    EXPECT_EQ(count_starting(log, "*** iter=("), 1u);
    EXPECT_EQ(log.back(), " %%% normaly terminated");
    const std::string found = " %%% file \"EXIT\" found : the run stops after step 1";
    EXPECT_EQ(count_starting(log, " %%% file \"EXIT\""), 1u);
    const auto at = std::find(log.begin(), log.end(), found);
    const auto dump = std::find_if(log.begin(), log.end(), [](const std::string& l) {
        return l.rfind(" output restart file : iter,time =", 0) == 0;
    });
    ASSERT_NE(at, log.end());
    ASSERT_NE(dump, log.end());
    EXPECT_LT(at - log.begin(), dump - log.begin());
    EXPECT_TRUE(std::filesystem::exists(c / "EXIT")); // neither read nor removed
    // The last step writes its restart dump.
    EXPECT_EQ(records_of(c / "restart.out").size(), records_per_dump);
}

TEST(TimeLoop, RestartStepMissingFromTheFileEndsAbnormally) {
    CaseDir straight;
    ASSERT_EQ(straight.run().status, 0);
    CaseDir resumed;
    std::filesystem::copy_file(straight / "restart.out", resumed / "restart.in",
                               std::filesystem::copy_options::overwrite_existing);
    uttest::replace_line(resumed / "cntl.dat", 2, "7 10 1.0e6");
    const auto r = resumed.run();
    EXPECT_NE(r.status, 0);
    const auto log = uttest::read_file(resumed / "log");
    EXPECT_NE(log.find("specified iteration counts not found"), std::string::npos) << log;
    EXPECT_NE(log.find(" (k3d_main01)\n (k3d_main00)\n ### abnormaly terminated\n"),
              std::string::npos);
}

// A closed box of mx x my x mz cells of 1 m, made from the sample case.
void make_box(const CaseDir& c, int mx, int my, int mz, const std::string& iters_line,
              const std::string& mgdiv_line) {
    uttest::replace_line(c / "cntl.dat", 0,
                         std::to_string(mx) + " " + std::to_string(my) + " " + std::to_string(mz));
    uttest::replace_line(c / "cntl.dat", 2, iters_line);
    uttest::replace_line(c / "cntl.dat", 28, "1 1 1  1 1 1");
    uttest::replace_line(c / "cntl.dat", 30, mgdiv_line);
    std::string grid;
    for (int n : {mx, my, mz}) {
        grid += std::to_string(n + 1) + "\n";
        for (int i = 0; i <= n; ++i) {
            grid += std::to_string(i) + ".0 ";
        }
        grid += "\n";
    }
    uttest::write_file(c / "grid.dat", grid);
    const std::string x = std::to_string(mx);
    const std::string y = std::to_string(my);
    const std::string z = std::to_string(mz);
    const std::string walls[] = {
        "0 0 0 " + y + " 0 " + z + " 1", x + " " + x + " 0 " + y + " 0 " + z + " -1",
        "0 " + x + " 0 0 0 " + z + " 1", "0 " + x + " " + y + " " + y + " 0 " + z + " -1",
        "0 " + x + " 0 " + y + " 0 0 1", "0 " + x + " 0 " + y + " " + z + " " + z + " -1"};
    std::string bc = "0 0 0 0 0 0\n1\n6\n";
    for (const auto& w : walls) {
        bc += w + "\n2 1 2 2 2\n0.0 0.0 0.0 300.0 0.0\n1.0\n0.0 0.0\n";
    }
    uttest::write_file(c / "bc.dat", bc);
    uttest::write_file(c / "heat.txt", "");
}

// The results of a 2 x 2 x 4 run start a 4 x 4 x 4 run refined twice in x and y (the layers
// stay as they are): it begins with step 2 and logs its reset points.
TEST(TimeLoop, StartFromACoarserMesh) {
    CaseDir coarse;
    make_box(coarse, 2, 2, 4, "-1 3 1.0e6", "1 1 1");
    ASSERT_EQ(coarse.run().status, 0) << uttest::read_file(coarse / "log");

    CaseDir fine;
    make_box(fine, 4, 4, 4, "0 4 1.0e6", "2 1 1");
    std::filesystem::copy_file(coarse / "restart.out", fine / "restart.in0000");
    const auto r = fine.run();
    ASSERT_EQ(r.status, 0) << r.err << uttest::read_file(fine / "log");
    const auto log = read_lines(fine / "log");
    EXPECT_EQ(count_starting(log, " no. of reset point in MG restart ="), 1u);
    ASSERT_EQ(count_starting(log, "*** iter=("), 3u); // steps 2, 3 and 4
    EXPECT_EQ(*std::find_if(log.begin(), log.end(),
                            [](const auto& l) { return l.rfind("*** iter=(", 0) == 0; }),
              "*** iter=(         2), time=( 1.00000E+00), delta-t=( 1.00000E+00)");
}

// The sample room with its west wall turned into a 2 m/s inflow and its east wall into a
// fixed-pressure outlet, started at rest: the uniform start takes the inflow momenta, so that
// the first step is limited by the inflow (dtsafe dx / u = 0.5 x 2 m / 2 m/s) instead of taking
// the largest step of 10 s.
TEST(TimeLoop, UniformStartImposesTheRegionMomenta) {
    CaseDir c;
    uttest::replace_line(c / "bc.dat", 4, "2 1 1 1 2");
    uttest::replace_line(c / "bc.dat", 5, "2.0 0.0 0.0 300.0 0.0");
    uttest::replace_line(c / "bc.dat", 9, "3 2 2 2 2");
    uttest::replace_line(c / "bc.dat", 10, "0.0 0.0 0.0 290.0 0.0");
    uttest::replace_line(c / "cntl.dat", 2, "-1 1 1.0e6");
    uttest::replace_line(c / "cntl.dat", 4, "0.5 10.0 -999 -999");
    const auto r = c.run();
    ASSERT_EQ(r.status, 0) << r.err;
    const auto log = read_lines(c / "log");
    const auto first = std::find_if(log.begin(), log.end(),
                                    [](const auto& l) { return l.rfind("*** iter=(", 0) == 0; });
    ASSERT_NE(first, log.end());
    std::smatch m;
    ASSERT_TRUE(std::regex_search(*first, m, std::regex(R"(delta-t=\( *([0-9.E+-]+)\))")))
        << *first;
    EXPECT_NEAR(std::stod(m[1]), 0.5, 0.005) << *first;
    // The inflow faces carry the density of their cell times 2 m/s.
    const auto d = uttest::read_dump((c / "restart.out").string(), 4, 3, 5);
    for (int k = 1; k <= 5; ++k) {
        for (int j = 1; j <= 3; ++j) {
            EXPECT_NEAR(d.ru_at(0, j, k), 2.0 * 1.18, 0.05) << j << " " << k;
        }
    }
}

// The last step number the log shows (0 before the first step line). The run may be writing
// the log while it is read: only its whole lines count.
int last_logged_step(const std::filesystem::path& log) {
    int last = 0;
    for (const auto& l : uttest::read_whole_lines(log)) {
        if (l.rfind("*** iter=(", 0) == 0) {
            last = std::stoi(l.substr(10, 10));
        }
    }
    return last;
}

// The steps before step `n` that end on or past a whole second of simulated time, from the
// step lines of the log: with results every second, these are the steps that write them. The
// step shortens below a second once the flow speeds up, so not every step writes.
std::vector<int> steps_with_output_before(const std::filesystem::path& log, int n) {
    std::vector<int> steps;
    double before = 0.0;
    for (const auto& l : uttest::read_whole_lines(log)) {
        if (l.rfind("*** iter=(", 0) != 0) {
            continue;
        }
        const int step = std::stoi(l.substr(10, 10));
        const double time = std::stod(l.substr(l.find("time=(") + 6));
        if (step >= n) {
            break;
        }
        if (std::floor(time + 1e-9) > std::floor(before + 1e-9)) {
            steps.push_back(step);
        }
        before = time;
    }
    return steps;
}

// The log is read while the run writes it, so its last line may be cut anywhere: before the
// step number, before the time, or inside the time. Only whole lines are read.
TEST(TimeLoop, LogReadWhileWrittenTakesWholeLinesOnly) {
    CaseDir c("");
    const std::string whole =
        "*** iter=(         1), time=( 1.00000E+00), delta-t=( 1.00000E+00)\n"
        "*** iter=(         2), time=( 2.00000E+00), delta-t=( 1.00000E+00)\n";
    for (const std::string cut : {"*** iter=(", "*** iter=(     ", "*** iter=(         3)",
                                  "*** iter=(         3), time=( 3."}) {
        uttest::write_file(c / "log", whole + cut);
        EXPECT_EQ(last_logged_step(c / "log"), 2) << cut;
        EXPECT_EQ(steps_with_output_before(c / "log", 3), (std::vector<int>{1, 2})) << cut;
    }
}

// A run that is killed leaves its outputs whole up to its last step: every output file is
// flushed after each output, as the log is after each step line. The run (the sample case with
// a result output every second, many steps) is stopped at a step several times over; each
// time, every output of the steps before the last logged one must be on disk in full. Which
// steps wrote results follows from the simulated times the log gives.
TEST(TimeLoop, OutputsAreOnDiskAfterEachOutput) {
    CaseDir c;
    uttest::replace_line(c / "cntl.dat", 2, "-1 100000000 1.0e30");
    uttest::replace_line(
        c / "cntl.dat", 36,
        "&CFD_OUTPUT OUT_BINARY=.false., CYCLE=86400, OUT_START=0, OUT_INTRVL=1 /");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (chdir(c.path().c_str()) == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execl(UT_EXE_PATH, UT_EXE_PATH, static_cast<char*>(nullptr));
        }
        _exit(127);
    }
    // The run is ended and reaped on every way out of the test, a failed assertion included.
    struct Reaper {
        pid_t pid;
        ~Reaper() {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    } reaper{pid};
    constexpr std::size_t block = 61;       // header and 4 x 3 x 5 cell lines
    constexpr std::size_t cell_width = 105; // (3i5,1p6e15.5)
    int checks = 0;
    for (int polls = 0; checks < 10 && polls < 200000; ++polls) {
        usleep(2000);
        if (last_logged_step(c / "log") < 3) {
            continue;
        }
        ASSERT_EQ(kill(pid, SIGSTOP), 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
        ASSERT_TRUE(WIFSTOPPED(status));
        const int n = last_logged_step(c / "log");
        const std::vector<std::string> lines = uttest::read_whole_lines(c / "out1.txt");
        const std::vector<int> written = steps_with_output_before(c / "log", n);
        ASSERT_GE(lines.size(), block * written.size()) << "step " << n;
        for (std::size_t o = 0; o < written.size(); ++o) {
            const std::size_t h = block * o;
            const std::string s = std::to_string(written[o]);
            EXPECT_EQ(lines[h].substr(0, 38),
                      "### i,j,k,T,U,V,W,Q,k ###iter=" + std::string(8 - s.size(), ' ') + s)
                << "step " << n;
            for (std::size_t l = h + 1; l < h + block; ++l) {
                EXPECT_EQ(lines[l].size(), cell_width) << "step " << n << " line " << l;
            }
        }
        // History points every two steps up to step 100: the point list, then two records per
        // output.
        const auto hist = records_of(c / "history.out");
        EXPECT_GE(hist.size(), 2u + 2u * static_cast<std::size_t>(std::min(n - 1, 100) / 2))
            << "step " << n;
        ASSERT_EQ(kill(pid, SIGCONT), 0);
        ++checks;
    }
    EXPECT_EQ(checks, 10);
}

// The order of the step where it decides the result.
//  - With intprs = 0 the pressure is cleared before the momentum predictor, so the predictor
//    sees no pressure gradient and the correction of each step rebuilds the whole pressure: a
//    closed room of air warmer than the ambient air, at rest, keeps the hydrostatic pressure
//    that balances its buoyancy at every step (cleared after the predictor instead, the step
//    after the first would find the balance, correct nothing and end with no pressure).
//  - The previous density level takes the current one after the temperature phase, so the
//    density change that heating causes does not reach the source of the pressure correction:
//    the heated and cooled sample room keeps its reference pressure exactly.
TEST(TimeLoop, StepOrderWhereItDecidesTheResult) {
    {
        CaseDir c;
        uttest::replace_line(c / "cntl.dat", 5, "0 0");   // no temperature step
        uttest::replace_line(c / "cntl.dat", 7, "1 1 0"); // pressure cleared every step
        uttest::replace_line(c / "cntl.dat", 13, "310.0 101325.0");
        const auto r = c.run();
        ASSERT_EQ(r.status, 0) << r.err;
        const auto d = uttest::read_dump((c / "restart.out").string(), 4, 3, 5);
        // (rho - ramb) gz dz between the centres of layers 1 and 2 (1 m apart), with the
        // densities of air at 310 K and 300 K and 101325 Pa.
        const double rgas = 8.314 / 0.029;
        const double balance = (101325.0 / (rgas * 310.0) - 101325.0 / (rgas * 300.0)) * -9.8;
        for (int j = 1; j <= 3; ++j) {
            EXPECT_NEAR(d.cell(d.pr, 1, j, 2) - d.cell(d.pr, 1, j, 1), balance, 1e-6) << j;
        }
    }
    {
        CaseDir c;
        const auto r = c.run();
        ASSERT_EQ(r.status, 0) << r.err;
        const auto d = uttest::read_dump((c / "restart.out").string(), 4, 3, 5);
        EXPECT_EQ(d.ppref, 101325.0);
        // The air did change temperature.
        double change = 0.0;
        for (const double t : d.t) {
            change = std::max(change, std::abs(t - 300.0));
        }
        EXPECT_GT(change, 0.1);
    }
}

} // namespace
