/*
 * Tests k3d_read_bndcnd, which reads a boundary-condition file into a BoundaryTable. The file
 * holds the six domain-face codes, the species count and the region count. Each region then gives
 * its box and side, the flags ip iv it iy ik, the values u v w t q, the mass fractions, and k and
 * epsilon. The fixture writes the text built with bctest helpers, reads it through the log and
 * file units and keeps the log lines, and tests then check the echo and the table's boxes, flags
 * and values. broken_cases pairs files rejected by the reader, or afterwards by k3d_prep_ckbnd1
 * and ckbnd2, with the message block that must end the log.
 */
#include "boundary/k3d_prep_ckbnd.hpp"
#include "boundary/k3d_read_bndcnd.hpp"

#include "bc_text.hpp"

#include "common/listout.hpp"
#include "common/units.hpp"
#include "support/case_dir.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using bctest::bc_file;
using bctest::closed_box;
using bctest::condition;
using bctest::wall;

constexpr int log_unit = 30;
constexpr int bc_unit = 31;
// Molar masses in kg/mol, as the expected gas constants 8.314 / wm show. Air is species 1.
constexpr double wm_air = 0.02896;
constexpr double wm_vapour = 0.018015;
// Lower limits for k and epsilon. Stored values below them are raised to them.
constexpr double aklw = 1.0e-4;
constexpr double aelw = 1.0e-6;

struct Block {
    int mx, my, mz;
    ut::ProcessData pd; // global counts and first indices; whole grid when mxglb is 0
};

Block whole(int mx, int my, int mz) {
    ut::ProcessData pd;
    pd.mxglb = mx;
    pd.myglb = my;
    pd.mzglb = mz;
    // The global counts equal the block's, so the block is the whole grid and no box is shifted.
    return {mx, my, mz, pd};
}

int ghost(int m) {
    return m > 1 ? 2 : 0;
}

class ReadBndcnd : public ::testing::Test {
protected:
    void TearDown() override { ut::io().close_all(); }

    // Reads `text` as the b.c. file of the block into `tb`; returns ierr and leaves the log
    // lines in `log`.
    int read(const std::string& text, const Block& b, int ns, ut::BoundaryTable& tb) {
        // The file is rewritten for every read, so a second read in one test sees only the new
        // text.
        uttest::write_file(dir / "bc.dat", text);
        bctest::open_unit(log_unit, dir / "log", ut::Status::replace);
        // old expects bc.dat to exist, which write_file has just ensured.
        bctest::open_unit(bc_unit, dir / "bc.dat", ut::Status::old);
        const std::array<double, 2> wm{wm_air, wm_vapour};
        int ierr = 0;
        ut::k3d_read_bndcnd(
            bc_unit, ut::BlockExtents{b.mx, b.my, b.mz, ghost(b.mx), ghost(b.my), ghost(b.mz)}, ns,
            std::span<const double>(wm.data(), static_cast<std::size_t>(ns)), aklw, aelw, lturb,
            b.pd, ut::LogUnits{log_unit, log_unit}, tb, ierr);
        ut::io().close(log_unit);
        ut::io().close(bc_unit);
        log = uttest::read_lines(dir / "log");
        return ierr;
    }

    uttest::CaseDir dir{""};
    std::vector<std::string> log;
    // Read by read on every call, so a test may change it between reads, as the k-epsilon test
    // does.
    int lturb = 1; // the k-epsilon model on, unless a test says otherwise
};

// The lines the reader writes for the codes. Each argument is one direction's pair as it appears
// in the log.
std::vector<std::string> echo(const std::string& codes_i, const std::string& codes_j,
                              const std::string& codes_k) {
    return {" ", " B.C. at bound of computational domain", "   iminbc,imaxbc =  " + codes_i,
            "   jminbc,jmaxbc =  " + codes_j, "   kminbc,kmaxbc =  " + codes_k};
}

// Appends b to a, so expected logs can be built from blocks.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Rows 1..7 of a region's indbnd column: i1 i2 j1 j2 k1 k2 side.
std::array<int, 7> box_of(const ut::BoundaryTable& tb, int n) {
    std::array<int, 7> b{};
    for (int e = 0; e < 7; ++e) {
        b[e] = tb.indbnd(e + 1, n);
    }
    return b;
}

// Rows 1..5 of kndbnd: the flags ip iv it iy ik.
std::array<int, 5> flags_of(const ut::BoundaryTable& tb, int n) {
    std::array<int, 5> f{};
    for (int e = 0; e < 5; ++e) {
        f[e] = tb.kndbnd(e + 1, n);
    }
    return f;
}

