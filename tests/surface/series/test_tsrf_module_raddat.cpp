/*
 * Exercises the reader of radiation exchange data. inputdata takes the TSRF_RADDAT group from the
 * control unit into a Raddat. The ViewFactorFiles fixture's read feeds PatchIndex, PgidPrd and
 * FormFactor texts through the readers, returns the error flag and leaves groups, pairs and sky
 * factors in rd. Each test sets the patch list with set_patches before read, because PatchIndex
 * lines are matched against those patches. Passing cases check the numbering of groups, pairs and
 * sky factors; failing cases check that read returns 1 and what the message unit ends with. pd
 * gives the rank and process count for the multi-process cases.
 */
#include "surface/series/tsrf_module_raddat.hpp"

#include "surface/series/viewfactor_files.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using uttest::expect_report_at_end;
using uttest::FormLine;
using uttest::Lines;
using uttest::PatchSpec;
using uttest::ViewFactorFiles;
namespace r = ut::tsrf_module_raddat;

// A PgidPrd text holding only its header line, so the reader finds no pair;
// EmptyPgidPrdFileHoldsNoPair checks that this leaves npgidprd at 0.
const std::string no_pairs = "PgID PgID\n";

// Joins the gtest fixture with the file helpers, whose rd, pd, dir and units the tests use
// directly.
class Raddat : public ::testing::Test, public ViewFactorFiles {};

