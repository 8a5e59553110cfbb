// Region velocities: the normal face momenta that the boundary regions and the symmetric
// domain faces impose, and the face velocity that the advection of a momentum component sees
// on region faces; on small anisotropic grids, some with a single cell in one direction (no
// ghost layers there, so any access to a face that does not exist fails the bounds check).
#include "boundary/k3d_bcr_setvel.hpp"

#include "bc_text.hpp"
#include "region_kernel_fields.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

using rktest::Change;
using rktest::Sizes;
using Box = std::array<int, 7>;
using Codes = std::array<int, 6>;

// The fields of k3d_bcr_setvel with their values before the call.
struct MomentumFields {
    // The fields are declared before their snapshots, so r0..f0 are copied from the freshly built
    // fields in the initializer list; the member order must stay that way.
    explicit MomentumFields(const Sizes& sizes)
        : s(sizes), r(rktest::field3(s, 0.0)), ru(rktest::field3(s, 1000.0)),
          rv(rktest::field3(s, 2000.0)), rw(rktest::field3(s, 3000.0)),
          g(rktest::field4(s, 4000.0)), f(rktest::field4(s, 5000.0)), r0(r), ru0(ru), rv0(rv),
          rw0(rw), g0(g), f0(f) {
        // Densities near 1 kg/m^3, different in every cell.
        for (double& v : r.flat()) {
            v = 1.0 + v / 1024.0;
        }
        // r0 was copied before the loop above rewrote r, so it is taken again here.
        r0 = r;
    }

    // Only f and the three momenta are writable; g and r go in read-only.
    void setvel(const ut::BoundaryTable& tb) {
        ut::k3d_bcr_setvel(ut::BlockExtents{s.mx, s.my, s.mz, s.ngx, s.ngy, s.ngz}, g.cview(),
                           f.view(), r.cview(), ru.view(), rv.view(), rw.view(), tb);
    }

    // Lists every entry that differs from its snapshot; the expected lists name entries of the 4-D
    // fields by component, as f1..f3. g is listed as well, so a write to it would show. Sorting
    // makes the comparison independent of the order in which entries are traversed.
    std::vector<Change> changes() const {
        std::vector<Change> out;
        rktest::collect_changes("ru", ru0, ru, out);
        rktest::collect_changes("rv", rv0, rv, out);
        rktest::collect_changes("rw", rw0, rw, out);
        rktest::collect_changes("g", g0, g, out);
        rktest::collect_changes("f", f0, f, out);
        std::sort(out.begin(), out.end());
        return out;
    }

    Sizes s;
    ut::Array<double, 3> r, ru, rv, rw;
    ut::Array<double, 4> g, f;
    ut::Array<double, 3> r0, ru0, rv0, rw0;
    ut::Array<double, 4> g0, f0;
};

// Sorts an expected list the same way changes() does.
std::vector<Change> sorted(std::vector<Change> v) {
    std::sort(v.begin(), v.end());
    return v;
}

