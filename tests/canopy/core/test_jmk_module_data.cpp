/*
 * Tests the canopy data module: reading the JMK_DATA group through inputdata, writing and reading
 * the restart record through jmkrsrtio, building the element and domain-cell tables through
 * cnstrctr and jmk3_cnstrctr, and the accessors that move face radiation, leaf temperatures and
 * leaf fluxes between the state and the flow's arrays. Each fixture opens numbered units on files
 * in a case directory, calls the module, then closes the units so the files are complete before
 * the test reads them back as lines or records. TearDown closes every unit again, so a failed
 * assertion never leaves a unit open for the next test.
 */
#include "canopy/core/jmk_module_data.hpp"
#include "canopy/core/jmkrsrtio.hpp"

#include "common/records.hpp"
#include "common/units.hpp"
#include "support/case_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
using ut::jmk_module_data::JmkData;

// Unit numbers shared by all fixtures; they must be distinct because the control, echo, message
// and restart files are open at the same time.
constexpr int ctl_unit = 30;
constexpr int echo_unit = 31;
constexpr int msg_unit = 32;
constexpr int rst_unit = 33;

// Uses ASSERT_EQ in a void helper, which returns only from the helper: the calling test carries on
// with the failure recorded, and `why` puts the reason for a refused open into the message.
void open_unit(const uttest::CaseDir& dir, int unit, const char* name, ut::Form form,
               ut::Status status, ut::Action action) {
    std::string why;
    ASSERT_EQ(ut::io().open(unit, {(dir / name).string(), form, status, action}, why),
              ut::OpenResult::opened)
        << why;
}

class CanopyInput : public ::testing::Test {
protected:
    void TearDown() override { ut::io().close_all(); }

    // Writes `text` as the control file, opens it with fresh echo and message files, and reads it
    // into `jmk`. All units are closed before returning, so log() and msg() see flushed files.
    int read(const std::string& text) {
        uttest::write_file(dir / "cntl", text);
        open_unit(dir, ctl_unit, "cntl", ut::Form::formatted, ut::Status::old, ut::Action::read);
        open_unit(dir, echo_unit, "log", ut::Form::formatted, ut::Status::replace,
                  ut::Action::write);
        open_unit(dir, msg_unit, "msg", ut::Form::formatted, ut::Status::replace,
                  ut::Action::write);
        // Preset to -1 so a call that never sets ierr fails both the 0 and the 1 expectations.
        int ierr = -1;
        ut::jmk_module_data::inputdata(jmk, ctl_unit, echo_unit, msg_unit, ierr);
        ut::io().close_all();
        return ierr;
    }
    Lines log() const { return uttest::read_lines(dir / "log"); }
    Lines msg() const { return uttest::read_lines(dir / "msg"); }

    uttest::CaseDir dir{""};
    JmkData jmk;
};

// The allocation counts start at 1 while the element counts start at 0, matching grid_state, which
// sizes every array by at least one row.
TEST_F(CanopyInput, StartsOffWithNothingAllocated) {
    EXPECT_FALSE(jmk.CALJMK);
    EXPECT_EQ(jmk.njmk, 0);
    EXPECT_EQ(jmk.njmkdm, 0);
    EXPECT_EQ(jmk.njmkal, 1);
    EXPECT_EQ(jmk.njmkdmal, 1);
    EXPECT_EQ(jmk.jmk_tleaf.size(), 0U);
    EXPECT_EQ(jmk.jmk_faceflux.size(), 0U);
}

// An absent group keeps the switch off silently; a present one is echoed, wherever it stands
// in the control file (the unit is rewound first).
TEST_F(CanopyInput, GroupSetsTheSwitch) {
    // Each case gives the control text, the expected switch and the expected echo. The first has
    // no JMK_DATA group, so nothing is echoed. The third is lower-case and follows another group,
    // and it is echoed in upper case. The fourth is an empty group, which echoes the default F.
    const struct {
        std::string text;
        bool caljmk;
        Lines echo;
    } cases[] = {
        {"1 2 3\n&VFRAC LVFRAC=F /\n", false, {}},
        {"&JMK_DATA CALJMK=.true. /\n", true, {"&JMK_DATA", " CALJMK=T,", " /"}},
        {"&OTHER /\n&jmk_data caljmk=F /\n", false, {"&JMK_DATA", " CALJMK=F,", " /"}},
        {"&JMK_DATA /\n", false, {"&JMK_DATA", " CALJMK=F,", " /"}},
    };
    for (const auto& c : cases) {
        // Reset per case, so that a switch turned on by an earlier case cannot make a later one
        // pass.
        jmk = JmkData{};
        EXPECT_EQ(read(c.text), 0) << c.text;
        EXPECT_EQ(jmk.CALJMK, c.caljmk) << c.text;
        EXPECT_EQ(log(), c.echo) << c.text;
        EXPECT_TRUE(msg().empty()) << c.text;
    }
}

