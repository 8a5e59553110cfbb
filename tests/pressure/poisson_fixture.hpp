// A pressure-correction matrix for tests and benchmarks: a box of mx x my x mz cells with
// chosen non-fluid cells, in the five-plane layout that the matrix builder leaves (diagonal =
// sum of the face coefficients of the cell, links negative and stored at the upper cell,
// identity rows for non-fluid and ghost cells, the periodic-y link in plane 5), together with
// its hyperplane lists and the face coefficients it was built from.
#pragma once

#include "common/array.hpp"
#include "pressure/k3d_list_hypln.hpp"
#include "pressure/solver_box.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace uttest {

struct PoissonSetup {
    int mx = 1, my = 1, mz = 1;
    std::vector<std::array<int, 3>> solid; // non-fluid interior cells
    bool periodic_y = false;               // cell (i,my,k) linked to (i,1,k)
    double wall = 0.0; // coefficient of the domain faces (0: no flux; > 0: a fixed correction)
    bool vary = false; // coefficients that differ from face to face (fixed pseudo-random)
    std::array<double, 3> base{1.0, 0.6, 1.7}; // coefficient per direction (cell shape)
    std::array<int, 3> fix{0, 0, 0}; // i > 0: this cell is pinned (an identity row, and no
                                     // link to it at its upper neighbours)
};

struct PoissonProblem {
    PoissonSetup setup;
    ut::SolverBox box;
    ut::Array<int, 3> iobs;             // extended grid, ghost width 1: 1 fluid, 0 not
    ut::Array<double, 3> cfx, cfy, cfz; // face coefficients over the box; face i lies
                                        // between cells i and i+1; cfy(i,0,k) is the
                                        // periodic face when y is periodic
    ut::Array<double, 4> aprs;          // box (0:mx+1, 0:my+1, 0:mz+1, 1:5)
    ut::Array<int, 1> icelhp;
    ut::Array<int, 2> lhypln;
    int nfluid = 0;

    bool fluid(int i, int j, int k) const { return iobs(i, j, k) >= 1; }
    int row(int i, int j, int k) const { return box.row(i, j, k); }
};

// Weight in [0.5, 2) of face (d, i, j, k), fixed by the indices.
inline double face_weight(int d, int i, int j, int k) {
    std::uint32_t h = 2166136261u;
    for (const int v : {d, i, j, k}) {
        h = (h ^ static_cast<std::uint32_t>(v + 7)) * 16777619u;
        h ^= h >> 13;
    }
    return 0.5 + 1.5 * static_cast<double>(h % 10007u) / 10007.0;
}

