#include "surface/series/tsrf_module_wtrtmp.hpp"

#include "surface/series/series_files.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace ut::tsrf_module_wtrtmp;
using ut::tsrf_module_patch::type_building;
using ut::tsrf_module_patch::type_land;
using ut::tsrf_module_patch::type_water;
using uttest::Lines;

constexpr int water_unit = 40;
constexpr int mzg = 3;

// Blocks at 6, 12, 18 and 24 h: patch 11 at h deg C, patch 12 at 2h deg C.
std::string block(int h) {
    const std::string hs = std::to_string(h);
    return hs + " " + hs + " 11 " + std::to_string(h) + "\n" + hs + " " + hs + " 12 " +
           std::to_string(2 * h) + "\n";
}
const std::string header = "hour bid PID temp\n";
const std::string day = header + block(6) + block(12) + block(18) + block(24);

class WaterTemperature : public ::testing::Test, public uttest::SeriesFiles {
protected:
    WtrTmp wt;
    // Land 10, water 11 and 12.
    ut::tsrf_module_patch::PatchTable patch =
        uttest::make_patches({10, 11, 12}, {type_land, type_water, type_water});
    ut::Array<double, 2> tlyr{{ut::Extent{1, 3}, ut::Extent{0, mzg}}, 290.0};

    // Reads the group and learns the keys; returns ierr.
    int start(const std::string& control, const std::string& data) {
        open_control(control);
        open_text(water_unit, "WaterTemp", data);
        int ierr = 0;
        inputdata(ctl_unit, log_unit, msg_unit, wt, ierr);
        if (ierr == 0) {
            read_wtrtmp(msg_unit, water_unit, wt, ierr);
        }
        return ierr;
    }
    int evaluate(double t) {
        int ierr = 0;
        set_wtrtmp(msg_unit, water_unit, t, cal, wt, ierr);
        return ierr;
    }
    int impose() {
        int ierr = 0;
        ut::tsrf_set_wtrtmp(msg_unit, patch.npatch, mzg, patch.PID.cview(), patch.type.cview(), wt,
                            tlyr.view(), ierr);
        return ierr;
    }
};

TEST_F(WaterTemperature, KeysOfTheFirstBlock) {
    ASSERT_EQ(start("", day), 0);
    ASSERT_EQ(wt.wtr_nkey, 2);
    EXPECT_EQ(wt.wtr_pid(1), 11);
    EXPECT_EQ(wt.wtr_pid(2), 12);
    EXPECT_EQ(wt.wtr_temp(1), 300.0);
}

// Interpolated in time, across midnight too, and imposed on every node of the water patches;
// the land patch keeps its temperatures. In memory and streamed alike.
TEST_F(WaterTemperature, InterpolatedAndImposedOnWaterPatches) {
    for (const int nstrdt : {24, 2}) {
        SCOPED_TRACE(nstrdt);
        wt = WtrTmp{};
        ASSERT_EQ(start("&TSRF_WTRTMP NSTRDT=" + std::to_string(nstrdt) + " /\n", day), 0);
        const struct {
            double day, hour, t11;
        } cases[] = {
            {5, 9.0, 9.0}, {5, 12.0, 12.0}, {5, 21.0, 21.0}, {6, 3.0, 15.0}, {6, 7.5, 7.5}};
        for (const auto& c : cases) {
            ASSERT_EQ(evaluate(seconds(2003, 4, c.day, c.hour)), 0);
            ASSERT_EQ(impose(), 0);
            for (int n = 0; n <= mzg; ++n) {
                EXPECT_NEAR(tlyr(2, n), c.t11 + 273.15, 1e-12) << c.hour;
                EXPECT_NEAR(tlyr(3, n), 2.0 * c.t11 + 273.15, 1e-12) << c.hour;
                EXPECT_EQ(tlyr(1, n), 290.0);
            }
        }
        ut::io().close(water_unit);
        ut::io().close(ctl_unit);
    }
    const Lines read = starting_with(raw_messages(), "%%% read WaterTemp");
    EXPECT_TRUE(uttest::holds_in_order(read, {"%%% read WaterTemp : date=  2003  4  5 24  0  0",
                                              "%%% read WaterTemp : date=  2003  4  6  6  0  0"}));
}

// The keys must be the water patches: a key on another patch is reported first, else the last
// water patch without key.
TEST_F(WaterTemperature, KeysAndWaterPatchesMustMatch) {
    const struct {
        std::vector<int> types;
        std::string line;
    } cases[] = {
        {{type_water, type_water, type_water}, "Water patch has no Water Temp. data: patchID= 10"},
        {{type_land, type_building, type_water},
         "not Water patch has Water Temp. data: patchID= 11"},
        {{type_water, type_land, type_water}, "not Water patch has Water Temp. data: patchID= 11"},
    };
    ASSERT_EQ(start("", day), 0);
    ASSERT_EQ(evaluate(seconds(2003, 4, 5, 12.0)), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        patch = uttest::make_patches({10, 11, 12}, c.types);
        fresh_messages();
        EXPECT_EQ(impose(), 1);
        EXPECT_EQ(messages(), (Lines{"### error : data error", c.line, "(tsrf_set_wtrtmp)"}));
        // The temperatures of the keys are written all the same.
        EXPECT_NEAR(tlyr(2, 0), 12.0 + 273.15, 1e-12);
    }
}

