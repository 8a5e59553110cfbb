/*
 * Tests kernels that work on the open fractions gmx, gmy and gmz of cell faces. The kernels form
 * the unit normal of a cell's closed area, pack the three fractions into one four-component array,
 * search interior cells for sub-grid surface areas, and average the fractions onto the control
 * volumes of the staggered u, v and w faces. The FaceKernels fixture allocates the fields for one
 * grid size and builds width tables that differ per cell and per direction. Each test sets
 * fractions, runs a kernel into arrays prefilled with untouched, and compares the result cell by
 * cell, ghost cells included. StaggeredFractions selects one family member by direction.
 */
#include "geometry/face_fraction_kernels.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fvm = ut::k3d_module_fv;
using ut::Array;
using ut::Extent;

// Cells per direction and ghost layers; grid_sizes sets the ghost layers to 0 exactly where a
// direction has one cell.
struct Sizes {
    int mx, my, mz, ngx, ngy, ngz;
};

std::string name_of(const Sizes& s) {
    return std::to_string(s.mx) + "x" + std::to_string(s.my) + "x" + std::to_string(s.mz);
}

// Anisotropic grids, with one-cell directions (no ghost layers) among them.
const std::vector<Sizes> grid_sizes = {{4, 3, 5, 2, 2, 2},
                                       {1, 3, 2, 0, 2, 2},
                                       {3, 1, 2, 2, 0, 2},
                                       {2, 3, 1, 2, 2, 0},
                                       {1, 1, 1, 0, 0, 0}};

// Fill value of outputs before a kernel runs, so entries it leaves alone can be told from written
// ones.
constexpr double untouched = -7.0;

// A grid table of a direction of m cells: rows -1..m+2, the width of cell I in column 3.
Array<double, 2> grid_table(int m, const std::function<double(int)>& width) {
    // Columns 1, 2 and 4 stay 0; only column 3 is given widths.
    Array<double, 2> g({Extent{-1, m + 2}, Extent{1, 4}}, 0.0);
    for (int i = -1; i <= m + 2; ++i) {
        g(i, 3) = width(i);
    }
    return g;
}

class FaceKernels : public ::testing::Test {
protected:
    // Fully open fractions on an m-cell grid whose widths change from cell to cell and
    // differ between the directions.
    void make(const Sizes& sizes) {
        // FvData is reset before allocating, so each case starts from freshly allocated fractions.
        s = sizes;
        fv = fvm::FvData{};
        ASSERT_TRUE(
            fvm::allocate_fields(fv, ut::BlockExtents{s.mx, s.my, s.mz, s.ngx, s.ngy, s.ngz}));
        // Widths are x 2 + 0.5 i (2.5 in cell 1), y 3 - 0.25 j (2.75 in cell 1) and z 0.75 + 0.125
        // k^2 (0.875 in cell 1), defined on the ghost rows too.
        xgrd = grid_table(s.mx, [](int i) { return 2.0 + 0.5 * i; });
        ygrd = grid_table(s.my, [](int j) { return 3.0 - 0.25 * j; });
        zgrd = grid_table(s.mz, [](int k) { return 0.75 + 0.125 * k * k; });
    }
    double dx(int i) const { return xgrd(i, 3); }
    double dy(int j) const { return ygrd(j, 3); }
    double dz(int k) const { return zgrd(k, 3); }

    std::array<Extent, 3> cells() const {
        return ut::BlockExtents{s.mx, s.my, s.mz, s.ngx, s.ngy, s.ngz}.extended_box();
    }
    // Calls f(i, j, k) for every cell of the extended grid.
    template <typename F> void each_cell(F&& f) const {
        for (int k = 1 - s.ngz; k <= s.mz + s.ngz; ++k) {
            for (int j = 1 - s.ngy; j <= s.my + s.ngy; ++j) {
                for (int i = 1 - s.ngx; i <= s.mx + s.ngx; ++i) {
                    f(i, j, k);
                }
            }
        }
    }

    // The normal kernel writes three components per cell into an array prefilled with untouched.
    Array<double, 4> normal() {
        Array<double, 4> snorm(
            ut::BlockExtents{s.mx, s.my, s.mz, s.ngx, s.ngy, s.ngz}.extended_box(3), untouched);
        fvm::fv_srf_normal(ut::BlockExtents{s.mx, s.my, s.mz, s.ngx, s.ngy, s.ngz}, fv,
                           xgrd.cview(), ygrd.cview(), zgrd.cview(), snorm.view());
        return snorm;
    }

