#include "coupling/input/kpc_read_files.hpp"

#include "common/block_extents.hpp"
#include "common/listin.hpp"
#include "common/listout.hpp"
#include "common/messages.hpp"
#include "common/stop.hpp"
#include "common/text.hpp"
#include "common/units.hpp"
#include "common/zeros.hpp"
#include "coupling/input/kkk_dist_srftmp.hpp"
#include "coupling/input/kpc_coupling_area.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <string>
#include <system_error>

namespace ut {

namespace {

// A coupling input file as its messages name it, with the names of the reals of its rows.
struct RowFile {
    const char* caption;           // "Heat", "SurfTemp", "Lad", "Porous"
    const char* routine;           // the reader, for the trailer
    const char* const* real_names; // the reals of a row, in their order
};

constexpr const char* heat_names[4] = {"VclSens", "VclLant", "BldSens", "BldLant"};
constexpr const char* surftemp_names[7] = {"tdrg1", "tdrg2", "tdrg3", "tdrg4",
                                           "swlr1", "swlr2", "swlr3"};
constexpr const char* lad_names[1] = {"lad"};
constexpr const char* porous_names[7] = {"vol", "xlo", "xhi", "ylo", "yhi", "zlo", "zhi"};

// From the surface model's cell numbering of a row to the local flow cell. The sums are
// formed in a wide type so that no index in a file can overflow before the range test.
struct CellMapping {
    long long di = 0;
    long long dj = 0;
    int mx = 0;
    int my = 0;
    int mz = 0;
    // For the report of a row outside the grid: the margins and the cells of the surface
    // model's area in x and y (the whole grid less the margins), and the cells in z.
    int nxf = 0;
    int nyf = 0;
    long long area_x = 0;
    long long area_y = 0;
    int mzglb = 0;

    CellMapping(int mx_, int my_, int mz_, const kcp_module_data::CouplingSetup& kcp,
                const ProcessData& pd)
        : di(static_cast<long long>(kcp.nxf) - pd.ista + 1),
          dj(static_cast<long long>(kcp.nyf) - pd.jsta + 1), mx(mx_), my(my_), mz(mz_),
          nxf(kcp.nxf), nyf(kcp.nyf), area_x(pd.mxglb - 2LL * kcp.nxf),
          area_y(pd.myglb - 2LL * kcp.nyf), mzglb(pd.mzglb) {}
};

struct RowCell {
    long long i;
    long long j;
    long long k;
};

enum class RowRead { row, end, bad };

// What the reading of one row found: a row (and the line it starts on), the end of the file,
// or a row that cannot be read, with the line and what was expected and found there.
struct RowText {
    RowRead got = RowRead::row;
    long line = 0;
    std::string why;
};

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// A real value of a row. Besides the list-directed forms (2.5, 2.5e3, 2.5D-3) it takes the
// exponent without its letter, 1.23450-100, which the surface model's E13.5 fields write for an
// exponent of three digits. A field of asterisks (a value too wide for its field) is no number.
bool row_real(std::string text, double& v) {
    bool letter = false;
    for (char& c : text) {
        if (c == 'd' || c == 'D') {
            c = 'e';
        }
        letter = letter || c == 'e' || c == 'E';
    }
    if (!letter) {
        for (std::size_t k = 1; k < text.size(); ++k) {
            if ((text[k] == '+' || text[k] == '-') &&
                (is_digit(text[k - 1]) || text[k - 1] == '.')) {
                text.insert(k, 1, 'e');
                break;
            }
        }
    }
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+') {
        ++first;
    }
    double x = 0.0;
    const auto res = std::from_chars(first, last, x, std::chars_format::general);
    if (res.ec != std::errc() || res.ptr != last || !std::isfinite(x)) {
        return false;
    }
    v = x;
    return true;
}

// One row: NI integers (i, j, k and, in Heat and SurfTemp rows, the hour), then NR reals
// (named by `names`). An empty value, and a slash, leave their items unchanged.
template <std::size_t NI, std::size_t NR>
RowText read_row(Unit& unit, const char* const* names, std::array<int, NI>& ints,
                 std::array<double, NR>& reals) {
    static constexpr const char* int_names[4] = {"i", "j", "k", "hour"};
    ListInput in(unit, OnError::report);
    in >> ints[0];
    if (in.iostat() < 0) {
        return {RowRead::end, 0, ""};
    }
    const long first_line = unit.current_line();
    // The first item whose read failed, counted over the integers and then the reals.
    std::size_t failed = in.iostat() != 0 ? 0 : NI + NR;
    const auto note = [&](std::size_t item) {
        if (failed == NI + NR && in.iostat() != 0) {
            failed = item;
        }
    };
    for (std::size_t n = 1; n < NI; ++n) {
        in >> ints[n];
        note(n);
    }
    std::array<std::string, NR> texts{};
    std::array<long, NR> lines{};
    for (std::size_t n = 0; n < NR; ++n) {
        in >> texts[n];
        lines[n] = unit.current_line();
        note(NI + n);
    }
    // A row that the end of the file cuts short counts as unreadable: taking it as the end of
    // the rows would drop its cell without a word.
    if (in.iostat() != 0) {
        const bool real = failed >= NI;
        const std::string item = real ? names[failed - NI] : int_names[failed];
        const std::string what = real && in.iostat() < 0
                                     ? "expected a real number, found the end of the file"
                                     : in.fail_what();
        return {RowRead::bad, first_line,
                where_text(unit.source_name(), in.fail_line()) + ": " + what + " (" + item + ")"};
    }
    for (std::size_t n = 0; n < NR; ++n) {
        if (!texts[n].empty() && !row_real(texts[n], reals[n])) {
            return {RowRead::bad, first_line,
                    where_text(unit.source_name(), lines[n]) +
                        ": expected a finite real number, found \"" + texts[n] + "\" (" + names[n] +
                        ")"};
        }
    }
    return {RowRead::row, first_line, ""};
}

// A value of a row that its file does not allow: its name, the value and the rule it breaks;
// no name when the row is sound.
struct RowFault {
    std::string name;
    double value = 0.0;
    std::string rule;

