#include "run/k3d_out_rstrt.hpp"
#include "run/k3d_prep_init.hpp"

#include "common/records.hpp"
#include "common/units.hpp"
#include "run/flow_fields.hpp"
#include "support/case_dir.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

constexpr int log_unit = 30;
constexpr int msg_unit = 31;
constexpr int rst_unit = 32;

struct Sizes {
    int mx, my, mz;
    int ngx() const { return mx > 1 ? 2 : 0; }
    int ngy() const { return my > 1 ? 2 : 0; }
    int ngz() const { return mz > 1 ? 2 : 0; }
};

// Grid table of n cells with widths growing along the axis: face, centre, width, distance.
void fill_grid(ut::Array<double, 2>& g, int n) {
    double face = 0.0;
    for (int l = -1; l <= n + 2; ++l) {
        const double w = 1.0 + 0.25 * l;
        g(l, 3) = w;
        g(l, 1) = face + w;
        g(l, 2) = face + 0.5 * w;
        face += w;
    }
    for (int l = -1; l <= n + 1; ++l) {
        g(l, 4) = g(l + 1, 2) - g(l, 2);
    }
    g(n + 2, 4) = 1.0;
}

// Values that differ from cell to cell; the two mass fractions are dyadic and sum to exactly 1,
// and k and epsilon lie above their floors, so that the completion of a restart keeps them.
void fill_distinct(ut::FlowFields& f, double shift) {
    for (int k = f.pr.lbound(2); k <= f.pr.ubound(2); ++k) {
        for (int j = f.pr.lbound(1); j <= f.pr.ubound(1); ++j) {
            for (int i = f.pr.lbound(0); i <= f.pr.ubound(0); ++i) {
                const double c = i + 10.0 * j + 100.0 * k;
                f.pr(i, j, k) = 3.0 + c / 3.0 + shift;
                f.t(i, j, k) = 290.0 + c / 7.0 + shift;
                f.ru(i, j, k) = 0.5 + c / 11.0 + shift;
                f.rv(i, j, k) = -0.5 + c / 13.0 + shift;
                f.rw(i, j, k) = 0.1 + c / 17.0 + shift;
                f.ys(i, j, k, 1) = 0.5 + (i + j + k) / 64.0;
                f.ys(i, j, k, 2) = 1.0 - f.ys(i, j, k, 1);
                for (int n = 1; n <= 3; ++n) {
                    f.ak(i, j, k, n) = 0.01 * n + c / 1.0e5 + shift * 1e-3;
                }
            }
        }
    }
}

// Mass fractions as the run leaves them: dry air and vapour divided once by their sum, which in
// floating point is often not exactly 1 (1 - 2^-53, 1 + 2^-52); and a closed cell, which the
// run holds at 1 for every species. Returns the number of interior cells (of `mx` x `my` x
// `mz`) whose dry air and vapour do not sum to exactly 1.
int fill_normalised_once(ut::FlowFields& f, int mx, int my, int mz) {
    int inexact = 0;
    for (int k = f.pr.lbound(2); k <= f.pr.ubound(2); ++k) {
        for (int j = f.pr.lbound(1); j <= f.pr.ubound(1); ++j) {
            for (int i = f.pr.lbound(0); i <= f.pr.ubound(0); ++i) {
                const double dry = 0.98 + (i + 3 * j) / 997.0;
                const double vapour = 0.0168 + k / 9973.0 + i * j / 1.0e5;
                const double sum = dry + vapour;
                f.ys(i, j, k, 1) = dry / sum;
                f.ys(i, j, k, 2) = vapour / sum;
                const bool interior = i >= 1 && i <= mx && j >= 1 && j <= my && k >= 1 && k <= mz;
                inexact += interior && f.ys(i, j, k, 1) + f.ys(i, j, k, 2) != 1.0;
            }
        }
    }
    f.ys(1, 1, 1, 1) = 1.0;
    f.ys(1, 1, 1, 2) = 1.0;
    return inexact;
}

class Restart : public ::testing::Test {
protected:
    void TearDown() override { ut::io().close_all(); }

    void set_up(Sizes s, int ns = 2) {
        sz = s;
        nspec = ns;
        for (ut::FlowFields* f : {&src, &dst}) {
            f->create(ut::BlockExtents{s.mx, s.my, s.mz, s.ngx(), s.ngy(), s.ngz()}, ns);
            fill_grid(f->xgrd, s.mx);
            fill_grid(f->ygrd, s.my);
            fill_grid(f->zgrd, s.mz);
        }
        pd = ut::ProcessData{0, 1, s.mx, s.my, s.mz, 1, 1, 1};
        rc.t0 = 300.0;
        rc.pp0 = 101325.0;
        rc.ys0(1) = 0.7;
        rc.ys0(2) = 0.5;
        rc.uini = 1.5;
        rc.vini = -0.5;
        rc.wini = 0.25;
        rc.akini = 0.01;
        rc.aeini = 0.001;
        rc.aklw = 1.0e-6;
        rc.aelw = 1.0e-8;
        rc.lturb = 1;
        spc.wm(1) = 0.028964;
        spc.wm(2) = 0.018015;
        exner = ut::k3d_module_exner::ExnerData{1, 1, 1};
    }

