#include "boundary/k3d_read_bndcnd.hpp"

#include "common/block_extents.hpp"
#include "common/listin.hpp"
#include "common/listout.hpp"
#include "common/stop.hpp"
#include "common/text_source.hpp"
#include "common/units.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace ut {

namespace {

constexpr const char* routine = "k3d_read_bndcnd";

// Gas constant [J/(mol K)].
constexpr double gas_constant = 8.314;

// The flags ip, iv, it, iy, ik: names and upper bounds.
constexpr std::array<const char*, 5> flag_names{"ip", "iv", "it", "iy", "ik"};
constexpr std::array<int, 5> flag_upper{3, 5, 4, 2, 4};

// The domain-face codes: names, the faces they belong to, the notices of a symmetric face.
constexpr std::array<const char*, 6> code_names{"iminbc", "imaxbc", "jminbc",
                                                "jmaxbc", "kminbc", "kmaxbc"};
constexpr std::array<const char*, 6> code_faces{"lower x", "upper x", "lower y",
                                                "upper y", "lower z", "upper z"};
constexpr std::array<const char*, 6> symmetric_notices{
    "  left bound of x-direction is symmetric boundary",
    "  right bound of x-direction is symmetric boundary",
    "  left bound of y-direction is symmetric boundary",
    "  right bound of y-direction is symmetric boundary",
    "  left bound of z-direction is symmetric boundary",
    "  right bound of z-direction is symmetric boundary"};

// Directions and the names of a box's face indices.
constexpr std::array<const char*, 3> direction_names{"x", "y", "z"};
constexpr std::array<const char*, 6> box_names{"i1", "i2", "j1", "j2", "k1", "k2"};

// The five groups of a condition, in file order, as the messages name them.
enum Group { box_group = 0, flags_group, values_group, ys_group, ke_group };
constexpr std::array<const char*, 5> group_names{"box and side i1 i2 j1 j2 k1 k2 side",
                                                 "flags ip iv it iy ik", "values u v w t q",
                                                 "mass fractions ys", "k and epsilon"};

// One condition of the file as read: box (global face indices) and side, flags, the values
// u v w t q, the mass fractions and k, epsilon, with the line of the file that ends each of
// the five groups.
struct Condition {
    std::array<int, 7> box{};
    std::array<int, 5> flags{};
    std::array<double, 5> values{};
    std::array<double, ms> ys{};
    std::array<double, 2> ke{};
    std::array<long, 5> line{};
};

// Where the reader writes: the log and message units and the file it reads, for the line
// before every refusal and every notice that names the file and the line.
struct Report {
    int iunlog;
    int iunmsg;
    std::string file;

