#include "canopy/core/jmk_program_stop.hpp"
#include "canopy/trees/jmk3_module_suntrn.hpp"
#include "common/listout.hpp"
#include "surface/data/tsrf_utl.hpp"

#include <algorithm>
#include <cmath>

namespace ut::jmk3_module_suntrn {

namespace {

using Vec3 = std::array<double, 3>;

double dot(const Vec3& a, const Vec3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double max_component(const Vec3& v) {
    return std::max({v[0], v[1], v[2]});
}

// Cosines below which the rays are taken as running along a face.
constexpr double least_cosine = 1e-6;
// Least half size of a group's box in the plane of its parallelogram [m].
constexpr double least_half = 1e-6;
// Reach of the distance test, in the single precision of the factor.
const double reach_factor = static_cast<double>(1.8F);

// Sizes the work arrays of the coefficients (once, or when the lists change).
bool size_work(Suntrn& st, const SuntrnInput& in) {
    SuntrnWork& w = st.work;
    return allocated([&] {
        fit_extents(w.grp_pos, {Extent{1, npg_len(in.rd)}});
        fit_extents(w.shd_sum, {Extent{1, st.mgrp}});
        fit_extents(w.shd_pair, {Extent{1, st.mltrvf}});
    });
}

GroupShape shape_of(const Suntrn& st, int k) {
    GroupShape s;
    for (std::size_t c = 0; c < 3; ++c) {
        const int r = static_cast<int>(c) + 1;
        s.cntr[c] = st.grp_cntr(r, k);
        s.nvec[c] = st.grp_nvec(r, k);
        s.half[c] = 0.5 * (st.grp_bbox(r + 3, k) - st.grp_bbox(r, k));
    }
    return s;
}

} // namespace

void jmk3_suntrn_alloc_coef(Suntrn& st, int n) {
    if (st.lsuntrn < 1) {
        return;
    }
    if (n < 1) {
        st.ncoef = 0;
        return;
    }
    if (st.coef_pair.size() < static_cast<std::size_t>(n)) {
        st.coef_pair.resize({Extent{1, n}}, 0);
        st.coef_frac.resize({Extent{1, n}}, 0.0);
    }
}

void calc_suntrn_coef(Suntrn& st, const SuntrnInput& in, const SunDirection& sun, int& ierr) {
    ierr = 0;
    if (st.lsuntrn < 1) {
        return;
    }
    if (!size_work(st, in)) {
        list_write(in.msgunit, "### error : allocation failed");
        list_write(in.msgunit, "(jmk3_module_suntrn)(calc_suntrn_coef)");
        ierr = 1;
        return;
    }
    SuntrnWork& w = st.work;
    std::ranges::fill(w.shd_sum.flat(), 0.0);
    std::ranges::fill(w.shd_pair.flat(), 0.0);
    jmk3_suntrn_inverse_index(st, w.grp_pos.view());
    st.ncoef = 0;
    if (st.nltrvf < 1) {
        return;
    }
    const auto& rd = in.rd;
    int count = 0;
    for (int j = 1; j <= st.nltrvf; ++j) {
        const int m = st.ltrvf(j);
        const int k1 = w.grp_pos(rd.vf_pair(1, m));
        const int k2 = w.grp_pos(rd.vf_pair(2, m));
        double s = jmk3_box_shadow(sun, shape_of(st, k1), shape_of(st, k2), st.grp_area(k2));
        // No more than what is left of the crown face.
        s = std::max(0.0, std::min(s, st.grp_area(k1) - w.shd_sum(k1)));
        w.shd_pair(j) = s;
        w.shd_sum(k1) += s;
        if (s > 0.0) {
            ++count;
        }
    }
    if (count == 0) {
        return;
    }
    jmk3_suntrn_alloc_coef(st, count);
    for (int j = 1; j <= st.nltrvf; ++j) {
        if (!(w.shd_pair(j) > 0.0)) {
            continue;
        }
        const int m = st.ltrvf(j);
        const int k1 = w.grp_pos(rd.vf_pair(1, m));
        ++st.ncoef;
        st.coef_pair(st.ncoef) = m;
        st.coef_frac(st.ncoef) = w.shd_pair(j) / std::max(w.shd_sum(k1), st.grp_area(k1));
    }
    if (st.ncoef != count) {
        jmk_program_stop_plain(unit_stdout,
                               {"### program error -1- (jmk3_module_suntrn)(calc_suntrn_coef)"});
    }
}

double jmk3_box_shadow(const SunDirection& sun, const GroupShape& face, const GroupShape& other,
                       double area2) {
    const Vec3 d = sun.travel();
    const Vec3& nu1 = face.nvec;
    const Vec3& nu2 = other.nvec;
    const double cos1 = dot(nu1, d);  // the rays leave the crown through the face
    const double cos2 = -dot(nu2, d); // and fall on the front of the other group
    if (std::min(cos1, cos2) < least_cosine) {
        return 0.0;
    }
    // The ray scaled to unit advance along the face's normal, and where the ray through the
    // other group's centre crosses the face's plane, relative to the face's centre.
    const Vec3 e{d[0] / cos1, d[1] / cos1, d[2] / cos1};
    const Vec3 r{other.cntr[0] - face.cntr[0], other.cntr[1] - face.cntr[1],
                 other.cntr[2] - face.cntr[2]};
    const double rn = dot(r, nu1);
    const Vec3 q{r[0] - rn * e[0], r[1] - rn * e[1], r[2] - rn * e[2]};
    const double reach =
        reach_factor * (max_component(other.half) / cos1 + max_component(face.half));
    if (std::max({std::abs(q[0]), std::abs(q[1]), std::abs(q[2])}) > reach) {
        return 0.0;
    }

    // The largest parallelogram c2 +- T1 +- T2 in the other group's plane within its box.
    Vec3 hh{};
    for (std::size_t c = 0; c < 3; ++c) {
        hh[c] = std::max(other.half[c], least_half);
    }
    const double ax = std::abs(nu2[0]);
    const double ay = std::abs(nu2[1]);
    const double az = std::abs(nu2[2]);
    std::size_t n = 2;
    if (ax > std::max(ay, az)) {
        n = 0;
    } else if (ay > az) {
        n = 1;
    }
    const std::size_t pa = (n + 1) % 3;
    const std::size_t qa = (n + 2) % 3;
    const double gp = nu2[pa] / nu2[n];
    const double gq = nu2[qa] / nu2[n];
    const double lp = hh[n] * hh[pa] / std::max(hh[n], hh[pa] * std::abs(gp));
    const double lq = hh[n] * hh[qa] / std::max(hh[n], hh[qa] * std::abs(gq));
    Vec3 t1{};
    Vec3 t2{};
    t1[pa] = lp;
    t1[n] = -lp * gp;
    t2[qa] = lq;
    t2[n] = -lq * gq;
    const Vec3 tc = cross(t1, t2);
    const double ar = 4.0 * std::sqrt(dot(tc, tc));
    if (!(ar > 0.0)) {
        return 0.0;
    }
    const double fill = std::min(1.0, area2 / ar);

    // The parallelogram projected along the rays into the face's plane.
    const double p1 = dot(nu1, t1);
    const double p2 = dot(nu1, t2);
    const Vec3 v1{t1[0] - p1 * e[0], t1[1] - p1 * e[1], t1[2] - p1 * e[2]};
    const Vec3 v2{t2[0] - p2 * e[0], t2[1] - p2 * e[1], t2[2] - p2 * e[2]};

    // The face's rectangle lies along the two axes of its larger half sizes.
    const Vec3& h1 = face.half;
    std::size_t a = 0;
    std::size_t b = 1;
    if (h1[0] < std::min(h1[1], h1[2])) {
        a = 1;
        b = 2;
    } else if (h1[2] > h1[1]) {
        a = 2;
        b = 0;
    }
    const std::array<double, 2> hrect{h1[a], h1[b]};
    auto corner = [&](double s1, double s2) {
        return std::array<double, 2>{q[a] + s1 * v1[a] + s2 * v2[a],
                                     q[b] + s1 * v1[b] + s2 * v2[b]};
    };
    const std::array<std::array<double, 2>, 4> quad{corner(-1.0, -1.0), corner(1.0, -1.0),
                                                    corner(1.0, 1.0), corner(-1.0, 1.0)};
    return fill * jmk3_clip_area(hrect, quad);
}

double jmk3_clip_area(const std::array<double, 2>& hrect,
                      const std::array<std::array<double, 2>, 4>& quad) {
    const double b1 = hrect[0];
    const double b2 = hrect[1];
    double xmin = quad[0][0];
    double xmax = quad[0][0];
    double ymin = quad[0][1];
    double ymax = quad[0][1];
    for (const auto& p : quad) {
        xmin = std::min(xmin, p[0]);
        xmax = std::max(xmax, p[0]);
        ymin = std::min(ymin, p[1]);
        ymax = std::max(ymax, p[1]);
    }
    if (xmin >= b1 || xmax <= -b1 || ymin >= b2 || ymax <= -b2) {
        return 0.0;
    }
    // The corners and, along every edge, its crossings of the rectangle's four lines (at most
    // 4 + 16 points); clamped into the rectangle, they trace the intersection.
    std::array<std::array<double, 2>, 21> pts{};
    int np = 0;
    constexpr double none = 1e20;
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& p = quad[i];
        const auto& p_next = quad[(i + 1) % 4];
        const double dx = p_next[0] - p[0];
        const double dy = p_next[1] - p[1];
        std::array<double, 4> t{none, none, none, none};
        if (dx != 0.0) {
            t[0] = (-b1 - p[0]) / dx;
            t[1] = (b1 - p[0]) / dx;
        }
        if (dy != 0.0) {
            t[2] = (-b2 - p[1]) / dy;
            t[3] = (b2 - p[1]) / dy;
        }
        std::ranges::sort(t);
        pts[static_cast<std::size_t>(np++)] = p;
        for (const double ti : t) {
            if (std::abs(ti - 0.5) < 0.5) {
                pts[static_cast<std::size_t>(np++)] = {p[0] + ti * dx, p[1] + ti * dy};
            }
        }
    }
    for (int k = 0; k < np; ++k) {
        auto& p = pts[static_cast<std::size_t>(k)];
        p[0] = std::max(-b1, std::min(b1, p[0]));
        p[1] = std::max(-b2, std::min(b2, p[1]));
    }
    double twice = 0.0;
    for (int k = 0; k < np; ++k) {
        const auto& p = pts[static_cast<std::size_t>(k)];
        const auto& p_next = pts[static_cast<std::size_t>((k + 1) % np)];
        twice += p[0] * p_next[1] - p[1] * p_next[0];
    }
    return 0.5 * std::abs(twice);
}

} // namespace ut::jmk3_module_suntrn