    void open_unit(int unit, const char* name, ut::Form form, ut::Status status,
                   ut::Action action) {
        std::string why;
        ASSERT_EQ(ut::io().open(unit, {(dir / name).string(), form, status, action}, why),
                  ut::OpenResult::opened)
            << why;
    }
    void open_logs() {
        if (!ut::io().connected(log_unit)) {
            open_unit(log_unit, "log", ut::Form::formatted, ut::Status::replace, ut::Action::write);
            open_unit(msg_unit, "msg", ut::Form::formatted, ut::Status::replace, ut::Action::write);
        }
    }
    void open_restart_out() {
        open_logs();
        open_unit(rst_unit, "rst", ut::Form::unformatted, ut::Status::replace, ut::Action::write);
    }

    // One call of the writer with the fields of `src`.
    void out(int iter, bool lstop, double dt, double t_end, double p_ref = 100123.5) {
        ut::k3d_out_rstrt(wst, rc, jmk, rad, sld, ut::LogUnits{log_unit, msg_unit}, rst_unit,
                          ut::BlockExtents{sz.mx, sz.my, sz.mz, sz.ngx(), sz.ngy(), sz.ngz()},
                          nspec, iter, lstop, dt, t_end, p_ref, src.pr.cview(), src.t.cview(),
                          src.ys.cview(), src.ru.cview(), src.rv.cview(), src.rw.cview(),
                          src.ak.cview());
    }

    // The initial state into `dst` with the restart file "rst" (when present) on the unit.
    int prep(int iters_in) {
        ut::io().close_all();
        open_logs();
        if (std::filesystem::exists(dir / "rst")) {
            open_unit(rst_unit, "rst", ut::Form::unformatted, ut::Status::old, ut::Action::read);
        }
        iters = iters_in;
        int ierr = -1;
        ut::k3d_prep_init(ut::LogUnits{log_unit, msg_unit}, rst_unit,
                          ut::BlockExtents{sz.mx, sz.my, sz.mz, sz.ngx(), sz.ngy(), sz.ngz()},
                          nspec, dst.xgrd.cview(), dst.ygrd.cview(), dst.zgrd.cview(),
                          dst.iobs.cview(), iters, time, ppref, dst.pr.view(), dst.r.view(),
                          dst.t.view(), dst.ys.view(), dst.ru.view(), dst.rv.view(), dst.rw.view(),
                          dst.ak.view(), rc, ke, spc, exner, tb, jmk, rad, sld, init, "", pd,
                          indcmm, region_momenta, {}, ierr);
        ut::io().close_all();
        return ierr;
    }
    Lines log() const { return uttest::read_lines(dir / "log"); }
    Lines msg() const { return uttest::read_lines(dir / "msg"); }
    // The line that names where in the restart file "rst" a refusal stands.
    std::string place(const std::string& rest) const {
        return " file \"" + (dir / "rst").string() + "\": " + rest;
    }

    // The interior cells and the faces 0..m of `dst` equal those of `src` bit for bit (the
    // turbulence fields too with `turbulence`); a direction without ghost layers carries no
    // momentum at all.
    void expect_interior_equal(bool turbulence = true) const {
        const int i0 = sz.ngx() > 0 ? 0 : 1;
        const int j0 = sz.ngy() > 0 ? 0 : 1;
        const int k0 = sz.ngz() > 0 ? 0 : 1;
        int differ = 0;
        for (int k = 0; k <= sz.mz; ++k) {
            for (int j = 0; j <= sz.my; ++j) {
                for (int i = 0; i <= sz.mx; ++i) {
                    const bool cell = i >= 1 && j >= 1 && k >= 1;
                    if (cell) {
                        differ += src.pr(i, j, k) != dst.pr(i, j, k);
                        differ += src.t(i, j, k) != dst.t(i, j, k);
                        for (int n = 1; n <= nspec; ++n) {
                            differ += src.ys(i, j, k, n) != dst.ys(i, j, k, n);
                        }
                        for (int n = 1; turbulence && n <= 3; ++n) {
                            differ += src.ak(i, j, k, n) != dst.ak(i, j, k, n);
                        }
                    }
                    if (sz.ngx() > 0 && i >= i0 && j >= 1 && k >= 1) {
                        differ += src.ru(i, j, k) != dst.ru(i, j, k);
                    }
                    if (sz.ngy() > 0 && i >= 1 && j >= j0 && k >= 1) {
                        differ += src.rv(i, j, k) != dst.rv(i, j, k);
                    }
                    if (sz.ngz() > 0 && i >= 1 && j >= 1 && k >= k0) {
                        differ += src.rw(i, j, k) != dst.rw(i, j, k);
                    }
                }
            }
        }
        EXPECT_EQ(differ, 0);
    }

    uttest::CaseDir dir{""};
    Sizes sz{3, 2, 4};
    int nspec = 2;
    ut::FlowFields src, dst;
    ut::RunControl rc;
    ut::KeConstants ke = [] {
        ut::KeConstants c;
        ut::k3d_prep_kecnst(c);
        return c;
    }();
    ut::SpeciesData spc;
    ut::k3d_module_exner::ExnerData exner;
    ut::BoundaryTable tb{4};
    ut::jmk_module_data::JmkData jmk;
    ut::rad_module_data::RadData rad;
    ut::sld_module_data::SldData sld;
    ut::kkk_module_init::InitData init;
    ut::ProcessData pd;
    ut::k3d_module_indcmm::ExchangeBoxes indcmm{};
    ut::RestartOutData wst;
    int region_calls = 0;
    ut::RegionMomentumStep region_momenta = [this](ut::BlockExtents, ut::View<double, 4> w1,
                                                   ut::View<double, 4> w2,
                                                   ut::View<const double, 3>, ut::View<double, 3>,
                                                   ut::View<double, 3>, ut::View<double, 3>) {
        ++region_calls;
        for (double v : w1.flat()) {
            EXPECT_EQ(v, 0.0);
        }
        for (double v : w2.flat()) {
            EXPECT_EQ(v, 0.0);
        }
        EXPECT_EQ(w1.extent(3), 3);
    };
    int iters = 0;
    double time = -1.0;
    double ppref = -1.0;
};

