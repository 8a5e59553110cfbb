// The tree table of the TreeData file and the tree properties of the TreeProp file.
#include "canopy/trees/jmk3_module_treedat.hpp"
#include "canopy/trees/tsrf_module_treeprp.hpp"

#include "surface/surface_files.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <unistd.h>

namespace {

using ut::Array;
using ut::Extent;
using uttest::Lines;
namespace td = ut::jmk3_module_treedat;
namespace tp = ut::tsrf_module_treeprp;

// Tree patches naming the given tree ids, and a ground patch.
ut::tsrf_module_patch::PatchTable patches_of(const std::vector<int>& ids) {
    ut::tsrf_module_patch::PatchTable p;
    // One row per id plus a ground row that always comes last, so for ids {5, 3, 3} mpatch is 4
    // and row 4 is the ground.
    p.mpatch = p.npatch = static_cast<int>(ids.size()) + 1;
    const Extent rows{1, p.mpatch};
    // Every row starts as type 2, the tree-patch type; only the ground row is then set to type 3.
    p.type.resize({rows}, 2);
    p.ptch_owner.resize({rows}, 0);
    p.type(p.mpatch) = 3;
    p.ptch_owner(p.mpatch) = 4; // a ground patch's owner key is no tree id
    for (std::size_t n = 0; n < ids.size(); ++n) {
        // Row n + 1 is owned by ids[n], and repeated ids are kept, so two patches can name the
        // same tree.
        p.ptch_owner(static_cast<int>(n) + 1) = ids[n];
    }
    return p;
}

// Each test reads its TreeData text through unit 40 into one table, so a test can read several
// periods into the same table and the same jmk.
class TreeTable : public ::testing::Test, public uttest::SurfaceFiles {
protected:
    static constexpr int unit = 40;
    td::TreeData table;
    ut::jmk_module_data::JmkData jmk;

    int read(const std::string& text, const std::vector<int>& ids) {
        // The unit is closed first so that a second read in the same test reopens it on the new
        // text.
        ut::io().close(unit);
        open_text(unit, "TreeData", text);
        // ierr starts at -1, so a read that never sets it cannot pass as 0.
        int ierr = -1;
        td::read_treedat(table, jmk, patches_of(ids), msg_unit, unit, ierr);
        return ierr;
    }
};

TEST_F(TreeTable, FiveValueLinesTakeTheDefaultFactorAndKind) {
    // The header line and the blank line are skipped, leaving two trees even though the patches
    // name tree 3 twice.
    ASSERT_EQ(read("id lad a b c\n3 2.5 1 2 3\n\n5 1.5 4 5 6 9 9\n", {5, 3, 3}), 0);
    ASSERT_EQ(table.ntree, 2);
    EXPECT_EQ(table.ntreedm, 2);
    EXPECT_EQ(table.TreeID(1), 3);
    EXPECT_EQ(table.TreeID(2), 5);
    EXPECT_EQ(table.lad(2), 1.5);
    // abc0 is indexed (component, tree), so (3, 2) is the c of the second tree, 6.
    EXPECT_EQ(table.abc0(3, 2), 6.0);
    EXPECT_EQ(table.afact(1), 1.0);
    EXPECT_EQ(table.TreeCD(1), 0);
    // The range holds the smallest and the largest TreeID read.
    EXPECT_EQ(table.treeid_range, (std::array<int, 2>{3, 5}));
}

TEST_F(TreeTable, HeaderAloneGivesNoTree) {
    ASSERT_EQ(read("id lad a b c\n", {}), 0);
    EXPECT_EQ(table.ntree, 0);
    // With no tree the table is still sized for one, while ntree stays 0.
    EXPECT_EQ(table.ntreedm, 1);
    int ierr = 0;
    // A canopy built for zero trees takes the empty table without a message and leaves lad at
    // zero.
    ut::jmk_module_data::jmk3_cnstrctr(jmk, msg_unit, 0, ierr);
    td::set_treedata(table, jmk);
    EXPECT_EQ(jmk.jmk_lad(1), 0.0);
    EXPECT_TRUE(messages().empty());
}

// The file of a new period must hold the same trees in the same order; their values follow it.
TEST_F(TreeTable, LaterFilesKeepTheTrees) {
    ASSERT_EQ(read("id lad a b c\n3 2.5 1 2 3\n5 1.5 4 5 6\n", {3, 5}), 0);
    int ierr = 0;
    ut::jmk_module_data::jmk3_cnstrctr(jmk, msg_unit, table.ntree, ierr);
    td::set_treedata(table, jmk);
    EXPECT_EQ(jmk.jmk_lad(1), 2.5);
    // A new period with the same ids in the same order is accepted, and set_treedata copies its
    // new lad, 2.5 becoming 0.5.
    ASSERT_EQ(read("id lad a b c\n3 0.5 1 2 3\n5 1.5 4 5 6\n", {3, 5}), 0);
    td::set_treedata(table, jmk);
    EXPECT_EQ(jmk.jmk_lad(1), 0.5);
    // Each text breaks the period rule: the order is swapped, tree 5 is left out, or there is no
    // tree at all.
    for (const char* text : {"id lad a b c\n5 1.5 4 5 6\n3 0.5 1 2 3\n",
                             "id lad a b c\n3 1 1 1 1\n", "id lad a b c\n"}) {
        SCOPED_TRACE(text);
        // The report is replaced before each text so that it holds only that text's two lines.
        ut::io().open_or_stop(msg_unit, {(dir / "msg").string(), ut::Form::formatted,
                                         ut::Status::replace, ut::Action::write});
        EXPECT_EQ(read(text, {3, 5}), 1);
        EXPECT_EQ(messages(), (Lines{"### error : invalid multi-day data",
                                     "(jmk3_module_treedat)(read_treedat)"}));
    }
}

TEST_F(TreeTable, CanopyWithTreesNeedsTreeData) {
    // A nonzero njmk marks a canopy with trees, so a file without the patches' tree 3 is an error
    // rather than an empty table.
    jmk.njmk = 2;
    EXPECT_EQ(read("id lad a b c\n8 1 1 1 1\n", {3}), 1);
    // without_dir drops the directory from the reported file name, which changes from run to run.
    EXPECT_EQ(uttest::without_dir(messages(), dir),
              (Lines{"file \"TreeData\": no line of a tree of the tree patches",
                     "### error : lack of TreeData", "(jmk3_module_treedat)(read_treedat)"}));
}

TEST_F(TreeTable, CanopyOfAnotherSizeStops) {
    ASSERT_EQ(read("id lad a b c\n3 2.5 1 2 3\n", {3}), 0);
    // The table holds one tree, while njmk says two.
    jmk.njmk = 2;
    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            td::set_treedata(table, jmk);
        },
        ::testing::ExitedWithCode(1), "### program error -1- \\(jmk3_module_treedat\\)");
}

