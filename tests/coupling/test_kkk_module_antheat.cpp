/*
 * Tests set_antheat, which brackets the simulation hour between two listed hours, reads the Heat
 * file of each new bracket end, and writes the interpolated heat into fv.heat and fv.heat0, and
 * read_binary_file, which reads an unformatted source field. AntheatDay writes one Heat file per
 * hour 0, 6, 12 and 18 under the test directory. call runs set_antheat at a given hour and returns
 * ierr; opened picks the open-file messages, so a test can see which hours each call read.
 * AntheatData keeps the loaded ends between calls, so the calls in a test depend on their order.
 * AntheatBinary writes a count record and a value record and then reads them into a
 * four-dimensional float field.
 */
#include "coupling/kkk_module_antheat.hpp"

#include "common/records.hpp"
#include "hourly_case.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

namespace ant = ut::kkk_module_antheat;
using hourly::Lines;

// Unit number under which set_antheat opens each hourly Heat file.
constexpr int heat_unit = 41;

// An open 3 x 2 x 2 box with a Heat file per listed hour: one row in cell (2, 1, 1) with
// sensible 10 + H and latent 2 H (vehicle and building parts split), another row of another
// hour that counts all the same.
class AntheatDay : public hourly::HourlyTest, protected hourly::OpenBox {
protected:
    // Three by two columns, two levels, ghost width two in each direction.
    AntheatDay() : OpenBox({3, 2, 2, 2, 2, 2}) {}

    // All grid entries are 1; the expected heats below equal the sums in the files.
    ut::Array<double, 2> xgrd{{ut::Extent{-1, 5}, ut::Extent{1, 4}}, 1.0};
    ut::Array<double, 2> ygrd{{ut::Extent{-1, 4}, ut::Extent{1, 4}}, 1.0};
    ut::Array<double, 2> zgrd{{ut::Extent{-1, 4}, ut::Extent{1, 4}}, 1.0};
    ut::kkk_module_unstdy::UnstdyData u;
    ant::AntheatData data;

    void SetUp() override {
        HourlyTest::SetUp();
        // Listed hours 0, 6, 12, 18 in a 24-hour cycle, with files under prefix() plus the
        // two-digit hour.
        u = hourly::settings({0, 6, 12, 18}, 24, prefix());
        for (int h : {0, 6, 12, 18}) {
            hour_file(h, "heat.txt", heat_text(h));
        }
    }

    // Row at file k = 0 lands in cell (2, 1, 1) and row k = 1 in (1, 2, 2); for h = 6 the first
    // row gives sensible 12 + 4 = 16 and latent 12 + 0 = 12.
    static std::string heat_text(int h) {
        const double sens = 10.0 + h;
        const double lat = 2.0 * h;
        return "i j k hour VclSens VclLant BldSens BldLant\n" + std::to_string(2) + " 1 0 " +
               std::to_string(h) + " " + std::to_string(sens - 4.0) + " " + std::to_string(lat) +
               " 4.0 0.0\n" + "1 2 1 " + std::to_string(h + 7) + " 1.0 0.5 0.0 0.0\n";
    }

    ant::AntheatContext context() const { return {u, kcp, pd, bcdom, indcmm, "heat.txt"}; }

    // ierr starts at -1, so a returned 0 or 1 shows that set_antheat set it.
    int call(double hour) {
        int ierr = -1;
        const ant::AntheatContext ctx = context();
        ant::set_antheat(msg_unit, heat_unit, blk, hourly::at_hour(hour), ierr, iobs.cview(),
                         xgrd.cview(), ygrd.cview(), zgrd.cview(), ctx, fv, data);
        return ierr;
    }

    Lines opened() { return hourly::starting_with(messages(), "%%% open file = "); }

    std::string opened_line(int h) const {
        std::string t = std::to_string(h);
        // Pads to two digits, the width used by the default digits_hr: 6 becomes "06".
        t.insert(0, 2 - t.size(), '0');
        return "%%% open file = " + prefix() + t + "/heat.txt";
    }
};

