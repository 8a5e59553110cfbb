// Ghost cells at the domain faces: every ghost value is checked against an independent model
// of the fill rules (each cell of the extended grid takes the value of one source cell,
// direction by direction, with a sign), on anisotropic grids that include one-cell
// directions, and the edge cases are checked with explicit values.
#include "boundary/base/k3d_bcg.hpp"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

using Codes = std::array<int, 6>;

// Interior cell counts of the three directions; the ghost width of each direction is derived from
// its count by ghosts.
struct Sizes {
    int mx, my, mz;
};

// Two ghost layers on each side of a direction with more than one cell and none for a one-cell
// direction, so with mx = 1 every loop over x covers cell 1 only and no x ghost is ever checked.
int ghosts(int m) {
    return m > 1 ? 2 : 0;
}

// Grids with one-cell directions; and domain-face codes: regions, symmetric, mixed, periodic
// y, code 1 on x and z faces (plain mirror), code 1 on one y face only.
const Sizes grid_table[] = {{3, 4, 5}, {1, 3, 2}, {4, 1, 3}, {2, 3, 1},
                            {1, 1, 4}, {2, 2, 2}, {5, 1, 1}, {1, 1, 1}};
// Each row lists the face codes in the order x low, x high, y low, y high, z low, z high, which is
// how first_mismatch reads bc[0]..bc[5]; y is periodic only when both y codes are 1, as in row {0,
// 0, 1, 1, 0, 0}.
const Codes code_table[] = {{0, 0, 0, 0, 0, 0}, {2, 2, 2, 2, 2, 2}, {2, 0, 0, 2, 2, 0},
                            {0, 2, 1, 1, 2, 0}, {1, 1, 1, 0, 1, 1}, {0, 0, 1, 2, 0, 0},
                            {2, 2, 1, 1, 2, 2}};

// Components of the tensor that reverse across a symmetric face normal to d = 1, 2, 3:
// x {2,3,4,7}, y {2,4,6,8}, z {3,6,7,8}.
constexpr bool tens9_odd[10][4] = {{},
                                   {false, false, false, false},
                                   {false, true, true, false},
                                   {false, true, false, true},
                                   {false, true, true, false},
                                   {false, false, false, false},
                                   {false, false, true, true},
                                   {false, true, false, true},
                                   {false, false, true, true},
                                   {false, false, false, false}};

// cell: values at cell centres mirror about the face between cells 0 and 1; face: values sit on
// faces 0..m, so face 0 is a boundary face and is itself written.
enum class Along { cell, face };

// Where ghost index i of a direction with m interior cells takes its value from, and whether
// it changes sign.
struct Source {
    // Index in the same direction, within the interior range or, for the face layout, possibly the
    // boundary face 0.
    int index;
    // True when this direction flips the sign; first_mismatch counts flips over the three
    // directions.
    bool reverse;
};

// Models one direction only; first_mismatch combines three calls to find the source cell of a full
// (i, j, k) ghost.
Source source_of(int i, int m, Along along, bool periodic, bool odd, int code_lo, int code_hi) {
    // Interior indices are their own source; in the face layout this also leaves the upper
    // boundary face m as it was.
    if (i >= 1 && i <= m) {
        return {i, false};
    }
    if (periodic) {
        // Shift by m: with m = 4, i = 0 takes 4, i = -1 takes 3 and i = 5 takes 1, never with a
        // sign change.
        return {i < 1 ? i + m : i - m, false};
    }
    // Only a component that is odd in this direction, across a face with code 2, changes sign;
    // codes 0 and 1 mirror without a sign.
    const bool rev_lo = odd && code_lo == 2;
    const bool rev_hi = odd && code_hi == 2;
    if (along == Along::cell) {
        // Cell mirror: i -> 1 - i below and i -> 2m + 1 - i above; with m = 3, ghosts 0, -1 take
        // cells 1, 2 and ghosts 4, 5 take cells 3, 2.
        return i < 1 ? Source{1 - i, rev_lo} : Source{2 * m + 1 - i, rev_hi};
    }
    if (i < 1) {
        // With m = 3, i = -1 takes face 1 and i = 0 takes itself, reversed when rev_lo holds.
        return {-i, rev_lo}; // the boundary face 0 maps onto itself
    }
    // Above the upper face; a source at face 0 has already been reversed at the lower face.
    const int s = 2 * m - i;
    // Face 0 already carries the lower flip, so the two flips combine: rev_hi != rev_lo, which
    // gives no net sign change when both faces have code 2.
    return s == 0 ? Source{0, rev_hi != rev_lo} : Source{s, rev_hi};
}

