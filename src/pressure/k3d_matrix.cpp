#include "pressure/k3d_matrix.hpp"

#include "boundary/k3d_bcr_fixprs.hpp"
#include "common/block_extents.hpp"
#include "common/edit_format.hpp"
#include "common/fill_outside.hpp"
#include "common/listout.hpp"
#include "common/stop.hpp"
#include "common/units.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

namespace ut {

void MatrixWork::create(int mx, int my, int mz, int nprocs) {
    const std::array<Extent, 3> box{Extent{0, mx + 1}, Extent{0, my + 1}, Extent{0, mz + 1}};
    cfx.resize(box, 0.0);
    cfy.resize(box, 0.0);
    cfz.resize(box, 0.0);
    nfixf.resize({Extent{1, mx}, Extent{1, my}, Extent{1, mz}}, 0);
    mark.resize({Extent{0, mx + 1}, Extent{0, my + 1}, Extent{0, mz + 1}, Extent{1, 3}}, 0);
    candidates.assign(static_cast<std::size_t>(std::max(nprocs, 1)), 0.0);
}

namespace {

// Face coefficients of the pressure-correction equation: area x open-area fraction x momentum
// factor / centre distance, with the distance term replaced at symmetric domain faces (0, no
// flux) and on the faces of boundary regions (0 where the region closes the face, the inverse
// half-width of the adjacent cell where it fixes the correction). A direction without ghost
// layers (one cell) contributes nothing: its coefficients are 0 on the whole box, and neither
// its grid distances nor its fractions are read. Fills work.cfx, cfy, cfz and work.nfixf.
void face_coefficients(BlockExtents blk, View<const double, 2> xgrd, View<const double, 2> ygrd,
                       View<const double, 2> zgrd, View<const double, 4> dqdt, MatrixWork& work,
                       const MatrixInputs& in) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    const View<double, 3> cfx = work.cfx.view();
    const View<double, 3> cfy = work.cfy.view();
    const View<double, 3> cfz = work.cfz.view();
    const BoundaryTable& bnd = in.bnd;

    // Inverse centre distances.
    if (ngx >= 1) {
        for (int k = 1; k <= mz; ++k) {
            for (int j = 1; j <= my; ++j) {
                for (int i = 0; i <= mx; ++i) {
                    cfx(i, j, k) = 1.0 / xgrd(i, 4);
                }
            }
        }
    }
    if (ngy >= 1) {
        for (int k = 1; k <= mz; ++k) {
            for (int j = 0; j <= my; ++j) {
                for (int i = 1; i <= mx; ++i) {
                    cfy(i, j, k) = 1.0 / ygrd(j, 4);
                }
            }
        }
    }
    if (ngz >= 1) {
        for (int k = 0; k <= mz; ++k) {
            for (int j = 1; j <= my; ++j) {
                for (int i = 1; i <= mx; ++i) {
                    cfz(i, j, k) = 1.0 / zgrd(k, 4);
                }
            }
        }
    }

