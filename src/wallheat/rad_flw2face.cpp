#include "wallheat/rad_flw2face.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace ut {

namespace {

namespace rmd = rad_module_data;

// First radiation-grid cell 1..n touched from position lo on (in grid units), and the last one
// up to position hi, at least the first: cells r with r - 1 <= position < r.
int first_cell(double lo, int n) {
    return static_cast<int>(std::max(1.0, std::min(static_cast<double>(n), std::trunc(lo) + 1.0)));
}
int last_cell(double hi, int first, int n) {
    return static_cast<int>(std::max(static_cast<double>(first),
                                     std::min(static_cast<double>(n), std::trunc(hi) + 1.0)));
}

// Length of the overlap of [lo, hi] with radiation-grid cell r, [r - 1, r].
double overlap(double lo, double hi, int r) {
    return std::max(0.0, std::min(hi, static_cast<double>(r)) - std::max(lo, r - 1.0));
}

} // namespace

AreaMismatch rad_area_mismatch(int d, View<const double, 2> xgrd, View<const double, 2> ygrd,
                               View<const double, 2> zgrd, const rmd::RadData& rad,
                               const Flw2faceWork& work) {
    const std::array<View<const double, 2>, 3> g{xgrd, ygrd, zgrd};
    const int e1 = d == 1 ? 2 : 1;
    const int e2 = d == 3 ? 2 : 3;
    AreaMismatch worst;
    // A mismatch that is not larger (a NaN among them) leaves the worst face found so far.
    const auto take = [&](double own, double covered, int flow_face, int side, int rad_face) {
        const double err = std::abs(covered - own) / own;
        if (err > worst.error) {
            worst = {flow_face, side, rad_face, own, covered, err};
        }
    };
    rmd::for_each_listed_face(rad, d, rmd::faces_all, [&](int mf, int s) {
        const double a = g[e1 - 1](rad.ijkbsrf(e1, mf), 3) * g[e2 - 1](rad.ijkbsrf(e2, mf), 3);
        take(a, work.fl_area(mf), mf, s, 0);
    });
    for (int n = 1; n <= rad.nfc; ++n) {
        if (rmd::degenerate_direction(rmd::face_box(rad, n)) == d) {
            take(rad.area(n), work.fc_area(n), 0, 0, n);
        }
    }
    return worst;
}

std::uint64_t Flw2faceWork::bytes(const rmd::RadData& rad) {
    return 24 * static_cast<std::uint64_t>(std::max(1, rad.nfcdm)) +
           16 * static_cast<std::uint64_t>(std::max(1, rad.nbsrfdm));
}

void Flw2faceWork::fit(const rmd::RadData& rad) {
    for (Array<double, 1>* a : {&fc_value, &fc_area, &fc_sum}) {
        a->resize({Extent{1, rad.nfcdm}}, 0.0);
    }
    for (Array<double, 1>* a : {&fl_area, &fl_sum}) {
        a->resize({Extent{1, rad.nbsrfdm}}, 0.0);
    }
}

void rad_flw2face(int mtrans, int mvalue, int msel, int idir, View<const double, 2> xgrd,
                  View<const double, 2> ygrd, View<const double, 2> zgrd, View<double, 4> flwval,
                  View<double, 1> fcval, double& areachk, const rmd::RadData& rad,
                  Flw2faceWork& work) {
    if (idir < 1 || idir > 3) {
        return;
    }
    const int d = idir;
    const std::array<View<const double, 2>, 3> g{xgrd, ygrd, zgrd};
    // The two other directions, in increasing order; e2 runs in the outer loops.
    const int e1 = d == 1 ? 2 : 1;
    const int e2 = d == 3 ? 2 : 3;
    const auto n = [&](int e) { return rad.nxyz[static_cast<std::size_t>(e - 1)]; };
    const auto dx = [&](int e) { return rad.dxyz[static_cast<std::size_t>(e - 1)]; };
    const auto x0 = [&](int e) { return rad.xyz0[static_cast<std::size_t>(e - 1)]; };

    // 1. Clear the sums. The face map, the grid faces that each radiation face normal to d
    // covers on its side, depends on the set-up only: it was built there.
    work.fc_area.fill(0.0);
    work.fc_sum.fill(0.0);
    work.fl_area.fill(0.0);
    work.fl_sum.fill(0.0);
    const View<const int, 4> fcmap = rad.fcmap[static_cast<std::size_t>(d - 1)].cview();

    // 2. The values the radiation faces lay on the flow faces.
    for (int nf = 1; nf <= rad.nfcdm; ++nf) {
        work.fc_value(nf) = mvalue == 1 ? fcval(nf) / rad.area(nf) : mvalue == 2 ? fcval(nf) : 0.0;
    }

    // 3. Every selected flow face against the radiation-grid cells it touches in its plane.
    const double cell_area = dx(e1) * dx(e2);
    rmd::for_each_listed_face(rad, d, msel, [&](int mf, int s) {
        const std::array<int, 3> idx{rad.ijkbsrf(1, mf), rad.ijkbsrf(2, mf), rad.ijkbsrf(3, mf)};
        const double value = flwval(idx[0], idx[1], idx[2], s);
        // Bounds in radiation-grid units; along d the face itself.
        const auto lower = [&](int e) { return (g[e - 1](idx[e - 1] - 1, 1) - x0(e)) / dx(e); };
        const auto upper = [&](int e) { return (g[e - 1](idx[e - 1], 1) - x0(e)) / dx(e); };
        const int p = std::clamp(rmd::nearest_int(upper(d)), 0, n(d));
        const double lo1 = lower(e1);
        const double hi1 = upper(e1);
        const double lo2 = lower(e2);
        const double hi2 = upper(e2);
        const int r0 = first_cell(lo1, n(e1));
        const int r1 = last_cell(hi1, r0, n(e1));
        const int q0 = first_cell(lo2, n(e2));
        const int q1 = last_cell(hi2, q0, n(e2));
        std::array<int, 3> at{};
        at[d - 1] = p;
        for (int q = q0; q <= q1; ++q) {
            at[e2 - 1] = q;
            const double ov2 = overlap(lo2, hi2, q);
            for (int r = r0; r <= r1; ++r) {
                at[e1 - 1] = r;
                const int nf = fcmap(at[0], at[1], at[2], s);
                if (nf <= 0) {
                    continue;
                }
                const double a = overlap(lo1, hi1, r) * ov2 * cell_area;
                work.fc_area(nf) += a;
                work.fc_sum(nf) += a * value;
                work.fl_area(mf) += a;
                work.fl_sum(mf) += a * work.fc_value(nf);
            }
        }
    });

    // 4. Results; what nothing covers keeps its value.
    if (mtrans == 1) {
        for (int nf = 1; nf <= rad.nfc; ++nf) {
            if (work.fc_area(nf) > 0.0) {
                fcval(nf) = work.fc_sum(nf) / work.fc_area(nf);
            }
        }
    } else if (mtrans == 2) {
        rmd::for_each_listed_face(rad, d, msel, [&](int mf, int s) {
            if (work.fl_area(mf) > 0.0) {
                flwval(rad.ijkbsrf(1, mf), rad.ijkbsrf(2, mf), rad.ijkbsrf(3, mf), s) =
                    work.fl_sum(mf) / work.fl_area(mf);
            }
        });
    }

    // 5. Area check.
    if (areachk > 0.0) {
        areachk = rad_area_mismatch(d, xgrd, ygrd, zgrd, rad, work).error;
    }
}

} // namespace ut
