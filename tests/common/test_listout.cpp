/*
 * list_record puts a blank before the record, sets numbers and logicals off by blanks and joins
 * texts directly. list_real writes the shortest text that reads back to the same double, with a
 * point or an exponent so it looks real.
 */
#include "common/listout.hpp"

#include <gtest/gtest.h>

namespace {

TEST(ListRecord, TextsJoinNumbersAreSetOffByBlanks) {
    EXPECT_EQ(ut::list_record("ns(=", 3, ") > ms(=", 2, ")"), " ns(= 3 ) > ms(= 2 )");
    EXPECT_EQ(ut::list_record("namelist = ", "solid"), " namelist = solid");
    EXPECT_EQ(ut::list_record("iostat =", -1), " iostat = -1");
    EXPECT_EQ(ut::list_record(1, 2, true, false), " 1 2 T F");
    // With no items, the record is a single blank.
    EXPECT_EQ(ut::list_record(), " ");
}

TEST(ListRecord, RealsReadBackExactlyAndLookReal) {
    const struct {
        double v;
        const char* text;
    } cases[] = {{1.0, "1.0"},       {0.25, "0.25"},     {-3.5, "-3.5"},
                 {0.0, "0.0"},       {1e-12, "1.0E-12"}, {2.5e20, "2.5E+20"},
                 {300.15, "300.15"}, {0.1, "0.1"},       {123456789.0, "123456789.0"},
                 {-0.001, "-0.001"}};
    for (const auto& c : cases) {
        EXPECT_EQ(ut::list_real(c.v), c.text) << c.v;
    }
    // Shortest text that reads back to the same double.
    const double third = 1.0 / 3.0;
    EXPECT_EQ(std::stod(ut::list_real(third)), third);
}

} // namespace
