#include "run/k3d_history.hpp"

#include "common/listin.hpp"
#include "common/units.hpp"
#include "support/case_dir.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

constexpr int log_unit = 30;
constexpr int msg_unit = 31;
constexpr int cntl_unit = 32;
constexpr int hist_unit = 33;

void open_unit(const uttest::CaseDir& dir, int unit, const char* name, ut::Form form,
               ut::Status status, ut::Action action) {
    std::string why;
    ASSERT_EQ(ut::io().open(unit, {(dir / name).string(), form, status, action}, why),
              ut::OpenResult::opened)
        << why;
}

class ReadHstpnt : public ::testing::Test {
protected:
    void TearDown() override { ut::io().close_all(); }

    // Reads the history section `text` for a grid of 4 x 3 x 5 cells, then the line after it.
    int read(const std::string& text) {
        uttest::write_file(dir / "cntl", text);
        open_unit(dir, log_unit, "log", ut::Form::formatted, ut::Status::replace,
                  ut::Action::write);
        open_unit(dir, msg_unit, "msg", ut::Form::formatted, ut::Status::replace,
                  ut::Action::write);
        open_unit(dir, cntl_unit, "cntl", ut::Form::formatted, ut::Status::old, ut::Action::read);
        int ierr = -1;
        ut::k3d_read_hstpnt(ut::LogUnits{log_unit, msg_unit}, pd, hst, cntl_unit, pd.mxglb,
                            pd.myglb, pd.mzglb, ierr);
        next_line.clear();
        ut::io().at(cntl_unit).next_line(next_line);
        ut::io().close_all();
        return ierr;
    }
    Lines log() const { return uttest::read_lines(dir / "log"); }
    Lines msg() const { return uttest::read_lines(dir / "msg"); }
    std::vector<int> point(int p) const {
        return {hst.ihpnt(p, 1), hst.ihpnt(p, 2), hst.ihpnt(p, 3)};
    }

    uttest::CaseDir dir{""};
    ut::ProcessData pd{0, 1, 4, 3, 5, 1, 1, 1};
    ut::HistoryPoints hst;
    std::string next_line;
};

// No points: nothing more of the section is read and nothing is echoed.
TEST_F(ReadHstpnt, NoPointsReadsOnlyTheCount) {
    for (const char* count : {"0", "-2"}) {
        ASSERT_EQ(read(std::string(count) + "\n1 1 5 0\n1 1 1\n"), 0);
        EXPECT_LT(hst.nhpnt, 1);
        EXPECT_EQ(next_line, "1 1 5 0");
        EXPECT_TRUE(log().empty());
        EXPECT_TRUE(msg().empty());
    }
}

