#include "boundary/k3d_read_bndcnd.hpp"

#include "common/block_extents.hpp"
#include "common/listin.hpp"
#include "common/listout.hpp"
#include "common/stop.hpp"
#include "common/units.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace ut {

namespace {

constexpr const char* routine = "k3d_read_bndcnd";

// Gas constant [J/(mol K)].
constexpr double gas_constant = 8.314;

// Upper bounds of the flags ip, iv, it, iy, ik.
constexpr std::array<int, 5> flag_upper{3, 5, 4, 2, 4};

// One condition of the file as read: box (global face indices) and side, flags, the values
// u v w t q, the mass fractions and k, epsilon.
struct Condition {
    std::array<int, 7> box{};
    std::array<int, 5> flags{};
    std::array<double, 5> values{};
    std::array<double, ms> ys{};
    std::array<double, 2> ke{};
    long box_line = 0; // the line of the file that ends the box
};

// A data error: the header, one line of items, the trailer; ierr = 1.
template <typename... Items> void data_error(int iunmsg, int& ierr, const Items&... items) {
    data_error_header(iunmsg, routine);
    list_write(iunmsg, items...);
    trail(ierr, iunmsg, routine);
}

// Ends one read of the file and reports a malformed value or a premature end of the file;
// true when the read failed. Without this the table would be built from values never read.
bool read_failed(ListInput& in, int iunmsg, int& ierr) {
    in.finish();
    if (in.ok()) {
        return false;
    }
    list_write(iunmsg, in.iostat() > 0 ? "### error : read error" : "### error : end of file");
    trail(ierr, iunmsg, routine);
    return true;
}

// Checks a code that must be 0 or 2, with the notice for 2; false after reporting a failure.
bool check_code(int code, const char* notice, const char* failure, const LogUnits& log, int& ierr) {
    if (code == 0) {
        return true;
    }
    if (code == 2) {
        list_write(log.iunlog, notice);
        return true;
    }
    data_error(log.iunmsg, ierr, failure);
    return false;
}

bool check_codes(const BoundaryTable& tb, const LogUnits& log, int& ierr) {
    if (!check_code(tb.iminbc(), "  left bound of x-direction is symmetric boundary",
                    "iminbc != 0 nor != 2", log, ierr) ||
        !check_code(tb.imaxbc(), "  right bound of x-direction is symmetric boundary",
                    "imaxbc != 0 nor != 2", log, ierr)) {
        return false;
    }
    if (tb.periodic_y()) {
        list_write(log.iunlog, "  bound of y-direction is periodic boundary");
    } else if (!check_code(tb.jminbc(), "  left bound of y-direction is symmetric boundary",
                           "jminbc != 0 nor != 2", log, ierr) ||
               !check_code(tb.jmaxbc(), "  right bound of y-direction is symmetric boundary",
                           "jmaxbc != 0 nor != 2", log, ierr)) {
        return false;
    }
    return check_code(tb.kminbc(), "  left bound of z-direction is symmetric boundary",
                      "kminbc != 0 nor != 2", log, ierr) &&
           check_code(tb.kmaxbc(), "  right bound of z-direction is symmetric boundary",
                      "kmaxbc != 0 nor != 2", log, ierr);
}

// Reads the five groups of one condition; false after reporting a failed read.
bool read_condition(TextSource& src, int ns, Condition& c, int iunmsg, int& ierr) {
    {
        ListInput in(src, OnError::report);
        in >> std::span<int>(c.box);
        if (read_failed(in, iunmsg, ierr)) {
            return false;
        }
        c.box_line = src.current_line();
    }
    {
        ListInput in(src, OnError::report);
        in >> std::span<int>(c.flags);
        if (read_failed(in, iunmsg, ierr)) {
            return false;
        }
    }
    {
        ListInput in(src, OnError::report);
        in >> std::span<double>(c.values);
        if (read_failed(in, iunmsg, ierr)) {
            return false;
        }
    }
    {
        ListInput in(src, OnError::report);
        in >> std::span<double>(c.ys.data(), static_cast<std::size_t>(ns));
        if (read_failed(in, iunmsg, ierr)) {
            return false;
        }
    }
    ListInput in(src, OnError::report);
    in >> std::span<double>(c.ke);
    return !read_failed(in, iunmsg, ierr);
}

} // namespace