    // Symmetric domain faces carry no correction flux.
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            if (bnd.iminbc() == 2) {
                cfx(0, j, k) = 0.0;
            }
            if (bnd.imaxbc() == 2) {
                cfx(mx, j, k) = 0.0;
            }
        }
    }
    for (int k = 1; k <= mz; ++k) {
        for (int i = 1; i <= mx; ++i) {
            if (bnd.jminbc() == 2) {
                cfy(i, 0, k) = 0.0;
            }
            if (bnd.jmaxbc() == 2) {
                cfy(i, my, k) = 0.0;
            }
        }
    }
    for (int j = 1; j <= my; ++j) {
        for (int i = 1; i <= mx; ++i) {
            if (bnd.kminbc() == 2) {
                cfz(i, j, 0) = 0.0;
            }
            if (bnd.kmaxbc() == 2) {
                cfz(i, j, mz) = 0.0;
            }
        }
    }

    // Faces of the boundary regions.
    k3d_bcr_prsmat(blk, xgrd, ygrd, zgrd, cfx, cfy, cfz, work.nfixf.view(), work.mark.view(), bnd);

    // Areas, open-area fractions and momentum factors.
    if (ngx >= 1) {
        for (int k = 1; k <= mz; ++k) {
            for (int j = 1; j <= my; ++j) {
                for (int i = 0; i <= mx; ++i) {
                    cfx(i, j, k) =
                        cfx(i, j, k) * ygrd(j, 3) * zgrd(k, 3) * in.gmx(i, j, k) * dqdt(i, j, k, 1);
                }
            }
        }
    } else {
        work.cfx.fill(0.0);
    }
    if (ngy >= 1) {
        for (int k = 1; k <= mz; ++k) {
            for (int j = 0; j <= my; ++j) {
                for (int i = 1; i <= mx; ++i) {
                    cfy(i, j, k) =
                        cfy(i, j, k) * xgrd(i, 3) * zgrd(k, 3) * in.gmy(i, j, k) * dqdt(i, j, k, 2);
                }
            }
        }
    } else {
        work.cfy.fill(0.0);
    }
    if (ngz >= 1) {
        for (int k = 0; k <= mz; ++k) {
            for (int j = 1; j <= my; ++j) {
                for (int i = 1; i <= mx; ++i) {
                    cfz(i, j, k) =
                        cfz(i, j, k) * xgrd(i, 3) * ygrd(j, 3) * in.gmz(i, j, k) * dqdt(i, j, k, 3);
                }
            }
        }
    } else {
        work.cfz.fill(0.0);
    }
}

// Every interior cell: diagonal = sum of its six face coefficients (a face cut by a plate or a
// region keeps its coefficient in the diagonal), link to a lower neighbour = minus the
// coefficient of the face between them times the slit flag of that face. `set_row(i, j, k,
// diag, lx, ly, lz)` stores the row. In a direction without ghost layers the slit flags of the
// lower domain face do not exist (the extended grid has no index 0 there); its coefficients
// are 0, so the link is 0 without reading them.
template <typename SetRow>
void interior_rows(BlockExtents blk, const MatrixWork& work, const MatrixInputs& in,
                   SetRow&& set_row) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    const View<const double, 3> cfx = work.cfx.cview();
    const View<const double, 3> cfy = work.cfy.cview();
    const View<const double, 3> cfz = work.cfz.cview();
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                const double diag = cfx(i - 1, j, k) + cfx(i, j, k) + cfy(i, j - 1, k) +
                                    cfy(i, j, k) + cfz(i, j, k - 1) + cfz(i, j, k);
                const double lx = ngx >= 1 ? -cfx(i - 1, j, k) * in.islt(i - 1, j, k) : 0.0;
                const double ly = ngy >= 1 ? -cfy(i, j - 1, k) * in.jslt(i, j - 1, k) : 0.0;
                const double lz = ngz >= 1 ? -cfz(i, j, k - 1) * in.kslt(i, j, k - 1) : 0.0;
                set_row(i, j, k, diag, lx, ly, lz);
            }
        }
    }
}

// One row of cells along i of the interior rows (see interior_rows): the face coefficients
// below (lo) and above each cell per direction, the slit flags of the lower faces of the
// directions with ghost layers, and the five planes of the rows, which share no storage with
// the inputs.
struct MatrixRow {
    const double *cx_lo, *cx, *cy_lo, *cy, *cz_lo, *cz;
    const int *sx, *sy, *sz;
    double *diag, *lx, *ly, *lz, *lp;
};

template <bool X, bool Y, bool Z> void matrix_row(int n, const MatrixRow& row) {
    const MatrixRow q = row;
    double* __restrict diag = q.diag;
    double* __restrict lx = q.lx;
    double* __restrict ly = q.ly;
    double* __restrict lz = q.lz;
    double* __restrict lp = q.lp;
    for (int i = 0; i < n; ++i) {
        diag[i] = q.cx_lo[i] + q.cx[i] + q.cy_lo[i] + q.cy[i] + q.cz_lo[i] + q.cz[i];
        lx[i] = X ? -q.cx_lo[i] * q.sx[i] : 0.0;
        ly[i] = Y ? -q.cy_lo[i] * q.sy[i] : 0.0;
        lz[i] = Z ? -q.cz_lo[i] * q.sz[i] : 0.0;
        lp[i] = 0.0;
    }
}

