/*
 * Tests fv_input_clim, which reads the limits clim and xlim, refuses one above 1 and echoes them.
 * Also tests inputdata, which looks for an optional VFRAC namelist group setting lvfrac. Further
 * tests cover allocate_fields, keep_input_copies and allocate_unsteady_heat, which size the FvData
 * fields over the extended grid. The reader fixtures write control text, run the reader and return
 * the log lines. ierr is reset to -1 first, so a reader that never sets it fails the checks. The
 * field tests check bounds, sizes, start values, the refusal of a second allocation and that
 * copies stay apart from later changes to the fields.
 */
#include "geometry/k3d_module_fv.hpp"

#include "common/units.hpp"
#include "support/control_text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

namespace fvm = ut::k3d_module_fv;
using ut::k3d_module_fv::fv_input_clim;
using ut::k3d_module_fv::FvData;
using Lines = std::vector<std::string>;

class FvInputClim : public uttest::ControlTextTest {
protected:
    // Reads the control line from a file holding `text`; returns the log lines.
    std::vector<std::string> read_line(const std::string& text, FvData& fv) {
        // Reset before every call, so the value checked comes from this read alone.
        ierr = -1;
        return run_reader(text, [&] { fv_input_clim(cntl_unit, log_unit, log_unit, fv, ierr); });
    }
    int ierr = -1;
};

TEST_F(FvInputClim, StartValues) {
    const FvData fv;
    EXPECT_EQ(fv.clim, 0.05);
    EXPECT_EQ(fv.xlim, 0.05);
    EXPECT_TRUE(fv.lvfrac);
}

