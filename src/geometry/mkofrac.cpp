#include "geometry/mkofrac.hpp"

#include "boundary/base/k3d_bcg.hpp"
#include "boundary/base/kkk_bc_facemask.hpp"
#include "boundary/base/region_faces.hpp"
#include "common/block_extents.hpp"
#include "common/edit_format.hpp"
#include "common/listout.hpp"
#include "common/units.hpp"
#include "coupling/input/kkk_clwet_monitor.hpp"
#include "coupling/input/kkk_dist_heat.hpp"
#include "coupling/input/kkk_dist_srftmp.hpp"
#include "coupling/input/kpc_dropped_rows.hpp"
#include "coupling/input/kpc_read_files.hpp"
#include "coupling/input/kpc_setbuf.hpp"
#include "geometry/kkk_makgrp.hpp"
#include "parallel/zeros_everywhere.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace ut::k3d_module_fv {

namespace {

constexpr double open_tolerance = 1.0e-20;

void trailer(const LogUnits& log, int& ierr) {
    list_write(log.iunmsg, "(k3d_module_fv)   (mkofrac)");
    ierr = 1;
}

void allocation_failed(const LogUnits& log, int& ierr) {
    list_write(log.iunmsg, "### error : allocation failed");
    trailer(log, ierr);
}

// Closes the six faces of cell (i, j, k); at the lowest index of the extended range the
// missing lower face is replaced by the cell's own upper face.
void close_faces(FvData& fv, int i, int j, int k) {
    const int im = std::max(i - 1, fv.gmx.lbound(0));
    const int jm = std::max(j - 1, fv.gmy.lbound(1));
    const int km = std::max(k - 1, fv.gmz.lbound(2));
    fv.gmx(i, j, k) = 0.0;
    fv.gmx(im, j, k) = 0.0;
    fv.gmy(i, j, k) = 0.0;
    fv.gmy(i, jm, k) = 0.0;
    fv.gmz(i, j, k) = 0.0;
    fv.gmz(i, j, km) = 0.0;
}

// Makes the face fractions on the boundary planes of the block agree with what the ghost
// routine brings across them: each face takes the smaller of its own value and the value in
// the ghost layer (itself under a mirror condition; the face on the far side under the
// periodic y condition or next to another process).
void fv_fill_one(BlockExtents blk, const BoundaryTable& tb, const ProcessData& pd,
                 const k3d_module_indcmm::ExchangeBoxes& indcmm, FvData& fv) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    Array<double, 3> w(blk.extended_box(), 1.0);
    if (ngx > 0) {
        w.fill(1.0);
        for (int k = 1; k <= mz; ++k) {
            for (int j = 1; j <= my; ++j) {
                w(1, j, k) = fv.gmx(0, j, k);
                w(mx, j, k) = fv.gmx(mx, j, k);
            }
        }
        k3d_bcg_scalar(blk, w.view(), tb.bcdom, pd, indcmm);
        for (int k = 1; k <= mz; ++k) {
            for (int j = 1; j <= my; ++j) {
                fv.gmx(0, j, k) = std::min(fv.gmx(0, j, k), w(0, j, k));
                fv.gmx(mx, j, k) = std::min(fv.gmx(mx, j, k), w(mx + 1, j, k));
            }
        }
    }
    if (ngy > 0) {
        w.fill(1.0);
        for (int k = 1; k <= mz; ++k) {
            for (int i = 1; i <= mx; ++i) {
                w(i, 1, k) = fv.gmy(i, 0, k);
                w(i, my, k) = fv.gmy(i, my, k);
            }
        }
        k3d_bcg_scalar(blk, w.view(), tb.bcdom, pd, indcmm);
        for (int k = 1; k <= mz; ++k) {
            for (int i = 1; i <= mx; ++i) {
                fv.gmy(i, 0, k) = std::min(fv.gmy(i, 0, k), w(i, 0, k));
                fv.gmy(i, my, k) = std::min(fv.gmy(i, my, k), w(i, my + 1, k));
            }
        }
    }
    if (ngz > 0) {
        w.fill(1.0);
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                w(i, j, 1) = fv.gmz(i, j, 0);
                w(i, j, mz) = fv.gmz(i, j, mz);
            }
        }
        k3d_bcg_scalar(blk, w.view(), tb.bcdom, pd, indcmm);
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                fv.gmz(i, j, 0) = std::min(fv.gmz(i, j, 0), w(i, j, 0));
                fv.gmz(i, j, mz) = std::min(fv.gmz(i, j, mz), w(i, j, mz + 1));
            }
        }
    }
}

