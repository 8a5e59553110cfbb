/*
 * Tests kpc_out_time and kpc_write_result. kpc_out_time decides for each step whether to write and
 * whether to rewind, and carries the next output time and the next cycle end between calls in
 * OutputState. On an output step kpc_write_result writes a log line and two files. The result file
 * gets a line per cell of the coupling area, which is the grid less kcp.nxf cells at each x end
 * and kcp.nyf at each y end. The flux file gets a line per open cell whose flux passes a
 * threshold. The ResultFiles fixture opens the three units fresh for each test. Record mode writes
 * length-marked binary records instead of text.
 */
#include "coupling/kpc_write_result.hpp"

#include "common/units.hpp"
#include "support/case_dir.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

namespace output = ut::kpc_module_output;
using Lines = std::vector<std::string>;

// ---------------------------------------------------------------- output schedule

struct ScheduleCase {
    const char* name;
    int out_start;
    std::vector<double> times;          // simulated times of the successive steps
    std::vector<double> expected_write; // the times that write
    std::vector<double> expected_rewind;
};

// Adds dt by repeated floating addition; with whole-number steps the sums stay exact in double, so
// last itself is reached and compares equal.
std::vector<double> steps_of(double first, double last, double dt) {
    std::vector<double> t;
    for (double x = first; x <= last; x += dt) {
        t.push_back(x);
    }
    return t;
}

// Lists first, first + step and so on up to last; 3600-second steps from 3600 to 90000 give 25
// times.
std::vector<double> multiples_of(double step, double first, double last) {
    std::vector<double> t;
    for (double x = first; x <= last; x += step) {
        t.push_back(x);
    }
    return t;
}

TEST(KpcOutTime, OutputsAndRewindsFollowTheSchedule) {
    // With the defaults the interval is 3600 s and the cycle ends at 86400, as the restart test
    // shows. Starting from 0, the first output at 3600 rewinds, and so does the first output after
    // 86400, at 90000. Starting outputs at 7200 or restarting at 50000 has no first rewind. A time
    // 0.0005 s short of 3600 still writes, and a negative time does nothing.
    const std::vector<ScheduleCase> cases{
        {"defaults, 10 s steps from 0",
         0,
         steps_of(10.0, 90000.0, 10.0),
         multiples_of(3600.0, 3600.0, 90000.0),
         {3600.0, 90000.0}},
        {"out_start 7200",
         7200,
         steps_of(10.0, 90000.0, 10.0),
         multiples_of(3600.0, 7200.0, 90000.0),
         {90000.0}},
        {"jump from 3590 to 11000",
         0,
         {3590.0, 11000.0, 11010.0, 11020.0, 11030.0},
         {11000.0, 11010.0, 11020.0},
         {}},
        {"half a millisecond short", 0, {3599.9995}, {3599.9995}, {}},
        {"restart at 50000",
         0,
         steps_of(50000.0, 90000.0, 10.0),
         multiples_of(3600.0, 50400.0, 90000.0),
         {90000.0}},
        {"negative time", 0, {-10.0}, {}, {}},
    };
    for (const auto& c : cases) {
        output::OutputSchedule schedule;
        schedule.out_start = c.out_start;
        output::OutputState state;
        std::vector<double> writes, rewinds;
        for (const double t : c.times) {
            // The state carries next_out and next_cycle from step to step, so the steps of a case
            // must run in order on one state.
            const ut::OutTimeFlags f = ut::kpc_out_time(t, schedule, state);
            if (f.write == 1) {
                writes.push_back(t);
            }
            if (f.rewind == 1) {
                rewinds.push_back(t);
            }
            EXPECT_TRUE(f.write == 0 || f.write == 1);
            EXPECT_TRUE(f.rewind == 0 || f.rewind == 1);
        }
        EXPECT_EQ(writes, c.expected_write) << c.name;
        EXPECT_EQ(rewinds, c.expected_rewind) << c.name;
    }
}

