#include "surface/data/tsrf_dummyb.hpp"

#include "common/block_extents.hpp"
#include "common/listout.hpp"
#include "common/stop.hpp"
#include "common/text.hpp"
#include "common/units.hpp"
#include "surface/data/tsrf_utl.hpp"

#include <algorithm>
#include <optional>
#include <string>

namespace ut {

namespace {

// A cell value of this size marks a cell that no record lists; any value of `unlisted_from` or
// more counts as unlisted in the column checks.
constexpr double unlisted = 9.0;
constexpr double unlisted_from = 2.0;

void fail(int iunmsg, int& ierr) {
    list_write(iunmsg, "(tsrf_dummyb)");
    ierr = 1;
}

void clip_cells(Array<double, 3>& gmc) {
    for (double& v : gmc.flat()) {
        v = std::clamp(v, 0.0, 1.0);
    }
}

struct PorousRecord {
    int i = 0;
    int j = 0;
    int k = 0;
    double cell = 0.0;
    double face[6] = {}; // lower and upper x, y, z
};

} // namespace

void tsrf_dummyb(int iunmsg, int iun, BlockExtents blk, const tsrf_module_grdindx::GrdIndx& grd,
                 PorousFractions& fr, int& ierr) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    ierr = 0;
    // Fractions that exist already belong to another set-up: they are never overwritten.
    const bool made_before =
        fr.gmc.size() != 0 || fr.gmx.size() != 0 || fr.gmy.size() != 0 || fr.gmz.size() != 0;
    const std::array<Extent, 3> ext{Extent{1 - ngx, mx + ngx}, Extent{1 - ngy, my + ngy},
                                    Extent{1 - ngz, mz + ngz}};
    if (made_before || !allocated([&] {
            fr.gmc.resize(ext, unlisted);
            fr.gmx.resize(ext, 1.0);
            fr.gmy.resize(ext, 1.0);
            fr.gmz.resize(ext, 1.0);
        })) {
        list_write(iunmsg, "### error : allocation failed");
        return fail(iunmsg, ierr);
    }
    auto& gmc = fr.gmc;
    auto& gmx = fr.gmx;
    auto& gmy = fr.gmy;
    auto& gmz = fr.gmz;
    // The lower x, y and z faces of cell (i, j, k) (record sides 0, 2 and 4). Face 0 of a
    // direction without ghost layers lies outside the arrays: the domain's edge has no face
    // there to set.
    auto set_lower_faces = [&](int i, int j, int k, auto&& set) {
        if (i - 1 >= gmx.lbound(0)) {
            set(gmx(i - 1, j, k), 0);
        }
        if (j - 1 >= gmy.lbound(1)) {
            set(gmy(i, j - 1, k), 2);
        }
        if (k - 1 >= gmz.lbound(2)) {
            set(gmz(i, j, k - 1), 4);
        }
    };

    Unit& unit = io().at(iun);
    skip_header(unit);
    std::optional<DataLine> line;
    bool any_record = false;
    while (next_data_line(unit, line, BlankLines::skip)) {
        any_record = true;
        PorousRecord r;
        *line >> r.i >> r.j >> r.k >> r.cell;
        for (double& f : r.face) {
            *line >> f;
        }
        if (!line->ok()) {
            list_write(iunmsg, "### error : read error in Porous file");
            list_write(iunmsg, "line no. =", line->line_number());
            list_write(iunmsg, "file = " + line->file_name());
            return fail(iunmsg, ierr);
        }
        const int i = r.i + grd.NXF;
        const int j = r.j + grd.NYF;
        const int k = r.k + 1;
        if (i < 1 || i > mx || j < 1 || j > my || r.k < 0 || r.k >= mz) {
            list_write(iunmsg, "### error : data error in Porous file");
            list_write(iunmsg, "i,j,k=", i, j, k);
            list_write(iunmsg, "they are out of range");
            return fail(iunmsg, ierr);
        }
        gmc(i, j, k) = r.cell;
        set_lower_faces(i, j, k, [&](double& f, int side) { f = std::min(f, r.face[side]); });
        gmx(i, j, k) = std::min(gmx(i, j, k), r.face[1]);
        gmy(i, j, k) = std::min(gmy(i, j, k), r.face[3]);
        gmz(i, j, k) = std::min(gmz(i, j, k), r.face[5]);
    }

    if (!any_record) {
        // Nothing listed: every cell and face of the grid stays open.
        clip_cells(gmc);
        return;
    }

    // Lowest and highest listed layer of every column.
    const std::array<Extent, 2> plane{Extent{1 - ngx, mx + ngx}, Extent{1 - ngy, my + ngy}};
    Array<int, 2> kmin(plane, mz + 1);
    Array<int, 2> kmax(plane, 0);
    for (int j = 1; j <= my; ++j) {
        for (int i = 1; i <= mx; ++i) {
            for (int k = 1; k <= mz; ++k) {
                if (gmc(i, j, k) < unlisted_from) {
                    kmin(i, j) = std::min(kmin(i, j), k);
                    kmax(i, j) = std::max(kmax(i, j), k);
                }
            }
        }
    }
    auto in_area = [&](int i, int j) {
        return i > grd.NXF && i <= mx - grd.NXF && j > grd.NYF && j <= my - grd.NYF;
    };
    for (int j = 1; j <= my; ++j) {
        for (int i = 1; i <= mx; ++i) {
            if (in_area(i, j) && kmax(i, j) < kmin(i, j)) {
                list_write(unit_stdout, "km-1-=", i, j, kmin(i, j), kmax(i, j));
                stop_code(999);
            }
        }
    }
    // The cells below the lowest listed one lie inside the ground: closed, with their faces.
    for (int j = 1; j <= my; ++j) {
        for (int i = 1; i <= mx; ++i) {
            if (kmin(i, j) > kmax(i, j) || kmin(i, j) <= 1) {
                continue;
            }
            for (int k = 1; k < kmin(i, j); ++k) {
                gmc(i, j, k) = 0.0;
                set_lower_faces(i, j, k, [](double& f, int /*side*/) { f = 0.0; });
                gmx(i, j, k) = 0.0;
                gmy(i, j, k) = 0.0;
                gmz(i, j, k) = 0.0;
            }
        }
    }
    clip_cells(gmc);
    for (int j = 1; j <= my; ++j) {
        for (int i = 1; i <= mx; ++i) {
            if (!in_area(i, j)) {
                continue;
            }
            int kmd = mz + 1;
            for (int k = 1; k <= mz; ++k) {
                if (gmc(i, j, k) > 0.0) {
                    kmd = k;
                    break;
                }
            }
            if (kmd >= mz) {
                list_write(unit_stdout, "kmd=", i, j, kmd);
                stop_code(999);
            }
            kmin(i, j) = std::max(kmin(i, j), kmd);
            if (kmax(i, j) < kmin(i, j)) {
                list_write(unit_stdout, "km-2-=", i, j, kmin(i, j), kmax(i, j));
                stop_code(999);
            }
        }
    }
    clip_cells(gmc);
}

} // namespace ut
