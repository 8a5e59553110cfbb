#include "run/read_init.hpp"

#include "common/records.hpp"
#include "common/units.hpp"
#include "run/flow_fields.hpp"
#include "support/case_dir.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

using ut::kkk_module_init::InitData;
using ut::kkk_module_init::read_init;
using ut::kkk_module_init::rstmgini;
using Lines = std::vector<std::string>;

// The coarse-start control values, with the place they were read from (none: not read).
InitData init_counts(int ndv, int ipr2, int jpr2, const std::string& file = {}, long line = 0) {
    InitData init;
    init.ndv = ndv;
    init.ipr2 = ipr2;
    init.jpr2 = jpr2;
    init.source_file = file;
    init.line = line;
    return init;
}

// Coarse fields as functions of the global coarse indices (cell I, J, layer k; faces F).
// The face momenta are linear in the face index of their own direction, so that linear
// interpolation between coarse faces reproduces them.
double coarse_pr(int I, int J, int k) {
    return 100000.0 + 100.0 * I + 10.0 * J + k;
}
double coarse_t(int I, int J, int k) {
    return 290.0 + I + 0.5 * J + 0.25 * k;
}
double coarse_ys(int I, int J, int k, int n) {
    return n == 1 ? 0.6 + 0.01 * I + 0.001 * k : 0.4 - 0.01 * J;
}
double coarse_ru(int F, int J, int k) {
    return 2.0 * F + 0.5 * J + 0.125 * k;
}
double coarse_rv(int I, int F, int k) {
    return 3.0 * F + 0.25 * I - 0.5 * k;
}
double coarse_rw(int I, int J, int K) {
    return 0.5 * I - 0.75 * J + 1.5 * K;
}
double coarse_ak(int I, int J, int k, int n) {
    return n == 1 ? 0.01 * I + 0.001 * k : n == 2 ? 0.02 * J : 99.0;
}

// The coarse run: ipr2 x jpr2 processes with blocks of mx2 x my2 x mz cells.
struct CoarseRun {
    int mx2, my2, mz, ns, ipr2, jpr2;
    bool turbulence = true;
};

double ppref_of(int p) {
    return 101000.0 + p;
}

constexpr int write_unit = 40;
constexpr int read_unit = 41;
constexpr int log_unit = 32;

// Writes the dump of coarse process (ip, jp) as a restart file, followed by a second dump
// that must not be read.
void write_coarse_file(const std::filesystem::path& path, const CoarseRun& c, int ip, int jp) {
    ut::io().open_or_stop(
        write_unit, {path.string(), ut::Form::unformatted, ut::Status::replace, ut::Action::write});
    const int bx = ip * c.mx2;
    const int by = jp * c.my2;
    for (int dump = 1; dump <= 2; ++dump) {
        const double shift = dump == 1 ? 0.0 : 1000.0;
        ut::RecordOut rec;
        for (int v : {c.mx2, c.my2, c.mz, c.ns, c.turbulence ? 1 : 0, 0, 0, 0, 0, 0}) {
            rec.i4(v);
        }
        rec.write_to(write_unit);
        rec.clear();
        rec.i4(500 * dump).r8(3600.0 * dump);
        rec.write_to(write_unit);
        const auto cells = [&](auto value, int i0, int j0, int k0) {
            for (int k = k0; k <= c.mz; ++k) {
                for (int j = j0; j <= c.my2; ++j) {
                    for (int i = i0; i <= c.mx2; ++i) {
                        rec.r8(value(bx + i, by + j, k) + shift);
                    }
                }
            }
        };
        rec.clear();
        rec.r8(ppref_of(ip + c.ipr2 * jp) + shift);
        cells(coarse_pr, 1, 1, 1);
        rec.write_to(write_unit);
        rec.clear();
        cells(coarse_t, 1, 1, 1);
        rec.write_to(write_unit);
        rec.clear();
        for (int n = 1; n <= c.ns; ++n) {
            cells([n](int I, int J, int k) { return coarse_ys(I, J, k, n); }, 1, 1, 1);
        }
        rec.write_to(write_unit);
        for (auto [f, i0, j0, k0] :
             {std::tuple{&coarse_ru, 0, 1, 1}, std::tuple{&coarse_rv, 1, 0, 1},
              std::tuple{&coarse_rw, 1, 1, 0}}) {
            rec.clear();
            cells(f, i0, j0, k0);
            rec.write_to(write_unit);
        }
        if (c.turbulence) {
            rec.clear();
            for (int n = 1; n <= 3; ++n) {
                cells([n](int I, int J, int k) { return coarse_ak(I, J, k, n); }, 1, 1, 1);
            }
            rec.write_to(write_unit);
        }
    }
    ut::io().close(write_unit);
}