TEST(KpcOutTime, AJumpMovesTheNextOutputByOneIntervalOnly) {
    const output::OutputSchedule schedule;
    output::OutputState state;
    ut::kpc_out_time(3590.0, schedule, state);
    EXPECT_DOUBLE_EQ(state.next_out, 3600.0);
    // At 11000, next_out moves from 3600 only one interval, to 7200, so the next two steps also
    // write until next_out passes the time.
    EXPECT_EQ(ut::kpc_out_time(11000.0, schedule, state).write, 1);
    EXPECT_DOUBLE_EQ(state.next_out, 7200.0);
    ut::kpc_out_time(11010.0, schedule, state);
    EXPECT_DOUBLE_EQ(state.next_out, 10800.0);
    ut::kpc_out_time(11020.0, schedule, state);
    EXPECT_DOUBLE_EQ(state.next_out, 14400.0);
}

TEST(KpcOutTime, RestartSetsTheScheduleFromTheCurrentTime) {
    const output::OutputSchedule schedule;
    output::OutputState state;
    // A first call at 50000 writes nothing. It sets next_out to the next multiple of 3600 above
    // the time, 14 x 3600 = 50400, and next_cycle to 86400.
    const ut::OutTimeFlags f = ut::kpc_out_time(50000.0, schedule, state);
    EXPECT_EQ(f.write, 0);
    EXPECT_EQ(f.rewind, 0);
    EXPECT_DOUBLE_EQ(state.next_out, 50400.0);
    EXPECT_DOUBLE_EQ(state.next_cycle, 86400.0);
}

// ---------------------------------------------------------------- result and flux files

constexpr int result_unit = 34;
constexpr int flux_unit = 35;
constexpr int log_unit = 36;

// Fields of a flow run on an mx x my x mz grid: uniform state, every face open.
struct FlowState {
    int mx, my, mz, ngx, ngy, ngz, ns;
    ut::Array<int, 3> iobs;
    ut::Array<double, 4> r;
    ut::Array<double, 3> t, ru, rv, rw, gmx, gmy, gmz;
    ut::Array<double, 4> ys, ak, swlr;

    // Ghost layers are kept only in directions with more than one cell. Every value is uniform:
    // density 1.25 with momenta 2.5, -1.25 and 0 gives U = 2.0, V = -1.0 and W = 0. The species
    // fraction 0.01 and the first ak component 0.5 print as Q and k.
    FlowState(int mx_, int my_, int mz_, int ng, int ns_)
        : mx(mx_), my(my_), mz(mz_), ngx(mx_ > 1 ? ng : 0), ngy(my_ > 1 ? ng : 0),
          ngz(mz_ > 1 ? ng : 0), ns(ns_) {
        const auto box = ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}.extended_box();
        iobs.resize(box, 1);
        // Two time levels of density; fields() passes level 1 only.
        r.resize(ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}.extended_box(2), 1.25);
        t.resize(box, 300.0);
        ru.resize(box, 2.5);
        rv.resize(box, -1.25);
        rw.resize(box, 0.0);
        gmx.resize(box, 1.0);
        gmy.resize(box, 1.0);
        gmz.resize(box, 1.0);
        ys.resize(ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}.extended_box(ns), 0.01);
        ak.resize(ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}.extended_box(3), 0.5);
        swlr.resize(ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}.extended_box(3), 0.0);
    }

    ut::ResultFields fields() const {
        return {iobs.cview(), ut::component(r.cview(), 1),
                t.cview(),    ys.cview(),
                ru.cview(),   rv.cview(),
                rw.cview(),   ak.cview(),
                gmx.cview(),  gmy.cview(),
                gmz.cview(),  swlr.cview()};
    }
};

