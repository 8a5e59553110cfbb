#include "boundary/k3d_bcr_advflx.hpp"

#include "boundary/base/region_faces.hpp"
#include "common/block_extents.hpp"

#include <algorithm>
#include <array>

namespace ut {

namespace {

// Region face box on the face itself: along d the face index, across it the fluid cells.
struct FaceBox {
    std::array<int, 3> lo;
    std::array<int, 3> hi;
};

FaceBox face_box(const RegionFace& rf) {
    FaceBox box{rf.lo, rf.hi};
    box.lo[rf.dir - 1] = rf.face;
    box.hi[rf.dir - 1] = rf.face;
    return box;
}

// The scalar kernels: at every inflow face of the regions, W(face, slot, c) = F x value(b, c)
// for c = 1..ncomp. slot2_level is the flux level that slice 2 reads.
template <typename RegionValue>
void impose_scalar_inflow(int ngx, int ngy, int ngz, int ncomp, int d, View<const double, 4> Fx,
                          View<const double, 4> Fy, View<const double, 4> Fz, View<double, 5> W,
                          const BoundaryTable& tb, int slot2_level, RegionValue value) {
    if (d < 1 || d > 3) {
        return;
    }
    const std::array<int, 3> ng{ngx, ngy, ngz};
    const View<const double, 4> F = d == 1 ? Fx : (d == 2 ? Fy : Fz);
    // Flux arrays of a single level serve both slices; reading a second level there would
    // run past the array.
    slot2_level = std::min(slot2_level, F.ubound(3));
    for (int b = 1; b <= tb.nbnd; ++b) {
        walk_region_faces(tb, b, d, ng[d - 1], [&](const RegionFace& rf) {
            const int slot = rf.side > 0 ? 2 : 1;
            const int level = slot == 2 ? slot2_level : 1;
            const double sigma = rf.side;
            const FaceBox box = face_box(rf);
            for (int c = 1; c <= ncomp; ++c) {
                const double v = value(b, c);
                for (int k = box.lo[2]; k <= box.hi[2]; ++k) {
                    for (int j = box.lo[1]; j <= box.hi[1]; ++j) {
                        for (int i = box.lo[0]; i <= box.hi[0]; ++i) {
                            const double flux = F(i, j, k, level);
                            // Only a flux that carries fluid into the fluid cell is inflow;
                            // a zero flux (a wall) never is.
                            if (flux * sigma > 0.0) {
                                W(i, j, k, slot, c) = flux * v;
                            }
                        }
                    }
                }
            }
        });
    }
}

} // namespace

void RegionEdgeScratch::fit(BlockExtents blk) {
    const auto box = blk.extended_box(2);
    const auto same = [&](const auto& a) {
        for (std::size_t e = 0; e < 4; ++e) {
            if (a.size() == 0 || a.lbound(e) != box[e].lo || a.ubound(e) != box[e].hi) {
                return false;
            }
        }
        return true;
    };
    if (!same(value)) {
        value.resize(box, 0.0);
    }
    if (!same(mark)) {
        mark.resize(box, 0);
    }
}

void k3d_bcr_advflx_t(BlockExtents blk, int, int d, View<const double, 4> Fx,
                      View<const double, 4> Fy, View<const double, 4> Fz, View<double, 5> W,
                      const BoundaryTable& tb) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    impose_scalar_inflow(ngx, ngy, ngz, 1, d, Fx, Fy, Fz, W, tb, 2,
                         [&tb](int b, int) { return tb.tbnd(b); });
}

void k3d_bcr_advflx_y(BlockExtents blk, int ncomp, int d, View<const double, 4> Fx,
                      View<const double, 4> Fy, View<const double, 4> Fz, View<double, 5> W,
                      const BoundaryTable& tb) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    impose_scalar_inflow(ngx, ngy, ngz, ncomp, d, Fx, Fy, Fz, W, tb, 1,
                         [&tb](int b, int c) { return tb.ysbnd(c, b); });
}

void k3d_bcr_advflx_ke(BlockExtents blk, int, int d, View<const double, 4> Fx,
                       View<const double, 4> Fy, View<const double, 4> Fz, View<double, 5> W,
                       const BoundaryTable& tb) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    impose_scalar_inflow(ngx, ngy, ngz, 2, d, Fx, Fy, Fz, W, tb, 1,
                         [&tb](int b, int c) { return tb.akbnd(c, b); });
}