    bool found() const { return !name.empty(); }
};

// The report of a row whose value the file does not allow: the file, the line where the row
// starts, the flow cell, the value and its rule, then the reader's trailer.
void report_fault(int iunmsg, const Unit& unit, const RowFile& file, long line, const RowCell& cell,
                  const std::string& item, const std::string& rule, auto value, int& ierr) {
    list_write(iunmsg, std::string("### error : data error in ") + file.caption + " file");
    list_write(iunmsg, "file = ", unit.name(), ", line =", line);
    list_write(iunmsg, "i,j,k=", cell.i, cell.j, cell.k);
    list_write(iunmsg, item + " =", value);
    list_write(iunmsg, rule);
    trail(ierr, iunmsg, file.routine);
}

// Reads the rows after the header to the end of the file. `keep(ints)` says whether a row
// counts; a kept row must lie in the local block and hold values that check(i, j, k, reals)
// allows, and is then handed to apply(i, j, k, reals) and, when `kept` is given, listed there
// with its line. Returns the number of rows applied; a bad row is reported and ends the
// reading, ierr = 1. The fourth integer of a Heat or SurfTemp row is its hour: a negative one
// is refused in every row, kept or not, since no case hour would ever take the row.
template <std::size_t NI, std::size_t NR, typename Keep, typename Check, typename Apply>
int read_rows(int iunmsg, Unit& unit, const RowFile& file, const CellMapping& map, Keep keep,
              Check check, Apply apply, KeptRows* kept, int& ierr) {
    int applied = 0;
    for (;;) {
        std::array<int, NI> ints{};
        std::array<double, NR> reals{};
        const RowText row = read_row(unit, file.real_names, ints, reals);
        if (row.got == RowRead::end) {
            return applied;
        }
        if (row.got == RowRead::bad) {
            list_write(iunmsg, row.why);
            list_write(iunmsg, std::string("### error : read error in ") + file.caption + " file");
            trail(ierr, iunmsg, file.routine);
            return applied;
        }
        const RowCell cell{ints[0] + map.di, ints[1] + map.dj, ints[2] + 1LL};
        if constexpr (NI == 4) {
            if (ints[3] < 0) {
                report_fault(iunmsg, unit, file, row.line, cell, "hour",
                             "hour < 0 : the rows' hours count from 0", ints[3], ierr);
                return applied;
            }
        }
        if (!keep(ints)) {
            continue;
        }
        if (cell.i < 1 || cell.i > map.mx || cell.j < 1 || cell.j > map.my || cell.k < 1 ||
            cell.k > map.mz) {
            // The row as the file gives it: the line below it is in flow-cell numbering.
            write_where(iunmsg, unit.source_name(), row.line, "i,j,k =", ints[0], ints[1], ints[2],
                        "(k from 0) lie outside the", map.area_x, "x", map.area_y, "x", map.mzglb,
                        "cells of the surface model's area, whose margins NXF,NYF =", map.nxf,
                        map.nyf);
            list_write(iunmsg, std::string("### error : data error in ") + file.caption + " file");
            list_write(iunmsg, "i,j,k=", cell.i, cell.j, cell.k);
            list_write(iunmsg, "they are out of range");
            trail(ierr, iunmsg, file.routine);
            return applied;
        }
        const int i = static_cast<int>(cell.i);
        const int j = static_cast<int>(cell.j);
        const int k = static_cast<int>(cell.k);
        // A value that the file may not hold (a negative leaf-area density would turn the
        // canopy drag into a push that speeds the flow up step after step).
        const RowFault fault = check(i, j, k, reals);
        if (fault.found()) {
            report_fault(iunmsg, unit, file, row.line, cell, fault.name, fault.rule, fault.value,
                         ierr);
            return applied;
        }
        apply(i, j, k, reals);
        if (kept != nullptr) {
            kept->push_back({row.line, i, j, k});
        }
        ++applied;
    }
}

template <std::size_t NR>
RowFault any_values(int /*i*/, int /*j*/, int /*k*/, const std::array<double, NR>& /*reals*/) {
    return {};
}

// The hour filter of the Heat and SurfTemp rows: a row counts when its hour and the case hour
// agree modulo 24 (truncating remainders), or always in the hourly unsteady mode.
class CaseHour {
public:
    CaseHour(const kcp_module_data::CouplingSetup& kcp, int lunstdy)
        : hour_(kcp.date[3] % 24), every_row_(lunstdy >= 1) {}