// The uniform start: control values everywhere, mass fractions normalised, the density of the
// equation of state at the reference pressure, face momenta = velocity times face density, and
// no momentum in a direction without ghost layers.
TEST_F(Restart, UniformStartFillsTheFields) {
    for (const Sizes s : {Sizes{3, 2, 4}, Sizes{1, 3, 2}, Sizes{3, 2, 1}}) {
        SCOPED_TRACE(::testing::Message() << s.mx << "x" << s.my << "x" << s.mz);
        set_up(s);
        region_calls = 0;
        ASSERT_EQ(prep(-1), 0);
        EXPECT_EQ(iters, 0);
        EXPECT_EQ(time, 0.0);
        EXPECT_EQ(ppref, 101325.0);
        EXPECT_EQ(region_calls, 1);
        const double y1 = 0.7 / 1.2;
        const double y2 = 0.5 / 1.2;
        const double rho = 101325.0 / (8.314 * (y1 / 0.028964 + y2 / 0.018015) * 300.0);
        const std::vector<double> velocity{1.5, -0.5, 0.25};
        const std::vector<int> ng{s.ngx(), s.ngy(), s.ngz()};
        for (int k = 1 - s.ngz(); k <= s.mz + s.ngz(); ++k) {
            for (int j = 1 - s.ngy(); j <= s.my + s.ngy(); ++j) {
                for (int i = 1 - s.ngx(); i <= s.mx + s.ngx(); ++i) {
                    EXPECT_EQ(dst.t(i, j, k), 300.0);
                    EXPECT_EQ(dst.pr(i, j, k), 0.0);
                    EXPECT_DOUBLE_EQ(dst.ys(i, j, k, 1), y1);
                    EXPECT_DOUBLE_EQ(dst.ys(i, j, k, 2), y2);
                    EXPECT_DOUBLE_EQ(dst.r(i, j, k, 1), rho);
                    EXPECT_EQ(dst.r(i, j, k, 2), 1.0);
                    EXPECT_EQ(dst.ak(i, j, k, 1), 0.01);
                    EXPECT_EQ(dst.ak(i, j, k, 2), 0.001);
                    EXPECT_EQ(dst.ak(i, j, k, 3), 0.01);
                }
            }
        }
        // Interior faces 1..m carry the momentum; face 0 keeps its zero.
        const ut::Array<double, 3>* q[3] = {&dst.ru, &dst.rv, &dst.rw};
        for (int d = 0; d < 3; ++d) {
            const int m[3] = {s.mx, s.my, s.mz};
            for (int l = 0; l <= m[d]; ++l) {
                const int i = d == 0 ? l : 1;
                const int j = d == 1 ? l : 1;
                const int k = d == 2 ? l : 1;
                if (ng[d] == 0) {
                    if (l >= 1) {
                        EXPECT_EQ((*q[d])(i, j, k), 0.0) << d;
                    }
                } else if (l == 0) {
                    EXPECT_EQ((*q[d])(i, j, k), 0.0) << d;
                } else {
                    EXPECT_DOUBLE_EQ((*q[d])(i, j, k), velocity[d] * rho) << d;
                }
            }
            if (ng[d] == 0) {
                for (double v : q[d]->flat()) {
                    EXPECT_EQ(v, 0.0);
                }
            }
        }
        EXPECT_TRUE(msg().empty());
    }
}

TEST_F(Restart, UniformStartWithoutTurbulenceModel) {
    set_up({3, 2, 4});
    rc.lturb = 0;
    ASSERT_EQ(prep(-1), 0);
    for (double v : dst.ak.flat()) {
        EXPECT_EQ(v, 1.0e-20);
    }
}

// The hydrostatic start supplies k and epsilon from the top region: the control values are not
// used, the floors still apply, and the third component follows k.
TEST_F(Restart, HydrostaticStartSuppliesTurbulence) {
    set_up({2, 2, 3});
    exner = ut::k3d_module_exner::ExnerData{2, 2, 1};
    rc.ltemp = 1;
    rc.gz = -9.8;
    tb.nbnd = 1;
    const int box[7] = {0, 2, 0, 2, 3, 3, -1};
    for (int l = 0; l < 7; ++l) {
        tb.indbnd(l + 1, 1) = box[l];
    }
    tb.kndbnd(1, 1) = 1;
    tb.kndbnd(2, 1) = 4;
    tb.tbnd(1) = 300.0;
    tb.pbnd(1) = 100000.0;
    tb.akbnd(1, 1) = 0.2;
    tb.akbnd(2, 1) = 1.0e-9;
    tb.ysbnd(1, 1) = 1.0;
    tb.rgbnd(1) = 287.0;
    ASSERT_EQ(prep(-5), 0);
    EXPECT_EQ(iters, 0);
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(dst.ak(1, 1, k, 1), 0.2);
        EXPECT_EQ(dst.ak(1, 1, k, 2), 1.0e-8); // raised to aelw
        EXPECT_EQ(dst.ak(1, 1, k, 3), 0.2);
        EXPECT_GT(dst.pr(1, 1, k), 100000.0);
    }
    EXPECT_GT(dst.pr(1, 1, 1), dst.pr(1, 1, 3));
}

