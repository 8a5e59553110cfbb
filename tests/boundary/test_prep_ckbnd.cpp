/*
 * Tests two table checks. k3d_prep_ckbnd1 reports a cell face that needs a boundary condition and
 * has none, or a region placed on a periodic face. k3d_prep_ckbnd2 reports a velocity or pressure
 * condition set on a face between two fluid cells, or on a symmetric or periodic domain face. Each
 * CheckCase gives a grid, the six domain-face codes and a setup that adds regions and marks solid
 * cells. The fixture's run builds the table and an all-fluid iobs, applies the setup, sends the
 * check's messages to a log file and reads the lines back. check_all demands either ierr 1 with
 * exactly the expected block, or ierr 0 with an empty log.
 */
#include "boundary/k3d_prep_ckbnd.hpp"

#include "bc_text.hpp"

#include "common/units.hpp"
#include "support/case_dir.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace {

using bctest::add_closed_box;
using bctest::add_region;

// The log unit is opened as both units of LogUnits, so every message of a check lands in one file.
constexpr int log_unit = 30;

int ghost(int m) {
    // A direction with more than one cell gets two ghost layers, and a one-cell direction gets
    // none. The one-cell cases depend on this.
    return m > 1 ? 2 : 0;
}

// A case of the checks: the grid, the domain-face codes, the regions and solid cells set up
// by `setup`, and the expected message block (empty: the check passes).
struct CheckCase {
    const char* name;
    int mx, my, mz;
    // Order iminbc imaxbc jminbc jmaxbc kminbc kmaxbc. 0 leaves a face to the regions, 1 makes it
    // periodic (both y faces) and 2 makes it symmetric.
    std::array<int, 6> codes;
    // Runs after the table and iobs are built and before the check, so it may add regions, edit a
    // region's box through indbnd, or mark solid cells.
    std::function<void(ut::BoundaryTable&, ut::Array<int, 3>&)> setup;
    // The whole log expected from the check; empty means the check must pass.
    std::vector<std::string> messages;
};

// Sets iobs to 0 on the cells of a box (inclusive cell indices).
void solid(ut::Array<int, 3>& iobs, int i1, int i2, int j1, int j2, int k1, int k2) {
    for (int k = k1; k <= k2; ++k) {
        for (int j = j1; j <= j2; ++j) {
            for (int i = i1; i <= i2; ++i) {
                iobs(i, j, k) = 0;
            }
        }
    }
}

// The four lines k3d_prep_ckbnd1 writes for one face: a header, the phrase with the face, the cell
// index and a closing line naming the routine.
std::vector<std::string> ckbnd1_failure(const std::string& phrase, const std::string& face,
                                        const std::string& cell) {
    return {" ### data error (k3d_prep_ckbnd1)", " " + phrase + face + " cell face",
            " index of cell =  " + cell, " (k3d_prep_ckbnd1)"};
}

std::vector<std::string> missing(const std::string& face, const std::string& cell) {
    return ckbnd1_failure("no boundary condition specified at ", face, cell);
}

// The block of k3d_prep_ckbnd2. kind is velocity or pressure, and dir is i, j or k for the
// direction of the face.
std::vector<std::string> ckbnd2_failure(const std::string& kind, const std::string& dir,
                                        const std::string& face) {
    return {" ### data error (k3d_prep_ckbnd2)",
            " " + kind + " fixed boundary condition can not be specified on inner plate",
            " index of " + dir + "-cell-face =  " + face, " (k3d_prep_ckbnd2)"};
}

class PrepCkbnd : public ::testing::Test {
protected:
    // Closes every unit, so that none stays open into the next test.
    void TearDown() override { ut::io().close_all(); }