TEST_F(AntheatDay, FilesAreReadOnlyWhenTheBracketChanges) {
    struct Call {
        double hour;
        std::vector<int> reads;
        double sensible; // heat(2, 1, 1, 1)
        double latent;
    };
    // Linear in time between the ends: at hour 4, sensible 10 + (4/6) * 6 = 14 and latent (4/6) *
    // 12 = 8; at hour 19 the bracket 18..24 gives 28 - (1/6) * 18 = 25.
    const std::vector<Call> day{
        {3.0, {0, 6}, 13.0, 6.0}, {4.0, {}, 14.0, 8.0},    {7.0, {12}, 17.0, 14.0},
        {13.0, {18}, 23.0, 26.0}, {19.0, {0}, 25.0, 30.0}, {21.0, {}, 19.0, 18.0},
        {24.0, {}, 10.0, 0.0},    {27.0, {6}, 13.0, 6.0},
    };
    // Number of open messages already seen, so each call is checked only against the files it
    // opened itself.
    std::size_t seen = 0;
    for (const Call& c : day) {
        SCOPED_TRACE("hour " + std::to_string(c.hour));
        ASSERT_EQ(call(c.hour), 0);
        const Lines all = opened();
        Lines expected;
        for (int h : c.reads) {
            expected.push_back(opened_line(h));
        }
        EXPECT_EQ(Lines(all.begin() + static_cast<long>(seen), all.end()), expected);
        seen = all.size();
        EXPECT_DOUBLE_EQ(fv.heat(2, 1, 1, 1), c.sensible);
        EXPECT_DOUBLE_EQ(fv.heat(2, 1, 1, 2), c.latent);
        EXPECT_DOUBLE_EQ(fv.heat0(2, 1, 1, 1), c.sensible);
        // The row of another hour's stamp counts in every file.
        EXPECT_DOUBLE_EQ(fv.heat(1, 2, 2, 1), 1.0);
        // Cell (3, 2, 2) has no row in any file and stays zero.
        EXPECT_EQ(fv.heat(3, 2, 2, 1), 0.0);
    }
}

TEST_F(AntheatDay, HeatAtThreeIsTheMeanOfZeroAndSixOverTheWholeField) {
    ASSERT_EQ(call(3.0), 0);
    // Fresh data and fractions for each reference run, so no bracket from the hour-3 call is
    // reused.
    ant::AntheatData only0;
    ant::AntheatData only6;
    ut::k3d_module_fv::FvData fv0 = hourly::open_fractions(blk);
    ut::k3d_module_fv::FvData fv6 = hourly::open_fractions(blk);
    int ierr = 0;
    const auto ctx = context();
    // At a listed hour the field is that hour's, ghost cells included.
    ant::set_antheat(msg_unit, heat_unit, blk, 0.0, ierr, iobs.cview(), xgrd.cview(), ygrd.cview(),
                     zgrd.cview(), ctx, fv0, only0);
    ant::set_antheat(msg_unit, heat_unit, blk, hourly::at_hour(6.0), ierr, iobs.cview(),
                     xgrd.cview(), ygrd.cview(), zgrd.cview(), ctx, fv6, only6);
    const auto h3 = fv.heat.flat();
    const auto h0 = fv0.heat.flat();
    const auto h6 = fv6.heat.flat();
    for (std::size_t n = 0; n < h3.size(); ++n) {
        EXPECT_DOUBLE_EQ(h3[n], 0.5 * (h0[n] + h6[n])) << n;
    }
    // The ghost cells mirror the interior.
    EXPECT_DOUBLE_EQ(fv.heat(2, 0, 1, 1), fv.heat(2, 1, 1, 1));
}

// With check_data set, the first call reads all four files, reporting only "read heat file" for
// them, before opening the two bracket ends.
TEST_F(AntheatDay, CheckDataReadsEveryHourFirstWithoutAnnouncingIt) {
    u.check_data = 1;
    ASSERT_EQ(call(3.0), 0);
    EXPECT_EQ(opened(), (Lines{opened_line(0), opened_line(6)}));
    // Four reads of the check, two of the bracket.
    EXPECT_EQ(hourly::starting_with(messages(), "%%% read heat file :").size(), 6U);
}

TEST_F(AntheatDay, NoListedHourLeavesHeatAlone) {
    // With no listed hour, set_antheat leaves the field and the messages untouched.
    u.nhours = 0;
    fv.heat.fill(7.0);
    EXPECT_EQ(call(3.0), 0);
    EXPECT_EQ(fv.heat(1, 1, 1, 1), 7.0);
    EXPECT_TRUE(messages().empty());
}

