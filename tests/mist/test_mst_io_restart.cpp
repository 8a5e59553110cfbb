// The mist restart file: its layout, the round trip of the parcels, and the checks of the
// file read at start.
#include "common/listout.hpp"
#include "common/records.hpp"
#include "mist/mst_io_restart.hpp"
#include "support/log_fixture.hpp"
#include "support/mist_files.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <limits>
#include <span>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
using ut::mst_module_data::MstData;

// Fixture for the mist restart routine: each test starts with an empty store of 20 parcels, a 4 x
// 3 x 5 block and grid tables whose cells are known, so the position checks on reading have fixed
// answers.
class MstRestart : public uttest::LogFileTest {
protected:
    MstRestart() {
        md = store(20);
        // The file written and the file read are one path, so a call in write mode followed by one
        // in read mode is a round trip through the same bytes.
        names.mstrstrt = (dir / "restart_mst_").string();
        names.mstinit = (dir / "restart_mst_").string();
    }
    // The parcel array runs from 1 to capacity, and MAX_PARCELS is the limit the reader checks a
    // file's count against.
    static MstData store(int capacity) {
        MstData m;
        m.drop.MAX_PARCELS = capacity;
        m.parcels.resize({ut::Extent{1, capacity}});
        return m;
    }
    // `ndrop` is raised before indexing, so parcels fill 1, 2, 3, …; the caller must stay within
    // the store's capacity.
    void add(MstData& m, double x, int i, int status) {
        auto& p = m.parcels(++m.ndrop);
        // y = 2 and z = 3 lie inside cell (., 2, 3) of the grid tables, so only x and i decide
        // whether a parcel sits in its cell.
        p = {x, 2.0, 3.0, -0.5, 0.25, -1.0, 1e-4, 291.5, 1000.0, 0.75, i, 2, 3, status};
    }
    // Mode 1 writes and mode 0 reads, as the tests use them; `ierr` starts at -1, so a call that
    // never sets it fails both the 0 and the 1 checks.
    int restart(int mode, int step, double time, MstData& m) {
        int ierr = -1;
        ut::mst_io_restart(mode, log_unit, step, time, blk,
                           {{xgrd.cview(), ygrd.cview(), zgrd.cview()}}, fio, names, m, ierr);
        return ierr;
    }
    // A grid table of rows -1..m+2 whose column 1 holds the face coordinates of faces 0..m
    // (continued by the end widths in the outer rows).
    static ut::Array<double, 2> grid_table(const std::vector<double>& faces) {
        // With faces 0..m there are m cells, and the table's rows -1..m+2 cover the two ghost
        // layers on each side.
        const int m = static_cast<int>(faces.size()) - 1;
        ut::Array<double, 2> g({ut::Extent{-1, m + 2}, ut::Extent{1, 4}}, 1.0);
        for (int f = 0; f <= m; ++f) {
            g(f, 1) = faces[static_cast<std::size_t>(f)];
        }
        // Outer rows repeat the end widths: for x faces {0, 3.25, 6, 8, 10}, row -1 is -3.25, row
        // 5 is 12 and row 6 is 14. At least two faces are needed.
        g(-1, 1) = 2.0 * faces[0] - faces[1];
        g(m + 1, 1) = 2.0 * faces[m] - faces[m - 1];
        g(m + 2, 1) = 3.0 * faces[m] - 2.0 * faces[m - 1];
        return g;
    }
    // Writes the records of a mist restart file of `n` parcels in cell (i, 2, 3).
    void write_file(int step, int n, int i = 1, std::size_t cut = 0) {
        // At least one slot is kept, so a file of zero parcels can still be written. The parcels
        // get x = 1, 2, 3, …, all inside x cell 1 (0 to 3.25) when i = 1.
        MstData m = store(std::max(n, 1));
        for (int p = 1; p <= n; ++p) {
            add(m, p, i, 1);
        }
        // An ASSERT here only leaves this helper, so the calling test carries on with whatever
        // file exists.
        ASSERT_EQ(restart(1, step, 1.0, m), 0);
        // Cutting the file to `cut` bytes produces the truncated files the read checks must
        // reject.
        if (cut > 0) {
            std::filesystem::resize_file(dir / "restart_mst_", cut);
        }
    }
    // 4 x 3 x 5 interior cells with two ghost layers in each direction, matching the "4 x 3 x 5
    // cells" in the error text.
    ut::BlockExtents blk{4, 3, 5, 2, 2, 2};
    // Cell 1 in x holds the positions 1 to 3 of the parcels that write_file writes, cell 2 the
    // position 3.5; cell (., 2, 3) holds y = 2 and z = 3.
    ut::Array<double, 2> xgrd = grid_table({0.0, 3.25, 6.0, 8.0, 10.0});
    // y cell 2 spans 1 to 3, 2 m wide.
    ut::Array<double, 2> ygrd = grid_table({0.0, 1.0, 3.0, 4.0});
    // z cell 3 spans 2.5 to 3.5, 1 m wide, so it is the narrowest side of cell (1, 2, 3).
    ut::Array<double, 2> zgrd = grid_table({0.0, 1.0, 2.5, 3.5, 4.0, 5.0});
    ut::file_io::FileIo fio;
    ut::file_io::FileNames names;
    MstData md;
};

