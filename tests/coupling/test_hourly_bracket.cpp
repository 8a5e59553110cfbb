#include "coupling/kkk_module_unstdy.hpp"

#include "hourly_case.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace uns = ut::kkk_module_unstdy;
using hourly::Lines;

// One call of the shared rules as a driver makes it: the bracket and the hours it would read.
struct Step {
    double h;
    double t1, t2;
    std::vector<int> reads; // listed hours loaded at this call
    double w;               // weight of end 1
};

std::vector<int> drive(const uns::UnstdyData& u, uns::HourBracket& br, double h) {
    std::vector<int> reads;
    uns::NewBracket nb;
    if (uns::bracket_hour(u, h, br, nb)) {
        for (int e = 0; e < 2; ++e) {
            if (nb.slot[e] == 0) {
                nb.slot[e] = uns::load_slot(nb, e);
                reads.push_back(u.hours(nb.k[e]));
            }
        }
        uns::commit_bracket(nb, br);
    }
    return reads;
}

void check_steps(const uns::UnstdyData& u, const std::vector<Step>& steps) {
    uns::HourBracket br;
    for (const Step& s : steps) {
        SCOPED_TRACE("h = " + std::to_string(s.h));
        EXPECT_EQ(drive(u, br, s.h), s.reads);
        EXPECT_EQ(br.tbrk[0], s.t1);
        EXPECT_EQ(br.tbrk[1], s.t2);
        EXPECT_DOUBLE_EQ(uns::bracket_weight(br, s.h, uns::WeightForm::quotient), s.w);
        EXPECT_DOUBLE_EQ(uns::bracket_weight(br, s.h, uns::WeightForm::reciprocal), s.w);
    }
}

TEST(HourBracket, SteppingThroughADayReadsEachHourOnceAndWrapsWithoutReading) {
    const auto u = hourly::settings({0, 6, 12, 18});
    check_steps(u, {
                       {3.0, 0.0, 6.0, {0, 6}, 0.5},
                       {4.0, 0.0, 6.0, {}, 1.0 / 3.0},
                       {6.0, 0.0, 6.0, {}, 0.0},
                       {7.0, 6.0, 12.0, {12}, 5.0 / 6.0},
                       {13.0, 12.0, 18.0, {18}, 5.0 / 6.0},
                       {20.0, 18.0, 24.0, {0}, 4.0 / 6.0},
                       {23.5, 18.0, 24.0, {}, 0.5 / 6.0},
                       // The wrap into the next cycle is a shift: no file.
                       {0.0, -6.0, 0.0, {}, 0.0},
                       {1.5, 0.0, 6.0, {6}, 0.75},
                   });
}

TEST(HourBracket, FirstCallsAndSingleHours) {
    // h on the first listed hour: the bracket ends there, from the last hour of the cycle before.
    check_steps(hourly::settings({0, 6, 12, 18}), {{0.0, -6.0, 0.0, {18, 0}, 0.0}});
    // Before the first listed hour: between the last hour (a cycle back) and the first.
    check_steps(hourly::settings({6, 12, 18}), {{3.0, -6.0, 6.0, {18, 6}, 0.25}});
    // A single listed hour is read into both slots.
    check_steps(hourly::settings({5}),
                {{7.0, 5.0, 29.0, {5, 5}, 22.0 / 24.0}, {3.0, -19.0, 5.0, {}, 2.0 / 24.0}});
}

TEST(HourBracket, ZeroWidthBracketTakesTheLaterEnd) {
    // CYCLEHR equal to the span: hours 0 and 24 are one time of the cycle.
    const auto u = hourly::settings({0, 12, 24});
    uns::HourBracket br;
    EXPECT_EQ(drive(u, br, 0.0), (std::vector<int>{24, 0}));
    EXPECT_EQ(br.tbrk[0], br.tbrk[1]);
    EXPECT_EQ(uns::bracket_weight(br, 0.0, uns::WeightForm::quotient), 0.0);
    EXPECT_EQ(uns::bracket_weight(br, 0.0, uns::WeightForm::reciprocal), 0.0);
    // The next hour brackets normally, keeping hour 0's slot.
    EXPECT_EQ(drive(u, br, 3.0), (std::vector<int>{12}));
    EXPECT_DOUBLE_EQ(uns::bracket_weight(br, 3.0, uns::WeightForm::quotient), 0.75);
}

TEST(HourBracket, HourOfTheCycle) {
    auto u = hourly::settings({0});
    EXPECT_EQ(uns::hour_of_cycle(u, 0.0), 0.0);
    EXPECT_DOUBLE_EQ(uns::hour_of_cycle(u, 3600.0 * 25.5), 1.5);
    u.cyclehr = 12;
    EXPECT_DOUBLE_EQ(uns::hour_of_cycle(u, 3600.0 * 13.0), 1.0);
}

TEST(HourlyFileName, DigitsAndPrefix) {
    auto u = hourly::settings({5}, 24, "hourly/h");
    std::string name;
    int ierr = 0;
    uns::hourly_file_name(6, u, 5, "heat.txt  ", name, ierr);
    EXPECT_EQ(name, "hourly/h05/heat.txt");
    u.digits_hr = "3 ";
    uns::hourly_file_name(6, u, 5, "bc.dat", name, ierr);
    EXPECT_EQ(name, "hourly/h005/bc.dat");
    u.digits_hr = "6 ";
    uns::hourly_file_name(6, u, 123456, "bc.dat", name, ierr);
    EXPECT_EQ(name, "hourly/h123456/bc.dat");
    EXPECT_EQ(ierr, 0);
}

class HourlyFileNameErrors : public hourly::HourlyTest {};

TEST_F(HourlyFileNameErrors, NamesThatWouldBeCutAreRefused) {
    struct Case {
        std::string digits;
        int hour;
        std::string dir;
        Lines expected;
    };
    const std::string long_dir(296, 'd');
    const std::vector<Case> cases{
        {"2 ",
         123,
         "h",
         {" ### error : data error", " hour,digits_hr = 123 2", " the hour must fit digits_hr"}},
        {"7 ", 1, "h", {" ### error : data error", " digits_hr = 7", " it must be >= 1 and <= 6"}},
        {"0 ", 1, "h", {" ### error : data error", " digits_hr = 0", " it must be >= 1 and <= 6"}},
        {"2 ",
         1,
         long_dir,
         {" ### error : data error", " length of file name = 301", " it must be <= 300",
          " " + long_dir + "01/bc"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.digits + " " + std::to_string(c.hour));
        open_messages();
        auto u = hourly::settings({1}, 24, c.dir);
        u.digits_hr = c.digits;
        std::string name = "unchanged";
        int ierr = 0;
        uns::hourly_file_name(msg_unit, u, c.hour, "bc", name, ierr);
        EXPECT_EQ(ierr, 1);
        EXPECT_EQ(name, "unchanged");
        Lines expected = c.expected;
        expected.push_back(" (kkk_module_unstdy)(hourly_file_name)");
        EXPECT_EQ(messages(), expected);
    }
}

} // namespace