TEST(RegionMomenta, WithoutRegionsOnlySymmetricFacesAreZeroed) {
    struct Case {
        Sizes s;
        Codes codes;
    };
    // Codes are indexed 2a + side, for direction a and the lower or upper side, and 2 marks a
    // symmetric face. The cases cover directions with a single cell and one set with no code 2,
    // which must change nothing.
    const std::vector<Case> cases = {
        {rktest::sizes(4, 3, 2), {2, 2, 2, 2, 2, 2}}, {rktest::sizes(1, 3, 2), {2, 2, 2, 2, 2, 2}},
        {rktest::sizes(4, 3, 1), {2, 0, 0, 2, 2, 2}}, {rktest::sizes(3, 1, 2), {0, 2, 2, 2, 0, 0}},
        {rktest::sizes(3, 2, 2), {0, 0, 1, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.s.mx << "x" << c.s.my << "x" << c.s.mz);
        MomentumFields mf(c.s);
        // With no regions in the table, only bcdom can cause writes.
        ut::BoundaryTable tb(1);
        tb.bcdom = c.codes;
        mf.setvel(tb);
        const std::array<int, 3> m{c.s.mx, c.s.my, c.s.mz};
        const std::array<int, 3> ng{c.s.ngx, c.s.ngy, c.s.ngz};
        const char* names[3] = {"ru", "rv", "rw"};
        std::vector<Change> expected;
        for (int a = 0; a < 3; ++a) {
            for (int side = 0; side < 2; ++side) {
                // A direction without ghost layers has no faces to zero, even under code 2.
                if (ng[a] == 0 || c.codes[2 * a + side] != 2) {
                    continue;
                }
                std::array<int, 3> lo{1, 1, 1};
                std::array<int, 3> hi = m;
                // The face index along a is 0 or m[a], while the other directions span their cells
                // 1..m. For 4 x 3 x 2 with every code 2 this gives 6 + 6 x faces, 8 + 8 y faces
                // and 12 + 12 z faces: 52 zeros in all.
                lo[a] = hi[a] = side == 0 ? 0 : m[a];
                for (int k = lo[2]; k <= hi[2]; ++k) {
                    for (int j = lo[1]; j <= hi[1]; ++j) {
                        for (int i = lo[0]; i <= hi[0]; ++i) {
                            expected.emplace_back(names[a], i, j, k, 0.0);
                        }
                    }
                }
            }
        }
        EXPECT_EQ(mf.changes(), sorted(expected));
    }
}

TEST(RegionMomenta, InflowPlaneTakesTheDensityOfItsFluidCellOverTheSymmetricFace) {
    // x face 0 is symmetric, and an inflow plane covers it: the region stands.
    MomentumFields mf(rktest::sizes(3, 2, 1));
    ut::BoundaryTable tb(2);
    tb.bcdom = {2, 0, 0, 0, 0, 0};
    // Plane at x face 0 over cells j 1..2 and k 1, with the fluid above. The codes {2, 1, ...}
    // take the velocity (2.5, 7, 9), and only its x part applies on an x face.
    bctest::add_region(tb, {0, 0, 0, 2, 0, 1, 1}, {2, 1, 1, 1, 2}, {2.5, 7.0, 9.0});
    mf.setvel(tb);
    std::vector<Change> expected;
    for (int j = 1; j <= 2; ++j) {
        // The momentum is the density of fluid cell 1 times 2.5. f1 takes the value on the cell's
        // far face, face 1.
        expected.emplace_back("ru", 0, j, 1, mf.r(1, j, 1) * 2.5);
        expected.emplace_back("f1", 0, j, 1, mf.f0(1, j, 1, 1));
    }
    EXPECT_EQ(mf.changes(), sorted(expected));
}

TEST(RegionMomenta, ZeroGradientCopyAddsTheForceDifferenceOnlyOnFixedPressureRegions) {
    // Outflow plane at the upper x face (fluid below): face 4, neighbour face 3.
    for (const int ip : {1, 2, 3}) {
        SCOPED_TRACE(ip);
        MomentumFields mf(rktest::sizes(4, 3, 2));
        mf.ru(3, 2, 1) = 1.0;
        mf.g(4, 2, 1, 1) = 5.0;
        mf.g(3, 2, 1, 1) = 2.0;
        mf.f(3, 2, 1, 1) = 0.5;
        // The snapshots are refreshed after the edits, so only the kernel's writes count as
        // changes.
        mf.ru0 = mf.ru;
        mf.g0 = mf.g;
        mf.f0 = mf.f;
        ut::BoundaryTable tb(1);
        // The velocity 3 is given but this copy class does not use it.
        bctest::add_region(tb, {4, 4, 0, 3, 0, 2, -1}, {ip, 2, 2, 2, 2}, {3.0, 3.0, 3.0});
        mf.setvel(tb);
        // 1 + (5 - 2) x 0.5 with a fixed pressure, a plain copy otherwise.
        EXPECT_EQ(mf.ru(4, 2, 1), ip == 3 ? 2.5 : 1.0);
        std::vector<Change> expected;
        for (int k = 1; k <= 2; ++k) {
            for (int j = 1; j <= 3; ++j) {
                // Only ip 3 adds (g(4) - g(3)) · f(3) to the copied momentum; ip 1 and ip 2 copy
                // plainly.
                const double c3 = ip == 3 ? 1.0 : 0.0;
                expected.emplace_back("ru", 4, j, k,
                                      mf.ru0(3, j, k) +
                                          c3 * (mf.g0(4, j, k, 1) - mf.g0(3, j, k, 1)) *
                                              mf.f0(3, j, k, 1));
                expected.emplace_back("f1", 4, j, k, mf.f0(3, j, k, 1));
            }
        }
        EXPECT_EQ(mf.changes(), sorted(expected));
    }
}

TEST(RegionMomenta, AtTheInitialStateAFixedPressureRegionCopiesToo) {
    MomentumFields mf(rktest::sizes(4, 3, 2));
    // With g and f all zero the added term vanishes, so ip 3 copies plainly. f1 at face 0 receives
    // f(1) = 0, which equals its old value, so no f1 change is listed.
    mf.g.fill(0.0);
    mf.f.fill(0.0);
    mf.g0 = mf.g;
    mf.f0 = mf.f;
    ut::BoundaryTable tb(1);
    bctest::add_region(tb, {0, 0, 0, 3, 0, 2, 1}, {3, 2, 2, 2, 2});
    mf.setvel(tb);
    std::vector<Change> expected;
    for (int k = 1; k <= 2; ++k) {
        for (int j = 1; j <= 3; ++j) {
            expected.emplace_back("ru", 0, j, k, mf.ru0(1, j, k));
        }
    }
    EXPECT_EQ(mf.changes(), sorted(expected));
}

TEST(RegionMomenta, ThinPlateIsTreatedFromBothSidesTheUpperLast) {
    // A plate on y face 1 over all x cells and both z cells.
    struct Case {
        int iv;
        int ip;
    };
    for (const Case c : {Case{2, 3}, Case{1, 2}}) {
        SCOPED_TRACE(c.iv);
        MomentumFields mf(rktest::sizes(3, 3, 2));
        ut::BoundaryTable tb(1);
        // Side 0 makes the plate take both neighbouring cells, the one above (j = 2) last, so its
        // values stand. iv 2 copies with the force term under ip 3; iv 1 sets the density times
        // -0.75.
        bctest::add_region(tb, {0, 3, 1, 1, 0, 2, 0}, {c.ip, c.iv, 1, 1, 2}, {1.0, -0.75, 2.0});
        mf.setvel(tb);
        std::vector<Change> expected;
        for (int k = 1; k <= 2; ++k) {
            for (int i = 1; i <= 3; ++i) {
                const double rv = c.iv == 2
                                      ? mf.rv0(i, 2, k) + (mf.g0(i, 1, k, 2) - mf.g0(i, 2, k, 2)) *
                                                              mf.f0(i, 2, k, 2)
                                      : mf.r(i, 2, k) * -0.75;
                expected.emplace_back("rv", i, 1, k, rv);
                // f2 comes from face 2, the far face of cell j = 2.
                expected.emplace_back("f2", i, 1, k, mf.f0(i, 2, k, 2));
            }
        }
        EXPECT_EQ(mf.changes(), sorted(expected));
    }
}

TEST(RegionMomenta, BoxOfClassOneSetsAllSixFacesFromTheCellsAround) {
    // A box over the cells i = 2..3, j = 1..2, k = 1 of a 4 x 3 x 2 grid; a solid block
    // (velocity 0) and a moving one.
    const Box box{1, 3, 0, 2, 0, 1, 0};
    for (const std::array<double, 3> vel :
         {std::array<double, 3>{0.0, 0.0, 0.0}, std::array<double, 3>{1.5, -2.0, 0.25}}) {
        MomentumFields mf(rktest::sizes(4, 3, 2));
        ut::BoundaryTable tb(1);
        // iv 1 sets each of the six faces to the density of the outside cell times the velocity
        // component normal to that face.
        bctest::add_region(tb, box, {2, 1, 1, 1, 2}, vel);
        mf.setvel(tb);
        std::vector<Change> expected;
        const auto& r = mf.r;
        for (int j = 1; j <= 2; ++j) {
            expected.emplace_back("ru", 1, j, 1, r(1, j, 1) * vel[0]);
            expected.emplace_back("ru", 3, j, 1, r(4, j, 1) * vel[0]);
            // The factor on each face is copied from the far face of the outside cell: f0(0) for
            // face 1 and f0(4) for face 3, and likewise -1 and 3 along y and -1 and 2 along z.
            expected.emplace_back("f1", 1, j, 1, mf.f0(0, j, 1, 1));
            expected.emplace_back("f1", 3, j, 1, mf.f0(4, j, 1, 1));
        }
        for (int i = 2; i <= 3; ++i) {
            expected.emplace_back("rv", i, 0, 1, r(i, 0, 1) * vel[1]);
            expected.emplace_back("rv", i, 2, 1, r(i, 3, 1) * vel[1]);
            expected.emplace_back("f2", i, 0, 1, mf.f0(i, -1, 1, 2));
            expected.emplace_back("f2", i, 2, 1, mf.f0(i, 3, 1, 2));
            for (int j = 1; j <= 2; ++j) {
                expected.emplace_back("rw", i, j, 0, r(i, j, 0) * vel[2]);
                expected.emplace_back("rw", i, j, 1, r(i, j, 2) * vel[2]);
                expected.emplace_back("f3", i, j, 0, mf.f0(i, j, -1, 3));
                expected.emplace_back("f3", i, j, 1, mf.f0(i, j, 2, 3));
            }
        }
        EXPECT_EQ(mf.changes(), sorted(expected));
        if (vel[0] == 0.0) {
            // A solid block leaves the momentum exactly 0, with no rounding residue.
            EXPECT_EQ(mf.ru(3, 2, 1), 0.0);
            EXPECT_EQ(mf.rw(2, 1, 0), 0.0);
        }
    }
}

TEST(RegionMomenta, OnASharedFaceTheLaterRegionDecides) {
    // Both regions cover x face 0 with the fluid above; only their order in the table differs.
    const Box plane{0, 0, 0, 3, 0, 2, 1};
    for (const bool inflow_last : {false, true}) {
        SCOPED_TRACE(inflow_last);
        MomentumFields mf(rktest::sizes(4, 3, 2));
        ut::BoundaryTable tb(2);
        if (inflow_last) {
            bctest::add_region(tb, plane, {2, 2, 2, 2, 2});
        }
        bctest::add_region(tb, plane, {2, 1, 1, 1, 2}, {0.5, 0.0, 0.0});
        if (!inflow_last) {
            bctest::add_region(tb, plane, {2, 2, 2, 2, 2});
        }
        mf.setvel(tb);
        // The region added last decides: 0.5 times r(1) when the inflow comes last, otherwise the
        // copy from cell 1.
        EXPECT_EQ(mf.ru(0, 3, 2), inflow_last ? mf.r(1, 3, 2) * 0.5 : mf.ru0(1, 3, 2));
    }
}

TEST(RegionMomenta, DirectionWithOneCellHasNoRegionFaces) {
    // One cell in z (no z ghost layers) with symmetric z codes, a box and a y plane through
    // the whole z extent: x and y faces only; rw untouched.
    MomentumFields mf(rktest::sizes(3, 2, 1));
    ut::BoundaryTable tb(2);
    tb.bcdom = {0, 0, 0, 0, 2, 2};
    // Box over the single cell i = 2, j = 1, k = 1, with velocities 1, 2 and 3.
    bctest::add_region(tb, {1, 2, 0, 1, 0, 1, 0}, {2, 1, 1, 1, 2}, {1.0, 2.0, 3.0});
    // Plane at the upper y face 2 with the fluid below, copy class 4; it comes after the box in
    // the table.
    bctest::add_region(tb, {0, 3, 2, 2, 0, 1, -1}, {2, 4, 2, 2, 2});
    mf.setvel(tb);
    std::vector<Change> expected;
    expected.emplace_back("ru", 1, 1, 1, mf.r(1, 1, 1) * 1.0);
    expected.emplace_back("ru", 2, 1, 1, mf.r(3, 1, 1) * 1.0);
    expected.emplace_back("f1", 1, 1, 1, mf.f0(0, 1, 1, 1));
    expected.emplace_back("f1", 2, 1, 1, mf.f0(3, 1, 1, 1));
    expected.emplace_back("rv", 2, 0, 1, mf.r(2, 0, 1) * 2.0);
    expected.emplace_back("rv", 2, 1, 1, mf.r(2, 2, 1) * 2.0);
    expected.emplace_back("f2", 2, 0, 1, mf.f0(2, -1, 1, 2));
    expected.emplace_back("f2", 2, 1, 1, mf.f0(2, 2, 1, 2));
    // The plane copies from face 1, where the box has already written at i = 2 (momentum
    // r(2, 2) x 2 and the factor of face 2, which the plane then finds unchanged).
    for (int i = 1; i <= 3; ++i) {
        if (i == 2) {
            expected.emplace_back("rv", i, 2, 1, mf.r(2, 2, 1) * 2.0);
        } else {
            expected.emplace_back("rv", i, 2, 1, mf.rv0(i, 1, 1));
            expected.emplace_back("f2", i, 2, 1, mf.f0(i, 1, 1, 2));
        }
    }
    EXPECT_EQ(mf.changes(), sorted(expected));
}

// k3d_bcr_advvel: vel holds signed velocities; a case lists the faces of direction idir that
// the kernel turns to s min(0, s v).
struct AdvCase {
    const char* name;
    Sizes s;
    // idir 1..3 selects x, y or z faces; 0 and 4 lie outside that range and leave vel as it was.
    int idir;
    std::vector<std::pair<Box, int>> regions; // box and iv
    std::vector<std::array<int, 4>> faces;    // (i, j, k, s) of the faces expected to change
};

TEST(RegionAdvectedVelocity, InflowThroughZeroGradientFacesIsStopped) {
    const Sizes g = rktest::sizes(4, 3, 2);
    // An x plane at face f with side 1 (fluid above) or -1 (fluid below).
    const auto x_plane = [](int f, int side) { return Box{f, f, 0, 3, 0, 2, side}; };
    const auto all_cells = [](int f, int s) {
        std::vector<std::array<int, 4>> v;
        for (int k = 1; k <= 2; ++k) {
            for (int j = 1; j <= 3; ++j) {
                v.push_back({f, j, k, s});
            }
        }
        return v;
    };
    const Box volume{1, 3, 0, 2, 0, 1, 0};
    // iv 2 and 4 change faces, while 1, 3 and 5 do not; when one plane holds two regions, the
    // later one decides.
    const std::vector<AdvCase> cases = {
        {"no regions", g, 1, {}, {}},
        {"outflow at x face 0", g, 1, {{x_plane(0, 1), 2}}, all_cells(0, 1)},
        {"outflow at the upper x face", g, 1, {{x_plane(4, -1), 4}}, all_cells(4, -1)},
        {"thin plate ends with min(0, v)", g, 1, {{x_plane(2, 0), 2}}, all_cells(2, 1)},
        {"class 1 leaves the face", g, 1, {{x_plane(0, 1), 1}}, {}},
        {"a later class-1 region restores the entry",
         g,
         1,
         {{x_plane(0, 1), 2}, {x_plane(0, 1), 3}},
         {}},
        {"a later class-2 region acts",
         g,
         1,
         {{x_plane(0, 1), 5}, {x_plane(0, 1), 2}},
         all_cells(0, 1)},
        {"x plane has no y faces", g, 2, {{x_plane(0, 1), 2}}, {}},
        {"direction 0 is left", g, 0, {{x_plane(0, 1), 2}}, {}},
        {"direction 4 is left", g, 4, {{x_plane(0, 1), 2}}, {}},
        {"box: lower face fluid below, upper face fluid above",
         g,
         1,
         {{volume, 2}},
         {{1, 1, 1, -1}, {1, 2, 1, -1}, {3, 1, 1, 1}, {3, 2, 1, 1}}},
        {"box along y",
         g,
         2,
         {{volume, 4}},
         {{2, 0, 1, -1}, {3, 0, 1, -1}, {2, 2, 1, 1}, {3, 2, 1, 1}}},
        {"single z cell: no z faces", rktest::sizes(4, 3, 1), 3, {{{1, 3, 0, 2, 0, 1, 0}, 2}}, {}},
    };
    for (const AdvCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Sizes& s = c.s;
        ut::Array<double, 3> vel = rktest::field3(s, -300.0);
        // Signs alternate from face to face.
        for (int k = vel.lbound(2); k <= vel.ubound(2); ++k) {
            for (int j = vel.lbound(1); j <= vel.ubound(1); ++j) {
                for (int i = vel.lbound(0); i <= vel.ubound(0); ++i) {
                    // Alternating signs put both inflow and outflow faces into every case.
                    vel(i, j, k) *= ((i + j + k) % 2 == 0) ? 1.0 : -1.0;
                }
            }
        }
        ut::Array<double, 3> expected = vel;
        for (const auto& f : c.faces) {
            const double sgn = f[3];
            // s = 1 keeps a negative v and zeroes a positive one, and s = -1 does the reverse: 300
            // at s = 1 becomes 0, while -300 stays.
            expected(f[0], f[1], f[2]) = sgn * std::min(0.0, sgn * vel(f[0], f[1], f[2]));
        }
        // Passed writable and zero-filled over the extended box; its contents are not checked.
        ut::Array<double, 3> entry(
            ut::BlockExtents{s.mx, s.my, s.mz, s.ngx, s.ngy, s.ngz}.extended_box(), 0.0);
        ut::BoundaryTable tb(2);
        for (const auto& [box, iv] : c.regions) {
            bctest::add_region(tb, box, {2, iv, 2, 2, 2});
        }
        ut::k3d_bcr_advvel(ut::BlockExtents{s.mx, s.my, s.mz, s.ngx, s.ngy, s.ngz}, c.idir,
                           vel.view(), entry.view(), tb);
        // Every entry of vel must match, so faces outside the list must keep their values.
        EXPECT_TRUE(std::equal(vel.flat().begin(), vel.flat().end(), expected.flat().begin()));
        // Some faces of each acting case change indeed.
        int changed = 0;
        for (const auto& f : c.faces) {
            // With alternating signs, at least one listed face carries inflow and turns to 0,
            // which shows the case acted.
            changed += vel(f[0], f[1], f[2]) == 0.0 ? 1 : 0;
        }
        EXPECT_EQ(changed > 0, !c.faces.empty());
    }
}

} // namespace
