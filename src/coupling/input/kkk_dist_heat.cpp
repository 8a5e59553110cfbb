#include "coupling/input/kkk_dist_heat.hpp"

#include "boundary/base/k3d_bcg.hpp"
#include "common/block_extents.hpp"
#include "parallel/zeros_everywhere.hpp"

#include <algorithm>
#include <optional>

namespace ut {

namespace {

// Outgoing amounts of a cell, in this order: to the lower-x, upper-x, lower-y, upper-y,
// lower-z (always 0) and upper-z neighbour.
constexpr int n_outgoing = 6;

// Open face below which a carry may pass up a column.
constexpr double open_face_tolerance = 1.0e-20;

struct Box {
    BlockExtents blk;
    int fx, fy, fz; // neighbour offsets: 0 in a direction without ghost layers
};

// Share of the closed volume vc that a group of faces of total weight x can take: all of it
// (vc / x of each face's weight) when the weights exceed vc, else each face its full weight.
double closed_share(double vc, double x) {
    return vc < x ? vc / x : 1.0;
}

// Outgoing amounts of component c from every interior cell (out), and what each cell keeps
// of its own amount (retained).
void push_closed_shares(const Box& b, int c, View<const int, 3> push, View<const double, 3> vol,
                        View<const double, 3> vo, View<const double, 3> gx,
                        View<const double, 3> gy, View<const double, 3> gz,
                        View<const double, 4> swlr, View<const double, 4> heat,
                        View<double, 3> retained, View<double, 4> out) {
    const auto [mx, my, mz, ngx, ngy, ngz] = b.blk;
    const int fx = b.fx, fy = b.fy, fz = b.fz;
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                const double q = heat(i, j, k, c);
                const double qpush = push(i, j, k) * q;

                const double a = swlr(i, j, k, 1);
                const double bup = swlr(i, j, k, 2) + swlr(i, j, k, 3);
                const double s = a + bup;
                double wa = 0.0;
                double wb = 0.0;
                if (s > 0.0) {
                    wa = a / s;
                    wb = bup / s;
                }

                const double e = gx(i, j, k) * fx * vo(i + fx, j, k);
                const double w = gx(i - fx, j, k) * fx * vo(i - fx, j, k);
                const double n = gy(i, j, k) * fy * vo(i, j + fy, k);
                const double so = gy(i, j - fy, k) * fy * vo(i, j - fy, k);
                const double t = gz(i, j, k) * fz * vo(i, j, k + fz);
                const double h = e + w + n + so;

                const double v = vol(i, j, k);
                const double vc = std::max(0.0, v - vo(i, j, k));
                const double r_all = closed_share(vc, h + t);
                const double r_side = closed_share(vc, h);
                const double r_up = closed_share(vc, t);

                // Without a surface description the closed share goes over all five faces.
                const double base = s <= 0.0 ? qpush * r_all : 0.0;
                const double fh = base + r_side * qpush * wa;
                const double fv = base + r_up * qpush * wb;

                out(i, j, k, 1) = fh * w;
                out(i, j, k, 2) = fh * e;
                out(i, j, k, 3) = fh * so;
                out(i, j, k, 4) = fh * n;
                out(i, j, k, 5) = fv * 0.0;
                out(i, j, k, 6) = fv * t;

                double sent = 0.0;
                for (int m = 1; m <= n_outgoing; ++m) {
                    sent += out(i, j, k, m);
                }
                retained(i, j, k) = v * q - sent;
            }
        }
    }
}

// Adds to every interior cell what its six neighbours send to it. The ghost cells hold the
// mirrored amounts of their interior cells with the pair of their direction swapped, so an
// amount sent through a domain face comes back to its own cell (or, across periodic y faces,
// reaches the opposite side).
void receive_neighbour_shares(const Box& b, View<const double, 4> out, View<double, 3> retained) {
    const auto [mx, my, mz, ngx, ngy, ngz] = b.blk;
    const int fx = b.fx, fy = b.fy, fz = b.fz;
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                retained(i, j, k) += out(i + fx, j, k, 1) + out(i - fx, j, k, 2) +
                                     out(i, j + fy, k, 3) + out(i, j - fy, k, 4) +
                                     out(i, j, k + fz, 5) + out(i, j, k - fz, 6);
            }
        }
    }
}