// The schedule is read as start, interval, end and echoed as start, end, interval: rounded
// to integers in the step-based mode, as reals in the time-based mode.
TEST_F(ReadHstpnt, EchoOfScheduleAndCount) {
    const struct {
        const char* schedule;
        Lines echo;
    } cases[] = {
        {"10.4 5 100.5 0",
         {" ", " iteration no. when output history file",
          " start, end & interval : thstps,thstpe,thstpd =  10 101 5"}},
        {"-2.5 0.4 7 -1",
         {" ", " iteration no. when output history file",
          " start, end & interval : thstps,thstpe,thstpd =  -3 7 0"}},
        {"60 60 3600 1",
         {" ", " time when output history file",
          " start, end & interval : thstps,thstpe,thstpd =  60.0 3600.0 60.0"}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(read(std::string("2\n") + c.schedule + "\n1 1 1\n4 3 5\nnext\n"), 0);
        Lines expected = c.echo;
        expected.push_back(" no. of output history points : nhpnt =  2");
        EXPECT_EQ(log(), expected) << c.schedule;
        EXPECT_TRUE(msg().empty());
        EXPECT_EQ(next_line, "next");
    }
    EXPECT_EQ(hst.thstps, 60.0);
    EXPECT_EQ(hst.thstpd, 60.0);
    EXPECT_EQ(hst.thstpe, 3600.0);
    EXPECT_EQ(hst.lthst, 1);
}

// The triples form one read that may run over several lines.
TEST_F(ReadHstpnt, PointsOverSeveralLinesBecomeLocalIndices) {
    ASSERT_EQ(read("3\n1 1 10 0\n4 3\n5, 1 2\n3 2 1 1 ignored\nnext\n"), 0);
    EXPECT_EQ(hst.nhpnt, 3);
    EXPECT_EQ(point(1), (std::vector<int>{4, 3, 5}));
    EXPECT_EQ(point(2), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(point(3), (std::vector<int>{2, 1, 1}));
    EXPECT_EQ(next_line, "next");
}

// Points outside this process's block are dropped; the others move to the front.
TEST_F(ReadHstpnt, OnlyThePointsOfThisBlockAreKept) {
    pd.ista = 3; // this block holds global x cells 3..4
    uttest::write_file(dir / "cntl", "4\n1 1 10 0\n1 1 1 3 2 2 2 3 4 4 3 5\n");
    open_unit(dir, log_unit, "log", ut::Form::formatted, ut::Status::replace, ut::Action::write);
    open_unit(dir, cntl_unit, "cntl", ut::Form::formatted, ut::Status::old, ut::Action::read);
    int ierr = -1;
    ut::k3d_read_hstpnt(ut::LogUnits{log_unit, log_unit}, pd, hst, cntl_unit, 2, 3, 5, ierr);
    ASSERT_EQ(ierr, 0);
    EXPECT_EQ(hst.nhpnt, 2);
    EXPECT_EQ(point(1), (std::vector<int>{1, 2, 2}));
    EXPECT_EQ(point(2), (std::vector<int>{2, 3, 5}));
}

// More than 100 points: the count is refused as soon as it is read, before the schedule and
// the triples, so that a file holding fewer triples than its count is refused for the count
// (reading 101 triples here would take the lines after them).
TEST_F(ReadHstpnt, MoreThanOneHundredPointsIsADataError) {
    ASSERT_EQ(read("101\n1 1 10 0\n1 1 1  4 3 5\nnext 0.5\n"), 1);
    EXPECT_EQ(next_line, "1 1 10 0");
    EXPECT_TRUE(log().empty());
    EXPECT_EQ(msg(), (Lines{" file \"" + (dir / "cntl").string() + "\" line 1: nhpnt = 101",
                            " ### data error (k3d_read_hstpnt)", " nhpnt > mhpnt(= 100 )",
                            " (k3d_read_hstpnt)"}));
}

// Each index must lie within the global cells of its direction; the points before the
// offending one are already converted. A line before the report names the file, the line and
// the point.
TEST_F(ReadHstpnt, PointOutsideTheGridIsADataError) {
    const struct {
        const char* point;
        const char* item;
    } cases[] = {
        {"0 5 5", " index (i,j,k) =  0 5 5"},
        {"5 1 1", " index (i,j,k) =  5 1 1"},
        {"1 0 1", " index (i,j,k) =  1 0 1"},
        {"1 4 1", " index (i,j,k) =  1 4 1"},
        {"1 1 0", " index (i,j,k) =  1 1 0"},
        {"1 1 6", " index (i,j,k) =  1 1 6"},
        {"-2147483648 1 1", " index (i,j,k) =  -2147483648 1 1"},
    };
    for (const auto& c : cases) {
        // The second point on a line of its own.
        ASSERT_EQ(read(std::string("3\n1 1 10 0\n2 2 2\n") + c.point + " 3 3 3\n"), 1) << c.point;
        const std::string where =
            " file \"" + (dir / "cntl").string() +
            "\" line 4: history point 2 : i,j,k = " + std::string(c.item).substr(18);
        EXPECT_EQ(msg(), (Lines{where, " ### data error (k3d_read_hstpnt)",
                                " specified point is out of bounds", c.item, " (k3d_read_hstpnt)"}))
            << c.point;
        EXPECT_EQ(log().size(), 4u);
        EXPECT_EQ(point(1), (std::vector<int>{2, 2, 2}));
    }
}

TEST_F(ReadHstpnt, UnreadableValueEndsTheProgram) {
    EXPECT_EXIT(read("2\n1 1 10 0\n1 1 1 2 x 2\n"), ::testing::ExitedWithCode(2), "cntl");
    EXPECT_EXIT(read("2\n1 1 10\n"), ::testing::ExitedWithCode(2), "cntl");
}

// The history file taken apart record by record, checking both length markers of each.
std::vector<std::vector<unsigned char>> records_of(const std::string& bytes) {
    std::vector<std::vector<unsigned char>> recs;
    std::size_t pos = 0;
    auto u32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    while (pos < bytes.size()) {
        EXPECT_LE(pos + 4, bytes.size());
        const std::uint32_t n = u32(pos);
        EXPECT_LE(pos + 8 + n, bytes.size());
        if (pos + 8 + n > bytes.size()) {
            break;
        }
        EXPECT_EQ(u32(pos + 4 + n), n);
        recs.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(pos + 4),
                          bytes.begin() + static_cast<std::ptrdiff_t>(pos + 4 + n));
        pos += 8 + n;
    }
    return recs;
}

std::int32_t int_at(const std::vector<unsigned char>& rec, std::size_t at) {
    std::int32_t v = 0;
    std::memcpy(&v, rec.data() + at, 4);
    return v;
}

double real_at(const std::vector<unsigned char>& rec, std::size_t at) {
    double v = 0;
    std::memcpy(&v, rec.data() + at, 8);
    return v;
}

// A small flow state with a value of its own in every cell and face.
struct HistoryFields {
    HistoryFields(int mx_, int my_, int mz_, int ns_)
        : mx(mx_), my(my_), mz(mz_), ns(ns_), ngx(mx > 1 ? 2 : 0), ngy(my > 1 ? 2 : 0),
          ngz(mz > 1 ? 2 : 0) {
        const auto box = ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}.extended_box();
        t.resize(box);
        pr.resize(box);
        ru.resize(box);
        rv.resize(box);
        rw.resize(box);
        r.resize(ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}.extended_box(2));
        ys.resize(ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}.extended_box(ns));
        for (int k = 1 - ngz; k <= mz + ngz; ++k) {
            for (int j = 1 - ngy; j <= my + ngy; ++j) {
                for (int i = 1 - ngx; i <= mx + ngx; ++i) {
                    const double c = i + 10.0 * j + 100.0 * k;
                    t(i, j, k) = 300.0 + c;
                    pr(i, j, k) = -c;
                    ru(i, j, k) = 1.0 + i;
                    rv(i, j, k) = 2.0 * j;
                    rw(i, j, k) = 0.5 * k * k;
                    r(i, j, k, 1) = 1.25 + 0.25 * i;
                    r(i, j, k, 2) = 99.0;
                    for (int l = 1; l <= ns; ++l) {
                        ys(i, j, k, l) = l + c / 1000.0;
                    }
                }
            }
        }
    }
    void write(ut::HistoryPoints& hst, const ut::ProcessData& pd, double dt, double time, int iter,
               bool lstop) const {
        ut::k3d_out_hist(hst, pd, hist_unit, ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}, ns, dt,
                         time, iter, lstop, r.cview(), t.cview(), pr.cview(), ys.cview(),
                         ru.cview(), rv.cview(), rw.cview());
    }
    int mx, my, mz, ns, ngx, ngy, ngz;
    ut::Array<double, 3> t, pr, ru, rv, rw;
    ut::Array<double, 4> r, ys;
};