    Sizes s{};
    fvm::FvData fv;
    Array<double, 2> xgrd, ygrd, zgrd;
};

bool interior(const Sizes& s, int i, int j, int k) {
    return i >= 1 && i <= s.mx && j >= 1 && j <= s.my && k >= 1 && k <= s.mz;
}

TEST_F(FaceKernels, NormalOfGroundAndWallPointsIntoTheAir) {
    for (const Sizes& sizes : grid_sizes) {
        SCOPED_TRACE(name_of(sizes));
        make(sizes);
        // Closed ground below the first layer and a closed wall above the last x cells; in a
        // direction of one cell the single face stands for both faces of the cell.
        const int kground = s.ngz > 0 ? 0 : 1;
        for (int j = 1 - s.ngy; j <= s.my + s.ngy; ++j) {
            for (int i = 1 - s.ngx; i <= s.mx + s.ngx; ++i) {
                fv.gmz(i, j, kground) = 0.0;
            }
        }
        for (int k = 1 - s.ngz; k <= s.mz + s.ngz; ++k) {
            for (int j = 1 - s.ngy; j <= s.my + s.ngy; ++j) {
                fv.gmx(s.mx, j, k) = 0.0;
            }
        }
        const Array<double, 4> snorm = normal();
        each_cell([&](int i, int j, int k) {
            if (!interior(s, i, j, k)) {
                for (int c = 1; c <= 3; ++c) {
                    EXPECT_EQ(snorm(i, j, k, c), untouched);
                }
                return;
            }
            // The wall area faces -x, the ground area +z; the normal of a corner cell leans
            // towards the larger of the two areas.
            const double wall = s.ngx > 0 && i == s.mx ? dy(j) * dz(k) : 0.0;
            const double ground = s.ngz > 0 && k == 1 ? dx(i) * dy(j) : 0.0;
            const double len = std::hypot(wall, ground);
            const std::array<double, 3> expected =
                len > 0.0 ? std::array<double, 3>{-wall / len, 0.0, ground / len}
                          : std::array<double, 3>{0.0, 0.0, 0.0};
            for (int c = 1; c <= 3; ++c) {
                EXPECT_DOUBLE_EQ(snorm(i, j, k, c), expected[c - 1])
                    << "cell " << i << " " << j << " " << k << " component " << c;
            }
        });
    }
}

