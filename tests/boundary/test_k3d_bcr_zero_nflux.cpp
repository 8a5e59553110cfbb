/*
 * Checks k3d_bcr_zero_nflux, which zeros the normal component of a three-component face flux on
 * symmetric domain faces and on faces whose slit flag is 0. FluxCase gives every entry of f a
 * distinct non-zero value and opens every slit (1). Each test closes a few slits or sets codes,
 * calls run once and compares with a snapshot to see exactly which entries went to zero. Component
 * n is the one normal to direction n; face 0 is the lower domain face and face m the upper.
 */
#include "boundary/k3d_bcr_zero_nflux.hpp"

#include <gtest/gtest.h>

namespace {

struct FluxCase {
    int mx, my, mz, ngx, ngy, ngz;
    ut::Array<double, 4> f;
    ut::k3d_module_slits::SlitsData slits;

    FluxCase(int nx, int ny, int nz)
        : mx(nx), my(ny), mz(nz), ngx(nx > 1 ? 2 : 0), ngy(ny > 1 ? 2 : 0), ngz(nz > 1 ? 2 : 0) {
        f.resize(ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}.extended_box(3), 0.0);
        // Every entry distinct and non-zero.
        int n = 0;
        for (double& v : f.flat()) {
            // Values 1, 2, 3, ... mean a cleared entry can never be mistaken for an untouched one.
            v = 1.0 + (n++);
        }
        const auto box = ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}.extended_box();
        slits.islt.resize(box, 1);
        slits.jslt.resize(box, 1);
        slits.kslt.resize(box, 1);
    }

    void run(const std::array<int, 6>& bcdom) {
        ut::k3d_bcr_zero_nflux(ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}, f.view(), bcdom, slits);
    }
};

TEST(ZeroNormalFlux, SymmetricFacesClearOnlyTheNormalComponent) {
    struct Case {
        std::array<int, 6> bcdom;
        int c;    // component cleared
        int face; // face index along c
    };
    // Code 2 at index 2(c - 1) clears face 0 of direction c, and at index 2c - 1 it clears face m,
    // which is 4, 3 or 5 here.
    const Case cases[] = {
        {{2, 0, 0, 0, 0, 0}, 1, 0}, {{0, 2, 0, 0, 0, 0}, 1, 4}, {{0, 0, 2, 0, 0, 0}, 2, 0},
        {{0, 0, 0, 2, 0, 0}, 2, 3}, {{0, 0, 0, 0, 2, 0}, 3, 0}, {{0, 0, 0, 0, 0, 2}, 3, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.c * 10 + c.face);
        FluxCase w(4, 3, 5);
        const ut::Array<double, 4> before = w.f;
        w.run(c.bcdom);
        for (int n = 1; n <= 3; ++n) {
            // The loops span the whole extended box, from -1 to m + 2 in each direction.
            for (int k = -1; k <= 7; ++k) {
                for (int j = -1; j <= 5; ++j) {
                    for (int i = -1; i <= 6; ++i) {
                        const std::array<int, 3> idx{i, j, k};
                        const bool cleared = n == c.c && idx[c.c - 1] == c.face;
                        EXPECT_EQ(w.f(i, j, k, n), cleared ? 0.0 : before(i, j, k, n));
                    }
                }
            }
        }
    }
}

TEST(ZeroNormalFlux, SlitsBlockTheirOwnComponentOnInteriorFaces) {
    FluxCase w(5, 3, 4);
    // Interior x face 4 is closed, so only component 1 there should go to 0.
    w.slits.islt(4, 2, 3) = 0;
    w.slits.kslt(1, 2, 4) = 0; // an upper domain face is multiplied
    w.slits.islt(0, 2, 3) = 0; // a lower domain face is not
    w.slits.jslt(2, 3, 5) = 0; // nor a ghost face
    const ut::Array<double, 4> before = w.f;
    w.run({0, 0, 0, 0, 0, 0});
    EXPECT_EQ(w.f(4, 2, 3, 1), 0.0);
    EXPECT_EQ(w.f(4, 2, 3, 2), before(4, 2, 3, 2));
    EXPECT_EQ(w.f(4, 2, 3, 3), before(4, 2, 3, 3));
    EXPECT_EQ(w.f(1, 2, 4, 3), 0.0);
    EXPECT_EQ(w.f(0, 2, 3, 1), before(0, 2, 3, 1));
    EXPECT_EQ(w.f(2, 3, 5, 2), before(2, 3, 5, 2));
    int changed = 0;
    for (std::size_t n = 0; n < w.f.size(); ++n) {
        changed += w.f.flat()[n] != before.flat()[n] ? 1 : 0;
    }
    // Only the interior slit and the upper domain face change.
    EXPECT_EQ(changed, 2);
}

TEST(ZeroNormalFlux, OneCellDirections) {
    // One cell in y and z: no ghost layers there; the single face of each is an upper domain
    // face and takes its slit.
    FluxCase w(3, 1, 1);
    // j face 1 and k face 1 are both upper domain faces here, so their slits apply.
    w.slits.jslt(2, 1, 1) = 0;
    w.slits.kslt(3, 1, 1) = 0;
    const ut::Array<double, 4> before = w.f;
    w.run({2, 2, 0, 0, 0, 0});
    // The symmetric x faces 0 and 3 lose component 1 on the single y/z cell.
    EXPECT_EQ(w.f(0, 1, 1, 1), 0.0);
    EXPECT_EQ(w.f(3, 1, 1, 1), 0.0);
    EXPECT_EQ(w.f(2, 1, 1, 2), 0.0);
    EXPECT_EQ(w.f(3, 1, 1, 3), 0.0);
    // An open slit leaves component 2 of face 1 as it was.
    EXPECT_EQ(w.f(1, 1, 1, 2), before(1, 1, 1, 2));
}

} // namespace