inline PoissonProblem make_poisson(const PoissonSetup& s) {
    PoissonProblem pb;
    pb.setup = s;
    const int mx = s.mx, my = s.my, mz = s.mz;
    pb.box = ut::SolverBox::make(mx, my, mz);
    pb.iobs.resize(ut::BlockExtents{mx, my, mz, 1, 1, 1}.extended_box(), 0);
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                pb.iobs(i, j, k) = 1;
            }
        }
    }
    for (const auto& c : s.solid) {
        pb.iobs(c[0], c[1], c[2]) = 0;
    }
    // Face coefficients: a base per direction (the cell shape), 0 where either side is
    // not fluid (closed open-area fraction), the wall value on the domain faces, and nothing
    // at all in a direction of one cell.
    const auto coefficient = [&](int d, int i, int j, int k) {
        return s.base[static_cast<std::size_t>(d - 1)] * (s.vary ? face_weight(d, i, j, k) : 1.0);
    };
    pb.cfx.resize(pb.box.box(), 0.0);
    pb.cfy.resize(pb.box.box(), 0.0);
    pb.cfz.resize(pb.box.box(), 0.0);
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 0; i <= mx && mx > 1; ++i) {
                const bool domain_face = i == 0 || i == mx;
                const bool open = domain_face ? pb.fluid(std::max(i, 1), j, k)
                                              : pb.fluid(i, j, k) && pb.fluid(i + 1, j, k);
                pb.cfx(i, j, k) =
                    open ? coefficient(1, i, j, k) * (domain_face ? s.wall : 1.0) : 0.0;
            }
        }
    }
    for (int k = 1; k <= mz; ++k) {
        for (int j = 0; j <= my && my > 1; ++j) {
            for (int i = 1; i <= mx; ++i) {
                const bool domain_face = j == 0 || j == my;
                bool open = false;
                double c = 0.0;
                if (domain_face && s.periodic_y) {
                    // One face joins (i,my,k) and (i,1,k); both sides see its coefficient.
                    open = pb.fluid(i, 1, k) && pb.fluid(i, my, k);
                    c = coefficient(2, i, 0, k);
                } else if (domain_face) {
                    open = pb.fluid(i, std::max(j, 1), k);
                    c = coefficient(2, i, j, k) * s.wall;
                } else {
                    open = pb.fluid(i, j, k) && pb.fluid(i, j + 1, k);
                    c = coefficient(2, i, j, k);
                }
                pb.cfy(i, j, k) = open ? c : 0.0;
            }
        }
    }
    for (int k = 0; k <= mz && mz > 1; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                const bool domain_face = k == 0 || k == mz;
                const bool open = domain_face ? pb.fluid(i, j, std::max(k, 1))
                                              : pb.fluid(i, j, k) && pb.fluid(i, j, k + 1);
                pb.cfz(i, j, k) =
                    open ? coefficient(3, i, j, k) * (domain_face ? s.wall : 1.0) : 0.0;
            }
        }
    }

    // Planes. Domain faces link nothing (a wall or a fixed correction), except the periodic
    // face of y, whose link of row (i,1,k) is stored at (i,my,k) in plane 5.
    pb.aprs.resize(pb.box.box(5), 0.0);
    auto& a = pb.aprs;
    for (int k = 0; k <= mz + 1; ++k) {
        for (int j = 0; j <= my + 1; ++j) {
            for (int i = 0; i <= mx + 1; ++i) {
                a(i, j, k, 1) = 1.0;
            }
        }
    }
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                if (!pb.fluid(i, j, k)) {
                    continue; // identity row
                }
                a(i, j, k, 1) = pb.cfx(i - 1, j, k) + pb.cfx(i, j, k) + pb.cfy(i, j - 1, k) +
                                pb.cfy(i, j, k) + pb.cfz(i, j, k - 1) + pb.cfz(i, j, k);
                a(i, j, k, 2) = i > 1 ? -pb.cfx(i - 1, j, k) : 0.0;
                a(i, j, k, 3) = j > 1 ? -pb.cfy(i, j - 1, k) : 0.0;
                a(i, j, k, 4) = k > 1 ? -pb.cfz(i, j, k - 1) : 0.0;
                a(i, j, k, 5) = s.periodic_y && j == my && my > 1 ? -pb.cfy(i, 0, k) : 0.0;
            }
        }
    }
    if (s.fix[0] > 0) {
        const int fi = s.fix[0], fj = s.fix[1], fk = s.fix[2];
        a(fi, fj, fk, 1) = 1.0;
        for (int p = 2; p <= 5; ++p) {
            a(fi, fj, fk, p) = 0.0;
        }
        a(fi + 1, fj, fk, 2) = 0.0;
        a(fi, fj + 1, fk, 3) = 0.0;
        a(fi, fj, fk + 1, 4) = 0.0;
        if (s.periodic_y && fj == 1) {
            a(fi, my, fk, 5) = 0.0;
        }
    }

    const int nhp = mx + my + mz;
    pb.icelhp.resize({ut::Extent{1, mx * my * mz}}, 0);
    pb.lhypln.resize({ut::Extent{1, nhp}, ut::Extent{1, 2}}, 0);
    ut::sld_list_hypln(ut::BlockExtents{mx, my, mz, 1, 1, 1}, std::min({mx * my, my * mz, mz * mx}),
                       pb.iobs.cview(), pb.icelhp.view(), pb.lhypln.view());
    pb.nfluid = pb.lhypln(nhp, 1);
    return pb;
}

// y = A x over the interior cells from the face coefficients (not from the planes): for a
// fluid cell the sum over its faces of the coefficient times (x of the cell - x of the
// neighbour), the neighbour's value taken as 0 beyond a domain face (a fixed correction); for
// a non-fluid cell y = x. The fix-point row is not represented.
inline void face_product(const PoissonProblem& pb, const ut::Array<double, 3>& x,
                         ut::Array<double, 3>& y) {
    const int mx = pb.setup.mx, my = pb.setup.my, mz = pb.setup.mz;
    const bool per = pb.setup.periodic_y && my > 1;
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                const double v = x(i, j, k);
                if (!pb.fluid(i, j, k)) {
                    y(i, j, k) = v;
                    continue;
                }
                const auto across = [&](double c, bool inside, int in, int jn, int kn) {
                    return c * (v - (inside ? x(in, jn, kn) : 0.0));
                };
                double sum = 0.0;
                sum += across(pb.cfx(i - 1, j, k), i > 1, i - 1, j, k);
                sum += across(pb.cfx(i, j, k), i < mx, i + 1, j, k);
                sum += across(pb.cfy(i, j - 1, k), j > 1 || per, i, j > 1 ? j - 1 : my, k);
                sum += across(pb.cfy(i, j, k), j < my || per, i, j < my ? j + 1 : 1, k);
                sum += across(pb.cfz(i, j, k - 1), k > 1, i, j, k - 1);
                sum += across(pb.cfz(i, j, k), k < mz, i, j, k + 1);
                y(i, j, k) = sum;
            }
        }
    }
}

} // namespace uttest