// Walls of volume regions with a wall law (no-slip or log-law, tangential type 1 or 3) that
// face fluid cells through faces the closing left shut: with LVFRAC true those faces stay
// closed, and the viscous term weights the wall stress by the open fraction, so such walls
// exert no friction at all while the k-epsilon wall function still acts beside them. One
// warning line per region (the first ten, then a count of the rest).
void warn_frictionless_walls(BlockExtents blk, View<const int, 3> iobs, const FvData& fv,
                             const BoundaryTable& tb, const LogUnits& log) {
    const std::array<int, 3> ng{blk.ngx, blk.ngy, blk.ngz};
    const std::array<const Array<double, 3>*, 3> face{&fv.gmx, &fv.gmy, &fv.gmz};
    constexpr int shown = 10;
    int count = 0;
    for (int n = 1; n <= tb.nbnd; ++n) {
        bool volume = true;
        for (int d = 1; d <= 3; ++d) {
            volume = volume && region_lower(tb, n, d) < region_upper(tb, n, d);
        }
        const int iv = tb.kndbnd(2, n);
        if (!volume || (tangential_type(iv) != 1 && tangential_type(iv) != 3)) {
            continue;
        }
        bool shut = false;
        for (int d = 1; d <= 3 && !shut; ++d) {
            const Array<double, 3>& g = *face[d - 1];
            walk_region_faces(tb, n, d, ng[d - 1], [&](const RegionFace& rf) {
                std::array<int, 3> lo{};
                std::array<int, 3> hi{};
                for (int e = 0; e < 3; ++e) {
                    lo[e] = std::max(rf.lo[e], static_cast<int>(iobs.lbound(e)));
                    hi[e] = std::min(rf.hi[e], static_cast<int>(iobs.ubound(e)));
                }
                if (rf.face < g.lbound(d - 1) || rf.face > g.ubound(d - 1)) {
                    return;
                }
                for (int k = lo[2]; k <= hi[2]; ++k) {
                    for (int j = lo[1]; j <= hi[1]; ++j) {
                        for (int i = lo[0]; i <= hi[0]; ++i) {
                            std::array<int, 3> f{i, j, k};
                            f[d - 1] = rf.face;
                            shut = shut || (iobs(i, j, k) >= 1 && g(f[0], f[1], f[2]) < 1.0);
                        }
                    }
                }
            });
        }
        if (!shut) {
            continue;
        }
        if (++count <= shown) {
            std::string box;
            for (int c = 1; c <= 6; ++c) {
                box += (c == 1 ? "" : " ") + std::to_string(tb.indbnd(c, n));
            }
            list_write(log.iunmsg, "%%% warning : region " + std::to_string(n) + " (volume " + box +
                                       ", iv = " + std::to_string(iv) +
                                       ") : its walls exert no friction with LVFRAC = .true. ; "
                                       "set LVFRAC = .false. in group VFRAC to give them their "
                                       "wall law");
        }
    }
    if (count > shown) {
        list_write(log.iunmsg, "%%% warning : " + std::to_string(count - shown) +
                                   " more volume regions whose walls exert no friction with "
                                   "LVFRAC = .true.");
    }
}

} // namespace