    // Runs one check on the case; returns ierr and leaves the log lines in `log`.
    int run(const CheckCase& c, bool inner_plate, const ut::Array<int, 2>* irbox = nullptr,
            int nrbox = 0) {
        // Capacity 16 leaves room for the six walls of add_closed_box plus the extra regions of
        // any case.
        ut::BoundaryTable tb(16);
        tb.bcdom = c.codes;
        const int ngx = ghost(c.mx);
        const int ngy = ghost(c.my);
        const int ngz = ghost(c.mz);
        // Every cell, ghost cells included, starts as fluid (1). setup marks solid cells 0 through
        // solid.
        ut::Array<int, 3> iobs(ut::BlockExtents{c.mx, c.my, c.mz, ngx, ngy, ngz}.extended_box(), 1);
        c.setup(tb, iobs);
        // replace starts the log afresh for each run, so log holds only this check's lines.
        bctest::open_unit(log_unit, dir / "log", ut::Status::replace);
        const ut::LogUnits units{log_unit, log_unit};
        // Starts at -1, so a check that never sets ierr fails both the 0 and the 1 expectation in
        // check_all.
        int ierr = -1;
        if (inner_plate) {
            ut::k3d_prep_ckbnd2(ut::BlockExtents{c.mx, c.my, c.mz, ngx, ngy, ngz}, iobs.cview(), tb,
                                units, ierr);
        } else {
            ut::k3d_prep_ckbnd1(ut::BlockExtents{c.mx, c.my, c.mz, ngx, ngy, ngz}, iobs.cview(), tb,
                                irbox != nullptr ? irbox->cview() : ut::View<const int, 2>{}, nrbox,
                                units, ierr);
        }
        ut::io().close(log_unit);
        log = uttest::read_lines(dir / "log");
        return ierr;
    }

    void check_all(const std::vector<CheckCase>& cases, bool inner_plate) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const int ierr = run(c, inner_plate);
            // The case implies ierr: 1 when messages are expected, else 0.
            EXPECT_EQ(ierr, c.messages.empty() ? 0 : 1);
            EXPECT_EQ(log, c.messages);
        }
    }

    uttest::CaseDir dir{""};
    std::vector<std::string> log;
};

// Code 0 on all six faces leaves every domain face to the regions.
constexpr std::array<int, 6> open_faces{0, 0, 0, 0, 0, 0};
constexpr std::array<int, 6> periodic_y{0, 0, 1, 1, 0, 0};