    template <std::size_t NI> bool operator()(const std::array<int, NI>& ints) const {
        return every_row_ || ints[3] % 24 == hour_;
    }

private:
    int hour_;
    bool every_row_;
};

// The hours of the rows of a Heat or SurfTemp file: how many rows, the smallest and the
// largest hour.
struct RowHours {
    int rows = 0;
    int first = 0;
    int last = 0;

    void note(int hour) {
        first = rows == 0 ? hour : std::min(first, hour);
        last = rows == 0 ? hour : std::max(last, hour);
        ++rows;
    }
};

// The hour filter of the case, noting the hours of every row it is shown.
class CaseHourNoting {
public:
    CaseHourNoting(const kcp_module_data::CouplingSetup& kcp, int lunstdy, RowHours& hours)
        : keep_(kcp, lunstdy), hours_(hours) {}

    bool operator()(const std::array<int, 4>& ints) const {
        hours_.note(ints[3]);
        return keep_(ints);
    }

private:
    CaseHour keep_;
    RowHours& hours_;
};

// A Heat or SurfTemp file that holds rows, none of the case hour, gives the run as little as an
// empty file; a surface run of other hours, or a DATE hour typed wrong, would otherwise pass
// without a word. The log names the file, the case hour and the hours the file holds.
void report_no_case_hour(int iunmsg, const Unit& unit, const kcp_module_data::CouplingSetup& kcp,
                         const RowHours& hours, const std::string& what) {
    const std::string held = hours.rows == 1 ? "its 1 row is of hour " + std::to_string(hours.first)
                             : hours.first == hours.last
                                 ? "its " + std::to_string(hours.rows) + " rows are of hour " +
                                       std::to_string(hours.first)
                                 : "its " + std::to_string(hours.rows) + " rows are of hours " +
                                       std::to_string(hours.first) + " to " +
                                       std::to_string(hours.last);
    write_where(iunmsg, unit.source_name(), 0,
                "no row of hour " + std::to_string(kcp.date[3]) + " (" + held +
                    "): the run takes no " + what);
}

// The signs of the SurfTemp values: the heat and vapour transfer coefficients times area
// (tdrg1, tdrg3) and the three areas are not negative. A negative coefficient would make the
// surfaces of a cell heat the air the warmer the air gets.
RowFault surftemp_signs(const std::array<double, 7>& v) {
    if (v[0] < 0.0) {
        return {"tdrg1", v[0], "heat transfer coefficient times area < 0"};
    }
    if (v[2] < 0.0) {
        return {"tdrg3", v[2], "vapour transfer coefficient times area < 0"};
    }
    for (std::size_t c = 4; c < 7; ++c) {
        if (v[c] < 0.0) {
            return {surftemp_names[c], v[c], "area < 0"};
        }
    }
    return {};
}

// Relative margin of the area bounds: the surface model writes its sums with six digits.
constexpr double area_round_off = 1.0e-4;

// The areas of a SurfTemp row against the faces of its cell (widths from column 3 of the grid
// tables): the roofs (swlr3, the building faces that look straight up) stand on the cell's
// horizontal face, dx dy; all surfaces of the cell together stand on its six faces,
// 2 (dx dy + dy dz + dz dx) (walls may line several sides, panels may be tilted).
RowFault surftemp_areas(const SurfTempGrid& g, int i, int j, int k,
                        const std::array<double, 7>& v) {
    const double dx = g.xgrd(i, 3);
    const double dy = g.ygrd(j, 3);
    const double dz = g.zgrd(k, 3);
    const double horizontal = dx * dy;
    if (!(v[6] <= horizontal * (1.0 + area_round_off))) {
        return {"swlr3", v[6],
                "roof area larger than the horizontal face of the cell, dx dy = " +
                    list_real(horizontal)};
    }
    const double faces = 2.0 * (dx * dy + dy * dz + dz * dx);
    const double area = v[4] + v[5] + v[6];
    if (!(area <= faces * (1.0 + area_round_off))) {
        return {"swlr1+swlr2+swlr3", area,
                "area larger than the six faces of the cell, 2 (dx dy + dy dz + dz dx) = " +
                    list_real(faces)};
    }
    return {};
}

// The SurfTemp rows that `keep` accepts and `check` allows: the first four values of a row to
// `tdrg`, the last three to `swlr` (both cleared first; a later row of a cell replaces an
// earlier one). Returns the number of rows kept, or -1 when there is no file (negative unit)
// or it ends within its header line.
template <typename Keep, typename Check>
int read_surftemp_rows(int iunmsg, int iun, const char* routine, const CellMapping& map, Keep keep,
                       Check check, View<double, 4> tdrg, View<double, 4> swlr, KeptRows* kept,
                       int& ierr) {
    ierr = 0;
    clear_to_zeros(tdrg.flat());
    clear_to_zeros(swlr.flat());
    if (iun < 0) {
        return -1;
    }
    Unit& unit = io().at(iun);
    if (!skip_header(unit)) {
        return -1;
    }
    return read_rows<4, 7>(
        iunmsg, unit, {"SurfTemp", routine, surftemp_names}, map, keep, check,
        [&](int i, int j, int k, const std::array<double, 7>& v) {
            for (int c = 1; c <= 4; ++c) {
                tdrg(i, j, k, c) = v[c - 1];
            }
            for (int c = 1; c <= 3; ++c) {
                swlr(i, j, k, c) = v[c + 3];
            }
        },
        kept, ierr);
}

template <std::size_t NI> bool every_row(const std::array<int, NI>& /*ints*/) {
    return true;
}

// Marks the cells of the Porous file that no row has set; any value below 2.0 counts as set.
constexpr double unlisted = 9.0;
constexpr double listed_below = 2.0;

// The seven values of a Porous row are open fractions, of the cell's volume and of its six
// faces: each lies between 0 and 1.
RowFault porous_fractions(int /*i*/, int /*j*/, int /*k*/, const std::array<double, 7>& v) {
    for (std::size_t n = 0; n < 7; ++n) {
        if (!(v[n] >= 0.0 && v[n] <= 1.0)) {
            return {porous_names[n], v[n], "open fraction < 0 or > 1"};
        }
    }
    return {};
}

void clip_to_unit_interval(View<double, 3> f) {
    for (double& v : f.flat()) {
        v = std::clamp(v, 0.0, 1.0);
    }
}

// Sets both planes of the ground-level table over the whole extended x-y plane.
void fill_ground_levels(View<int, 3> km, int lowest, int highest) {
    for (int j = km.lbound(1); j <= km.ubound(1); ++j) {
        for (int i = km.lbound(0); i <= km.ubound(0); ++i) {
            km(i, j, 1) = lowest;
            km(i, j, 2) = highest;
        }
    }
}

} // namespace