std::array<double, 9> fv_check_sums(int mx, int my, int mz, View<const double, 2> xgrd,
                                    View<const double, 2> ygrd, View<const double, 2> zgrd,
                                    View<const int, 3> iobs, int threshold, const ProcessData& pd,
                                    const FvData& fv) {
    std::array<double, 9> s{};
    // An empty input (given back as zeros after the input phase) adds nothing.
    const bool heat = fv.heat.size() > 0;
    const bool tdrg = fv.tdrg.size() > 0;
    const bool swlr = fv.swlr.size() > 0;
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                if (std::max(iobs(i, j, k), threshold) <= 0) {
                    continue;
                }
                // The source times the cell widths, multiplied in this order, so that the
                // 18-digit check lines do not depend on how the volume is formed.
                for (int c = 1; c <= 2 && heat; ++c) {
                    s[c - 1] += fv.heat(i, j, k, c) * xgrd(i, 3) * ygrd(j, 3) * zgrd(k, 3);
                }
                for (int c = 1; c <= 4 && tdrg; ++c) {
                    s[1 + c] += fv.tdrg(i, j, k, c);
                }
                for (int c = 1; c <= 3 && swlr; ++c) {
                    s[5 + c] += fv.swlr(i, j, k, c);
                }
            }
        }
    }
    k3d_m_sumr(pd, s);
    return s;
}

void fv_sum_print(const LogUnits& log, int mx, int my, int mz, View<const double, 2> xgrd,
                  View<const double, 2> ygrd, View<const double, 2> zgrd, View<const int, 3> iobs,
                  int threshold, int label, const ProcessData& pd, FvData& fv) {
    fv.sums = fv_check_sums(mx, my, mz, xgrd, ygrd, zgrd, iobs, threshold, pd, fv);
    const std::array<double, 9>& s = fv.sums;
    constexpr const char* format = "(a,i8,a,4(1p,e25.17))";
    write_text(log.iunlog, format_line(format, {"%%% sum of heat (", label, ") : ", s[0], s[1]}));
    write_text(log.iunlog,
               format_line(format, {"%%% sum of tdrg (", label, ") : ", s[2], s[3], s[4], s[5]}));
    write_text(log.iunlog,
               format_line(format, {"%%% sum of swlr (", label, ") : ", s[6], s[7], s[8]}));
}