// Without WaterTemp data nothing is imposed and nothing checked.
TEST_F(WaterTemperature, NoDataLeavesWaterToTheBalance) {
    for (const std::string data : {"", "hour bid PID temp\n"}) {
        wt = WtrTmp{};
        ASSERT_EQ(start("", data), 0);
        EXPECT_EQ(wt.wtr_nkey, 0);
        EXPECT_EQ(evaluate(1e6), 0);
        EXPECT_EQ(impose(), 0);
        EXPECT_EQ(tlyr(2, 0), 290.0);
        ut::io().close(water_unit);
        ut::io().close(ctl_unit);
    }
}

// Only the first of NITEM values is the temperature; -273.14 deg C passes and is 0.01 K.
TEST_F(WaterTemperature, FirstValueOfTheLineAndTheLowestTemperature) {
    ASSERT_EQ(start("&TSRF_WTRTMP NITEM=3 /\n", header +
                                                    "6 1 11 -273.14 99 99\n6 1 12 5 99 99\n"
                                                    "12 2 11 -273.14 99 99\n12 2 12 5 99 99\n"),
              0);
    ASSERT_EQ(evaluate(seconds(2003, 4, 5, 9.0)), 0);
    EXPECT_NEAR(wt.wtr_temp(1), 0.01, 1e-9);
    EXPECT_NEAR(wt.wtr_temp(2), 278.15, 1e-12);
}

// The item count takes the whole first line, however long: 60 values of 8 characters each.
TEST_F(WaterTemperature, LongLinesAreCountedWhole) {
    std::string values;
    for (int v = 0; v < 59; ++v) {
        values += " 9.000000";
    }
    ASSERT_EQ(start("&TSRF_WTRTMP NITEM=60 /\n",
                    header + "6 1 11 4.000000" + values + "\n" + "6 1 12 5.000000" + values + "\n"),
              0);
    ASSERT_GT(values.size(), 300u);
    ASSERT_EQ(evaluate(seconds(2003, 4, 5, 9.0)), 0);
    EXPECT_NEAR(wt.wtr_temp(1), 4.0 + 273.15, 1e-12);
}