class ResultFiles : public ::testing::Test {
protected:
    void SetUp() override {
        open_text(result_unit, "out1");
        open_text(flux_unit, "flux");
        open_text(log_unit, "log");
        fio.echo_unit = log_unit;
        fio.msg_unit = log_unit;
    }
    void TearDown() override { ut::io().close_all(); }

    // Replace status empties the file on each open, so a test reads only its own output.
    void open_text(int unit, const std::string& name) {
        std::string why;
        ASSERT_EQ(ut::io().open(unit,
                                {(dir / name).string(), ut::Form::formatted, ut::Status::replace,
                                 ut::Action::write},
                                why),
                  ut::OpenResult::opened)
            << why;
    }

    void write(const FlowState& s, int iter, double time) {
        ut::kpc_write_result(result_unit, flux_unit,
                             ut::BlockExtents{s.mx, s.my, s.mz, s.ngx, s.ngy, s.ngz}, s.ns, iter,
                             time, s.fields(),
                             {kcp, schedule, state, flux, ut::LogUnits{log_unit, log_unit}, fio});
    }

    // Fluxes as kpc_set_flux leaves them, all set to one value.
    void set_fluxes(const FlowState& s, double sen, double lat) {
        const std::array<ut::Extent, 3> interior{ut::Extent{1, s.mx}, ut::Extent{1, s.my},
                                                 ut::Extent{1, s.mz}};
        flux.flux_sen.resize(interior, sen);
        flux.flux_lat.resize(interior, lat);
        flux.first_call = false;
    }

    Lines lines(const std::string& name) {
        // Closing all units flushes them before reading; later calls in the same test read files
        // that are already closed.
        ut::io().close_all();
        return uttest::read_lines(dir / name);
    }

    uttest::CaseDir dir{""};
    ut::kcp_module_data::CouplingSetup kcp;
    output::OutputSchedule schedule;
    output::OutputState state;
    ut::kpc_module_flux::FluxData flux;
    ut::file_io::FileIo fio;
};

TEST(KpcResultText, StepTextAndCellLineLayouts) {
    const std::string text = ut::kpc_step_text(12, 3600.0);
    EXPECT_EQ(text.size(), 50u);
    // Blanks pad the step text to 50 characters: iter takes 8 columns and time is in exponent form
    // with 8 decimals.
    EXPECT_EQ(text, std::string("iter=      12, time=   3.60000000E+03") + std::string(13, ' '));
    EXPECT_EQ(ut::kpc_cell_line(1, 12, 0, {300.0f, -2.0f, 1.0e-3f}),
              "    1   12    0    3.00000E+02   -2.00000E+00    1.00000E-03");
}

TEST_F(ResultFiles, TextOutputCoversTheCouplingArea) {
    FlowState s(10, 8, 5, 2, 2);
    kcp.nxf = 1;
    kcp.nyf = 1;
    set_fluxes(s, 1.0, 0.0);
    write(s, 12, 3600.0);
    const Lines out = lines("out1");
    // A 10 x 8 x 5 grid less one cell at each x and y end leaves 8 x 6 x 5 = 240 cells, one line
    // each after the header.
    ASSERT_EQ(out.size(), 1u + 8u * 6u * 5u);
    EXPECT_EQ(out[0], "### i,j,k,T,U,V,W,Q,k ###iter=      12, time=   3.60000000E+03");
    // i and j count from the start of the coupling area, so cell (2,2,1) prints as 1 1, and k
    // prints one less, starting from 0.
    EXPECT_EQ(out[1], "    1    1    0    3.00000E+02    2.00000E+00   -1.00000E+00    0.00000E+00"
                      "    1.00000E-02    5.00000E-01");
    // The last line is cell (9,7,5), printed as 9-1, 7-1 and 5-1.
    EXPECT_EQ(out.back().substr(0, 15), "    8    6    4");
    const Lines fx = lines("flux");
    ASSERT_EQ(fx.size(), 1u + 240u);
    EXPECT_EQ(fx[0], "### i,j,k, flux_sen., flux_lat., flux_area ###iter=      12, "
                     "time=   3.60000000E+03");
    const Lines log = lines("log");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], " output result file : iter,time =  12 3600.0");
}