void kpc_read_heat(int iunmsg, int iun, BlockExtents blk, const kcp_module_data::CouplingSetup& kcp,
                   const ProcessData& pd, int lunstdy, HeatFileWithoutHeader without_header,
                   View<double, 4> heat, int& ierr) {
    kpc_read_heat(iunmsg, iun, blk, kcp, pd, lunstdy, without_header, heat, nullptr, ierr);
}

void kpc_read_heat(int iunmsg, int iun, BlockExtents blk, const kcp_module_data::CouplingSetup& kcp,
                   const ProcessData& pd, int lunstdy, HeatFileWithoutHeader without_header,
                   View<double, 4> heat, KeptRows* kept, int& ierr) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    ierr = 0;
    clear_to_zeros(heat.flat());
    Unit& unit = io().at(iun);
    if (!skip_header(unit)) {
        // An hourly file cut before its header would pass for an hour without heat.
        if (without_header == HeatFileWithoutHeader::read_error) {
            list_write(iunmsg, "### error : read error in Heat file");
            list_write(iunmsg, "end of file in the header line");
            trail(ierr, iunmsg, "kpc_read_heat");
        }
        return;
    }
    // The rows of a cell add up: sources too large for their sum would turn the cell's heat
    // into Infinity.
    const auto finite_sums = [&](int i, int j, int k, const std::array<double, 4>& v) {
        const double sensible = v[0] + heat(i, j, k, 1) + v[2];
        const double latent = v[1] + heat(i, j, k, 2) + v[3];
        if (!std::isfinite(sensible)) {
            return RowFault{"VclSens+BldSens", v[0] + v[2], "sensible heat of the cell not finite"};
        }
        if (!std::isfinite(latent)) {
            return RowFault{"VclLant+BldLant", v[1] + v[3], "latent heat of the cell not finite"};
        }
        return RowFault{};
    };
    RowHours hours;
    const int applied = read_rows<4, 4>(
        iunmsg, unit, {"Heat", "kpc_read_heat", heat_names}, CellMapping(mx, my, mz, kcp, pd),
        CaseHourNoting(kcp, lunstdy, hours), finite_sums,
        [&](int i, int j, int k, const std::array<double, 4>& v) {
            heat(i, j, k, 1) = v[0] + heat(i, j, k, 1) + v[2];
            heat(i, j, k, 2) = v[1] + heat(i, j, k, 2) + v[3];
        },
        kept, ierr);
    if (ierr != 0) {
        return;
    }
    if (applied == 0 && hours.rows > 0) {
        report_no_case_hour(iunmsg, unit, kcp, hours, "heat sources");
    }
    list_write(iunmsg, "%%% read heat file :");
    for (int c = 1; c <= 2; ++c) {
        const auto values = component(heat, c).flat();
        const auto [lo, hi] = std::ranges::minmax_element(values);
        list_write(iunmsg, *lo, *hi);
    }
}

