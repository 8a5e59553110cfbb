// The sample case "room": a closed room above a slab of solid cells, its six walls radiative,
// under radiation faces whose view factors are known in closed form. The set-up's log lines,
// each broken input with its lines and the abnormal end, and the tool that writes the case's
// radiation files.
#include "rad_fixture.hpp"
#include "support/case_dir.hpp"
#include "support/restart_dump.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
using uttest::CaseDir;
using uttest::read_lines;

// Replaces the first occurrence of `from` in a text file.
void edit(const std::filesystem::path& file, const std::string& from, const std::string& to) {
    std::string text = uttest::read_file(file);
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    uttest::write_file(file, text);
}

// The view factor of the first entry record of the case's view-factor file.
void set_first_view_factor(const std::filesystem::path& file, float f) {
    std::string bytes = uttest::read_file(file);
    // Record 1 (4 + 4 + 4 bytes), record 2 (4 + 6 x 8 + 4), then the first entry's marker and
    // its two face numbers.
    const std::size_t at = 12 + 56 + 4 + 8;
    ASSERT_GT(bytes.size(), at + 4);
    std::memcpy(bytes.data() + at, &f, 4);
    uttest::write_file(file, bytes);
}

// The log's last lines: a broken input's own lines, then the failure chain.
void expect_log_ends_with(const Lines& log, Lines block) {
    for (const char* t : {" (k3d_main01)", " (k3d_main00)", " ### abnormaly terminated"}) {
        block.emplace_back(t);
    }
    ASSERT_GE(log.size(), block.size());
    EXPECT_EQ(Lines(log.end() - static_cast<std::ptrdiff_t>(block.size()), log.end()), block);
}

std::size_t count_starting(const Lines& lines, const std::string& start) {
    return static_cast<std::size_t>(std::count_if(
        lines.begin(), lines.end(), [&](const auto& l) { return l.rfind(start, 0) == 0; }));
}

// The room's time-integration switch: 1 explicit, -1 the implicit operator (also for the
// solid conduction).
void set_scheme(const std::filesystem::path& cntl, bool implicit) {
    if (implicit) {
        edit(cntl, "1 1 1                          intstp",
             "-1 1 1                         intstp");
    }
}

// The header items 8 to 10 of the room's dumps: 6 radiation faces, 192 wall faces, solid on;
// a dump holds 8 records of the flow, the radiation record (192 + 6 reals) and the solid record
// (216 reals).
constexpr std::size_t records_per_dump = 10;

TEST(RoomCase, SetUpLogsCorrectionFactorsFaceCountAndAreaCheck) {
    CaseDir c("room");
    const auto r = c.run();
    ASSERT_EQ(r.status, 0) << r.err;
    const Lines log = read_lines(c / "log");
    const Lines set_up{
        "%%% correction factor for view area =  1.00000E+00  1.00000E+00",
        " %%% no. of faces for radiation in flow field grid = 192",
        " %%% check area in flow & radiation field grid",
        "     relative error in x-direction =  8.881784197001252E-16",
        "     relative error in y-direction =  8.881784197001252E-16",
        "     relative error in z-direction =  8.881784197001252E-16",
    };
    const auto at = std::search(log.begin(), log.end(), set_up.begin(), set_up.end());
    EXPECT_NE(at, log.end());
    EXPECT_EQ(log.back(), " %%% normaly terminated");
}