TEST_F(MstRestart, LayoutAndRoundTrip) {
    add(md, 1.5, 1, 1);
    // Parcel 2 sits in x cell 4 (8 to 10) although x = 2.5, so reading it back shows that dead
    // parcels skip the position check.
    add(md, 2.5, 4, -9); // dead parcels are stored as they are
    add(md, 3.5, 2, 0);
    ASSERT_EQ(restart(1, 500, 1234.5, md), 0);
    const auto file = uttest::read_mist_restart(dir / "restart_mst_");
    EXPECT_EQ(file.step, 500);
    EXPECT_EQ(file.time, 1234.5);
    EXPECT_EQ(file.n, 3);
    // One header record followed by one record per parcel.
    ASSERT_EQ(file.records.size(), 4u);
    const auto& p2 = file.parcels[1];
    EXPECT_EQ(
        (std::array<double, 9>{p2.x, p2.y, p2.z, p2.u, p2.v, p2.w, p2.rad, p2.tmp, p2.no_drops}),
        (std::array<double, 9>{2.5, 2.0, 3.0, -0.5, 0.25, -1.0, 1e-4, 291.5, 1000.0}));
    EXPECT_EQ((std::array<int, 4>{p2.i, p2.j, p2.k, p2.status}), (std::array<int, 4>{4, 2, 3, -9}));

    // The read goes into a fresh store, so every value compared below came from the file.
    MstData back = store(20);
    ASSERT_EQ(restart(0, 500, 0.0, back), 0);
    ASSERT_EQ(back.ndrop, 3);
    for (int p = 1; p <= 3; ++p) {
        const auto& a = md.parcels(p);
        const auto& b = back.parcels(p);
        EXPECT_EQ((std::array<double, 9>{a.x, a.y, a.z, a.u, a.v, a.w, a.rad, a.tmp, a.no_drops}),
                  (std::array<double, 9>{b.x, b.y, b.z, b.u, b.v, b.w, b.rad, b.tmp, b.no_drops}));
        EXPECT_EQ((std::array<int, 4>{a.i, a.j, a.k, a.status}),
                  (std::array<int, 4>{b.i, b.j, b.k, b.status}));
        // `add` sets this field to 0.75, so reading 0 back shows it is not in the file.
        EXPECT_EQ(b.toff, 0.0); // the clock within the step is not stored
    }
    EXPECT_EQ(log_lines(), Lines{});
}

TEST_F(MstRestart, NoParcelsWritesTheFirstRecordOnly) {
    ASSERT_EQ(restart(1, 7, 7.0, md), 0);
    const auto recs = uttest::read_records((dir / "restart_mst_").string());
    ASSERT_EQ(recs.size(), 1u);
    // 16 bytes: step as 4-byte int, time as 8-byte real, count as 4-byte int, the same layout
    // NegativeCount builds by hand.
    EXPECT_EQ(recs[0].size(), 16u);
}

TEST_F(MstRestart, BlankOrEmptyFilesStartWithoutParcels) {
    // With no name to read from, mode 0 starts empty and creates no file.
    names.mstinit.clear();
    ASSERT_EQ(restart(0, 5, 0.0, md), 0);
    EXPECT_EQ(md.ndrop, 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "restart_mst_"));
    names.mstinit = (dir / "restart_mst_").string();
    // A file of zero bytes is also taken as holding no parcels, and nothing is logged.
    uttest::write_file(dir / "restart_mst_", "");
    ASSERT_EQ(restart(0, 5, 0.0, md), 0);
    EXPECT_EQ(md.ndrop, 0);
    EXPECT_EQ(log_lines(), Lines{});
    EXPECT_FALSE(ut::io().connected(20)); // the file is closed
}