void kpc_read_surftemp(int iunmsg, int iun, BlockExtents blk,
                       const kcp_module_data::CouplingSetup& kcp, const ProcessData& pd,
                       int lunstdy, const SurfTempGrid& grid, View<double, 4> tdrg,
                       View<double, 4> swlr, KeptRows* kept, int& ierr) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    RowHours hours;
    const int applied = read_surftemp_rows(
        iunmsg, iun, "kpc_read_surftemp", CellMapping(mx, my, mz, kcp, pd),
        CaseHourNoting(kcp, lunstdy, hours),
        [&](int i, int j, int k, const std::array<double, 7>& v) {
            const RowFault sign = surftemp_signs(v);
            return sign.found() ? sign : surftemp_areas(grid, i, j, k, v);
        },
        tdrg, swlr, kept, ierr);
    if (ierr == 0 && applied == 0 && hours.rows > 0) {
        report_no_case_hour(iunmsg, io().at(iun), kcp, hours, "SurfTemp surfaces");
    }
}

void kpc_read_surftemp2(int iunmsg, int iun, BlockExtents blk, int hour, int cyclehr,
                        View<double, 4> tdrg, View<double, 4> swlr, int& ierr,
                        View<const int, 3> iobs, View<const int, 3> igrp, View<const double, 3> gmc,
                        View<const double, 3> gmx0, View<const double, 3> gmy0,
                        const kcp_module_data::CouplingSetup& kcp, const ProcessData& pd,
                        const std::array<int, 6>& bcdom,
                        const k3d_module_indcmm::ExchangeBoxes& indcmm) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    const int keep_hour = hour % cyclehr;
    // The file's areas serve as weights of the distribution only: their signs are checked,
    // not their sizes.
    const int kept = read_surftemp_rows(
        iunmsg, iun, "kpc_read_surftemp2", CellMapping(mx, my, mz, kcp, pd),
        [&](const std::array<int, 4>& ints) { return ints[3] % cyclehr == keep_hour; },
        [](int, int, int, const std::array<double, 7>& v) { return surftemp_signs(v); }, tdrg, swlr,
        nullptr, ierr);
    // No file, a file without rows, or a faulty row: nothing to distribute.
    if (kept < 0 || ierr != 0) {
        return;
    }
    list_write(iunmsg, "%%% read surftemp at ", keep_hour, kept);
    kkk_dist_srftmp(blk, iobs, igrp, gmc, gmx0, gmy0, tdrg, swlr, bcdom, pd, indcmm);
}