class OutHist : public ::testing::Test {
protected:
    void SetUp() override {
        open_unit(dir, hist_unit, "history", ut::Form::unformatted, ut::Status::replace,
                  ut::Action::write);
    }
    void TearDown() override { ut::io().close_all(); }
    std::vector<std::vector<unsigned char>> records() {
        ut::io().close(hist_unit);
        return records_of(uttest::read_file(dir / "history"));
    }
    void set_points(const std::vector<std::vector<int>>& points) {
        hst.nhpnt = static_cast<int>(points.size());
        for (int p = 1; p <= hst.nhpnt; ++p) {
            for (int d = 1; d <= 3; ++d) {
                hst.ihpnt(p, d) = points[static_cast<std::size_t>(p - 1)][d - 1];
            }
        }
    }

    uttest::CaseDir dir{""};
    ut::ProcessData pd{0, 1, 3, 2, 4, 1, 1, 1};
    ut::HistoryPoints hst;
};

// ns = 2 and three points: header records, then per output (time, iter) and 21 reals.
TEST_F(OutHist, RecordLayout) {
    HistoryFields f(3, 2, 4, 2);
    set_points({{1, 1, 1}, {3, 2, 4}, {2, 1, 3}});
    hst.thstps = 1;
    hst.thstpd = 1;
    hst.thstpe = 10;
    f.write(hst, pd, 0.5, 0.5, 1, false);
    f.write(hst, pd, 0.5, 1.0, 2, false);
    const auto recs = records();
    ASSERT_EQ(recs.size(), 6u);
    ASSERT_EQ(recs[0].size(), 8u);
    EXPECT_EQ(int_at(recs[0], 0), 3);
    EXPECT_EQ(int_at(recs[0], 4), 2);
    ASSERT_EQ(recs[1].size(), 36u);
    const int global[] = {1, 1, 1, 3, 2, 4, 2, 1, 3};
    for (std::size_t q = 0; q < 9; ++q) {
        EXPECT_EQ(int_at(recs[1], 4 * q), global[q]);
    }
    for (int out = 0; out < 2; ++out) {
        const auto& when = recs[2 + 2 * out];
        ASSERT_EQ(when.size(), 12u);
        EXPECT_EQ(real_at(when, 0), 0.5 * (out + 1));
        EXPECT_EQ(int_at(when, 8), out + 1);
        const auto& v = recs[3 + 2 * out];
        ASSERT_EQ(v.size(), 168u);
        std::vector<double> expected;
        const int pts[3][3] = {{1, 1, 1}, {3, 2, 4}, {2, 1, 3}};
        for (const auto& p : pts) {
            expected.push_back(f.t(p[0], p[1], p[2]));
        }
        for (const auto& p : pts) {
            expected.push_back(f.pr(p[0], p[1], p[2]));
        }
        for (const auto& p : pts) {
            expected.push_back(f.ys(p[0], p[1], p[2], 1));
            expected.push_back(f.ys(p[0], p[1], p[2], 2));
        }
        for (const auto& p : pts) {
            const double rho = 1.25 + 0.25 * p[0];
            expected.push_back((1.0 + p[0] - 1 + 1.0 + p[0]) * 0.5 / rho);
            expected.push_back((2.0 * (p[1] - 1) + 2.0 * p[1]) * 0.5 / rho);
            expected.push_back((0.5 * (p[2] - 1) * (p[2] - 1) + 0.5 * p[2] * p[2]) * 0.5 / rho);
        }
        for (std::size_t q = 0; q < expected.size(); ++q) {
            EXPECT_EQ(real_at(v, 8 * q), expected[q]) << "output " << out << " value " << q;
        }
    }
}