// A dump written and read back gives the fields, the step and the time bit for bit; the
// density is recomputed and the momenta stay momenta. The mass fractions are taken as the dump
// holds them, also where they do not sum to exactly 1: a second normalisation would move them
// by an ulp, and the restarted run would leave the run it continues.
TEST_F(Restart, DumpReadsBackBitForBit) {
    for (const auto& [s, normalised_once] :
         {std::pair{Sizes{3, 2, 4}, false}, std::pair{Sizes{1, 3, 2}, false},
          std::pair{Sizes{3, 2, 1}, false}, std::pair{Sizes{3, 2, 4}, true},
          std::pair{Sizes{1, 3, 2}, true}, std::pair{Sizes{3, 2, 1}, true}}) {
        SCOPED_TRACE(::testing::Message()
                     << s.mx << "x" << s.my << "x" << s.mz
                     << (normalised_once ? ", fractions normalised once" : ", dyadic fractions"));
        set_up(s);
        fill_distinct(src, 0.0);
        if (normalised_once) {
            EXPECT_GT(fill_normalised_once(src, s.mx, s.my, s.mz), 0);
        }
        open_restart_out();
        out(7, true, 0.5, 3.5);
        ut::io().close_all();
        EXPECT_EQ(log(), (Lines{" output restart file : iter,time =  7 3.5"}));
        region_calls = 0;
        ASSERT_EQ(prep(7), 0);
        EXPECT_EQ(iters, 7);
        EXPECT_EQ(time, 3.5);
        EXPECT_EQ(ppref, 100123.5);
        EXPECT_EQ(region_calls, 0);
        expect_interior_equal();
        // k and epsilon are positive on the ghost cells too before the first eddy viscosity.
        for (int c = 1; c <= 2; ++c) {
            for (double v : ut::component(dst.ak.cview(), c).flat()) {
                EXPECT_GT(v, 0.0);
            }
        }
        const std::pair<int, const ut::Array<double, 3>*> faces[] = {
            {s.ngx(), &dst.ru}, {s.ngy(), &dst.rv}, {s.ngz(), &dst.rw}};
        for (const auto& [ng, q] : faces) {
            if (ng == 0) {
                for (double v : q->flat()) {
                    EXPECT_EQ(v, 0.0);
                }
            }
        }
        EXPECT_TRUE(msg().empty());
    }
}

// Record by record, the dump has the lengths of its layout; the face-0 plane of a direction
// without ghost layers holds zeros.
TEST_F(Restart, RecordLengthsFollowTheLayout) {
    for (const int lturb : {1, 0}) {
        set_up({3, 2, 1});
        rc.lturb = lturb;
        fill_distinct(src, 0.0);
        open_restart_out();
        out(12, true, 0.5, 6.0);
        ut::io().close_all();
        open_unit(rst_unit, "rst", ut::Form::unformatted, ut::Status::old, ut::Action::read);
        const long long n = 3 * 2 * 1;
        std::vector<long long> lengths{40,     12,        8 * (1 + n), 8 * n,
                                       16 * n, 8 * 4 * 2, 8 * 3 * 3,   8 * 3 * 2 * 2};
        if (lturb == 1) {
            lengths.push_back(24 * n);
        }
        ut::RecordIn rec;
        std::string why;
        for (std::size_t r = 0; r < lengths.size(); ++r) {
            ASSERT_EQ(ut::read_record(rst_unit, rec, why, lengths[r]), 0) << r << ": " << why;
            if (r == 0) {
                std::vector<std::int32_t> head(10);
                rec.i4(std::span<std::int32_t>(head));
                EXPECT_EQ(head, (std::vector<std::int32_t>{3, 2, 1, 2, lturb, 0, 0, 0, 0, 0}));
            }
            if (r == 1) {
                std::int32_t step = 0;
                double t = 0.0;
                rec.i4(step);
                rec.r8(t);
                EXPECT_EQ(step, 12);
                EXPECT_EQ(t, 6.0);
            }
            if (r == 7) {
                std::vector<double> rw(12);
                rec.r8(std::span<double>(rw));
                for (int p = 0; p < 6; ++p) {
                    EXPECT_EQ(rw[p], 0.0); // plane k = 0
                    EXPECT_EQ(rw[p + 6], src.rw(p % 3 + 1, p / 3 + 1, 1));
                }
            }
        }
        EXPECT_EQ(ut::read_record(rst_unit, rec, why), -1);
        ut::io().close_all();
    }
}

// Several dumps: the one of the chosen step is used, every one before it read in full; a step
// that the file skips or does not reach ends the start.
TEST_F(Restart, ChoosesTheDumpOfTheStep) {
    set_up({3, 2, 4});
    open_restart_out();
    for (int step : {100, 200, 300}) {
        fill_distinct(src, step);
        out(step, true, 0.5, step / 2.0);
    }
    ut::io().close_all();

    ASSERT_EQ(prep(300), 0);
    expect_interior_equal();
    EXPECT_EQ(time, 150.0);

    fill_distinct(src, 200);
    ASSERT_EQ(prep(200), 0);
    expect_interior_equal();
    EXPECT_EQ(time, 100.0);

    EXPECT_EQ(prep(150), 1);
    EXPECT_EQ(
        msg(),
        (Lines{" ### error : restart file (k3d_prep_init)", " specified iteration counts not found",
               " iteration (restart file)= 100  &  200", " iteration (specified)   = 150",
               place("dump 2 (step 200), record 2 (record 11 of the file)"), " (k3d_prep_init)"}));
    EXPECT_EQ(prep(50), 1);
    EXPECT_EQ(msg()[2], " iteration (restart file)= -999  &  100");
    EXPECT_EQ(prep(400), 1);
    EXPECT_EQ(msg(), (Lines{" ### error : restart file (k3d_prep_init)", " end of file detected",
                            place("no dump of step 400 in 3 dumps"), " (k3d_prep_init)"}));
}