class TreePropTable : public ::testing::Test, public uttest::SurfaceFiles {
protected:
    tp::TreeProp table;
    ut::file_io::FileIo fio;

    int read(const std::string& text) {
        // The report is closed and replaced before every read so each read's messages start fresh.
        ut::io().close(msg_unit);
        fresh_msg();
        std::string name;
        // Empty text passes an empty name, the case of a run with no TreeProp file.
        if (!text.empty()) {
            uttest::write_file(dir / "TreeProp", text);
            name = (dir / "TreeProp").string();
        }
        fio.msg_unit = msg_unit;
        int ierr = -1;
        tp::read_treeprp(table, fio, name, msg_unit, ierr);
        return ierr;
    }
    void fresh_msg() {
        ut::io().open_or_stop(msg_unit, {(dir / "msg").string(), ut::Form::formatted,
                                         ut::Status::replace, ut::Action::write});
    }
};

// A tree table of the given codes and leaf-area factors, for the check against the TreeProp
// table.
ut::jmk3_module_treedat::TreeData trees(const Array<int, 1>& code, const Array<double, 1>& afact) {
    ut::jmk3_module_treedat::TreeData td;
    // The codes are indexed from 1, so their upper bound is the tree count; every TreeID is 1
    // because only codes and factors are checked.
    td.ntree = code.ubound(0);
    td.TreeID = Array<int, 1>({Extent{1, td.ntree}}, 1);
    td.TreeCD = code;
    td.afact = afact;
    return td;
}

// Trees without a record take the leaf optics of the canopy's defaults and are crown boxes.
TEST_F(TreePropTable, DefaultsWithoutATable) {
    // A missing file and a file of only a header both give an empty table.
    for (const char* text : {"", "TreeCD thinlyr ...\n"}) {
        SCOPED_TRACE(text);
        // The table is reset so that the second pass does not start from the first pass's state.
        table = {};
        ASSERT_EQ(read(text), 0);
        EXPECT_EQ(table.ntreeprp, 0);
        Array<int, 1> code({Extent{1, 1}}, 3);
        Array<double, 1> afact({Extent{1, 1}}, 0.4);
        int ierr = -1;
        // Code 3 has no record, and with an empty table it is accepted with a factor of 0.4.
        tp::trp_check_treedat(table, msg_unit, trees(code, afact), ierr);
        EXPECT_EQ(ierr, 0);
        Array<double, 2> abc0({Extent{1, 3}, Extent{1, 1}}, 2.0);
        abc0(3, 1) = 0.5;
        Array<double, 1> lad({Extent{1, 1}}, 2.0);
        Array<double, 2> area({Extent{1, 3}, Extent{1, 1}}, 0.0);
        Array<double, 1> coef({Extent{1, 1}}), ratio({Extent{1, 1}});
        const double expect_ratio[3] = {0.1 / 0.9, 0.5 / 0.6, 0.1};
        const double expect_coef[3] = {0.45, 0.3, 0.5};
        for (int band = 1; band <= 3; ++band) {
            tp::treeprp_get_optics(table, 1, band, abc0.cview(), lad.cview(), code.cview(),
                                   area.view(), coef.view(), ratio.view());
            EXPECT_NEAR(ratio(1), expect_ratio[band - 1], 1e-15) << band;
            // The coefficient scales with lad: each band's value times lad 2.
            EXPECT_NEAR(coef(1), expect_coef[band - 1] * 2.0, 1e-15) << band;
        }
        EXPECT_EQ(area(1, 1), 1.0);
        // These equal b × c = 2 × 0.5 and a × b = 2 × 2 from abc0.
        EXPECT_EQ(area(3, 1), 4.0);
        Array<double, 1> beta({Extent{1, 2}}, 0.0);
        tp::treeprp_get_value(table, 1, code.cview(), beta.view());
        EXPECT_EQ(beta(1), -1.0);
        EXPECT_EQ(beta(2), -1.0);
        Array<int, 1> flag({Extent{1, 2}}, 0);
        tp::treeprp_get_flag(table, 1, code.cview(), flag.view());
        EXPECT_EQ(flag(1), 1);
        EXPECT_EQ(flag(2), 1);
    }
}

