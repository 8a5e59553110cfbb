// The air velocity, density and viscosity at parcel positions: uniform and linear fields,
// neighbours behind closed faces, a parcel on a cell centre, the vertical interpolation of
// density and viscosity, and a direction of one cell.
#include "mist/mst_interp.hpp"
#include "mist_air_fixture.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {

class Interp : public msttest::AirBlock {
protected:
    void prepare() {
        ut::mst_make_maps(blk, frac->geometry(), mst.maps);
        ut::mst_prep_interp(blk, xg.cview(), yg.cview(), zg.cview(), r.cview(), ru.cview(),
                            rv.cview(), rw.cview(), frac->geometry(), mst.track.fvel);
        fields = {blk,
                  xg.cview(),
                  yg.cview(),
                  zg.cview(),
                  r.cview(),
                  amu.cview(),
                  mst.maps.mst_facemap.cview(),
                  mst.track.fvel.mst_uf.cview(),
                  mst.track.fvel.mst_vf.cview(),
                  mst.track.fvel.mst_wf.cview()};
    }
    std::array<double, 3> at(int i, int j, int k, double x, double y, double z) {
        std::array<double, 3> u{};
        rho = air.rho;
        mu = air.mu;
        ut::mst_interp_vel(fields, i, j, k, x, y, z, u[0], u[1], u[2], rho, mu);
        return u;
    }
    // The face momenta of the velocity field (fu, fv, fw) at the face centres.
    template <typename F> void set_flow(F velocity) {
        const auto& b = blk;
        for (int k = 1 - b.ngz; k <= b.mz + b.ngz; ++k) {
            for (int j = 1 - b.ngy; j <= b.my + b.ngy; ++j) {
                for (int i = 1 - b.ngx; i <= b.mx + b.ngx; ++i) {
                    ru(i, j, k) = air.rho * velocity(xg(i, 1), yg(j, 2), zg(k, 2))[0];
                    rv(i, j, k) = air.rho * velocity(xg(i, 2), yg(j, 1), zg(k, 2))[1];
                    rw(i, j, k) = air.rho * velocity(xg(i, 2), yg(j, 2), zg(k, 1))[2];
                }
            }
        }
    }
    ut::MstAirFields fields;
    double rho = 0.0;
    double mu = 0.0;
};

// A uniform flow is seen as it is at any position, whatever faces are closed; a field linear
// along each velocity's own axis is reproduced exactly.
TEST_F(Interp, UniformAndLinearFlows) {
    make_block(4, 3, 5, 1.0, 2.0, 0.5);
    frac->fv.gmx(2, 2, 3) = 0.0;
    frac->fv.gmy(3, 1, 3) = 0.0;
    frac->fv.gmz(2, 2, 2) = 0.0;
    set_flow([](double, double, double) { return std::array<double, 3>{1.5, -0.5, 0.25}; });
    prepare();
    for (const auto& p :
         {std::array<double, 3>{1.3, 2.9, 1.1}, std::array<double, 3>{1.5, 3.0, 1.25},
          std::array<double, 3>{1.9, 3.9, 1.4}}) {
        const auto u = at(2, 2, 3, p[0], p[1], p[2]);
        EXPECT_NEAR(u[0], 1.5, 1e-14);
        EXPECT_NEAR(u[1], -0.5, 1e-14);
        EXPECT_NEAR(u[2], 0.25, 1e-14);
    }
    set_flow([](double x, double y, double z) {
        return std::array<double, 3>{0.2 * x, 0.3 * y, -z};
    });
    prepare();
    const auto u = at(3, 2, 4, 2.3, 2.6, 1.8);
    EXPECT_NEAR(u[0], 0.2 * 2.3, 1e-14);
    EXPECT_NEAR(u[1], 0.3 * 2.6, 1e-14);
    EXPECT_NEAR(u[2], -1.8, 1e-14);
}