    template <typename... Items> void where(long line, const Items&... items) const {
        write_where(iunmsg, file, line, items...);
    }
    template <typename... Items> void notice(long line, const Items&... items) const {
        write_where(iunlog, file, line, items...);
    }
};

// A condition as the messages name it: its number among the conditions of the file.
std::string region_name(int icond) {
    return "region " + std::to_string(icond);
}

// "box and side i1 i2 j1 j2 k1 k2 side =" and the seven values as the file gives them.
std::string box_text(const Condition& c) {
    return std::string(group_names[box_group]) + " =" + list_record(std::span<const int>(c.box));
}

// The global grid as a box must fit it: its cells and the face indices of every direction.
std::string grid_text(const std::array<int, 3>& glb) {
    return "the grid of " + std::to_string(glb[0]) + " x " + std::to_string(glb[1]) + " x " +
           std::to_string(glb[2]) + " cells, whose faces are 0.." + std::to_string(glb[0]) +
           ", 0.." + std::to_string(glb[1]) + ", 0.." + std::to_string(glb[2]);
}

// A data error: the header, one line of items, the trailer; ierr = 1.
template <typename... Items> void data_error(int iunmsg, int& ierr, const Items&... items) {
    data_error_header(iunmsg, routine);
    list_write(iunmsg, items...);
    trail(ierr, iunmsg, routine);
}

// Ends one read of the file and reports a malformed value or a premature end of the file:
// the line naming the file, the line, `what` was being read and what stood there, then the
// system's line; true when the read failed. Without this the table would be built from
// values never read.
bool read_failed(ListInput& in, const Report& rep, const std::string& what, int& ierr) {
    in.finish();
    if (in.ok()) {
        return false;
    }
    rep.where(in.fail_line(), what + ": " + in.fail_what());
    list_write(rep.iunmsg, in.iostat() > 0 ? "### error : read error" : "### error : end of file");
    trail(ierr, rep.iunmsg, routine);
    return true;
}

// Reads one group of values that starts on a new line; false after reporting a failed read.
// `line` receives the line of the file that ends the group.
template <typename T>
bool read_group(TextSource& src, std::span<T> items, const Report& rep, const std::string& what,
                long& line, int& ierr) {
    ListInput in(src, OnError::report);
    in >> items;
    if (read_failed(in, rep, what, ierr)) {
        return false;
    }
    line = src.current_line();
    return true;
}

// Checks a code that must be 0 or 2, with the notice for 2; false after reporting a failure.
bool check_code(const BoundaryTable& tb, int face, const Report& rep, int& ierr) {
    const int code = tb.bcdom[static_cast<std::size_t>(face)];
    if (code == 0) {
        return true;
    }
    const auto f = static_cast<std::size_t>(face);
    if (code == 2) {
        list_write(rep.iunlog, symmetric_notices[f]);
        return true;
    }
    rep.where(tb.bcdom_line, std::string(code_names[f]) + " = " + std::to_string(code) +
                                 ", where the " + code_faces[f] +
                                 " domain face takes 0 (regions) or 2 (symmetric)" +
                                 (face / 2 == 1 ? ", or 1 (periodic) on both y faces" : ""));
    data_error(rep.iunmsg, ierr, std::string(code_names[f]) + " != 0 nor != 2");
    return false;
}

bool check_codes(const BoundaryTable& tb, const Report& rep, int& ierr) {
    if (!check_code(tb, 0, rep, ierr) || !check_code(tb, 1, rep, ierr)) {
        return false;
    }
    if (tb.periodic_y()) {
        list_write(rep.iunlog, "  bound of y-direction is periodic boundary");
    } else if (!check_code(tb, 2, rep, ierr) || !check_code(tb, 3, rep, ierr)) {
        return false;
    }
    return check_code(tb, 4, rep, ierr) && check_code(tb, 5, rep, ierr);
}

// Reads the five groups of condition `icond` of `nbdc`; false after reporting a failed read.
bool read_condition(TextSource& src, int ns, int icond, int nbdc, Condition& c, const Report& rep,
                    int& ierr) {
    const std::string name = region_name(icond) + " of nbdc = " + std::to_string(nbdc);
    const auto what = [&](Group g) { return name + ", its " + group_names[g]; };
    {
        // The file ending where a region should start: nbdc announces more regions than the
        // file holds.
        ListInput in(src, OnError::report);
        in >> std::span<int>(c.box);
        in.finish();
        if (!in.ok() && in.iostat() < 0 && in.filled() == 0) {
            rep.where(in.fail_line(), name + " expected, found the end of the file (it holds " +
                                          std::to_string(icond - 1) + " regions)");
            list_write(rep.iunmsg, "### error : end of file");
            trail(ierr, rep.iunmsg, routine);
            return false;
        }
        if (read_failed(in, rep, what(box_group), ierr)) {
            return false;
        }
        c.line[box_group] = src.current_line();
    }
    return read_group(src, std::span<int>(c.flags), rep, what(flags_group), c.line[flags_group],
                      ierr) &&
           read_group(src, std::span<double>(c.values), rep, what(values_group),
                      c.line[values_group], ierr) &&
           read_group(src, std::span<double>(c.ys.data(), static_cast<std::size_t>(ns)), rep,
                      what(ys_group), c.line[ys_group], ierr) &&
           read_group(src, std::span<double>(c.ke), rep, what(ke_group), c.line[ke_group], ierr);
}

// Checks the box of a condition against the global grid (ng the ghost widths of the local
// block); false after reporting a box that is neither a plane nor a volume of the grid. The
// report names the region, its box as the file gives it and the grid, then the routine line
// alone.
bool check_box(const Condition& c, int icond, const std::array<int, 3>& g1,
               const std::array<int, 3>& g2, const std::array<int, 3>& glb,
               const std::array<int, 3>& ng, const Report& rep, int& ierr) {
    const std::string head = region_name(icond) + ": " + box_text(c);
    const long line = c.line[box_group];
    int nopen = 0;
    for (int d = 0; d < 3; ++d) {
        nopen += g1[d] != g2[d] ? 1 : 0;
    }
    if (nopen < 2) {
        rep.where(line, head + " is " +
                            (nopen == 1 ? "a line (open in one direction)"
                                        : "a point (open in no direction)") +
                            "; a region is a plane (open in two directions) or a volume (open in "
                            "all three)");
        trail(ierr, rep.iunmsg, routine);
        return false;
    }
    for (std::size_t d = 0; d < 3; ++d) {
        const std::string first = std::string(box_names[2 * d]) + " = " + std::to_string(g1[d]);
        const std::string last = std::string(box_names[2 * d + 1]) + " = " + std::to_string(g2[d]);
        std::string fault;
        if (g1[d] < 0) {
            fault = " reaches beyond " + grid_text(glb) + ": " + first + " lies below face 0";
        } else if (g1[d] > g2[d]) {
            fault = ": " + first + " lies above " + last + "; the first face comes first";
        } else if (g2[d] > glb[d]) {
            fault = " reaches beyond " + grid_text(glb) + ": " + last + " lies above face " +
                    std::to_string(glb[d]) + " (the control data's cell count)";
        } else if (ng[d] < 1 && g1[d] == g2[d]) {
            fault = " is a plane normal to " + std::string(direction_names[d]) +
                    ", where the grid has one cell and no ghost cells: no region lies across "
                    "that direction";
        }
        if (!fault.empty()) {
            rep.where(line, head + fault);
            trail(ierr, rep.iunmsg, routine);
            return false;
        }
    }
    return true;
}

// Whether the velocity that a region of velocity class 1 sets (lo, hi its localised box, side
// its side as stored) carries fluid into the fluid cells: through a plane when its normal
// component points to the plane's fluid side (either way through a plate with fluid on both
// sides), through a volume when it is not zero (it enters by the faces it meets).
bool set_velocity_enters(const Condition& c, const std::array<int, 3>& lo,
                         const std::array<int, 3>& hi, int side) {
    for (std::size_t d = 0; d < 3; ++d) {
        if (lo[d] == hi[d]) {
            const double normal = c.values[d];
            return side == 0 ? normal != 0.0 : normal * side > 0.0;
        }
    }
    return c.values[0] != 0.0 || c.values[1] != 0.0 || c.values[2] != 0.0;
}

// Where the k-epsilon model (lturb = 1) takes a region's k and epsilon: held on its faces
// (ik = 1), set in the cells next to it (ik = 4), or brought in by the flow that enters the
// fluid through it (a velocity taken from the interior, iv 2 or 4, or set into the fluid).
// Empty where the run does not take them.
std::string ke_use(const Condition& c, int lturb, const std::array<int, 3>& lo,
                   const std::array<int, 3>& hi, int side) {
    if (lturb != 1) {
        return "";
    }
    const int iv = c.flags[1];
    const int ik = c.flags[4];
    if (ik == 1) {
        return "ik = 1 holds them on its faces";
    }
    if (ik == 4) {
        return "ik = 4 sets them in the cells next to it";
    }
    if (velocity_class(iv) == 2) {
        return "iv = " + std::to_string(iv) +
               " takes the velocity from the interior, so flow may enter through the region "
               "and bring them in";
    }
    if (set_velocity_enters(c, lo, hi, side)) {
        return "iv = " + std::to_string(iv) + " sets a velocity into the fluid (u v w =" +
               list_record(std::span<const double>(c.values.data(), 3)) + "), which brings them in";
    }
    return "";
}

// Checks the flags and values of a condition (lo, hi its localised box, side its side as
// stored); false after reporting the first that fails: the line naming the region, its line
// and the values, then the system's message block. `lturb`, `aklw` and `aelw` are those of the
// run.
bool check_values(const Condition& c, int icond, int ns, const std::array<int, 3>& lo,
                  const std::array<int, 3>& hi, int side, int lturb, double aklw, double aelw,
                  const Report& rep, int& ierr) {
    const std::string name = region_name(icond) + ": ";
    const int iunmsg = rep.iunmsg;
    for (std::size_t f = 0; f < 5; ++f) {
        if (c.flags[f] < 1 || c.flags[f] > flag_upper[f]) {
            rep.where(c.line[flags_group], name + group_names[flags_group] + " =" +
                                               list_record(std::span<const int>(c.flags)) + ": " +
                                               flag_names[f] + " = " + std::to_string(c.flags[f]) +
                                               " lies outside 1.." + std::to_string(flag_upper[f]));
            data_error(iunmsg, ierr, "value is < 1 or > ", flag_upper[f]);
            return false;
        }
    }
    const int iv = c.flags[1];
    const int it = c.flags[2];
    const int iy = c.flags[3];
    if (c.flags[0] == 1 && velocity_class(iv) == 1) {
        rep.where(c.line[flags_group],
                  name +
                      "ip = 1 (pressure fixed for the correction only) goes with iv = 2 or 4 "
                      "(velocity extrapolated from the interior), not with iv = " +
                      std::to_string(iv));
        data_error(iunmsg, ierr, "can not accept ip=1, iv=", iv);
        return false;
    }
    const double u = c.values[0];
    const double v = c.values[1];
    const double w = c.values[2];
    const double t = c.values[3];
    const double q = c.values[4];
    if (velocity_class(iv) == 1) {
        // Flow through the region's faces must bring its temperature and species with it.
        const double oi = lo[0] != hi[0] ? 1.0 : 0.0;
        const double oj = lo[1] != hi[1] ? 1.0 : 0.0;
        const double ok = lo[2] != hi[2] ? 1.0 : 0.0;
        const double s = std::fabs(u) * oj * ok + std::fabs(v) * oi * ok + std::fabs(w) * oi * oj;
        if (s > 0.0 && (it != 1 || iy != 1)) {
            const bool species = iy != 1;
            rep.where(
                c.line[flags_group],
                name + "iv = " + std::to_string(iv) +
                    " sets a velocity through the region (u v w =" +
                    list_record(std::span<const double>(c.values.data(), 3)) + ", line " +
                    std::to_string(c.line[values_group]) + "), so " +
                    (species ? "iy must be 1 (fixed mass fractions), not iy = " + std::to_string(iy)
                             : "it must be 1 (fixed temperature), not it = " + std::to_string(it)));
            data_error(iunmsg, ierr, species ? "if iv=1, must be iy=1" : "if iv=1, must be it=1");
            return false;
        }
    }
    if (t <= 0.0 && it != 4) {
        rep.where(c.line[values_group],
                  name + "t = " + list_real(t) + " with it = " + std::to_string(it) +
                      ": a region's temperature [K] must be above 0 (it = 4 alone takes any)");
        data_error(iunmsg, ierr, "t <= 0");
        return false;
    }
    // A negative heat-transfer coefficient would carry heat from the colder side to the warmer
    // one and feed on itself.
    if (it == 3 && q < 0.0) {
        rep.where(c.line[values_group],
                  name + "q = " + list_real(q) +
                      " with it = 3: the heat-transfer coefficient [W/(m^2 K)] cannot be "
                      "negative");
        data_error(iunmsg, ierr, "q < 0 with it=3");
        return false;
    }
    const std::span<const double> ys(c.ys.data(), static_cast<std::size_t>(ns));
    double sum_ys = 0.0;
    for (int s = 0; s < ns; ++s) {
        if (c.ys[static_cast<std::size_t>(s)] < 0.0) {
            rep.where(c.line[ys_group], name + "ys =" + list_record(ys) + ": mass fraction " +
                                            std::to_string(s + 1) + " is negative");
            data_error(iunmsg, ierr, "ys < 0");
            return false;
        }
        sum_ys += c.ys[static_cast<std::size_t>(s)];
    }
    if (sum_ys <= 0.0) {
        rep.where(c.line[ys_group], name + "ys =" + list_record(ys) +
                                        ": the mass fractions sum to " + list_real(sum_ys) +
                                        "; at least one must be positive");
        data_error(iunmsg, ierr, "summation of ys <= 0");
        return false;
    }
    // Below the lower limits k and epsilon are raised to them, and 0 is the usual "none"; a
    // negative value where the run takes it would be raised as well, and the run would go on
    // with values the file never gave.
    const std::string use = ke_use(c, lturb, lo, hi, side);
    if (!use.empty()) {
        const std::array<const char*, 2> names{"k", "epsilon"};
        const std::array<const char*, 2> limits{"aklw", "aelw"};
        const std::array<double, 2> limit{aklw, aelw};
        for (std::size_t n = 0; n < 2; ++n) {
            if (c.ke[n] < 0.0) {
                rep.where(c.line[ke_group],
                          name + group_names[ke_group] + " =" +
                              list_record(std::span<const double>(c.ke)) + ": " + names[n] +
                              " is negative, where the k-epsilon model (lturb = 1) takes the "
                              "region's values: " +
                              use + "; 0 gives the lower limit " + limits[n] + " = " +
                              list_real(limit[n]));
                data_error(iunmsg, ierr, std::string(names[n]) + " < 0");
                return false;
            }
        }
    }
    return true;
}

// Text may follow the last region (notes, blank lines), but a line that starts like a region
// holds a region that nbdc leaves out, which would be dropped without a word. Such a line is
// one whose first seven values read as integers, the box and side that start a region (a box
// spread over several lines is not recognised). The first such line is reported, ierr = 1.
void check_trailing_rows(TextSource& src, int nbdc, const Report& rep, int& ierr) {
    std::string text;
    while (src.next_line(text)) {
        StringSource one(std::vector<std::string>{text}, src.source_name());
        ListInput in(one, OnError::report);
        Condition c;
        in >> std::span<int>(c.box);
        in.finish();
        if (in.ok() && in.filled() == 7) {
            rep.where(src.current_line(),
                      "a region row (" + box_text(c) + ") after the last of the nbdc = " +
                          std::to_string(nbdc) + " regions; nbdc counts every region of the file");
            data_error(rep.iunmsg, ierr, "more regions than nbdc =", nbdc);
            return;
        }
    }
}

} // namespace