TEST_F(Raddat, AbsentGroupKeepsTheExchangeOffWithoutEcho) {
    // The control file holds another group only, so the exchange stays off, LOPREF and LVFSKY keep
    // their default of 1, and nothing is written to the log.
    open_control("&TSRF_DATA /\n");
    // ierr starts at 1 so the test shows that inputdata clears it on success.
    int ierr = 1;
    r::inputdata(ctl_unit, log_unit, msg_unit, rd, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_FALSE(r::exchange_on(rd));
    EXPECT_EQ(rd.LOPREF, 1);
    EXPECT_EQ(rd.LVFSKY, 1);
    EXPECT_TRUE(log().empty());
}

TEST_F(Raddat, GroupSwitchesTheExchangeOnAndIsEchoed) {
    // With LCRADL=1 and LCRADS=0 exchange_on reports true; each value is kept as given, and the
    // group is echoed to the log.
    open_control("&TSRF_RADDAT LCRADL=1, LCRADS=0, LOPREF=3, LVFSKY=0 /\n");
    int ierr = 1;
    r::inputdata(ctl_unit, log_unit, msg_unit, rd, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_TRUE(r::exchange_on(rd));
    EXPECT_EQ(rd.LCRADL, 1);
    EXPECT_EQ(rd.LCRADS, 0);
    EXPECT_EQ(rd.LOPREF, 3);
    EXPECT_EQ(rd.LVFSKY, 0);
    EXPECT_FALSE(log().empty());
}

// PgIDs 7, 3 and 12 become groups 2, 1 and 3; sky lines give the sky factors, other lines the
// pairs (a repeated line twice), a factor a hair above 1 is taken as 1.
TEST_F(Raddat, ReadersNumberTheGroupsAndKeepEveryPair) {
    // Patches 101 to 104 are m = 1..4, and PatchIndex lists them out of order: 101 has PgID 7, 102
    // has 3, 103 has 12 and 104 has 7. Groups are numbered by ascending PgID, so 3 is group 1, 7
    // is group 2 and 12 is group 3, giving ptch_pg 2, 1, 3, 2.
    set_patches({{101}, {102}, {103}, {104}});
    const std::string index = uttest::patch_index_text({{104, 7}, {102, 3}, {103, 12}, {101, 7}});
    const std::string form = uttest::form_factor_text({{7, 3, 0.2},
                                                       {7, 3, 0.2},
                                                       {7, 12, 0.1},
                                                       {7, 0, 0.4},
                                                       {3, 7, 0.5},
                                                       {3, 0, 0.5},
                                                       {12, 0, 1.00005}});
    // PgidPrd holds "7 12" and "12, 3" after its header, so a comma also separates values; each
    // line becomes a column of pgidprd in group numbers: (2, 3) and (3, 1).
    ASSERT_EQ(read(index, "PgID PgID\n7 12\n12, 3\n", form), 0);
    EXPECT_EQ(rd.npg, 3);
    EXPECT_EQ(rd.npg_ext, 3);
    const std::vector<int> groups{2, 1, 3, 2};
    for (int m = 1; m <= 4; ++m) {
        EXPECT_EQ(rd.ptch_pg(m), groups[static_cast<std::size_t>(m - 1)]) << m;
    }
    ASSERT_EQ(rd.npgidprd, 2);
    EXPECT_EQ(rd.pgidprd(1, 1), 2);
    EXPECT_EQ(rd.pgidprd(2, 1), 3);
    EXPECT_EQ(rd.pgidprd(1, 2), 3);
    EXPECT_EQ(rd.pgidprd(2, 2), 1);

    // All seven FormFactor lines count in vf_nline, but only the four whose destination is not 0
    // become pairs, with the repeated 7-to-3 line kept twice: (7,3) gives (2,1), (7,12) gives
    // (2,3) and (3,7) gives (1,2).
    EXPECT_EQ(rd.vf_nline, 7);
    ASSERT_EQ(rd.vf_npair, 4);
    const std::vector<std::array<int, 2>> pairs{{2, 1}, {2, 1}, {2, 3}, {1, 2}};
    const std::vector<float> values{0.2f, 0.2f, 0.1f, 0.5f};
    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(rd.vf_pair(1, k), pairs[static_cast<std::size_t>(k - 1)][0]) << k;
        EXPECT_EQ(rd.vf_pair(2, k), pairs[static_cast<std::size_t>(k - 1)][1]) << k;
        EXPECT_EQ(rd.vf_val(k), values[static_cast<std::size_t>(k - 1)]) << k;
    }
    // Sky factors are per patch through its group: patches 1 and 4 share PgID 7 and so 0.4, and
    // patch 3 takes the 1.00005 of PgID 12 as 1.0.
    const std::vector<double> sky{0.4, 0.5, 1.0, 0.4};
    for (int m = 1; m <= 4; ++m) {
        EXPECT_EQ(wsky(m), sky[static_cast<std::size_t>(m - 1)]) << m;
        // Each patch starts with a long-wave radiosity of 405.0, and with zero short-wave
        // radiosity and SunTrn.
        EXPECT_EQ(rd.lw_radiosity(m), 405.0);
        EXPECT_EQ(rd.sw_radiosity(m), 0.0);
        EXPECT_EQ(rd.SunTrn(m), 0.0);
    }
    for (int g = 1; g <= 3; ++g) {
        EXPECT_EQ(rd.pg_vfcor(g), 1.0);
    }
    // Every group has its sky line: no warning.
    EXPECT_TRUE(messages().empty());
}

// With LVFSKY = 0 the sky factor is the complement of the view factors, within [0, 1]; a sum
// up to 1.01 is accepted.
TEST_F(Raddat, SkyFactorAsTheComplementOfTheViewFactors) {
    // Group 10 sees 20 on two lines of f1 and f2, and group 20 sees 10 at 0.5.
    struct Case {
        double f1, f2, sky;
        bool accepted;
    };
    // A sum of 0.8 gives a sky factor of 0.2; 1.005 lies under 1.01, so it is accepted with its
    // complement clipped to 0; 1.03125 is refused.
    const std::vector<Case> cases{
        {0.5, 0.3, 0.2, true}, {0.5, 0.505, 0.0, true}, {0.5, 0.53125, 0.0, false}};
    int n = 0;
    for (const Case& c : cases) {
        // Each case starts from a fresh Raddat with LVFSKY = 0, because read fills rd.
        rd = r::Raddat{};
        rd.LVFSKY = 0;
        set_patches({{1}, {2}});
        const std::string form =
            uttest::form_factor_text({{10, 20, c.f1}, {10, 20, c.f2}, {20, 10, 0.5}});
        const int ierr =
            read(uttest::patch_index_text({{1, 10}, {2, 20}}), no_pairs, form, std::to_string(++n));
        EXPECT_EQ(ierr == 0, c.accepted) << c.f1 + c.f2;
        if (c.accepted) {
            EXPECT_NEAR(wsky(1), c.sky, 1e-12) << c.f1 + c.f2;
            // Group 20's complement: 1 - 0.5.
            EXPECT_NEAR(wsky(2), 0.5, 1e-12);
        }
    }
    const Lines msg = messages();
    ASSERT_GE(msg.size(), 4u);
    // The report of the refused third case ends the messages, with its sum third and its limit
    // second from the end.
    EXPECT_EQ(msg[msg.size() - 3], "sum of view factor = 1.03125");
    EXPECT_EQ(msg[msg.size() - 2], "it must be < 1.01");
}

// Only the first npatch lines of PatchIndex are read; a group that no line names as source is
// warned of by its own PgID, and keeps a sky factor of 0. A line before the warning names the
// file (no line of it concerns the group).
TEST_F(Raddat, LinesAfterThePatchesAreNotReadAndAGroupWithoutSkyLineIsWarned) {
    set_patches({{1}, {2}});
    // Patch 1 is PID 1 with PgID 10 and patch 2 is PID 2 with PgID 30; the third line (PID 99,
    // PgID 40) lies past the two patches and is never read, so npg is 2.
    const std::string index = "rank PID PgID\n0 2 30\n0 1 10\n0 99 40\n";
    // PgID 10 sees 30 and has a sky line, while 30 has no line at all, so the warning names the
    // file without a line.
    ASSERT_EQ(read(index, no_pairs, uttest::form_factor_text({{10, 30, 0.5}, {10, 0, 0.5}})), 0);
    EXPECT_EQ(rd.npg, 2);
    EXPECT_EQ(wsky(1), 0.5);
    EXPECT_EQ(wsky(2), 0.0);
    EXPECT_EQ(messages(), (Lines{"file \"" + (dir / "FormFactor").string() +
                                     "\": SrcPgID 30 has no line: its sky factor is 0",
                                 "%%% warning : data error", "SrcPgID of FormFactor data = 30",
                                 "it does not have view factor of sky"}));
}

// A group with view factors but without a sky line: the line before the warning names its
// first line and what its view factors add up to.
TEST_F(Raddat, WarningOfAMissingSkyLineNamesTheGroupsFirstLine) {
    set_patches({{1}, {2}});
    const std::string index = "rank PID PgID\n0 2 30\n0 1 10\n";
    ASSERT_EQ(read(index, no_pairs,
                   uttest::form_factor_text({{10, 30, 0.5}, {10, 0, 0.5}, {30, 10, 0.25}})),
              0);
    EXPECT_EQ(wsky(2), 0.0);
    EXPECT_EQ(messages(),
              (Lines{"file \"" + (dir / "FormFactor").string() +
                         "\" line 4: SrcPgID 30 has no line with DstPgID 0 (the sky): its sky "
                         "factor is 0, its view factors add up to 0.25000",
                     "%%% warning : data error", "SrcPgID of FormFactor data = 30",
                     "it does not have view factor of sky"}));
}

TEST_F(Raddat, EmptyPgidPrdFileHoldsNoPair) {
    set_patches({{1}});
    ASSERT_EQ(
        read(uttest::patch_index_text({{1, 4}}), no_pairs, uttest::form_factor_text({{4, 0, 1.0}})),
        0);
    EXPECT_EQ(rd.npgidprd, 0);
    EXPECT_EQ(rd.vf_npair, 0);
}

// One refused input: the three file texts, the LVFSKY to set, and the message lines expected at
// the end of the report, where "{n}" marks the case number in file names.
struct ErrorCase {
    const char* what;
    std::string index;
    std::string prd;
    std::string form;
    int lvfsky;
    Lines report;
};

// Three patches with PgIDs 10, 20 and 30, and a FormFactor text that passes with them, so each
// case spoils one file only.
const std::string index3 = uttest::patch_index_text({{1, 10}, {2, 20}, {3, 30}});
const std::string form3 =
    uttest::form_factor_text({{10, 20, 0.5}, {10, 0, 0.5}, {20, 0, 1.0}, {30, 0, 1.0}});
// Last line of each reader's report, naming the routine that refused.
const char* const trailer_lf2fr = "(tsrf_module_raddat)(read_lf2fr)";
const char* const trailer_prd = "(tsrf_module_raddat)(read_pgidprd)";
const char* const trailer_vf = "(tsrf_module_raddat)(read_viewfactor)";
const char* const data_error = "### error : data error";

// Every refusal of a value of the files is named first with the file and the line.
TEST_F(Raddat, EveryReaderReportsItsErrors) {
    const std::vector<ErrorCase> cases{
        {"PgID 0",
         uttest::patch_index_text({{1, 10}, {2, 0}, {3, 30}}),
         no_pairs,
         form3,
         1,
         {"file \"PatchIndex{n}\" line 3: PID 2 : PgID = 0", data_error,
          "PgID in PatchIndex data = 0", "it must be != 0", trailer_lf2fr}},
        {"patch named twice",
         uttest::patch_index_text({{1, 10}, {2, 20}, {1, 30}}),
         no_pairs,
         form3,
         1,
         {"file \"PatchIndex{n}\" line 4: PID 1 given before in file \"PatchIndex{n}\" line 2",
          data_error, "PID in PatchIndex data = 1",
          "it is specified redundantly in line no. n1 & n2", "n1,n2 = 1 3", trailer_lf2fr}},
        {"patch not named",
         uttest::patch_index_text({{1, 10}, {2, 20}, {7, 30}}),
         no_pairs,
         form3,
         1,
         {"file \"Patch\" line 4: PID 3 has no line in file \"PatchIndex{n}\"", data_error,
          "PID in Patch data = 3", "it is not defined in PatchIndex data", trailer_lf2fr}},
        {"PatchIndex too short",
         "rank PID PgID\n0 1 10\n0 2 20\n",
         no_pairs,
         form3,
         1,
         // The missing line is the one after the last.
         {data_error, "line no. in PatchIndex data = 4", "file = *",
          "it cannot be read : the file ends before it", trailer_lf2fr}},
        {"PatchIndex value",
         "rank PID PgID\n0 1 10\n0 2 x\n0 3 30\n",
         no_pairs,
         form3,
         1,
         {data_error, "line no. in PatchIndex data = 3", "file = *", "it cannot be read : *",
          trailer_lf2fr}},
        {"PgidPrd PgID outside the range",
         index3,
         "a b\n10 20\n20 31\n",
         form3,
         1,
         {"file \"PgidPrd{n}\" line 3: PgID 31 is no group of the PatchIndex data", data_error,
          "PgID in PgidPrd data = 31", "it is not defined in PatchIndex data", trailer_prd}},
        {"PgidPrd PgID without group",
         index3,
         "a b\n15 40\n",
         form3,
         1,
         {"file \"PgidPrd{n}\" line 2: PgID 40 is no group of the PatchIndex data", data_error,
          "PgID in PgidPrd data = 40", "it is not defined in PatchIndex data", trailer_prd}},
        {"PgidPrd first without group",
         index3,
         "a b\n15 20\n",
         form3,
         1,
         {"file \"PgidPrd{n}\" line 2: PgID 15 is no group of the PatchIndex data", data_error,
          "PgID in PgidPrd data = 15", "it is not defined in PatchIndex data", trailer_prd}},
        {"PgidPrd short line",
         index3,
         "a b\n10\n",
         form3,
         1,
         {data_error, "line no. in PgidPrd data = 2", "file = *",
          "it cannot be read : it holds fewer than 2 values", trailer_prd}},
        {"no FormFactor line",
         index3,
         no_pairs,
         "header\n",
         1,
         {"file \"FormFactor{n}\": no view-factor line", data_error, "lack of FormFactor data",
          trailer_vf}},
        {"FormFct above 1.0001",
         index3,
         no_pairs,
         uttest::form_factor_text({{10, 20, 1.0002}}),
         1,
         {"file \"FormFactor{n}\" line 2: FormFct = 1.0002", data_error, "FormFct = 1.0002",
          "it must be >= 0 and <= 1", trailer_vf}},
        {"FormFct below 0",
         index3,
         no_pairs,
         uttest::form_factor_text({{10, 20, -0.25}}),
         1,
         {"file \"FormFactor{n}\" line 2: FormFct = -0.25", data_error, "FormFct = -0.25",
          "it must be >= 0 and <= 1", trailer_vf}},
        {"source without group",
         index3,
         no_pairs,
         uttest::form_factor_text({{11, 20, 0.5}}),
         1,
         {"file \"FormFactor{n}\" line 2: SrcPgID 11 is no group of the PatchIndex data",
          data_error, "SrcPgID of FormFactor data = 11", "it is not defined in PatchIndex data",
          trailer_vf}},
        {"destination without group",
         index3,
         no_pairs,
         uttest::form_factor_text({{10, 20, 0.5}, {10, 25, 0.5}}),
         1,
         {"file \"FormFactor{n}\" line 3: DstPgID 25 is no group of the PatchIndex data",
          data_error, "DstPgID of FormFactor data = 25", "it is not defined in PatchIndex data",
          trailer_vf}},
        {"second sky line",
         index3,
         no_pairs,
         uttest::form_factor_text({{10, 0, 0.5}, {20, 0, 0.5}, {10, 0, 0.5}}),
         1,
         {"file \"FormFactor{n}\" line 4: SrcPgID 10 : a second sky line, the first in file "
          "\"FormFactor{n}\" line 2",
          data_error, "SrcPgID of FormFactor data = 10",
          "it is specified redundantly in line no. n1 & n2", "n1,n2 = 1 3", trailer_vf}},
        {"sky line with LVFSKY = 0",
         index3,
         no_pairs,
         form3,
         0,
         {"file \"FormFactor{n}\" line 3: SrcPgID 10 : a sky line, where LVFSKY = 0 takes the sky "
          "factor from the others",
          data_error, "SrcPgID of FormFactor data = 10", "it has view factor of sky", trailer_vf}},
        {"view and sky above 1.01",
         index3,
         no_pairs,
         uttest::form_factor_text({{10, 20, 0.5}, {10, 30, 0.5}, {10, 0, 0.25}}),
         1,
         {"file \"FormFactor{n}\" line 2: SrcPgID 10 : its view factors add up to 1.25", data_error,
          "SrcPgID of FormFactor data = 10", "sum of view factor = 1.25", "it must be < 1.01",
          trailer_vf}},
        {"FormFactor value",
         index3,
         no_pairs,
         "h\n0 10 0 20 0.5\n0 10 0 20 half\n",
         1,
         {data_error, "line no. in FormFactor data = 3", "file = *", "it cannot be read : *",
          trailer_vf}},
    };
    // n numbers the cases from 1 and is passed to read as the suffix of the file names.
    int n = 0;
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Messages start anew for each case, so only this case's report is checked.
        fresh_messages();
        rd = r::Raddat{};
        rd.LVFSKY = c.lvfsky;
        set_patches({{1}, {2}, {3}});
        EXPECT_EQ(read(c.index, c.prd, c.form, std::to_string(++n)), 1);
        // The where lines name the files of this case: "{n}" stands for its number.
        Lines report = c.report;
        for (std::string& line : report) {
            // Each "{n}" is replaced by the case number; the search restarts from the beginning
            // and ends once none is left.
            for (std::size_t p = line.find("{n}"); p != std::string::npos; p = line.find("{n}")) {
                line.replace(p, 3, std::to_string(n));
            }
        }
        // without_dir strips the directory from the messages, so the expected lines can hold bare
        // file names.
        expect_report_at_end(uttest::without_dir(messages(), dir), report, c.what);
    }
}