std::string coarse_name(const std::filesystem::path& base, int p) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%04d", p);
    return base.string() + digits;
}

// The fine block: its place in the global grid and its fields.
struct FineBlock {
    int mxglb, myglb, mz;
    int ista = 1, jsta = 1;
    int mx = mxglb, my = myglb;
    int ngx = 2, ngy = 2, ngz = 2;
};

class ReadInit : public ::testing::Test {
protected:
    void TearDown() override { ut::io().close_all(); }

    std::filesystem::path base() const { return dir / "coarse_restart_with_a_rather_long_name"; }

    void write_coarse_files(const CoarseRun& c) {
        for (int jp = 0; jp < c.jpr2; ++jp) {
            for (int ip = 0; ip < c.ipr2; ++ip) {
                write_coarse_file(coarse_name(base(), ip + c.ipr2 * jp), c, ip, jp);
            }
        }
    }

    // Runs the coarse read on the block; returns the lines of the message unit.
    Lines run(const FineBlock& b, int ns, const InitData& init) {
        fields.create(ut::BlockExtents{b.mx, b.my, b.mz, b.ngx, b.ngy, b.ngz}, ns);
        for (double& v : ut::component(fields.ak.view(), 3).flat()) {
            v = 7.0;
        }
        ut::ProcessData pd;
        pd.mxglb = b.mxglb;
        pd.myglb = b.myglb;
        pd.mzglb = b.mz;
        pd.ista = b.ista;
        pd.jsta = b.jsta;
        ut::io().open_or_stop(log_unit, {(dir / "log").string(), ut::Form::formatted,
                                         ut::Status::replace, ut::Action::write});
        auto& f = fields;
        read_init(read_unit, ut::LogUnits{log_unit, log_unit}, pd, init, base().string(),
                  ut::BlockExtents{b.mx, b.my, b.mz, b.ngx, b.ngy, b.ngz}, ns, absolute_pressure,
                  f.pr.view(), f.t.view(), f.ys.view(), f.ru.view(), f.rv.view(), f.rw.view(),
                  f.ak.view(), iters, time, ppref, turbulence_fill, ierr);
        ut::io().close(log_unit);
        return uttest::read_lines(dir / "log");
    }

    uttest::CaseDir dir{""};
    ut::FlowFields fields;
    bool absolute_pressure = false;
    int iters = 0;
    double time = -1.0;
    double ppref = 0.0;
    int turbulence_fill = 1;
    int ierr = -1;
};

// Fine value at a face of global index f of a field linear in the coarse face index, with
// slope `slope` per coarse face: exact on coarse faces, interpolated in between.
void expect_face(double got, int f, int ndv, double at_coarse_face_value, double slope) {
    if (f % ndv == 0) {
        EXPECT_EQ(got, at_coarse_face_value);
    } else {
        EXPECT_NEAR(got, at_coarse_face_value, 1e-12 * std::abs(slope) * 100.0);
    }
}