void k3d_read_bndcnd(int unit, BlockExtents blk, int ns, std::span<const double> wm, double aklw,
                     double aelw, int lturb, const ProcessData& pd, const LogUnits& log,
                     BoundaryTable& tb, int& ierr) {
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
    const Report rep{iunlog, iunmsg, src.source_name()};

    // Domain-face codes.
    tb.source_file = src.source_name();
    if (!read_group(src, std::span<int>(tb.bcdom), rep,
                    "the domain-face codes iminbc imaxbc jminbc jmaxbc kminbc kmaxbc",
                    tb.bcdom_line, ierr)) {
        return;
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
    for (std::size_t d = 0; d < 3; ++d) {
        if (ng[d] < 1) {
            tb.bcdom[2 * d] = 0;
            tb.bcdom[2 * d + 1] = 0;
        }
    }
    if (!check_codes(tb, rep, ierr)) {
        return;
    }
    // Faces of the local block inside the global grid are seams with a neighbouring block.
    for (std::size_t d = 0; d < 3; ++d) {
        if (sta[d] > 1) {
            tb.bcdom[2 * d] = 0;
        }
        if (sta[d] + m[d] <= glb[d]) {
            tb.bcdom[2 * d + 1] = 0;
        }
    }

    int nsx = 0;
    int nbdc = 0;
    long nsx_line = 0;
    long nbdc_line = 0;
    if (!read_group(src, std::span<int>(&nsx, 1), rep, "the species count nsx", nsx_line, ierr) ||
        !read_group(src, std::span<int>(&nbdc, 1), rep, "the number of conditions nbdc", nbdc_line,
                    ierr)) {
        return;
    }
    list_write(iunlog);
    list_write(iunlog, "no. of species : nsx = ", nsx);
    if (nsx != ns) {
        rep.where(nsx_line, "nsx = " + std::to_string(nsx) +
                                " species, where the control data give ns = " + std::to_string(ns));
        data_error(iunmsg, ierr, "nsx != ns(=", ns, ")");
        return;
    }
    list_write(iunlog, "no. of boundary condition : nbdc = ", nbdc);
    if (nbdc <= 0) {
        rep.where(nbdc_line,
                  "nbdc = " + std::to_string(nbdc) + ", where the file holds at least one region");
        data_error(iunmsg, ierr, "nbdc <= 0 ");
        return;
    }

    tb.nbnd = 0;
    for (int icond = 1; icond <= nbdc; ++icond) {
        Condition c;
        if (!read_condition(src, ns, icond, nbdc, c, rep, ierr)) {
            return;
        }
        std::array<int, 3> g1{};
        std::array<int, 3> g2{};
        for (std::size_t d = 0; d < 3; ++d) {
            g1[d] = c.box[2 * d];
            g2[d] = c.box[2 * d + 1];
        }
        int side = c.box[6];

        // Conditions outside the local block, or with a side that means nothing, are skipped;
        // one that no block of the grid takes is noted in the log, so that no region of the
        // file goes without a word.
        bool reaches = true;
        bool outside_grid = false;
        for (std::size_t d = 0; d < 3; ++d) {
            reaches = reaches && g1[d] < sta[d] + m[d] && g2[d] >= sta[d] - 1;
            outside_grid = outside_grid || g1[d] > glb[d] || g2[d] < 0;
        }
        if (!reaches) {
            if (outside_grid) {
                rep.notice(c.line[box_group], region_name(icond) + ": " + box_text(c) +
                                                  " lies wholly outside " + grid_text(glb) +
                                                  "; the region is skipped");
            }
            continue;
        }
        if (side < -1 || side > 1) {
            rep.notice(c.line[box_group], region_name(icond) + ": side = " + std::to_string(side) +
                                              " is not -1, 0 or +1; the region is skipped");
            continue;
        }
        // A plane on a domain face takes its condition to the cell inside the domain.
        for (std::size_t d = 0; d < 3; ++d) {
            if (g1[d] == g2[d]) {
                if (g1[d] == 0) {
                    side = 1;
                } else if (g1[d] == glb[d]) {
                    side = -1;
                }
                break;
            }
        }
        if (!check_box(c, icond, g1, g2, glb, ng, rep, ierr)) {
            return;
        }
        if (g1[0] != g2[0] && g1[1] != g2[1] && g1[2] != g2[2]) {
            side = 0; // a volume
        }
        std::array<int, 3> l1{};
        std::array<int, 3> l2{};
        for (std::size_t d = 0; d < 3; ++d) {
            l1[d] = std::max(g1[d] - sta[d] + 1, -1);
            l2[d] = std::min(g2[d] - sta[d] + 1, m[d] + 1);
        }
        if (!check_values(c, icond, ns, l1, l2, side, lturb, aklw, aelw, rep, ierr)) {
            return;
        }

        const auto nsp = static_cast<std::size_t>(ns);
        std::array<double, ms> ys = c.ys;
        double sum_ys = 0.0;
        double sum_moles = 0.0;
        const auto sum_up = [&] {
            sum_ys = 0.0;
            sum_moles = 0.0;
            for (std::size_t s = 0; s < nsp; ++s) {
                sum_ys += ys[s];
                sum_moles += ys[s] / wm[s];
            }
        };
        sum_up();
        // Fractions at a scale whose sums overflow are taken relative to the largest of them,
        // which changes none of the normalised values; the overflowing sums would give zero
        // mass fractions, a zero gas constant and mole fractions that are not numbers.
        if (!std::isfinite(sum_ys) || !std::isfinite(sum_moles)) {
            const double largest = *std::max_element(ys.begin(), ys.begin() + ns);
            for (std::size_t s = 0; s < nsp; ++s) {
                ys[s] /= largest;
            }
            sum_up();
        }
        std::array<double, ms> ysn{};
        std::array<double, ms> xsn{};
        double rg = 0.0;
        for (std::size_t s = 0; s < nsp; ++s) {
            ysn[s] = ys[s] / sum_ys;
            xsn[s] = (ys[s] / wm[s]) / sum_moles;
            rg += ysn[s] / wm[s];
        }
        rg *= gas_constant;
        const double ak = std::max(c.ke[0], aklw);
        const double ae = std::max(c.ke[1], aelw);

        // The table never grows past its capacity.
        if (tb.nbnd >= tb.capacity) {
            rep.where(c.line[box_group], region_name(icond) + ": the table holds mbnd = " +
                                             std::to_string(tb.capacity) +
                                             " regions and all are in use");
            list_write(iunmsg, "### program error -1- (k3d_read_bndcnd)");
            list_write(iunmsg, "nbnd > mbnd");
            list_write(iunmsg, "mbnd = ", tb.capacity);
            trail(ierr, iunmsg, routine);
            return;
        }
        const int n = ++tb.nbnd;
        for (std::size_t d = 0; d < 3; ++d) {
            tb.indbnd(static_cast<int>(2 * d + 1), n) = l1[d];
            tb.indbnd(static_cast<int>(2 * d + 2), n) = l2[d];
        }
        tb.indbnd(7, n) = side;
        for (std::size_t f = 0; f < 5; ++f) {
            tb.kndbnd(static_cast<int>(f + 1), n) = c.flags[f];
        }
        tb.vbnd(1, n) = c.values[0];
        tb.vbnd(2, n) = c.values[1];
        tb.vbnd(3, n) = c.values[2];
        tb.tbnd(n) = c.values[3];
        for (std::size_t s = 0; s < static_cast<std::size_t>(ns); ++s) {
            tb.ysbnd(static_cast<int>(s + 1), n) = ysn[s];
            tb.xsbnd(static_cast<int>(s + 1), n) = xsn[s];
        }
        tb.akbnd(1, n) = ak;
        tb.akbnd(2, n) = ae;
        tb.rgbnd(n) = rg;
        tb.pbnd(n) = c.values[4];
        tb.hbnd(n) = c.values[4];
        tb.box_line(n) = c.line[box_group];
        tb.file_region(n) = icond;
    }
    check_trailing_rows(src, nbdc, rep, ierr);
}

} // namespace ut
