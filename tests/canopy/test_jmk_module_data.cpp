/*
 * Tests the canopy module's namelist input and its restart record through numbered I/O units
 * opened on files in a case directory. CanopyInput writes the control text to a file, opens the
 * control, echo and message units, calls inputdata, closes every unit, and then reads the echo log
 * and the message file back as lines. CanopyRestart writes the record with jmkrsrtio, followed by
 * a marker record. It then reads the record back into a state filled with shifted values, so that
 * any value left unread shows, and checks that the marker comes next. TearDown closes all units,
 * so a failed assertion leaves no unit open for the next test.
 */
#include "canopy/jmk_module_data.hpp"
#include "canopy/jmkrsrtio.hpp"

#include "common/records.hpp"
#include "common/units.hpp"
#include "support/case_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
using ut::jmk_module_data::JmkData;

// The four numbers differ, so the control, echo, message and restart units can be open at the same
// time.
constexpr int ctl_unit = 30;
constexpr int echo_unit = 31;
constexpr int msg_unit = 32;
constexpr int rst_unit = 33;

void open_unit(const uttest::CaseDir& dir, int unit, const char* name, ut::Form form,
               ut::Status status, ut::Action action) {
    std::string why;
    // An ASSERT inside a void helper returns only from this helper, not from the calling test.
    ASSERT_EQ(ut::io().open(unit, {(dir / name).string(), form, status, action}, why), 0) << why;
}

class CanopyInput : public ::testing::Test {
protected:
    void TearDown() override { ut::io().close_all(); }

    int read(const std::string& text) {
        uttest::write_file(dir / "cntl", text);
        open_unit(dir, ctl_unit, "cntl", ut::Form::formatted, ut::Status::old, ut::Action::read);
        open_unit(dir, echo_unit, "log", ut::Form::formatted, ut::Status::replace,
                  ut::Action::write);
        open_unit(dir, msg_unit, "msg", ut::Form::formatted, ut::Status::replace,
                  ut::Action::write);
        // ierr starts at -1, so a call that never sets it cannot pass as 0.
        int ierr = -1;
        ut::jmk_module_data::inputdata(jmk, ctl_unit, echo_unit, msg_unit, ierr);
        ut::io().close_all();
        return ierr;
    }
    Lines log() const { return uttest::read_lines(dir / "log"); }
    Lines msg() const { return uttest::read_lines(dir / "msg"); }

    uttest::CaseDir dir{""};
    JmkData jmk;
};

TEST_F(CanopyInput, StartsOffWithNothingAllocated) {
    EXPECT_FALSE(jmk.CALJMK);
    EXPECT_EQ(jmk.njmk, 0);
    EXPECT_EQ(jmk.njmkdm, 0);
    EXPECT_EQ(jmk.njmkal, 1);
    EXPECT_EQ(jmk.njmkdmal, 1);
    EXPECT_EQ(jmk.jmk_tleaf.size(), 0U);
    EXPECT_EQ(jmk.jmk_faceflux.size(), 0U);
}

// An absent group keeps the switch off silently; a present one is echoed, wherever it stands
// in the control file (the unit is rewound first).
TEST_F(CanopyInput, GroupSetsTheSwitch) {
    const struct {
        std::string text;
        bool caljmk;
        Lines echo;
    } cases[] = {
        {"1 2 3\n&VFRAC LVFRAC=F /\n", false, {}},
        {"&JMK_DATA CALJMK=.true. /\n", true, {"&JMK_DATA", " CALJMK=T,", " /"}},
        {"&OTHER /\n&jmk_data caljmk=F /\n", false, {"&JMK_DATA", " CALJMK=F,", " /"}},
        {"&JMK_DATA /\n", false, {"&JMK_DATA", " CALJMK=F,", " /"}},
    };
    for (const auto& c : cases) {
        // The state is reset for each case; otherwise the third case, which expects false, would
        // inherit the true set by the second.
        jmk = JmkData{};
        EXPECT_EQ(read(c.text), 0) << c.text;
        EXPECT_EQ(jmk.CALJMK, c.caljmk) << c.text;
        EXPECT_EQ(log(), c.echo) << c.text;
        EXPECT_TRUE(msg().empty()) << c.text;
    }
}

