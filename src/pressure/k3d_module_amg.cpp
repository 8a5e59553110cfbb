#include "pressure/k3d_module_amg.hpp"

#include "common/block_extents.hpp"
#include "common/listin.hpp"
#include "common/listout.hpp"
#include "common/stop.hpp"
#include "common/units.hpp"
#include "pressure/k3d_list_hypln.hpp"

#include <algorithm>
#include <cstdint>
#include <span>

namespace ut::k3d_module_amg {

void k3d_amg_input(int iun, int iunlog, AmgData& amg) {
    Unit& src = io().at(iun);
    // A line without its first value leaves the switch as it stands.
    int iamg_read = amg.iamg ? 1 : 0;
    {
        ListInput in(src, OnError::report);
        in >> iamg_read >> amg.dumpp >> amg.veldmp;
        in.finish();
        if (in.iostat() < 0) {
            // No control line: the switch and the values stay as they are, nothing is echoed.
            return;
        }
        if (in.iostat() > 0) {
            in.stop_with_report();
        }
    }
    if (iamg_read <= 0) {
        amg.iamg = false;
    }
    // std::max with the bound first also turns a value that is not a number into the bound.
    amg.dumpp = std::max(0.0, amg.dumpp);
    amg.veldmp = std::max(1.0e-20, amg.veldmp);
    list_write(iunlog, "iamg,dumpp,veldmp=", iamg_read, amg.dumpp, amg.veldmp);
}

namespace {

// Size of the next coarser level from a level size n (boundary layers included): the interior
// count halves, rounded up; a direction of one cell stays at one cell.
int coarser_size(int n) {
    return n % 2 == 0 ? (n - 2) / 2 + 2 : (n - 3) / 2 + 3;
}

// Fine index of the first fine cell under coarse index ic, and the step to the second one.
struct CoarseMap {
    bool coarsened;
    int map(int ic) const { return coarsened ? 2 * ic - 2 : ic; }
    int step() const { return coarsened ? 1 : 0; }
};

// The part of a one-value-per-cell array that holds level l, indexed from 1.
View<int, 1> level_part(Array<int, 1>& a, int start, int count) {
    return View<int, 1>(a.data() + (start - a.lbound(0)),
                        detail::Layout<1>::make({Extent{1, count}}));
}

} // namespace

void k3d_amg_setup(int iunmsg, int mx, int my, int mz, AmgData& amg, const ProcessData& pd,
                   const k3d_module_indcmm::ExchangeBoxes& indcmm, int& ierr) {
    ierr = 0;

    // All blocks must have the same size.
    std::array<std::int32_t, 3> nmin{mx, my, mz};
    std::array<std::int32_t, 3> nmax{mx, my, mz};
    k3d_m_mini(pd, nmin);
    k3d_m_maxi(pd, nmax);
    if (nmin[0] < nmax[0] || nmin[1] < nmax[1] || nmin[2] < nmax[2]) {
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "all domains must have the same size");
        list_write(iunmsg, "minimum mx,my,mz =", nmin[0], nmin[1], nmin[2]);
        list_write(iunmsg, "maximum mx,my,mz =", nmax[0], nmax[1], nmax[2]);
        list_write(iunmsg, "(k3d_module_amg)(k3d_amg_setup)");
        ierr = 1;
        return;
    }