// Per component l and direction d (1..3): the kind of mirror and whether l is odd across it.
using AlongFn = std::function<Along(int l, int d)>;
using OddFn = std::function<bool(int l, int d)>;

// Fills every cell, ghosts and boundary faces included, with a distinct value.
void fill_distinct(ut::Array<double, 4>& q, double base = 1.0) {
    // Values run upward from base in flat order, so with a positive base no two cells share a
    // value and no v equals -v, and a wrong source or a wrong sign both show.
    auto flat = q.flat();
    for (std::size_t p = 0; p < flat.size(); ++p) {
        flat[p] = base + static_cast<double>(p);
    }
}

// First cell where `now` differs from the model applied to `before`, or "".
std::string first_mismatch(const ut::Array<double, 4>& before, const ut::Array<double, 4>& now,
                           const Sizes& s, int ncomp, const Codes& bc, const AlongFn& along,
                           const OddFn& odd) {
    // The loops cover the whole extended box, ghosts included, so interior cells must also come
    // out unchanged.
    const int ngx = ghosts(s.mx), ngy = ghosts(s.my), ngz = ghosts(s.mz);
    // A single y code of 1 is modelled as a plain mirror, not as periodic.
    const bool periodic = bc[2] == 1 && bc[3] == 1;
    for (int l = 1; l <= ncomp; ++l) {
        for (int k = 1 - ngz; k <= s.mz + ngz; ++k) {
            for (int j = 1 - ngy; j <= s.my + ngy; ++j) {
                for (int i = 1 - ngx; i <= s.mx + ngx; ++i) {
                    // Each direction picks its source independently; a corner ghost such as (0, 0,
                    // 0) on a cell layout takes cell (1, 1, 1).
                    const Source si =
                        source_of(i, s.mx, along(l, 1), false, odd(l, 1), bc[0], bc[1]);
                    const Source sj =
                        source_of(j, s.my, along(l, 2), periodic, odd(l, 2), bc[2], bc[3]);
                    const Source sk =
                        source_of(k, s.mz, along(l, 3), false, odd(l, 3), bc[4], bc[5]);
                    // An odd number of flips negates; two reversing directions cancel.
                    const int flips = si.reverse + sj.reverse + sk.reverse;
                    // The source is read from the starting values, so the model does not depend on
                    // the order in which the routine visits the directions.
                    const double v = before(si.index, sj.index, sk.index, l);
                    const double expected = flips % 2 == 1 ? -v : v;
                    // Exact comparison holds because every ghost is a copy or a negated copy, with
                    // no arithmetic.
                    if (now(i, j, k, l) != expected) {
                        std::ostringstream out;
                        out << "cell (" << i << "," << j << "," << k << "," << l << ") holds "
                            << now(i, j, k, l) << ", expected " << expected;
                        return out.str();
                    }
                }
            }
        }
    }
    // An empty result means every cell matched; otherwise EXPECT_EQ prints the first mismatch.
    return "";
}

std::string describe(const Sizes& s, const Codes& bc) {
    std::ostringstream out;
    out << "grid " << s.mx << "x" << s.my << "x" << s.mz << " codes";
    for (int c : bc) {
        out << " " << c;
    }
    return out.str();
}

