/*
 * Writes unformatted sequential records through unit 30 and reads them back. Each record is framed
 * by a 4-byte little-endian length marker before and after its bytes. The tests check the byte
 * layout on disk, and check that `read_record` returns 0 for a record, -1 at end of file and 1
 * with a reason for damaged framing. They also check that a sequential write after a rewind cuts
 * the file at that record.
 */
#include "common/records.hpp"

#include "support/case_dir.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

class Records : public ::testing::Test {
protected:
    // Closing every unit here frees unit 30 for the next test, also when an assertion left it
    // open.
    void TearDown() override { ut::io().close_all(); }
    uttest::CaseDir dir{""};
    std::string file = (dir / "rec.bin").string();

    // The `ASSERT` only stops this helper, so a failed open shows `why` but the calling test
    // carries on.
    void open(ut::Status st, ut::Action act = ut::Action::readwrite) {
        std::string why;
        ASSERT_EQ(ut::io().open(30, {file, ut::Form::unformatted, st, act}, why),
                  ut::OpenResult::opened)
            << why;
    }
};

TEST_F(Records, RoundTripWithLittleEndianMarkers) {
    open(ut::Status::unknown);
    ut::RecordOut out;
    const std::vector<double> xs{1.5, -2.0, 3.25};
    // Payload 4 + 4 + 3·8 + 4 = 36 bytes; `text` pads "ab" with blanks to its width of 4.
    out.i4(7).i4(-1).r8(xs).text("ab", 4);
    out.write_to(30);
    ut::RecordOut empty;
    // An empty record still takes its two markers: 8 bytes.
    empty.write_to(30);
    ut::io().close(30);

    const std::string bytes = uttest::read_file(file);
    // 4 + 36 + 4 for the first record, then 4 + 4 for the empty one: 52 bytes.
    ASSERT_EQ(bytes.size(), 4u + 36u + 4u + 4u + 4u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 36);
    EXPECT_EQ(bytes[1], 0);
    // The trailing marker starts at 4 + 36 = 40 and repeats the leading length.
    EXPECT_EQ(static_cast<unsigned char>(bytes[40]), 36);

    open(ut::Status::old, ut::Action::read);
    ut::RecordIn in;
    std::string why;
    ASSERT_EQ(ut::read_record(30, in, why, 36), 0) << why;
    std::int32_t a = 0;
    std::int32_t b = 0;
    std::vector<double> ys(3);
    std::string t;
    EXPECT_TRUE(in.i4(a) && in.i4(b) && in.r8(ys) && in.text(t, 4));
    EXPECT_EQ(a, 7);
    EXPECT_EQ(b, -1);
    EXPECT_EQ(ys, xs);
    EXPECT_EQ(t, "ab  ");
    // The record's 36 bytes are used up, so a further read fails.
    EXPECT_FALSE(in.i4(a));
    ASSERT_EQ(ut::read_record(30, in, why), 0);
    EXPECT_EQ(in.size(), 0u);
    // -1 marks the end of the file, distinct from the error status 1.
    EXPECT_EQ(ut::read_record(30, in, why), -1);
}

TEST_F(Records, DamagedMarkersAndWrongLengthsAreReadErrors) {
    open(ut::Status::unknown);
    ut::RecordOut out;
    out.i4(1).i4(2);
    out.write_to(30);
    ut::io().close(30);
    std::string bytes = uttest::read_file(file);

    struct Case {
        const char* name;
        std::string data;
        long long expected;
    };
    std::string bad_tail = bytes;
    // Offset 12 is the low byte of the trailing marker of the 16-byte record (4 + 8 + 4); 9 no
    // longer matches the leading 8.
    bad_tail[12] = 9;
    std::string huge = bytes;
    // Raises the high byte of the leading length, so it claims far more bytes than the file holds.
    huge[3] = 0x7f;
    const Case cases[] = {
        {"trailing marker differs", bad_tail, -1},
        {"length past end of file", huge, -1},
        {"truncated record", bytes.substr(0, 10), -1},
        {"length not the expected one", bytes, 12},
    };
    for (const auto& c : cases) {
        uttest::write_file(file, c.data);
        open(ut::Status::old, ut::Action::read);
        ut::RecordIn in;
        std::string why;
        EXPECT_EQ(ut::read_record(30, in, why, c.expected), 1) << c.name;
        EXPECT_FALSE(why.empty()) << c.name;
        ut::io().close(30);
    }
}

// A sequential write makes the record written the last one: rewriting after a rewind cuts off
// what followed, and an old file opened with status unknown is not emptied until written.
TEST_F(Records, WriteAfterRewindTruncates) {
    open(ut::Status::unknown);
    for (int i = 0; i < 3; ++i) {
        ut::RecordOut r;
        r.i4(i);
        r.write_to(30);
    }
    ut::io().close(30);
    open(ut::Status::unknown);
    // Reopening with status unknown keeps all three 12-byte records.
    EXPECT_EQ(uttest::read_file(file).size(), 36u);
    ut::io().at(30).rewind();
    ut::RecordOut r;
    r.i4(42);
    r.write_to(30);
    ut::io().close(30);
    // Only the record written after the rewind remains.
    EXPECT_EQ(uttest::read_file(file).size(), 12u);
}

} // namespace
