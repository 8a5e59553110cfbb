// The mist restart file: its layout, the round trip of the parcels, and the checks of the
// file read at start.
#include "common/records.hpp"
#include "mist/mst_io_restart.hpp"
#include "support/log_fixture.hpp"
#include "support/mist_files.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
using ut::mst_module_data::MstData;

class MstRestart : public uttest::LogFileTest {
protected:
    MstRestart() {
        md = store(20);
        names.mstrstrt = (dir / "restart_mst_").string();
        names.mstinit = (dir / "restart_mst_").string();
    }
    static MstData store(int capacity) {
        MstData m;
        m.drop.MAX_PARCELS = capacity;
        m.parcels.resize({ut::Extent{1, capacity}});
        return m;
    }
    void add(MstData& m, double x, int i, int status) {
        auto& p = m.parcels(++m.ndrop);
        p = {x, 2.0, 3.0, -0.5, 0.25, -1.0, 1e-4, 291.5, 1000.0, 0.75, i, 2, 3, status};
    }
    int restart(int mode, int step, double time, MstData& m) {
        int ierr = -1;
        ut::mst_io_restart(mode, log_unit, step, time, blk, fio, names, m, ierr);
        return ierr;
    }
    // Writes the records of a mist restart file of `n` parcels in cell (i, 2, 3).
    void write_file(int step, int n, int i = 1, std::size_t cut = 0) {
        MstData m = store(std::max(n, 1));
        for (int p = 1; p <= n; ++p) {
            add(m, p, i, 1);
        }
        ASSERT_EQ(restart(1, step, 1.0, m), 0);
        if (cut > 0) {
            std::filesystem::resize_file(dir / "restart_mst_", cut);
        }
    }
    ut::BlockExtents blk{4, 3, 5, 2, 2, 2};
    ut::file_io::FileIo fio;
    ut::file_io::FileNames names;
    MstData md;
};

TEST_F(MstRestart, LayoutAndRoundTrip) {
    add(md, 1.5, 1, 1);
    add(md, 2.5, 4, -9); // dead parcels are stored as they are
    add(md, 3.5, 2, 0);
    ASSERT_EQ(restart(1, 500, 1234.5, md), 0);
    const auto file = uttest::read_mist_restart(dir / "restart_mst_");
    EXPECT_EQ(file.step, 500);
    EXPECT_EQ(file.time, 1234.5);
    EXPECT_EQ(file.n, 3);
    ASSERT_EQ(file.records.size(), 4u);
    const auto& p2 = file.parcels[1];
    EXPECT_EQ(
        (std::array<double, 9>{p2.x, p2.y, p2.z, p2.u, p2.v, p2.w, p2.rad, p2.tmp, p2.no_drops}),
        (std::array<double, 9>{2.5, 2.0, 3.0, -0.5, 0.25, -1.0, 1e-4, 291.5, 1000.0}));
    EXPECT_EQ((std::array<int, 4>{p2.i, p2.j, p2.k, p2.status}), (std::array<int, 4>{4, 2, 3, -9}));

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
        EXPECT_EQ(b.toff, 0.0); // the clock within the step is not stored
    }
    EXPECT_EQ(log_lines(), Lines{});
}

TEST_F(MstRestart, NoParcelsWritesTheFirstRecordOnly) {
    ASSERT_EQ(restart(1, 7, 7.0, md), 0);
    const auto recs = uttest::read_records((dir / "restart_mst_").string());
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].size(), 16u);
}

TEST_F(MstRestart, BlankOrEmptyFilesStartWithoutParcels) {
    names.mstinit.clear();
    ASSERT_EQ(restart(0, 5, 0.0, md), 0);
    EXPECT_EQ(md.ndrop, 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "restart_mst_"));
    names.mstinit = (dir / "restart_mst_").string();
    uttest::write_file(dir / "restart_mst_", "");
    ASSERT_EQ(restart(0, 5, 0.0, md), 0);
    EXPECT_EQ(md.ndrop, 0);
    EXPECT_EQ(log_lines(), Lines{});
    EXPECT_FALSE(ut::io().connected(20)); // the file is closed
}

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
         {" ### error : restart file (mist)", " specified iteration counts not found",
          " iteration (restart file)= 400", " iteration (specified)   = 500"}},
        {"more parcels than the store",
         500,
         25,
         1,
         0,
         {" ### error : restart file (mist)", " size not sufficient",
          " no. of parcels (restart file)= 25", " no. of parcels (specified)   = 20"}},
        {"a parcel outside the grid",
         500,
         3,
         5,
         0,
         {" ### error : restart file (mist)", " parcel outside the grid : n,i,j,k= 1 5 2 3"}},
        {"cut between parcels",
         500,
         3,
         1,
         24 + 96,
         {" ### error : end of file", " restart file (mist) = " + name,
          " no. of parcels (restart file)= 3 , read = 1"}},
        {"cut in the first record",
         500,
         3,
         1,
         10,
         {" ### error : read error", " restart file (mist) = " + name,
          " record length marker 16 runs past the end of the file"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(c.step, c.n, c.i, c.cut);
        md = store(20);
        EXPECT_EQ(restart(0, 500, 0.0, md), 1);
        EXPECT_EQ(md.ndrop, 0);
        EXPECT_FALSE(ut::io().connected(20)); // the file is closed
        Lines expected = c.block;
        expected.emplace_back(" (mst_io_restart)");
        EXPECT_EQ(log_lines(), expected);
        ut::io().open_or_stop(log_unit, {(dir / "log").string(), ut::Form::formatted,
                                         ut::Status::replace, ut::Action::write});
    }
}

// A count below zero in the first record is refused before any parcel is read.
TEST_F(MstRestart, NegativeCount) {
    ut::RecordOut rec;
    rec.i4(500).r8(1.0).i4(-3);
    ut::io().open_or_stop(40, {(dir / "restart_mst_").string(), ut::Form::unformatted,
                               ut::Status::replace, ut::Action::write});
    rec.write_to(40);
    ut::io().close(40);
    EXPECT_EQ(restart(0, 500, 0.0, md), 1);
    EXPECT_EQ(md.ndrop, 0);
    EXPECT_EQ(log_lines(), (Lines{" ### error : restart file (mist)",
                                  " no. of parcels (restart file)= -3", " (mst_io_restart)"}));
}

} // namespace