// field builds an array over the extended box with ncomp components and the ghost widths given by
// ghosts.
class GhostCells : public ::testing::Test {
protected:
    ut::Array<double, 4> field(const Sizes& s, int ncomp) const {
        return ut::Array<double, 4>(
            ut::BlockExtents{s.mx, s.my, s.mz, ghosts(s.mx), ghosts(s.my), ghosts(s.mz)}
                .extended_box(ncomp));
    }
    // Default-constructed process data and exchange boxes are passed unchanged to every routine
    // under test.
    const ut::ProcessData pd{};
    const ut::k3d_module_indcmm::ExchangeBoxes indcmm{};
};

using CellRoutine =
    std::function<void(const Sizes&, ut::View<double, 4>, const Codes&, const ut::ProcessData&,
                       const ut::k3d_module_indcmm::ExchangeBoxes&)>;

struct CellCase {
    const char* name;
    int ncomp;
    CellRoutine call;
    OddFn odd;
};

// Each cell routine is run on each grid with each code row and compared with the model over the
// full box.
TEST_F(GhostCells, CellFieldsFollowTheMirrorAndPeriodicRulesEverywhere) {
    const CellCase cases[] = {
        {"scalar", 2,
         [](const Sizes& s, ut::View<double, 4> q, const Codes& bc, const ut::ProcessData& p,
            const ut::k3d_module_indcmm::ExchangeBoxes& x) {
             // The scalar routine takes its component count (2 here); no component is odd, so only
             // mirrors and periodic copies occur.
             ut::k3d_bcg_scalar(
                 ut::BlockExtents{s.mx, s.my, s.mz, ghosts(s.mx), ghosts(s.my), ghosts(s.mz)}, 2, q,
                 bc, p, x);
         },
         [](int, int) { return false; }},
        {"vec3", 3,
         [](const Sizes& s, ut::View<double, 4> q, const Codes& bc, const ut::ProcessData& p,
            const ut::k3d_module_indcmm::ExchangeBoxes& x) {
             // Component l is odd across direction l only, so only the normal component changes
             // sign at a code-2 face.
             ut::k3d_bcg_vec3(
                 ut::BlockExtents{s.mx, s.my, s.mz, ghosts(s.mx), ghosts(s.my), ghosts(s.mz)}, q,
                 bc, p, x);
         },
         [](int l, int d) { return l == d; }},
        {"tens9", 9,
         [](const Sizes& s, ut::View<double, 4> q, const Codes& bc, const ut::ProcessData& p,
            const ut::k3d_module_indcmm::ExchangeBoxes& x) {
             // Parity is read from tens9_odd, indexed by component 1..9 and direction 1..3.
             ut::k3d_bcg_tens9(
                 ut::BlockExtents{s.mx, s.my, s.mz, ghosts(s.mx), ghosts(s.my), ghosts(s.mz)}, q,
                 bc, p, x);
         },
         [](int l, int d) { return tens9_odd[l][d]; }},
    };
    // Cell-centred fields use the cell layout in all three directions.
    const AlongFn cell = [](int, int) { return Along::cell; };
    for (const auto& c : cases) {
        for (const auto& s : grid_table) {
            for (const auto& bc : code_table) {
                auto q = field(s, c.ncomp);
                fill_distinct(q);
                // Taken before the call so the model sees the filled values.
                const auto before = q;
                c.call(s, q.view(), bc, pd, indcmm);
                EXPECT_EQ(first_mismatch(before, q, s, c.ncomp, bc, cell, c.odd), "")
                    << c.name << " " << describe(s, bc);
            }
        }
    }
}

// A 3-d array and a one-component 4-d array with the same fill must end equal value by value in
// flat order.
TEST_F(GhostCells, OneComponentArrayIsTheScalarOfOneComponent) {
    const Sizes s{3, 2, 4};
    const Codes bc{2, 0, 1, 1, 0, 2};
    ut::Array<double, 3> q(ut::BlockExtents{s.mx, s.my, s.mz, 2, 2, 2}.extended_box());
    auto q4 = field(s, 1);
    fill_distinct(q4);
    // The copy relies on both arrays having the same flat order and size.
    std::copy(q4.flat().begin(), q4.flat().end(), q.flat().begin());
    ut::k3d_bcg_scalar(ut::BlockExtents{s.mx, s.my, s.mz, 2, 2, 2}, q.view(), bc, pd, indcmm);
    ut::k3d_bcg_scalar(ut::BlockExtents{s.mx, s.my, s.mz, 2, 2, 2}, 1, q4.view(), bc, pd, indcmm);
    EXPECT_TRUE(std::equal(q.flat().begin(), q.flat().end(), q4.flat().begin()));
}