TEST_F(AntheatDay, MissingAndFaultyHourlyFilesAreReportedWithTheChain) {
    std::filesystem::remove(dir / "h12" / "heat.txt");
    const std::string missing = prefix() + "12/heat.txt";
    // At the first call's check of every hour.
    u.check_data = 1;
    // The check of every hour fails on hour 12, so the first call returns 1 and first_call_done
    // stays false.
    EXPECT_EQ(call(3.0), 1);
    Lines m = messages();
    ASSERT_GE(m.size(), 5U);
    const Lines tail(m.end() - 5, m.end());
    EXPECT_EQ(tail[0], " ### error : cannot open hourly file");
    EXPECT_EQ(tail[1], " " + missing);
    EXPECT_EQ(tail[3], " (kkk_module_antheat)(check_alldata)");
    EXPECT_EQ(tail[4], " (kkk_module_antheat)(set_antheat)");
    EXPECT_FALSE(data.first_call_done);

    // Later in the run, when the hour enters the bracket.
    u.check_data = 0;
    open_messages();
    // Without the check, hour 3 reads only 0 and 6; hour 7 needs 12 and fails.
    EXPECT_EQ(call(3.0), 0);
    EXPECT_EQ(call(7.0), 1);
    m = messages();
    ASSERT_GE(m.size(), 4U);
    EXPECT_EQ(m[m.size() - 4], " ### error : cannot open hourly file");
    EXPECT_EQ(m[m.size() - 3], " " + missing);
    EXPECT_EQ(m.back(), " (kkk_module_antheat)(set_antheat)");

    // The file back in place: the next call brackets afresh and reads both ends.
    hour_file(12, "heat.txt", heat_text(12));
    open_messages();
    // The failed call left no usable bracket, so hour 7 reads 6 and 12 again: 10 + 7 = 17.
    EXPECT_EQ(call(7.0), 0);
    EXPECT_EQ(opened(), (Lines{opened_line(6), opened_line(12)}));
    EXPECT_DOUBLE_EQ(fv.heat(2, 1, 1, 1), 17.0);
}

TEST_F(AntheatDay, AFileThatDoesNotReadFailsTheFirstCallCheck) {
    // A data row with two values where four are needed does not read.
    hour_file(12, "heat.txt", "header\n2 1 0 6 1.0 2.0\n");
    u.check_data = 1;
    EXPECT_EQ(call(3.0), 1);
    const Lines m = messages();
    ASSERT_GE(m.size(), 5U);
    EXPECT_EQ(
        Lines(m.end() - 5, m.end()),
        (Lines{" ### error : read error in Heat file", " (kpc_read_heat)",
               " hourly file = " + prefix() + "12/heat.txt", " (kkk_module_antheat)(check_alldata)",
               " (kkk_module_antheat)(set_antheat)"}));
}

// Later in the run a file that does not read is reported like a missing one: the reader's
// messages and the chain, ierr = 1; once mended, the next call reads both ends afresh.
TEST_F(AntheatDay, AFileThatDoesNotReadLaterEndsWithTheChain) {
    // Without the check, the broken hour-6 file fails when the first bracket loads it.
    hour_file(6, "heat.txt", "header\n2 1 0 6 1.0 2.0\n");
    open_messages();
    EXPECT_EQ(call(3.0), 1);
    const Lines m = messages();
    ASSERT_GE(m.size(), 4U);
    EXPECT_EQ(Lines(m.end() - 4, m.end()),
              (Lines{" ### error : read error in Heat file", " (kpc_read_heat)",
                     " hourly file = " + prefix() + "06/heat.txt",
                     " (kkk_module_antheat)(set_antheat)"}));
    hour_file(6, "heat.txt", heat_text(6));
    open_messages();
    EXPECT_EQ(call(3.0), 0);
    EXPECT_EQ(opened(), (Lines{opened_line(0), opened_line(6)}));
}

// An hourly Heat file that ends before its header line (an empty file) is cut, not an hour
// without heat: at the first call's check and later in the run it fails to read, named, and
// the heat sources keep the values of the call before.
TEST_F(AntheatDay, AnHourlyFileWithoutItsHeaderDoesNotRead) {
    const Lines cut{" ### error : read error in Heat file", " end of file in the header line",
                    " (kpc_read_heat)", " hourly file = " + prefix() + "06/heat.txt"};
    hour_file(6, "heat.txt", "");
    u.check_data = 1;
    EXPECT_EQ(call(3.0), 1);
    Lines m = messages();
    ASSERT_GE(m.size(), 6U);
    Lines expected = cut;
    expected.push_back(" (kkk_module_antheat)(check_alldata)");
    expected.push_back(" (kkk_module_antheat)(set_antheat)");
    EXPECT_EQ(Lines(m.end() - 6, m.end()), expected);

    // Without the check, when the hour enters the bracket.
    hour_file(6, "heat.txt", heat_text(6));
    u.check_data = 0;
    // Hour 21 loads ends 18 and 0; hour 3 then needs 6, whose file is empty.
    ASSERT_EQ(call(21.0), 0);
    const double before = fv.heat(2, 1, 1, 1);
    hour_file(6, "heat.txt", "");
    open_messages();
    EXPECT_EQ(call(3.0), 1);
    m = messages();
    ASSERT_GE(m.size(), 5U);
    expected = cut;
    expected.push_back(" (kkk_module_antheat)(set_antheat)");
    EXPECT_EQ(Lines(m.end() - 5, m.end()), expected);
    EXPECT_EQ(fv.heat(2, 1, 1, 1), before);
}

