#include "boundary/k3d_bcr_implicit.hpp"

#include "bc_text.hpp"
#include "region_kernel_fields.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr double untouched = -7.0; // value of every coefficient before the call

// A coefficient that the kernel wrote: direction (1 x, 2 y, 3 z), face position (i, j, k),
// slot and value.
using Entry = std::tuple<int, int, int, int, int, double>;

// A grid with uneven widths per direction, diffusivities d1 and d2 of distinct values per cell
// and the three coefficient arrays (0:m+1 per direction, two slots).
struct ImplicitCase {
    rktest::Sizes s;
    ut::Array<double, 2> xgrd, ygrd, zgrd;
    ut::Array<double, 3> d1, d2;
    std::array<ut::Array<double, 4>, 3> c;
    ut::BoundaryTable tb{8};

    ImplicitCase(int mx, int my, int mz)
        : s(rktest::sizes(mx, my, mz)), xgrd(rktest::grid_table(mx, 1.0)),
          ygrd(rktest::grid_table(my, 0.5)), zgrd(rktest::grid_table(mz, 2.0)),
          d1(rktest::field3(s, 0.0)), d2(rktest::field3(s, 1000.0)) {
        for (auto& a : c) {
            a.resize({ut::Extent{0, mx + 1}, ut::Extent{0, my + 1}, ut::Extent{0, mz + 1},
                      ut::Extent{1, 2}},
                     untouched);
        }
    }

    const ut::Array<double, 2>& grid(int d) const { return d == 1 ? xgrd : d == 2 ? ygrd : zgrd; }

    std::vector<Entry> run(int kind) {
        ut::k3d_bcr_implicit(ut::BlockExtents{s.mx, s.my, s.mz, s.ngx, s.ngy, s.ngz}, kind,
                             xgrd.cview(), ygrd.cview(), zgrd.cview(), d1.cview(), d2.cview(),
                             c[0].view(), c[1].view(), c[2].view(), tb);
        std::vector<Entry> out;
        for (int d = 1; d <= 3; ++d) {
            const auto& a = c[static_cast<std::size_t>(d - 1)];
            for (int l = 1; l <= 2; ++l) {
                for (int k = a.lbound(2); k <= a.ubound(2); ++k) {
                    for (int j = a.lbound(1); j <= a.ubound(1); ++j) {
                        for (int i = a.lbound(0); i <= a.ubound(0); ++i) {
                            if (a(i, j, k, l) != untouched) {
                                out.emplace_back(d, i, j, k, l, a(i, j, k, l));
                            }
                        }
                    }
                }
            }
        }
        return out;
    }

    // The conductance of a boundary value held on a face of direction d, seen from cell (i,
    // j, k): its diffusivity over half its width.
    double conductance(int d, int i, int j, int k) const {
        const double dif = d == 3 ? d2(i, j, k) : d1(i, j, k);
        const int p = d == 1 ? i : d == 2 ? j : k;
        return dif * (2.0 / grid(d)(p, 3));
    }
};

// Sorted like the kernel's output: direction, slot, k, j, i.
void sort_entries(std::vector<Entry>& v) {
    std::sort(v.begin(), v.end(), [](const Entry& a, const Entry& b) {
        const auto key = [](const Entry& e) {
            return std::make_tuple(std::get<0>(e), std::get<4>(e), std::get<3>(e), std::get<2>(e),
                                   std::get<1>(e));
        };
        return key(a) < key(b);
    });
}

// The flag of the kind's column decides: 2 closes the face (coefficient 0), every other value
// gives the conductance; the column is the kind (2 iv, 3 it, 4 iy, 5 ik), never ip.
TEST(BcrImplicit, FlagOfTheKindSelectsConductanceOrZero) {
    struct FlagCase {
        int kind;
        std::array<int, 5> flags; // ip iv it iy ik
        bool closed;
    };
    const std::vector<FlagCase> cases{
        {3, {2, 1, 1, 2, 2}, false}, {3, {2, 1, 2, 1, 1}, true},  {3, {2, 1, 3, 2, 2}, false},
        {3, {2, 1, 4, 2, 2}, false}, {5, {2, 2, 2, 2, 1}, false}, {5, {2, 1, 1, 1, 2}, true},
        {5, {2, 2, 2, 2, 3}, false}, {5, {2, 2, 2, 2, 4}, false}, {4, {2, 1, 1, 2, 1}, true},
        {4, {2, 2, 2, 1, 2}, false}, {2, {2, 2, 1, 1, 1}, true},  {2, {2, 3, 2, 2, 2}, false},
    };
    for (const auto& fc : cases) {
        SCOPED_TRACE("kind " + std::to_string(fc.kind) + " flag " +
                     std::to_string(fc.flags[static_cast<std::size_t>(fc.kind - 1)]));
        ImplicitCase t(4, 3, 2);
        // A plane normal to x at face 2, fluid above (cell 3), over all j and k.
        bctest::add_region(t.tb, {2, 2, 0, 3, 0, 2, 1}, fc.flags);
        std::vector<Entry> expected;
        for (int k = 1; k <= 2; ++k) {
            for (int j = 1; j <= 3; ++j) {
                expected.emplace_back(1, 2, j, k, 2, fc.closed ? 0.0 : t.conductance(1, 3, j, k));
            }
        }
        EXPECT_EQ(t.run(fc.kind), expected);
    }
}

