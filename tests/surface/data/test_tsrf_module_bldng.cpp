#include "surface/data/tsrf_module_bldng.hpp"

#include "surface/surface_files.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using ut::tsrf_module_bldng::Bldng;
using uttest::Lines;

Lines read_bldng(const std::string& text, Bldng& b, int& ierr) {
    uttest::SurfaceFiles f;
    f.open_control(text);
    ut::tsrf_module_bldng::read_nmlst_bldng(f.ctl_unit, f.log_unit, f.msg_unit, b, ierr);
    return f.messages();
}

TEST(TsrfModuleBldng, WithoutTheGroupTheBuildingModelIsOff) {
    Bldng b;
    int ierr = -1;
    EXPECT_TRUE(read_bldng("&TSRF_DATA /\n", b, ierr).empty());
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(b.LCBLD, 0);
    EXPECT_EQ(b.nbld, 0);
    EXPECT_EQ(b.mbld, 1);
}

// The checks in their order, the first failure reported; a case that switches the building
// model on is refused, this build not having it.
TEST(TsrfModuleBldng, ChecksAndTheRefusedBuildingModel) {
    struct Case {
        std::string group;
        Lines tail; // the lines between the data-error line and the trailer
    };
    const Case cases[] = {
        {"LCBLD=0, BETA=0.5, HTRNS=7, HEIGHT=2.8, BHRED=1, DHRED=0", {}},
        {"BETA=0, HTRNS=0", {"beta = 0.0", "it must be > 0"}},
        {"HTRNS=-1", {"htrns = -1.0", "it must be > 0"}},
        {"HEIGHT=0", {"height = 0.0", "it must be > 0"}},
        {"BHRED=1.5", {"bhred = 1.5", "it must be >= 0 and <= 1"}},
        {"DHRED=-0.5", {"dhred = -0.5", "it must be >= 0 and <= 1"}},
        {"LCBLD=1", {"lcbld = 1", "the building model is not available in this build"}},
        {"LCBLD=1, BETA=0", {"beta = 0.0", "it must be > 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        Bldng b;
        int ierr = -1;
        const Lines msg = read_bldng("&TSRF_BLDNG " + c.group + " /\n", b, ierr);
        if (c.tail.empty()) {
            EXPECT_TRUE(msg.empty());
            EXPECT_EQ(ierr, 0);
            EXPECT_EQ(b.BETA, 0.5);
            continue;
        }
        Lines expected{"### error : data error"};
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        expected.push_back("(tsrf_module_bldng)(read_nmlst_bldng)");
        EXPECT_EQ(msg, expected);
        EXPECT_EQ(ierr, 1);
    }
}

TEST(TsrfModuleBldng, ReadErrorIsReported) {
    Bldng b;
    int ierr = -1;
    EXPECT_EQ(read_bldng("&TSRF_BLDNG LCBLD=x /\n", b, ierr),
              (Lines{"### error : read error", "namelist = tsrf_bldng", "iostat = 1",
                     "(k3d_nml_errmsg0)", "(tsrf_module_bldng)(read_nmlst_bldng)"}));
    EXPECT_EQ(ierr, 1);
}

} // namespace