// Density bounds of every interior cell from the component's input density of the cell and of
// its side neighbours across faces that are open in the fractions as read.
void side_bounds(const Box& b, int c, View<const int, 3> xflag, View<const int, 3> yflag,
                 View<const double, 4> heat, View<double, 3> lower, View<double, 3> upper) {
    const auto [mx, my, mz, ngx, ngy, ngz] = b.blk;
    const int fx = b.fx, fy = b.fy;
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                const double q = heat(i, j, k, c);
                const double qw = xflag(i - fx, j, k) * heat(i - fx, j, k, c);
                const double qe = xflag(i, j, k) * heat(i + fx, j, k, c);
                const double qs = yflag(i, j - fy, k) * heat(i, j - fy, k, c);
                const double qn = yflag(i, j, k) * heat(i, j + fy, k, c);
                lower(i, j, k) = std::min({0.0, q, qw, qe, qs, qn});
                upper(i, j, k) = std::max({0.0, q, qw, qe, qs, qn});
            }
        }
    }
}

// Where the carries of the columns came from, for the report of a carry that is dropped: the
// lowest layer of each column's running carry (0 when the carry is 0) and the limited cells
// that put an amount of their own into it.
struct CarrySources {
    Array<int, 2> from;
    Array<int, 3> gave;
    DroppedData& dropped;
    int c; // the component

    // A carry of `amount` that column (i, j) drops below layer `k_end` + 1: the cells that gave
    // to it from its lowest layer up to k_end lost their amounts, in whole or in part.
    void drop(int i, int j, int k_end, double amount) {
        dropped.amount[static_cast<std::size_t>(c - 1)] += amount;
        for (int k = from(i, j); k >= 1 && k <= k_end; ++k) {
            if (gave(i, j, k) != 0) {
                dropped.cells(i, j, k) = 1;
            }
        }
        from(i, j) = 0;
    }
};

// Goes up every column: a limited cell keeps only what its open volume can hold between the
// bounds accumulated from below, and the rest is carried to the cell above; another cell keeps
// its own amount and takes from the carry what fits. A carry stops at a closed face below,
// at a non-fluid cell above a fluid one, and above the top layer, and is dropped there (noted
// in `sources` when given).
void limit_columns(const Box& b, View<const int, 3> limited, View<const int, 3> fluid,
                   View<const double, 3> vo, View<const double, 3> gz, View<double, 3> lower,
                   View<double, 3> upper, View<double, 3> base, View<double, 2> carry,
                   View<double, 3> retained, CarrySources* sources) {
    const auto [mx, my, mz, ngx, ngy, ngz] = b.blk;
    const int fz = b.fz;
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                lower(i, j, k) = std::min(lower(i, j, k - fz), lower(i, j, k));
                upper(i, j, k) = std::max(upper(i, j, k - fz), upper(i, j, k));

                double own = 0.0;
                if (limited(i, j, k) == 1) {
                    base(i, j, k) = 0.0;
                    own = retained(i, j, k);
                } else {
                    base(i, j, k) = retained(i, j, k);
                }

                const bool passes = !(gz(i, j, k - fz) < open_face_tolerance) &&
                                    !(fluid(i, j, k) < fluid(i, j, k - fz));
                const double entering = passes ? carry(i, j) : 0.0;
                if (sources != nullptr && !passes && carry(i, j) != 0.0) {
                    sources->drop(i, j, k - 1, carry(i, j));
                }
                const double available = own + entering;
                const double room_low = std::min(0.0, lower(i, j, k) * vo(i, j, k) - base(i, j, k));
                const double room_high =
                    std::max(0.0, upper(i, j, k) * vo(i, j, k) - base(i, j, k));
                const double placed = std::max(room_low, std::min(room_high, available));
                retained(i, j, k) = placed;
                carry(i, j) = available - placed;
                if (sources != nullptr) {
                    sources->gave(i, j, k) = own != 0.0 ? 1 : 0;
                    if (carry(i, j) == 0.0) {
                        sources->from(i, j) = 0;
                    } else if (sources->from(i, j) == 0) {
                        sources->from(i, j) = k;
                    }
                }
            }
        }
    }
    if (sources != nullptr) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                if (carry(i, j) != 0.0) {
                    sources->drop(i, j, mz, carry(i, j));
                }
            }
        }
    }
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                retained(i, j, k) += base(i, j, k);
            }
        }
    }
}

} // namespace