TEST_F(PrepCkbnd, CoverageOfDomainFaces) {
    using T = ut::BoundaryTable;
    using A = ut::Array<int, 3>;
    const std::vector<CheckCase> cases = {
        {"closed box", 4, 3, 5, open_faces, [](T& tb, A&) { add_closed_box(tb, 4, 3, 5); }, {}},
        {"no regions: upper x face of the first row first", 4, 3, 5, open_faces, [](T&, A&) {},
         missing("(i+1/2)", "4 1 1")},
        {"lower x face missing", 4, 3, 5, open_faces,
         [](T& tb, A&) {
             // The upper x wall covers the whole face, but the lower x wall reaches only faces k
             // 0..2, which are cells 1..2. The first uncovered cell on i = 1, j = 1 is k = 3. The
             // y faces have no regions either, yet the expected message names this x face.
             add_region(tb, {4, 4, 0, 3, 0, 5, -1});
             add_region(tb, {0, 0, 0, 3, 0, 2, 1});
         },
         missing("(i-1/2)", "1 1 3")},
        {"upper y face missing", 4, 3, 5, open_faces,
         [](T& tb, A&) {
             // Both x faces are covered and y and z have no regions. The expected upper y face at
             // 1 3 1 comes ahead of the lower y face of 1 1 1 and of all z faces.
             add_region(tb, {0, 0, 0, 3, 0, 5, 1});
             add_region(tb, {4, 4, 0, 3, 0, 5, -1});
         },
         missing("(j+1/2)", "1 3 1")},
        {"lower z face missing", 4, 3, 5, open_faces,
         [](T& tb, A&) {
             add_region(tb, {0, 0, 0, 3, 0, 5, 1});
             add_region(tb, {4, 4, 0, 3, 0, 5, -1});
             add_region(tb, {0, 4, 0, 0, 0, 5, 1});
             add_region(tb, {0, 4, 3, 3, 0, 5, -1});
             add_region(tb, {0, 4, 0, 3, 5, 5, -1});
         },
         missing("(k-1/2)", "1 1 1")},
        {"missing face next to a solid cell",
         4,
         3,
         5,
         open_faces,
         [](T& tb, A& iobs) {
             add_closed_box(tb, 4, 3, 5);
             // Row 6 of a region is k2, and region 2 is the upper x wall. With 4 instead of 5 it
             // covers cells k 1..4 only.
             tb.indbnd(6, 2) = 4;           // the upper x wall leaves out the top layer ...
             // Making the cells beside the uncovered strip solid removes the need for a condition
             // there, so the case passes.
             solid(iobs, 4, 4, 1, 3, 5, 5); // ... whose cells there are solid
         },
         {}},
        {"symmetric x faces need no region",
         4,
         3,
         5,
         {2, 2, 0, 0, 0, 0},
         [](T& tb, A&) {
             // Code 2 on both x faces replaces the x walls. Only y and z regions are added, and
             // the check passes.
             add_region(tb, {0, 4, 0, 0, 0, 5, 1});
             add_region(tb, {0, 4, 3, 3, 0, 5, -1});
             add_region(tb, {0, 4, 0, 3, 0, 0, 1});
             add_region(tb, {0, 4, 0, 3, 5, 5, -1});
         },
         {}},
        {"periodic y faces need no region",
         4,
         3,
         5,
         periodic_y,
         [](T& tb, A&) {
             add_region(tb, {0, 0, 0, 3, 0, 5, 1});
             add_region(tb, {4, 4, 0, 3, 0, 5, -1});
             add_region(tb, {0, 4, 0, 3, 0, 0, 1});
             add_region(tb, {0, 4, 0, 3, 5, 5, -1});
         },
         {}},
        {"one-cell y direction is not examined",
         4,
         1,
         5,
         open_faces,
         [](T& tb, A&) {
             // my = 1 gives no ghost cells in y and the case adds no y regions. The y faces are
             // not examined.
             add_region(tb, {0, 0, 0, 1, 0, 5, 1});
             add_region(tb, {4, 4, 0, 1, 0, 5, -1});
             add_region(tb, {0, 4, 0, 1, 0, 0, 1});
             add_region(tb, {0, 4, 0, 1, 5, 5, -1});
         },
         {}},
        {"one-cell x and z directions",
         1,
         3,
         1,
         open_faces,
         [](T& tb, A&) {
             add_region(tb, {0, 1, 0, 0, 0, 1, 1});
             add_region(tb, {0, 1, 3, 3, 0, 1, -1});
         },
         {}},
    };
    check_all(cases, false);
}

