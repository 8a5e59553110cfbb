// End-to-end tests of the tree canopy in urbantherm-surface on the sample case examples/surface:
// its set-up refusing tree patches that the crowns cannot exchange radiation through.
#include "support/case_dir.hpp"
#include "surface/surface_files.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

using uttest::CaseDir;
using uttest::Lines;

const std::string surface_exe = UT_SURFACE_EXE_PATH;

// Appends `text` to the file.
void append(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::app) << text;
}

// Tree 2 of the sample is a thin layer (2 x 2 x 0.3 m) with tree patches on its bottom and top.
// Patches added on its upper x and upper y faces, with their groups, view factors and sun rows,
// are refused at set-up: the layer passes radiation along z only and would absorb what reaches
// those faces without giving anything back. The report names the tree, the face and the line of
// the face's patch.
TEST(TreesSampleCase, ThinLayerWithPatchesOnItsSideFacesIsRefused) {
    CaseDir dir("surface");
    append(dir / "TreePatch.txt", "7 217 1 3 1 0.6 1 0 0 2 2 2\n"
                                  "8 218 1 3 1 0.6 0 1 0 2 4 2\n");
    append(dir / "PatchIndex.txt", "0 217 217\n0 218 218\n");
    append(dir / "FormFactor.txt", "0 217 0 0 0.5\n0 218 0 0 0.5\n");
    Lines sun;
    for (const std::string& l : uttest::read_lines(dir / "Sun.txt")) {
        sun.push_back(l);
        // Every hour's block holds a row of each patch: the new ones copy the top's row.
        if (const auto at = l.find(" 216 "); at != std::string::npos) {
            for (const char* pid : {" 217 ", " 218 "}) {
                sun.push_back(l.substr(0, at) + pid + l.substr(at + 5));
            }
        }
    }
    std::string text;
    for (const std::string& l : sun) {
        text += l + "\n";
    }
    uttest::write_file(dir / "Sun.txt", text);

    const uttest::RunResult r = dir.run(surface_exe);
    EXPECT_EQ(r.status, 231) << r.err;
    EXPECT_NE(r.out.find("### abnormaly terminated"), std::string::npos);
    uttest::expect_report_at_end(uttest::squeeze(uttest::read_lines(dir / "log")),
                                 {"### data error in TreePatch data",
                                  "a thin layer takes TreePatch on its two broad faces only",
                                  "treeID,pos= 2 2", "line no. in TreePatch data = 8",
                                  "file = TreePatch.txt", "(jmk3_module_strct)(make_ijkrange)",
                                  "(jmk3_module_strct)(make_strct)", "(jmk3_prep_init)",
                                  "(tsrf_main01)", "(tsrf_main00)", "### abnormaly terminated"},
                                 "thin layer with side patches");
    // The set-up ends before the first step.
    EXPECT_TRUE(uttest::lines_starting(uttest::read_lines(dir / "log"), "iter=").empty());
}

} // namespace
