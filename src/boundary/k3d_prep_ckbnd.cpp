#include "boundary/k3d_prep_ckbnd.hpp"

#include "boundary/base/region_faces.hpp"
#include "boundary/base/region_where.hpp"
#include "common/block_extents.hpp"
#include "common/listout.hpp"
#include "common/messages.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace ut {

namespace {

// Sides of a face: seen from the cell below it (cell f) or from the cell above it (f + 1).
constexpr int lower_side = 1;
constexpr int upper_side = 2;

// Face names of the messages: lower and upper x, y and z face of a cell.
constexpr const char* face_names[6] = {"(i-1/2)", "(i+1/2)", "(j-1/2)",
                                       "(j+1/2)", "(k-1/2)", "(k+1/2)"};

// A work array over the faces normal to direction d (0 x, 1 y, 2 z), in (i, j, k) order,
// with `extra` trailing extents: along d the faces -1..m+1 (a region box of a block may start
// at face -1, one face outside the block), across d the cells 0..m+1 (all a region box can
// reach).
template <typename T, std::size_t R>
Array<T, R> face_work(const std::array<int, 3>& m, int d, std::array<Extent, R - 3> extra, T init) {
    std::array<Extent, R> ext{};
    for (int e = 0; e < 3; ++e) {
        ext[e] = Extent{e == d ? -1 : 0, m[e] + 1};
    }
    for (std::size_t e = 3; e < R; ++e) {
        ext[e] = extra[e - 3];
    }
    return Array<T, R>(ext, init);
}

// The box of the faces of one walk position: the fluid cells across the face, the face index
// along the direction.
void face_box(const RegionFace& rf, std::array<int, 3>& lo, std::array<int, 3>& hi) {
    lo = rf.lo;
    hi = rf.hi;
    lo[rf.dir - 1] = rf.face;
    hi[rf.dir - 1] = rf.face;
}

// The where line of a face of a fluid cell on a domain face that no region covers: the file
// and the line of the domain-face codes, with the code of that face. A table that was not
// read from a file (no source) has no where line.
void where_domain_face(int iunmsg, const BoundaryTable& tb, int face) {
    if (tb.source_file.empty()) {
        return;
    }
    static constexpr const char* codes[6] = {"iminbc", "imaxbc", "jminbc",
                                             "jmaxbc", "kminbc", "kmaxbc"};
    static constexpr const char* faces[6] = {"lower x", "upper x", "lower y",
                                             "upper y", "lower z", "upper z"};
    write_where(iunmsg, tb.source_file, tb.bcdom_line,
                std::string(codes[face]) + " = " + std::to_string(tb.bcdom[face]) + " leaves the " +
                    faces[face] + " domain face to the regions, and none covers it at this cell");
}

// The where line of a face that carries a condition on its far side only: the region that
// gives it there (the first in the table); cell is the fluid cell, face its face name 0..5.
void where_far_side(int iunmsg, const BoundaryTable& tb, const std::array<int, 3>& ng, int face,
                    const std::array<int, 3>& cell) {
    const int d = face / 2 + 1;
    const bool upper = face % 2 == 1;
    const int f = upper ? cell[d - 1] : cell[d - 1] - 1;
    const int n = region_on_face(tb, ng, d, f, upper ? 1 : -1, cell, [](int) { return true; });
    where_region(iunmsg, tb, n, "gives this face a condition on the far side only");
}

// The where line of an inner-plate face of direction d (1..3) at `face` (the face index along
// d, the cells across it): the first region that drives a velocity through it (`velocity`) or
// extrapolates its face velocity (velocity class 2).
void where_inner_plate(int iunmsg, const BoundaryTable& tb, const std::array<int, 3>& ng, int d,
                       const std::array<int, 3>& face, bool velocity) {
    const int n = region_on_face(tb, ng, d, face[d - 1], 0, face, [&](int r) {
        const bool class2 = velocity_class(tb.kndbnd(2, r)) == 2;
        return velocity ? !class2 && tb.vbnd(d, r) != 0.0 : class2;
    });
    where_region(iunmsg, tb, n,
                 velocity ? "sets a velocity through this face, which has fluid cells on both "
                            "sides (a plate inside the fluid takes walls only)"
                          : "extrapolates the velocity of this face (iv = 2 or 4), which has "
                            "fluid cells on both sides (a plate inside the fluid takes walls "
                            "only)");
}

void report_face_ckbnd1(int iunmsg, const char* phrase, int face, int i, int j, int k, int& ierr) {
    data_error_header(iunmsg, "k3d_prep_ckbnd1");
    list_write(iunmsg, phrase, face_names[face], " cell face");
    list_write(iunmsg, "index of cell = ", i, j, k);
    trail(ierr, iunmsg, "k3d_prep_ckbnd1");
}

} // namespace