// Margins at the top of the integer range leave no cell of the surface model's area: the
// outputs hold their headers only.
TEST_F(ResultFiles, MarginsBeyondTheGridLeaveTheHeadersOnly) {
    FlowState s(4, 3, 2, 2, 1);
    // Margins of the largest int leave an empty area, so no cell line is written.
    kcp.nxf = 2147483647;
    kcp.nyf = 2147483647;
    set_fluxes(s, 1.0, 0.0);
    write(s, 12, 3600.0);
    EXPECT_EQ(lines("out1").size(), 1u);
    EXPECT_EQ(lines("flux").size(), 1u);
}

TEST_F(ResultFiles, NoOutputBetweenOutputTimes) {
    FlowState s(3, 2, 2, 2, 1);
    write(s, 1, 10.0);
    EXPECT_TRUE(lines("out1").empty());
    EXPECT_TRUE(lines("flux").empty());
    EXPECT_TRUE(lines("log").empty());
}

TEST_F(ResultFiles, VelocityIsTheFractionWeightedMeanOfTheTwoFaces) {
    FlowState s(3, 2, 2, 2, 2);
    s.ys(1, 1, 1, 1) = 0.5; // species 1 is not the one reported with two species
    s.ys(1, 1, 1, 2) = 0.02;
    s.gmx(0, 1, 1) = 0.0; // lower x face closed: only the upper face counts
    s.gmx(1, 1, 1) = 0.5;
    s.ru(1, 1, 1) = 5.0;
    s.gmy(1, 0, 1) = 1.0; // y faces: weights 1 and 3
    s.rv(1, 0, 1) = 1.0;
    s.gmy(1, 1, 1) = 3.0;
    s.rv(1, 1, 1) = 5.0;
    s.gmz(1, 1, 0) = 0.0; // both z faces closed: no division by zero
    s.gmz(1, 1, 1) = 0.0;
    s.r(1, 1, 1, 1) = 2.0;
    s.r(1, 1, 1, 2) = 99.0; // the previous time level is not used
    write(s, 360, 3600.0);
    const Lines out = lines("out1");
    ASSERT_GE(out.size(), 2u);
    // U = 0.5 * 5 / 2 / 0.5, V = (1 + 15) / 2 / 4, W = 0
    EXPECT_EQ(out[1], "    1    1    0    3.00000E+02    2.50000E+00    2.00000E+00    0.00000E+00"
                      "    2.00000E-02    5.00000E-01");
}

TEST_F(ResultFiles, SingleCellDirectionsUseTheUpperFace) {
    FlowState s(1, 1, 1, 2, 1); // no ghost layers in any direction
    s.ru(1, 1, 1) = 3.0;
    s.rv(1, 1, 1) = 1.25;
    s.rw(1, 1, 1) = -2.5;
    write(s, 1, 3600.0);
    const Lines out = lines("out1");
    ASSERT_EQ(out.size(), 2u);
    // With no ghost layers only the upper face counts: U = 3 / 1.25 = 2.4, V = 1.25 / 1.25 = 1 and
    // W = -2.5 / 1.25 = -2.
    EXPECT_EQ(out[1], "    1    1    0    3.00000E+02    2.40000E+00    1.00000E+00   -2.00000E+00"
                      "    1.00000E-02    5.00000E-01");
}