// The header holds global indices: local index plus the block's first index minus 1.
TEST_F(OutHist, HeaderHoldsGlobalIndices) {
    HistoryFields f(2, 2, 2, 1);
    pd.ista = 5;
    pd.jsta = 3;
    pd.ksta = 2;
    set_points({{2, 1, 1}});
    f.write(hst, pd, 1.0, 1.0, 1, true);
    const auto recs = records();
    ASSERT_EQ(recs.size(), 4u);
    EXPECT_EQ(int_at(recs[1], 0), 6);
    EXPECT_EQ(int_at(recs[1], 4), 3);
    EXPECT_EQ(int_at(recs[1], 8), 2);
    EXPECT_EQ(recs[3].size(), 8u * 6u);
}

// In a direction of one cell (no ghost layers) the velocity is the upper-face value over the
// density.
TEST_F(OutHist, SingleCellDirectionUsesTheUpperFace) {
    HistoryFields f(2, 1, 1, 1);
    set_points({{2, 1, 1}});
    f.write(hst, pd, 1.0, 1.0, 1, true);
    const auto recs = records();
    ASSERT_EQ(recs.size(), 4u);
    const double rho = f.r(2, 1, 1, 1);
    EXPECT_EQ(real_at(recs[3], 24), (f.ru(1, 1, 1) + f.ru(2, 1, 1)) * 0.5 / rho);
    EXPECT_EQ(real_at(recs[3], 32), f.rv(2, 1, 1) / rho);
    EXPECT_EQ(real_at(recs[3], 40), f.rw(2, 1, 1) / rho);
}

TEST_F(OutHist, NoPointsNoOutput) {
    HistoryFields f(2, 2, 2, 1);
    hst.nhpnt = 0;
    f.write(hst, pd, 1.0, 1.0, 1, false);
    f.write(hst, pd, 1.0, 2.0, 2, true);
    EXPECT_TRUE(records().empty());
}

// Runs steps first..last (time = t0 + iter * dt, the last with lstop) and returns the steps
// whose records the history file holds.
struct ScheduleCase {
    const char* what;
    int lthst;
    double start, interval, end;
    double dt, t0;
    int first, last;
    std::vector<int> expected;
};

std::vector<int> range(int from, int to, int step) {
    std::vector<int> v;
    for (int i = from; i <= to; i += step) {
        v.push_back(i);
    }
    return v;
}