void k3d_prep_ckbnd1(BlockExtents blk, View<const int, 3> iobs, const BoundaryTable& tb,
                     View<const int, 2> irbox, int nrbox, const LogUnits& log, int& ierr) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    ierr = 0;
    const std::array<int, 3> m{mx, my, mz};
    const std::array<int, 3> ng{ngx, ngy, ngz};
    const bool periodic = tb.periodic_y();

    // Face marks per direction: 1 where a side of a face has no condition, 0 where it has one
    // or needs none.
    std::array<Array<int, 4>, 3> mark;
    for (int d = 0; d < 3; ++d) {
        mark[d] = face_work<int, 4>(m, d, {Extent{lower_side, upper_side}}, 1);
    }
    // Columns (i, k) in which a region lies on the periodic y face (face 0 or my).
    Array<int, 2> on_periodic_face({Extent{0, mx + 1}, Extent{0, mz + 1}}, 0);

    // Domain faces: symmetric and periodic faces need no condition.
    for (int k = 0; k <= mz + 1; ++k) {
        for (int j = 0; j <= my + 1; ++j) {
            mark[0](0, j, k, upper_side) = tb.iminbc() != 2 ? 1 : 0;
            mark[0](mx, j, k, lower_side) = tb.imaxbc() != 2 ? 1 : 0;
        }
    }
    for (int k = 0; k <= mz + 1; ++k) {
        for (int i = 0; i <= mx + 1; ++i) {
            mark[1](i, 0, k, upper_side) = tb.jminbc() != 2 && !periodic ? 1 : 0;
            mark[1](i, my, k, lower_side) = tb.jmaxbc() != 2 && !periodic ? 1 : 0;
        }
    }
    for (int j = 0; j <= my + 1; ++j) {
        for (int i = 0; i <= mx + 1; ++i) {
            mark[2](i, j, 0, upper_side) = tb.kminbc() != 2 ? 1 : 0;
            mark[2](i, j, mz, lower_side) = tb.kmaxbc() != 2 ? 1 : 0;
        }
    }

    // Regions: the fluid side of every region face carries a condition.
    for (int n = 1; n <= tb.nbnd; ++n) {
        for (int d = 1; d <= 3; ++d) {
            walk_region_faces(tb, n, d, ng[d - 1], [&](const RegionFace& rf) {
                const int side = rf.side > 0 ? upper_side : lower_side;
                std::array<int, 3> lo{};
                std::array<int, 3> hi{};
                face_box(rf, lo, hi);
                for (int k = lo[2]; k <= hi[2]; ++k) {
                    for (int j = lo[1]; j <= hi[1]; ++j) {
                        for (int i = lo[0]; i <= hi[0]; ++i) {
                            mark[d - 1](i, j, k, side) = 0;
                        }
                    }
                }
                if (d == 2 && periodic && (rf.face == 0 || rf.face == my)) {
                    for (int k = lo[2]; k <= hi[2]; ++k) {
                        for (int i = lo[0]; i <= hi[0]; ++i) {
                            on_periodic_face(i, k) = 1;
                        }
                    }
                }
            });
        }
    }

    // Seams: a domain face whose ghost cells a neighbouring block fills needs no condition.
    if (nrbox > 0) {
        Array<int, 3> seam(blk.extended_box(), 0);
        for (int b = 1; b <= nrbox; ++b) {
            // Only the part of a box inside the extended grid is flagged.
            const int i1 = std::max(irbox(1, b), 1 - ngx);
            const int i2 = std::min(irbox(2, b), mx + ngx);
            const int j1 = std::max(irbox(3, b), 1 - ngy);
            const int j2 = std::min(irbox(4, b), my + ngy);
            const int k1 = std::max(irbox(5, b), 1 - ngz);
            const int k2 = std::min(irbox(6, b), mz + ngz);
            for (int k = k1; k <= k2; ++k) {
                for (int j = j1; j <= j2; ++j) {
                    for (int i = i1; i <= i2; ++i) {
                        seam(i, j, k) = 1;
                    }
                }
            }
        }
        if (ngx >= 1) {
            for (int k = 1; k <= mz; ++k) {
                for (int j = 1; j <= my; ++j) {
                    if (seam(0, j, k) == 1) {
                        mark[0](0, j, k, upper_side) = 0;
                    }
                    if (seam(mx + 1, j, k) == 1) {
                        mark[0](mx, j, k, lower_side) = 0;
                    }
                }
            }
        }
        if (ngy >= 1) {
            for (int k = 1; k <= mz; ++k) {
                for (int i = 1; i <= mx; ++i) {
                    if (seam(i, 0, k) == 1) {
                        mark[1](i, 0, k, upper_side) = 0;
                    }
                    if (seam(i, my + 1, k) == 1) {
                        mark[1](i, my, k, lower_side) = 0;
                    }
                }
            }
        }
        if (ngz >= 1) {
            for (int j = 1; j <= my; ++j) {
                for (int i = 1; i <= mx; ++i) {
                    if (seam(i, j, 0) == 1) {
                        mark[2](i, j, 0, upper_side) = 0;
                    }
                    if (seam(i, j, mz + 1) == 1) {
                        mark[2](i, j, mz, lower_side) = 0;
                    }
                }
            }
        }
    }

    const int iunmsg = log.iunmsg;
    const char* missing = "no boundary condition specified at ";

    // Domain faces of fluid cells, upper face of a row first.
    if (ngx >= 1) {
        for (int k = 1; k <= mz; ++k) {
            for (int j = 1; j <= my; ++j) {
                if (mark[0](mx, j, k, lower_side) == 1 && iobs(mx, j, k) >= 1) {
                    where_domain_face(iunmsg, tb, 1);
                    return report_face_ckbnd1(iunmsg, missing, 1, mx, j, k, ierr);
                }
                if (mark[0](0, j, k, upper_side) == 1 && iobs(1, j, k) >= 1) {
                    where_domain_face(iunmsg, tb, 0);
                    return report_face_ckbnd1(iunmsg, missing, 0, 1, j, k, ierr);
                }
            }
        }
    }
    if (ngy >= 1) {
        for (int k = 1; k <= mz; ++k) {
            for (int i = 1; i <= mx; ++i) {
                if (mark[1](i, my, k, lower_side) == 1 && iobs(i, my, k) >= 1) {
                    where_domain_face(iunmsg, tb, 3);
                    return report_face_ckbnd1(iunmsg, missing, 3, i, my, k, ierr);
                }
                if (mark[1](i, 0, k, upper_side) == 1 && iobs(i, 1, k) >= 1) {
                    where_domain_face(iunmsg, tb, 2);
                    return report_face_ckbnd1(iunmsg, missing, 2, i, 1, k, ierr);
                }
            }
        }
    }
    if (ngz >= 1) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                if (mark[2](i, j, mz, lower_side) == 1 && iobs(i, j, mz) >= 1) {
                    where_domain_face(iunmsg, tb, 5);
                    return report_face_ckbnd1(iunmsg, missing, 5, i, j, mz, ierr);
                }
                if (mark[2](i, j, 0, upper_side) == 1 && iobs(i, j, 1) >= 1) {
                    where_domain_face(iunmsg, tb, 4);
                    return report_face_ckbnd1(iunmsg, missing, 4, i, j, 1, ierr);
                }
            }
        }
    }

    // Every face of a fluid cell: a condition on the far side only is a failure.
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                if (iobs(i, j, k) < 1) {
                    continue;
                }
                // (face name, own-side mark, other-side mark) in the order of the report.
                const std::array<std::array<int, 3>, 6> faces{{
                    {5, mark[2](i, j, k, lower_side), mark[2](i, j, k, upper_side)},
                    {4, mark[2](i, j, k - 1, upper_side), mark[2](i, j, k - 1, lower_side)},
                    {3, mark[1](i, j, k, lower_side), mark[1](i, j, k, upper_side)},
                    {2, mark[1](i, j - 1, k, upper_side), mark[1](i, j - 1, k, lower_side)},
                    {1, mark[0](i, j, k, lower_side), mark[0](i, j, k, upper_side)},
                    {0, mark[0](i - 1, j, k, upper_side), mark[0](i - 1, j, k, lower_side)},
                }};
                for (const auto& f : faces) {
                    if (f[1] * f[2] != f[1]) {
                        where_far_side(iunmsg, tb, ng, f[0], {i, j, k});
                        return report_face_ckbnd1(iunmsg, missing, f[0], i, j, k, ierr);
                    }
                }
            }
        }
    }

    // Periodic y: the face between cells my and 1 joins the two ends of the domain, so no
    // region may lie on it (face 0 or my, a volume reaching it included) next to a fluid
    // cell. Regions on inner y faces are not concerned.
    if (periodic && ngy >= 1) {
        const char* forbidden = "no boundary condition can be specified at ";
        for (int k = 1; k <= mz; ++k) {
            for (int i = 1; i <= mx; ++i) {
                if (on_periodic_face(i, k) == 0) {
                    continue;
                }
                const int face = iobs(i, my, k) >= 1 ? 3 : (iobs(i, 1, k) >= 1 ? 2 : -1);
                if (face >= 0) {
                    // The seam is face my and face 0 at once; the region lies on either.
                    const auto any = [](int) { return true; };
                    int n = region_on_face(tb, ng, 2, my, 0, {i, 0, k}, any);
                    if (n == 0) {
                        n = region_on_face(tb, ng, 2, 0, 0, {i, 0, k}, any);
                    }
                    where_region(iunmsg, tb, n,
                                 "lies on the periodic y face, which joins the two ends of the "
                                 "domain and takes no region");
                    return report_face_ckbnd1(iunmsg, forbidden, face, i, face == 3 ? my : 1, k,
                                              ierr);
                }
            }
        }
    }
}