TEST_F(Restart, EmptyFileEndsAtTheHeader) {
    set_up({3, 2, 4});
    // The run opens the restart file with status unknown: a missing file is an empty one.
    uttest::write_file(dir / "rst", "");
    EXPECT_EQ(prep(5), 1);
    EXPECT_EQ(msg(), (Lines{" ### error : restart file (k3d_prep_init)", " end of file detected",
                            place("no dump of step 5 in 0 dumps"), " (k3d_prep_init)"}));
}

TEST_F(Restart, DumpOfAnotherGridIsRefused) {
    set_up({3, 2, 4});
    fill_distinct(src, 0.0);
    open_restart_out();
    out(10, true, 0.5, 5.0);
    ut::io().close_all();
    set_up({3, 2, 4}, 1);
    EXPECT_EQ(prep(10), 1);
    EXPECT_EQ(msg(),
              (Lines{" ### error : restart file (k3d_prep_init)", " size not consistent",
                     " mx,my,mz,ns(restart file)= 3 2 4 2", " mx,my,mz,ns(specified)   = 3 2 4 1",
                     place("dump 1, record 1 (record 1 of the file)"), " (k3d_prep_init)"}));
}

// A cut or foreign file is reported with the record that could not be read and where it stands
// in the file.
TEST_F(Restart, DamagedFileNamesTheRecord) {
    set_up({3, 2, 4});
    fill_distinct(src, 0.0);
    const long long n = 24;
    // Offsets of the records within a dump: each record carries 8 bytes of markers.
    const long long rec4 = (40 + 8) + (12 + 8) + (8 * (1 + n) + 8);
    const struct {
        long long cut; // within the second dump
        const char* record;
        const char* place;
    } cases[] = {{rec4 + 100, " unreadable record 4 : t",
                  "dump 2 (step 10), record 4 (record 13 of the file)"},
                 {rec4 + 8 * n + 8, " unreadable record 5 : ys",
                  "dump 2 (step 10), record 5 (record 14 of the file)"},
                 {20, " unreadable record 1 : header", "dump 2, record 1 (record 10 of the file)"}};
    for (const auto& c : cases) {
        open_restart_out();
        out(5, true, 0.5, 2.5);
        out(10, true, 0.5, 5.0);
        ut::io().close_all();
        // Two dumps of one size.
        const auto dump = static_cast<long long>(std::filesystem::file_size(dir / "rst")) / 2;
        std::filesystem::resize_file(dir / "rst", static_cast<std::uintmax_t>(dump + c.cut));
        EXPECT_EQ(prep(10), 1);
        const Lines lines = msg();
        ASSERT_EQ(lines.size(), 5U) << c.record;
        EXPECT_EQ(lines[0], " ### error : restart file (k3d_prep_init)");
        EXPECT_EQ(lines[1], c.record);
        EXPECT_EQ(lines[2], place(c.place));
        EXPECT_EQ(lines[4], " (k3d_prep_init)");
    }
    uttest::write_file(dir / "rst", "restart file of another program\n");
    EXPECT_EQ(prep(10), 1);
    EXPECT_EQ(msg()[1], " unreadable record 1 : header");
}

// A dump without turbulence fields read by a run with the k-epsilon model starts from the
// control values; a dump with them read by a run without it ends with 1e-20.
TEST_F(Restart, TurbulenceRecordAndModelDisagree) {
    set_up({3, 2, 4});
    fill_distinct(src, 0.0);
    rc.lturb = 0;
    open_restart_out();
    out(10, true, 0.5, 5.0);
    rc.lturb = 1;
    ASSERT_EQ(prep(10), 0);
    EXPECT_EQ(dst.ak(2, 1, 3, 1), 0.01);
    EXPECT_EQ(dst.ak(2, 1, 3, 2), 0.001);
    EXPECT_EQ(dst.ak(2, 1, 3, 3), 0.01);
    // The control values fill the fields here, so they must be usable.
    rc.aeini = 0.0;
    EXPECT_EQ(prep(10), 1);
    EXPECT_EQ(msg(), (Lines{" ### data error (k3d_prep_init)", " akini,aeini =  0.01 0.0",
                            " (k3d_prep_init)"}));

    set_up({3, 2, 4});
    fill_distinct(src, 0.0);
    wst = ut::RestartOutData{};
    open_restart_out();
    out(10, true, 0.5, 5.0);
    // A dump with the turbulence fields does not need the control values.
    rc.aeini = 0.0;
    EXPECT_EQ(prep(10), 0);
    EXPECT_TRUE(msg().empty());
    rc.lturb = 0;
    ASSERT_EQ(prep(10), 0);
    for (double v : dst.ak.flat()) {
        EXPECT_EQ(v, 1.0e-20);
    }
}

