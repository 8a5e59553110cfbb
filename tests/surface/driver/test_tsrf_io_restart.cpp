#include "surface/driver/tsrf_io_restart.hpp"

#include "common/records.hpp"
#include "support/write_failure.hpp"
#include "surface/surface_files.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using uttest::Lines;

constexpr int restart_unit = 40;

// A model of three patches (land, a building surface, a panel) with three layer nodes, hourly
// steps, and its restart file.
class Restart : public ::testing::Test, public uttest::SurfaceFiles {
protected:
    Restart() {
        make(m);
        open_restart();
    }

    static void make(ut::SurfaceModel& s, int mpatch = 3, int mzg = 2) {
        s.patch.mpatch = s.patch.npatch = mpatch;
        s.patch.type.resize({ut::Extent{1, mpatch}}, 3);
        s.patch.type(2) = 1;
        s.patch.type(3) = 5;
        s.data.mzg = mzg;
        s.data.TMP_INIT_BLDNG = 303.0;
        s.data.tsrf_tlyr.resize({ut::Extent{1, mpatch}, ut::Extent{0, mzg}}, 300.0);
        s.ctl.dt = 3600.0;
    }

    void open_restart() {
        std::string why;
        ASSERT_EQ(ut::io().open(restart_unit,
                                {(dir / "restart").string(), ut::Form::unformatted,
                                 ut::Status::unknown, ut::Action::readwrite},
                                why),
                  ut::OpenResult::opened)
            << why;
    }

    void write(ut::SurfaceModel& s, int iter, double time) {
        int ierr = -1;
        ut::tsrf_io_restart(s, ut::restart_write, msg_unit, restart_unit, iter, time, ierr);
        EXPECT_EQ(ierr, 0);
    }

    int read(ut::SurfaceModel& s, int& iters, double& time) {
        int ierr = -1;
        ut::tsrf_io_restart(s, ut::restart_read, msg_unit, restart_unit, iters, time, ierr);
        return ierr;
    }

    // The messages so far; the message file starts afresh.
    Lines take_messages() {
        const Lines msg = messages();
        ut::io().open_or_stop(msg_unit, {(dir / "msg").string(), ut::Form::formatted,
                                         ut::Status::replace, ut::Action::write});
        return msg;
    }

    ut::SurfaceModel m;
};

TEST_F(Restart, SnapshotRoundTrip) {
    for (int p = 1; p <= 3; ++p) {
        for (int k = 0; k <= 2; ++k) {
            m.data.tsrf_tlyr(p, k) = 280.0 + 10.0 * p + 0.125 * k;
        }
    }
    m.raddat.lw_radiosity.resize({ut::Extent{1, 3}}, 401.5);
    m.raddat.sw_radiosity.resize({ut::Extent{1, 3}}, 12.25);
    write(m, 240, 864000.0);
    write(m, 240, 864000.0); // the file holds one snapshot

    ut::SurfaceModel r;
    make(r);
    r.raddat.lw_radiosity.resize({ut::Extent{1, 3}}, 0.0);
    r.raddat.sw_radiosity.resize({ut::Extent{1, 3}}, 0.0);
    int iters = 240;
    double time = -1.0;
    EXPECT_EQ(read(r, iters, time), 0);
    EXPECT_EQ(iters, 241);
    EXPECT_EQ(time, 864000.0);
    for (int p = 1; p <= 3; ++p) {
        for (int k = 0; k <= 2; ++k) {
            EXPECT_EQ(r.data.tsrf_tlyr(p, k), m.data.tsrf_tlyr(p, k));
        }
    }
    EXPECT_EQ(r.raddat.lw_radiosity(3), 401.5);
    EXPECT_EQ(r.raddat.sw_radiosity(1), 12.25);
    EXPECT_TRUE(messages().empty());

    // The record layout: the header, then the node temperatures patch fastest.
    ut::io().close(restart_unit);
    ut::io().open_or_stop(restart_unit, {(dir / "restart").string(), ut::Form::unformatted,
                                         ut::Status::old, ut::Action::read});
    ut::RecordIn rec;
    std::string why;
    ASSERT_EQ(ut::read_record(restart_unit, rec, why, 28), 0) << why;
    std::int32_t iter = 0;
    double t = 0.0;
    std::int32_t sizes[4] = {};
    rec.i4(iter);
    rec.r8(t);
    rec.i4(std::span<std::int32_t>(sizes));
    EXPECT_EQ(iter, 240);
    EXPECT_EQ(sizes[0], 3);
    EXPECT_EQ(sizes[1], 2);
    EXPECT_EQ(sizes[2], 1);
    EXPECT_EQ(sizes[3], 1);
    ASSERT_EQ(ut::read_record(restart_unit, rec, why, 72), 0) << why;
    double first[2] = {};
    rec.r8(std::span<double>(first));
    EXPECT_EQ(first[0], 290.0);
    EXPECT_EQ(first[1], 300.0);
    int records = 2;
    while (ut::read_record(restart_unit, rec, why) == 0) {
        ++records;
    }
    EXPECT_EQ(records, 4);
}