using MatrixRowKernel = void (*)(int, const MatrixRow&);

// The row kernel of the directions with ghost layers.
MatrixRowKernel with_links(bool x, bool y, bool z) {
    constexpr MatrixRowKernel kernels[8] = {
        matrix_row<false, false, false>, matrix_row<false, false, true>,
        matrix_row<false, true, false>,  matrix_row<false, true, true>,
        matrix_row<true, false, false>,  matrix_row<true, false, true>,
        matrix_row<true, true, false>,   matrix_row<true, true, true>};
    return kernels[(x ? 4 : 0) + (y ? 2 : 0) + (z ? 1 : 0)];
}

} // namespace

void k3d_matrix(BlockExtents blk, int& ipfix, View<const int, 3> iobs, View<const double, 2> xgrd,
                View<const double, 2> ygrd, View<const double, 2> zgrd, View<const double, 4> dqdt,
                View<double, 4> aprs, MatrixWork& work, const MatrixInputs& in) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    face_coefficients(blk, xgrd, ygrd, zgrd, dqdt, work, in);
    const View<const double, 3> cfx = work.cfx.cview();
    const View<const double, 3> cfy = work.cfy.cview();
    const View<const double, 3> cfz = work.cfz.cview();

    const View<double, 3> diag = component(aprs, 1);
    const View<double, 3> linkx = component(aprs, 2);
    const View<double, 3> linky = component(aprs, 3);
    const View<double, 3> linkz = component(aprs, 4);
    const View<double, 3> linkp = component(aprs, 5);

    // Every row outside the interior is an identity row; every plane of each interior row is
    // written by the assembly below.
    const std::array<int, 3> first{1, 1, 1};
    const std::array<int, 3> last{mx, my, mz};
    fill_outside(diag, first, last, 1.0);
    for (const View<double, 3>& link : {linkx, linky, linkz, linkp}) {
        fill_outside(link, first, last, 0.0);
    }

    // The interior rows as interior_rows forms them, a row of cells along i at a time.
    const auto row_kernel = with_links(ngx >= 1, ngy >= 1, ngz >= 1);
    for (int k = 1; k <= mz && mx >= 1; ++k) {
        for (int j = 1; j <= my; ++j) {
            const MatrixRow row{cfx.ptr(0, j, k),
                                cfx.ptr(1, j, k),
                                cfy.ptr(1, j - 1, k),
                                cfy.ptr(1, j, k),
                                cfz.ptr(1, j, k - 1),
                                cfz.ptr(1, j, k),
                                ngx >= 1 ? in.islt.ptr(0, j, k) : nullptr,
                                ngy >= 1 ? in.jslt.ptr(1, j - 1, k) : nullptr,
                                ngz >= 1 ? in.kslt.ptr(1, j, k - 1) : nullptr,
                                diag.ptr(1, j, k),
                                linkx.ptr(1, j, k),
                                linky.ptr(1, j, k),
                                linkz.ptr(1, j, k),
                                linkp.ptr(1, j, k)};
            row_kernel(mx, row);
        }
    }

    // Links of the upper ghost layer, through which the solver's halo exchange couples the
    // neighbouring process; these rows keep the diagonal 1. With periodic y the rows j = my+1
    // carry no link: the wrap-around link below couples the two sides directly.
    const bool periodic_y = in.bnd.periodic_y();
    if (ngx >= 1) {
        for (int k = 1; k <= mz; ++k) {
            for (int j = 1; j <= my; ++j) {
                linkx(mx + 1, j, k) = -cfx(mx, j, k) * in.islt(mx, j, k);
            }
        }
    }
    if (ngy >= 1 && !periodic_y) {
        for (int k = 1; k <= mz; ++k) {
            for (int i = 1; i <= mx; ++i) {
                linky(i, my + 1, k) = -cfy(i, my, k) * in.jslt(i, my, k);
            }
        }
    }
    if (ngz >= 1) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                linkz(i, j, mz + 1) = -cfz(i, j, mz) * in.kslt(i, j, mz);
            }
        }
    }

    // Periodic y: the link of cell (i,1,k) across the lower domain face is stored at its
    // partner (i,my,k), the higher row.
    if (periodic_y) {
        for (int k = 1; k <= mz; ++k) {
            for (int i = 1; i <= mx; ++i) {
                linkp(i, my, k) = linky(i, 1, k);
                linky(i, 1, k) = 0.0;
            }
        }
    }

    // Closed domain: no fluid cell on any process touches a pressure-fixing face.
    std::int32_t closed = 1;
    for (int k = 1; k <= mz && closed == 1; ++k) {
        for (int j = 1; j <= my && closed == 1; ++j) {
            for (int i = 1; i <= mx; ++i) {
                if (iobs(i, j, k) >= 1 && work.nfixf(i, j, k) >= 1) {
                    closed = 0;
                    break;
                }
            }
        }
    }
    k3d_m_mini(in.pd, std::span<std::int32_t>(&closed, 1));
    ipfix = closed;

    if (ipfix > 0) {
        // Local candidate: the first fluid cell of largest volume in k, j, i order.
        double best = -1.0;
        int bi = 0;
        int bj = 0;
        int bk = 0;
        for (int k = 1; k <= mz; ++k) {
            for (int j = 1; j <= my; ++j) {
                for (int i = 1; i <= mx; ++i) {
                    if (iobs(i, j, k) < 1) {
                        continue;
                    }
                    const double vol = xgrd(i, 3) * ygrd(j, 3) * zgrd(k, 3);
                    if (vol > best) {
                        best = vol;
                        bi = i;
                        bj = j;
                        bk = k;
                    }
                }
            }
        }
        // Owner: the largest candidate, the lowest process number on equal values.
        const int nprocs = std::max(in.pd.nprocs, 1);
        if (static_cast<int>(work.candidates.size()) < nprocs) {
            work.candidates.assign(static_cast<std::size_t>(nprocs), 0.0);
        }
        k3d_m_gathr(in.pd, 1, 1, std::span<const double>(&best, 1),
                    std::span<double>(work.candidates.data(), static_cast<std::size_t>(nprocs)));
        int owner = 0;
        for (int p = 1; p < nprocs; ++p) {
            if (work.candidates[static_cast<std::size_t>(p)] >
                work.candidates[static_cast<std::size_t>(owner)]) {
                owner = p;
            }
        }
        if (!(work.candidates[static_cast<std::size_t>(owner)] > 0.0)) {
            // No fluid cell anywhere in a closed domain: there is no cell to fix.
            list_write(unit_stdout, "### program error -1- (k3d_matrix)");
            stop_code(999);
        }
        ipfix = -1;
        if (owner == in.pd.myrank) {
            ipfix = ((bk - 1) * my + bj - 1) * mx + bi;
            write_text(in.iunlog,
                       format_line("(A34,4I12)", {"pressure fix point ; (i,j,k)=", bi, bj, bk}));
            // The fix point holds p' = 0: an identity row, and no link to it in the rows of
            // its upper neighbours either (each link is stored once, at the upper row, and
            // acts on both). Its neighbours keep the coefficient of the face in their
            // diagonals and see a zero correction beyond it. Pinned on one side only, the
            // links left at the upper neighbours would turn the fix row into a row of its
            // own that no longer holds p' = 0: the matrix would not be symmetric, would be
            // singular or indefinite for some steps, and the solution would carry a uniform
            // offset.
            diag(bi, bj, bk) = 1.0;
            linkx(bi, bj, bk) = 0.0;
            linky(bi, bj, bk) = 0.0;
            linkz(bi, bj, bk) = 0.0;
            linkp(bi, bj, bk) = 0.0;
            linkx(bi + 1, bj, bk) = 0.0;
            linky(bi, bj + 1, bk) = 0.0;
            linkz(bi, bj, bk + 1) = 0.0;
            if (periodic_y && bj == 1) {
                linkp(bi, my, bk) = 0.0; // the wrap-around link, stored at the partner
            }
        }
    }

    // Non-fluid cells: identity rows.
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                if (iobs(i, j, k) < 1) {
                    diag(i, j, k) = 1.0;
                    linkx(i, j, k) = 0.0;
                    linky(i, j, k) = 0.0;
                    linkz(i, j, k) = 0.0;
                    linkp(i, j, k) = 0.0;
                }
            }
        }
    }
}