// The building case with the radiosity model and the solid conduction on runs its ten steps
// with either scheme: a surface balance and its range in every step, a Bi-CGSTAB line of the
// solid in every implicit step, solid temperatures moved by the warmer room, and a restart from
// the dump of step 5 that writes the dump of step 10 bit for bit like the straight run.
TEST(RoomCase, RadiationAndSolidRunEndToEndAndRestartBitForBit) {
    for (const bool implicit : {false, true}) {
        SCOPED_TRACE(implicit ? "implicit" : "explicit");
        CaseDir straight("room");
        set_scheme(straight / "cntl.dat", implicit);
        const auto r = straight.run();
        ASSERT_EQ(r.status, 0) << r.err;
        const Lines log = read_lines(straight / "log");
        EXPECT_EQ(count_starting(log, "%%% surf. temp. : iterations="), 10U);
        EXPECT_EQ(count_starting(log, " min.&max. surf.-temp."), 10U);
        // Implicit: per step the solid, the temperature, the species and the three momentum
        // systems.
        EXPECT_EQ(count_starting(log, "*** bcg : iterations="), implicit ? 60U : 0U);
        const auto full = uttest::read_records((straight / "restart.out").string());
        ASSERT_EQ(full.size(), 2 * records_per_dump);
        std::int32_t head[10] = {};
        std::memcpy(head, full[records_per_dump].data(), 40);
        EXPECT_EQ(head[7], 6);
        EXPECT_EQ(head[8], 192);
        EXPECT_EQ(head[9], 1);
        EXPECT_EQ(full[records_per_dump + 8].size(), 8U * (192 + 6));
        const std::vector<double> tsld = uttest::doubles(full[records_per_dump + 9]);
        ASSERT_EQ(tsld.size(), 216U);
        // The slab's top cells (k = 1) warmed from 290 K by the room above them; the room
        // cells carry the solid temperature too, unused.
        EXPECT_GT(tsld[2 + 6 * 2], 290.0);
        EXPECT_LT(tsld[2 + 6 * 2], 300.0);

        CaseDir resumed("room");
        set_scheme(resumed / "cntl.dat", implicit);
        std::filesystem::copy_file(straight / "restart.out", resumed / "restart.in",
                                   std::filesystem::copy_options::overwrite_existing);
        edit(resumed / "cntl.dat", "-1 10 1.0e6", "5 10 1.0e6");
        const auto again_run = resumed.run();
        ASSERT_EQ(again_run.status, 0) << again_run.err;
        const auto again = uttest::read_records((resumed / "restart.out").string());
        ASSERT_EQ(again.size(), records_per_dump);
        for (std::size_t k = 0; k < records_per_dump; ++k) {
            EXPECT_EQ(again[k], full[records_per_dump + k]) << "record " << k + 1;
        }
    }
}

// Frames payloads as the records of a record file.
std::string framed(const std::vector<std::vector<char>>& records) {
    std::string out;
    for (const auto& r : records) {
        const auto n = static_cast<std::uint32_t>(r.size());
        const std::string marker(reinterpret_cast<const char*>(&n), 4);
        out += marker + std::string(r.begin(), r.end()) + marker;
    }
    return out;
}