    // Neighbouring domain beyond each face, from the receive boxes of the ghost-layer
    // exchange. A box beyond several faces (edge or corner) counts at the last face whose test
    // holds: z before y before x.
    amg.amg_nbr.fill(-1);
    std::array<int, 6> count{};
    for (int b = 1; b <= indcmm.nrbox; ++b) {
        const int p = indcmm.irbox(0, b);
        const int i1 = indcmm.irbox(1, b);
        const int i2 = indcmm.irbox(2, b);
        const int j1 = indcmm.irbox(3, b);
        const int j2 = indcmm.irbox(4, b);
        const int k1 = indcmm.irbox(5, b);
        const int k2 = indcmm.irbox(6, b);
        int face = 0;
        if (i1 > mx) {
            face = 2;
        }
        if (i2 < 1) {
            face = 1;
        }
        if (j1 > my) {
            face = 4;
        }
        if (j2 < 1) {
            face = 3;
        }
        if (k1 > mz) {
            face = 6;
        }
        if (k2 < 1) {
            face = 5;
        }
        // A box that lies beyond no face of the block (inside it) names no neighbour of a
        // face; it is passed over rather than stored under a face it does not belong to.
        if (face == 0) {
            continue;
        }
        ++count[static_cast<std::size_t>(face - 1)];
        amg.amg_nbr[static_cast<std::size_t>(face - 1)] = p;
    }
    if (*std::max_element(count.begin(), count.end()) > 1) {
        list_write(unit_stdout, "### program error -1- ", "(k3d_module_amg)(k3d_amg_setup)");
        stop_code(9999);
    }

    // Level sizes: coarsen until at least two of the three sizes are below 6.
    amg.amg_nx.fill(0);
    amg.amg_ny.fill(0);
    amg.amg_nz.fill(0);
    amg.amg_nx[0] = mx + 2;
    amg.amg_ny[0] = my + 2;
    amg.amg_nz[0] = mz + 2;
    amg.amg_nlev = 15;
    for (int l = 2; l <= 15; ++l) {
        const std::size_t e = static_cast<std::size_t>(l - 1);
        amg.amg_nx[e] = coarser_size(amg.amg_nx[e - 1]);
        amg.amg_ny[e] = coarser_size(amg.amg_ny[e - 1]);
        amg.amg_nz[e] = coarser_size(amg.amg_nz[e - 1]);
        const int small =
            (amg.amg_nx[e] < 6 ? 1 : 0) + (amg.amg_ny[e] < 6 ? 1 : 0) + (amg.amg_nz[e] < 6 ? 1 : 0);
        if (small >= 2) {
            amg.amg_nlev = l;
            break;
        }
    }

    // Start positions of the levels.
    amg.amg_ipt.fill(0);
    amg.amg_ipt3.fill(0);
    amg.amg_ipt[0] = 1;
    amg.amg_ipt3[0] = 1;
    for (int l = 1; l <= amg.amg_nlev; ++l) {
        const std::size_t e = static_cast<std::size_t>(l - 1);
        const int c = amg.amg_nx[e] * amg.amg_ny[e] * amg.amg_nz[e];
        amg.amg_ipt[e + 1] = amg.amg_ipt[e] + c;
        amg.amg_ipt3[e + 1] = amg.amg_ipt3[e] + 3 * c;
    }
    amg.amg_npt = amg.amg_ipt[static_cast<std::size_t>(amg.amg_nlev)];
    amg.amg_npt3 = amg.amg_ipt3[static_cast<std::size_t>(amg.amg_nlev)];
}