TEST_F(PrepCkbnd, CoverageOfInnerFaces) {
    using T = ut::BoundaryTable;
    using A = ut::Array<int, 3>;
    const std::vector<CheckCase> cases = {
        {"plane facing up between fluid cells fails below it", 4, 3, 5, open_faces,
         [](T& tb, A&) {
             add_closed_box(tb, 4, 3, 5);
             // Side 1 at x face 2 gives the condition on the side of cell 3 only. Cell 2's i+1/2
             // face lies between two fluid cells with nothing on its own side, so it is reported
             // at 2 1 1.
             add_region(tb, {2, 2, 0, 3, 0, 5, 1});
         },
         missing("(i+1/2)", "2 1 1")},
        {"plane facing down fails above it", 4, 3, 5, open_faces,
         [](T& tb, A&) {
             add_closed_box(tb, 4, 3, 5);
             // Side -1 mirrors the previous case. Cell 3's i-1/2 face is reported.
             add_region(tb, {2, 2, 0, 3, 0, 5, -1});
         },
         missing("(i-1/2)", "3 1 1")},
        {"thin plate with fluid on both sides",
         4,
         3,
         5,
         open_faces,
         [](T& tb, A&) {
             add_closed_box(tb, 4, 3, 5);
             // Side 0 serves the cells on both sides of the plate.
             add_region(tb, {2, 2, 0, 3, 0, 5, 0});
         },
         {}},
        {"plane facing a solid cell",
         4,
         3,
         5,
         open_faces,
         [](T& tb, A& iobs) {
             add_closed_box(tb, 4, 3, 5);
             // The z plane at face 2 faces up, and cells k 1..2 below it are solid, so no fluid
             // cell lacks a condition.
             add_region(tb, {0, 4, 0, 3, 2, 2, 1});
             solid(iobs, 1, 4, 1, 3, 1, 2);
         },
         {}},
        {"solid volume covers the fluid around it",
         4,
         3,
         5,
         open_faces,
         [](T& tb, A& iobs) {
             add_closed_box(tb, 4, 3, 5);
             // The volume covers cells i 2..3, j 2, k 1..2. Making them all solid leaves only the
             // fluid around the box, which side 0 covers.
             add_region(tb, {1, 3, 1, 2, 0, 2, 0});
             solid(iobs, 2, 3, 2, 2, 1, 2);
         },
         {}},
        {"fluid inside a volume lacks conditions on its faces", 4, 3, 5, open_faces,
         [](T& tb, A&) {
             add_closed_box(tb, 4, 3, 5);
             // With the volume's cells still fluid, the first one scanned, 2 2 1, lacks a
             // condition on its upper y face, which is the box's j2. So side 0 of a volume covers
             // only the cells outside it.
             add_region(tb, {1, 3, 1, 2, 0, 2, 0});
         },
         missing("(j+1/2)", "2 2 1")},
        {"upper z face is reported before the lower x face", 4, 3, 5, open_faces,
         [](T& tb, A&) {
             add_closed_box(tb, 4, 3, 5);
             // The z plane at face 1 covers cell i 2, j 1 facing up. The x plane at face 1 faces
             // down, toward cell 1. Cell 2 1 1 thus lacks both its k+1/2 and its i-1/2 face, and
             // only k+1/2 is expected.
             add_region(tb, {1, 2, 0, 1, 1, 1, 1});
             add_region(tb, {1, 1, 0, 3, 0, 5, -1});
         },
         missing("(k+1/2)", "2 1 1")},
    };
    check_all(cases, false);
}

