// The radiosity model's input: group RADIATION with its checks, the view-factor file and the
// face-index file with every documented failure, and the storing of the wall faces.
#include "wallheat/rad_module_data.hpp"

#include "common/units.hpp"
#include "rad_fixture.hpp"
#include "support/control_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
namespace rmd = ut::rad_module_data;

// The last n lines.
Lines tail(const Lines& lines, std::size_t n) {
    // When n is larger than the vector, the whole vector comes back instead of an iterator before
    // its start; for example, 3 lines with n = 5 gives all 3. The cast keeps the iterator
    // arithmetic signed.
    return n <= lines.size() ? Lines(lines.end() - static_cast<std::ptrdiff_t>(n), lines.end())
                             : lines;
}

// Runs the RADIATION group reader on a control text. Between calls it keeps the model data and the
// error flag, so a test can look at both afterwards.
class RadiationGroup : public uttest::ControlTextTest {
protected:
    Lines read(const std::string& text) {
        // The fixture's log unit is passed for both output units of inputdata, so the echo and the
        // error report end up in the same returned lines.
        return run_reader(text, [&] { rmd::inputdata(cntl_unit, log_unit, log_unit, rad, ierr); });
    }
    rmd::RadData rad;
    // Starts at -1 so a test can tell a reader that set the flag to 0 from one that never wrote
    // it.
    int ierr = -1;
};

// With no RADIATION group, nothing is logged and the error flag is 0. The face count stays 0, no
// area array is allocated, and EPSW and TSRF0 keep their presets of 0.9 and 300.
TEST_F(RadiationGroup, AbsentGroupLeavesTheModelOffSilently) {
    EXPECT_TRUE(read("&HTRANS LHTRA=2 /\n").empty());
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(rad.nfc, 0);
    EXPECT_EQ(rad.area.size(), 0U);
    EXPECT_EQ(rad.epsw, 0.9);
    EXPECT_EQ(rad.tsrf0, 300.0);
}

// The group is echoed, starting with "&RADIATION". NFC and NFIJ also become the array dimensions.
// The first six EPSBD values of each box are rounded into iepsbd and the seventh goes to repsbd.
// The arrays are allocated with presets: area 1.0, epsfc 0.9, vfcorr 1.0, ijfij 1, fij 0 and indfc
// 0.
TEST_F(RadiationGroup, ValidGroupIsEchoedAndTheArraysGetTheirPresets) {
    const Lines lines = read("&RADIATION NFC=3, NFIJ=4, NXYZ=2,2,1, DXYZ=0.5,1.0,2.0,\n"
                             " NEPSBD=2, EPSBD(1:7,1)=0,2,0,2,0,0,0.5,\n"
                             " EPSBD(1:7,2)=1.5,1.5,0,2,0,1,1.0, EPSW=1.0 /\n");
    EXPECT_EQ(ierr, 0);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "&RADIATION");
    EXPECT_EQ(rad.nfcdm, 3);
    EXPECT_EQ(rad.nfijdm, 4);
    EXPECT_EQ(rad.iepsbd(2, 1), 2);
    EXPECT_EQ(rad.iepsbd(1, 2), 2); // 1.5 rounds to 2
    EXPECT_EQ(rad.repsbd(1), 0.5);
    ASSERT_EQ(rad.area.size(), 3U);
    EXPECT_EQ(rad.area(3), 1.0);
    EXPECT_EQ(rad.epsfc(2), 0.9);
    EXPECT_EQ(rad.vfcorr(1), 1.0);
    // Every entry of ijfij is preset to 1, up to the last column NFIJ = 4.
    EXPECT_EQ(rad.ijfij(2, 4), 1);
    EXPECT_EQ(rad.fij(4), 0.0F);
    EXPECT_EQ(rad.indfc(7, 3), 0);
}