// Record files of read_binary_file.
class AntheatBinary : public hourly::HourlyTest {
protected:
    static constexpr int bin_unit = 43;
    // Two by two columns, three levels; field holds two components per cell, all starting at -1.
    ut::BlockExtents blk{2, 2, 3, 2, 2, 2};
    ut::Array<float, 4> field{blk.extended_box(2), -1.0F};

    // Writes the records, then reopens the file for reading and leaves it open on bin_unit for
    // read_binary_file.
    void write_file(const std::vector<std::vector<std::byte>>& records) {
        const auto path = dir / "heat.bin";
        ut::io().open_or_stop(bin_unit, {path.string(), ut::Form::unformatted, ut::Status::replace,
                                         ut::Action::write});
        for (const auto& r : records) {
            ut::io().at(bin_unit).write_record(r);
        }
        ut::io().close(bin_unit);
        ut::io().open_or_stop(
            bin_unit, {path.string(), ut::Form::unformatted, ut::Status::old, ut::Action::read});
    }

    // One record of three four-byte integers: the counts of the file's field.
    static std::vector<std::byte> counts(int mx, int my, int mz) {
        ut::RecordOut r;
        r.i4(mx).i4(my).i4(mz);
        return {r.bytes().begin(), r.bytes().end()};
    }

    // One record of the four-byte reals 1..n.
    static std::vector<std::byte> values(int n) {
        ut::RecordOut r;
        for (int v = 1; v <= n; ++v) {
            r.r4(static_cast<float>(v));
        }
        return {r.bytes().begin(), r.bytes().end()};
    }
};

TEST_F(AntheatBinary, FewerLevelsLeaveTheUpperCellsZero) {
    // Values run i fastest, then j, k, component: value = i + 2(j - 1) + 4(k - 1) + 8(c - 1), so
    // (2, 2, 2, 1) is 8 and (1, 1, 1, 2) is 9.
    write_file({counts(2, 2, 2), values(16)});
    int ierr = 0;
    ant::read_binary_file(msg_unit, bin_unit, blk, field.view(), ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(field(1, 1, 1, 1), 1.0F);
    EXPECT_EQ(field(2, 1, 1, 1), 2.0F);
    EXPECT_EQ(field(1, 2, 1, 1), 3.0F);
    EXPECT_EQ(field(2, 2, 2, 1), 8.0F);
    EXPECT_EQ(field(1, 1, 1, 2), 9.0F);
    EXPECT_EQ(field(2, 2, 2, 2), 16.0F);
    // Level 3, beyond the file's two levels, and ghost cell i = 0 read 0, not the starting -1.
    EXPECT_EQ(field(1, 1, 3, 1), 0.0F);
    EXPECT_EQ(field(0, 1, 1, 1), 0.0F);
    EXPECT_FALSE(ut::io().connected(bin_unit));
}

TEST_F(AntheatBinary, SizeAndShortRecordsAreReported) {
    struct Case {
        std::vector<std::vector<std::byte>> records;
        Lines expected;
    };
    // mz above 3, mx other than 2 (even with a smaller mz), a missing value record, 7 of the 8
    // values a one-level field needs, and an empty file.
    const std::vector<Case> cases{
        {{counts(2, 2, 4), values(32)},
         {" ### error : source file", " size not consistent", " mx,my,mz(source file)= 2 2 4",
          " mx,my,mz(specified)  = 2 2 3"}},
        {{counts(3, 2, 1), values(12)},
         {" ### error : source file", " size not consistent", " mx,my,mz(source file)= 3 2 1",
          " mx,my,mz(specified)  = 2 2 3"}},
        {{counts(2, 2, 1)}, {" ### error : read error in source file"}},
        {{counts(2, 2, 1), values(7)}, {" ### error : read error in source file"}},
        {{}, {" ### error : read error in source file"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.size());
        open_messages();
        write_file(c.records);
        int ierr = 0;
        ant::read_binary_file(msg_unit, bin_unit, blk, field.view(), ierr);
        EXPECT_EQ(ierr, 1);
        const Lines m = messages();
        ASSERT_GE(m.size(), c.expected.size() + 1);
        EXPECT_EQ(Lines(m.begin(), m.begin() + static_cast<long>(c.expected.size())), c.expected);
        EXPECT_EQ(m.back(), " (kkk_module_antheat)(read_binary_file)");
        // The field reads 0 after each failure, not the starting -1.
        EXPECT_EQ(field(1, 1, 1, 1), 0.0F);
    }
}

} // namespace