void k3d_prep_ckbnd2(BlockExtents blk, View<const int, 3> iobs, const BoundaryTable& tb,
                     const LogUnits& log, int& ierr) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    ierr = 0;
    const std::array<int, 3> m{mx, my, mz};
    const std::array<int, 3> ng{ngx, ngy, ngz};

    // Per direction: 1 where a region of velocity class 2 lies on the face; the largest normal
    // speed of the regions of velocity class 1 on the face.
    std::array<Array<int, 3>, 3> zero_gradient;
    std::array<Array<double, 3>, 3> normal_speed;
    for (int d = 0; d < 3; ++d) {
        zero_gradient[d] = face_work<int, 3>(m, d, {}, 0);
        normal_speed[d] = face_work<double, 3>(m, d, {}, 0.0);
    }
    for (int n = 1; n <= tb.nbnd; ++n) {
        const bool class2 = velocity_class(tb.kndbnd(2, n)) == 2;
        for (int d = 1; d <= 3; ++d) {
            const double speed = std::fabs(tb.vbnd(d, n));
            walk_region_faces(tb, n, d, ng[d - 1], [&](const RegionFace& rf) {
                std::array<int, 3> lo{};
                std::array<int, 3> hi{};
                face_box(rf, lo, hi);
                for (int k = lo[2]; k <= hi[2]; ++k) {
                    for (int j = lo[1]; j <= hi[1]; ++j) {
                        for (int i = lo[0]; i <= hi[0]; ++i) {
                            if (class2) {
                                zero_gradient[d - 1](i, j, k) = 1;
                            } else {
                                double& s = normal_speed[d - 1](i, j, k);
                                s = std::max(s, speed);
                            }
                        }
                    }
                }
            });
        }
    }

    // Faces between two fluid cells; a domain face only where its ghost cell is a symmetric or
    // periodic copy (and exists: a direction without ghost cells has no such face).
    const char* labels[3] = {
        "index of i-cell-face = ", "index of j-cell-face = ", "index of k-cell-face = "};
    for (int d = 0; d < 3; ++d) {
        std::array<int, 3> lo{1, 1, 1};
        std::array<int, 3> hi{mx, my, mz};
        lo[d] = (tb.bcdom[2 * d] >= 1 && ng[d] >= 1) ? 0 : 1;
        hi[d] = (tb.bcdom[2 * d + 1] >= 1 && ng[d] >= 1) ? m[d] : m[d] - 1;
        const int di = d == 0 ? 1 : 0;
        const int dj = d == 1 ? 1 : 0;
        const int dk = d == 2 ? 1 : 0;
        for (int k = lo[2]; k <= hi[2]; ++k) {
            for (int j = lo[1]; j <= hi[1]; ++j) {
                for (int i = lo[0]; i <= hi[0]; ++i) {
                    if (iobs(i, j, k) < 1 || iobs(i + di, j + dj, k + dk) < 1) {
                        continue;
                    }
                    const char* kind = nullptr;
                    if (normal_speed[d](i, j, k) > 0.0) {
                        kind = "velocity fixed boundary condition ";
                    } else if (zero_gradient[d](i, j, k) > 0) {
                        kind = "pressure fixed boundary condition ";
                    }
                    if (kind != nullptr) {
                        where_inner_plate(log.iunmsg, tb, ng, d + 1, {i, j, k},
                                          normal_speed[d](i, j, k) > 0.0);
                        data_error_header(log.iunmsg, "k3d_prep_ckbnd2");
                        list_write(log.iunmsg, kind, "can not be specified on inner plate");
                        list_write(log.iunmsg, labels[d], i, j, k);
                        return trail(ierr, log.iunmsg, "k3d_prep_ckbnd2");
                    }
                }
            }
        }
    }
}

} // namespace ut