// Across its axis a velocity is a weighted mean over the cell and its neighbours on the
// parcel's side: a parcel on the cell centre in y sees its own column only; a neighbour behind
// a closed face has no weight, and the diagonal one counts only when reached over the other
// pair of faces.
TEST_F(Interp, NeighboursBehindClosedFaces) {
    make_block(4, 4, 4, 1.0, 1.0, 1.0);
    // u differs from row to row in y and layer to layer in z.
    set_flow([](double, double y, double z) {
        return std::array<double, 3>{y + 10.0 * z, 0.0, 0.0};
    });
    prepare();
    // On the centre of cell (2, 2, 2) in y and z: the own row and layer only.
    EXPECT_NEAR(at(2, 2, 2, 1.3, 1.5, 1.5)[0], 1.5 + 15.0, 1e-13);
    // Off-centre towards j = 3 and k = 3, all faces open: bilinear across.
    EXPECT_NEAR(at(2, 2, 2, 1.3, 1.8, 1.7)[0], 1.8 + 17.0, 1e-13);
    // The y face towards j = 3 closed: row 3 leaves the mean, the diagonal (j 3, k 3) is still
    // reached over the z face and the y face above it.
    frac->fv.gmy(2, 2, 2) = 0.0;
    prepare();
    const double w11 = 0.7 * 0.8; // (j, k):   dy2 dz2
    const double w12 = 0.7 * 0.2; // (j, k2):  dy2 dz1 az
    const double w22 = 0.3 * 0.2; // (j2, k2): dy1 dz1 dyz
    const double expect =
        (w11 * (1.5 + 15.0) + w12 * (1.5 + 25.0) + w22 * (2.5 + 25.0)) / (w11 + w12 + w22);
    EXPECT_NEAR(at(2, 2, 2, 1.3, 1.8, 1.7)[0], expect, 1e-13);
    // With the y face above closed too, the diagonal drops out.
    frac->fv.gmy(2, 2, 3) = 0.0;
    prepare();
    EXPECT_NEAR(at(2, 2, 2, 1.3, 1.8, 1.7)[0],
                (w11 * (1.5 + 15.0) + w12 * (1.5 + 25.0)) / (w11 + w12), 1e-13);
}

// Density and viscosity are interpolated linearly between the cell centre and the vertical
// neighbour on the parcel's side when the face between them is open, and keep the values
// passed in when it is closed.
TEST_F(Interp, DensityAndViscosityAcrossTheVerticalFace) {
    make_block(3, 3, 4, 1.0, 1.0, 1.0);
    for (int k = -1; k <= 6; ++k) {
        for (int j = -1; j <= 5; ++j) {
            for (int i = -1; i <= 5; ++i) {
                r(i, j, k, 1) = 1.0 + 0.1 * k;
                amu(i, j, k) = 1.0e-5 * k;
            }
        }
    }
    prepare();
    at(2, 2, 2, 1.5, 1.5, 1.2); // below the centre: between k = 1 and 2
    EXPECT_NEAR(rho, 1.17, 1e-14);
    EXPECT_NEAR(mu, 1.7e-5, 1e-19);
    frac->fv.gmz(2, 2, 2) = 0.0;
    prepare();
    at(2, 2, 2, 1.5, 1.5, 1.8); // above, behind the closed face
    EXPECT_EQ(rho, air.rho);
    EXPECT_EQ(mu, air.mu);
}

// In a direction of one cell the neighbours lie outside the grid: they count as behind closed
// faces (nothing is read outside the arrays, the density stays as passed in a single layer),
// and the flow along the other directions is seen as it is.
TEST_F(Interp, DirectionsOfOneCell) {
    for (const auto& sizes : {std::array<int, 3>{3, 1, 4}, std::array<int, 3>{1, 3, 4},
                              std::array<int, 3>{3, 3, 1}, std::array<int, 3>{1, 1, 1}}) {
        SCOPED_TRACE(sizes[0] * 100 + sizes[1] * 10 + sizes[2]);
        make_block(sizes[0], sizes[1], sizes[2], 1.0, 1.0, 1.0);
        set_flow([](double x, double, double z) {
            return std::array<double, 3>{0.5 * x, 0.0, 0.1 * z};
        });
        prepare();
        const int i = sizes[0] > 1 ? 2 : 1;
        const int k = sizes[2] > 1 ? 2 : 1;
        const double x = i - 0.2;
        const double z = k - 0.1;
        const auto u = at(i, 1, k, x, 0.9, z);
        // Along a direction of one cell the one face value of the flow is seen everywhere.
        EXPECT_NEAR(u[0], 0.5 * (sizes[0] > 1 ? x : 1.0), 1e-14);
        EXPECT_EQ(u[1], 0.0);
        EXPECT_NEAR(u[2], 0.1 * (sizes[2] > 1 ? z : 1.0), 1e-14);
        if (sizes[2] == 1) {
            EXPECT_EQ(rho, air.rho);
        }
        ut::io().close_all();
    }
}

} // namespace