TEST_F(ReadBndcnd, TwoDimensionalCavityWithMovingLid) {
    // 8 x 1 x 8 cells: y has no ghost cells, so its codes are echoed as read and stored as 0;
    // the lid moves along itself, so no temperature or species need come with it.
    const std::string text = bc_file(
        "0 0 2 2 0 0", 1,
        {wall("0 0 0 1 0 8 0"), wall("8 8 0 1 0 8 0"), wall("0 8 0 1 0 0 -1"),
         condition("0 8 0 1 8 8 1", "2 1 2 2 2", "1.0 0.0 0.0 300.0 5.0", "1.0", "0.5 0.01")});
    ut::BoundaryTable tb(8);
    ASSERT_EQ(read(text, whole(8, 1, 8), 1, tb), 0);
    const auto expected = echo("0 0", "2 2", "0 0") +
                          std::vector<std::string>{" ", " no. of species : nsx =  1",
                                                   " no. of boundary condition : nbdc =  4"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(tb.bcdom, (std::array<int, 6>{0, 0, 0, 0, 0, 0}));
    ASSERT_EQ(tb.nbnd, 4);
    // Planes on domain faces point into the domain whatever side the file gives.
    EXPECT_EQ(box_of(tb, 1), (std::array<int, 7>{0, 0, 0, 1, 0, 8, 1}));
    EXPECT_EQ(box_of(tb, 2), (std::array<int, 7>{8, 8, 0, 1, 0, 8, -1}));
    EXPECT_EQ(box_of(tb, 3), (std::array<int, 7>{0, 8, 0, 1, 0, 0, 1}));
    EXPECT_EQ(box_of(tb, 4), (std::array<int, 7>{0, 8, 0, 1, 8, 8, -1}));
    // The lid's flags are stored as read.
    EXPECT_EQ(flags_of(tb, 4), (std::array<int, 5>{2, 1, 2, 2, 2}));
    EXPECT_EQ(tb.vbnd(1, 4), 1.0);
    EXPECT_EQ(tb.vbnd(3, 4), 0.0);
    EXPECT_EQ(tb.tbnd(4), 300.0);
    EXPECT_EQ(tb.pbnd(4), 5.0);
    // The fifth value, q = 5.0, is found in both pbnd and hbnd.
    EXPECT_EQ(tb.hbnd(4), 5.0);
    EXPECT_EQ(tb.ysbnd(1, 4), 1.0);
    EXPECT_EQ(tb.xsbnd(1, 4), 1.0);
    // One species gives 8.314 / 0.02896, about 287.1.
    EXPECT_DOUBLE_EQ(tb.rgbnd(4), 8.314 / wm_air);
    EXPECT_EQ(tb.akbnd(1, 4), 0.5);
    EXPECT_EQ(tb.akbnd(2, 4), 0.01);
    // k and epsilon below their floors are raised to them; with one species only the first
    // entry of the fractions is written.
    EXPECT_EQ(tb.akbnd(1, 1), aklw);
    EXPECT_EQ(tb.akbnd(2, 1), aelw);
    EXPECT_EQ(tb.ysbnd(2, 1), 0.0);
    EXPECT_EQ(tb.xsbnd(2, 1), 0.0);
}

TEST_F(ReadBndcnd, ClosedBoxWithTwoSpeciesAndAnObstacle) {
    // The six walls of the 4 x 3 x 5 box, each with mass fractions 3.0 and 1.0.
    auto conds = closed_box(4, 3, 5, "3.0 1.0");
    // A volume keeps side 0 whatever the file gives.
    conds.push_back(condition("1 3 1 2 0 2 1", "2 1 4 2 3", "0.0 0.0 0.0 0.0 12.5", "3.0 1.0"));
    ut::BoundaryTable tb(8);
    // ns = 2 here matches the file's species count of 2.
    ASSERT_EQ(read(bc_file("0 0 0 0 0 0", 2, conds), whole(4, 3, 5), 2, tb), 0);
    const auto expected = echo("0 0", "0 0", "0 0") +
                          std::vector<std::string>{" ", " no. of species : nsx =  2",
                                                   " no. of boundary condition : nbdc =  7"};
    EXPECT_EQ(log, expected);
    ASSERT_EQ(tb.nbnd, 7);
    const std::array<std::array<int, 7>, 7> boxes{{{0, 0, 0, 3, 0, 5, 1},
                                                   {4, 4, 0, 3, 0, 5, -1},
                                                   {0, 4, 0, 0, 0, 5, 1},
                                                   {0, 4, 3, 3, 0, 5, -1},
                                                   {0, 4, 0, 3, 0, 0, 1},
                                                   {0, 4, 0, 3, 5, 5, -1},
                                                   {1, 3, 1, 2, 0, 2, 0}}};
    for (int n = 1; n <= 7; ++n) {
        EXPECT_EQ(box_of(tb, n), boxes[n - 1]) << n;
    }
    // it = 4 is the flag that lets t be 0, as the zero-temperature broken case states.
    EXPECT_EQ(flags_of(tb, 7), (std::array<int, 5>{2, 1, 4, 2, 3}));
    // A zero temperature is accepted for a flux supplied by the surface coupling.
    EXPECT_EQ(tb.tbnd(7), 0.0);
    EXPECT_EQ(tb.hbnd(7), 12.5);
    // Mass fractions at any positive scale are normalised; mole fractions and the gas
    // constant follow from them.
    EXPECT_EQ(tb.ysbnd(1, 7), 0.75);
    EXPECT_EQ(tb.ysbnd(2, 7), 0.25);
    // Worked numbers: 0.75 / 0.02896 ≈ 25.90 and 0.25 / 0.018015 ≈ 13.88, so moles ≈ 39.78. xs1 ≈
    // 0.651 and rgbnd ≈ 330.7.
    const double moles = 0.75 / wm_air + 0.25 / wm_vapour;
    EXPECT_DOUBLE_EQ(tb.xsbnd(1, 7), 0.75 / wm_air / moles);
    EXPECT_DOUBLE_EQ(tb.xsbnd(1, 7) + tb.xsbnd(2, 7), 1.0);
    EXPECT_DOUBLE_EQ(tb.rgbnd(7), 8.314 * moles);
}

// Mass fractions are taken at any positive scale, also one at which their sum, or the sum
// of ys/wm, exceeds the largest real: the table holds the same fractions as for a small scale
// (not zeros, or mole fractions that are not numbers).
TEST_F(ReadBndcnd, MassFractionsAtAScaleWhoseSumOverflows) {
    const auto read_with = [&](const std::string& ys, ut::BoundaryTable& tb) {
        auto conds = closed_box(4, 3, 5, "1 1");
        conds.push_back(condition("1 3 1 2 0 2 0", "2 1 2 2 2", "0 0 0 300 0", ys));
        return read(bc_file("0 0 0 0 0 0", 2, conds), whole(4, 3, 5), 2, tb);
    };
    ut::BoundaryTable small(8);
    ut::BoundaryTable large(8);
    ut::BoundaryTable moles(8);
    // The small scale 3 : 1 is the reference for the two large ones.
    ASSERT_EQ(read_with("3 1", small), 0);
    // 1.5e308 + 0.5e308 = 2e308 exceeds the largest double, about 1.8e308.
    ASSERT_EQ(read_with("1.5e308 0.5e308", large), 0);
    // Each entry fits, but 3e307 / 0.02896 ≈ 1.04e309 already overflows on its own.
    ASSERT_EQ(read_with("3e307 1e307", moles), 0); // the sum of ys/wm alone overflows
    for (const auto* tb : {&large, &moles}) {
        for (int s = 1; s <= 2; ++s) {
            EXPECT_DOUBLE_EQ(tb->ysbnd(s, 7), small.ysbnd(s, 7)) << s;
            EXPECT_DOUBLE_EQ(tb->xsbnd(s, 7), small.xsbnd(s, 7)) << s;
        }
        EXPECT_DOUBLE_EQ(tb->rgbnd(7), small.rgbnd(7));
    }
}

TEST_F(ReadBndcnd, DomainFaceNotices) {
    ut::BoundaryTable tb(8);
    // Codes 2 2 1 1 2 0: symmetric x, periodic y, symmetric lower z and open upper z. All six
    // walls of the closed box are still read.
    ASSERT_EQ(read(bc_file("2 2 1 1 2 0", 1, closed_box(4, 3, 5)), whole(4, 3, 5), 1, tb), 0);
    const auto expected =
        echo("2 2", "1 1", "2 0") +
        std::vector<std::string>{"   left bound of x-direction is symmetric boundary",
                                 "   right bound of x-direction is symmetric boundary",
                                 "   bound of y-direction is periodic boundary",
                                 "   left bound of z-direction is symmetric boundary",
                                 " ",
                                 " no. of species : nsx =  1",
                                 " no. of boundary condition : nbdc =  6"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(tb.bcdom, (std::array<int, 6>{2, 2, 1, 1, 2, 0}));
    EXPECT_TRUE(tb.periodic_y());
}

TEST_F(ReadBndcnd, SkippedConditionsAndAcceptedForms) {
    const std::vector<std::string> conds = {
        // Wholly outside the grid: skipped with a notice.
        wall("5 6 0 3 0 5 0"),
        // A side other than -1, 0, +1: skipped with a notice, even on a valid box; the most
        // negative integer too (its magnitude is no integer).
        wall("2 2 0 3 0 5 2"), wall("2 2 0 3 0 5 -2"), wall("2 2 0 3 0 5 -2147483648"),
        // Inner planes keep their side.
        wall("2 2 0 3 0 5 -1"), wall("2 2 0 3 0 5 0"),
        // Flow along an x plane needs no temperature or species condition.
        condition("3 3 0 3 0 5 1", "2 1 2 2 2", "0.0 2.0 0.0 300.0 0.0"),
        // A log-law wall at rest accepts any it and iy; ip = 1 goes with iv 2 and 4.
        condition("0 4 0 3 5 5 -1", "1 2 3 2 1", "0.0 0.0 0.0 290.0 1.5"),
        condition("0 4 0 3 0 0 1", "1 4 2 1 4", "0.0 0.0 0.0 290.0 0.0")};
    ut::BoundaryTable tb(8);
    ASSERT_EQ(read(bc_file("0 0 0 0 0 0", 1, conds), whole(4, 3, 5), 1, tb), 0);
    // Nine regions announced, four skipped, five kept.
    ASSERT_EQ(tb.nbnd, 5);
    EXPECT_EQ(box_of(tb, 1), (std::array<int, 7>{2, 2, 0, 3, 0, 5, -1}));
    EXPECT_EQ(box_of(tb, 2), (std::array<int, 7>{2, 2, 0, 3, 0, 5, 0}));
    EXPECT_EQ(box_of(tb, 3), (std::array<int, 7>{3, 3, 0, 3, 0, 5, 1}));
    EXPECT_EQ(flags_of(tb, 4), (std::array<int, 5>{1, 2, 3, 2, 1}));
    EXPECT_EQ(flags_of(tb, 5), (std::array<int, 5>{1, 4, 2, 1, 4}));
    // The echo, and a notice for each skipped condition with its file and line, so that no
    // region of the file goes without a word.
    const std::string file = " file \"" + (dir / "bc.dat").string() + "\" line ";
    const auto expected = echo("0 0", "0 0", "0 0") +
                          std::vector<std::string>{
                              " ",
                              " no. of species : nsx =  1",
                              " no. of boundary condition : nbdc =  9",
                              file + "4: region 1: box and side i1 i2 j1 j2 k1 k2 side = 5 6 0 3 0 "
                                     "5 0 lies wholly outside the grid of 4 x 3 x 5 cells, whose "
                                     "faces are 0..4, 0..3, 0..5; the region is skipped",
                              file + "9: region 2: side = 2 is not -1, 0 or +1; the region is "
                                     "skipped",
                              file + "14: region 3: side = -2 is not -1, 0 or +1; the region is "
                                     "skipped",
                              file + "19: region 4: side = -2147483648 is not -1, 0 or +1; the "
                                     "region is skipped"};
    EXPECT_EQ(log, expected);
    // The table knows each region's number in the file.
    EXPECT_EQ(tb.file_region(1), 5);
    EXPECT_EQ(tb.file_region(5), 9);
}

TEST_F(ReadBndcnd, SecondFileReplacesTheTable) {
    ut::BoundaryTable tb(8);
    ASSERT_EQ(read(bc_file("0 0 0 0 0 0", 1, closed_box(4, 3, 5)), whole(4, 3, 5), 1, tb), 0);
    ASSERT_EQ(tb.nbnd, 6);
    // Two y plates with side 0 at the y domain faces, read into the table that already holds six
    // walls.
    ASSERT_EQ(read(bc_file("2 2 0 0 0 0", 1, {wall("0 4 0 0 0 5 0"), wall("0 4 3 3 0 5 0")}),
                   whole(4, 3, 5), 1, tb),
              0);
    EXPECT_EQ(tb.nbnd, 2);
    EXPECT_EQ(tb.bcdom, (std::array<int, 6>{2, 2, 0, 0, 0, 0}));
    // The upper y plate is turned to side -1, into the domain, as in the cavity test.
    EXPECT_EQ(box_of(tb, 2), (std::array<int, 7>{0, 4, 3, 3, 0, 5, -1}));
}

TEST_F(ReadBndcnd, BlockOfALargerGridLocalisesAndClipsBoxes) {
    // The upper half in x of an 8 x 3 x 4 grid: its lower x face is a seam with the
    // neighbouring block (code 0 after the notice), its upper x face the domain face.
    Block b = whole(4, 3, 4);
    b.pd.mxglb = 8;
    // ista = 5 makes the block's first cell global cell 5. Global face 4 becomes local face 0, so
    // local = global - 4.
    b.pd.ista = 5;
    const std::vector<std::string> conds = {
        wall("0 0 0 3 0 4 0"), // below the block's first face 4 - 1: skipped
        wall("4 4 0 3 0 4 1"), // the seam face: local face 0
        wall("8 8 0 3 0 4 0"), // the global upper face: local 4, side -1
        wall("2 6 0 3 0 4 0"), // a volume reaching into the block: clipped to -1..2
    };
    ut::BoundaryTable tb(8);
    ASSERT_EQ(read(bc_file("2 2 0 0 0 0", 1, conds), b, 1, tb), 0);
    // The lower x face becomes a seam and loses its code 2. The upper x face keeps 2.
    EXPECT_EQ(tb.bcdom, (std::array<int, 6>{0, 2, 0, 0, 0, 0}));
    ASSERT_EQ(tb.nbnd, 3);
    EXPECT_EQ(box_of(tb, 1), (std::array<int, 7>{0, 0, 0, 3, 0, 4, 1}));
    EXPECT_EQ(box_of(tb, 2), (std::array<int, 7>{4, 4, 0, 3, 0, 4, -1}));
    EXPECT_EQ(box_of(tb, 3), (std::array<int, 7>{-1, 2, 0, 3, 0, 4, 0}));
}

// A broken case: the b.c. file, the grid, the table capacity and the message block that ends
// the log. Files that the reader accepts go on to the coverage and inner-plate checks over a
// grid of fluid cells. A line of the block that starts with "@" stands for the line that names
// the file: @ 12: ... reads file "<the test's bc.dat>" line 12: ...
struct BrokenCase {
    const char* name;
    std::string text;
    int mx, my, mz;
    int ns;
    // Passed to the BoundaryTable constructor. The table-full case gives 5, one less than the
    // walls of closed_box.
    int capacity;
    // Compared with the last lines of the log only, so the echo and notices before the block need
    // not be listed.
    std::vector<std::string> tail;
};

std::vector<std::string> data_error(const std::string& routine, const std::string& line) {
    return {" ### data error (" + routine + ")", " " + line, " (" + routine + ")"};
}

std::vector<std::string> data_error(const std::string& where, const std::string& routine,
                                    const std::string& line) {
    // The line that names the file, followed by the usual three-line block.
    return std::vector<std::string>{where} + data_error(routine, line);
}

std::vector<BrokenCase> broken_cases() {
    const std::string inflow_box = "0 0 0 3 0 5 1";
    // closed_box's six walls plus one extra region, which therefore becomes region 7.
    const auto box_with = [](const std::string& extra, const std::string& ys = "1.0") {
        auto c = closed_box(4, 3, 5, ys);
        c.push_back(extra);
        return c;
    };
    const std::string codes = "0 0 0 0 0 0";
    const std::string rd = "k3d_read_bndcnd";
    // The seventh region of box_with: box on line 34, flags 35, values 36, ys 37, k-eps 38.
    const std::string r7 = "region 7: ";
    const std::string flags7 = "@ 35: " + r7 + "flags ip iv it iy ik = ";
    const std::string box7 = "@ 34: " + r7 + "box and side i1 i2 j1 j2 k1 k2 side = ";
    const std::string grid435 = "the grid of 4 x 3 x 5 cells, whose faces are 0..4, 0..3, 0..5";
    const std::string plate = "which has fluid cells on both sides (a plate inside the fluid "
                              "takes walls only)";
    const std::string ke7 = "k and epsilon = ";
    const std::string taken =
        " is negative, where the k-epsilon model (lturb = 1) takes the region's values: ";
    // The limits formatted as the reader writes them, so the expected text matches digit for
    // digit.
    const std::string lw = ut::list_real(aklw);
    const std::string ew = ut::list_real(aelw);
    return {
        {"wrong species count", bc_file(codes, 2, closed_box(4, 3, 5)), 4, 3, 5, 1, 8,
         data_error("@ 2: nsx = 2 species, where the control data give ns = 1", rd,
                    "nsx != ns(= 1 )")},
        {"no conditions", bc_file(codes, 1, {}), 4, 3, 5, 1, 8,
         data_error("@ 3: nbdc = 0, where the file holds at least one region", rd, "nbdc <= 0 ")},
        {"periodic x", bc_file("1 0 0 0 0 0", 1, closed_box(4, 3, 5)), 4, 3, 5, 1, 8,
         data_error("@ 1: iminbc = 1, where the lower x domain face takes 0 (regions) or 2 "
                    "(symmetric)",
                    rd, "iminbc != 0 nor != 2")},
        {"one periodic y face", bc_file("0 0 1 0 0 0", 1, closed_box(4, 3, 5)), 4, 3, 5, 1, 8,
         data_error("@ 1: jminbc = 1, where the lower y domain face takes 0 (regions) or 2 "
                    "(symmetric), or 1 (periodic) on both y faces",
                    rd, "jminbc != 0 nor != 2")},
        {"bad upper z code", bc_file("0 0 0 0 2 3", 1, closed_box(4, 3, 5)), 4, 3, 5, 1, 8,
         std::vector<std::string>{"   left bound of z-direction is symmetric boundary"} +
             data_error("@ 1: kmaxbc = 3, where the upper z domain face takes 0 (regions) or 2 "
                        "(symmetric)",
                        rd, "kmaxbc != 0 nor != 2")},
        {"ip out of range",
         bc_file(codes, 1, box_with(condition(inflow_box, "4 1 2 2 2", "0 0 0 300 0"))), 4, 3, 5, 1,
         8, data_error(flags7 + "4 1 2 2 2: ip = 4 lies outside 1..3", rd, "value is < 1 or >  3")},
        {"iv out of range",
         bc_file(codes, 1, box_with(condition(inflow_box, "2 0 2 2 2", "0 0 0 300 0"))), 4, 3, 5, 1,
         8, data_error(flags7 + "2 0 2 2 2: iv = 0 lies outside 1..5", rd, "value is < 1 or >  5")},
        {"iy out of range",
         bc_file(codes, 1, box_with(condition(inflow_box, "2 1 2 3 2", "0 0 0 300 0"))), 4, 3, 5, 1,
         8, data_error(flags7 + "2 1 2 3 2: iy = 3 lies outside 1..2", rd, "value is < 1 or >  2")},
        {"ik out of range",
         bc_file(codes, 1, box_with(condition(inflow_box, "2 1 2 2 5", "0 0 0 300 0"))), 4, 3, 5, 1,
         8, data_error(flags7 + "2 1 2 2 5: ik = 5 lies outside 1..4", rd, "value is < 1 or >  4")},
        {"fixed pressure with a set velocity",
         bc_file(codes, 1, box_with(condition(inflow_box, "1 5 2 2 2", "0 0 0 300 0"))), 4, 3, 5, 1,
         8,
         data_error("@ 35: " + r7 +
                        "ip = 1 (pressure fixed for the correction only) goes with iv = 2 or 4 "
                        "(velocity extrapolated from the interior), not with iv = 5",
                    rd, "can not accept ip=1, iv= 5")},
        {"inflow without its temperature",
         bc_file(codes, 1, box_with(condition(inflow_box, "2 1 2 1 1", "2.0 0 0 300 0"))), 4, 3, 5,
         1, 8,
         data_error("@ 35: " + r7 +
                        "iv = 1 sets a velocity through the region (u v w = 2.0 0.0 0.0, line "
                        "36), so it must be 1 (fixed temperature), not it = 2",
                    rd, "if iv=1, must be it=1")},
        {"inflow without its species",
         bc_file(codes, 1, box_with(condition(inflow_box, "2 1 1 2 1", "2.0 0 0 300 0"))), 4, 3, 5,
         1, 8,
         data_error("@ 35: " + r7 +
                        "iv = 1 sets a velocity through the region (u v w = 2.0 0.0 0.0, line "
                        "36), so iy must be 1 (fixed mass fractions), not iy = 2",
                    rd, "if iv=1, must be iy=1")},
        {"volume with a velocity",
         bc_file(codes, 1, box_with(condition("1 2 1 2 1 2 0", "2 3 2 1 1", "0 0 0.5 300 0"))), 4,
         3, 5, 1, 8,
         data_error("@ 35: " + r7 +
                        "iv = 3 sets a velocity through the region (u v w = 0.0 0.0 0.5, line "
                        "36), so it must be 1 (fixed temperature), not it = 2",
                    rd, "if iv=1, must be it=1")},
        {"zero temperature",
         bc_file(codes, 1, box_with(condition(inflow_box, "2 1 1 1 1", "0 0 0 0.0 0"))), 4, 3, 5, 1,
         8,
         data_error("@ 36: " + r7 +
                        "t = 0.0 with it = 1: a region's temperature [K] must be above 0 (it = 4 "
                        "alone takes any)",
                    rd, "t <= 0")},
        {"negative heat-transfer coefficient",
         bc_file(codes, 1, box_with(condition("0 4 0 3 2 2 0", "2 1 3 2 2", "0 0 0 300 -1.0"))), 4,
         3, 5, 1, 8,
         data_error("@ 36: " + r7 +
                        "q = -1.0 with it = 3: the heat-transfer coefficient [W/(m^2 K)] cannot "
                        "be negative",
                    rd, "q < 0 with it=3")},
        {"mass fractions all zero",
         bc_file(codes, 2,
                 box_with(condition(inflow_box, "2 1 1 1 1", "0 0 0 300 0", "0 0"), "1 0")),
         4, 3, 5, 2, 8,
         data_error("@ 37: " + r7 +
                        "ys = 0.0 0.0: the mass fractions sum to 0.0; at least one must be "
                        "positive",
                    rd, "summation of ys <= 0")},
        {"negative mass fraction",
         bc_file(codes, 2,
                 box_with(condition(inflow_box, "2 1 1 1 1", "0 0 0 300 0", "-0.1 1.1"), "1 0")),
         4, 3, 5, 2, 8,
         data_error("@ 37: " + r7 + "ys = -0.1 1.1: mass fraction 1 is negative", rd, "ys < 0")},
        // A negative k or epsilon where the k-epsilon model takes the region's values (the
        // reader's table is read with lturb = 1).
        {"negative k held on the faces",
         bc_file(codes, 1,
                 box_with(condition(inflow_box, "2 1 1 1 1", "2.0 0 0 300 0", "1.0", "-1.0 0.01"))),
         4, 3, 5, 1, 8,
         data_error("@ 38: " + r7 + ke7 + "-1.0 0.01: k" + taken +
                        "ik = 1 holds them on its faces; 0 gives the lower limit aklw = " + lw,
                    rd, "k < 0")},
        {"negative epsilon set next to the region",
         bc_file(codes, 1,
                 box_with(condition(inflow_box, "2 1 1 1 4", "2.0 0 0 300 0", "1.0", "0.1 -1.0"))),
         4, 3, 5, 1, 8,
         data_error(
             "@ 38: " + r7 + ke7 + "0.1 -1.0: epsilon" + taken +
                 "ik = 4 sets them in the cells next to it; 0 gives the lower limit aelw = " + ew,
             rd, "epsilon < 0")},
        {"negative k at an outlet whose backflow brings it in",
         bc_file(
             codes, 1,
             box_with(condition("4 4 0 3 0 5 -1", "3 2 2 2 2", "0 0 0 300 0", "1.0", "-1.0 -1.0"))),
         4, 3, 5, 1, 8,
         data_error("@ 38: " + r7 + ke7 + "-1.0 -1.0: k" + taken +
                        "iv = 2 takes the velocity from the interior, so flow may enter through "
                        "the region and bring them in; 0 gives the lower limit aklw = " +
                        lw,
                    rd, "k < 0")},
        {"negative epsilon of an inflow with zero flux",
         bc_file(codes, 1,
                 box_with(condition(inflow_box, "2 1 1 1 2", "2.0 0 0 300 0", "1.0", "0.0 -1e-3"))),
         4, 3, 5, 1, 8,
         data_error("@ 38: " + r7 + ke7 + "0.0 -0.001: epsilon" + taken +
                        "iv = 1 sets a velocity into the fluid (u v w = 2.0 0.0 0.0), which "
                        "brings them in; 0 gives the lower limit aelw = " +
                        ew,
                    rd, "epsilon < 0")},
        {"a line",
         bc_file(codes, 1, box_with(wall("1 1 1 1 0 5 0"))),
         4,
         3,
         5,
         1,
         8,
         {box7 + "1 1 1 1 0 5 0 is a line (open in one direction); a region is a plane (open in "
                 "two directions) or a volume (open in all three)",
          " (k3d_read_bndcnd)"}},
        {"a point",
         bc_file(codes, 1, box_with(wall("1 1 1 1 2 2 0"))),
         4,
         3,
         5,
         1,
         8,
         {box7 + "1 1 1 1 2 2 0 is a point (open in no direction); a region is a plane (open in "
                 "two directions) or a volume (open in all three)",
          " (k3d_read_bndcnd)"}},
        {"box beyond the grid",
         bc_file(codes, 1, box_with(wall("0 5 0 3 2 2 0"))),
         4,
         3,
         5,
         1,
         8,
         {box7 + "0 5 0 3 2 2 0 reaches beyond " + grid435 +
              ": i2 = 5 lies above face 4 (the control data's cell count)",
          " (k3d_read_bndcnd)"}},
        {"building above the top of the grid",
         bc_file(codes, 1, box_with(wall("1 3 1 2 0 7 0"))),
         4,
         3,
         5,
         1,
         8,
         {box7 + "1 3 1 2 0 7 0 reaches beyond " + grid435 +
              ": k2 = 7 lies above face 5 (the control data's cell count)",
          " (k3d_read_bndcnd)"}},
        {"box below face 0",
         bc_file(codes, 1, box_with(wall("-1 2 0 3 2 2 0"))),
         4,
         3,
         5,
         1,
         8,
         {box7 + "-1 2 0 3 2 2 0 reaches beyond " + grid435 + ": i1 = -1 lies below face 0",
          " (k3d_read_bndcnd)"}},
        {"box turned over",
         bc_file(codes, 1, box_with(wall("0 4 2 1 0 5 0"))),
         4,
         3,
         5,
         1,
         8,
         {box7 + "0 4 2 1 0 5 0: j1 = 2 lies above j2 = 1; the first face comes first",
          " (k3d_read_bndcnd)"}},
        {"plane normal to a one-cell direction",
         bc_file(codes, 1, {wall("0 4 1 1 0 5 0")}),
         4,
         1,
         5,
         1,
         8,
         {"@ 4: region 1: box and side i1 i2 j1 j2 k1 k2 side = 0 4 1 1 0 5 0 is a plane normal "
          "to y, where the grid has one cell and no ghost cells: no region lies across that "
          "direction",
          " (k3d_read_bndcnd)"}},
        {"table full",
         bc_file(codes, 1, closed_box(4, 3, 5)),
         4,
         3,
         5,
         1,
         5,
         {"@ 29: region 6: the table holds mbnd = 5 regions and all are in use",
          " ### program error -1- (k3d_read_bndcnd)", " nbnd > mbnd", " mbnd =  5",
          " (k3d_read_bndcnd)"}},
        {"malformed number",
         bc_file(codes, 1, box_with(condition(inflow_box, "2 1 2 2 2", "0 0 0 3x0 0"))),
         4,
         3,
         5,
         1,
         8,
         {"@ 36: region 7 of nbdc = 7, its values u v w t q: expected a real number, found "
          "\"3x0\"",
          " ### error : read error", " (k3d_read_bndcnd)"}},
        {"malformed code",
         "0 0 0 0 0 O\n1\n6\n" + closed_box(4, 3, 5)[0],
         4,
         3,
         5,
         1,
         8,
         {"@ 1: the domain-face codes iminbc imaxbc jminbc jmaxbc kminbc kmaxbc: expected an "
          "integer, found \"O\"",
          " ### error : read error", " (k3d_read_bndcnd)"}},
        {"file ends inside a condition",
         bc_file(codes, 1, box_with("0 0 0 3 0 5 1\n2 1 2 2 2\n")),
         4,
         3,
         5,
         1,
         8,
         {"@ 35: region 7 of nbdc = 7, its values u v w t q: expected a real number, found the "
          "end of the file",
          " ### error : end of file", " (k3d_read_bndcnd)"}},
        {"fewer conditions than announced",
         "0 0 0 0 0 0\n1\n7\n" + closed_box(4, 3, 5)[0] + closed_box(4, 3, 5)[1],
         4,
         3,
         5,
         1,
         8,
         {"@ 13: region 3 of nbdc = 7 expected, found the end of the file (it holds 2 regions)",
          " ### error : end of file", " (k3d_read_bndcnd)"}},
        {"more conditions than announced",
         "0 0 0 0 0 0\n1\n6\n" + bctest::bc_file(codes, 1, box_with(wall("1 3 1 2 0 2 0")))
                                     .substr(std::string("0 0 0 0 0 0\n1\n7\n").size()),
         4, 3, 5, 1, 8,
         data_error("@ 34: a region row (box and side i1 i2 j1 j2 k1 k2 side = 1 3 1 2 0 2 0) "
                    "after the last of the nbdc = 6 regions; nbdc counts every region of the file",
                    rd, "more regions than nbdc = 6")},
        {"missing wall on the upper x face",
         bc_file(codes, 1,
                 {closed_box(4, 3, 5)[0], closed_box(4, 3, 5)[2], closed_box(4, 3, 5)[3],
                  closed_box(4, 3, 5)[4], closed_box(4, 3, 5)[5]}),
         4,
         3,
         5,
         1,
         8,
         {"@ 1: imaxbc = 0 leaves the upper x domain face to the regions, and none covers it at "
          "this cell",
          " ### data error (k3d_prep_ckbnd1)",
          " no boundary condition specified at (i+1/2) cell face", " index of cell =  4 1 1",
          " (k3d_prep_ckbnd1)"}},
        {"region on the periodic y face",
         bc_file("0 0 1 1 0 0", 1, closed_box(4, 3, 5)),
         4,
         3,
         5,
         1,
         8,
         {"@ 19: region 4 (box and side 0 4 3 3 0 5 -1) lies on the periodic y face, which joins "
          "the two ends of the domain and takes no region",
          " ### data error (k3d_prep_ckbnd1)",
          " no boundary condition can be specified at (j+1/2) cell face", " index of cell =  1 3 1",
          " (k3d_prep_ckbnd1)"}},
        {"inflow plate between two fluid cells",
         bc_file(codes, 1, box_with(condition("2 2 0 3 0 5 0", "2 1 1 1 1", "1.0 0 0 300 0"))),
         4,
         3,
         5,
         1,
         8,
         {"@ 34: region 7 (box and side 2 2 0 3 0 5 0) sets a velocity through this face, " + plate,
          " ### data error (k3d_prep_ckbnd2)",
          " velocity fixed boundary condition can not be specified on inner plate",
          " index of i-cell-face =  2 1 1", " (k3d_prep_ckbnd2)"}},
        {"outlet plate between two fluid cells",
         bc_file(codes, 1, box_with(condition("0 4 0 3 3 3 0", "2 2 2 2 2", "0 0 0 300 0"))),
         4,
         3,
         5,
         1,
         8,
         {"@ 34: region 7 (box and side 0 4 0 3 3 3 0) extrapolates the velocity of this face "
          "(iv = 2 or 4), " +
              plate,
          " ### data error (k3d_prep_ckbnd2)",
          " pressure fixed boundary condition can not be specified on inner plate",
          " index of k-cell-face =  1 1 3", " (k3d_prep_ckbnd2)"}},
    };
}

// A region's k and epsilon below the lower limits are raised to them, 0 included; a negative
// value is taken alike where the run does not use it: with the k-epsilon model off, on walls
// without a wall or fixed value of k and epsilon, and where the set velocity leaves the fluid
// or runs along the region.
TEST_F(ReadBndcnd, KAndEpsilonWhereTheRunDoesNotTakeThemAreRaisedToTheLimits) {
    const struct {
        const char* what;
        int lturb;
        std::string region;
        double k, eps; // as stored
    } cases[] = {
        {"model off, ik = 1", 0,
         condition("0 0 0 3 0 5 1", "2 1 1 1 1", "2.0 0 0 300 0", "1.0", "-1.0 -1.0"), aklw, aelw},
        {"model off, ik = 4", 0,
         condition("0 0 0 3 0 5 1", "2 1 1 1 4", "2.0 0 0 300 0", "1.0", "-5.0 0.5"), aklw, 0.5},
        {"model off, outlet", 0,
         condition("4 4 0 3 0 5 -1", "3 2 2 2 2", "0 0 0 300 0", "1.0", "-1.0 -1.0"), aklw, aelw},
        {"no-slip wall", 1, condition("1 3 1 2 0 2 0", "2 1 2 2 2", "0 0 0 300 0", "1.0", "-1 -1"),
         aklw, aelw},
        {"wall function", 1,
         condition("0 4 0 3 0 0 1", "2 3 2 2 3", "0 0 0 300 0", "1.0", "-1.0 -1.0"), aklw, aelw},
        {"moving lid", 1,
         condition("0 4 0 3 5 5 -1", "2 1 2 2 2", "1.0 0 0 300 0", "1.0", "-1.0 -1.0"), aklw, aelw},
        {"outflow at a set velocity", 1,
         condition("4 4 0 3 0 5 -1", "2 1 1 1 2", "2.0 0 0 300 0", "1.0", "-1.0 -1.0"), aklw, aelw},
        {"inflow, 0 and values below the limits", 1,
         condition("0 0 0 3 0 5 1", "2 1 1 1 1", "2.0 0 0 300 0", "1.0", "0.0 1e-7"), aklw, aelw},
        {"inflow, k below its limit", 1,
         condition("0 0 0 3 0 5 1", "2 1 1 1 1", "2.0 0 0 300 0", "1.0", "5e-5 0.5"), aklw, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Sets the fixture's lturb, which read passes to the reader.
        lturb = c.lturb;
        auto conds = closed_box(4, 3, 5);
        conds.push_back(c.region);
        ut::BoundaryTable tb(8);
        ASSERT_EQ(read(bc_file("0 0 0 0 0 0", 1, conds), whole(4, 3, 5), 1, tb), 0);
        ASSERT_EQ(tb.nbnd, 7);
        EXPECT_EQ(tb.akbnd(1, 7), c.k);
        EXPECT_EQ(tb.akbnd(2, 7), c.eps);
    }
}

// The table keeps where it was read: the file, the line of the domain-face codes and the line
// of each region's box, counted as the file stands (a skipped condition and a condition whose
// groups run over several lines included), for the messages that name a region.
TEST_F(ReadBndcnd, TableKeepsTheLinesOfItsRegions) {
    const std::string text = "\n0 0 0 0 0 0   codes after a blank line\n"
                             "1\n3\n"
                             "0 0 0 3 0 5 2\n2 1 1 2 2\n0 0 0 300 0\n1\n0 0\n" // side 2: skipped
                             "0 0 0 3 0 5 1\n2 1 1 2 2\n0 0 0 300 0\n1\n0 0\n"
                             "4 4\n0 3\n0 5 -1\n2 1 1 2 2\n0 0 0 290 0\n1\n0 0\n";
    ut::BoundaryTable tb(8);
    ASSERT_EQ(read(text, whole(4, 3, 5), 1, tb), 0);
    ASSERT_EQ(tb.nbnd, 2);
    // The path exactly as read passed it.
    EXPECT_EQ(tb.source_file, (dir / "bc.dat").string());
    EXPECT_EQ(tb.bcdom_line, 2);
    EXPECT_EQ(tb.box_line(1), 10);
    EXPECT_EQ(tb.box_line(2), 17); // the line that ends the box
}

TEST_F(ReadBndcnd, BrokenFilesGiveTheirMessageBlock) {
    for (const auto& c : broken_cases()) {
        SCOPED_TRACE(c.name);
        ut::BoundaryTable tb(c.capacity);
        const Block b = whole(c.mx, c.my, c.mz);
        int ierr = read(c.text, b, c.ns, tb);
        // The reader accepted the file, so the prep checks run over an all-fluid grid with no seam
        // boxes.
        if (ierr == 0) {
            const int ngx = ghost(c.mx);
            const int ngy = ghost(c.my);
            const int ngz = ghost(c.mz);
            ut::Array<int, 3> iobs(ut::BlockExtents{c.mx, c.my, c.mz, ngx, ngy, ngz}.extended_box(),
                                   1);
            // unknown opens the existing log rather than replacing it. The tail is then compared
            // with the end of the file read back.
            bctest::open_unit(log_unit, dir / "log", ut::Status::unknown);
            const ut::LogUnits units{log_unit, log_unit};
            ut::k3d_prep_ckbnd1(ut::BlockExtents{c.mx, c.my, c.mz, ngx, ngy, ngz}, iobs.cview(), tb,
                                {}, 0, units, ierr);
            // ckbnd2 runs only after ckbnd1 passes, so at most one check's block ends the log.
            if (ierr == 0) {
                ut::k3d_prep_ckbnd2(ut::BlockExtents{c.mx, c.my, c.mz, ngx, ngy, ngz}, iobs.cview(),
                                    tb, units, ierr);
            }
            ut::io().close(log_unit);
            log = uttest::read_lines(dir / "log");
        }
        EXPECT_EQ(ierr, 1);
        std::vector<std::string> tail = c.tail;
        for (auto& l : tail) {
            if (l.starts_with("@")) {
                l = " file \"" + (dir / "bc.dat").string() + "\" line" + l.substr(1);
            }
        }
        // Guards the slice below, which would otherwise start before the log's first line.
        ASSERT_GE(log.size(), tail.size());
        EXPECT_EQ(std::vector<std::string>(log.end() - static_cast<long>(tail.size()), log.end()),
                  tail);
    }
}

TEST_F(ReadBndcnd, RegionsBeforeAFailureStay) {
    auto conds = closed_box(4, 3, 5);
    // Inserted as the third region of the file. Side 9 gets it skipped.
    conds.insert(conds.begin() + 2, wall("0 4 0 3 2 2 9")); // skipped
    // The fourth region sets t = -1 with it = 1 and fails. Only the first two walls are in the
    // table, since the skipped region added none.
    conds.insert(conds.begin() + 3, condition("0 0 0 3 0 5 1", "2 1 1 1 1", "0 0 0 -1 0"));
    ut::BoundaryTable tb(8);
    EXPECT_EQ(read(bc_file("0 0 0 0 0 0", 1, conds), whole(4, 3, 5), 1, tb), 1);
    EXPECT_EQ(tb.nbnd, 2);
}

TEST(BoundaryTable, RunTableHoldsTwoHundredTenThousandTenRegions) {
    // Reading to the full capacity works as with the small tables above; here only the size.
    const ut::BoundaryTable tb;
    EXPECT_EQ(ut::BoundaryTable::mbnd, 210010);
    EXPECT_EQ(tb.capacity, 210010);
    EXPECT_EQ(tb.nbnd, 0);
    for (const auto* a : {&tb.indbnd, &tb.kndbnd}) {
        // Regions are numbered from 1 in the second index of each per-region array.
        EXPECT_EQ(a->lbound(1), 1);
        EXPECT_EQ(a->ubound(1), 210010);
    }
    EXPECT_EQ(tb.indbnd.ubound(0), 7);
    EXPECT_EQ(tb.kndbnd.ubound(0), 5);
    // Room for two species per region, which is why three species end the run in the death test.
    EXPECT_EQ(tb.ysbnd.ubound(0), 2);
    EXPECT_EQ(tb.rbnd.ubound(0), 210010);
}

TEST(ReadBndcndDeath, MoreSpeciesThanTheTableHoldsStops) {
    // threadsafe runs the death test in a fresh run of the test binary.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::array<double, 3> wm{0.029, 0.018, 0.044};
    EXPECT_EXIT(
        {
            ut::BoundaryTable tb(2);
            int ierr = 0;
            ut::k3d_read_bndcnd(31, ut::BlockExtents{4, 3, 5, 2, 2, 2}, 3, wm, aklw, aelw, 1,
                                ut::ProcessData{}, ut::LogUnits{}, tb, ierr);
        },
        ::testing::ExitedWithCode(231), "STOP 999");
}

} // namespace