TEST_F(CanopyInput, BadGroupIsReportedAfterItsEcho) {
    // NJMK is not taken in the group: the echo is still written, then the read error is reported
    // with iostat 2 and the call returns 1.
    EXPECT_EQ(read("&JMK_DATA CALJMK=T, NJMK=3 /\n"), 1);
    EXPECT_EQ(log(), (Lines{"&JMK_DATA", " CALJMK=T,", " /"}));
    EXPECT_EQ(msg(), (Lines{" ### error : read error", " namelist = jmk_data", " iostat = 2",
                            " (jmk_nml_errmsg0)", " (jmk_module_data)(inputdata)"}));
}

// A state of the grid version with the given counts, each value distinct.
JmkData grid_state(int njmk, int njmkdm, double shift) {
    JmkData jmk;
    jmk.njmk = njmk;
    jmk.njmkdm = njmkdm;
    // Each allocation count is at least 1, so a count of 0 still gives extents of size 1; njmkdm =
    // 0 gives 1 x 2 x 3 x 4 = 24 face values.
    jmk.njmkal = std::max(njmk, 1);
    jmk.njmkdmal = std::max(njmkdm, 1);
    jmk.jmk_tleaf.resize({ut::Extent{1, jmk.njmkal}}, 0.0);
    jmk.jmk_faceflux.resize(
        {ut::Extent{1, jmk.njmkdmal}, ut::Extent{1, 2}, ut::Extent{1, 3}, ut::Extent{1, 4}}, 0.0);
    for (int n = 1; n <= njmk; ++n) {
        // With n = 1 and shift 0 this gives 290.1; with shift 5 it gives 295.1, the values the
        // later tests check.
        jmk.jmk_tleaf(n) = 290.0 + 0.1 * n + shift;
    }
    for (int c = 1; c <= 4; ++c) {
        for (int a = 1; a <= 3; ++a) {
            for (int d = 1; d <= 2; ++d) {
                for (int m = 1; m <= njmkdm; ++m) {
                    // The arithmetic makes each value distinct: c = 2, a = 3, d = 1, m = 7 gives
                    // 2000 + 300 + 10 + 1 + shift.
                    jmk.jmk_faceflux(m, d, a, c) =
                        1000.0 * c + 100.0 * a + 10.0 * d + m / 7.0 + shift;
                }
            }
        }
    }
    return jmk;
}

class CanopyRestart : public ::testing::Test {
protected:
    void TearDown() override { ut::io().close_all(); }

    void open_for(ut::Action action) {
        open_unit(dir, rst_unit, "rst", ut::Form::unformatted,
                  action == ut::Action::write ? ut::Status::replace : ut::Status::old, action);
        open_unit(dir, msg_unit, "msg", ut::Form::formatted, ut::Status::unknown,
                  ut::Action::write);
    }
    // Writes the record of `jmk` followed by a marker record.
    void write(JmkData& jmk) {
        open_for(ut::Action::write);
        int ierr = -1;
        // -1 here and 1 in read() are the mode arguments the two helpers pass; read() passes the
        // file counts that the record is checked against.
        ut::jmk_module_data::jmkrsrtio(jmk, -1, rst_unit, msg_unit, jmk.njmk, 99, ierr);
        EXPECT_EQ(ierr, 0);
        ut::RecordOut marker;
        // The marker follows the record, so a later read can show that exactly one record was
        // consumed.
        marker.i4(4711).write_to(rst_unit);
        ut::io().close_all();
    }
    int read(JmkData& jmk, int n_file, int nd_file) {
        open_for(ut::Action::read);
        int ierr = -1;
        ut::jmk_module_data::jmkrsrtio(jmk, 1, rst_unit, msg_unit, n_file, nd_file, ierr);
        return ierr;
    }
    // The next record of the file must be the marker.
    void expect_marker_next() {
        ut::RecordIn rec;
        std::string why;
        // The marker record holds one 4-byte integer.
        ASSERT_EQ(ut::read_record(rst_unit, rec, why, 4), 0) << why;
        std::int32_t v = 0;
        rec.i4(v);
        EXPECT_EQ(v, 4711);
    }
    Lines msg() {
        // All units, the restart unit included, are closed before the message file is read back.
        ut::io().close_all();
        return uttest::read_lines(dir / "msg");
    }