void k3d_read_bndcnd(int unit, BlockExtents blk, int ns, std::span<const double> wm, double aklw,
                     double aelw, const ProcessData& pd, const LogUnits& log, BoundaryTable& tb,
                     int& ierr) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    // The species arrays of the table and of a condition hold ms entries; a larger count is a
    // fault of the caller, not of the file.
    if (ns < 0 || ns > ms || wm.size() < static_cast<std::size_t>(ns)) {
        list_write(unit_stdout, "### program error -2- (k3d_read_bndcnd)");
        stop_code(999);
    }
    TextSource& src = io().at(unit);
    const int iunlog = log.iunlog;
    const int iunmsg = log.iunmsg;

    // Domain-face codes.
    tb.source_file = src.source_name();
    {
        ListInput in(src, OnError::report);
        in >> std::span<int>(tb.bcdom);
        if (read_failed(in, iunmsg, ierr)) {
            return;
        }
        tb.bcdom_line = src.current_line();
    }
    list_write(iunlog);
    list_write(iunlog, "B.C. at bound of computational domain");
    list_write(iunlog, "  iminbc,imaxbc = ", tb.bcdom[0], tb.bcdom[1]);
    list_write(iunlog, "  jminbc,jmaxbc = ", tb.bcdom[2], tb.bcdom[3]);
    list_write(iunlog, "  kminbc,kmaxbc = ", tb.bcdom[4], tb.bcdom[5]);

    const std::array<int, 3> m{mx, my, mz};
    const std::array<int, 3> ng{ngx, ngy, ngz};
    const std::array<int, 3> sta{pd.ista, pd.jsta, pd.ksta};
    const std::array<int, 3> glb{pd.mxglb, pd.myglb, pd.mzglb};

    // A direction without ghost cells has no symmetric or periodic faces.
    for (int d = 0; d < 3; ++d) {
        if (ng[d] < 1) {
            tb.bcdom[2 * d] = 0;
            tb.bcdom[2 * d + 1] = 0;
        }
    }
    if (!check_codes(tb, log, ierr)) {
        return;
    }
    // Faces of the local block inside the global grid are seams with a neighbouring block.
    for (int d = 0; d < 3; ++d) {
        if (sta[d] > 1) {
            tb.bcdom[2 * d] = 0;
        }
        if (sta[d] + m[d] <= glb[d]) {
            tb.bcdom[2 * d + 1] = 0;
        }
    }

    int nsx = 0;
    int nbdc = 0;
    {
        ListInput in(src, OnError::report);
        in >> nsx;
        if (read_failed(in, iunmsg, ierr)) {
            return;
        }
    }
    {
        ListInput in(src, OnError::report);
        in >> nbdc;
        if (read_failed(in, iunmsg, ierr)) {
            return;
        }
    }
    list_write(iunlog);
    list_write(iunlog, "no. of species : nsx = ", nsx);
    if (nsx != ns) {
        data_error(iunmsg, ierr, "nsx != ns(=", ns, ")");
        return;
    }
    list_write(iunlog, "no. of boundary condition : nbdc = ", nbdc);
    if (nbdc <= 0) {
        data_error(iunmsg, ierr, "nbdc <= 0 ");
        return;
    }

    tb.nbnd = 0;
    for (int icond = 1; icond <= nbdc; ++icond) {
        Condition c;
        if (!read_condition(src, ns, c, iunmsg, ierr)) {
            return;
        }
        std::array<int, 3> g1{};
        std::array<int, 3> g2{};
        for (int d = 0; d < 3; ++d) {
            g1[d] = c.box[2 * d];
            g2[d] = c.box[2 * d + 1];
        }
        int side = c.box[6];

        // Conditions outside the local block, or with a side that means nothing, are skipped.
        bool reaches = true;
        for (int d = 0; d < 3; ++d) {
            reaches = reaches && g1[d] < sta[d] + m[d] && g2[d] >= sta[d] - 1;
        }
        if (!reaches || std::abs(side) > 1) {
            continue;
        }
        // A plane on a domain face takes its condition to the cell inside the domain.
        for (int d = 0; d < 3; ++d) {
            if (g1[d] == g2[d]) {
                if (g1[d] == 0) {
                    side = 1;
                } else if (g1[d] == glb[d]) {
                    side = -1;
                }
                break;
            }
        }
        int nopen = 0;
        for (int d = 0; d < 3; ++d) {
            nopen += g1[d] != g2[d] ? 1 : 0;
        }
        if (nopen == 3) {
            side = 0;
        } else if (nopen < 2) {
            trail(ierr, iunmsg, routine); // a line or a point
            return;
        }
        for (int d = 0; d < 3; ++d) {
            if (g1[d] < 0 || g1[d] > g2[d] || g2[d] > glb[d] || (ng[d] < 1 && g1[d] == g2[d])) {
                trail(ierr, iunmsg, routine);
                return;
            }
        }
        std::array<int, 3> l1{};
        std::array<int, 3> l2{};
        for (int d = 0; d < 3; ++d) {
            l1[d] = std::max(g1[d] - sta[d] + 1, -1);
            l2[d] = std::min(g2[d] - sta[d] + 1, m[d] + 1);
        }

        for (int f = 0; f < 5; ++f) {
            if (c.flags[f] < 1 || c.flags[f] > flag_upper[f]) {
                data_error(iunmsg, ierr, "value is < 1 or > ", flag_upper[f]);
                return;
            }
        }
        const int ip = c.flags[0];
        const int iv = c.flags[1];
        const int it = c.flags[2];
        const int iy = c.flags[3];
        if (ip == 1 && velocity_class(iv) == 1) {
            data_error(iunmsg, ierr, "can not accept ip=1, iv=", iv);
            return;
        }
        const double u = c.values[0];
        const double v = c.values[1];
        const double w = c.values[2];
        const double t = c.values[3];
        const double q = c.values[4];
        if (velocity_class(iv) == 1) {
            // Flow through the region's faces must bring its temperature and species with it.
            const double oi = l1[0] != l2[0] ? 1.0 : 0.0;
            const double oj = l1[1] != l2[1] ? 1.0 : 0.0;
            const double ok = l1[2] != l2[2] ? 1.0 : 0.0;
            const double s =
                std::fabs(u) * oj * ok + std::fabs(v) * oi * ok + std::fabs(w) * oi * oj;
            if (s > 0.0 && (it != 1 || iy != 1)) {
                data_error(iunmsg, ierr,
                           iy != 1 ? "if iv=1, must be iy=1" : "if iv=1, must be it=1");
                return;
            }
        }
        if (t <= 0.0 && it != 4) {
            data_error(iunmsg, ierr, "t <= 0");
            return;
        }
        double sum_ys = 0.0;
        double sum_moles = 0.0;
        for (int s = 0; s < ns; ++s) {
            if (c.ys[s] < 0.0) {
                data_error(iunmsg, ierr, "ys < 0");
                return;
            }
            sum_ys += c.ys[s];
            sum_moles += c.ys[s] / wm[s];
        }
        if (sum_ys <= 0.0) {
            data_error(iunmsg, ierr, "summation of ys <= 0");
            return;
        }
        std::array<double, ms> ysn{};
        std::array<double, ms> xsn{};
        double rg = 0.0;
        for (int s = 0; s < ns; ++s) {
            ysn[s] = c.ys[s] / sum_ys;
            xsn[s] = (c.ys[s] / wm[s]) / sum_moles;
            rg += ysn[s] / wm[s];
        }
        rg *= gas_constant;
        const double ak = std::max(c.ke[0], aklw);
        const double ae = std::max(c.ke[1], aelw);

        // The table never grows past its capacity.
        if (tb.nbnd >= tb.capacity) {
            list_write(iunmsg, "### program error -1- (k3d_read_bndcnd)");
            list_write(iunmsg, "nbnd > mbnd");
            list_write(iunmsg, "mbnd = ", tb.capacity);
            trail(ierr, iunmsg, routine);
            return;
        }
        const int n = ++tb.nbnd;
        for (int d = 0; d < 3; ++d) {
            tb.indbnd(2 * d + 1, n) = l1[d];
            tb.indbnd(2 * d + 2, n) = l2[d];
        }
        tb.indbnd(7, n) = side;
        for (int f = 0; f < 5; ++f) {
            tb.kndbnd(f + 1, n) = c.flags[f];
        }
        tb.vbnd(1, n) = u;
        tb.vbnd(2, n) = v;
        tb.vbnd(3, n) = w;
        tb.tbnd(n) = t;
        for (int s = 0; s < ns; ++s) {
            tb.ysbnd(s + 1, n) = ysn[s];
            tb.xsbnd(s + 1, n) = xsn[s];
        }
        tb.akbnd(1, n) = ak;
        tb.akbnd(2, n) = ae;
        tb.rgbnd(n) = rg;
        tb.pbnd(n) = q;
        tb.hbnd(n) = q;
        tb.box_line(n) = c.box_line;
    }
}

} // namespace ut