void k3d_bcr_advflx_v(BlockExtents blk, int c, int d, View<const double, 4> F, View<double, 5> W,
                      const BoundaryTable& tb, RegionEdgeScratch& scratch) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    // The transport of the normal component in its own direction lies at cell centres, where
    // no region face is.
    if (c == d || c < 1 || c > 3 || d < 1 || d > 3) {
        return;
    }
    const std::array<int, 3> ng{ngx, ngy, ngz};
    const std::array<int, 3> m{mx, my, mz};
    // Without ghost cells along d there are no region faces; along c a single cell has no
    // edge inside the grid (its upper edge would read a cell beyond the field).
    if (ng[d - 1] <= 0 || ng[c - 1] <= 0) {
        return;
    }
    // The marks hold 0 on entry: they are created so, and every call sets the marks of the
    // region faces back to 0 before it returns.
    scratch.fit(blk);
    View<double, 4> V = scratch.value.view();
    View<unsigned char, 4> M = scratch.mark.view();

    // Sets the value vb(b) and the mark 1 on the faces of the regions that impose a
    // tangential velocity, or with `reset` the mark 0 (a value is read only on a marked face).
    const auto mark_region_faces = [&](bool reset) {
        for (int b = 1; b <= tb.nbnd; ++b) {
            const int ip = tb.kndbnd(1, b);
            const int iv = tb.kndbnd(2, b);
            // A region closed to the pressure correction imposes its tangential velocity only
            // as a no-slip wall (iv 1) or an extrapolated face with fixed tangential velocity
            // (iv 4).
            if (ip == 2 && iv != 1 && iv != 4) {
                continue;
            }
            const double vb = tb.vbnd(c, b);
            const unsigned char mark = reset ? 0 : 1;
            walk_region_faces(tb, b, d, ng[d - 1], [&](const RegionFace& rf) {
                const int slot = rf.side > 0 ? 2 : 1;
                const FaceBox box = face_box(rf);
                for (int k = box.lo[2]; k <= box.hi[2]; ++k) {
                    for (int j = box.lo[1]; j <= box.hi[1]; ++j) {
                        for (int i = box.lo[0]; i <= box.hi[0]; ++i) {
                            if (!reset) {
                                V(i, j, k, slot) = vb;
                            }
                            M(i, j, k, slot) = mark;
                        }
                    }
                }
            });
        }
    };
    mark_region_faces(false);

    // Edge positions: along c the faces 1..m_c, along d the faces 0..m_d, along the third
    // direction its cells.
    std::array<int, 3> lo{1, 1, 1};
    std::array<int, 3> hi{mx, my, mz};
    lo[d - 1] = 0;
    hi[d - 1] = m[d - 1];
    std::array<int, 3> step{0, 0, 0};
    step[c - 1] = 1;
    for (int slot = 1; slot <= 2; ++slot) {
        const double sigma = slot == 1 ? -1.0 : 1.0;
        for (int k = lo[2]; k <= hi[2]; ++k) {
            for (int j = lo[1]; j <= hi[1]; ++j) {
                for (int i = lo[0]; i <= hi[0]; ++i) {
                    const int ib = i + step[0];
                    const int jb = j + step[1];
                    const int kb = k + step[2];
                    if (M(i, j, k, slot) == 0 || M(ib, jb, kb, slot) == 0) {
                        continue; // the edge is not between two region faces
                    }
                    // Both marks are 1: the mark-weighted mean of the two region velocities.
                    const double ma = 1.0;
                    const double mb = 1.0;
                    const double flux = F(i, j, k, 1);
                    if (flux * sigma > 0.0) {
                        W(i, j, k, slot, 1) =
                            flux * (ma * V(i, j, k, slot) + mb * V(ib, jb, kb, slot)) / (ma + mb);
                    }
                }
            }
        }
    }
    mark_region_faces(true);
}

void k3d_bcr_zero_flux(BlockExtents blk, int ncomp, int d, View<double, 4> G,
                       const BoundaryTable& tb) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    if (ncomp < 1 || d < 1 || d > 3) {
        return;
    }
    for (int b = 1; b <= tb.nbnd; ++b) {
        std::array<int, 3> lo{};
        std::array<int, 3> hi{};
        bool open_across = true;
        for (int e = 1; e <= 3; ++e) {
            lo[e - 1] = region_lower(tb, b, e) + 1;
            hi[e - 1] = region_upper(tb, b, e);
            if (e != d && !(region_lower(tb, b, e) < region_upper(tb, b, e))) {
                open_across = false;
            }
        }
        if (!open_across) {
            continue;
        }
        for (const int f : {region_lower(tb, b, d), region_upper(tb, b, d)}) {
            lo[d - 1] = f;
            hi[d - 1] = f;
            for (int c = 1; c <= ncomp; ++c) {
                for (int k = lo[2]; k <= hi[2]; ++k) {
                    for (int j = lo[1]; j <= hi[1]; ++j) {
                        for (int i = lo[0]; i <= hi[0]; ++i) {
                            G(i, j, k, c) = 0.0;
                        }
                    }
                }
            }
        }
    }
    if (d == 2 && tb.periodic_y()) {
        for (int c = 1; c <= ncomp; ++c) {
            for (int k = 1; k <= mz; ++k) {
                for (int i = 1; i <= mx; ++i) {
                    G(i, -1, k, c) = G(i, my - 1, k, c);
                    G(i, my + 1, k, c) = G(i, 1, k, c);
                }
            }
        }
    }
}

} // namespace ut