// The unknown key NJMK makes the read fail with ierr 1. The echo, with CALJMK=T already taken,
// still comes first. The message then gives the group, the iostat and the two routines on the
// path.
TEST_F(CanopyInput, BadGroupIsReportedAfterItsEcho) {
    EXPECT_EQ(read("&JMK_DATA CALJMK=T, NJMK=3 /\n"), 1);
    EXPECT_EQ(log(), (Lines{"&JMK_DATA", " CALJMK=T,", " /"}));
    EXPECT_EQ(msg(), (Lines{" ### error : read error", " namelist = jmk_data", " iostat = 2",
                            " (jmk_nml_errmsg0)", " (jmk_module_data)(inputdata)"}));
}

// A state of the grid version with the given counts, each value distinct.
JmkData grid_state(int njmk, int njmkdm, double shift) {
    // Sizes the arrays as the module does: njmkal and njmkdmal are never below 1, so a zero count
    // still gets one row.
    JmkData jmk;
    jmk.njmk = njmk;
    jmk.njmkdm = njmkdm;
    jmk.njmkal = std::max(njmk, 1);
    jmk.njmkdmal = std::max(njmkdm, 1);
    jmk.jmk_tleaf.resize({ut::Extent{1, jmk.njmkal}}, 0.0);
    // Face radiation is indexed (domain cell, 1..2, 1..3, 1..4), so each domain cell holds 24
    // values.
    jmk.jmk_faceflux.resize(
        {ut::Extent{1, jmk.njmkdmal}, ut::Extent{1, 2}, ut::Extent{1, 3}, ut::Extent{1, 4}}, 0.0);
    for (int n = 1; n <= njmk; ++n) {
        // For example, n = 2 with shift 0 gives 290.2. The shift of 5.0 used for reading states
        // makes an unread value easy to tell apart.
        jmk.jmk_tleaf(n) = 290.0 + 0.1 * n + shift;
    }
    for (int c = 1; c <= 4; ++c) {
        for (int a = 1; a <= 3; ++a) {
            for (int d = 1; d <= 2; ++d) {
                for (int m = 1; m <= njmkdm; ++m) {
                    // Distinct per index: m = 7, d = 1, a = 2, c = 3 with shift 0 gives 3000 + 200
                    // + 10 + 1 = 3211.
                    jmk.jmk_faceflux(m, d, a, c) =
                        1000.0 * c + 100.0 * a + 10.0 * d + m / 7.0 + shift;
                }
            }
        }
    }
    return jmk;
}

class CanopyRestart : public ::testing::Test {
protected:
    void TearDown() override { ut::io().close_all(); }

    // Writing replaces the restart file, and reading requires it to exist. The message file uses
    // Status::unknown so it can be opened in either step.
    void open_for(ut::Action action) {
        open_unit(dir, rst_unit, "rst", ut::Form::unformatted,
                  action == ut::Action::write ? ut::Status::replace : ut::Status::old, action);
        open_unit(dir, msg_unit, "msg", ut::Form::formatted, ut::Status::unknown,
                  ut::Action::write);
    }
    // Writes the record of `jmk` followed by a marker record.
    void write(JmkData& jmk) {
        open_for(ut::Action::write);
        int ierr = -1;
        // The flag -1 selects writing here; read() passes 1. The written element count is the
        // state's own njmk.
        ut::jmk_module_data::jmkrsrtio(jmk, -1, rst_unit, msg_unit, jmk.njmk, 99, ierr);
        EXPECT_EQ(ierr, 0);
        // A marker record after the canopy record lets tests check that the reader consumed
        // exactly the canopy record, or nothing at all.
        ut::RecordOut marker;
        marker.i4(4711).write_to(rst_unit);
        ut::io().close_all();
    }
    int read(JmkData& jmk, int n_file, int nd_file) {
        open_for(ut::Action::read);
        int ierr = -1;
        ut::jmk_module_data::jmkrsrtio(jmk, 1, rst_unit, msg_unit, n_file, nd_file, ierr);
        return ierr;
    }
    // The next record of the file must be the marker.
    void expect_marker_next() {
        ut::RecordIn rec;
        std::string why;
        // The marker is a single 4-byte integer, so the read asks for a record of 4 bytes.
        ASSERT_EQ(ut::read_record(rst_unit, rec, why, 4), 0) << why;
        std::int32_t v = 0;
        rec.i4(v);
        EXPECT_EQ(v, 4711);
    }
    Lines msg() {
        ut::io().close_all();
        return uttest::read_lines(dir / "msg");
    }

    uttest::CaseDir dir{""};
};