TEST_F(ResultFiles, ClosedCellsAreInTheResultFileButNotInTheFluxFile) {
    FlowState s(4, 3, 2, 2, 1);
    kcp.nxf = 1;
    kcp.nyf = 1;
    set_fluxes(s, 1.0, -2.0);
    // Closed cell (2,2,1) still gets a result line but no flux line.
    s.iobs(2, 2, 1) = 0;
    s.swlr(3, 2, 1, 1) = 1.0;
    s.swlr(3, 2, 1, 2) = 2.0;
    s.swlr(3, 2, 1, 3) = 0.5;
    write(s, 5, 3600.0);
    const Lines out = lines("out1");
    // With margins of one, i runs 2..3 and j is 2 only; over two k levels that gives 4 lines.
    ASSERT_EQ(out.size(), 1u + 2u * 1u * 2u);
    EXPECT_EQ(out[1].substr(0, 15), "    1    1    0");
    const Lines fx = lines("flux");
    ASSERT_EQ(fx.size(), 1u + 3u);
    // Cell (3,2,1) prints as 2 1 0, and its flux_area of 3.5 is the sum of the three swlr
    // components 1 + 2 + 0.5. Since closed (2,2,1) is skipped, the next line is (2,2,2).
    EXPECT_EQ(fx[1], "    2    1    0    1.00000E+00   -2.00000E+00    3.50000E+00");
    EXPECT_EQ(fx[2].substr(0, 15), "    1    1    1");
}

TEST_F(ResultFiles, FluxCellsBelowTheThresholdAreLeftOut) {
    struct Case {
        double sen, lat;
        bool written;
    };
    // A cell is written when either flux has a magnitude of 2e-10; values of 1e-10 in both fluxes,
    // or 5e-11, stay below the threshold.
    for (const Case c : {Case{5e-11, 0.0, false}, Case{2e-10, 0.0, true}, Case{0.0, -2e-10, true},
                         Case{1e-10, 1e-10, false}}) {
        // SetUp reopens the files with replace, and resetting state makes 3600 an output time
        // again for each case.
        SetUp();
        FlowState s(1, 1, 1, 2, 1);
        set_fluxes(s, c.sen, c.lat);
        state = {};
        write(s, 1, 3600.0);
        EXPECT_EQ(lines("flux").size(), c.written ? 2u : 1u) << c.sen << " " << c.lat;
    }
}

TEST_F(ResultFiles, WithoutTemperatureTheFluxFileHoldsItsHeaderOnly) {
    FlowState s(3, 2, 2, 2, 1);
    // kpc_set_flux never ran, so the flux arrays are not allocated.
    ASSERT_FALSE(flux.allocated());
    write(s, 360, 3600.0);
    const Lines fx = lines("flux");
    ASSERT_EQ(fx.size(), 1u);
    EXPECT_EQ(fx[0].substr(0, 46), "### i,j,k, flux_sen., flux_lat., flux_area ###");
    // The result file still gets all 3 x 2 x 2 = 12 cell lines.
    EXPECT_EQ(lines("out1").size(), 1u + 12u);
}

TEST_F(ResultFiles, ARewindKeepsOnlyTheOutputsOfTheCurrentCycle) {
    FlowState s(2, 1, 1, 2, 1);
    write(s, 1, 3600.0);  // rewind, write
    write(s, 2, 7200.0);  // write
    write(s, 3, 90000.0); // rewind, write
    const Lines out = lines("out1");
    // The rewind at 90000 drops the lines written at 3600 and 7200, leaving one header and the two
    // cells.
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], "### i,j,k,T,U,V,W,Q,k ###iter=       3, time=   9.00000000E+04");
}

// ---------------------------------------------------------------- record-file mode

std::int32_t i4_at(const std::string& b, std::size_t pos) {
    std::int32_t v;
    std::memcpy(&v, b.data() + pos, 4);
    return v;
}

float r4_at(const std::string& b, std::size_t pos) {
    float v;
    std::memcpy(&v, b.data() + pos, 4);
    return v;
}