// A table read from a file: every gap is preceded by a line naming the file and the line where
// it can be mended: the domain-face codes, or the box of the region that covers the far side
// of the face (the first such region of the table).
TEST_F(PrepCkbnd, GapsNameTheFileAndTheLine) {
    using T = ut::BoundaryTable;
    using A = ut::Array<int, 3>;
    // As the reader leaves it: the codes on line 1, region n's box on line 5 n - 1.
    const auto read_from_file = [](T& tb) {
        // read_from_file mirrors the reader's bookkeeping, so the check can name the file and a
        // line.
        tb.source_file = "bc.dat";
        tb.bcdom_line = 1;
        for (int n = 1; n <= tb.nbnd; ++n) {
            tb.box_line(n) = 5 * n - 1;
        }
    };
    const auto after = [](const std::string& where, std::vector<std::string> lines) {
        // The file line comes first, ahead of the check's usual block.
        lines.insert(lines.begin(), " file \"bc.dat\" line " + where);
        return lines;
    };
    const std::vector<CheckCase> cases = {
        {"domain face", 4, 3, 5, open_faces, [&](T& tb, A&) { read_from_file(tb); },
         after("1: imaxbc = 0 leaves the upper x domain face to the regions, and none covers it "
               "at this cell",
               missing("(i+1/2)", "4 1 1"))},
        {"lower z domain face", 4, 3, 5, open_faces,
         [&](T& tb, A&) {
             add_region(tb, {0, 0, 0, 3, 0, 5, 1});
             add_region(tb, {4, 4, 0, 3, 0, 5, -1});
             add_region(tb, {0, 4, 0, 0, 0, 5, 1});
             add_region(tb, {0, 4, 3, 3, 0, 5, -1});
             add_region(tb, {0, 4, 0, 3, 5, 5, -1});
             // Called after the add_region calls, so box_line numbers every region that was added.
             read_from_file(tb);
         },
         after("1: kminbc = 0 leaves the lower z domain face to the regions, and none covers it "
               "at this cell",
               missing("(k-1/2)", "1 1 1"))},
        {"plane facing up", 4, 3, 5, open_faces,
         [&](T& tb, A&) {
             add_closed_box(tb, 4, 3, 5);
             add_region(tb, {2, 2, 0, 3, 0, 5, 1});
             read_from_file(tb);
         },
         after("34: region 7 (box and side 2 2 0 3 0 5 1) gives this face a condition on the "
               "far side only",
               missing("(i+1/2)", "2 1 1"))},
        {"plane facing down", 4, 3, 5, open_faces,
         [&](T& tb, A&) {
             add_closed_box(tb, 4, 3, 5);
             add_region(tb, {2, 2, 0, 3, 0, 5, -1});
             read_from_file(tb);
         },
         after("34: region 7 (box and side 2 2 0 3 0 5 -1) gives this face a condition on the "
               "far side only",
               missing("(i-1/2)", "3 1 1"))},
        {"the reported face of two", 4, 3, 5, open_faces,
         [&](T& tb, A&) {
             add_closed_box(tb, 4, 3, 5);
             // Both regions 7 and 8 leave cell 2 1 1 uncovered. The expected line names region 7,
             // the region of the reported k+1/2 face.
             add_region(tb, {1, 2, 0, 1, 1, 1, 1});
             add_region(tb, {1, 1, 0, 3, 0, 5, -1});
             read_from_file(tb);
         },
         after("34: region 7 (box and side 1 2 0 1 1 1 1) gives this face a condition on the "
               "far side only",
               missing("(k+1/2)", "2 1 1"))},
    };
    check_all(cases, false);
}

TEST_F(PrepCkbnd, PeriodicFacesCarryNoRegion) {
    using T = ut::BoundaryTable;
    using A = ut::Array<int, 3>;
    // Walls on both x and both z faces. The y faces get no walls, since periodic_y joins them.
    const auto x_and_z_walls = [](T& tb) {
        add_region(tb, {0, 0, 0, 3, 0, 5, 1});
        add_region(tb, {4, 4, 0, 3, 0, 5, -1});
        add_region(tb, {0, 4, 0, 3, 0, 0, 1});
        add_region(tb, {0, 4, 0, 3, 5, 5, -1});
    };
    const std::string forbidden = "no boundary condition can be specified at ";
    const std::vector<CheckCase> cases = {
        {"plane on face 0 next to fluid on both ends", 4, 3, 5, periodic_y,
         [&](T& tb, A&) {
             x_and_z_walls(tb);
             // The plane at y face 0 covers cells i 2..3, k 3..4 facing up. Periodic y makes face
             // 0 the same face as face 3, so the expected message names cell 2 3 3 and its j+1/2
             // face: the seam seen from the upper end.
             add_region(tb, {1, 3, 0, 0, 2, 4, 1});
         },
         ckbnd1_failure(forbidden, "(j+1/2)", "2 3 3")},
        {"plane on face my next to fluid above it only", 4, 3, 5, periodic_y,
         [&](T& tb, A& iobs) {
             x_and_z_walls(tb);
             // The plane at face 3 faces down onto solid cells. Across the seam it has fluid at j
             // = 1, reported as the j-1/2 face of cell 2 1 3.
             add_region(tb, {1, 3, 3, 3, 2, 4, -1});
             solid(iobs, 1, 4, 3, 3, 1, 5);
         },
         ckbnd1_failure(forbidden, "(j-1/2)", "2 1 3")},
        {"volume reaching face my", 4, 3, 5, periodic_y,
         [&](T& tb, A& iobs) {
             x_and_z_walls(tb);
             add_region(tb, {1, 2, 2, 3, 1, 2, 0});
             // The volume covers cell i 2, j 3, k 2, and that cell is made solid. Its upper y face
             // is the seam, and the fluid beyond it at 2 1 2 is reported.
             solid(iobs, 2, 2, 3, 3, 2, 2);
         },
         ckbnd1_failure(forbidden, "(j-1/2)", "2 1 2")},
        {"plane on the periodic face between solid cells",
         4,
         3,
         5,
         periodic_y,
         [&](T& tb, A& iobs) {
             x_and_z_walls(tb);
             add_region(tb, {1, 3, 0, 0, 2, 4, 1});
             // Solid cells on both ends of the seam under the plane leave no fluid beside it, and
             // the check passes.
             solid(iobs, 2, 3, 1, 1, 3, 4);
             solid(iobs, 2, 3, 3, 3, 3, 4);
         },
         {}},
        {"plates on inner y faces are allowed",
         4,
         3,
         5,
         periodic_y,
         [&](T& tb, A&) {
             x_and_z_walls(tb);
             // Side-0 plates on y faces 1 and 2 lie inside the domain rather than on the seam, so
             // they pass.
             add_region(tb, {0, 4, 1, 1, 0, 5, 0});
             add_region(tb, {0, 4, 2, 2, 0, 5, 0});
         },
         {}},
    };
    check_all(cases, false);
}