// Zero and negative component counts must leave every value, ghosts included, as filled.
TEST_F(GhostCells, ScalarWithoutComponentsChangesNothing) {
    const Sizes s{3, 3, 3};
    auto q = field(s, 1);
    fill_distinct(q);
    const auto before = q;
    for (int ncomp : {0, -1}) {
        ut::k3d_bcg_scalar(ut::BlockExtents{3, 3, 3, 2, 2, 2}, ncomp, q.view(), {2, 2, 1, 1, 2, 2},
                           pd, indcmm);
        EXPECT_TRUE(std::equal(q.flat().begin(), q.flat().end(), before.flat().begin()));
    }
}

// Each vec3 component is odd across exactly one direction, so a corner ghost takes exactly one
// flip and every component comes out negated.
TEST_F(GhostCells, Vec3CornerOfAllSymmetricFacesReversesEveryComponent) {
    const Sizes s{3, 4, 5};
    auto q = field(s, 3);
    fill_distinct(q);
    ut::k3d_bcg_vec3(ut::BlockExtents{3, 4, 5, 2, 2, 2}, q.view(), {2, 2, 2, 2, 2, 2}, pd, indcmm);
    for (int l = 1; l <= 3; ++l) {
        for (int a = 1; a <= 2; ++a) {
            for (int b = 1; b <= 2; ++b) {
                for (int c = 1; c <= 2; ++c) {
                    EXPECT_EQ(q(1 - a, 1 - b, 1 - c, l), -q(a, b, c, l));
                    // Upper cell mirror with m = 3, 4, 5: index m + a maps to m + 1 - a, giving 4
                    // - a, 5 - b, 6 - c.
                    EXPECT_EQ(q(3 + a, 4 + b, 5 + c, l), -q(4 - a, 5 - b, 6 - c, l));
                }
            }
        }
    }
}

// The lower corner takes the x mirror a, the y shift 1 - b + 4 and the z mirror c; the upper
// corner takes x 4 - a, y (4 + b) - 4 = b and z 4 - c.
TEST_F(GhostCells, PeriodicCornerTakesTheOppositeSideInY) {
    const Sizes s{3, 4, 3};
    auto q = field(s, 1);
    fill_distinct(q);
    ut::k3d_bcg_scalar(ut::BlockExtents{3, 4, 3, 2, 2, 2}, 1, q.view(), {0, 0, 1, 1, 0, 0}, pd,
                       indcmm);
    for (int a = 1; a <= 2; ++a) {
        for (int b = 1; b <= 2; ++b) {
            for (int c = 1; c <= 2; ++c) {
                EXPECT_EQ(q(1 - a, 1 - b, 1 - c, 1), q(a, 4 + 1 - b, c, 1));
                EXPECT_EQ(q(3 + a, 4 + b, 3 + c, 1), q(4 - a, b, 4 - c, 1));
            }
        }
    }
}