// Kinds 1 (crown box, no interception in band 2, a negative beta that the crown box drops) and
// 2 (thin layer, opaque in band 1, all it intercepts scattered in band 2).
TEST_F(TreePropTable, RecordsOfBothKinds) {
    // The first line is a header and is skipped; the columns follow the TreeProp header in
    // tree_case.hpp, with thinlyr second.
    ASSERT_EQ(read("header\n1 0 0.1 1.0 0.0 0.1 0.0 0.1 0.0 0.0 0.9 -2\n"
                   "2 7 0.0 0.4 0.0 0.1 0.6 0.1 0.0 0.0 0.3 0.25\n"),
              0);
    EXPECT_EQ(table.ntreeprp, 2);
    // The crown box's beta of -2 is stored as -1.
    EXPECT_EQ(table.treeprp_tab[0].beta, -1.0);
    Array<int, 1> code({Extent{1, 2}}, 1);
    code(2) = 2;
    Array<double, 2> abc0({Extent{1, 3}, Extent{1, 2}}, 1.0);
    Array<double, 1> lad({Extent{1, 2}}, 1.0);
    Array<double, 2> area({Extent{1, 3}, Extent{1, 2}}, 0.0);
    Array<double, 1> coef({Extent{1, 2}}), ratio({Extent{1, 2}});
    tp::treeprp_get_optics(table, 2, 1, abc0.cview(), lad.cview(), code.cview(), area.view(),
                           coef.view(), ratio.view());
    // Band 1 transmittance of the thin layer is 0, and the result matches a transmittance of 1e-10
    // with lad 1.
    EXPECT_NEAR(coef(2), -std::log(1e-10), 1e-12); // opaque layer: 23.03 lad
    tp::treeprp_get_optics(table, 2, 2, abc0.cview(), lad.cview(), code.cview(), area.view(),
                           coef.view(), ratio.view());
    EXPECT_EQ(coef(1), 0.0); // transmittance 1: nothing intercepted
    EXPECT_EQ(ratio(1), 0.0);
    EXPECT_EQ(ratio(2), 1.0); // 0.4 + 0.6 = 1: all intercepted light is scattered
    Array<double, 1> beta({Extent{1, 2}});
    tp::treeprp_get_value(table, 2, code.cview(), beta.view());
    EXPECT_EQ(beta(1), -1.0);
    // Only the thin layer keeps its own beta, 0.25.
    EXPECT_EQ(beta(2), 0.25);
    Array<int, 1> flag({Extent{1, 2}});
    tp::treeprp_get_flag(table, 2, code.cview(), flag.view());
    // The flag is 1 for the crown box and 0 for the thin layer, as both default trees read 1.
    EXPECT_EQ(flag(1), 1);
    EXPECT_EQ(flag(2), 0);

    // With a table every code needs its record, and a crown box the leaf-area factor 1; a thin
    // layer takes any factor.
    Array<double, 1> afact({Extent{1, 2}}, 1.0);
    afact(2) = 0.3;
    int ierr = -1;
    tp::trp_check_treedat(table, msg_unit, trees(code, afact), ierr);
    EXPECT_EQ(ierr, 0);
}

// A name that names a directory is no TreeProp file: the report names it without its trailing
// blanks.
TEST_F(TreePropTable, DirectoryIsNoFile) {
    std::filesystem::create_directory(dir / "adir");
    int ierr = -1;
    // The trailing blanks are part of the name passed in and do not appear in the report.
    tp::read_treeprp(table, fio, (dir / "adir").string() + "    ", msg_unit, ierr);
    EXPECT_EQ(ierr, 1);
    // The report is closed so its lines are on disk before they are read back.
    ut::io().close(msg_unit);
    EXPECT_EQ(uttest::read_lines(dir / "msg"),
              (Lines{" ### error : not exist TreeProp file = " + (dir / "adir").string(),
                     " (tsrf_module_treeprp)(read_treeprp)"}));
}

} // namespace