TEST_F(PrepCkbnd, SeamsWithNeighbouringBlocksNeedNoRegion) {
    // The ghost cells beyond the lower x face are filled by the neighbouring block.
    const CheckCase c{"seam",
                      4,
                      3,
                      5,
                      open_faces,
                      [](ut::BoundaryTable& tb, ut::Array<int, 3>&) {
                          add_closed_box(tb, 4, 3, 5);
                          // Rows 1 and 2 are i1 and i2 of region 1, the lower x wall. Moving both
                          // to -1 leaves domain face 0 without a region.
                          tb.indbnd(1, 1) = -1; // the x-min wall lies in the neighbour
                          tb.indbnd(2, 1) = -1;
                      },
                      {}};
    // Rows 0..7 by columns 1..2. The loop fills rows 1..6 of each column with a box, and rows 0
    // and 7 stay 0.
    ut::Array<int, 2> irbox({ut::Extent{0, 7}, ut::Extent{1, 2}}, 0);
    const std::array<std::array<int, 6>, 2> boxes{{{-1, 0, 1, 3, 1, 5}, {-1, 0, -1, 5, -1, 9}}};
    for (int b = 1; b <= 2; ++b) {
        for (int e = 0; e < 6; ++e) {
            irbox(e + 1, b) = boxes[b - 1][e];
        }
    }
    // The same irbox is run with nrbox 1, 2 and 0. With 0 the seam face of cell 1 1 1 is reported
    // just as without boxes.
    EXPECT_EQ(run(c, false, &irbox, 1), 0);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(run(c, false, &irbox, 2), 0); // a box reaching past the grid is clipped
    EXPECT_EQ(run(c, false, &irbox, 0), 1);
    EXPECT_EQ(log, missing("(i-1/2)", "1 1 1"));
}