TEST_F(ResultFiles, RecordModeLayout) {
    FlowState s(3, 2, 2, 2, 1);
    kcp.nxf = 1; // coupling area: i = 2, j = 1..2, k = 1..2
    schedule.out_binary = true;
    set_fluxes(s, 0.0, 0.0);
    flux.flux_sen(2, 2, 1) = 4.0;
    flux.flux_lat(2, 2, 1) = -1.0;
    s.swlr(2, 2, 1, 2) = 6.0;
    write(s, 12, 3600.0);
    ut::io().close_all();

    const std::string res = uttest::read_file(dir / "out1");
    // The header record is 28 bytes. It holds a 4-byte length marker of 20, then five 4-byte
    // values: iter 12, time as the float 3600, and 3, 2, 2, which equal mx, my and mz. The marker
    // ends it. Each of the four area cells is a 32-byte record: marker 24, the six floats T, U, V,
    // W, Q and k, then marker 24.
    ASSERT_EQ(res.size(), 28u + 4u * 32u);
    EXPECT_EQ(i4_at(res, 0), 20);
    EXPECT_EQ(i4_at(res, 4), 12);
    EXPECT_EQ(r4_at(res, 8), 3600.0f);
    EXPECT_EQ(i4_at(res, 12), 3);
    EXPECT_EQ(i4_at(res, 16), 2);
    EXPECT_EQ(i4_at(res, 20), 2);
    EXPECT_EQ(i4_at(res, 24), 20);
    EXPECT_EQ(i4_at(res, 28), 24);
    const float first[6] = {300.0f, 2.0f, -1.0f, 0.0f, 0.01f, 0.5f};
    for (int n = 0; n < 6; ++n) {
        EXPECT_EQ(r4_at(res, 32 + 4 * n), first[n]) << n;
    }
    EXPECT_EQ(i4_at(res, 56), 24);

    const std::string fx = uttest::read_file(dir / "flux");
    // Only cell (2,2,1) passes the threshold, so the flux file holds the same header, that cell's
    // record and an end record.
    ASSERT_EQ(fx.size(), 28u + 32u + 32u);
    EXPECT_EQ(fx.substr(0, 28), res.substr(0, 28));
    EXPECT_EQ(i4_at(fx, 28), 24);
    // A flux record starts with the three area-relative indices as ints, then holds flux_sen,
    // flux_lat and flux_area as floats.
    EXPECT_EQ(i4_at(fx, 32), 1);
    EXPECT_EQ(i4_at(fx, 36), 2);
    EXPECT_EQ(i4_at(fx, 40), 0);
    EXPECT_EQ(r4_at(fx, 44), 4.0f);
    EXPECT_EQ(r4_at(fx, 48), -1.0f);
    EXPECT_EQ(r4_at(fx, 52), 6.0f);
    EXPECT_EQ(i4_at(fx, 56), 24);
    EXPECT_EQ(i4_at(fx, 60), 24);
    // The end record holds -999 in all six values.
    for (int n = 0; n < 3; ++n) {
        EXPECT_EQ(i4_at(fx, 64 + 4 * n), -999);
        EXPECT_EQ(r4_at(fx, 76 + 4 * n), -999.0f);
    }

    const Lines log = lines("log");
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], " output result file : iter,time =  12 3600.0");
    // Record mode logs a reopen line for each of the two files after the output line.
    EXPECT_EQ(log[1], " %%% reopen binary file = " + (dir / "out1").string());
    EXPECT_EQ(log[2], " %%% reopen binary file = " + (dir / "flux").string());
}

TEST_F(ResultFiles, RecordModeWithoutTemperatureWritesTheEndRecordOnly) {
    FlowState s(2, 2, 1, 2, 1);
    schedule.out_binary = true;
    write(s, 1, 3600.0);
    ut::io().close_all();
    const std::string fx = uttest::read_file(dir / "flux");
    // With no flux arrays, the flux file gets only the header and the end record.
    ASSERT_EQ(fx.size(), 28u + 32u);
    EXPECT_EQ(i4_at(fx, 28), 24);
    EXPECT_EQ(i4_at(fx, 32), -999);
}

} // namespace