// Each case writes a file that breaks one rule and expects the read to fail with 1, leave no
// parcels, close unit 20 and log the given block.
TEST_F(MstRestart, FilesThatDoNotFit) {
    const std::string name = (dir / "restart_mst_").string();
    const struct {
        const char* what;
        int step;
        int n;
        int i;
        std::size_t cut;
        Lines block;
    } cases[] = {
        {"another step",
         400,
         3,
         1,
         0,
         {" file \"" + name + "\" record 1: the step 400 is not the start step of the run 500",
          " ### error : restart file (mist)", " specified iteration counts not found",
          " iteration (restart file)= 400", " iteration (specified)   = 500"}},
        {"more parcels than the store",
         500,
         25,
         1,
         0,
         {" file \"" + name + "\" record 1: the parcel count 25 is larger than MAX_PARCELS = 20",
          " ### error : restart file (mist)", " size not sufficient",
          " no. of parcels (restart file)= 25", " no. of parcels (specified)   = 20"}},
        {"a parcel outside the grid",
         500,
         3,
         5,
         0,
         {" file \"" + name +
              "\" record 2: parcel 1 in the cell i,j,k = 5 2 3 outside the grid of 4 x 3 x 5 cells",
          " ### error : restart file (mist)", " parcel outside the grid : n,i,j,k= 1 5 2 3"}},
        {"cut between parcels",
         500,
         3,
         1,
         24 + 96,
         {" file \"" + name + "\" record 3: missing, the file ends before it",
          " ### error : end of file", " restart file (mist) = " + name,
          " no. of parcels (restart file)= 3 , read = 1"}},
        {"cut in the first record",
         500,
         3,
         1,
         10,
         {" file \"" + name + "\" record 1: record length marker 16 runs past the end of the file",
          " ### error : read error", " restart file (mist) = " + name,
          " record length marker 16 runs past the end of the file"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The file is written with a store of max(n, 1), so 25 parcels fit on writing; only the
        // read into 20 slots refuses them.
        write_file(c.step, c.n, c.i, c.cut);
        md = store(20);
        // The cut at 24 + 96 keeps the 16-byte header with its two 4-byte markers (24) and one
        // 96-byte parcel record (88 bytes of nine reals and four ints, plus markers), so the log
        // reports "read = 1".
        EXPECT_EQ(restart(0, 500, 0.0, md), 1);
        EXPECT_EQ(md.ndrop, 0);
        EXPECT_FALSE(ut::io().connected(20)); // the file is closed
        Lines expected = c.block;
        expected.emplace_back(" (mst_io_restart)");
        EXPECT_EQ(log_lines(), expected);
        // Opening the log again with replace empties it, so each case compares only its own lines.
        ut::io().open_or_stop(log_unit, {(dir / "log").string(), ut::Form::formatted,
                                         ut::Status::replace, ut::Action::write});
    }
}

// A live parcel that no droplet can be is refused with its number, cell and values; a dead one
// is taken as it stands.
TEST_F(MstRestart, ImpossibleParcelsAreRefused) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* what;
        // The order of the pointer table below, so `field` picks the value to spoil in parcel 2.
        int field; // 0..8: x, y, z, u, v, w, rad, tmp, no_drops
        double value;
        int status;
        const char* fault; // nullptr: taken
    } cases[] = {
        {"position not a number", 0, nan, 1, "with a value not finite"},
        {"infinite velocity", 4, inf, 1, "with a value not finite"},
        {"temperature not a number", 7, nan, 0, "with a value not finite"},
        {"radius 0", 6, 0.0, 1, "with radius, temperature or drop count <= 0"},
        {"negative drop count", 8, -3.0, 1, "with radius, temperature or drop count <= 0"},
        {"temperature 0", 7, 0.0, 1, "with radius, temperature or drop count <= 0"},
        {"x in the next cell", 0, 3.5, 1, "outside its cell"},
        {"z below its cell", 2, 2.0, 0, "outside its cell"},
        {"on the upper face of its cell", 0, 3.25, 1, nullptr},
        {"dead parcel not a number", 0, nan, -9, nullptr},
        // Cell (1, 2, 3) is 3.25 x 2 x 1 m: a drop of 1 m is as wide as the cell's narrowest
        // side; one of 1.2 m is not a drop.
        {"a drop as wide as its cell", 6, 0.5, 1, nullptr},
        {"a drop wider than its cell", 6, 0.6, 1,
         "with a drop wider than its cell : 2 rad = 1.2 > the cell's smallest width = 1.0"},
        {"a drop of 1 m radius", 6, 1.0, 0,
         "with a drop wider than its cell : 2 rad = 2.0 > the cell's smallest width = 1.0"},
        {"a dead drop of 1 m radius", 6, 1.0, -9, nullptr},
    };
    // Only parcel 2 is altered, and the write accepts it as it is; the checks run only on reading.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MstData m = store(20);
        // Parcel 1 is valid, so the fault is reported for parcel 2 in record 3.
        add(m, 1.5, 1, 1);
        add(m, 2.5, 1, c.status);
        auto& p = m.parcels(2);
        double* const fields[9] = {&p.x, &p.y, &p.z, &p.u, &p.v, &p.w, &p.rad, &p.tmp, &p.no_drops};
        *fields[c.field] = c.value;
        ASSERT_EQ(restart(1, 500, 1.0, m), 0);
        md = store(20);
        if (c.fault == nullptr) {
            EXPECT_EQ(restart(0, 500, 0.0, md), 0);
            EXPECT_EQ(md.ndrop, 2);
            EXPECT_EQ(log_lines(), Lines{});
        } else {
            EXPECT_EQ(restart(0, 500, 0.0, md), 1);
            EXPECT_EQ(md.ndrop, 0);
            EXPECT_FALSE(ut::io().connected(20)); // the file is closed
            // The logged values are those of the altered parcel, listed in the same field order as
            // the table.
            const std::array<double, 9> values{p.x, p.y,   p.z,   p.u,       p.v,
                                               p.w, p.rad, p.tmp, p.no_drops};
            EXPECT_EQ(log_lines(), (Lines{" file \"" + names.mstinit + "\" record 3: parcel 2 " +
                                              std::string(c.fault),
                                          " ### error : restart file (mist)",
                                          " parcel " + std::string(c.fault) + " : n,i,j,k= 2 1 2 3",
                                          ut::list_record("x,y,z,u,v,w,rad,tmp,no_drops=",
                                                          std::span<const double>(values)),
                                          " (mst_io_restart)"}));
        }
        ut::io().open_or_stop(log_unit, {(dir / "log").string(), ut::Form::formatted,
                                         ut::Status::replace, ut::Action::write});
    }
}