// A dump holding a value that no state can have (not finite; a temperature, the reference
// pressure, k, epsilon or the third turbulence value not above 0; a mass fraction outside
// [0, 1], or all of a cell's fractions 0) is refused with its record, the file, the dump's
// step and the cell.
TEST_F(Restart, DumpValuesThatCannotRunAreRefused) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* what;
        std::function<void(ut::FlowFields&)> spoil;
        double p_ref, time;
        const char* record;
        const char* value;
    } cases[] = {
        {"pressure not a number", [&](ut::FlowFields& f) { f.pr(2, 1, 3) = nan; }, 1.0e5, 10.0,
         " value not finite in record 3 : ppref,pr", " i,j,k = 2 1 3 : pr = NaN"},
        {"reference pressure 0", [](ut::FlowFields&) {}, 0.0, 10.0,
         " value <= 0 in record 3 : ppref,pr", " ppref = 0.0"},
        {"time not a number", [](ut::FlowFields&) {}, 1.0e5, nan,
         " value not finite in record 2 : iter,time", " time = NaN"},
        {"infinite temperature", [&](ut::FlowFields& f) { f.t(2, 1, 3) = inf; }, 1.0e5, 10.0,
         " value not finite in record 4 : t", " i,j,k = 2 1 3 : t = Infinity"},
        {"temperature 0", [&](ut::FlowFields& f) { f.t(3, 2, 4) = 0.0; }, 1.0e5, 10.0,
         " value <= 0 in record 4 : t", " i,j,k = 3 2 4 : t = 0.0"},
        {"mass fraction above 1", [&](ut::FlowFields& f) { f.ys(2, 1, 3, 2) = 1.5; }, 1.0e5, 10.0,
         " value outside [0, 1] in record 5 : ys", " i,j,k,n = 2 1 3 2 : ys = 1.5"},
        {"negative mass fraction", [&](ut::FlowFields& f) { f.ys(1, 2, 1, 1) = -0.25; }, 1.0e5,
         10.0, " value outside [0, 1] in record 5 : ys", " i,j,k,n = 1 2 1 1 : ys = -0.25"},
        {"no gas in a cell",
         [&](ut::FlowFields& f) {
             f.ys(2, 1, 3, 1) = 0.0;
             f.ys(2, 1, 3, 2) = 0.0;
         },
         1.0e5, 10.0, " mass fractions summing to 0 in record 5 : ys",
         " i,j,k = 2 1 3 : sum of ys = 0.0"},
        {"x-face momentum not a number", [&](ut::FlowFields& f) { f.ru(0, 1, 3) = nan; }, 1.0e5,
         10.0, " value not finite in record 6 : ru", " i,j,k = 0 1 3 : ru = NaN"},
        {"epsilon 0", [&](ut::FlowFields& f) { f.ak(2, 1, 3, 2) = 0.0; }, 1.0e5, 10.0,
         " value <= 0 in record 9 : ak", " i,j,k,n = 2 1 3 2 : ak = 0.0"},
        {"negative k", [&](ut::FlowFields& f) { f.ak(2, 1, 3, 1) = -0.5; }, 1.0e5, 10.0,
         " value <= 0 in record 9 : ak", " i,j,k,n = 2 1 3 1 : ak = -0.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        set_up({3, 2, 4});
        wst = ut::RestartOutData{};
        open_restart_out();
        fill_distinct(src, 0.0);
        out(10, true, 0.5, 5.0);
        c.spoil(src);
        out(20, true, 0.5, c.time, c.p_ref);
        ut::io().close_all();
        EXPECT_EQ(prep(20), 1);
        const std::string record = c.record;
        const int number = record[record.find("record ") + 7] - '0';
        EXPECT_EQ(msg(), (Lines{" ### error : restart file (k3d_prep_init)", c.record,
                                place("dump 2 (step 20), record " + std::to_string(number) +
                                      " (record " + std::to_string(9 + number) + " of the file)"),
                                c.value, " (k3d_prep_init)"}));
    }
}

// With the pressure field in the equation of state the dump's pressure is absolute: 0 or below
// is refused.
TEST_F(Restart, AbsolutePressureOfTheDumpMustBePositive) {
    set_up({3, 2, 4});
    fill_distinct(src, 0.0);
    src.pr(1, 2, 3) = 0.0;
    open_restart_out();
    out(10, true, 0.5, 5.0);
    ut::io().close_all();
    // A gauge pressure of 0 is a state.
    EXPECT_EQ(prep(10), 0);
    exner.idrdp = 2;
    exner.itmpt = 1;
    EXPECT_EQ(prep(10), 1);
    EXPECT_EQ(msg(), (Lines{" ### error : restart file (k3d_prep_init)",
                            " value <= 0 in record 3 : ppref,pr",
                            place("dump 1 (step 10), record 3 (record 3 of the file)"),
                            " i,j,k = 1 2 3 : pr = 0.0", " (k3d_prep_init)"}));
}

// Only the dump the start takes hands its values on: damaged values in a dump before it (or in
// its turbulence record while the k-epsilon model is off) do not block the restart.
TEST_F(Restart, ValuesOfDumpsNotTakenAreNotChecked) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    set_up({3, 2, 4});
    open_restart_out();
    fill_distinct(src, 0.0);
    src.pr(2, 1, 3) = nan;
    src.t(1, 1, 1) = -5.0;
    src.ys(1, 1, 1, 1) = 7.0;
    src.ru(2, 1, 3) = nan;
    src.ak(1, 1, 1, 2) = 0.0;
    out(10, true, 0.5, nan, 0.0);
    fill_distinct(src, 20.0);
    src.ak(3, 2, 4, 1) = -1.0;
    out(20, true, 0.5, 10.0);
    ut::io().close_all();
    rc.lturb = 0;
    ASSERT_EQ(prep(20), 0);
    EXPECT_TRUE(msg().empty());
    expect_interior_equal(false);
    EXPECT_EQ(time, 10.0);
    // With the model the turbulence record is taken, and its value refused.
    rc.lturb = 1;
    EXPECT_EQ(prep(20), 1);
    EXPECT_EQ(msg()[3], " i,j,k,n = 3 2 4 1 : ak = -1.0");
}

