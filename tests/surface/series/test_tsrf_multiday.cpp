/*
 * Tests the generic day-file reader read_day_file with a small series of two keys whose blocks
 * carry an hour. The reader drives the series through its hooks: start_block before each block,
 * read to parse a record, first_record to vet a block's first record, keep to accept the later
 * records against it, end_block once a block is read, and finish with the block count. Each table
 * case checks the return value, the stored count, the one log line of the opened file and the
 * report at the end of the messages. A second test checks that a refusing opener leaves no trace.
 */
#include "surface/series/tsrf_multiday.hpp"

#include "surface/surface_files.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using uttest::Lines;

// The reader opens the day file on this unit through the opener and closes it only once finish has
// been called.
constexpr int day_unit = 40;
// These names surface in the reports: the program-error line reads (tsrf_module_x)(read_mltday),
// and the end-of-file and read-error lines read X data.
const ut::tsrf_dated_series::SeriesNames names{"tsrf_module_x", "read_mltday", "x", "X", "X"};

struct Rec {
    int key = 0;
    int hour = 0;
};

// A series of two keys whose blocks carry an hour: what the day-file reader asks of a series.
struct TwoKeyDay {
    int max_blocks = 9;
    bool can_store = true;
    // The reader starts one block more than it reads, since the last start finds the end of the
    // file; two blocks give 3.
    int starts = 0;
    std::vector<std::pair<int, int>> kept; // (key, hour)
    // Stays -1 unless finish is reached, which tells the stored cases from those that fail
    // earlier.
    int stored = -1;

    void start_block(int) { ++starts; }
    // A field that is no number, such as 2 x, makes the reader report a read error with that
    // record's line.
    void read(ut::DataLine& line, Rec& rec) const { line >> rec.key >> rec.hour; }
    const char* first_record(const Rec&, int blocks, long) {
        return blocks >= max_blocks ? "more blocks than allowed" : nullptr;
    }
    // A key outside 1..2 or an hour other than the first row's is refused, and the reader reports
    // that the record does not match the checked data.
    bool keep(const Rec& rec, const Rec& first) {
        if (rec.key < 1 || rec.key > 2 || rec.hour != first.hour) {
            return false;
        }
        kept.emplace_back(rec.key, rec.hour);
        return true;
    }
    const char* end_block(const Rec& first, int, long) {
        return first.hour > 23 ? "the hour is above 23" : nullptr;
    }
    // Returning false makes the reader report an allocation failure instead of the blocks.
    bool finish(int nblock) {
        stored = nblock;
        return can_store;
    }
};

// Every way a day file ends: the blocks stored, or one report with the record it concerns
// (blank lines are no records).
TEST(MultiDayFile, BlocksOrTheReportOfTheFault) {
    // Line numbers in these reports count records only, with neither the header nor blank lines.
    const std::string fault = "### program error -9801- (tsrf_module_x)(read_mltday)";
    const struct {
        const char* name;
        std::string text;
        int max_blocks;
        bool can_store;
        bool read;
        int stored;
        Lines tail;
    } cases[] = {
        {"two blocks", "key hour\n1 0\n2 0\n\n1 5\n2 5\n\n", 9, true, true, 2, {}},
        {"no block",
         "key hour\n\n",
         9,
         true,
         false,
         -1,
         {fault, "line no. = 0", "file = *", "the file holds no block"}},
        {"end inside a block",
         "key hour\n1 0\n2 0\n1 5\n",
         9,
         true,
         false,
         -1,
         {"### end of file : X data", "file = *"}},
        {"unreadable record",
         "key hour\n1 0\n\n2 x\n",
         9,
         true,
         false,
         -1,
         {"### read error : X data", "line no. = 2", "file = *", "it cannot be read : *"}},
        {"unknown key",
         "key hour\n1 0\n\n3 0\n",
         9,
         true,
         false,
         -1,
         {fault, "line no. = 2", "file = *", "it does not match the data checked at the start"}},
        {"other date",
         "key hour\n1 0\n2 1\n",
         9,
         true,
         false,
         -1,
         {fault, "line no. = 2", "file = *", "it does not match the data checked at the start"}},
        {"fault at a first record",
         "key hour\n1 0\n2 0\n1 5\n2 5\n",
         1,
         true,
         false,
         -1,
         {fault, "line no. = 3", "file = *", "more blocks than allowed"}},
        {"fault after a block",
         "key hour\n1 0\n2 0\n1 24\n2 24\n",
         9,
         true,
         false,
         -1,
         {fault, "line no. = 4", "file = *", "the hour is above 23"}},
        {"no store", "key hour\n1 0\n2 0\n", 9, false, false, 1, {"### error : allocation failed"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uttest::SurfaceFiles f;
        TwoKeyDay day;
        day.max_blocks = c.max_blocks;
        day.can_store = c.can_store;
        // The name is built from the month and day the reader passes, so the log shows day8-2 for
        // month 8, day 2.
        const ut::tsrf_multiday::DayFileOpener open_day = [&](int month, int dd,
                                                              std::string& name) {
            name = "day" + std::to_string(month) + "-" + std::to_string(dd);
            f.open_text(day_unit, name, c.text);
            return true;
        };
        EXPECT_EQ(ut::tsrf_multiday::read_day_file<Rec>(f.msg_unit, f.log_unit, day_unit, 8, 2,
                                                        open_day, names, 2, day),
                  c.read);
        EXPECT_EQ(day.stored, c.stored);
        EXPECT_EQ(f.log(), (Lines{"%%% open file = day8-2"}));
        const Lines got = f.messages();
        // An empty tail means the case must produce no message at all.
        if (c.tail.empty()) {
            EXPECT_TRUE(got.empty());
        } else {
            EXPECT_EQ(got.size(), c.tail.size());
            uttest::expect_report_at_end(got, c.tail, c.name);
        }
        if (c.read) {
            EXPECT_EQ(day.kept, (std::vector<std::pair<int, int>>{{1, 0}, {2, 0}, {1, 5}, {2, 5}}));
            EXPECT_EQ(day.starts, 3); // the third finds the end of the file
        }
        // The file is closed once its blocks are read, and only then.
        EXPECT_EQ(ut::io().connected(day_unit), c.stored < 0);
    }
}

// A day file that cannot be opened is reported by the opener alone.
TEST(MultiDayFile, NotOpened) {
    uttest::SurfaceFiles f;
    TwoKeyDay day;
    // The opener refuses, so the reader writes no log or message of its own.
    const ut::tsrf_multiday::DayFileOpener open_day = [](int, int, std::string&) { return false; };
    EXPECT_FALSE(ut::tsrf_multiday::read_day_file<Rec>(f.msg_unit, f.log_unit, day_unit, 8, 2,
                                                       open_day, names, 2, day));
    // No block is started when the file never opened.
    EXPECT_EQ(day.starts, 0);
    EXPECT_TRUE(f.log().empty());
    EXPECT_TRUE(f.messages().empty());
}

} // namespace