// Planes of every side and direction, and a box: which slot of which face receives the
// conductance of which cell.
TEST(BcrImplicit, SidesPlanesAndBoxesFillTheFluidSlots) {
    struct WalkCase {
        std::string name;
        std::array<int, 7> box;
        std::vector<std::tuple<int, int, int>> faces; // direction, face, fluid cell
    };
    const std::vector<WalkCase> cases{
        {"x plane side -1", {3, 3, 1, 3, 0, 1, -1}, {{1, 3, 3}}},
        {"x plane side 0", {2, 2, 1, 3, 0, 1, 0}, {{1, 2, 2}, {1, 2, 3}}},
        {"y plane at face 0, side +1", {1, 4, 0, 0, 0, 2, 1}, {{2, 0, 1}}},
        {"z plane at the top, side -1", {0, 2, 2, 3, 2, 2, -1}, {{3, 2, 2}}},
        {"box",
         {1, 3, 0, 2, 0, 1, 0},
         {{1, 1, 1}, {1, 3, 4}, {2, 0, 0}, {2, 2, 3}, {3, 0, 0}, {3, 1, 2}}},
    };
    for (const auto& wc : cases) {
        SCOPED_TRACE(wc.name);
        ImplicitCase t(4, 3, 2);
        bctest::add_region(t.tb, wc.box, {2, 1, 1, 1, 1});
        std::vector<Entry> expected;
        for (const auto& [d, f, p] : wc.faces) {
            std::array<int, 3> lo{wc.box[0] + 1, wc.box[2] + 1, wc.box[4] + 1};
            std::array<int, 3> hi{wc.box[1], wc.box[3], wc.box[5]};
            const auto a = static_cast<std::size_t>(d - 1);
            lo[a] = hi[a] = 0;
            for (int k = lo[2]; k <= hi[2]; ++k) {
                for (int j = lo[1]; j <= hi[1]; ++j) {
                    for (int i = lo[0]; i <= hi[0]; ++i) {
                        std::array<int, 3> cell{i, j, k};
                        std::array<int, 3> face{i, j, k};
                        cell[a] = p;
                        face[a] = f;
                        expected.emplace_back(d, face[0], face[1], face[2], p == f ? 1 : 2,
                                              t.conductance(d, cell[0], cell[1], cell[2]));
                    }
                }
            }
        }
        sort_entries(expected);
        std::vector<Entry> got = t.run(3);
        sort_entries(got);
        EXPECT_EQ(got, expected);
    }
}

// With a single cell in z the z faces of a box get nothing, its x and y faces do.
TEST(BcrImplicit, DirectionOfOneCellGetsNoEntries) {
    ImplicitCase t(3, 3, 1);
    bctest::add_region(t.tb, {1, 2, 1, 2, 0, 1, 0}, {2, 1, 1, 1, 1});
    std::vector<Entry> expected{{1, 1, 2, 1, 1, t.conductance(1, 1, 2, 1)},
                                {1, 2, 2, 1, 2, t.conductance(1, 3, 2, 1)},
                                {2, 2, 1, 1, 1, t.conductance(2, 2, 1, 1)},
                                {2, 2, 2, 1, 2, t.conductance(2, 2, 3, 1)}};
    sort_entries(expected);
    std::vector<Entry> got = t.run(3);
    sort_entries(got);
    EXPECT_EQ(got, expected);
}

// A face that two regions share holds the later region's value in the slot it writes; the
// other slot keeps the earlier region's value. No regions: nothing written.
TEST(BcrImplicit, LaterRegionOverwritesAndEmptyTableWritesNothing) {
    ImplicitCase t(4, 3, 2);
    EXPECT_TRUE(t.run(3).empty());
    bctest::add_region(t.tb, {2, 2, 0, 3, 0, 2, 0}, {2, 1, 1, 1, 1}); // both slots, open
    bctest::add_region(t.tb, {2, 2, 0, 3, 0, 2, 1}, {2, 1, 2, 1, 1}); // slot 2, closed
    t.run(3);
    for (int k = 1; k <= 2; ++k) {
        for (int j = 1; j <= 3; ++j) {
            EXPECT_EQ(t.c[0](2, j, k, 1), t.conductance(1, 2, j, k));
            EXPECT_EQ(t.c[0](2, j, k, 2), 0.0);
        }
    }
}

} // namespace