// Writes a dump by hand with the given header items 5 to 10 and the records they announce; the
// canopy, radiation and solid records hold `model_values` (one value each).
void write_dump(int unit, int mx, int my, int mz, int ns, int step,
                const std::vector<std::int32_t>& items,
                const std::array<double, 3>& model_values = {290.0, 280.0, 310.0}) {
    const long long n = static_cast<long long>(mx) * my * mz;
    ut::RecordOut head;
    head.i4(mx).i4(my).i4(mz).i4(ns);
    for (std::int32_t v : items) {
        head.i4(v);
    }
    head.write_to(unit);
    ut::RecordOut rec;
    rec.i4(step).r8(1.0 * step).write_to(unit);
    const auto reals = [&](long long count, double v) {
        ut::RecordOut r;
        for (long long p = 0; p < count; ++p) {
            r.r8(v);
        }
        r.write_to(unit);
    };
    reals(1 + n, 100000.0);
    reals(n, 300.0);
    reals(n * ns, 1.0 / ns);
    reals((mx + 1) * my * mz, 0.0);
    reals(mx * (my + 1) * mz, 0.0);
    reals(mx * my * (mz + 1), 0.0);
    if (items[0] > 0) {
        reals(3 * n, 0.5);
    }
    if (items[1] >= 1) {
        reals(items[1] + 24LL * items[2], model_values[0]);
    }
    if (items[3] >= 1) {
        reals(items[3] + items[4], model_values[1]);
    }
    if (items[5] > 0) {
        reals(n, model_values[2]);
    }
}

// The parts of a dump that belong to other models: a solid record is read past (the solid
// model is off in this run); canopy and radiation records that this run cannot take end the
// start with the report of their owner and the place of the record in the file.
TEST_F(Restart, RecordsOfOtherModels) {
    set_up({3, 2, 4});
    const struct {
        std::vector<std::int32_t> items;
        Lines report;
    } cases[] = {
        {{1, 0, 0, 0, 0, 1}, {}},
        {{0, 3, 10, 0, 0, 0},
         {" ### error : restart file", " njmk,njmkdm(restart file)= 3 10",
          " njmk,njmkdm(specified)   = 0 0", " (jmk_module_data)(jmkrsrtio)",
          "dump 1 (step 1), record 9 (record 9 of the file)", " (k3d_prep_init)"}},
        {{1, 0, 0, 2, 5, 0},
         {" ### error : restart file", " nfc,nbsrf(restart file)= 2 5",
          " nfc,nbsrf(specified)   = 0 0", " (rad_module_data)(radrsrtio)",
          "dump 1 (step 1), record 10 (record 10 of the file)", " (k3d_prep_init)"}},
    };
    for (const auto& c : cases) {
        open_restart_out();
        write_dump(rst_unit, 3, 2, 4, 2, 1, c.items);
        write_dump(rst_unit, 3, 2, 4, 2, 2, c.items);
        ut::io().close_all();
        EXPECT_EQ(prep(2), c.report.empty() ? 0 : 1);
        Lines expected = c.report;
        if (!expected.empty()) {
            expected[4] = place(expected[4]);
        }
        EXPECT_EQ(msg(), expected);
        if (c.report.empty()) {
            EXPECT_EQ(time, 2.0);
            EXPECT_EQ(dst.ak(1, 1, 1, 1), 0.5);
        }
    }
}