// The dump of step 5 taken by the room with another count of wall faces in its header, or cut
// inside its solid record: the start ends with the owner's lines and the place of the record
// (the room's dumps hold no turbulence record: radiation is record 9, solid record 10),
// nothing half read.
TEST(RoomCase, RestartRecordsOfAnotherConfigurationAreRefused) {
    CaseDir straight("room");
    ASSERT_EQ(straight.run().status, 0);
    const auto dumps = uttest::read_records((straight / "restart.out").string());
    ASSERT_EQ(dumps.size(), 2 * records_per_dump);
    std::vector<std::vector<char>> first(dumps.begin(),
                                         dumps.begin() + static_cast<long>(records_per_dump));
    const struct {
        const char* what;
        bool cut_solid;
        Lines block;
    } cases[] = {
        {"191 wall faces in the header",
         false,
         {" ### error : restart file", " nfc,nbsrf(restart file)= 6 191",
          " nfc,nbsrf(specified)   = 6 192", " (rad_module_data)(radrsrtio)",
          " file \"restart.in\": dump 1 (step 5), record 9 (record 9 of the file)",
          " (k3d_prep_init)"}},
        {"solid record cut",
         true,
         {" ### error : restart file", " unreadable record : solid (tsld)",
          " record of 100 bytes where 1728 were expected", " mx,my,mz(specified)   = 6 6 6",
          " (sld_module_data)(sld_io_restart)",
          " file \"restart.in\": dump 1 (step 5), record 10 (record 10 of the file)",
          " (k3d_prep_init)"}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<std::vector<char>> dump = first;
        if (k.cut_solid) {
            dump.back().resize(100);
        } else {
            const std::int32_t nbsrf = 191;
            std::memcpy(dump[0].data() + 32, &nbsrf, 4);
        }
        CaseDir c("room");
        uttest::write_file(c / "restart.in", framed(dump));
        edit(c / "cntl.dat", "-1 10 1.0e6", "5 10 1.0e6");
        const auto r = c.run();
        EXPECT_NE(r.status, 0);
        expect_log_ends_with(read_lines(c / "log"), k.block);
    }
}

TEST(RoomCase, EachBrokenInputGivesItsLinesAndTheAbnormalEnd) {
    const struct {
        const char* what;
        const char* file;
        std::string from, to;
        Lines block;
    } cases[] = {
        {"face count of the group differing from the file",
         "cntl.dat",
         "NFC=6",
         "NFC=5",
         {" ### error : config file", " size not consistent", " nfc(config file)= 6",
          " nfc(specified)  = 5", " (rad_module_data)(read_config)"}},
        {"view factor 1.5",
         "radview.bin",
         "",
         "",
         {" ### error : config file", " fij =  1.5", " it must be >=0 .and. <=1",
          " (rad_module_data)(read_config)"}},
        {"facing direction 0",
         "radface.txt",
         "2 2 0 2 0 2 -1",
         "2 2 0 2 0 2 0",
         {" ### error : data error", " face direction = 0", " it must 1 or -1", " record no. = 2",
          " (rad_module_data)(read_facindx)"}},
        {"face box in two planes",
         "radface.txt",
         "0 2 0 0 0 2",
         "0 2 0 0 2 2",
         {" ### error : data error", " index = 0 2 0 0 2 2", " it is not 2D range",
          " record no. = 3", " (rad_module_data)(read_facindx)"}},
        {"disordered face box",
         "radface.txt",
         "0 2 2 2 0 2",
         "2 0 2 2 0 2",
         {" ### error : data error", " index = 2 0 2 2 0 2", " it is disordered", " record no. = 4",
          " (rad_module_data)(read_facindx)"}},
        // A quarter radiation cell in x: the x walls still lie on their node planes, but the
        // first flow face of each y wall keeps only a quarter of its 0.5 m inside the radiation
        // faces (relative error 0.75).
        {"radiation grid shifted against the flow grid",
         "cntl.dat",
         "XYZ0=0.0,",
         "XYZ0=0.375,",
         {"     relative error in x-direction =  8.881784197001252E-16",
          "     relative error in y-direction =  0.75",
          " file \"bc.dat\" line 24: region 5 (box and side 0 6 6 6 0 6 -1) with it = 4 has the "
          "radiative wall face i,j,k = 1 6 2 normal to y (air on its lower side): area 0.25 m^2, "
          "radiation faces cover 0.0625 m^2, relative error 0.75",
          " ### error : data error", " the relative error too big"}},
        {"view-factor file not named",
         "file_name",
         "RADVIEW  = 'radview.bin',",
         "",
         {" ### error : data error",
          " view-factor file is not named : RADVIEW of FILE_NAME is blank"}},
        {"face-index file not named",
         "file_name",
         "RADFACE  = 'radface.txt',",
         "RADFACE = ' ',",
         {" ### error : data error",
          " face-index file is not named : RADFACE of FILE_NAME is blank"}},
        {"face-index file missing",
         "file_name",
         "'radface.txt'",
         "'faces.txt'",
         {" ### error : data error", " face-index file does not exist : RADFACE = faces.txt"}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        CaseDir c("room");
        if (std::string(k.file) == "radview.bin") {
            set_first_view_factor(c / k.file, 1.5F);
        } else {
            edit(c / k.file, k.from, k.to);
        }
        const auto r = c.run();
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.out.find(" ### abnormaly terminated"), std::string::npos);
        Lines block = k.block;
        block.emplace_back(" (rad_prep_init)");
        expect_log_ends_with(read_lines(c / "log"), block);
    }
}

// Changes the entry records of the case's view-factor file: edit(e, i, j, fij) for every
// entry e (from 1), in place.
template <typename Edit> void edit_entries(const std::filesystem::path& file, Edit edit) {
    std::string bytes = uttest::read_file(file);
    // Record 1 (4 + 4 + 4 bytes), record 2 (4 + 6 x 8 + 4), then entries of 4 + 12 + 4 bytes.
    for (std::size_t at = 68, e = 1; at + 20 <= bytes.size(); at += 20, ++e) {
        std::int32_t i = 0;
        std::int32_t j = 0;
        float f = 0.0F;
        std::memcpy(&i, bytes.data() + at + 4, 4);
        std::memcpy(&j, bytes.data() + at + 8, 4);
        std::memcpy(&f, bytes.data() + at + 12, 4);
        edit(e, i, j, f);
        std::memcpy(bytes.data() + at + 4, &i, 4);
        std::memcpy(bytes.data() + at + 8, &j, 4);
        std::memcpy(bytes.data() + at + 12, &f, 4);
    }
    uttest::write_file(file, bytes);
}

// Every refusal of the radiosity model's input in a run of the room (cut to two steps): the
// run ends abnormally (a nonzero status, no signal) with no normal end, and the log ends with
// the line that places the fault (the file, the line or record, the value), the system's own
// lines, the set-up's trailer and the failure chain.
TEST(RoomCase, EachRefusalOfTheRadiationInputIsPlacedInItsFile) {
    using Case = std::function<void(const std::filesystem::path&)>;
    const auto text = [](const char* file, std::string from, std::string to) -> Case {
        return [=](const std::filesystem::path& dir) { edit(dir / file, from, to); };
    };
    const auto view_entries = [](auto change) -> Case {
        return [=](const std::filesystem::path& dir) { edit_entries(dir / "radview.bin", change); };
    };
    // Face area n of record 2 of the case's view-factor file set to `a` (in radiation-grid
    // faces): record 1 (4 + 4 + 4 bytes), then record 2's marker and its NFC 8-byte areas.
    const auto view_area = [](std::size_t n, double a) -> Case {
        return [=](const std::filesystem::path& dir) {
            std::string bytes = uttest::read_file(dir / "radview.bin");
            std::memcpy(bytes.data() + 16 + 8 * (n - 1), &a, 8);
            uttest::write_file(dir / "radview.bin", bytes);
        };
    };
    const std::string radiation = "file \"cntl.dat\" line 38";
    const struct {
        const char* what;
        Case change;
        Lines block; // from the place of the fault to the system's last line
    } cases[] = {
        // The view-factor file.
        {"view-factor file cut to 100 bytes",
         [](const std::filesystem::path& dir) {
             std::filesystem::resize_file(dir / "radview.bin", 100);
         },
         {" file \"radview.bin\" record 4: view-factor entry 2 : record length marker 12 runs "
          "past the end of the file",
          " ### error : config file", " read error happened", " (rad_module_data)(read_config)"}},
        {"view-factor file without its entries",
         [](const std::filesystem::path& dir) {
             std::filesystem::resize_file(dir / "radview.bin", 68);
         },
         {" file \"radview.bin\": no view-factor entry after record 2, where RADIATION in " +
              radiation + " gives NFIJ = 30",
          " ### error : config file", " size not consistent", " nfij(config file)= 0",
          " nfij(specified)  = 30", " (rad_module_data)(read_config)"}},
        {"face count of the group differing from the file",
         text("cntl.dat", "NFC=6", "NFC=5"),
         {" file \"radview.bin\" record 1: face count 6 where RADIATION in " + radiation +
              " gives NFC = 5",
          " ### error : config file", " size not consistent", " nfc(config file)= 6",
          " nfc(specified)  = 5", " (rad_module_data)(read_config)"}},
        {"face number out of range",
         view_entries([](std::size_t e, std::int32_t& i, std::int32_t&, float&) {
             if (e == 4) {
                 i = -1048576;
             }
         }),
         {" file \"radview.bin\" record 6: view-factor entry 4 : i,j = -1048576 5 where the faces "
          "are 1 to NFC = 6",
          " ### error : config file", " face no. is out of range",
          " min. & max. face no. = -1048576 6", " (rad_module_data)(read_config)"}},
        {"view factor 1.5",
         view_entries([](std::size_t e, std::int32_t&, std::int32_t&, float& f) {
             if (e == 7) {
                 f = 1.5F;
             }
         }),
         {" file \"radview.bin\" record 9: view-factor entry 7 : i,j,fij = 2 3 1.5",
          " ### error : config file", " fij =  1.5", " it must be >=0 .and. <=1",
          " (rad_module_data)(read_config)"}},
        {"no view factor reaches face 1",
         view_entries([](std::size_t, std::int32_t&, std::int32_t& j, float& f) {
             if (j == 1) {
                 f = 0.0F;
             }
         }),
         {" file \"radview.bin\": the view-factor entries that reach face 1 (as j) add up to a "
          "view area of 0.0 m^2",
          " ### error : config file", " no view factor reaches the face : face no. = 1",
          " (rad_view_corr)"}},
        // The face-index file.
        {"disordered face box",
         text("radface.txt", "0 2 2 2 0 2", "0 2 2 2 0 -1"),
         {" file \"radface.txt\" line 4: record 4 : i1,i2,j1,j2,k1,k2 = 0 2 2 2 0 -1",
          " ### error : data error", " index = 0 2 2 2 0 -1", " it is disordered",
          " record no. = 4", " (rad_module_data)(read_facindx)"}},
        {"face box outside the radiation grid",
         text("radface.txt", "2 2 0 2 0 2 -1", "3 3 0 2 0 2 -1"),
         {" file \"radface.txt\" line 2: record 2 : i1,i2,j1,j2,k1,k2 = 3 3 0 2 0 2 outside the "
          "radiation grid's nodes 0 to NXYZ = 2 2 2",
          " ### error : face index file", " index = 3 3 0 2 0 2", " it is out of range",
          " record no. = 2", " (rad_module_data)(read_facindx)"}},
        {"facing direction 0",
         text("radface.txt", "0 2 0 2 2 2 -1", "0 2 0 2 2 2 0"),
         {" file \"radface.txt\" line 6: record 6 : dir = 0", " ### error : data error",
          " face direction = 0", " it must 1 or -1", " record no. = 6",
          " (rad_module_data)(read_facindx)"}},
        {"a value that is no integer",
         text("radface.txt", "0 2 0 0 0 2", "0 2 0 0 0 x"),
         {" file \"radface.txt\" line 3: record 3 : i1 i2 j1 j2 k1 k2 dir : expected an integer, "
          "found \"x\"",
          " ### error : face index file", " read error happened",
          " (rad_module_data)(read_facindx)"}},
        {"a face record missing",
         text("radface.txt", "0 2 0 2 2 2 -1    ceiling\n", ""),
         {" file \"radface.txt\": 5 face records where RADIATION in " + radiation +
              " gives NFC = 6",
          " ### error : face index file", " size not consistent", " nfc(face index file)= 5",
          " nfc(specified)      = 6", " (rad_module_data)(read_facindx)"}},
        {"face-index file missing",
         text("file_name", "'radface.txt'", "'faces.txt'"),
         {" file \"./file_name\" line 17: FILE_NAME : RADFACE = 'faces.txt' : no such file",
          " ### error : data error", " face-index file does not exist : RADFACE = faces.txt"}},
        // The group RADIATION and the heat-transfer option read with it.
        {"emissivity 0",
         text("cntl.dat", "EPSW=0.9", "EPSW=0.0"),
         {" " + radiation + ": RADIATION : EPSW = 0.0", " ### error : data error", " epsw =  0.0",
          " it must be > 0 and <= 1", " (rad_module_data)(inputdata)"}},
        {"emissivity box outside the radiation grid",
         text("cntl.dat", "EPSBD(1:7,1)=0,2,0,2,0,0,0.95", "EPSBD(1:7,1)=0,2,0,3,0,0,0.95"),
         {" " + radiation + ": RADIATION : EPSBD(1:7,1) = 0.0 2.0 0.0 3.0 0.0 0.0 0.95",
          " ### error : data error", " epsbd(1:6,n) = 0 2 0 3 0 0", " invalid index range",
          " (rad_module_data)(inputdata)"}},
        {"heat-transfer form 5",
         text("cntl.dat", "&SOLID", "&HTRANS LHTRA=5 /\n&SOLID"),
         {" file \"cntl.dat\" line 40: HTRANS : LHTRA = 5", " ### error : data error", " lhtra = 5",
          " it must be >=1 and <=3", " (kkk_module_htrans)(inputdata)"}},
        // The set-up's checks on the flow grid.
        {"no region is a radiative wall",
         [](const std::filesystem::path& dir) {
             // Every wall held at a temperature of its own (it = 1).
             std::string bc = uttest::read_file(dir / "bc.dat");
             const std::pair<std::string, std::string> swaps[] = {
                 {"2 1 4 2 2", "2 1 1 2 2"}, {"0.0 0.0 0.0 0.0 0.0", "0.0 0.0 0.0 295. 0.0"}};
             for (const auto& [from, to] : swaps) {
                 for (auto at = bc.find(from); at != std::string::npos; at = bc.find(from)) {
                     bc.replace(at, from.size(), to);
                 }
             }
             uttest::write_file(dir / "bc.dat", bc);
         },
         {" file \"bc.dat\": none of its 6 regions has it = 4 (a radiative wall), where "
          "RADIATION in " +
              radiation + " gives NFC = 6",
          " ### error : data error", " radiative boundary has not been specified"}},
        {"radiative walls without the model",
         text("cntl.dat", "&RADIATION", "&RADIATIONOFF"),
         {" file \"bc.dat\" line 4: region 1 (box and side 0 6 0 6 0 1 0) has it = 4 (a radiative "
          "wall), but no RADIATION group in file \"cntl.dat\" switches the radiosity model on",
          " ### error : data error", " radiative boundary has been specified"}},
        // The area check. The east wall's radiation face moved to the node plane x = 1.5 m
        // leaves the east wall's flow faces uncovered; a zero-flux region laid over the wall's
        // lower half (region 7, it = 2) does not change which faces are radiative wall faces
        // (192 either way): the wall's radiative region 3 (it = 4) is named.
        {"a wall's flow faces outside the radiation faces, under two regions",
         [](const std::filesystem::path& dir) {
             edit(dir / "radface.txt", "2 2 0 2 0 2 -1", "1 1 0 2 0 2 -1");
             edit(dir / "bc.dat", "6                              nbdc",
                  "7                              nbdc");
             std::string bc = uttest::read_file(dir / "bc.dat");
             bc += "6 6 0 6 0 3 -1\n2 1 2 2 2\n0 0 0 290 0\n1.0\n0 0\n";
             uttest::write_file(dir / "bc.dat", bc);
         },
         {" file \"bc.dat\" line 14: region 3 (box and side 6 6 0 6 0 6 -1) with it = 4 has the "
          "radiative wall face i,j,k = 6 1 2 normal to x (air on its lower side): area 0.25 m^2, "
          "radiation faces cover 0.0 m^2, relative error 1.0",
          " ### error : data error", " the relative error too big"}},
        // The north wall's area in record 2 of the view-factor file 5.0 radiation-grid faces of
        // 1.5 x 1.25 m where the wall has 4: the value as the file holds it and in m^2.
        {"a face area in the view-factor file differing from the wall's",
         view_area(4, 5.0),
         {" file \"radface.txt\" line 4: record 4 : face normal to y of area 5.0 (record 2 of "
          "file \"radview.bin\", in radiation-grid faces of 1.875 m^2) = 9.375 m^2, radiative "
          "wall faces of the flow grid cover 7.5 m^2, relative error 0.2",
          " ### error : data error", " the relative error too big"}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        CaseDir c("room");
        edit(c / "cntl.dat", "-1 10 1.0e6", "-1 2 1.0e6");
        k.change(c.path());
        const auto r = c.run();
        EXPECT_GT(r.status, 0); // an abnormal end, not a signal
        EXPECT_EQ(r.out.find(" %%% normaly terminated"), std::string::npos);
        EXPECT_NE(r.out.find(" ### abnormaly terminated"), std::string::npos);
        const Lines log = read_lines(c / "log");
        EXPECT_EQ(std::count(log.begin(), log.end(), " %%% normaly terminated"), 0);
        EXPECT_EQ(count_starting(log, "*** iter="), 0U); // no step was taken
        Lines block = k.block;
        block.emplace_back(" (rad_prep_init)");
        expect_log_ends_with(log, block);
    }
}

// The case's radiation files are what the tool writes for its room: 2 x 2 x 2 radiation-grid
// cells of 1.5 x 1.5 x 1.25 m.
TEST(RoomCase, ToolWritesTheCaseRadiationFiles) {
    CaseDir c("");
    const std::string cmd = std::string("'") + UT_RADVIEW_BOX_PATH + "' 2 2 2 1.5 1.5 1.25 '" +
                            (c / "v.bin").string() + "' '" + (c / "f.txt").string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::filesystem::path room = std::filesystem::path(UT_EXAMPLES_DIR) / "room";
    EXPECT_EQ(uttest::read_file(c / "v.bin"), uttest::read_file(room / "radview.bin"));
    EXPECT_EQ(uttest::read_file(c / "f.txt"), uttest::read_file(room / "radface.txt"));
    // A wrong argument is refused.
    EXPECT_NE(
        std::system(
            (std::string("'") + UT_RADVIEW_BOX_PATH + "' 2 2 0 1 1 1 a b 2>/dev/null").c_str()),
        0);
}

// The closed-form factors of a cube: opposite walls 0.19982..., neighbouring walls 0.20004...;
// those leaving each wall add up to 1, and reciprocity holds.
TEST(RoomCase, ViewFactorsOfABoxAreReciprocalAndSumToOne) {
    CaseDir c("");
    const std::string cmd = std::string("'") + UT_RADVIEW_BOX_PATH + "' 1 2 3 2.0 0.5 0.25 '" +
                            (c / "v.bin").string() + "' '" + (c / "f.txt").string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string bytes = uttest::read_file(c / "v.bin");
    // Areas in grid faces of 0.5 x 0.25, 2.0 x 0.25 and 2.0 x 0.5 m^2.
    std::vector<double> area(6);
    std::memcpy(area.data(), bytes.data() + 16, 48);
    const double grid_face[3] = {0.5 * 0.25, 2.0 * 0.25, 2.0 * 0.5};
    double f[6][6] = {};
    for (int e = 0; e < 30; ++e) {
        std::int32_t i = 0;
        std::int32_t j = 0;
        float v = 0.0F;
        const std::size_t at = 68 + static_cast<std::size_t>(e) * 20 + 4;
        std::memcpy(&i, bytes.data() + at, 4);
        std::memcpy(&j, bytes.data() + at + 4, 4);
        std::memcpy(&v, bytes.data() + at + 8, 4);
        f[i - 1][j - 1] = v;
    }
    for (int i = 0; i < 6; ++i) {
        double sum = 0.0;
        for (int j = 0; j < 6; ++j) {
            sum += f[i][j];
            const double ai = area[static_cast<std::size_t>(i)] * grid_face[i / 2];
            const double aj = area[static_cast<std::size_t>(j)] * grid_face[j / 2];
            EXPECT_NEAR(ai * f[i][j], aj * f[j][i], 1e-6 * ai) << i << j;
        }
        EXPECT_NEAR(sum, 1.0, 1e-6) << i;
    }
    // The cube's factors, from the tool's own cube (radiation grid 1 x 1 x 1).
    ASSERT_EQ(std::system((std::string("'") + UT_RADVIEW_BOX_PATH + "' 1 1 1 1 1 1 '" +
                           (c / "v.bin").string() + "' '" + (c / "f.txt").string() + "'")
                              .c_str()),
              0);
    const std::string cube = uttest::read_file(c / "v.bin");
    float opposite = 0.0F;
    float neighbour = 0.0F;
    std::memcpy(&opposite, cube.data() + 68 + 4 + 8, 4);       // 1 -> 2
    std::memcpy(&neighbour, cube.data() + 68 + 20 + 4 + 8, 4); // 1 -> 3
    EXPECT_NEAR(opposite, 0.199825, 1e-6);
    EXPECT_NEAR(neighbour, 0.200044, 1e-6);
}

} // namespace