void k3d_amg_index(BlockExtents blk, View<const int, 3> iobs, AmgData& amg) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    (void)ngx;
    (void)ngy;
    (void)ngz;
    if (!amg.iamg) {
        return;
    }
    const int nlev = amg.amg_nlev;
    const auto lev = [](int l) { return static_cast<std::size_t>(l - 1); };

    // Finest level: the fluid cells of the block are active.
    amg.amg_index.resize({Extent{1, amg.amg_npt}}, -1);
    {
        const int nx1 = amg.amg_nx[0];
        const int ny1 = amg.amg_ny[0];
        const int start = amg.amg_ipt[0];
        for (int k = 1; k <= mz; ++k) {
            for (int j = 1; j <= my; ++j) {
                for (int i = 1; i <= mx; ++i) {
                    if (iobs(i, j, k) > 0) {
                        amg.amg_index(start + i + nx1 * (j + ny1 * k)) = 1;
                    }
                }
            }
        }
    }

    // Coarser levels: active where any covered finer cell is.
    for (int l = 2; l <= nlev; ++l) {
        const std::size_t f = lev(l - 1);
        const std::size_t c = lev(l);
        const int nfine = amg.amg_nx[f] * amg.amg_ny[f] * amg.amg_nz[f];
        const int ncoarse = amg.amg_nx[c] * amg.amg_ny[c] * amg.amg_nz[c];
        const View<int, 1> fine = level_part(amg.amg_index, amg.amg_ipt[f], nfine);
        const View<int, 1> coarse = level_part(amg.amg_index, amg.amg_ipt[c], ncoarse);
        k3d_amg_order(amg.amg_nx[f], amg.amg_ny[f], amg.amg_nz[f], amg.amg_nx[c], amg.amg_ny[c],
                      amg.amg_nz[c], fine, coarse);
    }

    // Hyperplane lists of the active cells of every level.
    amg.amg_ipthp.fill(0);
    amg.amg_ipthp[0] = 1;
    for (int l = 1; l <= nlev; ++l) {
        const std::size_t e = lev(l);
        amg.amg_ipthp[e + 1] = amg.amg_ipthp[e] + amg.amg_nx[e] + amg.amg_ny[e] + amg.amg_nz[e] - 6;
    }
    amg.amg_icelhp.resize({Extent{1, amg.amg_npt}}, 1);
    amg.amg_lhypln.resize({Extent{1, amg.amg_ipthp[static_cast<std::size_t>(nlev)]}}, 1);
    for (int l = 1; l <= nlev; ++l) {
        const std::size_t e = lev(l);
        const int nxl = amg.amg_nx[e];
        const int nyl = amg.amg_ny[e];
        const int nzl = amg.amg_nz[e];
        const int nx = nxl - 2;
        const int ny = nyl - 2;
        const int nz = nzl - 2;
        const int mhp = std::min({nx * ny, ny * nz, nz * nx});
        const View<const int, 3> flags(
            amg.amg_index.data() + (amg.amg_ipt[e] - 1),
            detail::Layout<3>::make({Extent{0, nx + 1}, Extent{0, ny + 1}, Extent{0, nz + 1}}));
        const View<int, 1> cells = level_part(amg.amg_icelhp, amg.amg_ipt[e], nx * ny * nz);
        const View<int, 1> planes = level_part(amg.amg_lhypln, amg.amg_ipthp[e], nx + ny + nz);
        k3d_list_hypln(BlockExtents{nx, ny, nz, 1, 1, 1}, mhp, flags, cells, planes);
        // Cell numbers of the interior box -> positions within the level's box.
        const int shift = nxl * (nyl + 1) + 1;
        for (int p = amg.amg_ipt[e]; p <= amg.amg_ipt[e + 1] - 1; ++p) {
            amg.amg_icelhp(p) += shift;
        }
    }
}

void k3d_amg_order(int nxf, int nyf, int nzf, int nxc, int nyc, int nzc, View<const int, 1> fine,
                   View<int, 1> coarse) {
    const CoarseMap map_x{nxc < nxf};
    const CoarseMap map_y{nyc < nyf};
    const CoarseMap map_z{nzc < nzf};
    const auto fine_at = [&](int i, int j, int k) {
        return fine(i + nxf * ((j - 1) + nyf * (k - 1)));
    };
    for (int kc = 2; kc <= nzc - 1; ++kc) {
        for (int jc = 2; jc <= nyc - 1; ++jc) {
            for (int ic = 2; ic <= nxc - 1; ++ic) {
                int flag = fine_at(map_x.map(ic), map_y.map(jc), map_z.map(kc));
                for (int c = 0; c <= 1; ++c) {
                    for (int b = 0; b <= 1; ++b) {
                        for (int a = 0; a <= 1; ++a) {
                            flag = std::max(flag, fine_at(map_x.map(ic) + a * map_x.step(),
                                                          map_y.map(jc) + b * map_y.step(),
                                                          map_z.map(kc) + c * map_z.step()));
                        }
                    }
                }
                coarse(ic + nxc * ((jc - 1) + nyc * (kc - 1))) = flag;
            }
        }
    }
}

void k3d_amg_order2(int nf, int nc, View<int, 1> map, int& step) {
    const CoarseMap m{nc < nf};
    for (int ic = 1; ic <= nc; ++ic) {
        map(ic) = m.map(ic);
    }
    step = m.step();
}

} // namespace ut::k3d_module_amg