void mkofrac(const LogUnits& log, const CouplingUnits& units, BlockExtents blk,
             View<const double, 2> xgrd, View<const double, 2> ygrd, View<const double, 2> zgrd,
             View<int, 3> iobs, const kcp_module_data::CouplingSetup& kcp, int lunstdy,
             const BoundaryTable& tb, const ProcessData& pd,
             const k3d_module_indcmm::ExchangeBoxes& indcmm, FvData& fv, DebugSwitches dbg,
             int& ierr) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    ierr = 0;
    const int iunmsg = log.iunmsg;

    // 1.-2. The fields, fully open and without inputs.
    if (!allocate_fields(fv, blk)) {
        return allocation_failed(log, ierr);
    }

    // 3. The coupling data.
    Array<int, 3> kcolbuf({Extent{1 - ngx, mx + ngx}, Extent{1 - ngy, my + ngy}, Extent{1, 2}}, 0);
    kpc_read_porous(iunmsg, units.porous, blk, kcp, pd, fv.gmc.view(), fv.gmx.view(), fv.gmy.view(),
                    fv.gmz.view(), kcolbuf.view(), ierr);
    if (ierr != 0) {
        return trailer(log, ierr);
    }
    // The rows applied, for the report of rows that the distributions below cannot place.
    KeptRows surftemp_rows;
    KeptRows heat_rows;
    kpc_read_surftemp(iunmsg, units.surftemp, blk, kcp, pd, lunstdy, {xgrd, ygrd, zgrd},
                      fv.tdrg.view(), fv.swlr.view(), &surftemp_rows, ierr);
    if (ierr != 0) {
        return trailer(log, ierr);
    }
    kpc_setbuf(blk, kcp, pd, kcolbuf.cview(), fv.gmc.view(), fv.gmx.view(), fv.gmy.view(),
               fv.gmz.view());
    kpc_setbuf2(blk, kcp, pd, kcolbuf.cview(), xgrd, ygrd, fv.swlr.view());
    kpc_read_lad(iunmsg, units.lad, blk, kcp, pd, fv.adrg.view(), ierr);
    if (ierr != 0) {
        return trailer(log, ierr);
    }
    kpc_read_heat(iunmsg, units.heat, blk, kcp, pd, lunstdy, HeatFileWithoutHeader::no_heat,
                  fv.heat.view(), &heat_rows, ierr);
    if (ierr != 0) {
        return trailer(log, ierr);
    }
    kpc_chkdat(iunmsg, blk, fv.gmc.cview(), fv.tdrg.cview(), fv.swlr.cview());

    // 4.-6. Ghost cells of the volume fractions; faces of the block boundary planes matched;
    // ghost faces of the face fractions.
    k3d_bcg_scalar(blk, fv.gmc.view(), tb.bcdom, pd, indcmm);
    fv_fill_one(blk, tb, pd, indcmm, fv);
    k3d_bcg_velstg(blk, 0, fv.gmx.view(), fv.gmy.view(), fv.gmz.view(), tb.bcdom, pd, indcmm);

    // 7. and 9. The face fractions as read (the distributions below work with them), and the
    // closed-cell marks.
    if (!keep_face_copies(fv)) {
        return allocation_failed(log, ierr);
    }

    // 8. Ghost cells of the inputs. An input that is zero everywhere (no file, or no rows) has
    // zero ghost cells already: its storage is left unwritten.
    const auto fill_ghosts = [&](View<double, 4> q) {
        if (!zeros_on_every_process(pd, {q.flat()})) {
            k3d_bcg_scalar(blk, q.ubound(3), q, tb.bcdom, pd, indcmm);
        }
    };
    fill_ghosts(as_one_component(fv.adrg.view()));
    fill_ghosts(fv.tdrg.view());
    fill_ghosts(fv.swlr.view());
    fill_ghosts(fv.heat.view());

    // 10.-11. Monitor of the heat sources and the check sums as read.
    kkk_clwet_monitor(blk, fv.gmc.cview(), fv.heat.cview(), pd, log);
    fv_sum_print(log, mx, my, mz, xgrd, ygrd, zgrd, iobs, 1, 0, pd, fv);
    fv_sum_print(log, mx, my, mz, xgrd, ygrd, zgrd, iobs, 0, 1, pd, fv);

    // 12. Cells below the volume limit, and cells that are not fluid, lose their faces.
    fv.igrp.fill(0);
    for (int k = 1 - ngz; k <= mz + ngz; ++k) {
        for (int j = 1 - ngy; j <= my + ngy; ++j) {
            for (int i = 1 - ngx; i <= mx + ngx; ++i) {
                if (fv.gmc(i, j, k) < fv.clim || iobs(i, j, k) < 1) {
                    fv.igrp(i, j, k) = 1;
                    close_faces(fv, i, j, k);
                }
            }
        }
    }

    // 13. Faces below the area limit are closed.
    for (Array<double, 3>* g : {&fv.gmx, &fv.gmy, &fv.gmz}) {
        for (double& v : g->flat()) {
            if (v < fv.xlim) {
                v = 0.0;
            }
        }
    }

    // 14. Face links: 1 where the upper face of the cell in a direction is open; a direction
    // without ghost layers has none.
    Array<int, 4> ifopen(blk.extended_box(3), 1);
    const int ng[3] = {ngx, ngy, ngz};
    const Array<double, 3>* g3[3] = {&fv.gmx, &fv.gmy, &fv.gmz};
    for (int d = 0; d < 3; ++d) {
        const auto link = component(ifopen.view(), d + 1).flat();
        const auto frac = g3[d]->flat();
        for (std::size_t n = 0; n < link.size(); ++n) {
            if (ng[d] <= 0 || frac[n] < open_tolerance) {
                link[n] = 0;
            }
        }
    }

    // 15. Interior cells without an open face are marked.
    const int cx = ngx > 0 ? 1 : 0;
    const int cy = ngy > 0 ? 1 : 0;
    const int cz = ngz > 0 ? 1 : 0;
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                const int open = ifopen(i, j, k, 1) + ifopen(i - cx, j, k, 1) + ifopen(i, j, k, 2) +
                                 ifopen(i, j - cy, k, 2) + ifopen(i, j, k, 3) +
                                 ifopen(i, j, k - cz, 3);
                if (open <= 0) {
                    fv.igrp(i, j, k) = 1;
                }
            }
        }
    }

    // 16. Cells that open faces do not connect to the top layer are marked too.
    kkk_makgrp(blk, open_tolerance, fv.gmx.cview(), fv.gmy.cview(), fv.gmz.cview(), fv.igrp.view(),
               log, tb.bcdom, pd, indcmm, dbg);

    // 17. Every marked cell is closed.
    for (int k = 1 - ngz; k <= mz + ngz; ++k) {
        for (int j = 1 - ngy; j <= my + ngy; ++j) {
            for (int i = 1 - ngx; i <= mx + ngx; ++i) {
                if (fv.igrp(i, j, k) > 0) {
                    fv.gmc(i, j, k) = 1.0;
                    close_faces(fv, i, j, k);
                    iobs(i, j, k) = 0;
                }
            }
        }
    }
    fv_sum_print(log, mx, my, mz, xgrd, ygrd, zgrd, iobs, 0, 2, pd, fv);

    // 19.-21. Heat sources and surface data of closed cells go to fluid cells; the rows whose
    // values no fluid cell takes are named in the log, not lost without a word.
    DroppedData heat_dropped;
    DroppedData surftemp_dropped;
    kkk_dist_heat(blk, 2, 1, 2, iobs, fv.igrp.cview(), xgrd, ygrd, zgrd, fv.gmc.cview(),
                  fv.gmx0.cview(), fv.gmy0.cview(), fv.gmz0.cview(), fv.swlr.cview(),
                  fv.heat.view(), tb.bcdom, pd, indcmm, &heat_dropped);
    kkk_dist_srftmp(blk, iobs, fv.igrp.cview(), fv.gmc.cview(), fv.gmx0.cview(), fv.gmy0.cview(),
                    fv.tdrg.view(), fv.swlr.view(), tb.bcdom, pd, indcmm, &surftemp_dropped);
    const auto file_of = [](int unit) {
        return unit >= 0 ? io().at(unit).source_name() : std::string();
    };
    kpc_warn_dropped_heat(iunmsg, file_of(units.heat), heat_rows, heat_dropped, kcp, pd);
    kpc_warn_dropped_surftemp(iunmsg, file_of(units.surftemp), surftemp_rows, surftemp_dropped, kcp,
                              pd);
    fv_sum_print(log, mx, my, mz, xgrd, ygrd, zgrd, iobs, 0, 3, pd, fv);

    // 22. Without the fraction switch, faces of boundary-region planes next to fluid cells
    // are opened again.
    if (!fv.lvfrac) {
        kkk_bc_facemask(1, blk, iobs, fv.gmx.view(), fv.gmy.view(), fv.gmz.view(), tb);
    } else {
        warn_frictionless_walls(blk, iobs, fv, tb, log);
    }

    // 23. Hourly unsteady mode: the distributed heat as the first level.
    if (lunstdy > 0 && !allocate_unsteady_heat(fv)) {
        return allocation_failed(log, ierr);
    }

    // 24. Listings of the flags and fractions under the first debug switch.
    if (dbg.on(1)) {
        const ListingStamp& at = dbg.at();
        prt_array_int(at, "iobs/mkofrac", blk, iobs);
        prt_array_real(at, "gmc/mkofrac", blk, fv.gmc.cview());
        prt_array_real(at, "gmx/mkofrac", blk, fv.gmx.cview());
        prt_array_real(at, "gmy/mkofrac", blk, fv.gmy.cview());
        prt_array_real(at, "gmz/mkofrac", blk, fv.gmz.cview());
        prt_array_real(at, "adrg/mkofrac", blk, fv.adrg.cview());
        prt_array_real(at, "tdrg/mkofrac", blk, fv.tdrg.cview(), 4);
        prt_array_real(at, "swlr/mkofrac", blk, fv.swlr.cview(), 3);
    }
}

} // namespace ut::k3d_module_fv