// The refusal names the file, the group's line and the value first.
TEST_F(Raddat, LopRefMustBePositive) {
    open_control("&TSRF_DATA /\n&TSRF_RADDAT LCRADL=1, LOPREF=0 /\n");
    // ierr starts at 0 so the test shows that inputdata sets it to 1.
    int ierr = 0;
    r::inputdata(ctl_unit, log_unit, msg_unit, rd, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(uttest::without_dir(messages(), dir),
              (Lines{"file \"control\" line 2: TSRF_RADDAT : LOPREF = 0", data_error, "lopref = 0",
                     "it must be > 0", "(tsrf_module_raddat)(inputdata)"}));
}

// Two processes: process 0 holds group PgID 5 and process 1 group PgID 9; both files hold the
// line of 5 seeing 9. Process 0 reserves group entry npg + 1 for PgID 9 and points the pair at
// it; process 1 sends its group of PgID 9 to process 0.
TEST_F(Raddat, TwoProcessesShareTheLineBetweenThem) {
    // myrank 0 of 2 processes.
    pd = ut::ProcessData{0, 2, 1, 1, 1, 1, 1, 1};
    set_patches({{1}});
    // The five-value FormFactor lines add the ranks of source and destination: 5 on rank 0 sees 9
    // on rank 1, and 5 has a sky line on rank 0.
    ASSERT_EQ(read(uttest::patch_index_text({{1, 5}}, 0), no_pairs,
                   uttest::form_factor_text({{5, 9, 0.2, 0, 1}, {5, 0, 0.8, 0, 0}}), "0"),
              0);
    EXPECT_EQ(rd.npg, 1);
    EXPECT_EQ(rd.npg_ext, 2);
    ASSERT_EQ(rd.vf_npair, 1);
    EXPECT_EQ(rd.vf_pair(1, 1), 1);
    EXPECT_EQ(rd.vf_pair(2, 1), 2);
    // vf_rcvptr is indexed by rank from 0 to nprocs; the entries of rank r run from vf_rcvptr(r) +
    // 1 to vf_rcvptr(r + 1), after the npg local groups: 1, 1, 2 gives rank 1 the single entry 2,
    // PgID 9.
    EXPECT_EQ(rd.lists.vf_rcvptr(0), 1);
    EXPECT_EQ(rd.lists.vf_rcvptr(1), 1);
    EXPECT_EQ(rd.lists.vf_rcvptr(2), 2);
    // Rank 0 sends nothing: its vf_sndptr ends at 0.
    EXPECT_EQ(rd.lists.vf_sndptr(2), 0);
    EXPECT_EQ(rd.lists.pg_n1, 0);
    EXPECT_EQ(rd.lists.pg_n2, 0);
    EXPECT_NEAR(wsky(1), 0.8, 1e-15);

    // The same line as seen from rank 1: its only group is PgID 9, the line's destination, so it
    // keeps no pair and records group 1 for sending to rank 0.
    rd = r::Raddat{};
    pd.myrank = 1;
    set_patches({{2}});
    ASSERT_EQ(read(uttest::patch_index_text({{2, 9}}, 1), no_pairs,
                   uttest::form_factor_text({{5, 9, 0.2, 0, 1}, {9, 0, 1.0, 1, 1}}), "1"),
              0);
    EXPECT_EQ(rd.npg, 1);
    EXPECT_EQ(rd.npg_ext, 1);
    EXPECT_EQ(rd.vf_npair, 0);
    EXPECT_EQ(rd.lists.vf_sndptr(0), 0);
    // vf_sndptr has the layout of vf_rcvptr: 0, 1, 1 gives rank 0 the send entry 1, which
    // vf_sndgrp maps to local group 1.
    EXPECT_EQ(rd.lists.vf_sndptr(1), 1);
    EXPECT_EQ(rd.lists.vf_sndptr(2), 1);
    ASSERT_EQ(rd.lists.vf_sndgrp.size(), 1u);
    EXPECT_EQ(rd.lists.vf_sndgrp(1), 1);
    // No receive entries: vf_rcvptr ends at npg = 1.
    EXPECT_EQ(rd.lists.vf_rcvptr(2), 1);
}

// Outgoing lines to one remote PgID share its entry; a remote PgID of a second process gets
// the next entry.
TEST_F(Raddat, OutgoingLinesToOneRemoteGroupShareItsEntry) {
    // myrank 1 of 3; PgIDs 5 and 6 are local groups 1 and 2.
    pd = ut::ProcessData{1, 3, 1, 1, 1, 1, 1, 1};
    set_patches({{1}, {2}});
    const std::string form = uttest::form_factor_text({{5, 9, 0.2, 1, 0},
                                                       {6, 9, 0.3, 1, 0},
                                                       {6, 4, 0.1, 1, 2},
                                                       {5, 6, 0.4, 1, 1},
                                                       {5, 0, 0.4, 1, 1},
                                                       {6, 0, 0.6, 1, 1}});
    // Both lines to PgID 9 on rank 0 share entry 3, the line to PgID 4 on rank 2 takes entry 4,
    // and 5-to-6 stays local as group 2.
    ASSERT_EQ(read(uttest::patch_index_text({{1, 5}, {2, 6}}, 1), no_pairs, form), 0);
    EXPECT_EQ(rd.npg, 2);
    EXPECT_EQ(rd.npg_ext, 4);
    ASSERT_EQ(rd.vf_npair, 4);
    EXPECT_EQ(rd.vf_pair(2, 1), 3);
    EXPECT_EQ(rd.vf_pair(2, 2), 3);
    EXPECT_EQ(rd.vf_pair(2, 3), 4);
    EXPECT_EQ(rd.vf_pair(2, 4), 2);
    // Entries start after npg = 2: rank 0 gets 3, rank 1 none, rank 2 gets 4.
    EXPECT_EQ(rd.lists.vf_rcvptr(0), 2);
    EXPECT_EQ(rd.lists.vf_rcvptr(1), 3);
    EXPECT_EQ(rd.lists.vf_rcvptr(2), 3);
    EXPECT_EQ(rd.lists.vf_rcvptr(3), 4);
}

TEST_F(Raddat, LinesOfSeveralProcessesAreChecked) {
    struct Case {
        const char* what;
        int nprocs;
        std::string index;
        std::string form;
        Lines report;
    };
    const std::string index1 = uttest::patch_index_text({{1, 5}}, 0);
    // Each case breaks one rank rule: a line with neither end on myrank, a rank equal to nprocs, a
    // sky line across two ranks, a PatchIndex line of another rank, and more PatchIndex lines of
    // this rank than patches.
    const std::vector<Case> cases{
        {"line between two other processes",
         3,
         index1,
         uttest::form_factor_text({{5, 0, 1.0, 0, 0}, {7, 9, 0.5, 1, 2}}),
         {data_error, "rank in FormFactor data = 1 2", "neither of them is not myrank = 0",
          "(tsrf_module_raddat_vf)(read_no)", trailer_vf}},
        {"rank out of range",
         2,
         index1,
         uttest::form_factor_text({{5, 9, 0.5, 0, 2}}),
         {data_error, "PE in FormFactor data = 0 2", "it is out of range",
          "(tsrf_module_raddat_vf)(read_no)", trailer_vf}},
        {"sky line between two ranks",
         2,
         index1,
         uttest::form_factor_text({{5, 0, 0.5, 0, 1}}),
         {data_error, "SrcPgID,DstPgID of FormFactor data = 5 0", "rank of them = 0 1",
          "they must be = 0", trailer_vf}},
        {"PatchIndex line of another rank",
         2,
         uttest::patch_index_text({{1, 5}}, 1),
         uttest::form_factor_text({{5, 0, 1.0}}),
         {data_error, "rank in PatchIndex data = 1 1", "neither of them is not myrank = 0",
          "(tsrf_module_raddat_f2fr)(read_no)", trailer_lf2fr}},
        {"PatchIndex lines of other patches",
         2,
         uttest::patch_index_text({{1, 5}, {2, 5}}, 0),
         uttest::form_factor_text({{5, 0, 1.0}}),
         {data_error, "no. of PIDs in PatchIndex data = 2",
          "it must be = no. of PIDs in Patch data", trailer_lf2fr}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_messages();
        rd = r::Raddat{};
        pd = ut::ProcessData{0, c.nprocs, 1, 1, 1, 1, 1, 1};
        set_patches({{1}});
        // Suffixes p1, p2, ... give each case its own files.
        EXPECT_EQ(read(c.index, no_pairs, c.form, "p" + std::to_string(++n)), 1);
        // Messages are compared as written, since none of these expected lines names a file.
        expect_report_at_end(messages(), c.report, c.what);
    }
}

} // namespace