// A snapshot that cannot be written whole (here under a file-size limit of 1000 bytes, below
// its 2000 bytes of layer temperatures, under which the write fails as on a full disk) ends
// the run and leaves the snapshot before it as it was; so does a program that ends while the
// new snapshot is open. The child process reports the failure by its exit status 3. (The
// limit leaves room for the message: a death test's standard error goes to a file too.)
TEST_F(Restart, ASnapshotThatCannotBeWrittenLeavesThePreviousOne) {
    ut::SurfaceModel big;
    make(big, 50, 4);
    write(big, 24, 86400.0);
    const std::string before = uttest::read_file(dir / "restart");
    ASSERT_EQ(before.size(), 4u + 28 + 4 + 4 + 2000 + 4);
    big.data.tsrf_tlyr.fill(310.0);
    EXPECT_EXIT(
        {
            uttest::require_file_size_limit(1000);
            uttest::exit_by_write_failure([&big] {
                int iter = 48;
                double time = 172800.0;
                int ierr = 0;
                ut::tsrf_io_restart(big, ut::restart_write, msg_unit, restart_unit, iter, time,
                                    ierr);
            });
        },
        ::testing::ExitedWithCode(3),
        "### error : file \".*restart.new\" cannot be written : File too large \\(file "
        "\".*restart\" keeps its previous contents\\)");
    EXPECT_EQ(uttest::read_file(dir / "restart"), before);
    EXPECT_FALSE(std::filesystem::exists(dir / "restart.new"));

    // Written whole, the new snapshot takes the file's place.
    write(big, 48, 172800.0);
    EXPECT_NE(uttest::read_file(dir / "restart"), before);
    EXPECT_EQ(uttest::read_file(dir / "restart").size(), before.size());
    EXPECT_FALSE(std::filesystem::exists(dir / "restart.new"));
}

// With the building model the room state of every building follows the radiosities as record
// 5, building index fastest, and comes back on reading.
TEST_F(Restart, RoomStateOfTheBuildings) {
    auto with_rooms = [](ut::SurfaceModel& s) {
        s.bldng.mbld = 2;
        s.aircon.room_temp.resize({ut::Extent{1, 2}, ut::Extent{1, 3}}, 0.0);
        s.raddat.lw_radiosity.resize({ut::Extent{1, 3}}, 0.0);
        s.raddat.sw_radiosity.resize({ut::Extent{1, 3}}, 0.0);
    };
    with_rooms(m);
    for (int b = 1; b <= 2; ++b) {
        for (int c = 1; c <= 3; ++c) {
            m.aircon.room_temp(b, c) = 290.0 + b + 0.25 * c;
        }
    }
    write(m, 48, 172800.0);
    ut::SurfaceModel r;
    make(r);
    with_rooms(r);
    int iters = 48;
    double time = 0.0;
    ASSERT_EQ(read(r, iters, time), 0);
    EXPECT_EQ(r.aircon.room_temp.flat()[1], m.aircon.room_temp(2, 1));
    for (int b = 1; b <= 2; ++b) {
        for (int c = 1; c <= 3; ++c) {
            EXPECT_EQ(r.aircon.room_temp(b, c), m.aircon.room_temp(b, c));
        }
    }

    ut::io().close(restart_unit);
    ut::io().open_or_stop(restart_unit, {(dir / "restart").string(), ut::Form::unformatted,
                                         ut::Status::old, ut::Action::read});
    ut::RecordIn rec;
    std::string why;
    for (int record = 1; record <= 4; ++record) {
        ASSERT_EQ(ut::read_record(restart_unit, rec, why), 0) << why;
    }
    ASSERT_EQ(ut::read_record(restart_unit, rec, why, 6 * 8), 0) << why;
    double room[6] = {};
    rec.r8(std::span<double>(room));
    EXPECT_EQ(room[0], 291.25);                            // building 1, room air
    EXPECT_EQ(room[1], 292.25);                            // building 2, room air
    EXPECT_EQ(room[5], 292.75);                            // building 2, conditioned zone
    EXPECT_NE(ut::read_record(restart_unit, rec, why), 0); // no leaf temperatures
}