// The record holds the leaf temperatures, then the face radiation of the domain cells, and
// reads back bit for bit; the tree version (no domain cells) carries the temperatures alone.
TEST_F(CanopyRestart, RecordRoundTrip) {
    // The byte counts are 8 bytes per double. For 3 elements and 10 cells: 3·8 + 10·24·8 = 24 +
    // 1920 = 1944. For 4 elements and no cells: 4·8 = 32 (temperatures only). For 1 and 1: 8 + 192
    // = 200.
    const struct {
        int njmk, njmkdm;
        long long bytes;
    } cases[] = {{3, 10, 1944}, {4, 0, 32}, {1, 1, 200}};
    for (const auto& c : cases) {
        JmkData written = grid_state(c.njmk, c.njmkdm, 0.0);
        write(written);
        {
            open_for(ut::Action::read);
            ut::RecordIn rec;
            std::string why;
            // Reads the first record with its expected size before the module reads it, which
            // checks the record's layout independently of jmkrsrtio.
            EXPECT_EQ(ut::read_record(rst_unit, rec, why, c.bytes), 0) << why;
            ut::io().close_all();
        }
        // Pre-filled with shift 5.0, so every value that matches `written` afterwards was taken
        // from the file.
        JmkData state = grid_state(c.njmk, c.njmkdm, 5.0);
        EXPECT_EQ(read(state, c.njmk, c.njmkdm), 0);
        expect_marker_next();
        EXPECT_EQ(state.jmk_tleaf.size(), written.jmk_tleaf.size());
        for (std::size_t p = 0; p < state.jmk_tleaf.size(); ++p) {
            EXPECT_EQ(state.jmk_tleaf.flat()[p], written.jmk_tleaf.flat()[p]);
        }
        // Face radiation is compared only when domain cells exist, since the tree case carries
        // temperatures alone.
        for (std::size_t p = 0; p < state.jmk_faceflux.size(); ++p) {
            if (c.njmkdm > 0) {
                EXPECT_EQ(state.jmk_faceflux.flat()[p], written.jmk_faceflux.flat()[p]);
            }
        }
        EXPECT_TRUE(msg().empty());
    }
}

// The flow run never builds the canopy: no record is written, and a header count of 0 reads
// none, whatever the reading state holds.
TEST_F(CanopyRestart, NoElementsNoRecord) {
    // A state with njmk 0 writes no canopy record, so the marker is the file's first record.
    JmkData empty;
    write(empty);
    JmkData state = grid_state(3, 10, 0.0);
    // With a file count of 0 nothing is read, and the reading state keeps tleaf(1) = 290.0 + 0.1·1
    // + 0 = 290.1.
    EXPECT_EQ(read(state, 0, 10), 0);
    expect_marker_next();
    EXPECT_EQ(state.jmk_tleaf(1), 290.1);
    EXPECT_TRUE(msg().empty());
}

// The file holds 3 elements and 10 cells but the state has 11 cells. The read is refused before
// any data is taken, and the message prints the file's counts against the state's.
TEST_F(CanopyRestart, CountMismatchIsReported) {
    JmkData written = grid_state(3, 10, 0.0);
    write(written);
    JmkData state = grid_state(3, 11, 5.0);
    EXPECT_EQ(read(state, 3, 10), 1);
    // 290.0 + 0.1 + 5.0: the state keeps its pre-read value.
    EXPECT_EQ(state.jmk_tleaf(1), 295.1);
    // Nothing was read: the canopy record is still next.
    ut::RecordIn rec;
    std::string why;
    // The unit is still open after the refused read, and its next record is the whole 1944-byte
    // canopy record.
    EXPECT_EQ(ut::read_record(rst_unit, rec, why, 1944), 0) << why;
    EXPECT_EQ(msg(), (Lines{" ### error : restart file", " njmk,njmkdm(restart file)= 3 10",
                            " njmk,njmkdm(specified)   = 3 11", " (jmk_module_data)(jmkrsrtio)"}));
}

// A record cut short by the end of the file is refused and the state left as it was.
TEST_F(CanopyRestart, CutRecordIsReported) {
    JmkData written = grid_state(3, 10, 0.0);
    write(written);
    // Truncates the file to 1000 bytes, shorter than the 1944-byte canopy record, so the record
    // ends early.
    std::filesystem::resize_file(dir / "rst", 1000);
    JmkData state = grid_state(3, 10, 5.0);
    EXPECT_EQ(read(state, 3, 10), 1);
    EXPECT_EQ(state.jmk_tleaf(1), 295.1);
    const Lines lines = msg();
    ASSERT_EQ(lines.size(), 4U);
    EXPECT_EQ(lines[0], " ### error : restart file");
    EXPECT_EQ(lines[1], " unreadable record : canopy (jmk_tleaf,jmk_faceflux)");
    EXPECT_EQ(lines[3], " (jmk_module_data)(jmkrsrtio)");
}

