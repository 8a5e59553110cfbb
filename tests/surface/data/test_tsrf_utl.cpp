#include "surface/data/tsrf_module_grdindx.hpp"
#include "surface/data/tsrf_utl.hpp"

#include "surface/surface_files.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

namespace {

using uttest::Lines;

constexpr int data_unit = 40;

class RecordUtilities : public ::testing::Test, public uttest::SurfaceFiles {};

TEST_F(RecordUtilities, CountRecordsAfterTheHeader) {
    const struct {
        const char* text;
        int count;
    } cases[] = {
        {"", 0},
        {"header only\n", 0},
        {"header only without line end", 0},
        {"header\n1 2\n", 1},
        {"header\n1 2\n\n3 4\n", 3}, // blank lines count
        {"header\n1\n2\n3", 3},
    };
    int n = 0;
    for (const auto& c : cases) {
        open_text(data_unit, "data" + std::to_string(n++), c.text);
        int count = -1;
        ut::tsrf_utl_count_records(data_unit, count);
        EXPECT_EQ(count, c.count) << c.text;
        // The file is left at its end.
        std::string line;
        EXPECT_FALSE(ut::io().at(data_unit).next_line(line));
        ut::io().close(data_unit);
    }
}

TEST(RecordUtilityMinMax, RangeOfAnIntegerList) {
    ut::Array<int, 1> v({ut::Extent{1, 5}}, 0);
    const int values[] = {7, -3, 12, 7, 0};
    for (int i = 1; i <= 5; ++i) {
        v(i) = values[i - 1];
    }
    const struct {
        int n, vmin, vmax;
    } cases[] = {{0, 1, 1}, {-2, 1, 1}, {1, 7, 7}, {2, -3, 7}, {5, -3, 12}};
    for (const auto& c : cases) {
        int lo = 0, hi = 0;
        ut::tsrf_utl_minmax_int(v.cview(), c.n, lo, hi);
        EXPECT_EQ(lo, c.vmin) << c.n;
        EXPECT_EQ(hi, c.vmax) << c.n;
    }
}

// A data line gives every item a value from that line alone, or says what is wrong with it.
TEST_F(RecordUtilities, DataLineTakesEveryValueFromItsOwnLine) {
    const struct {
        const char* line;
        bool ok;
        const char* why;
    } cases[] = {
        {"3, 2.5 x 8", true, ""},
        {"3 2.5 x 8 extra values ignored", true, ""},
        {"3 2.5 x", false, "it holds fewer than 4 values"},
        {"", false, "it holds fewer than 4 values"},
        {"3 2.5e x 8", false, "expected a real number, found \"2.5e\""},
        {"3.5 2.5 x 8", false, "expected an integer, found \"3.5\""},
        {"3,, x 8", false, "it holds an empty value or a slash among its 4 values"},
        {"3 2.5 / 8", false, "it holds an empty value or a slash among its 4 values"},
    };
    std::string text = "header\n";
    for (const auto& c : cases) {
        text += std::string(c.line) + "\n";
    }
    open_text(data_unit, "lines.txt", text);
    ut::Unit& unit = ut::io().at(data_unit);
    std::string header;
    unit.next_line(header);
    long number = 1;
    for (const auto& c : cases) {
        int i = -1;
        double d = -1.0;
        std::string s;
        int j = -1;
        ut::DataLine line(unit);
        line >> i >> d >> s >> j;
        ++number;
        EXPECT_EQ(line.ok(), c.ok) << c.line;
        EXPECT_EQ(line.why(), c.why) << c.line;
        EXPECT_EQ(line.line_number(), number);
        EXPECT_EQ(line.file_name(), (dir / "lines.txt").string());
    }
    // At the end of the file: the line that is missing, the one after the last.
    ut::DataLine last(unit);
    EXPECT_TRUE(last.at_end());
    EXPECT_FALSE(last.ok());
    EXPECT_EQ(last.line_number(), number + 1);
    EXPECT_EQ(last.why(), "the file ends before it");
}

// The next data line: blank lines passed over, or taken as records like any other; at the end
// the missing line with its number.
TEST_F(RecordUtilities, NextDataLinePassesOverOrKeepsBlankLines) {
    const std::string text = "header\n1\n\n  \n2\n\n";
    const struct {
        ut::BlankLines blanks;
        std::vector<long> numbers; // the line numbers of the lines given, then of the end
    } cases[] = {
        {ut::BlankLines::skip, {2, 5, 7}},
        {ut::BlankLines::record, {2, 3, 4, 5, 6, 7}},
    };
    for (const auto& c : cases) {
        open_text(data_unit, "lines.txt", text);
        ut::Unit& unit = ut::io().at(data_unit);
        std::string header;
        unit.next_line(header);
        std::optional<ut::DataLine> line;
        std::vector<long> numbers;
        while (ut::next_data_line(unit, line, c.blanks)) {
            numbers.push_back(line->line_number());
        }
        ASSERT_TRUE(line.has_value());
        EXPECT_TRUE(line->at_end());
        numbers.push_back(line->line_number());
        EXPECT_EQ(numbers, c.numbers);
        ut::io().close(data_unit);
    }
}

TEST_F(RecordUtilities, UnreadableLineReport) {
    open_text(data_unit, "Patch.txt", "header\n1 2 3\n");
    ut::Unit& unit = ut::io().at(data_unit);
    std::string header;
    unit.next_line(header);
    ut::DataLine line(unit);
    int a = 0, b = 0, c = 0, d = 0;
    line >> a >> b >> c >> d;
    ut::report_unreadable_line(msg_unit, "Patch", line);
    EXPECT_EQ(messages(), (Lines{"### error : data error", "line no. in Patch data = 2",
                                 "file = " + (dir / "Patch.txt").string(),
                                 "it cannot be read : it holds fewer than 4 values"}));
}

// Keys far apart cost nothing: the lookup follows the number of keys, not their range.
TEST(IdIndexLookup, SparseKeys) {
    ut::IdIndex index;
    EXPECT_EQ(index.insert(INT_MAX, 1), 0);
    EXPECT_EQ(index.insert(INT_MIN, 2), 0);
    EXPECT_EQ(index.insert(0, 3), 0);
    EXPECT_EQ(index.insert(INT_MAX, 4), 1); // the first row stays
    EXPECT_EQ(index.row(INT_MAX), 1);
    EXPECT_EQ(index.row(INT_MIN), 2);
    EXPECT_EQ(index.row(0), 3);
    EXPECT_EQ(index.row(5), 0);
    EXPECT_FALSE(index.contains(5));
}

// Reads DUMMYGRID from a control file holding `control`; returns ierr.
int read_dummygrid(uttest::SurfaceFiles& files, const std::string& control,
                   ut::tsrf_module_grdindx::GrdIndx& grd, const ut::ProcessData& pd = {}) {
    files.open_control(control);
    int ierr = -1;
    ut::tsrf_module_grdindx::inputdata(files.ctl_unit, files.log_unit, files.msg_unit, pd, grd,
                                       ierr);
    return ierr;
}

TEST(DummyGrid, MarginsAndOffsets) {
    const struct {
        const char* text;
        int nxf, nyf, nxb, nyb;
        std::size_t echo_lines;
    } cases[] = {
        {"1 2 3\n", 0, 0, 0, 0, 0},
        {"&DUMMYGRID NXF=5 /\n", 5, 0, 5, 0, 7},
        {"&DUMMYGRID NXF=5, NXB=0, NYF=2 /\n", 5, 2, 0, 2, 7},
        {"&OTHER /\n&dummygrid nyf=3 nyb=7 dxf=2.0 /\n", 0, 3, 0, 7, 7},
    };
    // A grid of 20 x 20 x 5 cells on one process, which the margins leave cells of the area.
    const ut::ProcessData pd{0, 1, 20, 20, 5, 1, 1, 1};
    for (const auto& c : cases) {
        uttest::SurfaceFiles files;
        ut::tsrf_module_grdindx::GrdIndx grd;
        EXPECT_EQ(read_dummygrid(files, c.text, grd, pd), 0) << c.text;
        EXPECT_EQ(grd.NXF, c.nxf) << c.text;
        EXPECT_EQ(grd.NYF, c.nyf) << c.text;
        EXPECT_EQ(grd.NXB, c.nxb) << c.text;
        EXPECT_EQ(grd.NYB, c.nyb) << c.text;
        // One process: the block starts at the first cell, the local offsets are the margins.
        EXPECT_EQ(grd.nxf_loc, c.nxf) << c.text;
        EXPECT_EQ(grd.nyf_loc, c.nyf) << c.text;
        // An absent group is not echoed; a present one is, with the values as read.
        EXPECT_EQ(files.log().size(), c.echo_lines) << c.text;
        EXPECT_TRUE(files.messages().empty()) << c.text;
    }
}

TEST(DummyGrid, LocalOffsetsFollowTheBlockStart) {
    uttest::SurfaceFiles files;
    ut::ProcessData pd;
    pd.ista = 4;
    pd.jsta = 2;
    pd.mxglb = 30;
    pd.myglb = 20;
    ut::tsrf_module_grdindx::GrdIndx grd;
    EXPECT_EQ(read_dummygrid(files, "&DUMMYGRID NXF=5, NYF=1, NYB=3 /\n", grd, pd), 0);
    EXPECT_EQ(grd.nxf_loc, 2);
    EXPECT_EQ(grd.nyf_loc, 0);
    EXPECT_EQ(grd.nx_core(pd), 20);
    EXPECT_EQ(grd.ny_core(pd), 16);
    // The echo shows the group as read, before NXB takes NXF.
    EXPECT_EQ(grd.NXB, 5);
    EXPECT_EQ(files.log(), (uttest::Lines{"&DUMMYGRID", "NXF=5,", "NYF=1,", "NXB=-1,", "NYB=3,",
                                          "DXF=1.0,", "/"}));
}

// Bit-plane packing of fractions: one level per item of the words, the levels of 2^NBIT - 1
// steps read back exactly, nearest levels for other fractions.
TEST(BitPlanePacking, LevelsOfTheFraction) {
    auto round_trip = [](int nbit, float f) {
        ut::Array<int, 2> words({ut::Extent{1, 1}, ut::Extent{1, nbit}}, 0);
        ut::Array<float, 1> v({ut::Extent{1, 1}}, f);
        ut::tsrf_utl_bitrdt(-1, 1, 1, nbit, 7, words.view(), v.view());
        v(1) = -1.0F;
        ut::tsrf_utl_bitrdt(1, 1, 1, nbit, 7, words.view(), v.view());
        return v(1);
    };
    EXPECT_EQ(round_trip(1, 0.49F), 0.0F);
    EXPECT_EQ(round_trip(1, 0.5F), 1.0F);
    EXPECT_EQ(round_trip(2, 0.5F), 2.0F / 3.0F); // level 2 of 3
    EXPECT_EQ(round_trip(2, 0.1F), 0.0F);
    EXPECT_EQ(round_trip(8, 1.0F), 1.0F);
    EXPECT_EQ(round_trip(30, 0.25F), static_cast<float>(268435456.0) / 1073741823.0F);
}

// A day of 24 hourly items held in the same words: every level of every precision comes back
// from its own item, whatever the others hold; rows beyond those packed read back as 0.
TEST(BitPlanePacking, TwentyFourItemsShareTheWords) {
    for (const int nbit : {1, 2, 5, 8}) {
        SCOPED_TRACE(nbit);
        const int levels = (1 << nbit) - 1;
        const int n = 3;
        ut::Array<int, 2> words({ut::Extent{1, n}, ut::Extent{1, nbit}}, 0);
        ut::Array<float, 1> v({ut::Extent{1, n}}, 0.0F);
        auto level = [&](int item, int row) { return (item * 7 + row * 3) % (levels + 1); };
        for (int item = 1; item <= 24; ++item) {
            for (int row = 1; row <= n; ++row) {
                v(row) = static_cast<float>(level(item, row)) / static_cast<float>(levels);
            }
            ut::tsrf_utl_bitrdt(-1, n, 2, nbit, item, words.view(), v.view());
        }
        for (int item = 1; item <= 24; ++item) {
            v.fill(-1.0F);
            ut::tsrf_utl_bitrdt(1, n, 2, nbit, item, words.view(), v.view());
            for (int row = 1; row <= 2; ++row) {
                EXPECT_EQ(v(row), static_cast<float>(level(item, row)) / static_cast<float>(levels))
                    << item;
            }
            EXPECT_EQ(v(3), 0.0F);
        }
    }
}

TEST(BitPlanePacking, PrecisionAndItemLimits) {
    ut::Array<int, 2> words({ut::Extent{1, 1}, ut::Extent{1, 31}}, 0);
    ut::Array<float, 1> v({ut::Extent{1, 1}}, 0.5F);
    EXPECT_EXIT(ut::tsrf_utl_bitrdt(-1, 1, 1, 31, 1, words.view(), v.view()),
                testing::ExitedWithCode(1), "");
    EXPECT_EXIT(ut::tsrf_utl_bitrdt(1, 1, 1, 8, 31, words.view(), v.view()),
                testing::ExitedWithCode(1), "");
}

} // namespace