// The staggered face fields: u, v, w along their own direction by the face mirror.
class StaggeredGhosts : public GhostCells {
protected:
    struct Faces {
        ut::Array<double, 3> u, v, w;
    };
    // One running counter spans u, v and w, so no value repeats across the three arrays.
    Faces faces(const Sizes& s) const {
        const auto box =
            ut::BlockExtents{s.mx, s.my, s.mz, ghosts(s.mx), ghosts(s.my), ghosts(s.mz)}
                .extended_box();
        Faces f{ut::Array<double, 3>(box), ut::Array<double, 3>(box), ut::Array<double, 3>(box)};
        double base = 1.0;
        for (auto* a : {&f.u, &f.v, &f.w}) {
            for (auto& x : a->flat()) {
                x = base;
                base += 1.0;
            }
        }
        return f;
    }
    void call(const Sizes& s, int mode, const Codes& bc, Faces& f) const {
        ut::k3d_bcg_velstg(
            ut::BlockExtents{s.mx, s.my, s.mz, ghosts(s.mx), ghosts(s.my), ghosts(s.mz)}, mode,
            f.u.view(), f.v.view(), f.w.view(), bc, pd, indcmm);
    }
    // Wraps a 3-d array as one component so first_mismatch can check it; assumes the flat orders
    // agree.
    static ut::Array<double, 4> as4(const ut::Array<double, 3>& a) {
        ut::Array<double, 4> b({ut::Extent{a.lbound(0), a.ubound(0)},
                                ut::Extent{a.lbound(1), a.ubound(1)},
                                ut::Extent{a.lbound(2), a.ubound(2)}, ut::Extent{1, 1}});
        std::copy(a.flat().begin(), a.flat().end(), b.flat().begin());
        return b;
    }
};

TEST_F(StaggeredGhosts, FaceFieldsFollowTheMirrorAndPeriodicRulesEverywhere) {
    // Each mode is run on every grid and code row, and each field is checked against the model.
    for (int mode : {1, 0, -1}) {
        for (const auto& s : grid_table) {
            for (const auto& bc : code_table) {
                Faces f = faces(s);
                const Faces before = f;
                call(s, mode, bc, f);
                const ut::Array<double, 3>* now[] = {&f.u, &f.v, &f.w};
                const ut::Array<double, 3>* old[] = {&before.u, &before.v, &before.w};
                for (int own = 1; own <= 3; ++own) {
                    // Each field uses the face layout along its own direction and the cell layout
                    // in the other two.
                    const AlongFn along = [own](int, int d) {
                        return d == own ? Along::face : Along::cell;
                    };
                    // Only a positive mode reverses, and only along the field's own direction.
                    const OddFn odd = [own, mode](int, int d) { return mode > 0 && d == own; };
                    EXPECT_EQ(first_mismatch(as4(*old[own - 1]), as4(*now[own - 1]), s, 1, bc,
                                             along, odd),
                              "")
                        << "field "
                        << "uvw"[own - 1] << " mode " << mode << " " << describe(s, bc);
                }
            }
        }
    }
}

// mx = 4, code 2 on the lower x face only: u(0) is reversed in place and u(-1) takes -u(1), while
// the upper face u(4) stays and u(5), u(6) take u(3), u(2) unsigned.
TEST_F(StaggeredGhosts, SymmetricLowerXFaceReversesTheNormalMomentum) {
    const Sizes s{4, 3, 3};
    Faces f = faces(s);
    const Faces before = f;
    call(s, 1, {2, 0, 0, 0, 0, 0}, f);
    for (int k = 1; k <= 3; ++k) {
        for (int j = 1; j <= 3; ++j) {
            EXPECT_EQ(f.u(0, j, k), -before.u(0, j, k));
            EXPECT_EQ(f.u(-1, j, k), -before.u(1, j, k));
            EXPECT_EQ(f.u(4, j, k), before.u(4, j, k));
            EXPECT_EQ(f.u(5, j, k), before.u(3, j, k));
            EXPECT_EQ(f.u(6, j, k), before.u(2, j, k));
            // v and w are tangential to the x faces: even cell mirrors.
            EXPECT_EQ(f.v(0, j, k), before.v(1, j, k));
            EXPECT_EQ(f.w(-1, j, k), before.w(2, j, k));
        }
    }
}