void k3d_matrix_amg(BlockExtents blk, int& ipfix, View<const int, 3> iobs,
                    View<const double, 2> xgrd, View<const double, 2> ygrd,
                    View<const double, 2> zgrd, View<const double, 4> dqdt, View<double, 1> diag,
                    View<double, 1> links, int ipt1, int ipt3_1, MatrixWork& work,
                    const MatrixInputs& in) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    face_coefficients(blk, xgrd, ygrd, zgrd, dqdt, work, in);
    const View<const double, 3> cfx = work.cfx.cview();
    const View<const double, 3> cfy = work.cfy.cview();
    const View<const double, 3> cfz = work.cfz.cview();

    // Offset of flow cell (i,j,k) in the level-1 box (0:mx+1, 0:my+1, 0:mz+1).
    const int nx1 = mx + 2;
    const int ny1 = my + 2;
    const auto offset = [nx1, ny1](int i, int j, int k) { return i + nx1 * (j + ny1 * k); };
    const int cells = nx1 * ny1 * (mz + 2);

    // The level-1 box starts empty, ghost cells included.
    for (int o = 0; o < cells; ++o) {
        diag(ipt1 + o) = 0.0;
    }
    for (int o = 0; o < 3 * cells; ++o) {
        links(ipt3_1 + o) = 0.0;
    }

    interior_rows(blk, work, in,
                  [&](int i, int j, int k, double d, double lx, double ly, double lz) {
                      const int o = offset(i, j, k);
                      diag(ipt1 + o) = d;
                      links(ipt3_1 + 3 * o) = lx;
                      links(ipt3_1 + 3 * o + 1) = ly;
                      links(ipt3_1 + 3 * o + 2) = lz;
                  });

    // Links of the upper ghost layer (the diagonal of these cells stays 0). The periodic y
    // boundary is not wrapped in this storage.
    if (ngx >= 1) {
        for (int k = 1; k <= mz; ++k) {
            for (int j = 1; j <= my; ++j) {
                links(ipt3_1 + 3 * offset(mx + 1, j, k)) = -cfx(mx, j, k) * in.islt(mx, j, k);
            }
        }
    }
    if (ngy >= 1) {
        for (int k = 1; k <= mz; ++k) {
            for (int i = 1; i <= mx; ++i) {
                links(ipt3_1 + 3 * offset(i, my + 1, k) + 1) = -cfy(i, my, k) * in.jslt(i, my, k);
            }
        }
    }
    if (ngz >= 1) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                links(ipt3_1 + 3 * offset(i, j, mz + 1) + 2) = -cfz(i, j, mz) * in.kslt(i, j, mz);
            }
        }
    }

    ipfix = 0;

    // Non-fluid cells: empty rows.
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                if (iobs(i, j, k) < 1) {
                    const int o = offset(i, j, k);
                    diag(ipt1 + o) = 0.0;
                    links(ipt3_1 + 3 * o) = 0.0;
                    links(ipt3_1 + 3 * o + 1) = 0.0;
                    links(ipt3_1 + 3 * o + 2) = 0.0;
                }
            }
        }
    }
}

void kkk_amg_veldmp(BlockExtents blk, View<const int, 3> iobs, View<const double, 2> xgrd,
                    View<const double, 2> ygrd, View<const double, 2> zgrd,
                    View<const double, 3> gmc, double veldmp, double dtlim22, View<double, 1> diag,
                    int ipt1) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    (void)ngx;
    (void)ngy;
    (void)ngz;
    if (mz < 1) {
        return;
    }
    const double f = 1.0 / (veldmp * veldmp * dtlim22);
    const int nx1 = mx + 2;
    const int ny1 = my + 2;
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                if (iobs(i, j, k) > 0) {
                    diag(ipt1 + i + nx1 * (j + ny1 * k)) +=
                        ygrd(j, 3) * xgrd(i, 3) * zgrd(k, 3) * gmc(i, j, k) * f;
                }
            }
        }
    }
}

} // namespace ut