// A file holds exactly the parcels its first record counts: a record or bytes after them (a
// count too low, or a file that two writes ran into) are parcels the run would leave behind.
TEST_F(MstRestart, NothingMayFollowTheCountedParcels) {
    // Each case writes two valid parcels and then appends a tail; the reader must fail after the
    // counted parcels rather than ignore what follows.
    const std::string name = names.mstinit;
    const struct {
        const char* what;
        std::string tail; // appended after a file of two parcels
        Lines where;
    } cases[] = {
        {"a third parcel record",
         "",
         {" file \"" + name + "\" record 4: the file goes on after its 2 parcels"}},
        {"three stray bytes",
         "abc",
         {" file \"" + name +
          "\" record 4: the file goes on after its 2 parcels : incomplete record length marker"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(500, 2);
        if (c.tail.empty()) {
            // The last parcel record once more.
            const std::string whole = uttest::read_file(dir / "restart_mst_");
            // The last 96 bytes are the final parcel record with its markers, so the file then
            // holds a complete third parcel that its count of 2 does not cover.
            uttest::write_file(dir / "restart_mst_", whole + whole.substr(whole.size() - 96));
        } else {
            // Three bytes are too few to form a 4-byte length marker, hence the extra text in the
            // expected line.
            uttest::write_file(dir / "restart_mst_",
                               uttest::read_file(dir / "restart_mst_") + c.tail);
        }
        md = store(20);
        EXPECT_EQ(restart(0, 500, 0.0, md), 1);
        EXPECT_EQ(md.ndrop, 0);
        EXPECT_FALSE(ut::io().connected(20)); // the file is closed
        Lines expected = c.where;
        for (const char* l : {" ### error : restart file (mist)",
                              " no. of parcels (restart file)= 2", " (mst_io_restart)"}) {
            expected.emplace_back(l);
        }
        EXPECT_EQ(log_lines(), expected);
        ut::io().open_or_stop(log_unit, {(dir / "log").string(), ut::Form::formatted,
                                         ut::Status::replace, ut::Action::write});
    }
}

// A count below zero in the first record is refused before any parcel is read.
TEST_F(MstRestart, NegativeCount) {
    // The header is built by hand because the write routine would not store a negative count.
    ut::RecordOut rec;
    rec.i4(500).r8(1.0).i4(-3);
    ut::io().open_or_stop(40, {(dir / "restart_mst_").string(), ut::Form::unformatted,
                               ut::Status::replace, ut::Action::write});
    rec.write_to(40);
    // Unit 40 is closed before the read, so the reader opens a complete file of one record.
    ut::io().close(40);
    EXPECT_EQ(restart(0, 500, 0.0, md), 1);
    EXPECT_EQ(md.ndrop, 0);
    EXPECT_EQ(log_lines(),
              (Lines{" file \"" + names.mstinit + "\" record 1: the parcel count -3 is negative",
                     " ### error : restart file (mist)", " no. of parcels (restart file)= -3",
                     " (mst_io_restart)"}));
}

} // namespace