// my = 2 with code 2 on both y faces: v(3) takes -v(1), and v(4) maps to face 2 * 2 - 4 = 0.
TEST_F(StaggeredGhosts, BothSymmetricYFacesOnTwoCells) {
    const Sizes s{3, 2, 3};
    Faces f = faces(s);
    const Faces before = f;
    call(s, 1, {0, 0, 2, 2, 0, 0}, f);
    for (int k = 1; k <= 3; ++k) {
        for (int i = 1; i <= 3; ++i) {
            EXPECT_EQ(f.v(i, 0, k), -before.v(i, 0, k));
            EXPECT_EQ(f.v(i, 3, k), -before.v(i, 1, k));
            // v(4) takes minus the already reversed v(0): the value v(0) held before.
            EXPECT_EQ(f.v(i, 4, k), before.v(i, 0, k));
            // The upper boundary face v(2) is interior to the model and unchanged.
            EXPECT_EQ(f.v(i, 2, k), before.v(i, 2, k));
        }
    }
}

// With mode 0 nothing is reversed even on all-code-2 faces, so face 0 keeps its value.
TEST_F(StaggeredGhosts, ModeZeroMirrorsEveryFieldEvenly) {
    const Sizes s{3, 3, 3};
    Faces f = faces(s);
    const Faces before = f;
    call(s, 0, {2, 2, 2, 2, 2, 2}, f);
    EXPECT_EQ(f.u(0, 2, 2), before.u(0, 2, 2));
    EXPECT_EQ(f.u(-1, 2, 2), before.u(1, 2, 2));
    EXPECT_EQ(f.v(2, 5, 2), before.v(2, 1, 2));
    EXPECT_EQ(f.w(2, 2, -1), before.w(2, 2, 1));
}

// The face layout shifts by my = 4 like the cell layout: v(0) takes v(4) and v(5) takes v(1).
TEST_F(StaggeredGhosts, PeriodicYCopiesTheFaceFieldsByTheIndexShift) {
    const Sizes s{2, 4, 2};
    Faces f = faces(s);
    const Faces before = f;
    call(s, 1, {0, 0, 1, 1, 0, 0}, f);
    for (int i = 1; i <= 2; ++i) {
        EXPECT_EQ(f.v(i, 0, 1), before.v(i, 4, 1));
        EXPECT_EQ(f.v(i, -1, 1), before.v(i, 3, 1));
        EXPECT_EQ(f.v(i, 5, 1), before.v(i, 1, 1));
        EXPECT_EQ(f.v(i, 6, 1), before.v(i, 2, 1));
        EXPECT_EQ(f.u(i, 0, 2), before.u(i, 4, 2));
        EXPECT_EQ(f.w(i, 5, 0), before.w(i, 1, 0));
    }
}

// The paired six-component field.
class PairedGhosts : public GhostCells {
protected:
    // Always passes six components, the count the routine accepts.
    void call(const Sizes& s, const Codes& bc, ut::Array<double, 4>& q) const {
        ut::k3d_bc_symprs6(
            ut::BlockExtents{s.mx, s.my, s.mz, ghosts(s.mx), ghosts(s.my), ghosts(s.mz)}, 6,
            q.view(), bc, pd, indcmm);
    }
};