// A grid of the given counts with ghost widths of 2 along axes of more than one cell.
struct Grid {
    int mx, my, mz;
    int ngx() const { return mx > 1 ? 2 : 0; }
    int ngy() const { return my > 1 ? 2 : 0; }
    int ngz() const { return mz > 1 ? 2 : 0; }
    // The extended box runs from 1 - ng to m + ng on each axis, the range the face test loops
    // over.
    std::array<ut::Extent, 3> box() const {
        return ut::BlockExtents{mx, my, mz, ngx(), ngy(), ngz()}.extended_box();
    }
};

using Cell = std::array<int, 3>;

class CanopyBuild : public ::testing::Test {
protected:
    void TearDown() override { ut::io().close_all(); }

    // Builds the grid state from a field with the given densities at the given cells.
    int build(const Grid& g, const std::vector<std::pair<Cell, double>>& leaves) {
        ut::Array<double, 3> lad(g.box(), 0.0);
        for (const auto& [c, v] : leaves) {
            lad(c[0], c[1], c[2]) = v;
        }
        return build(g, lad);
    }
    // Closes only the message unit after the build, so msg() reads the complete file while other
    // units stay untouched.
    int build(const Grid& g, const ut::Array<double, 3>& lad) {
        open_msg();
        int ierr = -1;
        ut::jmk_module_data::cnstrctr(jmk, msg_unit,
                                      ut::BlockExtents{g.mx, g.my, g.mz, g.ngx(), g.ngy(), g.ngz()},
                                      lad.view(), ierr);
        ut::io().close(msg_unit);
        return ierr;
    }
    void open_msg() {
        open_unit(dir, msg_unit, "msg", ut::Form::formatted, ut::Status::replace,
                  ut::Action::write);
    }
    // The coordinates of domain cell m, taken from the three rows of jmk_bface.
    Cell bface(int m) const {
        return {jmk.jmk_bface(1, m), jmk.jmk_bface(2, m), jmk.jmk_bface(3, m)};
    }
    Lines msg() const { return uttest::read_lines(dir / "msg"); }

    uttest::CaseDir dir{""};
    JmkData jmk;
};

// The threshold of a canopy cell is strictly above 0.001; a field without canopy cells still
// gets one row of every array.
TEST_F(CanopyBuild, ThresholdAndEmptyCanopy) {
    const Grid g{3, 3, 3};
    ASSERT_EQ(build(g, {{{2, 2, 2}, 0.001}}), 0);
    EXPECT_EQ(jmk.njmk, 0);
    EXPECT_EQ(jmk.njmkdm, 0);
    EXPECT_EQ(jmk.njmkal, 1);
    EXPECT_EQ(jmk.njmkdmal, 1);
    ASSERT_EQ(jmk.jmk_tleaf.size(), 1U);
    EXPECT_EQ(jmk.jmk_tleaf(1), 300.0);
    EXPECT_EQ(jmk.jmk_cell.size(), 3U);
    EXPECT_EQ(jmk.jmk_nbr6.size(), 6U);
    EXPECT_EQ(jmk.jmk_faceflux.size(), 24U);
    ASSERT_EQ(jmk.jmk_ndiag.size(), 9U);
    for (int v : jmk.jmk_ndiag.flat()) {
        EXPECT_EQ(v, 0);
    }
    for (int v : jmk.jmk_cell_diag.flat()) {
        EXPECT_EQ(v, 0);
    }
    EXPECT_EQ(jmk.jmk_diag_elem(1), 0);

    // Reset, since a second construction on a built state is refused (see
    // SecondConstructionIsRefused).
    jmk = JmkData{};
    ASSERT_EQ(build(g, {{{2, 2, 2}, 0.0010001}}), 0);
    EXPECT_EQ(jmk.njmk, 1);
    EXPECT_EQ(jmk.jmk_lad(1), 0.0010001);
    EXPECT_TRUE(msg().empty());
}