// Each refusal is named first with the file and the line: of the row, or of the first row of
// the block whose rows or date are refused.
TEST_F(WaterTemperature, ValidationErrors) {
    const std::string at = "file \"WaterTemp\" line ";
    const struct {
        std::string data;
        Lines expected;
    } cases[] = {
        {header + block(6) + "12 12 11 12\n12 12 13 24\n",
         {at + "5: PID = 13 is no patch of the Patch data", "### error : data error",
          "PID in WaterTemp data = 13", "it is not defined in Patch data"}},
        // A line before the report names the file, the line and what the block holds.
        {header + block(6) + "12 12 11 12\n13 12 12 24\n",
         {at + "5: a row of date 13 inside the block of date 12 that starts at line 4 and holds "
               "only 1 of its 2 rows (one per PID)",
          "### error : data error", "date in WaterTemp data = 13", "it must be = 12",
          "line no. = 4"}},
        {header + block(6) + "12 12 11 12\n12 7 12 24\n",
         {at + "5: bid = 7 but bid = 12 in the block's first row at line 4",
          "### error : data error", "bid in WaterTemp data = 7", "it must be = 12",
          "line no. = 4"}},
        {header + block(6) + "12 12 11 -273.15\n12 12 12 24\n",
         {at + "4: temp. in WaterTemp data = -273.15", "### error : data error",
          "temp. in WaterTemp data = -273.15", "it must be > -273.15", "line no. = 3"}},
        {header + block(6) + "12 12 11 12\n12 12 11 24\n",
         {at + "4: the block of date 12 has 2 rows of PID 11", "### error : data error",
          "PID in WaterTemp data = 11", "duplicated data for this PID", "time no. = 2"}},
        {header + block(6) + "12 12 11 12\n",
         {"### end of file : WaterTemp data", "file = WaterTemp"}},
        {header + block(12) + block(6),
         {at + "4: date in WaterTemp data = 1 1 1 6 0 0 : it is not ascending order",
          "### error : data error", "date in WaterTemp data = 1 1 1 6 0 0",
          "it is not ascending order", "line no. = 3"}},
        {header + block(6) + block(25),
         {at + "4: date in WaterTemp data = 1 1 1 25 0 0 : invalid expression",
          "### error : data error", "date in WaterTemp data = 1 1 1 25 0 0", "invalid expression",
          "time no. = 2"}},
        {header + "1 6 6 11 6\n1 6 6 12 12\n",
         {at + "2: 2 date elements, where LDATE = 4 4 asks for 1", "### error : data error",
          "no. of date elements in WaterTemp data = 2", "it must be = 1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        wt = WtrTmp{};
        open_text(water_unit, "WaterTemp", c.data);
        fresh_messages();
        int ierr = 0;
        read_wtrtmp(msg_unit, water_unit, wt, ierr);
        ASSERT_EQ(ierr, 0);
        ASSERT_EQ(wt.wtr_nkey, 2);
        EXPECT_EQ(evaluate(seconds(2003, 4, 5, 9.0)), 1);
        Lines expected = c.expected;
        expected.push_back("(tsrf_module_wtrtmp)(check_data)");
        expected.push_back("(tsrf_module_wtrtmp)(set_wtrtmp)");
        EXPECT_EQ(uttest::without_dir(messages(), dir), expected);
        ut::io().close(water_unit);
    }
}

// A streamed file that no longer matches what the validation accepted is reported with the
// file and the record, and the evaluation fails instead of stopping the run.
TEST_F(WaterTemperature, StreamedFileChangedAfterTheCheck) {
    ASSERT_EQ(start("&TSRF_WTRTMP NSTRDT=2 /\n", day), 0);
    ASSERT_EQ(evaluate(seconds(2003, 4, 5, 7.0)), 0);
    // The file on the unit is replaced, at the same position, by one whose third block names a
    // patch that is no key.
    ut::io().close(water_unit);
    open_text(water_unit, "WaterTemp",
              header + block(6) + block(12) + "18 18 11 18\n18 18 13 36\n" + block(24));
    std::string passed;
    for (int l = 1; l <= 5; ++l) {
        ut::io().at(water_unit).next_line(passed);
    }
    EXPECT_EQ(evaluate(seconds(2003, 4, 5, 13.0)), 1);
    const Lines m = messages();
    const Lines expected{"### program error -9801- (tsrf_module_wtrtmp)(set_wtrtmp)",
                         "line no. = 6", "file = " + (dir / "WaterTemp").string(),
                         "it does not match the data checked at the start",
                         "(tsrf_module_wtrtmp)(set_wtrtmp)"};
    ASSERT_GE(m.size(), expected.size());
    EXPECT_EQ(Lines(m.end() - static_cast<long>(expected.size()), m.end()), expected);
}

// A reset takes a new file with the same keys: validated and read again.
TEST_F(WaterTemperature, ResetReadsTheNewFile) {
    ASSERT_EQ(start("", day), 0);
    ASSERT_EQ(evaluate(seconds(2003, 4, 5, 9.0)), 0);
    EXPECT_NEAR(wt.wtr_temp(1), 9.0 + 273.15, 1e-12);
    ut::io().close(water_unit);
    open_text(water_unit, "WaterTemp-05", header + "6 1 11 1\n6 1 12 2\n12 2 11 3\n12 2 12 4\n");
    wtrtmp_reset(wt);
    EXPECT_EQ(wt.series.NSTRDT, 24);
    ASSERT_EQ(evaluate(seconds(2003, 5, 1, 9.0)), 0);
    EXPECT_NEAR(wt.wtr_temp(1), 2.0 + 273.15, 1e-12);
    EXPECT_NEAR(wt.wtr_temp(2), 3.0 + 273.15, 1e-12);
}

// Each refusal is named first with the file, the group's line and the value.
TEST_F(WaterTemperature, GroupKeyErrors) {
    const struct {
        const char* group;
        Lines expected;
    } cases[] = {
        {"&TSRF_WTRTMP NSTRDT=0 /",
         {"NSTRDT = 0", "### error : data error", "nstrdt = 0", "it must be > 1"}},
        {"&TSRF_WTRTMP NCYCL=10, NITEM=0 /",
         {"NCYCL = 10", "### error : data error", "ncycl = 10", "it must be >= 100"}},
        {"&TSRF_WTRTMP NITEM=0 /",
         {"NITEM = 0", "### error : data error", "nitem = 0", "it must be > 0"}},
        {"&TSRF_WTRTMP LDATE=5,6 /",
         {"LDATE = 5 6", "### error : data error", "ldate = 5 6",
          "ldate(1) must be <= 4 and ldate(2) must be >=4"}},
        {"&TSRF_WTRTMP LDATE=3,2 /",
         {"LDATE = 3 2", "### error : data error", "ldate = 3 2", "out of range/order"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        wt = WtrTmp{};
        const std::string name = "control" + std::to_string(n++);
        open_text(ctl_unit, name, std::string(c.group) + "\n");
        fresh_messages();
        int ierr = 0;
        inputdata(ctl_unit, log_unit, msg_unit, wt, ierr);
        EXPECT_EQ(ierr, 1);
        Lines expected = c.expected;
        expected.front() = "file \"" + name + "\" line 1: TSRF_WTRTMP : " + expected.front();
        expected.push_back("(tsrf_module_wtrtmp)(inputdata)");
        EXPECT_EQ(uttest::without_dir(messages(), dir), expected);
    }
}

} // namespace