TEST_F(ReadInit, CoarseDumpsAreCarriedOverCellByCellAndFaceByFace) {
    struct Case {
        CoarseRun coarse;
        int ndv;
        FineBlock fine;
    };
    const Case cases[] = {
        // One coarse file, same mesh: a copy.
        {{4, 3, 2, 1, 1, 1}, 1, {4, 3, 2}},
        // Twice finer, two coarse processes along x.
        {{2, 2, 3, 2, 2, 1}, 2, {8, 4, 3}},
        // Three times finer, 2 x 2 coarse processes, no turbulence record.
        {{2, 1, 2, 2, 2, 2, false}, 3, {12, 6, 2}},
        // Blocks of a decomposed fine run read only the coarse blocks they need.
        {{2, 2, 2, 1, 2, 2}, 2, {8, 8, 2, 5, 1, 4, 8}},
        {{2, 2, 2, 1, 2, 2}, 2, {8, 8, 2, 3, 6, 6, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("ndv " + std::to_string(c.ndv) + " block " + std::to_string(c.fine.ista) +
                     "," + std::to_string(c.fine.jsta));
        std::filesystem::remove_all(dir.path());
        std::filesystem::create_directories(dir.path());
        write_coarse_files(c.coarse);
        const InitData init = init_counts(c.ndv, c.coarse.ipr2, c.coarse.jpr2);
        const int ns = c.coarse.ns;
        const auto& b = c.fine;
        EXPECT_EQ(run(b, ns, init), Lines{});
        ASSERT_EQ(ierr, 0);
        EXPECT_EQ(iters, 1);
        EXPECT_EQ(time, 0.0);
        EXPECT_EQ(turbulence_fill, 0);
        EXPECT_EQ(ppref, ppref_of(c.coarse.ipr2 * c.coarse.jpr2 - 1));

        const int ndv = c.ndv;
        const auto coarse_cell = [ndv](int g) { return (g - 1) / ndv + 1; };
        const auto& f = fields;
        for (int k = 1; k <= b.mz; ++k) {
            for (int j = 1; j <= b.my; ++j) {
                const int J = coarse_cell(b.jsta + j - 1);
                for (int i = 1; i <= b.mx; ++i) {
                    const int I = coarse_cell(b.ista + i - 1);
                    ASSERT_EQ(f.pr(i, j, k), coarse_pr(I, J, k));
                    ASSERT_EQ(f.t(i, j, k), coarse_t(I, J, k));
                    for (int n = 1; n <= ns; ++n) {
                        ASSERT_EQ(f.ys(i, j, k, n), coarse_ys(I, J, k, n));
                    }
                    for (int n = 1; n <= 2; ++n) {
                        ASSERT_EQ(f.ak(i, j, k, n),
                                  c.coarse.turbulence ? coarse_ak(I, J, k, n) : 0.0);
                    }
                    ASSERT_EQ(f.ak(i, j, k, 3), 7.0);
                }
            }
        }
        for (int k = 0; k <= b.mz; ++k) {
            for (int j = 1; j <= b.my; ++j) {
                for (int i = 1; i <= b.mx; ++i) {
                    ASSERT_EQ(f.rw(i, j, k), coarse_rw(coarse_cell(b.ista + i - 1),
                                                       coarse_cell(b.jsta + j - 1), k));
                }
            }
        }
        for (int k = 1; k <= b.mz; ++k) {
            for (int j = 0; j <= b.my; ++j) {
                for (int i = 0; i <= b.mx; ++i) {
                    const int fx = b.ista + i - 1;
                    const int fy = b.jsta + j - 1;
                    if (j >= 1) {
                        const int J = coarse_cell(b.jsta + j - 1);
                        expect_face(f.ru(i, j, k), fx, ndv, 2.0 * fx / ndv + 0.5 * J + 0.125 * k,
                                    2.0);
                    }
                    if (i >= 1) {
                        const int I = coarse_cell(b.ista + i - 1);
                        expect_face(f.rv(i, j, k), fy, ndv, 3.0 * fy / ndv + 0.25 * I - 0.5 * k,
                                    3.0);
                    }
                }
            }
        }
        // Ghost cells keep the preset values until the ghost fill of the start.
        EXPECT_EQ(f.pr(0, 1, 1), 1.0);
        EXPECT_EQ(f.t(b.mx + 1, b.my, b.mz), 1.0);
        EXPECT_EQ(f.ys(1, 0, 1, 1), 1.0);
        EXPECT_EQ(f.ru(-1, 1, 1), 0.0);
        EXPECT_EQ(f.rv(1, b.my + 1, 1), 0.0);
        EXPECT_EQ(f.rw(1, 1, -1), 0.0);
        ut::io().close_all();
    }
}

TEST_F(ReadInit, FailuresAreReportedAndClosedByTheRoutineName) {
    const Lines trailer{" (kkk_module_init)(read_init)"};
    // "@" stands for the where-line start of the coarse file of process 0.
    const std::string at = " file \"" + coarse_name(base(), 0) + "\": ";
    struct Case {
        const char* what;
        CoarseRun written; // the file written as process 0 (mx2 = 0: an empty file)
        FineBlock fine;
        InitData init;
        Lines lines;
    };
    const Case cases[] = {
        {"block sizes do not divide the grid",
         {0, 0, 0, 0, 1, 1},
         {30, 4, 2},
         init_counts(2, 4, 1),
         {" ### error : data error", " grid size of coarse grid not consistent",
          " ipr2,jpr2,mx2,my2,ndv= 4 1 3 2 2"}},
        // Counts whose products pass the 32-bit integers: no block of the coarse run fits.
        {"products of the counts beyond 32 bits",
         {0, 0, 0, 0, 1, 1},
         {4, 4, 2},
         init_counts(65536, 65536, 1),
         {" ### error : data error", " grid size of coarse grid not consistent",
          " ipr2,jpr2,mx2,my2,ndv= 65536 1 0 0 65536"}},
        {"a process count of the largest integer",
         {0, 0, 0, 0, 1, 1},
         {4, 4, 2},
         init_counts(2, 2147483647, 1, "cntl.dat", 31),
         {" file \"cntl.dat\" line 31: ndv,ipr2,jpr2 = 2 2147483647 1", " ### error : data error",
          " grid size of coarse grid not consistent",
          " ipr2,jpr2,mx2,my2,ndv= 2147483647 1 0 2 2"}},
        {"empty coarse file",
         {0, 0, 0, 0, 1, 1},
         {4, 4, 2},
         init_counts(1, 1, 1),
         {" ### error : restart file", " end of file detected", "@no dump"}},
        {"coarse sizes differ",
         {4, 3, 2, 1, 1, 1},
         {4, 4, 2},
         init_counts(1, 1, 1),
         {" ### error : restart file (k3d_prep_init)", " size not consistent",
          " mx,my,mz,ns(restart file)= 4 3 2 1", " mx,my,mz,ns(specified)   = 4 4 2 1",
          "@dump 1, record 1 (record 1 of the file)"}},
        {"single cell in x",
         {0, 0, 0, 0, 1, 1},
         {1, 4, 2, 1, 1, 1, 4, 0},
         init_counts(1, 1, 1),
         {}},
        {"single cell in y",
         {0, 0, 0, 0, 1, 1},
         {4, 1, 2, 1, 1, 4, 1, 2, 0},
         init_counts(1, 1, 1),
         {}},
        {"single cell in z",
         {0, 0, 0, 0, 1, 1},
         {4, 4, 1, 1, 1, 4, 4, 2, 2, 0},
         init_counts(1, 1, 1),
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.written.mx2 > 0) {
            write_coarse_file(coarse_name(base(), 0), c.written, 0, 0);
        } else {
            uttest::write_file(coarse_name(base(), 0), "");
        }
        Lines expected = c.lines;
        for (std::string& line : expected) {
            if (line[0] == '@') {
                line = at + line.substr(1);
            }
        }
        if (expected.empty()) {
            const auto& b = c.fine;
            expected = {" ### data error (read_init)",
                        " no start from a coarser mesh with a single cell in a direction",
                        " mx,my,mz= " + std::to_string(b.mx) + " " + std::to_string(b.my) + " " +
                            std::to_string(b.mz)};
        }
        expected.insert(expected.end(), trailer.begin(), trailer.end());
        turbulence_fill = 1;
        EXPECT_EQ(run(c.fine, 1, c.init), expected);
        EXPECT_EQ(ierr, 1);
        EXPECT_EQ(turbulence_fill, 0);
        ut::io().close_all();
    }
}

// A coarse dump holding a value that no state can have (not finite; a temperature, the
// reference pressure or a turbulence value not above 0; a mass fraction outside [0, 1], or all
// fractions of a cell 0) is refused with the file, the record and the coarse block's cell: the
// interpolation would carry it into the fine fields.
TEST_F(ReadInit, DumpValuesThatCannotRunAreRefused) {
    // Byte offsets of the first value of records 3, 4, 5 and 9 of a 4 x 4 x 2 dump of two
    // species: each record carries 8 bytes of markers.
    const long long rec3 = (40 + 8) + (12 + 8) + 4;
    const long long rec4 = rec3 + (8 * 33 + 8);
    const long long rec5 = rec4 + (8 * 32 + 8);
    const long long rec9 = rec5 + (8 * 64 + 8) + (8 * 40 + 8) * 2 + (8 * 48 + 8);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        std::vector<std::pair<long long, double>> values; // offset, value
        bool absolute_pressure;
        const char* record;
        const char* shown;
    } cases[] = {
        {{{rec3, 0.0}}, false, " value <= 0 in record 3 : pressure", " ppref = 0.0"},
        {{{rec3 + 8 * 6, -3.0}},
         true,
         " value <= 0 in record 3 : pressure",
         " i,j,k = 2 2 1 : pr = -3.0"},
        {{{rec4, nan}},
         false,
         " value not finite in record 4 : temperature",
         " i,j,k = 1 1 1 : t = NaN"},
        {{{rec4 + 8 * 17, 0.0}},
         false,
         " value <= 0 in record 4 : temperature",
         " i,j,k = 2 1 2 : t = 0.0"},
        {{{rec5 + 8 * 40, 1.25}},
         false,
         " value outside [0, 1] in record 5 : mass fractions",
         " i,j,k,n = 1 3 1 2 : ys = 1.25"},
        {{{rec5 + 8 * 3, 0.0}, {rec5 + 8 * 35, 0.0}},
         false,
         " mass fractions summing to 0 in record 5 : mass fractions",
         " i,j,k = 4 1 1 : sum of ys = 0.0"},
        {{{rec9, 0.0}},
         false,
         " value <= 0 in record 9 : turbulence",
         " i,j,k,n = 1 1 1 1 : ak = 0.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        const std::string name = coarse_name(base(), 0);
        write_coarse_file(name, {4, 4, 2, 2, 1, 1}, 0, 0);
        std::fstream f(name, std::ios::in | std::ios::out | std::ios::binary);
        for (const auto& [offset, value] : c.values) {
            f.seekp(offset);
            f.write(reinterpret_cast<const char*>(&value), 8);
        }
        f.close();
        absolute_pressure = c.absolute_pressure;
        const std::string record = c.record;
        const std::string number(1, record[record.find("record ") + 7]);
        EXPECT_EQ(run({4, 4, 2}, 2, init_counts(1, 1, 1)),
                  (Lines{" ### error : restart file", c.record,
                         " file \"" + name + "\": dump 1 (step 500), record " + number +
                             " (record " + number + " of the file)",
                         c.shown, " (kkk_module_init)(read_init)"}));
        EXPECT_EQ(ierr, 1);
        ut::io().close_all();
    }
}

TEST_F(ReadInit, AForeignFileWithAShortFirstRecordFailsTheSizeCheck) {
    ut::io().open_or_stop(write_unit, {coarse_name(base(), 0), ut::Form::unformatted,
                                       ut::Status::replace, ut::Action::write});
    ut::RecordOut rec;
    rec.i4(7).i4(8).i4(9);
    rec.write_to(write_unit);
    ut::io().close(write_unit);
    EXPECT_EQ(
        run({4, 4, 2}, 1, InitData{}),
        (Lines{" ### error : restart file (k3d_prep_init)", " size not consistent",
               " mx,my,mz,ns(restart file)= 7 8 9 0", " mx,my,mz,ns(specified)   = 4 4 2 1",
               " file \"" + coarse_name(base(), 0) + "\": dump 1, record 1 (record 1 of the file)",
               " (kkk_module_init)(read_init)"}));
    EXPECT_EQ(ierr, 1);
}

using ReadInitDeathTest = ReadInit;

TEST_F(ReadInitDeathTest, ATruncatedOrMissingCoarseFileEndsTheRunThroughTheInputLayer) {
    const CoarseRun c{4, 4, 2, 1, 1, 1};
    write_coarse_file(coarse_name(base(), 0), c, 0, 0);
    // Header (48 bytes with its markers) and record 2 (20 bytes) stay whole; record 3 is cut.
    std::filesystem::resize_file(coarse_name(base(), 0), 48 + 20 + 60);
    EXPECT_EXIT(run({4, 4, 2}, 1, InitData{}), ::testing::ExitedWithCode(2),
                R"(^input error: file "[^"]*_name0000": restart record 3 \(pressure\): )");
    std::filesystem::remove(coarse_name(base(), 0));
    EXPECT_EXIT(run({4, 4, 2}, 1, InitData{}), ::testing::ExitedWithCode(2),
                R"(input error: .*_name0000)");
}

// The reset of unreached cells.
class Rstmgini : public ::testing::Test {
protected:
    static constexpr int mx = 2, my = 2, mz = 4, ng = 2, ns = 2;

    void SetUp() override {
        fields.create(ut::BlockExtents{mx, my, mz, ng, ng, ng}, ns);
        fields.iobs.fill(1);
        for (int k = -1; k <= mz + 2; ++k) {
            fields.zgrd(k, 2) = (k - 0.5) * 10.0;
        }
        for (int k = 1; k <= mz; ++k) {
            for (int j = 1; j <= my; ++j) {
                for (int i = 1; i <= mx; ++i) {
                    fields.pr(i, j, k) = 100000.0 - 120.0 * k - i;
                    fields.t(i, j, k) = 300.0 - 0.01 * k + 0.1 * j;
                    fields.ys(i, j, k, 1) = 0.5;
                    fields.ys(i, j, k, 2) = 0.5;
                    for (int n = 1; n <= 3; ++n) {
                        fields.ak(i, j, k, n) = 0.3;
                    }
                }
            }
        }
        rc.gz = -9.8;
        rc.ys0(1) = 0.99;
        rc.ys0(2) = 0.01;
        rc.akini = 0.05;
        rc.aeini = 0.002;
    }
    void TearDown() override { ut::io().close_all(); }

    Lines run() {
        ut::io().open_or_stop(log_unit, {(dir / "log").string(), ut::Form::formatted,
                                         ut::Status::replace, ut::Action::write});
        auto& f = fields;
        ierr = -1;
        rstmgini(ut::LogUnits{log_unit, log_unit}, pd, InitData{}, (dir / "coarse").string(),
                 ut::BlockExtents{mx, my, mz, ng, ng, ng}, ns, rc, f.iobs.cview(), f.zgrd.cview(),
                 f.pr.view(), f.t.view(), f.ys.view(), f.ak.view(), ierr);
        ut::io().close(log_unit);
        return uttest::read_lines(dir / "log");
    }

    uttest::CaseDir dir{""};
    ut::FlowFields fields;
    ut::RunControl rc;
    ut::ProcessData pd{0, 1, mx, my, mz, 1, 1, 1};
    int ierr = -1;
};

TEST_F(Rstmgini, UnreachedFluidCellsGetAHydrostaticColumnOfTheCellAbove) {
    auto& f = fields;
    // Column (1,1): fluid cell 1 unreached under an obstacle cell 2 of the coarse run.
    f.t(1, 1, 1) = 1.0;
    f.t(1, 1, 2) = 1.0;
    f.iobs(1, 1, 2) = 0;
    // Column (2,1): fluid cells 1 and 2 unreached.
    f.t(2, 1, 1) = 1.0;
    f.t(2, 1, 2) = 1.0;
    const ut::FlowFields before = f;
    EXPECT_EQ(run(), Lines{" no. of reset point in MG restart = 3"});

    constexpr double kappa = 0.2856178986300372;
    constexpr double gas_constant = kappa * 1005.0;
    const auto theta = [&](int i, int k) {
        return f.t(i, 1, k) * std::pow(100000.0 / f.pr(i, 1, k), kappa);
    };
    // (i, k) of each reset cell and the layer of the cell above the column's unreached cells.
    for (auto [i, k, ktop] : {std::tuple{1, 1, 3}, std::tuple{2, 1, 3}, std::tuple{2, 2, 3}}) {
        SCOPED_TRACE(std::to_string(i) + "," + std::to_string(k));
        // The potential temperature of the cell above carries down the column.
        EXPECT_NEAR(theta(i, k), theta(i, ktop), 1e-10);
        // Hydrostatic balance with the ideal-gas density between the cell and the one above.
        const double dz = f.zgrd(ktop, 2) - f.zgrd(k, 2);
        const double rho_mean = 0.5 * (f.pr(i, 1, k) / (gas_constant * f.t(i, 1, k)) +
                                       f.pr(i, 1, ktop) / (gas_constant * f.t(i, 1, ktop)));
        EXPECT_NEAR((f.pr(i, 1, k) - f.pr(i, 1, ktop)) / dz, 9.8 * rho_mean, 1e-4 * 9.8);
        EXPECT_EQ(f.ys(i, 1, k, 1), 0.99);
        EXPECT_EQ(f.ys(i, 1, k, 2), 0.01);
        EXPECT_EQ(f.ak(i, 1, k, 1), 0.05);
        EXPECT_EQ(f.ak(i, 1, k, 2), 0.002);
        EXPECT_EQ(f.ak(i, 1, k, 3), 0.3);
    }
    // The coarse obstacle cell is left to the obstacle values; the other cells are untouched.
    EXPECT_EQ(f.t(1, 1, 2), 1.0);
    EXPECT_EQ(f.pr(1, 1, 2), before.pr(1, 1, 2));
    for (int k = 1; k <= mz; ++k) {
        for (int i = 1; i <= mx; ++i) {
            EXPECT_EQ(f.t(i, 2, k), before.t(i, 2, k));
            EXPECT_EQ(f.pr(i, 2, k), before.pr(i, 2, k));
        }
    }
}

TEST_F(Rstmgini, NothingToResetLeavesTheFieldsAsTheyAre) {
    // An obstacle cell below 100 K in the top layer is no fluid cell: nothing to reset.
    fields.t(1, 1, mz) = 1.0;
    fields.iobs(1, 1, mz) = 0;
    const ut::FlowFields before = fields;
    EXPECT_EQ(run(), Lines{" no. of reset point in MG restart = 0"});
    EXPECT_EQ(fields.t.flat().size(), before.t.flat().size());
    for (std::size_t n = 0; n < fields.t.flat().size(); ++n) {
        ASSERT_EQ(fields.t.flat()[n], before.t.flat()[n]);
        ASSERT_EQ(fields.pr.flat()[n], before.pr.flat()[n]);
    }
}

// What the reset derives must be a state. The pressure of the cell above is taken as an
// absolute pressure: a coarse run's gauge pressure of 0 or below gives no potential
// temperature, and the column would be NaN. The mass fractions ys0, which a start from a
// coarser mesh reads without the uniform start's checks, must be usable too. Either is refused
// with where it came from, and the fields are left as they are.
TEST_F(Rstmgini, ResetsThatGiveNoStateAreRefused) {
    const std::string coarse = (dir / "coarse0000").string();
    const struct {
        const char* what;
        double pr_above;
        std::array<double, 2> ys0;
        std::vector<std::string> lines; // the first lines of the report
    } cases[] = {
        {"gauge pressure 0 above",
         0.0,
         {0.99, 0.01},
         {" file \"" + coarse + "\": record 3 (pressure), i,j,k = 2 1 2 : pr = 0.0",
          " ### error : data error",
          " no hydrostatic reset from the cell above: its pressure is taken as absolute"}},
        {"negative gauge pressure above",
         -12.5,
         {0.99, 0.01},
         {" file \"" + coarse + "\": record 3 (pressure), i,j,k = 2 1 2 : pr = -12.5",
          " ### error : data error",
          " no hydrostatic reset from the cell above: its pressure is taken as absolute"}},
        {"negative ys0", 99000.0, {1.5, -0.5}, {" ### error : data error", " ys0 < 0"}},
        {"ys0 summing to 0",
         99000.0,
         {0.0, 0.0},
         {" ### error : data error", " summation of ys0 <= 0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        fields.t(2, 1, 1) = 1.0;
        fields.pr(2, 1, 2) = c.pr_above;
        rc.ys0(1) = c.ys0[0];
        rc.ys0(2) = c.ys0[1];
        const ut::FlowFields before = fields;
        const Lines lines = run();
        EXPECT_EQ(ierr, 1);
        ASSERT_GE(lines.size(), c.lines.size() + 2);
        EXPECT_EQ(lines[0], " no. of reset point in MG restart = 1");
        EXPECT_EQ(Lines(lines.begin() + 1, lines.begin() + 1 + static_cast<long>(c.lines.size())),
                  c.lines);
        EXPECT_EQ(lines.back(), " (kkk_module_init)(rstmgini)");
        EXPECT_EQ(fields.t(2, 1, 1), 1.0);
        EXPECT_EQ(fields.ys(2, 1, 1, 1), before.ys(2, 1, 1, 1));
    }
    // With the values of the control data's file, the mass fractions are named by their line.
    SetUp();
    fields.t(2, 1, 1) = 1.0;
    rc.ys0(2) = -0.5;
    rc.source_file = "cntl.dat";
    rc.group_line[13] = 13;
    const Lines lines = run();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], " file \"cntl.dat\" line 13: ys0 = 0.99 -0.5");
}

using RstmginiDeathTest = Rstmgini;

TEST_F(RstmginiDeathTest, AColumnWithoutACellAboveItsUnreachedCellsStops) {
    // A fluid cell to reset elsewhere, and a column unreached up to the top layer.
    fields.t(2, 2, 1) = 1.0;
    fields.t(1, 1, mz) = 1.0;
    fields.iobs(1, 1, mz) = 0;
    // The program-error line goes to standard output, here joined to the captured stream.
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            run();
        },
        ::testing::ExitedWithCode(231),
        "^ ### program error -1- \\(kkk_module_init\\)\\(rstmgini\\)\nSTOP 999\n$");
}

} // namespace