TEST_F(Restart, NewRunsStartFromTheStartTemperatures) {
    write(m, 24, 86400.0);
    for (const int i0 : {-1, 0}) {
        SCOPED_TRACE(i0);
        ut::SurfaceModel r;
        make(r);
        int iters = i0;
        double time = -1.0;
        if (i0 == 0) {
            // An empty file is a new run whatever the control file asks.
            ut::io().close(restart_unit);
            std::filesystem::resize_file(dir / "restart", 0);
            open_restart();
        }
        EXPECT_EQ(read(r, iters, time), 0);
        EXPECT_EQ(iters, 1);
        EXPECT_EQ(time, 0.0);
        EXPECT_EQ(r.data.tsrf_tlyr(1, 2), 300.0); // land keeps TMP_INIT_LAND
        EXPECT_EQ(r.data.tsrf_tlyr(2, 0), 303.0); // building surface
        EXPECT_EQ(r.data.tsrf_tlyr(3, 2), 303.0); // panel
    }
}

TEST_F(Restart, IterationOverridesAndWarning) {
    write(m, 240, 864000.0);
    ut::SurfaceModel r;
    make(r);
    r.io.ITERS = 240;
    r.io.TIMES = 3600.0;
    int iters = 100;
    double time = 0.0;
    EXPECT_EQ(read(r, iters, time), 0);
    EXPECT_EQ(iters, 101);
    EXPECT_EQ(time, 3600.0);
    EXPECT_EQ(messages(), (Lines{"%%% warning : restart-file of ST, iter,iters= 240 100"}));
}

TEST_F(Restart, ErrorsNameTheRestartFile) {
    write(m, 240, 864000.0);
    struct Case {
        int mpatch;
        int njmkal;
        int iters;
        Lines lines;
    };
    const std::string head = "### error : restart file (surface temp.)";
    const std::string file = "file = " + (dir / "restart").string();
    const std::string where = "file \"" + (dir / "restart").string() + "\"";
    const Case cases[] = {
        {4,
         1,
         240,
         {where + ": record 1 : mpatch,mzg,njmkal,mbld = 3 2 1 1 where the run has 4 2 1 1", head,
          "size not consistent", "mpatch,mzg(restart file)= 3 2", "mpatch,mzg(specified) = 4 2",
          file, "(tsrf_io_restart)"}},
        {3,
         2,
         240,
         {where + ": record 1 : mpatch,mzg,njmkal,mbld = 3 2 1 1 where the run has 3 2 2 1", head,
          "size not consistent", "mpatch,mzg(restart file)= 3 2", "mpatch,mzg(specified) = 3 2",
          "njmkal,mbld(restart file)= 1 1", "njmkal,mbld(specified) = 2 1", file,
          "(tsrf_io_restart)"}},
        {3,
         1,
         239,
         {"file \"cntl.dat\" line 3: iters = 239 is not the iteration 240 of the snapshot in " +
              where,
          head, "specified iteration counts not found", "iteration (restart file)= 240",
          "iteration (specified) = 239", file, "(tsrf_io_restart)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mpatch * 1000 + c.njmkal);
        ut::SurfaceModel r;
        make(r, c.mpatch);
        r.jmk.njmkal = c.njmkal;
        r.ctl.file = "cntl.dat";
        r.ctl.iters_line = 3;
        int iters = c.iters;
        double time = 0.0;
        EXPECT_EQ(read(r, iters, time), 1);
        EXPECT_EQ(take_messages(), c.lines);
    }
}

// A file cut inside its second record, and a file of another layout, are read errors of the
// restart file, never a silent start.
TEST_F(Restart, DamagedFilesAreReported) {
    write(m, 24, 86400.0);
    ut::io().close(restart_unit);
    std::filesystem::resize_file(dir / "restart", 36 + 20);
    open_restart();
    ut::SurfaceModel r;
    make(r);
    int iters = 24;
    double time = 0.0;
    EXPECT_EQ(read(r, iters, time), 1);
    Lines msg = take_messages();
    ASSERT_EQ(msg.size(), 5U);
    EXPECT_EQ(msg[0], "### error : restart file (surface temp.)");
    EXPECT_EQ(msg[1], "record no. = 2");
    EXPECT_EQ(msg[3], "file = " + (dir / "restart").string());
    EXPECT_EQ(msg[4], "(tsrf_io_restart)");

    ut::io().close(restart_unit);
    ut::RecordOut foreign;
    foreign.i4(24).r8(86400.0).r8(1.0);
    ut::io().open_or_stop(restart_unit, {(dir / "restart").string(), ut::Form::unformatted,
                                         ut::Status::replace, ut::Action::readwrite});
    foreign.write_to(restart_unit);
    iters = 24;
    EXPECT_EQ(read(r, iters, time), 1);
    msg = take_messages();
    ASSERT_EQ(msg.size(), 5U);
    EXPECT_EQ(msg[1], "record no. = 1");
}

} // namespace