    uttest::CaseDir dir{""};
};

// The record holds the leaf temperatures, then the face radiation of the domain cells, and
// reads back bit for bit; the tree version (no domain cells) carries the temperatures alone.
TEST_F(CanopyRestart, RecordRoundTrip) {
    const struct {
        int njmk, njmkdm;
        long long bytes;
    } cases[] = {{3, 10, 1944}, {4, 0, 32}, {1, 1, 200}};
    for (const auto& c : cases) {
        JmkData written = grid_state(c.njmk, c.njmkdm, 0.0);
        write(written);
        {
            open_for(ut::Action::read);
            ut::RecordIn rec;
            std::string why;
            EXPECT_EQ(ut::read_record(rst_unit, rec, why, c.bytes), 0) << why;
            ut::io().close_all();
        }
        // Shift 5 makes every value differ from the written ones, so an element the read skips
        // fails the comparison.
        JmkData state = grid_state(c.njmk, c.njmkdm, 5.0);
        EXPECT_EQ(read(state, c.njmk, c.njmkdm), 0);
        expect_marker_next();
        EXPECT_EQ(state.jmk_tleaf.size(), written.jmk_tleaf.size());
        for (std::size_t p = 0; p < state.jmk_tleaf.size(); ++p) {
            EXPECT_EQ(state.jmk_tleaf.flat()[p], written.jmk_tleaf.flat()[p]);
        }
        for (std::size_t p = 0; p < state.jmk_faceflux.size(); ++p) {
            // With no domain cells the record carries no face radiation, so the reading state's
            // own values are left out of the check.
            if (c.njmkdm > 0) {
                EXPECT_EQ(state.jmk_faceflux.flat()[p], written.jmk_faceflux.flat()[p]);
            }
        }
        EXPECT_TRUE(msg().empty());
    }
}

// The flow run never builds the canopy: no record is written, and a header count of 0 reads
// none, whatever the reading state holds.
TEST_F(CanopyRestart, NoElementsNoRecord) {
    JmkData empty;
    write(empty);
    JmkData state = grid_state(3, 10, 0.0);
    EXPECT_EQ(read(state, 0, 10), 0);
    expect_marker_next();
    // 290.1 is the value grid_state gave the state, so nothing was read into it.
    EXPECT_EQ(state.jmk_tleaf(1), 290.1);
    EXPECT_TRUE(msg().empty());
}

TEST_F(CanopyRestart, CountMismatchIsReported) {
    JmkData written = grid_state(3, 10, 0.0);
    write(written);
    JmkData state = grid_state(3, 11, 5.0);
    // The file holds 3 and 10 but the state has 11 domain cells, so the call returns 1 and the
    // temperature keeps its shifted 295.1.
    EXPECT_EQ(read(state, 3, 10), 1);
    EXPECT_EQ(state.jmk_tleaf(1), 295.1);
    // Nothing was read: the canopy record is still next.
    ut::RecordIn rec;
    std::string why;
    EXPECT_EQ(ut::read_record(rst_unit, rec, why, 1944), 0) << why;
    EXPECT_EQ(msg(), (Lines{" ### error : restart file", " njmk,njmkdm(restart file)= 3 10",
                            " njmk,njmkdm(specified)   = 3 11", " (jmk_module_data)(jmkrsrtio)"}));
}

// A record cut short by the end of the file is refused and the state left as it was.
TEST_F(CanopyRestart, CutRecordIsReported) {
    JmkData written = grid_state(3, 10, 0.0);
    write(written);
    // 1000 bytes is shorter than the 1944-byte record, so the record ends before its data does.
    std::filesystem::resize_file(dir / "rst", 1000);
    JmkData state = grid_state(3, 10, 5.0);
    EXPECT_EQ(read(state, 3, 10), 1);
    EXPECT_EQ(state.jmk_tleaf(1), 295.1);
    const Lines lines = msg();
    // Only the first, second and fourth of the four message lines are compared.
    ASSERT_EQ(lines.size(), 4U);
    EXPECT_EQ(lines[0], " ### error : restart file");
    EXPECT_EQ(lines[1], " unreadable record : canopy (jmk_tleaf,jmk_faceflux)");
    EXPECT_EQ(lines[3], " (jmk_module_data)(jmkrsrtio)");
}

} // namespace
