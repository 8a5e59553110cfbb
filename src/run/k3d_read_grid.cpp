#include "run/k3d_read_grid.hpp"

#include "boundary/base/k3d_bcg.hpp"

#include "common/block_extents.hpp"
#include "common/listin.hpp"
#include "common/listout.hpp"
#include "common/messages.hpp"
#include "common/units.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <vector>

namespace ut {

namespace {

constexpr const char* routine = "k3d_read_grid";

// The texts of one direction of the grid file.
struct DirectionTexts {
    const char* count_echo;  // echo of the number of points
    const char* count_error; // the number of points does not fit the cell count
    const char* order_error; // the coordinates do not increase
    const char* order_items; // the offending pair
    const char* count_name;  // the number of points, in the where line of a wrong count
    const char* point_name;  // a point, in the where line of a coordinate out of order
};

constexpr DirectionTexts x_texts{"no. of x grid points : nx = ",
                                 "nx-1 != mx(=",
                                 "x(i) <= x(i-1)",
                                 "i,x(i),x(i-1) = ",
                                 "nx =",
                                 "x"};
constexpr DirectionTexts y_texts{"no. of y grid points : ny = ",
                                 "ny-1 != my(=",
                                 "y(j) <= y(j-1)",
                                 "j,y(j),y(j-1) = ",
                                 "ny =",
                                 "y"};
constexpr DirectionTexts z_texts{"no. of z grid points : nz = ",
                                 "nz-1 != mz(=",
                                 "z(k) <= z(k-1)",
                                 "k,z(k),z(k-1) = ",
                                 "nz =",
                                 "z"};

// The global face list of one direction: faces -2..mglb+2, face p-1 from point p of the file,
// two ghost faces added on each side.
struct FaceList {
    int mglb = 0;
    Array<double, 1> face;
    // Where the coordinates were read: the file and the line of the coordinate of face 0..mglb.
    std::string file;
    std::vector<long> line;
};

// Reads the number of points of one direction and, when it fits the global cell count, the
// coordinates of faces 0..mglb. The count is checked before any coordinate is stored, so a
// count that disagrees with the control data can never place a coordinate outside the list.
bool read_direction(const LogUnits& log, int unit, int mglb, int mloc, const DirectionTexts& txt,
                    FaceList& list, int& ierr) {
    int npoints = 0;
    Unit& file = io().at(unit);
    {
        ListInput in(file);
        in >> npoints;
    }
    // Compared with mglb + 1 (the cell count is bounded by the main program): the count as
    // read may be any integer, and npoints - 1 could wrap.
    if (npoints != mglb + 1) {
        write_where(log.iunmsg, file.source_name(), file.current_line(), txt.count_name, npoints,
                    "points, where the control data give", mglb,
                    "cells (" + std::to_string(mglb + 1) + " points)");
        data_error_header(log.iunmsg, routine);
        list_write(log.iunmsg, txt.count_error, mloc, ")");
        trail(ierr, log.iunmsg, routine);
        return false;
    }
    list.mglb = mglb;
    list.face.resize({Extent{-2, mglb + 2}}, 0.0);
    list.file = file.source_name();
    list.line.assign(static_cast<std::size_t>(mglb) + 1, 0);
    ListInput in(file);
    for (int p = 0; p <= mglb; ++p) {
        in >> list.face(p);
        list.line[static_cast<std::size_t>(p)] = file.current_line();
    }
    return true;
}

void echo_direction(const LogUnits& log, const DirectionTexts& txt, const FaceList& list) {
    list_write(log.iunlog);
    list_write(log.iunlog, txt.count_echo, list.mglb + 1);
    const std::span<const double> points(list.face.data() + 2,
                                         static_cast<std::size_t>(list.mglb + 1));
    list_write(log.iunlog, points);
}

// The first face that does not lie above its lower neighbour is a data error.
bool check_increasing(const LogUnits& log, const DirectionTexts& txt, const FaceList& list,
                      int& ierr) {
    for (int i = 1; i <= list.mglb; ++i) {
        // Written so that a coordinate that is not a number fails too.
        if (!(list.face(i) > list.face(i - 1))) {
            write_where(log.iunmsg, list.file, list.line[static_cast<std::size_t>(i)], "point",
                        i + 1, "of " + std::string(txt.point_name) + " =", list.face(i),
                        "does not lie above point", i, "=", list.face(i - 1));
            data_error_header(log.iunmsg, routine);
            list_write(log.iunmsg, txt.order_error);
            list_write(log.iunmsg, txt.order_items, i, list.face(i), list.face(i - 1));
            trail(ierr, log.iunmsg, routine);
            return false;
        }
    }
    return true;
}

// Ghost faces mirrored about the end faces. The order -1, m+1, -2, m+2 lets a direction of
// one cell build its outer ghost faces from the inner ones, so that every ghost cell has the
// width of the single cell.
void add_mirrored_ghost_faces(FaceList& list) {
    auto& f = list.face;
    const int m = list.mglb;
    f(-1) = 2.0 * f(0) - f(1);
    f(m + 1) = 2.0 * f(m) - f(m - 1);
    f(-2) = 2.0 * f(0) - f(2);
    f(m + 2) = 2.0 * f(m) - f(m - 2);
}

// A periodic side continues the grid with the cell widths of the opposite end.
void add_periodic_ghost_faces(FaceList& list, bool lower, bool upper) {
    auto& f = list.face;
    const int m = list.mglb;
    if (lower) {
        f(-1) = f(0) - (f(m) - f(m - 1));
        f(-2) = f(0) - (f(m) - f(m - 2));
    }
    if (upper) {
        f(m + 1) = f(m) + (f(1) - f(0));
        f(m + 2) = f(m) + (f(2) - f(0));
    }
}

// Rows -1..mloc+1 of a table from the global cells sta-1+I; the last row keeps 1.0.
void build_table(const FaceList& list, int mloc, int sta, View<double, 2> grd) {
    const int m = list.mglb;
    const auto& f = list.face;
    Array<double, 1> centre({Extent{-1, m + 2}}, 0.0);
    for (int i = -1; i <= m + 2; ++i) {
        centre(i) = (f(i - 1) + f(i)) / 2.0;
    }
    for (int c = 1; c <= 4; ++c) {
        for (int r = -1; r <= mloc + 2; ++r) {
            grd(r, c) = 1.0;
        }
    }
    for (int r = -1; r <= mloc + 1; ++r) {
        const int i = sta - 1 + r;
        grd(r, 1) = f(i);
        grd(r, 2) = centre(i);
        grd(r, 3) = f(i) - f(i - 1);
        grd(r, 4) = centre(i + 1) - centre(i);
    }
}

} // namespace

void k3d_read_grid(const LogUnits& log, const ProcessData& pd, const std::array<int, 6>& bcdom,
                   int unit, int mx, int my, int mz, View<double, 2> xgrd, View<double, 2> ygrd,
                   View<double, 2> zgrd, int& ierr) {
    ierr = 0;
    FaceList xf, yf, zf;
    if (!read_direction(log, unit, pd.mxglb, mx, x_texts, xf, ierr) ||
        !read_direction(log, unit, pd.myglb, my, y_texts, yf, ierr) ||
        !read_direction(log, unit, pd.mzglb, mz, z_texts, zf, ierr)) {
        return;
    }

    echo_direction(log, x_texts, xf);
    echo_direction(log, y_texts, yf);
    echo_direction(log, z_texts, zf);

    if (!check_increasing(log, x_texts, xf, ierr) || !check_increasing(log, y_texts, yf, ierr) ||
        !check_increasing(log, z_texts, zf, ierr)) {
        return;
    }

    add_mirrored_ghost_faces(xf);
    add_mirrored_ghost_faces(yf);
    add_mirrored_ghost_faces(zf);
    const int jminbc = bcdom[2];
    const int jmaxbc = bcdom[3];
    add_periodic_ghost_faces(yf, jminbc == 1, jmaxbc == 1);

    build_table(xf, mx, pd.ista, xgrd);
    build_table(yf, my, pd.jsta, ygrd);
    build_table(zf, mz, pd.ksta, zgrd);
}

void k3d_prep_stiobs(BlockExtents blk, View<const int, 3> islt, View<const int, 3> jslt,
                     View<const int, 3> kslt, View<int, 3> iobs, const std::array<int, 6>& bcdom,
                     const ProcessData& pd, const k3d_module_indcmm::ExchangeBoxes& indcmm,
                     DebugSwitches dbg) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    // In a direction without ghost layers the upper face of the single cell stands for both
    // of its faces.
    const int a = std::min(1, ngx);
    const int b = std::min(1, ngy);
    const int c = std::min(1, ngz);
    Array<double, 3> work(blk.extended_box(), 0.0);
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                const int s = islt(i - a, j, k) + islt(i, j, k) + jslt(i, j - b, k) +
                              jslt(i, j, k) + kslt(i, j, k - c) + kslt(i, j, k);
                work(i, j, k) = static_cast<double>(std::min(s, 1));
            }
        }
    }

    // Ghost cells: mirrored from the interior, copied periodically in y when y is periodic.
    k3d_bcg_scalar(blk, work.view(), bcdom, pd, indcmm);

    for (int k = 1 - ngz; k <= mz + ngz; ++k) {
        for (int j = 1 - ngy; j <= my + ngy; ++j) {
            for (int i = 1 - ngx; i <= mx + ngx; ++i) {
                iobs(i, j, k) = static_cast<int>(std::lround(work(i, j, k)));
            }
        }
    }
    if (dbg.on(1)) {
        prt_array_int(dbg.at(), "iobs/k3d_prep_stiobs", blk, iobs);
    }
}

} // namespace ut