TEST_F(FvInputClim, ReadsClimThenXlimUntestedAndEchoes) {
    struct Case {
        const char* text;
        double clim, xlim;
        const char* echo;
    };
    // The echo prints reals in its own format, e.g. 0 as 0.0 and -1e-30 as -1.0E-30. A limit of
    // exactly 1 is accepted.
    const Case cases[] = {
        {"0.1 0.02   clim,xlim=\n", 0.1, 0.02, " clim,xlim= 0.1 0.02"},
        {"0, 0\n", 0.0, 0.0, " clim,xlim= 0.0 0.0"},
        // A limit of 1 closes only cells and faces that are not wholly open; one below 0
        // closes what a limit of 0 closes.
        {"1.0 -1e-30\n", 1.0, -1e-30, " clim,xlim= 1.0 -1.0E-30"},
        // A value not given keeps its start value.
        {"0.2 /\n", 0.2, 0.05, " clim,xlim= 0.2 0.05"},
        {"0.01\n0.03\n", 0.01, 0.03, " clim,xlim= 0.01 0.03"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        FvData fv;
        EXPECT_EQ(read_line(c.text, fv), std::vector<std::string>{c.echo});
        EXPECT_EQ(ierr, 0);
        EXPECT_EQ(fv.clim, c.clim);
        EXPECT_EQ(fv.xlim, c.xlim);
    }
}

// Every open fraction is at most 1: a larger limit would close every cell or face. The log
// (here also the message unit) holds the echo, then the refusal naming the file and the line.
TEST_F(FvInputClim, LimitAboveOneIsRefusedNamingTheLine) {
    const struct {
        const char* text;
        const char* where;
    } cases[] = {
        {"1.5 0.05\n", "line 1: clim,xlim = 1.5 0.05"},
        {"0.05\n1.0000001\n", "line 2: clim,xlim = 0.05 1.0000001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        FvData fv;
        const Lines lines = read_line(c.text, fv);
        EXPECT_EQ(ierr, 1);
        const std::string where = " file \"" + (dir / "cntl.dat").string() + "\" " + c.where +
                                  " : a limit above 1 closes every cell or face";
        // The first expected line copies whatever echo came, so only the four lines after it are
        // checked. The empty() guard avoids indexing an empty result.
        EXPECT_EQ(lines,
                  Lines({lines.empty() ? "" : lines[0], where, " ### data error (fv_input_clim)",
                         " clim,xlim must be <= 1", " (fv_input_clim)"}));
    }
}

using FvInputClimDeathTest = FvInputClim;

TEST_F(FvInputClimDeathTest, MissingOrUnreadableLineEndsTheRunThroughTheInputLayer) {
    struct Case {
        const char* text;
        const char* report;
    };
    // Like the integer reader, the real reader stops with exit code 2 on the end of the file or on
    // an unreadable token such as 5%.
    const Case cases[] = {
        {"", R"(: expected a real number, found the end of the file)"},
        {"0.05\n", R"( line 1: expected a real number, found the end of the file)"},
        {"0.05 5%\n", R"( line 1: expected a real number, found "5%")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EXIT(
            {
                FvData fv;
                open_units(c.text);
                int status = 0;
                fv_input_clim(cntl_unit, log_unit, log_unit, fv, status);
            },
            ::testing::ExitedWithCode(2),
            std::string(R"(^input error: file "[^"]*cntl\.dat")") + c.report + "\n$");
    }
}

// The run's control file ahead of the namelist groups: the single control lines.
const std::string control_lines = "1 0 0   iamg,dumpp,veldmp=\n"
                                  "0.05 0.05   clim,xlim=\n";

class VfracGroup : public uttest::ControlTextTest {
protected:
    // Reads the group from a control file holding `text`, after the unit has been read to
    // its end (as the earlier readers leave it); log and messages share one file, as in a
    // run. Returns the lines written.
    Lines read_group(const std::string& text) {
        // The unit is drained line by line first, so inputdata can find the group only by
        // searching again from the top of the file.
        return run_reader(text, [&] {
            std::string line;
            while (ut::io().at(cntl_unit).next_line(line)) {
            }
            fvm::inputdata(cntl_unit, log_unit, log_unit, data, ierr);
        });
    }

    FvData data;
    int ierr = -1;
};

TEST_F(VfracGroup, AbsentGroupKeepsTheDefaultAndEchoesNothing) {
    // Other groups and an empty file both count as an absent VFRAC group: no echo, ierr 0, and
    // lvfrac stays true.
    for (const std::string& text :
         {control_lines, control_lines + "&EACHTRM TYPE=1 /\n&SOLID /\n", std::string()}) {
        SCOPED_TRACE(text);
        data = FvData{};
        ierr = -1;
        EXPECT_TRUE(read_group(text).empty());
        EXPECT_EQ(ierr, 0);
        EXPECT_TRUE(data.lvfrac);
    }
}

TEST_F(VfracGroup, GroupSetsTheSwitchAndIsEchoed) {
    struct Case {
        std::string group;
        bool lvfrac;
        const char* echo;
    };
    // Group and item names match in any case. A logical reads as .false. or F, a ! starts a
    // comment, and the group may span lines.
    const Case cases[] = {
        {"&VFRAC LVFRAC=.false. /\n", false, " LVFRAC=F,"},
        {"&vfrac lvfrac=F /\n", false, " LVFRAC=F,"},
        {"&VFRAC\n  LVFRAC = T   ! reopen nothing\n/\n", true, " LVFRAC=T,"},
        {"&VFRAC /\n", true, " LVFRAC=T,"},
        // The group is searched from the top of the file, wherever it stands.
        {"&EACHTRM TYPE=1 /\n&VFRAC LVFRAC=F /\n&SOLID /\n", false, " LVFRAC=F,"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        data = FvData{};
        ierr = -1;
        EXPECT_EQ(read_group(control_lines + c.group), (Lines{"&VFRAC", c.echo, " /"}));
        EXPECT_EQ(ierr, 0);
        EXPECT_EQ(data.lvfrac, c.lvfrac);
    }
}

TEST_F(VfracGroup, FaultyGroupIsEchoedAndReported) {
    struct Case {
        std::string group;
        int status;
        const char* echo;
    };
    // iostat is 1 for an unreadable value, where lvfrac keeps T. It is 2 for an unknown item such
    // as XLIM, after LVFRAC=F has already been set. It is 1 again for a group with no closing
    // slash. In each case the echo shows lvfrac as it stood when the read failed.
    const Case cases[] = {
        {"&VFRAC LVFRAC=maybe /\n", 1, " LVFRAC=T,"},
        {"&VFRAC LVFRAC=F, XLIM=0.1 /\n", 2, " LVFRAC=F,"},
        {"&VFRAC LVFRAC=F\n", 1, " LVFRAC=F,"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        data = FvData{};
        ierr = -1;
        EXPECT_EQ(read_group(control_lines + c.group),
                  (Lines{"&VFRAC", c.echo, " /", " ### error : read error", " namelist = vfrac",
                         " iostat = " + std::to_string(c.status), " (k3d_nml_errmsg0)",
                         " (k3d_module_fv)   (inputdata)"}));
        EXPECT_EQ(ierr, 1);
    }
}

TEST_F(VfracGroup, EchoGoesToTheLogAndTheReportToTheMessageUnit) {
    constexpr int msg_unit = 32;
    // The message unit is a separate file here, so the two outputs can be told apart. 1.5 is not a
    // logical and gives iostat 1.
    const Lines log = run_reader(control_lines + "&VFRAC LVFRAC=1.5 /\n", [&] {
        ut::io().open_or_stop(msg_unit, {(dir / "msg").string(), ut::Form::formatted,
                                         ut::Status::replace, ut::Action::write});
        fvm::inputdata(cntl_unit, log_unit, msg_unit, data, ierr);
        ut::io().close(msg_unit);
    });
    EXPECT_EQ(log, (Lines{"&VFRAC", " LVFRAC=T,", " /"}));
    EXPECT_EQ(uttest::read_lines(dir / "msg"),
              (Lines{" ### error : read error", " namelist = vfrac", " iostat = 1",
                     " (k3d_nml_errmsg0)", " (k3d_module_fv)   (inputdata)"}));
    EXPECT_EQ(ierr, 1);
}

struct Sizes {
    int mx, my, mz, ngx, ngy, ngz;
};

// Anisotropic grids, with one-cell directions (no ghost layers) among them.
const Sizes grid_sizes[] = {{4, 3, 5, 2, 2, 2},
                            {1, 3, 2, 0, 2, 2},
                            {3, 1, 2, 2, 0, 2},
                            {2, 3, 1, 2, 2, 0},
                            {1, 1, 1, 0, 0, 0}};

// Checks that the first three indices run from 1 - ng to m + ng in each direction.
template <typename A> void expect_extended_box(const A& a, const Sizes& s) {
    EXPECT_EQ(a.lbound(0), 1 - s.ngx);
    EXPECT_EQ(a.ubound(0), s.mx + s.ngx);
    EXPECT_EQ(a.lbound(1), 1 - s.ngy);
    EXPECT_EQ(a.ubound(1), s.my + s.ngy);
    EXPECT_EQ(a.lbound(2), 1 - s.ngz);
    EXPECT_EQ(a.ubound(2), s.mz + s.ngz);
}

template <typename Values, typename T> bool all_equal(const Values& values, T v) {
    return std::all_of(values.begin(), values.end(), [&](const auto& x) { return x == v; });
}

TEST(FvFields, AllocatedOverTheExtendedGridWithTheirStartValues) {
    for (const Sizes& s : grid_sizes) {
        SCOPED_TRACE(std::to_string(s.mx) + "x" + std::to_string(s.my) + "x" +
                     std::to_string(s.mz));
        FvData data;
        ASSERT_TRUE(
            fvm::allocate_fields(data, ut::BlockExtents{s.mx, s.my, s.mz, s.ngx, s.ngy, s.ngz}));
        // Cells in the extended box, e.g. 4x3x5 with two ghost layers in each direction gives 8 *
        // 7 * 9 = 504.
        const std::size_t n =
            static_cast<std::size_t>((s.mx + 2 * s.ngx) * (s.my + 2 * s.ngy) * (s.mz + 2 * s.ngz));
        // The four open fractions start at 1.0 (wholly open), while adrg starts at 0.
        for (const auto* a : {&data.gmc, &data.gmx, &data.gmy, &data.gmz}) {
            expect_extended_box(*a, s);
            EXPECT_EQ(a->size(), n);
            EXPECT_TRUE(all_equal(a->flat(), 1.0));
        }
        expect_extended_box(data.adrg, s);
        EXPECT_TRUE(all_equal(data.adrg.flat(), 0.0));
        const struct {
            const ut::Array<double, 4>* a;
            int nc;
        } inputs[] = {{&data.tdrg, 4}, {&data.swlr, 3}, {&data.heat, 2}};
        for (const auto& in : inputs) {
            expect_extended_box(*in.a, s);
            EXPECT_EQ(in.a->lbound(3), 1);
            EXPECT_EQ(in.a->ubound(3), in.nc);
            EXPECT_EQ(in.a->size(), n * static_cast<std::size_t>(in.nc));
            EXPECT_TRUE(all_equal(in.a->flat(), 0.0));
        }
        // Nothing else exists before the fractions are read.
        EXPECT_EQ(data.gmx0.size() + data.swlr0.size() + data.igrp.size() + data.heat0.size() +
                      data.heat1.size(),
                  0u);
    }
}

// Any second call returns false, even with other sizes. The first allocation stays in place:
// ubound(0) is still 4 + 2.
TEST(FvFields, SecondAllocationIsRefusedAndKeepsTheFractions) {
    FvData data;
    ASSERT_TRUE(fvm::allocate_fields(data, ut::BlockExtents{4, 3, 5, 2, 2, 2}));
    data.gmx(2, 1, 3) = 0.25;
    EXPECT_FALSE(fvm::allocate_fields(data, ut::BlockExtents{4, 3, 5, 2, 2, 2}));
    EXPECT_FALSE(fvm::allocate_fields(data, ut::BlockExtents{2, 2, 2, 2, 2, 2}));
    EXPECT_EQ(data.gmx(2, 1, 3), 0.25);
    EXPECT_EQ(data.gmx.ubound(0), 6);
}

TEST(FvFields, CopiesKeepTheFieldsAsTheyStand) {
    FvData data;
    // With ngy 0, j runs only over 1. Indices such as gmx(0,1,1) and gmz(5,1,4) are ghost cells at
    // the edges of the box.
    ASSERT_TRUE(fvm::allocate_fields(data, ut::BlockExtents{3, 1, 2, 2, 0, 2}));
    data.gmx(0, 1, 1) = 0.5;
    data.gmy(3, 1, -1) = 0.125;
    data.gmz(5, 1, 4) = 0.75;
    data.swlr(1, 1, 2, 2) = 36.0;
    data.heat(-1, 1, 0, 2) = 7.5;
    // Copies gmx, gmy, gmz and swlr into the 0-suffixed fields. It also allocates igrp over the
    // extended grid, set to zero.
    ASSERT_TRUE(fvm::keep_input_copies(data));
    // Later closing does not reach the copies.
    data.gmx(0, 1, 1) = 0.0;
    data.swlr(1, 1, 2, 2) = 0.0;
    EXPECT_EQ(data.gmx0(0, 1, 1), 0.5);
    EXPECT_EQ(data.gmy0(3, 1, -1), 0.125);
    EXPECT_EQ(data.gmz0(5, 1, 4), 0.75);
    EXPECT_EQ(data.swlr0(1, 1, 2, 2), 36.0);
    expect_extended_box(data.gmx0, {3, 1, 2, 2, 0, 2});
    expect_extended_box(data.igrp, {3, 1, 2, 2, 0, 2});
    EXPECT_TRUE(all_equal(data.igrp.flat(), 0));
    EXPECT_EQ(data.swlr0.ubound(3), 3);

    // heat0 takes a copy of heat, and heat1 gets the same shape filled with zeros. A second call
    // returns false.
    ASSERT_TRUE(fvm::allocate_unsteady_heat(data));
    EXPECT_EQ(data.heat0(-1, 1, 0, 2), 7.5);
    EXPECT_EQ(data.heat0.ubound(3), 2);
    EXPECT_EQ(data.heat1.size(), data.heat.size());
    EXPECT_EQ(data.heat1.lbound(0), -1);
    EXPECT_TRUE(all_equal(data.heat1.flat(), 0.0));
    EXPECT_FALSE(fvm::allocate_unsteady_heat(data));
}

TEST(FvFields, DragConstant) {
    EXPECT_EQ(fvm::cdrg, 0.8);
}

} // namespace