// One interior cell: its six neighbours are numbered in the order of the sweep over the
// extended grid (k outermost): -z, -y, -x, +x, +y, +z.
TEST_F(CanopyBuild, SingleCellAndItsNeighbours) {
    // Canopy elements take the first domain numbers, so the cell itself is 1. Its neighbours are
    // numbered in sweep order: (2,2,1) 2, (2,1,2) 3, (1,2,2) 4, (3,2,2) 5, (2,3,2) 6, (2,2,3) 7.
    // That makes njmkdm = 1 + 6.
    ASSERT_EQ(build(Grid{3, 3, 3}, {{{2, 2, 2}, 1.5}}), 0);
    EXPECT_EQ(jmk.njmk, 1);
    EXPECT_EQ(jmk.njmkdm, 7);
    EXPECT_EQ(bface(1), (Cell{2, 2, 2}));
    // Faces are ordered -x, +x, -y, +y, -z, +z, so face 1 maps to cell 4 and face 5 to cell 2.
    const int expected[6] = {4, 5, 3, 6, 2, 7};
    for (int f = 1; f <= 6; ++f) {
        EXPECT_EQ(jmk.jmk_nbr6(f, 1), expected[f - 1]) << f;
    }
    EXPECT_EQ(bface(2), (Cell{2, 2, 1}));
    EXPECT_EQ(bface(7), (Cell{2, 2, 3}));
    EXPECT_EQ(jmk.jmk_tleaf(1), 300.0);
    // Row 1 of jmk_cell_diag holds the i of the plane's first entry, which is 2 here.
    EXPECT_EQ(jmk.jmk_cell_diag(1, 1), 2);
    EXPECT_EQ(jmk.jmk_diag_elem(1), 1);
    // ndiag is cumulative over plane sums i + j + k. The only element lies on plane 6, so the
    // count is 0 through 5 and 1 from 6 on.
    EXPECT_EQ(jmk.jmk_ndiag(5), 0);
    EXPECT_EQ(jmk.jmk_ndiag(6), 1);
    EXPECT_EQ(jmk.jmk_ndiag(9), 1);
}

// Adjacent canopy cells see each other through their canopy numbers; a cell on the domain
// edge takes its ghost neighbour into the domain; an axis of one cell adds no neighbours.
TEST_F(CanopyBuild, NeighboursAtEdgesAndFlatAxes) {
    // Two x-neighbours share a face, so each adds 5 outside cells: 2 + 5 + 5 = 12. Each element's
    // +x or -x face points at the other element's number.
    ASSERT_EQ(build(Grid{4, 3, 3}, {{{2, 2, 2}, 1.0}, {{3, 2, 2}, 1.0}}), 0);
    EXPECT_EQ(jmk.njmk, 2);
    EXPECT_EQ(jmk.njmkdm, 12);
    EXPECT_EQ(jmk.jmk_nbr6(2, 1), 2);
    EXPECT_EQ(jmk.jmk_nbr6(1, 2), 1);

    jmk = JmkData{};
    // A cell at i = 1 takes the ghost cell (0,2,2) as a domain cell.
    ASSERT_EQ(build(Grid{3, 3, 3}, {{{1, 2, 2}, 1.0}}), 0);
    EXPECT_EQ(bface(jmk.jmk_nbr6(1, 1)), (Cell{0, 2, 2}));

    jmk = JmkData{};
    // With mz = 1 there are no z ghosts, so both z faces point back to element 1 and only 4
    // neighbours are added: 1 + 4 = 5.
    ASSERT_EQ(build(Grid{3, 3, 1}, {{{2, 2, 1}, 1.0}}), 0);
    EXPECT_EQ(jmk.njmkdm, 5);
    EXPECT_EQ(jmk.jmk_nbr6(5, 1), 1);
    EXPECT_EQ(jmk.jmk_nbr6(6, 1), 1);
}

TEST_F(CanopyBuild, PlaneOrdering) {
    // Plane sums are 3 for (1,1,1) and 4 for both (2,1,1) and (1,2,1). So ndiag is 0 up to plane
    // 2, 1 at plane 3, and 3 from plane 4 to plane 9.
    ASSERT_EQ(build(Grid{3, 3, 3}, {{{2, 1, 1}, 1.0}, {{1, 2, 1}, 1.0}, {{1, 1, 1}, 1.0}}), 0);
    // Numbered i fastest: (1,1,1) is 1, (2,1,1) is 2, (1,2,1) is 3.
    EXPECT_EQ(jmk.jmk_ndiag(2), 0);
    EXPECT_EQ(jmk.jmk_ndiag(3), 1);
    EXPECT_EQ(jmk.jmk_ndiag(4), 3);
    EXPECT_EQ(jmk.jmk_ndiag(9), 3);
    const int elems[3] = {1, 2, 3};
    for (int p = 1; p <= 3; ++p) {
        EXPECT_EQ(jmk.jmk_diag_elem(p), elems[p - 1]);
    }
    // Rows 1 to 3 of the first plane entry give its cell (1,1,1).
    EXPECT_EQ(jmk.jmk_cell_diag(1, 1), 1);
    EXPECT_EQ(jmk.jmk_cell_diag(2, 1), 1);
    EXPECT_EQ(jmk.jmk_cell_diag(3, 1), 1);
}

