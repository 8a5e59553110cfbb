#include "run/k3d_open_files.hpp"

#include "common/units.hpp"
#include "support/case_dir.hpp"

#include <gtest/gtest.h>

namespace {

class OpenFiles : public ::testing::Test {
protected:
    void SetUp() override {
        for (int k = 1; k <= 100; ++k) {
            iunit[k] = k;
        }
        std::string why;
        ASSERT_EQ(ut::io().open(9,
                                {(dir / "log").string(), ut::Form::formatted, ut::Status::unknown,
                                 ut::Action::readwrite},
                                why),
                  ut::OpenResult::opened);
    }
    void TearDown() override { ut::io().close_all(); }

    void open_list(const std::vector<std::string>& names) {
        std::string text;
        for (const auto& n : names) {
            text += n + "\n";
        }
        uttest::write_file(dir / "file_name", text);
        std::string why;
        ASSERT_EQ(ut::io().open(10,
                                {(dir / "file_name").string(), ut::Form::formatted, ut::Status::old,
                                 ut::Action::read},
                                why),
                  ut::OpenResult::opened);
    }
    std::vector<std::string> log() {
        ut::io().at(9).flush();
        return uttest::read_lines(dir / "log");
    }

    uttest::CaseDir dir{""};
    std::array<int, 101> iunit{};
    ut::FileTable table;
};

// A name line is cut after its 260th character; the opened file is the cut name without its
// trailing blanks.
TEST_F(OpenFiles, LongLinesAreCutAndTrailingBlanksIgnored) {
    std::vector<std::string> names;
    for (int s = 0; s < 15; ++s) {
        const std::string name = (dir / ("f" + std::to_string(s))).string();
        uttest::write_file(name, "");
        names.push_back(name + "   ");
    }
    // Slot 2 (grid): a 260-character path followed by 40 characters of comment.
    std::filesystem::path deep = dir.path();
    std::string probe = deep.string();
    while (probe.size() + 51 < 260) {
        deep /= std::string(50, 'd');
        probe = deep.string();
    }
    std::filesystem::create_directories(deep);
    const std::string grid = probe + "/" + std::string(260 - probe.size() - 1, 'g');
    ASSERT_EQ(grid.size(), 260u);
    uttest::write_file(grid, "");
    names[1] = grid + std::string(40, 'x');
    open_list(names);
    ut::k3d_open_files(table, iunit, "    ", 9);
    EXPECT_EQ(table.fnamtb[2], grid);
    EXPECT_EQ(table.fnamtb[0], (dir / "f0").string());
    EXPECT_EQ(ut::io().at(13).name(), grid);
    const auto lines = log();
    ASSERT_EQ(lines.size(), 15u);
    EXPECT_EQ(lines[1], " grid data (in)            : " + grid);
    EXPECT_EQ(ut::io().at(15).form(), ut::Form::unformatted);
    EXPECT_EQ(ut::io().at(21).form(), ut::Form::unformatted);
    EXPECT_EQ(ut::io().at(22).form(), ut::Form::formatted);
    EXPECT_FALSE(ut::io().connected(12));
}

TEST_F(OpenFiles, RadiosityVariantOpensTwelveSlotsWithItsForms) {
    std::vector<std::string> names;
    for (int s = 0; s < 12; ++s) {
        const std::string name = (dir / ("v" + std::to_string(s))).string();
        uttest::write_file(name, "");
        names.push_back(name);
    }
    open_list(names);
    ut::k3d_open_files_v1(table, iunit, "    ", 9);
    const auto lines = log();
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[10], " configuration file (in)   : " + names[10]);
    EXPECT_EQ(lines[11], " face index file (in)      : " + names[11]);
    EXPECT_EQ(ut::io().at(19).form(), ut::Form::unformatted);
    EXPECT_EQ(ut::io().at(20).form(), ut::Form::unformatted);
    EXPECT_EQ(ut::io().at(22).form(), ut::Form::unformatted);
    EXPECT_EQ(ut::io().at(23).form(), ut::Form::formatted);
    EXPECT_FALSE(ut::io().connected(24));
}

// The run's files after the table's, the list's and the run log's: the stop file, the files that
// FILE_NAME names to read (whether or not the run reads them), then the files of the switches:
// the coarse dumps (read), the term budget's files and, with the mist on, the mist's restart file,
// its new copy and its field output (written). Before the switches are known, the mist's files
// are there as files the run may write, and no file named by rule.
TEST_F(OpenFiles, TheRunsFilesHoldTheFilesNamedByRule) {
    table.list_name = "./file_name";
    for (int s = 0; s <= 15; ++s) {
        table.fnamtb[s] = "f" + std::to_string(s);
    }
    table.fnamtb[4] = "restart.in";
    ut::file_io::FileNames names;
    names.treeprop = "TreeProp.txt";
    names.radview = "radview.bin";
    names.where = {"./file_name", 17, "FILE_NAME"};
    const auto after_log = [](const std::vector<ut::NamedFile>& files) {
        std::vector<std::pair<std::string, bool>> texts;
        for (std::size_t k = 17; k < files.size(); ++k) {
            texts.emplace_back(files[k].text, files[k].written);
        }
        return texts;
    };
    using Texts = std::vector<std::pair<std::string, bool>>;
    const Texts named{{"stop file = EXIT", false},
                      {"FILE_NAME : TREEPROP = TreeProp.txt", false},
                      {"FILE_NAME : RADVIEW = radview.bin", false}};

    ut::RunFileSwitches switches;
    switches.coarse_dumps = 2;
    switches.budget_files = {{"TMPOUT", "eachtmp0000"}};
    switches.budget_where = {"cntl.dat", 38, "EACHTRM"};
    const std::vector<ut::NamedFile> files = ut::k3d_run_files(table, "    ", names, &switches);
    ASSERT_GE(files.size(), 17u);
    EXPECT_EQ(files[15].text, "file-name list = ./file_name");
    Texts expected = named;
    expected.insert(
        expected.end(),
        {{"restart/initial file (in) = restart.in (its coarse dump restart.in0000)", false},
         {"restart/initial file (in) = restart.in (its coarse dump restart.in0001)", false},
         {"EACHTRM : TMPOUT = T (its file eachtmp0000)", true}});
    EXPECT_EQ(after_log(files), expected);
    EXPECT_EQ(files[21].name, "restart.in0001");
    EXPECT_EQ(files[22].where_line, 38);

    expected = named;
    expected.insert(
        expected.end(),
        {{"FILE_NAME : MSTRSTRT = ./restart_mst_", true},
         {"FILE_NAME : MSTRSTRT = ./restart_mst_ (its new copy ./restart_mst_.new)", true},
         {"FILE_NAME : MSTOUT = ./out_mst_", true}});
    EXPECT_EQ(after_log(ut::k3d_run_files(table, "    ", names, nullptr)), expected);
}

} // namespace
