#include "canopy/trees/jmk3_face_kernels.hpp"

#include <algorithm>
#include <cmath>

namespace ut {

void jmk3_face_absorb_sum(int n, const std::array<int, 3>& isgn, View<const double, 2> px,
                          View<const double, 2> py, View<const double, 2> pz,
                          View<const double, 2> qx, View<const double, 2> qy,
                          View<const double, 2> qz, View<double, 1> acc) {
    // Columns of the entry and the exit face of each axis.
    const int ex = isgn[0] == -1 ? 2 : 1;
    const int ey = isgn[1] == -1 ? 2 : 1;
    const int ez = isgn[2] == -1 ? 2 : 1;
    for (int i = 1; i <= n; ++i) {
        acc(i) += (px(i, ex) - px(i, 3 - ex)) + (py(i, ey) - py(i, 3 - ey)) +
                  (pz(i, ez) - pz(i, 3 - ez)) -
                  (qx(i, 1) + qx(i, 2) + qy(i, 1) + qy(i, 2) + qz(i, 1) + qz(i, 2));
    }
}

void jmk3_face_add_pairs(int n, View<const double, 2> qx, View<const double, 2> qy,
                         View<const double, 2> qz, View<double, 2> face) {
    for (int i = 1; i <= n; ++i) {
        face(i, 1) += qx(i, 2);
        face(i, 2) += qx(i, 1);
        face(i, 3) += qy(i, 2);
        face(i, 4) += qy(i, 1);
        face(i, 5) += qz(i, 2);
        face(i, 6) += qz(i, 1);
    }
}

void jmk3_face_net_sum(int n, View<const double, 2> fx, View<const double, 2> fy,
                       View<const double, 2> fz, View<double, 1> net) {
    for (int i = 1; i <= n; ++i) {
        net(i) += (fx(i, 1) + fx(i, 6) - fx(i, 2) - fx(i, 5)) +
                  (fy(i, 1) + fy(i, 6) - fy(i, 2) - fy(i, 5)) +
                  (fz(i, 1) + fz(i, 6) - fz(i, 2) - fz(i, 5));
    }
}

void jmk3_face_add_sides(int n, View<const double, 2> fx, View<const double, 2> fy,
                         View<const double, 2> fz, View<double, 2> face) {
    for (int i = 1; i <= n; ++i) {
        face(i, 1) += fx(i, 5);
        face(i, 2) += fx(i, 2);
        face(i, 3) += fy(i, 5);
        face(i, 4) += fy(i, 2);
        face(i, 5) += fz(i, 5);
        face(i, 6) += fz(i, 2);
    }
}

namespace {

// Pivots of the mirror condition's system at or below this size mark radiation that no leaf
// absorbs or scatters aside between two cut faces.
constexpr double least_pivot = 1e-12;

// Part of the radiation entering through face g that the box sends out through face f: the
// transmittance between the two faces of an axis, the scattering coefficients otherwise.
double face_transfer(View<const double, 2> trn, View<const double, 3> sct, int i, int f, int g) {
    const int a = (f + 1) / 2;
    const int b = (g + 1) / 2;
    if (a != b) {
        return sct(i, a, b);
    }
    return f == g ? sct(i, a, a) : trn(i, a);
}

} // namespace

void jmk3_face_trunc_bc(int n, View<const int, 2> trunc, View<const double, 2> trn,
                        View<const double, 3> sct, View<double, 2> fx, View<double, 2> fy,
                        View<double, 2> fz) {
    const View<double, 2> records[3] = {fx, fy, fz};
    // Components of the radiation entering and leaving through face f of a record.
    auto entering = [&](int i, int f) -> double& {
        return records[(f - 1) / 2](i, f % 2 == 1 ? 1 : 6);
    };
    auto leaving = [&](int i, int f) -> double& {
        return records[(f - 1) / 2](i, f % 2 == 1 ? 5 : 2);
    };
    for (int i = 1; i <= n; ++i) {
        std::array<int, 6> cut{};
        int nc = 0;
        for (int f = 1; f <= 6; ++f) {
            if (trunc(f, i) > 0) {
                cut[static_cast<std::size_t>(nc++)] = f;
            }
        }
        if (nc == 0) {
            continue;
        }
        // The change d of the radiation entering through the cut faces that meets the mirror
        // condition: (I - M) d = leaving - entering on the cut faces, M the box's transfer
        // between them. Gaussian elimination with row pivoting; a column without a pivot is
        // radiation that nothing in the box takes from between the mirrors, and stays 0.
        const auto nu = static_cast<std::size_t>(nc);
        std::array<std::array<double, 6>, 6> m{};
        std::array<double, 6> rhs{};
        for (std::size_t r = 0; r < nu; ++r) {
            for (std::size_t c = 0; c < nu; ++c) {
                m[r][c] = (r == c ? 1.0 : 0.0) - face_transfer(trn, sct, i, cut[r], cut[c]);
            }
            rhs[r] = leaving(i, cut[r]) - entering(i, cut[r]);
        }
        std::array<int, 6> pivot_row{-1, -1, -1, -1, -1, -1};
        std::size_t row = 0;
        for (std::size_t c = 0; c < nu && row < nu; ++c) {
            std::size_t p = row;
            for (std::size_t r = row + 1; r < nu; ++r) {
                if (std::abs(m[r][c]) > std::abs(m[p][c])) {
                    p = r;
                }
            }
            if (!(std::abs(m[p][c]) > least_pivot)) {
                continue;
            }
            std::swap(m[p], m[row]);
            std::swap(rhs[p], rhs[row]);
            for (std::size_t r = row + 1; r < nu; ++r) {
                const double q = m[r][c] / m[row][c];
                for (std::size_t k = c; k < nu; ++k) {
                    m[r][k] -= q * m[row][k];
                }
                rhs[r] -= q * rhs[row];
            }
            pivot_row[c] = static_cast<int>(row++);
        }
        std::array<double, 6> d{};
        for (std::size_t c = nu; c-- > 0;) {
            if (pivot_row[c] < 0) {
                continue;
            }
            const auto r = static_cast<std::size_t>(pivot_row[c]);
            double v = rhs[r];
            for (std::size_t k = c + 1; k < nu; ++k) {
                v -= m[r][k] * d[k];
            }
            d[c] = v / m[r][c];
        }
        // What the extra radiation through the cut faces adds to every face's leaving
        // component; a cut face's entering component is then its leaving one.
        for (int f = 1; f <= 6; ++f) {
            double add = 0.0;
            for (std::size_t c = 0; c < nu; ++c) {
                add += face_transfer(trn, sct, i, f, cut[c]) * d[c];
            }
            leaving(i, f) += add;
        }
        for (std::size_t c = 0; c < nu; ++c) {
            entering(i, cut[c]) = leaving(i, cut[c]);
        }
    }
}

void jmk3_face_emission(int n, View<const double, 2> size, View<const double, 2> facearea,
                        View<const int, 1> cnpyflg, View<const double, 2> trn,
                        View<const double, 3> sct, View<double, 2> emis) {
    for (int i = 1; i <= n; ++i) {
        // The axes a thin layer exchanges nothing through.
        const int only = cnpyflg(i) > 0 ? 0 : thinnest_axis(size(1, i), size(2, i), size(3, i));
        for (int a = 1; a <= 3; ++a) {
            if (only != 0 && a != only) {
                emis(i, a) = 0.0;
                continue;
            }
            double given = (trn(i, a) + sct(i, a, a)) * facearea(i, a);
            for (int b = 1; b <= 3; ++b) {
                if (b != a) {
                    given += 2.0 * sct(i, a, b) * facearea(i, b);
                }
            }
            emis(i, a) = facearea(i, a) - given;
        }
    }
}

int thinnest_axis(double l1, double l2, double l3) {
    if (l3 <= std::min(l1, l2)) {
        return 3;
    }
    return l1 >= l2 ? 2 : 1;
}

void cnpy_trans_diffuse(int n, View<const double, 2> size, View<const double, 1> coef,
                        View<const double, 1> ratio, View<const int, 1> cnpyflg,
                        View<double, 2> trn, View<double, 3> sct, View<double, 2> src) {
    for (int i = 1; i <= n; ++i) {
        if (cnpyflg(i) > 0) {
            continue;
        }
        const double l1 = size(1, i);
        const double l2 = size(2, i);
        const double l3 = size(3, i);
        const int h = thinnest_axis(l1, l2, l3);
        const double m = std::exp(-coef(i) * size(h, i));
        const double omega = std::max(0.0, std::min(1.0, ratio(i)));
        for (int a = 1; a <= 3; ++a) {
            trn(i, a) = 0.0;
            src(i, a) = 0.0;
            for (int b = 1; b <= 3; ++b) {
                sct(i, a, b) = 0.0;
            }
        }
        trn(i, h) = m;
        sct(i, h, h) = omega * (1.0 - m);
        src(i, h) = (1.0 - omega) * (1.0 - m) * l1 * l2 * l3;
    }
}

void cnpy_trans_direct(int n, const std::array<double, 3>& sundir, View<const double, 2> size,
                       View<const double, 1> coef, View<const double, 1> ratio,
                       View<const int, 1> cnpyflg, View<double, 3> btrn, View<double, 3> bsct) {
    const double len =
        std::sqrt(sundir[0] * sundir[0] + sundir[1] * sundir[1] + sundir[2] * sundir[2]);
    std::array<double, 3> c{};
    for (std::size_t k = 0; k < 3; ++k) {
        c[k] = std::abs(sundir[k]) / len;
    }
    for (int i = 1; i <= n; ++i) {
        if (cnpyflg(i) > 0) {
            continue;
        }
        const int h = thinnest_axis(size(1, i), size(2, i), size(3, i));
        const double ch = c[static_cast<std::size_t>(h - 1)];
        const double m = ch > 0.0 ? std::exp(-coef(i) * size(h, i) / ch) : 0.0;
        for (int k = 1; k <= 3; ++k) {
            for (int a = 1; a <= 3; ++a) {
                btrn(i, a, k) = 0.0;
            }
            for (int r = 1; r <= 6; ++r) {
                bsct(i, r, k) = 0.0;
            }
        }
        btrn(i, h, h) = m;
        bsct(i, h, h) = (1.0 - m) * ratio(i);
    }
}

} // namespace ut