// Random canopies on small anisotropic grids, one-cell axes included: the numbering, the
// neighbour table and the plane ordering keep their invariants.
TEST_F(CanopyBuild, InvariantsOnRandomCanopies) {
    // A fixed seed keeps the random canopies the same on every run.
    std::mt19937 rng(101);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (const Grid& g : {Grid{5, 3, 2}, Grid{1, 4, 3}, Grid{3, 1, 1}, Grid{2, 2, 4}}) {
        ut::Array<double, 3> lad(g.box(), 0.0);
        for (int k = 1; k <= g.mz; ++k) {
            for (int j = 1; j <= g.my; ++j) {
                for (int i = 1; i <= g.mx; ++i) {
                    // About half the interior cells get a density in [0, 2); a few may fall at or
                    // below the 0.001 threshold and so are not canopy.
                    lad(i, j, k) = u(rng) < 0.5 ? 2.0 * u(rng) : 0.0;
                }
            }
        }
        jmk = JmkData{};
        ASSERT_EQ(build(g, lad), 0);
        std::set<Cell> canopy, domain;
        for (int k = 1; k <= g.mz; ++k) {
            for (int j = 1; j <= g.my; ++j) {
                for (int i = 1; i <= g.mx; ++i) {
                    if (lad(i, j, k) > 0.001) {
                        canopy.insert({i, j, k});
                        domain.insert({i, j, k});
                        // The step is 1 on axes with ghosts and 0 on flat axes. There a neighbour
                        // collapses onto the cell itself, and the set drops the duplicate,
                        // matching the module's count.
                        const int step[3] = {std::min(g.ngx(), 1), std::min(g.ngy(), 1),
                                             std::min(g.ngz(), 1)};
                        for (int a = 0; a < 3; ++a) {
                            for (int s : {-1, 1}) {
                                Cell c{i, j, k};
                                c[a] += s * step[a];
                                domain.insert(c);
                            }
                        }
                    }
                }
            }
        }
        ASSERT_EQ(jmk.njmk, static_cast<int>(canopy.size()));
        ASSERT_EQ(jmk.njmkdm, static_cast<int>(domain.size()));
        std::set<Cell> numbered;
        for (int m = 1; m <= jmk.njmkdm; ++m) {
            numbered.insert(bface(m));
        }
        EXPECT_EQ(numbered, domain);
        for (int e = 1; e <= jmk.njmk; ++e) {
            const Cell c{jmk.jmk_cell(1, e), jmk.jmk_cell(2, e), jmk.jmk_cell(3, e)};
            // Element e is also domain cell e, and its density is copied unchanged from the field.
            EXPECT_EQ(bface(e), c);
            EXPECT_EQ(jmk.jmk_lad(e), lad(c[0], c[1], c[2]));
            if (e > 1) { // k outermost, i fastest
                const Cell b{jmk.jmk_cell(1, e - 1), jmk.jmk_cell(2, e - 1),
                             jmk.jmk_cell(3, e - 1)};
                // Compares (k, j, i) as tuples, which requires strictly increasing order with k
                // outermost and i fastest.
                EXPECT_LT(std::tie(b[2], b[1], b[0]), std::tie(c[2], c[1], c[0]));
            }
            for (int f = 1; f <= 6; ++f) {
                const int m = jmk.jmk_nbr6(f, e);
                ASSERT_GE(m, 1);
                ASSERT_LE(m, jmk.njmkdm);
                const int axis = (f - 1) / 2;
                const int ng[3] = {g.ngx(), g.ngy(), g.ngz()};
                Cell expect = c;
                // Face f lies on axis (f - 1) / 2, and even faces point in the positive direction.
                // For example, f = 3 is -y and f = 6 is +z.
                expect[axis] += (f % 2 == 0 ? 1 : -1) * std::min(ng[axis], 1);
                EXPECT_EQ(bface(m), expect);
            }
        }
        // Plane s occupies ndiag(s-1)+1..ndiag(s), elements ascending within it.
        int p = 0;
        // Plane sums run from 3, the sum at (1,1,1), to mx + my + mz. `p` carries across planes
        // because ndiag is cumulative.
        for (int s = 3; s <= g.mx + g.my + g.mz; ++s) {
            int last = 0;
            for (; p < jmk.jmk_ndiag(s); ++p) {
                const int e = jmk.jmk_diag_elem(p + 1);
                EXPECT_EQ(jmk.jmk_cell(1, e) + jmk.jmk_cell(2, e) + jmk.jmk_cell(3, e), s);
                EXPECT_EQ(jmk.jmk_cell_diag(1, p + 1), jmk.jmk_cell(1, e));
                EXPECT_GT(e, last);
                last = e;
            }
        }
        // Every element lies in exactly one plane.
        EXPECT_EQ(p, jmk.njmk);
    }
}

