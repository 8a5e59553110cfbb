/*
 * Checks jmk_nml_errmsg0 against the status it is given. A status of zero writes nothing and sets
 * ierr 0. Any other status sets ierr 1 and writes four lines: a read error for a positive status
 * or end of file for a negative one, then the group name, the status, and the routine's own name.
 */
#include "canopy/core/jmk_nml_errmsg0.hpp"

#include "common/units.hpp"
#include "support/case_dir.hpp"

#include <gtest/gtest.h>

namespace {

TEST(JmkNmlErrmsg0, ReportsNonzeroStatusOnly) {
    uttest::CaseDir dir("");
    const std::string file = (dir / "msg").string();
    std::string why;
    ASSERT_EQ(
        ut::io().open(40, {file, ut::Form::formatted, ut::Status::unknown, ut::Action::write}, why),
        ut::OpenResult::opened);
    int ierr = -1;
    ut::jmk_nml_errmsg0(40, 0, "jmk_data", ierr);
    EXPECT_EQ(ierr, 0);
    ut::jmk_nml_errmsg0(40, 5, "jmk_radiat", ierr);
    EXPECT_EQ(ierr, 1);
    ut::jmk_nml_errmsg0(40, -1, "eachtrm", ierr);
    EXPECT_EQ(ierr, 1);
    ut::io().close(40);
    EXPECT_EQ(
        uttest::read_lines(file),
        (std::vector<std::string>{" ### error : read error", " namelist = jmk_radiat",
                                  " iostat = 5", " (jmk_nml_errmsg0)", " ### error : end of file",
                                  " namelist = eachtrm", " iostat = -1", " (jmk_nml_errmsg0)"}));
}

} // namespace