void kkk_dist_heat(BlockExtents blk, int mode, int limit, int ncomp, View<const int, 3> iobs,
                   View<const int, 3> igrp, View<const double, 2> xgrd, View<const double, 2> ygrd,
                   View<const double, 2> zgrd, View<const double, 3> gmc,
                   View<const double, 3> gmx0, View<const double, 3> gmy0,
                   View<const double, 3> gmz0, View<const double, 4> swlr, View<double, 4> heat,
                   const std::array<int, 6>& bcdom, const ProcessData& pd,
                   const k3d_module_indcmm::ExchangeBoxes& indcmm, DroppedData* dropped) {
    if (dropped != nullptr) {
        dropped->clear(blk, ncomp);
    }
    // Sources that are zero everywhere stay where they are: every share, bound and carry of
    // a zero source is +0, so each cell (of positive volume) gets +0 back and the ghost layers
    // copy it. Nothing is made or written then.
    if (zeros_on_every_process(pd, {heat.flat()})) {
        return;
    }
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    const Box b{blk, std::min(ngx, 1), std::min(ngy, 1), std::min(ngz, 1)};
    const auto box = blk.extended_box();
    const int ilo = 1 - ngx, ihi = mx + ngx;
    const int jlo = 1 - ngy, jhi = my + ngy;
    const int klo = 1 - ngz, khi = mz + ngz;

    // Push, limit, fluid and face flags over the extended grid.
    Array<int, 3> push(box, 1);
    Array<int, 3> limited(box, 1);
    Array<int, 3> fluid(box, 0);
    Array<int, 3> xflag(box, 0);
    Array<int, 3> yflag(box, 0);
    for (int k = klo; k <= khi; ++k) {
        for (int j = jlo; j <= jhi; ++j) {
            for (int i = ilo; i <= ihi; ++i) {
                if (mode > 0) {
                    limited(i, j, k) = igrp(i, j, k) > 0 ? 1 : 0;
                }
                if (mode == 1) {
                    push(i, j, k) = limited(i, j, k);
                }
                fluid(i, j, k) = iobs(i, j, k) > 0 ? 1 : 0;
                xflag(i, j, k) = gmx0(i, j, k) > 0.0 ? b.fx : 0;
                yflag(i, j, k) = gmy0(i, j, k) > 0.0 ? b.fy : 0;
            }
        }
    }

    // Cell volume and open volume; the ghost cells of the open volume from the domain faces.
    Array<double, 3> vol(box, 1.0);
    Array<double, 3> vo(box, 0.0);
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                const double v = xgrd(i, 3) * ygrd(j, 3) * zgrd(k, 3);
                const double f = fluid(i, j, k) == 1 ? 1.0 : 0.0;
                vol(i, j, k) = v;
                vo(i, j, k) = v * std::min(gmc(i, j, k), f);
            }
        }
    }
    k3d_bcg_scalar(blk, vo.view(), bcdom, pd, indcmm);

    Array<double, 3> retained(box, 0.0);
    Array<double, 4> out(blk.extended_box(n_outgoing), 0.0);
    Array<double, 3> lower(box, 0.0);
    Array<double, 3> upper(box, 0.0);
    Array<double, 3> base(box, 0.0);
    Array<double, 2> carry({Extent{ilo, ihi}, Extent{jlo, jhi}}, 0.0);

    for (int c = 1; c <= ncomp; ++c) {
        retained.fill(0.0);
        out.fill(0.0);
        push_closed_shares(b, c, push.cview(), vol.cview(), vo.cview(), gmx0, gmy0, gmz0, swlr,
                           heat, retained.view(), out.view());
        k3d_bc_symprs6(blk, n_outgoing, out.view(), bcdom, pd, indcmm);
        receive_neighbour_shares(b, out.cview(), retained.view());

        if (limit > 0) {
            lower.fill(0.0);
            upper.fill(0.0);
            side_bounds(b, c, xflag.cview(), yflag.cview(), heat, lower.view(), upper.view());
            base.fill(0.0);
            carry.fill(0.0);
            std::optional<CarrySources> sources;
            if (dropped != nullptr) {
                sources.emplace(CarrySources{
                    Array<int, 2>({Extent{1, mx}, Extent{1, my}}, 0),
                    Array<int, 3>({Extent{1, mx}, Extent{1, my}, Extent{1, mz}}, 0), *dropped, c});
            }
            limit_columns(b, limited.cview(), fluid.cview(), vo.cview(), gmz0, lower.view(),
                          upper.view(), base.view(), carry.view(), retained.view(),
                          sources ? &*sources : nullptr);
        }

        // Back to a source per unit of the full cell volume; the ghost cells get 0 here.
        for (int k = klo; k <= khi; ++k) {
            for (int j = jlo; j <= jhi; ++j) {
                for (int i = ilo; i <= ihi; ++i) {
                    heat(i, j, k, c) = retained(i, j, k) / vol(i, j, k);
                }
            }
        }
    }

    k3d_bcg_scalar(blk, ncomp, heat, bcdom, pd, indcmm);
}

} // namespace ut