TEST_F(FaceKernels, NormalOfOneCell) {
    // Cell (2, 2, 2) of a 3 x 3 x 3 grid with widths dx 3, dy 2.5, dz 1.25.
    struct Case {
        const char* name;
        std::function<void(fvm::FvData&)> faces;
        std::array<double, 3> snorm;
    };
    const double ax = 2.5 * 1.25; // dy*dz, the area of an x face
    const double ay = 3.0 * 1.25; // dx*dz
    const double axy = std::hypot(ax, ay);
    // The expected normals match summing each face's closed share of area times its inward
    // direction and normalising. A half-open face still gives a unit normal, equally open opposite
    // faces cancel, and a fully closed cell gives zero. In the last case ax = 3.125 and ay = 3.75
    // give about (0.640, 0.768, 0).
    const std::vector<Case> cases = {
        {"fully open", [](fvm::FvData&) {}, {0.0, 0.0, 0.0}},
        {"lower x face closed", [](fvm::FvData& f) { f.gmx(1, 2, 2) = 0.0; }, {1.0, 0.0, 0.0}},
        {"upper x face closed", [](fvm::FvData& f) { f.gmx(2, 2, 2) = 0.0; }, {-1.0, 0.0, 0.0}},
        {"lower y face half open", [](fvm::FvData& f) { f.gmy(2, 1, 2) = 0.5; }, {0.0, 1.0, 0.0}},
        {"upper z face partly open",
         [](fvm::FvData& f) { f.gmz(2, 2, 2) = 0.3; },
         {0.0, 0.0, -1.0}},
        {"opposite faces equally open",
         [](fvm::FvData& f) { f.gmx(1, 2, 2) = f.gmx(2, 2, 2) = 0.4; },
         {0.0, 0.0, 0.0}},
        {"fully closed",
         [](fvm::FvData& f) {
             f.gmx(1, 2, 2) = f.gmx(2, 2, 2) = 0.0;
             f.gmy(2, 1, 2) = f.gmy(2, 2, 2) = 0.0;
             f.gmz(2, 2, 1) = f.gmz(2, 2, 2) = 0.0;
         },
         {0.0, 0.0, 0.0}},
        {"lower x and lower y faces closed: weighted by the face areas",
         [](fvm::FvData& f) { f.gmx(1, 2, 2) = f.gmy(2, 1, 2) = 0.0; },
         {ax / axy, ay / axy, 0.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make({3, 3, 3, 2, 2, 2});
        // The widths of the middle cell are set after make so that they match ax and ay.
        xgrd(2, 3) = 3.0;
        ygrd(2, 3) = 2.5;
        zgrd(2, 3) = 1.25;
        c.faces(fv);
        const Array<double, 4> snorm = normal();
        for (int n = 1; n <= 3; ++n) {
            EXPECT_DOUBLE_EQ(snorm(2, 2, 2, n), c.snorm[n - 1]) << "component " << n;
        }
    }
}

TEST_F(FaceKernels, PackedFractionsCoverTheExtendedGrid) {
    for (const Sizes& sizes : grid_sizes) {
        SCOPED_TRACE(name_of(sizes));
        make(sizes);
        each_cell([&](int i, int j, int k) {
            // Each field and cell gets its own code, so a value copied from the wrong field or
            // index fails.
            fv.gmx(i, j, k) = 1000.0 + i + 10.0 * j + 100.0 * k;
            fv.gmy(i, j, k) = 2000.0 + i + 10.0 * j + 100.0 * k;
            fv.gmz(i, j, k) = 3000.0 + i + 10.0 * j + 100.0 * k;
        });
        Array<double, 4> gm3(
            ut::BlockExtents{s.mx, s.my, s.mz, s.ngx, s.ngy, s.ngz}.extended_box(3), untouched);
        fvm::fv_get_gmxyz(ut::BlockExtents{s.mx, s.my, s.mz, s.ngx, s.ngy, s.ngz}, fv, gm3.view());
        each_cell([&](int i, int j, int k) {
            EXPECT_EQ(gm3(i, j, k, 1), fv.gmx(i, j, k));
            EXPECT_EQ(gm3(i, j, k, 2), fv.gmy(i, j, k));
            EXPECT_EQ(gm3(i, j, k, 3), fv.gmz(i, j, k));
        });
    }
}

// Sub-grid surfaces count in interior cells only, each of the three areas on its own.
TEST_F(FaceKernels, SubgridSurfaceOfAnyInteriorCellIsFound) {
    // swlr(i, j, k, n) holds three areas per cell, and a fresh make per case leaves only the one
    // set area nonzero. Ghost cell i = 0 and cell i = 5, beyond mx = 4, are not counted, and
    // neither is a zero area.
    struct Case {
        const char* name;
        int i, j, k, n;
        double area;
        bool found;
    } cases[] = {
        {"none", 1, 1, 1, 1, 0.0, false},
        {"wall in the last cell", 4, 3, 5, 1, 0.5, true},
        {"roof only", 2, 2, 3, 2, 1.0, true},
        {"ground only", 1, 1, 1, 3, 2.0, true},
        {"wall in a ghost cell", 0, 2, 2, 1, 3.0, false},
        {"wall beyond the last cell", 5, 3, 5, 1, 3.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make(grid_sizes.front());
        fv.swlr(c.i, c.j, c.k, c.n) = c.area;
        EXPECT_EQ(
            fvm::has_subgrid_surface(ut::BlockExtents{s.mx, s.my, s.mz, s.ngx, s.ngy, s.ngz}, fv),
            c.found);
    }
}

// One member of the staggered family, for direction d (0 x, 1 y, 2 z).
struct Staggered {
    const char* name;
    int d;
    // Each kernel writes one output per fraction field and receives the width table of direction
    // d.
    void (*kernel)(ut::BlockExtents, const fvm::FvData&, ut::View<const double, 2>,
                   ut::View<double, 3>, ut::View<double, 3>, ut::View<double, 3>);
};

const Staggered family[] = {{"fv_stgfrac_u", 0, fvm::fv_stgfrac_u},
                            {"fv_stgfrac_v", 1, fvm::fv_stgfrac_v},
                            {"fv_stgfrac_w", 2, fvm::fv_stgfrac_w}};

class StaggeredFractions : public FaceKernels {
protected:
    // Runs the member on output fields set to `untouched`.
    void run(const Staggered& member) {
        // Outputs are resized and refilled on every run, so a second run in one test also starts
        // from untouched.
        for (auto* f : {&out[0], &out[1], &out[2]}) {
            f->resize(cells(), untouched);
        }
        const std::array<const Array<double, 2>*, 3> grd{&xgrd, &ygrd, &zgrd};
        member.kernel(ut::BlockExtents{s.mx, s.my, s.mz, s.ngx, s.ngy, s.ngz}, fv,
                      grd[member.d]->cview(), out[0].view(), out[1].view(), out[2].view());
    }
    std::array<Array<double, 3>, 3> out;
};

TEST_F(StaggeredFractions, MeansOverTheControlVolumeOfEachFace) {
    for (const Staggered& member : family) {
        for (const Sizes& sizes : grid_sizes) {
            SCOPED_TRACE(std::string(member.name) + " " + name_of(sizes));
            make(sizes);
            each_cell([&](int i, int j, int k) {
                fv.gmx(i, j, k) = 0.11 + 0.010 * i + 0.003 * j + 0.0007 * k;
                fv.gmy(i, j, k) = 0.27 + 0.002 * i + 0.013 * j + 0.0009 * k;
                fv.gmz(i, j, k) = 0.05 + 0.004 * i + 0.001 * j + 0.0170 * k;
            });
            run(member);
            const int d = member.d;
            const std::array<int, 3> m{s.mx, s.my, s.mz};
            const std::array<int, 3> ng{s.ngx, s.ngy, s.ngz};
            // c is the step to the neighbour across the face: 1 with ghost layers and 0 in a
            // one-cell direction. With c = 0 both sides are the same cell, so every mean returns
            // the cell's own fraction.
            const int c = ng[d] > 0 ? 1 : 0;
            const std::array<const Array<double, 3>*, 3> gm{&fv.gmx, &fv.gmy, &fv.gmz};
            const std::array<const Array<double, 2>*, 3> grd{&xgrd, &ygrd, &zgrd};
            each_cell([&](int i, int j, int k) {
                const std::array<int, 3> here{i, j, k};
                std::array<int, 3> up = here;
                up[d] += c;
                const int f = here[d];
                // Face index 0 is written where the direction has ghost layers, m + 1 never.
                const bool written = f >= 1 - c && f <= m[d];
                if (!written) {
                    for (int e = 0; e < 3; ++e) {
                        EXPECT_EQ(out[e](i, j, k), untouched);
                    }
                    return;
                }
                const double wa = (*grd[d])(f, 3);
                const double wb = (*grd[d])(f + c, 3);
                for (int e = 0; e < 3; ++e) {
                    const double value = out[e](i, j, k);
                    const double ga = (*gm[e])(i, j, k);
                    const double gb = (*gm[e])(up[0], up[1], up[2]);
                    // Component d takes the plain mean of the two cells; the other components
                    // weight each cell by its width along d. For u on 4 x 3 x 5 at face i = 1 the
                    // widths are 2.5 and 3, so gmy there is (2.5 gmy(1) + 3 gmy(2)) / 5.5.
                    const double expected =
                        e == d ? 0.5 * (ga + gb) : (ga * wa + gb * wb) / (wa + wb);
                    EXPECT_DOUBLE_EQ(value, expected)
                        << "face " << i << " " << j << " " << k << " component " << e + 1;
                }
            });
        }
    }
}

TEST_F(StaggeredFractions, HalfCellsWeightedByTheirWidths) {
    // Face 1 along d between a cell of width 1 and one of width 3: the control volume holds
    // a quarter of the first cell's upper faces and three quarters of the second's.
    for (const Staggered& member : family) {
        SCOPED_TRACE(member.name);
        make({3, 3, 3, 2, 2, 2});
        const std::array<Array<double, 2>*, 3> grd{&xgrd, &ygrd, &zgrd};
        (*grd[member.d])(1, 3) = 1.0;
        (*grd[member.d])(2, 3) = 3.0;
        std::array<Array<double, 3>*, 3> gm{&fv.gmx, &fv.gmy, &fv.gmz};
        std::array<int, 3> a{2, 2, 2};
        std::array<int, 3> b{2, 2, 2};
        a[member.d] = 1;
        b[member.d] = 2;
        const std::array<double, 3> lower{0.4, 0.2, 1.0};
        const std::array<double, 3> upper{1.0, 0.6, 0.0};
        // r = (e - d + 3) % 3 gives component d the pair 0.4, 1.0, the next component 0.2, 0.6,
        // and the last 1.0, 0.0.
        for (int e = 0; e < 3; ++e) {
            // Rotate the values so that the plain mean is always 0.7.
            const int r = (e - member.d + 3) % 3;
            (*gm[e])(a[0], a[1], a[2]) = lower[r];
            (*gm[e])(b[0], b[1], b[2]) = upper[r];
        }
        run(member);
        // Plain mean (0.4 + 1)/2 = 0.7 for component d, then (0.2 x 1 + 0.6 x 3)/4 = 0.5 and (1 x
        // 1 + 0 x 3)/4 = 0.25 for the width-weighted components.
        const std::array<double, 3> expected{0.7, 0.5, 0.25};
        for (int e = 0; e < 3; ++e) {
            EXPECT_DOUBLE_EQ(out[e](a[0], a[1], a[2]), expected[(e - member.d + 3) % 3])
                << "component " << e + 1;
        }
    }
}

TEST_F(StaggeredFractions, OneCellDirectionGivesTheCellsOwnFractions) {
    // For each member, the grid from grid_sizes whose direction d has a single cell.
    const Sizes one_cell[] = {{1, 3, 2, 0, 2, 2}, {3, 1, 2, 2, 0, 2}, {2, 3, 1, 2, 2, 0}};
    for (const Staggered& member : family) {
        const Sizes& sizes = one_cell[member.d];
        SCOPED_TRACE(std::string(member.name) + " " + name_of(sizes));
        make(sizes);
        each_cell([&](int i, int j, int k) {
            fv.gmx(i, j, k) = 0.1 * i + 0.03 * j + 0.7;
            fv.gmy(i, j, k) = 0.3 + 0.01 * k;
            fv.gmz(i, j, k) = 0.9 - 0.02 * j;
        });
        run(member);
        each_cell([&](int i, int j, int k) {
            EXPECT_DOUBLE_EQ(out[0](i, j, k), fv.gmx(i, j, k));
            EXPECT_DOUBLE_EQ(out[1](i, j, k), fv.gmy(i, j, k));
            EXPECT_DOUBLE_EQ(out[2](i, j, k), fv.gmz(i, j, k));
        });
    }
}

TEST_F(StaggeredFractions, UniformGridGivesPlainMeansAndOpenFacesStayOpen) {
    for (const Staggered& member : family) {
        SCOPED_TRACE(member.name);
        make({4, 3, 5, 2, 2, 2});
        run(member);
        for (int e = 0; e < 3; ++e) {
            EXPECT_EQ(out[e](2, 2, 2), 1.0); // fully open fractions stay exactly open
        }
        // Equal widths of 2.5 everywhere turn the width-weighted means into plain means.
        for (auto* g : {&xgrd, &ygrd, &zgrd}) {
            for (int n = g->lbound(0); n <= g->ubound(0); ++n) {
                (*g)(n, 3) = 2.5;
            }
        }
        fv.gmx(2, 2, 2) = 0.2;
        fv.gmy(2, 2, 2) = 0.4;
        fv.gmz(2, 2, 2) = 0.8;
        run(member);
        // Faces 1 and 2 along d bound cell 2; every cell around it is fully open.
        const std::array<double, 3> mean{0.6, 0.7, 0.9};
        std::array<int, 3> below{2, 2, 2};
        below[member.d] = 1;
        for (int e = 0; e < 3; ++e) {
            EXPECT_DOUBLE_EQ(out[e](2, 2, 2), mean[e]);
            EXPECT_DOUBLE_EQ(out[e](below[0], below[1], below[2]), mean[e]);
        }
    }
}

} // namespace
