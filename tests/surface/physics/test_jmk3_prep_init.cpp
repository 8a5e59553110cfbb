/*
 * Tests of the tree-canopy entry points in a build without the canopy. The set-up reads only the
 * CALJMK switch from the control text and refuses it when it is on or unreadable. The
 * surface-temperature handover leaves the array untouched when the canopy is off and stops the
 * program when it is on.
 */
#include "surface/physics/jmk3_module_trcnpy.hpp"

#include "surface/surface_files.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using ut::jmk_module_data::JmkData;
using uttest::Lines;

// Writes `text` as the control file of a fresh file set, runs the set-up on it and returns the
// message lines it wrote.
Lines prep_init(const std::string& text, JmkData& jmk, int& ierr) {
    uttest::SurfaceFiles f;
    f.open_control(text);
    ut::jmk3_module_trcnpy::jmk3_prep_init(jmk, f.ctl_unit, f.log_unit, f.msg_unit, -1,
                                           ut::jmk3_module_trcnpy::StepGrid{}, ierr);
    return f.messages();
}

TEST(Jmk3PrepInit, CanopyOffReadsOnlyTheSwitch) {
    // A namelist without JMK_DATA and one with the switch off must both leave the defaults: njmk
    // 0, njmkal 1 and no leaf temperatures.
    for (const char* text : {"&TSRF_DATA /\n", "&JMK_DATA CALJMK=.false. /\n"}) {
        SCOPED_TRACE(text);
        JmkData jmk;
        int ierr = -1;
        EXPECT_TRUE(prep_init(text, jmk, ierr).empty());
        EXPECT_EQ(ierr, 0);
        EXPECT_FALSE(jmk.CALJMK);
        EXPECT_EQ(jmk.njmk, 0);
        EXPECT_EQ(jmk.njmkal, 1);
        EXPECT_EQ(jmk.jmk_tleaf.size(), 0U);
    }
}

TEST(Jmk3PrepInit, CanopyOnIsRefused) {
    JmkData jmk;
    int ierr = -1;
    EXPECT_EQ(prep_init("&JMK_DATA CALJMK=T /\n", jmk, ierr),
              (Lines{"### error : data error", "caljmk = T",
                     "the tree canopy is not available in this build",
                     "(jmk3_module_trcnpy)(jmk3_prep_init)"}));
    EXPECT_EQ(ierr, 1);
}

TEST(Jmk3PrepInit, UnreadableSwitchIsReported) {
    JmkData jmk;
    int ierr = -1;
    // Only the last line is fixed, because the lines before it come from reading the bad value.
    const Lines msg = prep_init("&JMK_DATA CALJMK=7 /\n", jmk, ierr);
    EXPECT_EQ(ierr, 1);
    ASSERT_FALSE(msg.empty());
    EXPECT_EQ(msg.back(), "(jmk3_module_trcnpy)(jmk3_prep_init)");
}

TEST(Jmk3SetSrftmp, CanopyOffLeavesTheTemperatures) {
    JmkData jmk;
    ut::Array<double, 2> t({ut::Extent{1, 2}, ut::Extent{0, 3}}, 290.0);
    ut::jmk3_module_trcnpy::jmk3_set_srftmp(jmk, 2, 2, 3, t.view());
    for (const double v : t.flat()) {
        EXPECT_EQ(v, 290.0);
    }
    // With the switch on the call must exit with code 1; dup2 copies stdout onto stderr so the
    // death-test matcher sees the program-error line.
    jmk.CALJMK = true;
    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            ut::jmk3_module_trcnpy::jmk3_set_srftmp(jmk, 2, 2, 3, t.view());
        },
        ::testing::ExitedWithCode(1),
        "### program error -1- \\(jmk3_module_trcnpy\\)\\(jmk3_set_srftmp\\)");
}

} // namespace