// Components pair as (1, 2) in x, (3, 4) in y and (5, 6) in z: a ghost takes the other member of
// its direction's pair from the mirror cell, and its other four components keep their filled
// values.
TEST_F(PairedGhosts, EachDirectionSwapsItsOwnPairOnly) {
    const Sizes s{3, 4, 3};
    // The sign rules do not apply: the result is the same for regions and symmetric faces.
    for (const Codes& bc : {Codes{0, 0, 0, 0, 0, 0}, Codes{2, 2, 2, 2, 2, 2}}) {
        auto q = field(s, 6);
        fill_distinct(q);
        const auto before = q;
        call(s, bc, q);
        for (int k = 1; k <= 3; ++k) {
            for (int j = 1; j <= 4; ++j) {
                for (int n = 1; n <= 2; ++n) {
                    EXPECT_EQ(q(1 - n, j, k, 1), before(n, j, k, 2));
                    EXPECT_EQ(q(1 - n, j, k, 2), before(n, j, k, 1));
                    EXPECT_EQ(q(3 + n, j, k, 1), before(4 - n, j, k, 2));
                    for (int l = 3; l <= 6; ++l) {
                        EXPECT_EQ(q(1 - n, j, k, l), before(1 - n, j, k, l));
                    }
                }
            }
        }
        for (int k = 1; k <= 3; ++k) {
            for (int i = 1; i <= 3; ++i) {
                for (int n = 1; n <= 2; ++n) {
                    EXPECT_EQ(q(i, 1 - n, k, 3), before(i, n, k, 4));
                    EXPECT_EQ(q(i, 4 + n, k, 4), before(i, 5 - n, k, 3));
                    // An x ghost cell's unwritten component is what the y mirror takes.
                    EXPECT_EQ(q(0, 1 - n, k, 3), before(0, n, k, 4));
                    for (int l : {1, 2, 5, 6}) {
                        EXPECT_EQ(q(i, 1 - n, k, l), before(i, 1 - n, k, l));
                    }
                }
            }
        }
        for (int j = 1; j <= 4; ++j) {
            for (int i = 1; i <= 3; ++i) {
                for (int n = 1; n <= 2; ++n) {
                    EXPECT_EQ(q(i, j, 1 - n, 5), before(i, j, n, 6));
                    EXPECT_EQ(q(i, j, 3 + n, 6), before(i, j, 4 - n, 5));
                    for (int l = 1; l <= 4; ++l) {
                        EXPECT_EQ(q(i, j, 1 - n, l), before(i, j, 1 - n, l));
                    }
                }
            }
        }
    }
}

// Periodic y copies all six components by the shift 5 - n and n; the z pass then swaps 5 and 6 in
// z ghosts.
TEST_F(PairedGhosts, PeriodicYCopiesAllSixThenZSwapsItsPair) {
    const Sizes s{3, 4, 3};
    auto q = field(s, 6);
    fill_distinct(q);
    const auto before = q;
    call(s, {0, 0, 1, 1, 0, 0}, q);
    for (int n = 1; n <= 2; ++n) {
        for (int i = 1; i <= 3; ++i) {
            for (int k = 1; k <= 3; ++k) {
                for (int l = 1; l <= 6; ++l) {
                    EXPECT_EQ(q(i, 1 - n, k, l), before(i, 5 - n, k, l));
                    EXPECT_EQ(q(i, 4 + n, k, l), before(i, n, k, l));
                }
            }
            for (int c = 1; c <= 2; ++c) {
                // The z ghost rows are copied too, before the z pass swaps components 5, 6.
                for (int l = 1; l <= 4; ++l) {
                    EXPECT_EQ(q(i, 1 - n, 1 - c, l), before(i, 5 - n, 1 - c, l));
                }
                // y shift first, then the z swap: ghost (i, 1 - n, 1 - c) takes component 6 of (i,
                // 5 - n, c).
                EXPECT_EQ(q(i, 1 - n, 1 - c, 5), before(i, 5 - n, c, 6));
                EXPECT_EQ(q(i, 1 - n, 1 - c, 6), before(i, 5 - n, c, 5));
            }
        }
        // The x ghost range is included: x ghosts hold the swapped pair of the x pass.
        EXPECT_EQ(q(0, 1 - n, 2, 1), before(1, 5 - n, 2, 2));
    }
}

// Five components instead of six must end the process with exit code 231 and a message naming
// k3d_bc_symprs6 followed by STOP 999.
TEST(PairedGhostsDeathTest, ComponentCountOtherThanSixStops999) {
    const ut::ProcessData pd{};
    const ut::k3d_module_indcmm::ExchangeBoxes indcmm{};
    const Codes bc{};
    ut::Array<double, 4> q(ut::BlockExtents{3, 3, 3, 2, 2, 2}.extended_box(6));
    // dup2 sends standard output to standard error, which is the stream the EXPECT_EXIT regex is
    // matched against.
    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            ut::k3d_bc_symprs6(ut::BlockExtents{3, 3, 3, 2, 2, 2}, 5, q.view(), bc, pd, indcmm);
        },
        ::testing::ExitedWithCode(231),
        " ### program error -1- \\(k3d_bc_symprs6\\)\n(.|\n)*STOP 999");
}

} // namespace