// The radiation and solid records, which their models read, are refused like the others when
// they hold a value that is not finite (or a temperature not above 0), with the number the
// record has in its dump: with neither turbulence nor canopy records the radiation record is
// record 9 and the solid record record 10 of a dump. The values the restart leaves in the
// models are checked: those of the chosen dump, or those of an earlier dump that the chosen
// one, without such a record, leaves in place.
TEST_F(Restart, ModelRecordsWithValuesNotFiniteAreRefused) {
    set_up({3, 2, 4});
    rc.lturb = 0;
    rad.nfc = 2;
    rad.nbsrf = 5;
    rad.radj.resize({ut::Extent{1, 2}}, 0.0);
    rad.tbsrf.resize({ut::Extent{1, 5}}, 0.0);
    sld.calsld = true;
    sld.tsld.resize(ut::BlockExtents{3, 2, 4, 2, 2, 2}.extended_box(), 0.0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    using Items = std::vector<std::int32_t>;
    const struct {
        const char* what;
        Items first, chosen; // header items 5 to 10 of dumps 1 and 2
        std::array<double, 3> first_values, chosen_values;
        Lines report;
    } cases[] = {
        {"usable",
         {0, 0, 0, 2, 5, 1},
         {0, 0, 0, 2, 5, 1},
         {290.0, 280.0, 310.0},
         {290.0, 280.0, 310.0},
         {}},
        {"radiation of the chosen dump",
         {0, 0, 0, 2, 5, 1},
         {0, 0, 0, 2, 5, 0},
         {290.0, 280.0, 310.0},
         {290.0, nan, 310.0},
         {" value not finite in record 9 : radiation (tbsrf)",
          "dump 2 (step 2), record 9 (record 19 of the file)", " tbsrf(1) = NaN"}},
        {"solid temperature 0 in the chosen dump",
         {0, 0, 0, 0, 0, 1},
         {0, 0, 0, 2, 5, 1},
         {290.0, 280.0, 310.0},
         {290.0, 280.0, 0.0},
         {" value <= 0 in record 10 : solid (tsld)",
          "dump 2 (step 2), record 10 (record 19 of the file)", " i,j,k = 1 1 1 : tsld = 0.0"}},
        {"a damaged earlier dump that the chosen one replaces",
         {1, 0, 0, 2, 5, 1},
         {0, 0, 0, 2, 5, 1},
         {290.0, nan, nan},
         {290.0, 280.0, 310.0},
         {}},
        {"radiation an earlier dump leaves in place",
         {0, 0, 0, 2, 5, 1},
         {0, 0, 0, 0, 0, 1},
         {290.0, nan, 310.0},
         {290.0, 280.0, 310.0},
         {" value not finite in record 9 : radiation (tbsrf)",
          "dump 1 (step 1), record 9 (record 9 of the file)", " tbsrf(1) = NaN"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        open_restart_out();
        write_dump(rst_unit, 3, 2, 4, 2, 1, c.first, c.first_values);
        write_dump(rst_unit, 3, 2, 4, 2, 2, c.chosen, c.chosen_values);
        ut::io().close_all();
        EXPECT_EQ(prep(2), c.report.empty() ? 0 : 1);
        Lines expected;
        if (!c.report.empty()) {
            expected = {" ### error : restart file (k3d_prep_init)", c.report[0],
                        place(c.report[1]), c.report[2], " (k3d_prep_init)"};
        }
        EXPECT_EQ(msg(), expected);
    }
}

class Schedule : public Restart {
protected:
    // Runs the writer over steps first..last (time = t0 + (iter - first + 1) dt) and returns
    // the steps that wrote a dump.
    std::vector<int> run(double start, double interval, double end, int mode, int first, int last,
                         double dt, double t0 = 0.0) {
        set_up({2, 1, 1}, 1);
        wst = ut::RestartOutData{};
        rc.trstps = start;
        rc.trstpd = interval;
        rc.trstpe = end;
        rc.ltrst = mode;
        open_restart_out();
        for (int iter = first; iter <= last; ++iter) {
            const double t = t0 + (iter - first + 1) * dt;
            out(iter, iter == last, dt, t);
        }
        ut::io().close_all();
        std::vector<int> steps;
        for (const std::string& line : log()) {
            const std::string head = " output restart file : iter,time = ";
            EXPECT_EQ(line.rfind(head, 0), 0U);
            steps.push_back(std::stoi(line.substr(head.size())));
        }
        return steps;
    }
};

TEST_F(Schedule, StepBased) {
    const struct {
        double start, interval, end;
        int first, last;
        std::vector<int> steps;
    } cases[] = {
        // A continued run resumes the series; past the end only the last step writes.
        {0, 100, 1250, 1001, 1400, {1100, 1200, 1400}},
        {10, 5, 30, 1, 40, {10, 15, 20, 25, 30, 40}},
        {10, 5, 100, 24, 36, {25, 30, 35, 36}},
        // An interval below one step is one step.
        {3, 0.3, 6, 1, 8, {3, 4, 5, 6, 8}},
        // The last step writes without advancing the schedule: the next dump stays due.
        {50, 50, 1000, 45, 45, {45}},
        // No dump at all, not even after the last step.
        {-999, 10, -999, 1, 20, {}},
        {-999.2, 10, -998.6, 1, 20, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.start, c.interval, c.end, 0, c.first, c.last, 1.0), c.steps)
            << c.start << " " << c.interval << " " << c.end;
    }
}

TEST_F(Schedule, LastStepLeavesTheScheduleAlone) {
    set_up({2, 1, 1}, 1);
    rc.trstps = 50;
    rc.trstpd = 50;
    rc.trstpe = 1000;
    rc.ltrst = 0;
    open_restart_out();
    out(45, true, 1.0, 45.0);
    EXPECT_EQ(rc.trstps, 50.0);
    EXPECT_EQ(rc.trstpd, 50.0);
    EXPECT_FALSE(wst.schedule_aligned);
    out(50, false, 1.0, 50.0);
    EXPECT_EQ(rc.trstps, 100.0);
}

TEST_F(Schedule, TimeBased) {
    const struct {
        double start, interval, end, dt, t0;
        int last;
        std::vector<int> steps;
    } cases[] = {
        // Point 60 with dt = 1: a step ending at 59.95 meets it (time 0.95 + n).
        {60, 60, 200, 1.0, -0.05, 150, {60, 120, 150}},
        // A step ending at 59.8 does not: the next one, at 60.8, does.
        {60, 60, 200, 1.0, -0.2, 150, {61, 121, 150}},
        // Continued from time 130: the series resumes at 180.
        {0, 60, 1000, 1.0, 130.0, 120, {50, 110, 120}},
        // Interval 0: every step between the start and the end.
        {3, 0, 5.05, 1.0, 0.0, 8, {3, 4, 5, 8}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.start, c.interval, c.end, 1, 1, c.last, c.dt, c.t0), c.steps)
            << c.start << " " << c.t0;
    }
}

} // namespace