// Every check of the group in its order, with the lines it writes.
TEST_F(RadiationGroup, EachCheckReportsItsValues) {
    // A valid key set that the later cases extend with one bad key. A key given later overrides an
    // earlier value, so "DXYZ(3)=0." after "DXYZ=1.0,1.0,1.0" leaves 1.0 1.0 0.0.
    const std::string ok = "NFC=2, NFIJ=2, NXYZ=2,2,2, DXYZ=1.0,1.0,1.0";
    // Each case holds the keys, the place text that follows the group's position, and the report
    // lines. Where NFC or DXYZ is left out, the expected place shows 0 or -1.0 for the missing
    // values. The box cases cover these faults in turn: a box that starts below node 0 after
    // rounding (-0.5 gives -1); one that ends beyond NXYZ (2.5 gives 3, above 2); one flat in two
    // axes; one with j1 > j2; and an emissivity of 1.5.
    const struct {
        std::string keys;
        std::string where; // the key and the value as given, after the group's place
        Lines report;
    } cases[] = {
        {"NFIJ=2, NXYZ=2,2,2, DXYZ=1.,1.,1.",
         "NFC,NFIJ = 0 2",
         {" nfc,nfij =  0 2", " they must be > 0"}},
        {"NFC=2, NFIJ=0", "NFC,NFIJ = 2 0", {" nfc,nfij =  2 0", " they must be > 0"}},
        {"NFC=2, NFIJ=2, NXYZ=2,0,2", "NXYZ = 2 0 2", {" nxyz =  2 0 2", " they must be > 0"}},
        {"NFC=2, NFIJ=2, NXYZ=2,2,2",
         "DXYZ = -1.0 -1.0 -1.0",
         {" dxyz =  -1.0 -1.0 -1.0", " they must be > 0"}},
        {ok + ", DXYZ(3)=0.", "DXYZ = 1.0 1.0 0.0", {" dxyz =  1.0 1.0 0.0", " they must be > 0"}},
        {ok + ", EPSW=0.", "EPSW = 0.0", {" epsw =  0.0", " it must be > 0 and <= 1"}},
        {ok + ", EPSW=1.01", "EPSW = 1.01", {" epsw =  1.01", " it must be > 0 and <= 1"}},
        {ok + ", TSRF0=0.", "TSRF0 = 0.0", {" tsrf0 =  0.0", " it must be > 0"}},
        {ok + ", EPSRDO=-1e-3", "EPSRDO = -0.001", {" epsrdo =  -0.001", " it must be > 0"}},
        {ok + ", LOPRDO=0", "LOPRDO = 0", {" loprdo = 0", " it must be > 0"}},
        {ok + ", ICALRAD=0", "ICALRAD = 0", {" icalrad = 0", " it must be > 0"}},
        {ok + ", NEPSBD=11", "NEPSBD = 11", {" nepsbd = 11", " it must be <= 10"}},
        // Boxes: rounded halves away from zero, then a face box, ordered, inside the grid; the
        // place gives the box as written.
        {ok + ", NEPSBD=1, EPSBD(1:7,1)=-0.5,1,0,2,0,2,0.5",
         "EPSBD(1:7,1) = -0.5 1.0 0.0 2.0 0.0 2.0 0.5",
         {" epsbd(1:6,n) = -1 1 0 2 0 2", " invalid index range"}},
        {ok + ", NEPSBD=1, EPSBD(1:7,1)=2.5,2.5,0,2,0,2,0.5",
         "EPSBD(1:7,1) = 2.5 2.5 0.0 2.0 0.0 2.0 0.5",
         {" epsbd(1:6,n) = 3 3 0 2 0 2", " invalid index range"}},
        {ok + ", NEPSBD=1, EPSBD(1:7,1)=1,1,0,0,0,2,0.5",
         "EPSBD(1:7,1) = 1.0 1.0 0.0 0.0 0.0 2.0 0.5",
         {" epsbd(1:6,n) = 1 1 0 0 0 2", " invalid index range"}},
        {ok + ", NEPSBD=1, EPSBD(1:7,1)=1,1,2,0,0,2,0.5",
         "EPSBD(1:7,1) = 1.0 1.0 2.0 0.0 0.0 2.0 0.5",
         {" epsbd(1:6,n) = 1 1 2 0 0 2", " invalid index range"}},
        {ok + ", NEPSBD=2, EPSBD(1:7,1)=1,1,0,2,0,2,0.5, EPSBD(1:7,2)=0,2,0,2,1,1,1.5",
         "EPSBD(1:7,2) = 0.0 2.0 0.0 2.0 1.0 1.0 1.5",
         {" epsbd(7,n) =  1.5", " it must be >= 0 and <= 1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        // The data is reset so that arrays or values from the previous case cannot carry into this
        // one.
        rad = rmd::RadData{};
        // The group on line 2, after a line of another group.
        const Lines lines = read("&HTRANS LHTRA=2 /\n&RADIATION " + c.keys + " /\n");
        // Any failed check sets the flag to 1.
        EXPECT_EQ(ierr, 1);
        Lines expected{" file \"" + (dir / "cntl.dat").string() +
                           "\" line 2: RADIATION : " + c.where,
                       " ### error : data error"};
        expected.insert(expected.end(), c.report.begin(), c.report.end());
        expected.push_back(" (rad_module_data)(inputdata)");
        // Only the tail is compared, because the group echo and other log lines come before the
        // report.
        EXPECT_EQ(tail(lines, expected.size()), expected);
        EXPECT_EQ(rad.area.size(), 0U); // nothing is allocated before every check passed
    }
}

// These are the inclusive limits. NEPSBD = 10 is accepted, while 11 was refused above. EPSW = 1 is
// accepted, and box emissivities of exactly 0 and 1 pass as well.
TEST_F(RadiationGroup, LimitsThatAreAccepted) {
    // Ten boxes, EPSW = 1, box emissivities 0 and 1.
    std::string keys = "NFC=1, NFIJ=1, NXYZ=2,2,2, DXYZ=1.,1.,1., EPSW=1.0, NEPSBD=10";
    for (int n = 1; n <= 10; ++n) {
        // Odd-numbered boxes get 0.0 and even-numbered ones get 1.0, so box 9 has emissivity 0 and
        // box 10 has 1. Each box is the z plane k = 1 (values 1,1 in places 5 and 6), so
        // iepsbd(5,10) = 1.
        keys += ", EPSBD(1:7," + std::to_string(n) + ")=0,2,0,2,1,1," + (n % 2 ? "0.0" : "1.0");
    }
    read("&RADIATION " + keys + " /\n");
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(rad.iepsbd(5, 10), 1);
    EXPECT_EQ(rad.repsbd(9), 0.0);
    EXPECT_EQ(rad.repsbd(10), 1.0);
}

TEST_F(RadiationGroup, FaultyGroupIsReportedByTheNamelistReporter) {
    // "x" is not a number for the integer key NFIJ, so the namelist read itself fails before any
    // check of values runs.
    const Lines lines = read("&RADIATION NFC=2, NFIJ=x /\n");
    EXPECT_EQ(ierr, 1);
    // The place of the fault first: the file, the line, the key and the value.
    const std::string where = tail(lines, 6).front();
    // rfind with start 0 can only match at position 0, so this checks that the line starts with
    // the file and line prefix.
    EXPECT_EQ(where.rfind(" file \"" + (dir / "cntl.dat").string() + "\" line 1: ", 0), 0U)
        << where;
    EXPECT_NE(where.find("NFIJ"), std::string::npos) << where;
    EXPECT_NE(where.find("\"x\""), std::string::npos) << where;
    EXPECT_EQ(tail(lines, 5),
              (Lines{" ### error : read error", " namelist = radiation", " iostat = 1",
                     " (k3d_nml_errmsg0)", " (rad_module_data)(inputdata)"}));
}

// The readers of the two files, on a model of nfc faces and nfij entries.
class RadiationFiles : public ::testing::Test {
protected:
    // Fixed unit numbers: one for the log and one for whichever input file a test opens.
    static constexpr int log_unit = 31;
    static constexpr int file_unit = 40;

    void SetUp() override {
        open_log();
        rad.nfc = 3;
        rad.nfij = 2;
        rad.nfcdm = 3;
        rad.nfijdm = 2;
        rad.nxyz = {2, 2, 2};
        rad.area.resize({ut::Extent{1, 3}}, 1.0);
        rad.indfc.resize({ut::Extent{1, 7}, ut::Extent{1, 3}}, 0);
        rad.ijfij.resize({ut::Extent{1, 2}, ut::Extent{1, 2}}, 1);
        rad.fij.resize({ut::Extent{1, 2}}, 0.0F);
        rad.facindx_line.assign(3, 0);
        rad.group_at = {"cntl.dat", 40, "RADIATION"};
    }
    // The beginning of a line that places a fault in one of the two files.
    std::string at(const std::string& name) const {
        return " file \"" + (dir / name).string() + "\"";
    }

    // Writes the record bytes, opens them as an unformatted file, runs the reader and returns the
    // log. log_lines closes both units afterwards.
    Lines read_config(const radtest::RecordBytes& file) {
        file.write(dir / "view.bin");
        open_input("view.bin", ut::Form::unformatted);
        rmd::read_config(file_unit, log_unit, rad, ierr);
        return log_lines();
    }
    Lines read_facindx(const std::string& text) {
        uttest::write_file(dir / "faces.txt", text);
        open_input("faces.txt", ut::Form::formatted);
        rmd::read_facindx(file_unit, log_unit, rad, ierr);
        return log_lines();
    }
    // Closes every unit, so a test that fails midway leaves no unit connected for the next test.
    void TearDown() override { ut::io().close_all(); }

    void open_log() {
        ut::io().open_or_stop(log_unit, {(dir / "log").string(), ut::Form::formatted,
                                         ut::Status::replace, ut::Action::write});
    }
    // Closes the log and the input and returns the log's lines.
    Lines log_lines() {
        ut::io().close(log_unit);
        ut::io().close(file_unit);
        return uttest::read_lines(dir / "log");
    }
    void open_input(const std::string& name, ut::Form form) {
        ut::io().open_or_stop(file_unit,
                              {(dir / name).string(), form, ut::Status::old, ut::Action::read});
    }

    uttest::CaseDir dir{""};
    rmd::RadData rad;
    int ierr = -1;
};

// Record 1 is the face count, 3. Record 2 holds the three areas as doubles. Records 3 and 4 are
// the entries (i, j, fij).
radtest::RecordBytes good_config() {
    radtest::RecordBytes f;
    f.record(radtest::i4(3)).record(radtest::r8s({4.0, 2.0, 1.0}));
    f.record(radtest::entry(1, 2, 0.25F)).record(radtest::entry(3, 1, 1.0F));
    return f;
}

TEST_F(RadiationFiles, ViewFactorFileIsTaken) {
    auto f = good_config();
    f.raw({}); // nothing after the last entry
    EXPECT_TRUE(read_config(f).empty());
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(rad.area(1), 4.0);
    EXPECT_EQ(rad.area(3), 1.0);
    // ijfij(1,n) is the i of entry n and ijfij(2,n) is its j. Entry 2 is (3, 1, 1.0), so
    // ijfij(1,2) = 3 and ijfij(2,2) = 1.
    EXPECT_EQ(rad.ijfij(1, 2), 3);
    EXPECT_EQ(rad.ijfij(2, 2), 1);
    EXPECT_EQ(rad.fij(1), 0.25F);
}

TEST_F(RadiationFiles, EachViewFactorFileFaultIsReported) {
    using radtest::entry;
    using radtest::i4;
    using radtest::r8s;
    const auto areas = r8s({4.0, 2.0, 1.0});
    // An entry record with a byte more than its three values is taken.
    auto long_entry = entry(1, 2, 0.5F);
    long_entry.push_back(0);
    // Each case is a file, the place text after the file's name, and the report lines. In "area
    // zero", only face 2 is reported, even though face 3 is -1. The count of entries is checked
    // only after the whole file is read, so "one entry too many" cites records 3 to 5.
    const struct {
        const char* what;
        radtest::RecordBytes file;
        std::string where; // the place after the file's name
        Lines report;
    } cases[] = {
        {"count differing",
         radtest::RecordBytes().record(i4(4)).record(areas),
         " record 1: face count 4 where RADIATION in file \"cntl.dat\" line 40 gives NFC = 3",
         {" size not consistent", " nfc(config file)= 4", " nfc(specified)  = 3"}},
        {"empty file",
         radtest::RecordBytes(),
         " record 1: face count : missing, the file ends before it",
         {" end of file"}},
        {"record 1 without its integer",
         radtest::RecordBytes().record({1, 0}),
         " record 1: face count : record of 2 bytes, 4 needed",
         {" read error happened"}},
        {"record 1 cut short",
         radtest::RecordBytes().raw({4, 0, 0, 0, 3, 0}),
         " record 1: face count : record length marker 4 runs past the end of the file",
         {" read error happened"}},
        {"no area record",
         radtest::RecordBytes().record(i4(3)),
         " record 2: areas of the 3 faces : missing, the file ends before it",
         {" end of file"}},
        {"area record too short",
         radtest::RecordBytes().record(i4(3)).record(r8s({4.0, 2.0})),
         " record 2: areas of the 3 faces : record of 16 bytes, 24 needed",
         {" read error happened"}},
        {"area zero",
         radtest::RecordBytes().record(i4(3)).record(r8s({4.0, 0.0, -1.0})),
         " record 2: area of face 2 = 0.0",
         {" area(n) =  0.0", " it must be > 0", " n = 2"}},
        // A record file can carry values that are not finite: refused, never an infinite area.
        {"area infinite",
         radtest::RecordBytes().record(i4(3)).record(r8s({4.0, HUGE_VAL, 1.0})),
         " record 2: area of face 2 = Infinity",
         {" area(n) =  Infinity", " it must be > 0", " n = 2"}},
        {"entry cut short",
         radtest::RecordBytes().record(i4(3)).record(areas).record(entry(1, 2, 0.5F)).record(i4(2)),
         " record 4: view-factor entry 2 : record of 4 bytes, 12 needed",
         {" read error happened"}},
        {"one entry too many",
         radtest::RecordBytes()
             .record(i4(3))
             .record(areas)
             .record(entry(1, 2, 0.5F))
             .record(long_entry)
             .record(entry(2, 3, 0.5F)),
         ": 3 view-factor entries in records 3 to 5 where RADIATION in file \"cntl.dat\" line 40 "
         "gives NFIJ = 2",
         {" size not consistent", " nfij(config file)= 3", " nfij(specified)  = 2"}},
        {"one entry too few",
         radtest::RecordBytes().record(i4(3)).record(areas).record(entry(1, 2, 0.5F)),
         ": 1 view-factor entries in records 3 to 3 where RADIATION in file \"cntl.dat\" line 40 "
         "gives NFIJ = 2",
         {" size not consistent", " nfij(config file)= 1", " nfij(specified)  = 2"}},
        // Face numbers are checked at the end, with the running minimum (from 1) and maximum.
        {"face number beyond nfc",
         radtest::RecordBytes()
             .record(i4(3))
             .record(areas)
             .record(entry(2, 4, 0.5F))
             .record(entry(3, 2, 0.5F)),
         " record 3: view-factor entry 1 : i,j = 2 4 where the faces are 1 to NFC = 3",
         {" face no. is out of range", " min. & max. face no. = 1 4"}},
        {"face number 0",
         radtest::RecordBytes()
             .record(i4(3))
             .record(areas)
             .record(entry(2, 0, 0.5F))
             .record(entry(3, 2, 0.5F)),
         " record 3: view-factor entry 1 : i,j = 2 0 where the faces are 1 to NFC = 3",
         {" face no. is out of range", " min. & max. face no. = 0 3"}},
        {"view factor 1.5",
         radtest::RecordBytes()
             .record(i4(3))
             .record(areas)
             .record(entry(1, 2, 1.5F))
             .record(entry(3, 2, 0.5F)),
         " record 3: view-factor entry 1 : i,j,fij = 1 2 1.5",
         {" fij =  1.5", " it must be >=0 .and. <=1"}},
        {"view factor below 0",
         radtest::RecordBytes()
             .record(i4(3))
             .record(areas)
             .record(entry(1, 2, 0.0F))
             .record(entry(3, 2, -0.25F)),
         " record 4: view-factor entry 2 : i,j,fij = 3 2 -0.25",
         {" fij =  -0.25", " it must be >=0 .and. <=1"}},
    };
    // Every case must produce exactly the place line, the header, its report and the trace.
    // Nothing else is logged, because this reader echoes nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // ierr is reset so each case shows that the reader itself set it to 1.
        ierr = -1;
        const Lines lines = read_config(c.file);
        Lines expected{at("view.bin") + c.where, " ### error : config file"};
        expected.insert(expected.end(), c.report.begin(), c.report.end());
        expected.push_back(" (rad_module_data)(read_config)");
        EXPECT_EQ(lines, expected);
        EXPECT_EQ(ierr, 1);
        // The log is reopened with replace status, so the next case's log starts empty.
        open_log();
    }
}

TEST_F(RadiationFiles, FaceIndexFileIsTaken) {
    // Free format: a record may continue on the next line; values after the seventh are a
    // comment.
    EXPECT_TRUE(
        read_facindx("0 0 0 2 0 2 1   west\n2 2 0 2\n0 2 -1\n\n0 2 0 2 1 1 1 x y\n").empty());
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(rad.indfc(1, 2), 2);
    EXPECT_EQ(rad.indfc(7, 2), -1);
    EXPECT_EQ(rad.indfc(5, 3), 1);
}

TEST_F(RadiationFiles, EachFaceIndexFaultIsReported) {
    // Two valid records on a grid of NXYZ = 2 2 2: the west plane i = 0 facing +1 and the east
    // plane i = 2 facing -1.
    const std::string two = "0 0 0 2 0 2 1\n2 2 0 2 0 2 -1\n";
    // The count cases read every record before comparing with NFC = 3. Each record is checked on
    // its own before the next is read, so the faulty first record is reported even though valid
    // records follow it. "In two planes" has both j and k flat, while "a volume" has no flat axis.
    const struct {
        const char* what;
        std::string text;
        std::string where; // the place after the file's name
        Lines report;
    } cases[] = {
        {"a record too few",
         two,
         ": 2 face records where RADIATION in file \"cntl.dat\" line 40 gives NFC = 3",
         {" ### error : face index file", " size not consistent", " nfc(face index file)= 2",
          " nfc(specified)      = 3"}},
        {"a record too many",
         two + two,
         ": 4 face records where RADIATION in file \"cntl.dat\" line 40 gives NFC = 3",
         {" ### error : face index file", " size not consistent", " nfc(face index file)= 4",
          " nfc(specified)      = 3"}},
        {"not an integer",
         two + "0 2 0 2 1.5 1 1\n",
         " line 3: record 3 : i1 i2 j1 j2 k1 k2 dir : expected an integer, found \"1.5\"",
         {" ### error : face index file", " read error happened"}},
        {"outside the grid",
         two + "0 3 0 2 1 1 1\n",
         " line 3: record 3 : i1,i2,j1,j2,k1,k2 = 0 3 0 2 1 1 outside the radiation grid's nodes 0 "
         "to NXYZ = 2 2 2",
         {" ### error : face index file", " index = 0 3 0 2 1 1", " it is out of range",
          " record no. = 3"}},
        {"disordered",
         "2 0 0 2 1 1 1\n" + two,
         " line 1: record 1 : i1,i2,j1,j2,k1,k2 = 2 0 0 2 1 1",
         {" ### data error", " index = 2 0 0 2 1 1", " it is disordered", " record no. = 1"}},
        {"in two planes",
         "0 2 1 1 1 1 1\n" + two,
         " line 1: record 1 : i1,i2,j1,j2,k1,k2 = 0 2 1 1 1 1",
         {" ### data error", " index = 0 2 1 1 1 1", " it is not 2D range", " record no. = 1"}},
        {"a volume",
         "0 2 0 1 0 1 1\n" + two,
         " line 1: record 1 : i1,i2,j1,j2,k1,k2 = 0 2 0 1 0 1",
         {" ### data error", " index = 0 2 0 1 0 1", " it is not 2D range", " record no. = 1"}},
        {"direction 0",
         two + "0 2 0 2 1 1 0\n",
         " line 3: record 3 : dir = 0",
         {" ### data error", " face direction = 0", " it must 1 or -1", " record no. = 3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ierr = -1;
        Lines expected = c.report;
        // The table writes " ### data error" as a shorthand for the header that the log shows in
        // full.
        if (expected.front() == " ### data error") {
            expected.front() = " ### error : data error";
        }
        // The place in the face-index file always comes first, before the case's report.
        expected.insert(expected.begin(), at("faces.txt") + c.where);
        expected.push_back(" (rad_module_data)(read_facindx)");
        EXPECT_EQ(read_facindx(c.text), expected);
        EXPECT_EQ(ierr, 1);
        open_log();
    }
}

// Halves round away from zero: 2.5 gives 3 and -0.5 gives -1, while 2.4999 gives 2. Values beyond
// the int range are clamped to the largest and smallest int instead of overflowing.
TEST(RadiationData, NearestIntegerRoundsHalvesAwayFromZeroAndHoldsTheRange) {
    EXPECT_EQ(rmd::nearest_int(2.5), 3);
    EXPECT_EQ(rmd::nearest_int(-0.5), -1);
    EXPECT_EQ(rmd::nearest_int(2.4999), 2);
    EXPECT_EQ(rmd::nearest_int(1e30), 2147483647);
    EXPECT_EQ(rmd::nearest_int(-1e30), -2147483647 - 1);
}

// The face map on a radiation grid of 2 x 3 x 2 cells: each direction a map of its own, the
// side from the facing direction, a later face over an earlier one on the same side only.
TEST(RadiationData, FaceMapHoldsTheFaceOfEveryCoveredGridFacePerDirectionAndSide) {
    rmd::RadData rad;
    // The arguments are the grid's cells per axis, the cell sizes, an offset, and face records of
    // i1 i2 j1 j2 k1 k2 dir, the same layout as the face-index file.
    radtest::set_faces(rad, {2, 3, 2}, {1.0, 1.0, 1.0}, {0.0, 0.0, 0.0},
                       {{1, 1, 0, 3, 0, 2, 1},   // 1: x plane 1, whole, side 2
                        {1, 1, 1, 2, 0, 1, 1},   // 2: over a part of face 1
                        {1, 1, 0, 3, 0, 2, -1},  // 3: x plane 1, side 1
                        {0, 2, 1, 1, 0, 2, -1},  // 4: y plane 1, side 1
                        {0, 1, 0, 3, 2, 2, 1}}); // 5: z plane 2, half of it, side 2
    // There is one map per direction: x, y and z. Each is indexed by i, j, k and side.
    const auto& x = rad.fcmap[0];
    const auto& y = rad.fcmap[1];
    const auto& z = rad.fcmap[2];
    // In each map, the direction's own axis runs over node planes from 0, and the other axes run
    // over cells from 1. The x map covers i from 0 to 2 and j from 1 to 3, while the y map starts
    // j at 0 and the z map starts k at 0.
    EXPECT_EQ(x.lbound(0), 0);
    EXPECT_EQ(x.ubound(0), 2);
    EXPECT_EQ(x.lbound(1), 1);
    EXPECT_EQ(x.ubound(1), 3);
    EXPECT_EQ(y.lbound(1), 0);
    EXPECT_EQ(z.lbound(2), 0);
    for (int k = 1; k <= 2; ++k) {
        for (int j = 1; j <= 3; ++j) {
            // Face 2 takes over only cell j = 2, k = 1 on side 2 of plane 1, and face 1 keeps the
            // rest of that side. Side 1 is face 3 everywhere. Planes 0 and 2 have no face, so they
            // hold 0.
            EXPECT_EQ(x(1, j, k, 2), j == 2 && k == 1 ? 2 : 1) << j << k;
            EXPECT_EQ(x(1, j, k, 1), 3);
            EXPECT_EQ(x(0, j, k, 1), 0);
            EXPECT_EQ(x(2, j, k, 2), 0);
        }
        for (int i = 1; i <= 2; ++i) {
            // Face 4 fills the whole y plane 1 on side 1 only, so side 2 there stays 0.
            EXPECT_EQ(y(i, 1, k, 1), 4);
            EXPECT_EQ(y(i, 1, k, 2), 0);
        }
    }
    // Face 5 spans i from 0 to 1, so only cell i = 1 of z plane 2 on side 2 holds it. The size
    // that follows counts 18 + 16 + 18 = 52 grid faces; times 2 sides and 4 bytes, that is 416.
    for (int j = 1; j <= 3; ++j) {
        EXPECT_EQ(z(1, j, 2, 2), 5);
        EXPECT_EQ(z(2, j, 2, 2), 0);
        EXPECT_EQ(z(1, j, 2, 1), 0);
    }
    // 4 bytes for each grid face of each direction and side.
    EXPECT_EQ(rmd::face_map_bytes(rad), 4u * 2u * (3 * 3 * 2 + 2 * 4 * 2 + 2 * 3 * 3));
}

} // namespace