std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(OutHist, Schedule) {
    const ScheduleCase cases[] = {
        {"step-based", 0, 10, 5, 100, 1.0, 0.0, 1, 200, range(10, 100, 5) + std::vector{200}},
        {"restart after step 23", 0, 10, 5, 100, 1.0, 0.0, 24, 200,
         range(25, 100, 5) + std::vector{200}},
        {"restart on a point", 0, 10, 5, 100, 1.0, 0.0, 25, 40, range(25, 40, 5)},
        {"interval 0", 0, 3, 0, 6, 1.0, 0.0, 1, 9, std::vector{3, 4, 5, 6, 9}},
        {"interval 0.4", 0, 3, 0.4, 6, 1.0, 0.0, 1, 9, std::vector{3, 4, 5, 6, 9}},
        {"interval 1.6 rounds to 2", 0, 3, 1.6, 9, 1.0, 0.0, 1, 12, std::vector{3, 5, 7, 9, 12}},
        {"rounded start and end", 0, 2.5, 2, 6.5, 1.0, 0.0, 1, 10, std::vector{3, 5, 7, 10}},
        {"nothing due before the last step", 0, 50, 5, 60, 1.0, 0.0, 1, 10, std::vector{10}},
        {"last step on a due point", 0, 2, 2, 100, 1.0, 0.0, 1, 6, std::vector{2, 4, 6}},
        // Due from 0.1 dt before the point: time 59.96 writes, 59.46 does not.
        {"time-based", 1, 60, 60, 3600, 0.5, -0.04, 1, 250, std::vector{120, 240, 250}},
        {"time-based, just outside 0.1 dt", 1, 60, 60, 3600, 0.5, -0.06, 1, 125,
         std::vector{121, 125}},
        // Interval 0: every step from start - 0.1 dt to end + 0.1 dt.
        {"time-based interval 0", 1, 1.0, 0.0, 2.0, 0.25, 0.0, 1, 12,
         std::vector{4, 5, 6, 7, 8, 12}},
        {"time-based end plus 0.1 dt", 1, 1.0, 0.0, 2.0, 0.25, 0.02, 1, 12,
         std::vector{4, 5, 6, 7, 8, 12}},
        // Restart at time 23: the first output is the first point at or after it.
        {"time-based restart", 1, 0, 10, 100, 1.0, 0.0, 23, 45, std::vector{30, 40, 45}},
    };
    for (const auto& c : cases) {
        SetUp();
        HistoryFields f(2, 2, 2, 1);
        hst = ut::HistoryPoints{};
        set_points({{1, 2, 2}});
        hst.lthst = c.lthst;
        hst.thstps = c.start;
        hst.thstpd = c.interval;
        hst.thstpe = c.end;
        for (int iter = c.first; iter <= c.last; ++iter) {
            f.write(hst, pd, c.dt, c.t0 + iter * c.dt, iter, iter == c.last);
        }
        const auto recs = records();
        ASSERT_GE(recs.size(), 2u) << c.what;
        EXPECT_EQ(recs[0].size(), 8u) << c.what;
        std::vector<int> written;
        for (std::size_t q = 2; q + 1 < recs.size(); q += 2) {
            written.push_back(int_at(recs[q], 8));
        }
        EXPECT_EQ(written, c.expected) << c.what;
    }
}

// The last step writes without consulting or advancing the schedule; alignment happens once,
// on the first call that is not past the end.
TEST_F(OutHist, LastStepLeavesTheScheduleAlone) {
    HistoryFields f(2, 2, 2, 1);
    set_points({{1, 1, 1}});
    hst.thstps = 10;
    hst.thstpd = 5;
    hst.thstpe = 100;
    f.write(hst, pd, 1.0, 23.0, 23, true);
    EXPECT_EQ(hst.thstps, 10.0);
    EXPECT_FALSE(hst.schedule_aligned);
    f.write(hst, pd, 1.0, 24.0, 24, false);
    EXPECT_EQ(hst.thstps, 25.0);
    EXPECT_TRUE(hst.schedule_aligned);
    f.write(hst, pd, 1.0, 25.0, 25, false);
    EXPECT_EQ(hst.thstps, 30.0);
    // A call past the end neither aligns nor advances.
    ut::HistoryPoints late = hst;
    late.schedule_aligned = false;
    late.thstps = 10;
    f.write(late, pd, 1.0, 101.0, 101, false);
    EXPECT_FALSE(late.schedule_aligned);
    EXPECT_EQ(late.thstps, 10.0);
    EXPECT_EQ(records().size(), 6u);
}

} // namespace