// A second cnstrctr on a built state fails with ierr 1. The tree constructor jmk3_cnstrctr sets
// only the element count, with no domain cells, and likewise refuses a second call.
TEST_F(CanopyBuild, SecondConstructionIsRefused) {
    ASSERT_EQ(build(Grid{3, 3, 3}, {{{2, 2, 2}, 1.0}}), 0);
    EXPECT_EQ(build(Grid{3, 3, 3}, {{{2, 2, 2}, 1.0}}), 1);
    EXPECT_EQ(msg(), (Lines{" ### error : allocation failed", " (jmk_module_data)(cnstrctr)"}));

    JmkData trees;
    open_msg();
    int ierr = -1;
    ut::jmk_module_data::jmk3_cnstrctr(trees, msg_unit, 4, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(trees.njmk, 4);
    EXPECT_EQ(trees.njmkal, 4);
    EXPECT_EQ(trees.njmkdm, 0);
    EXPECT_EQ(trees.jmk_tleaf(4), 300.0);
    // 16 = 4 elements × 2 × 2, the leaf-flux shape used in ElementAccessors.
    EXPECT_EQ(trees.jmk_leafflx.size(), 16U);
    ut::jmk_module_data::jmk3_cnstrctr(trees, msg_unit, 4, ierr);
    EXPECT_EQ(ierr, 1);
    ut::io().close(msg_unit);
    EXPECT_EQ(msg(),
              (Lines{" ### error : allocation failed", " (jmk_module_data)(jmk3_cnstrctr)"}));
}

// Face fields go into the store per domain cell and come back out at the same cells; a
// negative component number adds, a positive one replaces.
TEST_F(CanopyBuild, FaceRadiationAccessors) {
    const Grid g{3, 2, 2};
    ASSERT_EQ(build(g, {{{2, 1, 1}, 1.0}, {{2, 2, 2}, 1.0}}), 0);
    const auto box = ut::BlockExtents{g.mx, g.my, g.mz, g.ngx(), g.ngy(), g.ngz()}.extended_box(2);
    ut::Array<double, 4> f[3] = {ut::Array<double, 4>(box), ut::Array<double, 4>(box),
                                 ut::Array<double, 4>(box)};
    for (int a = 0; a < 3; ++a) {
        for (std::size_t p = 0; p < f[a].size(); ++p) {
            // Distinct per component and flat position, so any misplaced value is caught.
            f[a].flat()[p] = 1000.0 * a + static_cast<double>(p);
        }
    }
    ut::jmk_module_data::jmk_data_add_faceflux(jmk, 2, f[0].cview(), f[1].cview(), f[2].cview());
    ut::jmk_module_data::jmk_data_add_faceflux(jmk, -2, f[0].cview(), f[1].cview(), f[2].cview());
    ut::Array<double, 4> out[3] = {ut::Array<double, 4>(box, 9.0), ut::Array<double, 4>(box, 9.0),
                                   ut::Array<double, 4>(box, 9.0)};
    ut::jmk_module_data::jmk_data_put_faceflux(
        jmk, 2, ut::BlockExtents{g.mx, g.my, g.mz, g.ngx(), g.ngy(), g.ngz()}, out[0].view(),
        out[1].view(), out[2].view());
    std::set<Cell> domain;
    for (int m = 1; m <= jmk.njmkdm; ++m) {
        domain.insert(bface(m));
    }
    for (int a = 0; a < 3; ++a) {
        for (int d = 1; d <= 2; ++d) {
            for (int k = 1 - g.ngz(); k <= g.mz + g.ngz(); ++k) {
                for (int j = 1 - g.ngy(); j <= g.my + g.ngy(); ++j) {
                    for (int i = 1 - g.ngx(); i <= g.mx + g.ngx(); ++i) {
                        const double expect =
                            domain.count({i, j, k}) > 0 ? 2.0 * f[a](i, j, k, d) : 0.0;
                        EXPECT_EQ(out[a](i, j, k, d), expect);
                    }
                }
            }
        }
    }
    // Replacing through the per-cell arrays, then reading them back.
    const ut::Extent rows{1, jmk.njmkdmal};
    ut::Array<double, 2> a3[3] = {ut::Array<double, 2>({rows, ut::Extent{1, 2}}, 0.5),
                                  ut::Array<double, 2>({rows, ut::Extent{1, 2}}, 1.5),
                                  ut::Array<double, 2>({rows, ut::Extent{1, 2}}, 2.5)};
    ut::jmk_module_data::jmk_data_add_faceflux3(jmk, 2, a3[0].cview(), a3[1].cview(),
                                                a3[2].cview());
    ut::Array<double, 2> back[3] = {ut::Array<double, 2>({rows, ut::Extent{1, 2}}),
                                    ut::Array<double, 2>({rows, ut::Extent{1, 2}}),
                                    ut::Array<double, 2>({rows, ut::Extent{1, 2}})};
    ut::jmk_module_data::jmk_data_get_faceflux3(jmk, 2, back[0].view(), back[1].view(),
                                                back[2].view());
    EXPECT_EQ(back[0](1, 1), 0.5);
    EXPECT_EQ(back[2](jmk.njmkdm, 2), 2.5);
    // Component 1 was never stored, so reading it back gives 0.
    ut::jmk_module_data::jmk_data_get_faceflux3(jmk, 1, back[0].view(), back[1].view(),
                                                back[2].view());
    EXPECT_EQ(back[1](3, 1), 0.0);
}

TEST_F(CanopyBuild, ElementAccessors) {
    const Grid g{3, 2, 1};
    // Numbered k, then j, then i: (3,1,1) is element 1 and (1,2,1) is element 2.
    ASSERT_EQ(build(g, {{{3, 1, 1}, 1.0}, {{1, 2, 1}, 2.0}}), 0);
    ut::Array<double, 1> t({ut::Extent{1, 2}});
    t(1) = 290.0;
    t(2) = 291.0;
    // With a flag of 0, element 2 keeps its initial 300 K; with 1 it takes t(2).
    ut::jmk_module_data::jmk_data_set_tleaf(jmk, 0, 2, t.cview());
    EXPECT_EQ(jmk.jmk_tleaf(2), 300.0);
    ut::jmk_module_data::jmk_data_set_tleaf(jmk, 1, 2, t.cview());
    EXPECT_EQ(jmk.jmk_tleaf(2), 291.0);
    ut::jmk_module_data::jmk_data_set_tree(jmk, t.cview());
    EXPECT_EQ(jmk.jmk_lad(1), 290.0);

    ut::Array<double, 3> flx({ut::Extent{1, 2}, ut::Extent{1, 2}, ut::Extent{1, 2}});
    for (std::size_t p = 0; p < flx.size(); ++p) {
        flx.flat()[p] = 1.0 + static_cast<double>(p);
    }
    ut::jmk_module_data::jmk_data_set_leafflx(jmk, 2, flx.cview());
    EXPECT_EQ(jmk.jmk_leafflx(2, 1, 2), flx(2, 1, 2));

    const auto box = ut::BlockExtents{g.mx, g.my, g.mz, g.ngx(), g.ngy(), g.ngz()}.extended_box();
    ut::Array<double, 3> field(box, 5.0);
    // Scattering writes each element's value at its cell and 0 at every other cell of the extended
    // box, ghosts included.
    ut::jmk_module_data::jmk_data_scatter3d(
        jmk, ut::BlockExtents{g.mx, g.my, g.mz, g.ngx(), g.ngy(), g.ngz()}, t.cview(),
        field.view());
    EXPECT_EQ(field(3, 1, 1), 290.0);
    EXPECT_EQ(field(1, 2, 1), 291.0);
    EXPECT_EQ(field(2, 2, 1), 0.0);
    EXPECT_EQ(field(0, 0, 1), 0.0);

    // Leaf exchange into the flow's sources: sensible heat and, with two species, vapour.
    ut::Array<double, 3> div(box, 2.0), st(box, 0.0);
    const auto box2 = ut::BlockExtents{g.mx, g.my, g.mz, g.ngx(), g.ngy(), g.ngz()}.extended_box(2);
    const auto box3 = ut::BlockExtents{g.mx, g.my, g.mz, g.ngx(), g.ngy(), g.ngz()}.extended_box(3);
    // With ns = 1 the vapour terms are multiplied by 0, and with ns = 2 by 1. The halved heat term
    // in dg matches the 2.0 that fills div.
    for (int ns : {1, 2}) {
        ut::Array<double, 4> sy(box2, 0.0), dg(box3, 0.0);
        st.fill(0.0);
        ut::jmk_module_data::jmk_data_put_leafflx(jmk, ns, div.cview(), st.view(), sy.view(),
                                                  dg.view());
        const double e = ns >= 2 ? 1.0 : 0.0;
        EXPECT_EQ(st(1, 2, 1), -flx(2, 1, 1));
        EXPECT_EQ(sy(1, 2, 1, 1), e * flx(2, 1, 2));
        EXPECT_EQ(sy(1, 2, 1, 2), -e * flx(2, 1, 2));
        EXPECT_EQ(dg(1, 2, 1, 1), flx(2, 2, 1) / 2.0);
        EXPECT_EQ(dg(1, 2, 1, 2), e * flx(2, 2, 2));
        EXPECT_EQ(dg(1, 2, 1, 3), e * flx(2, 2, 2));
        EXPECT_EQ(st(2, 2, 1), 0.0);
    }
}

} // namespace