void kpc_read_lad(int iunmsg, int iun, BlockExtents blk, const kcp_module_data::CouplingSetup& kcp,
                  const ProcessData& pd, View<double, 3> adrg, int& ierr) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    ierr = 0;
    clear_to_zeros(adrg.flat());
    if (iun < 0) {
        return;
    }
    Unit& unit = io().at(iun);
    if (!skip_header(unit)) {
        return;
    }
    read_rows<3, 1>(
        iunmsg, unit, {"Lad", "kpc_read_lad", lad_names}, CellMapping(mx, my, mz, kcp, pd),
        every_row<3>,
        [](int, int, int, const std::array<double, 1>& v) {
            return v[0] < 0.0 ? RowFault{"lad", v[0], "leaf-area density < 0"} : RowFault{};
        },
        [&](int i, int j, int k, const std::array<double, 1>& v) { adrg(i, j, k) = v[0]; }, nullptr,
        ierr);
    if (ierr != 0) {
        return;
    }
    list_write(iunmsg, "%%% read LAD file : ", *std::ranges::max_element(adrg.flat()));
}

void kpc_read_porous(int iunmsg, int iun, BlockExtents blk,
                     const kcp_module_data::CouplingSetup& kcp, const ProcessData& pd,
                     View<double, 3> gmc, View<double, 3> gmx, View<double, 3> gmy,
                     View<double, 3> gmz, View<int, 3> km, int& ierr) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    ierr = 0;
    for (View<double, 3> f : {gmc, gmx, gmy, gmz}) {
        std::ranges::fill(f.flat(), 1.0);
    }
    // The margin set-up reads the ground levels next, whatever this reader finds: until the
    // file says otherwise, every column is open down to its first cell.
    fill_ground_levels(km, 1, 0);

    Unit& unit = io().at(iun);
    if (!skip_header(unit)) {
        return;
    }
    std::ranges::fill(gmc.flat(), unlisted);
    const int rows = read_rows<3, 7>(
        iunmsg, unit, {"Porous", "kpc_read_porous", porous_names}, CellMapping(mx, my, mz, kcp, pd),
        every_row<3>, porous_fractions,
        [&](int i, int j, int k, const std::array<double, 7>& v) {
            gmc(i, j, k) = v[0];
            // A face below the first cell is absent in a direction without ghost layers.
            if (i - 1 >= gmx.lbound(0)) {
                gmx(i - 1, j, k) = std::min(gmx(i - 1, j, k), v[1]);
            }
            gmx(i, j, k) = std::min(gmx(i, j, k), v[2]);
            if (j - 1 >= gmy.lbound(1)) {
                gmy(i, j - 1, k) = std::min(gmy(i, j - 1, k), v[3]);
            }
            gmy(i, j, k) = std::min(gmy(i, j, k), v[4]);
            if (k - 1 >= gmz.lbound(2)) {
                gmz(i, j, k - 1) = std::min(gmz(i, j, k - 1), v[5]);
            }
            gmz(i, j, k) = std::min(gmz(i, j, k), v[6]);
        },
        nullptr, ierr);
    if (ierr != 0 || rows == 0) {
        // No cell keeps the mark of an unlisted cell: those cells are open. With no rows at
        // all the file describes no obstacle, and every column stays open to the ground.
        clip_to_unit_interval(gmc);
        return;
    }

    const CouplingArea area = coupling_area(mx, my, kcp, pd);
    // The columns of the area that the file leaves without a ground level stop the run (the
    // lines on standard output, stop 999); the run log says first which column of the file it
    // is, as the file writes it (i, j less the margins, k from 0).
    const CellMapping map(mx, my, mz, kcp, pd);
    const auto column_fault = [&](int i, int j, const std::string& what) {
        write_where(iunmsg, unit.source_name(), 0, "column i,j =", i - map.di, j - map.dj,
                    "of the coupling area " + what);
    };
    if (area.empty()) {
        list_write(unit_stdout, "### program error -1- (kpc_read_porous)");
        stop_plain();
    }

    // Lowest and highest listed cell of each column.
    fill_ground_levels(km, mz + 1, 0);
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                if (gmc(i, j, k) < listed_below) {
                    km(i, j, 1) = std::min(km(i, j, 1), k);
                    km(i, j, 2) = std::max(km(i, j, 2), k);
                }
            }
        }
    }
    for (int j = area.ja1; j <= area.ja2; ++j) {
        for (int i = area.ia1; i <= area.ia2; ++i) {
            if (km(i, j, 2) < km(i, j, 1)) {
                column_fault(i, j, "has no row");
                list_write(unit_stdout, "km-1-=", i, j, km(i, j, 1), km(i, j, 2));
                stop_code(999);
            }
        }
    }

    // Ground: the cells below the lowest listed cell of a column that has listed cells.
    for (int j = 1; j <= my; ++j) {
        for (int i = 1; i <= mx; ++i) {
            if (km(i, j, 1) <= km(i, j, 2) && km(i, j, 1) > 1) {
                for (int k = 1; k <= km(i, j, 1) - 1; ++k) {
                    close_cell_and_faces(i, j, k, gmc, gmx, gmy, gmz);
                }
            }
        }
    }
    clip_to_unit_interval(gmc);

    // The ground level of an area column is at least its lowest cell with open volume.
    for (int j = area.ja1; j <= area.ja2; ++j) {
        for (int i = area.ia1; i <= area.ia2; ++i) {
            int kmd = mz + 1;
            for (int k = 1; k <= mz; ++k) {
                if (gmc(i, j, k) > 0.0) {
                    kmd = k;
                    break;
                }
            }
            if (kmd >= mz) {
                column_fault(i, j,
                             "has no open cell below its top cell, k = " + std::to_string(mz - 1));
                list_write(unit_stdout, "kmd=", i, j, kmd);
                stop_code(999);
            }
            km(i, j, 1) = std::max(km(i, j, 1), kmd);
            if (km(i, j, 2) < km(i, j, 1)) {
                column_fault(i, j,
                             "has its first open cell, k = " + std::to_string(kmd - 1) +
                                 ", above its highest row, k = " + std::to_string(km(i, j, 2) - 1));
                list_write(unit_stdout, "km-2-=", i, j, km(i, j, 1), km(i, j, 2));
                stop_code(999);
            }
        }
    }
}

} // namespace ut