TEST_F(PrepCkbnd, InnerPlates) {
    using T = ut::BoundaryTable;
    using A = ut::Array<int, 3>;
    // Flags ip iv it iy ik. iv = 1 sets the velocity, iv = 2 extrapolates it from the interior,
    // and iv = 3 is the log-law wall of the reader's tests.
    const std::array<int, 5> log_wall{2, 3, 2, 2, 2};
    const std::array<int, 5> inflow{2, 1, 1, 1, 1};
    const std::array<int, 5> outflow{3, 2, 2, 2, 2};
    // An x plate at face 2 with side 0, between cells 2 and 3.
    const std::array<int, 7> plate{2, 2, 0, 3, 0, 5, 0};
    const std::vector<CheckCase> cases = {
        {"wall plate at rest",
         4,
         3,
         5,
         open_faces,
         [&](T& tb, A&) {
             add_closed_box(tb, 4, 3, 5);
             add_region(tb, plate, log_wall);
         },
         {}},
        {"plate with a normal velocity", 4, 3, 5, open_faces,
         [&](T& tb, A&) {
             // ckbnd2 runs alone, so no walls are needed. u = 1 crosses the x plate and the
             // velocity block names face 2 1 1.
             add_region(tb, plate, inflow, {1.0, 0.0, 0.0});
         },
         ckbnd2_failure("velocity", "i", "2 1 1")},
        {"plate with an extrapolated velocity", 4, 3, 5, open_faces,
         [&](T& tb, A&) { add_region(tb, plate, outflow); },
         ckbnd2_failure("pressure", "i", "2 1 1")},
        {"velocity along the plate",
         4,
         3,
         5,
         open_faces,
         [&](T& tb, A&) {
             // v alone runs along the plate, so no flow crosses it and the check passes.
             add_region(tb, plate, inflow, {0.0, 1.0, 0.0});
         },
         {}},
        {"both kinds on one face: the velocity is reported", 4, 3, 5, open_faces,
         [&](T& tb, A&) {
             add_region(tb, plate, outflow);
             // Part of the plate, cells j 1 and k 1, also gets an inflow. Face 2 1 1 then carries
             // both kinds, and the velocity block is the one expected.
             add_region(tb, {2, 2, 0, 1, 0, 1, 1}, inflow, {-1.0, 0.0, 0.0});
         },
         ckbnd2_failure("velocity", "i", "2 1 1")},
        {"inflow on an open domain face",
         4,
         3,
         5,
         open_faces,
         [&](T& tb, A&) {
             // An open domain face takes an inflow with no message.
             add_region(tb, {0, 0, 0, 3, 0, 5, 1}, inflow, {2.0, 0.0, 0.0});
         },
         {}},
        {"inflow on a symmetric domain face",
         4,
         3,
         5,
         {2, 0, 0, 0, 0, 0},
         [&](T& tb, A&) {
             // On a symmetric face the same inflow fails, at face 0 of cell row 1 1.
             add_region(tb, {0, 0, 0, 3, 0, 5, 1}, inflow, {2.0, 0.0, 0.0});
         },
         ckbnd2_failure("velocity", "i", "0 1 1")},
        {"outflow on a periodic y face", 4, 3, 5, periodic_y,
         [&](T& tb, A&) {
             add_region(tb, {0, 4, 3, 3, 0, 5, -1}, outflow);
         },
         ckbnd2_failure("pressure", "j", "1 3 1")},
        {"plate next to a solid cell",
         4,
         3,
         5,
         open_faces,
         [&](T& tb, A& iobs) {
             add_region(tb, plate, inflow, {1.0, 0.0, 0.0});
             // Cells i 3 are solid, so the plate no longer lies between two fluid cells and the
             // check passes.
             solid(iobs, 3, 3, 1, 3, 1, 5);
         },
         {}},
        {"fluid volume with an extrapolated velocity", 4, 3, 5, open_faces,
         [&](T& tb, A&) {
             // The volume's cells stay fluid, so its faces lie between fluid cells. The first
             // reported is its lower x face at 1 2 1.
             add_region(tb, {1, 3, 1, 2, 0, 2, 0}, outflow);
         },
         ckbnd2_failure("pressure", "i", "1 2 1")},
        {"z plate in a one-cell y direction", 4, 1, 5, open_faces,
         [&](T& tb, A&) {
             // w crosses the z plate. Even with one cell in y, the velocity block names face 1 1
             // 2.
             add_region(tb, {0, 4, 0, 1, 2, 2, 0}, inflow, {0.0, 0.0, 1.0});
         },
         ckbnd2_failure("velocity", "k", "1 1 2")},
    };
    check_all(cases, true);
}

} // namespace
