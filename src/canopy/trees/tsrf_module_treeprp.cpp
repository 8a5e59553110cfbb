/*
 * Reads the TreeProp file: one record per tree kind, with leaf transmittance, reflectance and
 * emissivity for three bands and a thin-layer setting. It checks each record, rejects repeated
 * codes and indexes the rows by TreeCD for find. With no file named, or no records, find returns
 * null, so each tree takes the default optics of jmk_module_radiat and the flag of a crown box.
 * The optics, beta and flag getters turn a tree's kind into the per-tree values that the canopy
 * steps need.
 */
#include "canopy/trees/tsrf_module_treeprp.hpp"

#include "canopy/core/jmk_module_radiat.hpp"
#include "canopy/trees/jmk3_module_treedat.hpp"
#include "common/listout.hpp"
#include "common/messages.hpp"
#include "common/text.hpp"
#include "common/units.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>

namespace ut::tsrf_module_treeprp {

namespace {

constexpr const char* read_trailer = "(tsrf_module_treeprp)(read_treeprp)";
// Transmittance below which a thin layer counts as opaque in its extinction coefficient.
constexpr double least_transmittance = 1e-10;
// Largest difference between a long-wave emissivity and 1 - reflectance - transmittance of the
// band that the run log passes over in silence (with a margin for the rounding of the sum).
constexpr double emissivity_tolerance = 0.01 + 1e-12;

// Logs the trailer and sets ierr to 1.
void failed(int& ierr, int msgunit, const char* trailer) {
    list_write(msgunit, trailer);
    ierr = 1;
}

// A NaN component also counts as outside, because both comparisons fail.
bool outside_unit_range(const std::array<double, 3>& v) {
    return !(std::min({v[0], v[1], v[2]}) >= 0.0 && std::max({v[0], v[1], v[2]}) <= 1.0);
}

// The where line of the refusal of a record's value: the file, the line and the tree code.
template <typename... Items>
void record_where(int msgunit, const DataLine& line, int code, const Items&... items) {
    write_where(msgunit, line.file_name(), line.line_number(), "TreeCD", code, items...);
}

void range_error(int msgunit, const DataLine& line, const char* key, const char* caption,
                 const std::array<double, 3>& v, const char* rule, int code) {
    record_where(msgunit, line, code, std::string(": ") + key, v[0], v[1], v[2]);
    list_write(msgunit, "### error : data error");
    list_write(msgunit, caption, v[0], v[1], v[2]);
    list_write(msgunit, rule);
    list_write(msgunit, "treeprp_code =", code);
}

// The first failing check of a record, reported; false when it passes. Takes beta = -1 for an
// ordinary crown box.
bool check_record(int msgunit, const DataLine& line, TreePropRecord& rec) {
    // The checks run in a fixed order and stop at the first failure. A crown box has its beta
    // overwritten with -1 whatever the file gave.
    if (outside_unit_range(rec.trsrad)) {
        range_error(msgunit, line, "trsrad =", "trsrad in TreeProp data =", rec.trsrad,
                    "they must be >=0 and <=1", rec.TreeCD);
        return false;
    }
    if (outside_unit_range(rec.refrad)) {
        range_error(msgunit, line, "refrad =", "refrad in TreeProp data =", rec.refrad,
                    "they must be >=0 and <=1", rec.TreeCD);
        return false;
    }
    std::array<double, 3> sum{};
    for (std::size_t b = 0; b < 3; ++b) {
        sum[b] = rec.trsrad[b] + rec.refrad[b];
    }
    if (!(std::max({sum[0], sum[1], sum[2]}) <= 1.0)) {
        range_error(msgunit, line, "trsrad+refrad =", "trsrad+refrad in TreeProp data =", sum,
                    "they must be <=1", rec.TreeCD);
        return false;
    }
    if (outside_unit_range(rec.emsrad)) {
        range_error(msgunit, line, "emsrad =", "emsrad in TreeProp data =", rec.emsrad,
                    "it must be >=0 and <=1", rec.TreeCD);
        return false;
    }
    if (rec.thinlyr == 0) {
        rec.beta = -1.0;
    } else if (!(rec.beta >= 0.0)) {
        record_where(msgunit, line, rec.TreeCD, ": beta =", rec.beta);
        list_write(msgunit, "### error : data error");
        list_write(msgunit, "beta in TreeProp data =", rec.beta);
        list_write(msgunit, "it must be >=0");
        list_write(msgunit, "treeprp_code =", rec.TreeCD);
        return false;
    }
    return true;
}

// Reads the records of the open file; false after a report.
bool read_records(TreeProp& tp, int msgunit, Unit& u) {
    // Each record is TreeCD, thinlyr, three trsrad, three refrad, three emsrad and beta. The row
    // counter advances only after a record passes, and the first unreadable or failing record
    // stops the read.
    skip_header(u);
    for (int r = 0; r < tp.ntreeprp;) {
        std::optional<DataLine> next;
        next_data_line(u, next, BlankLines::skip);
        DataLine& line = *next;
        TreePropRecord& rec = tp.treeprp_tab[static_cast<std::size_t>(r)];
        line >> rec.TreeCD >> rec.thinlyr;
        for (double& v : rec.trsrad) {
            line >> v;
        }
        for (double& v : rec.refrad) {
            line >> v;
        }
        for (double& v : rec.emsrad) {
            line >> v;
        }
        line >> rec.beta;
        if (!line.ok()) {
            report_unreadable_line(msgunit, "TreeProp", line);
            return false;
        }
        rec.line = line.line_number();
        if (!check_record(msgunit, line, rec)) {
            return false;
        }
        ++r;
    }
    return true;
}

} // namespace

// The range test keeps codes outside the read span from reaching the index. A row of 0 or less
// counts as absent.
const TreePropRecord* TreeProp::find(int code) const {
    if (ntreeprp < 1 || code < treeprp_range[0] || code > treeprp_range[1]) {
        return nullptr;
    }
    const int r = treeprp_index.row(code);
    return r > 0 ? &treeprp_tab[static_cast<std::size_t>(r - 1)] : nullptr;
}

void read_treeprp(TreeProp& tp, const file_io::FileIo& fio, const std::string& name, int msgunit,
                  int& ierr) {
    ierr = 0;
    // A blank name means no kinds and leaves ierr at 0.
    const std::string file = trim_right(name);
    if (file.empty()) {
        return;
    }
    // Only a file can be read: a directory or a device named here is reported like a name
    // without a file.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        list_write(msgunit, "### error : not exist TreeProp file = " + file);
        return failed(ierr, msgunit, read_trailer);
    }
    const int unit = file_io::openFile(fio, file, "txt", "read");
    Unit& u = io().at(unit);
    tp.file = u.name();
    const int count = tsrf_utl_count_data_lines(u);
    // A file without data lines leaves ntreeprp unchanged, while tp.file now names the file that
    // treeprp_write_notices reports.
    if (count < 1) {
        io().close(unit);
        return;
    }
    if (!allocated([&] { tp.treeprp_tab.assign(static_cast<std::size_t>(count), {}); })) {
        io().close(unit);
        list_write(msgunit, "### error : allocation failed");
        return failed(ierr, msgunit, read_trailer);
    }
    tp.ntreeprp = count;
    const bool read = read_records(tp, msgunit, u);
    io().close(unit);
    if (!read) {
        return failed(ierr, msgunit, read_trailer);
    }

    std::vector<int> codes;
    for (const TreePropRecord& rec : tp.treeprp_tab) {
        codes.push_back(rec.TreeCD);
    }
    const View<const int, 1> code_view(codes.data(), detail::Layout<1>::make({Extent{1, count}}));
    // Sets the code span that find tests before it looks in the index.
    tsrf_utl_minmax_int(code_view, count, tp.treeprp_range[0], tp.treeprp_range[1]);
    int n1 = 0;
    int n2 = 0;
    // n1 is the earlier row and n2 the repeat. On a repeat, no index is built.
    if (find_repeated_key(code_view, count, n1, n2)) {
        const auto line_of = [&](int r) {
            return tp.treeprp_tab[static_cast<std::size_t>(r - 1)].line;
        };
        write_where(msgunit, tp.file, line_of(n2), "TreeCD", code_view(n2),
                    "given before in " + where_text(tp.file, line_of(n1)));
        jmk3_module_treedat::report_repeated_key(
            msgunit, "TreeCD in TreeProp data =", code_view(n2), n1, n2);
        return failed(ierr, msgunit, read_trailer);
    }
    treeprp_make_index(tp);
}

// Maps each TreeCD to its 1-based row.
void treeprp_make_index(TreeProp& tp) {
    tp.treeprp_index.clear();
    for (int r = 1; r <= tp.ntreeprp; ++r) {
        tp.treeprp_index.insert(tp.treeprp_tab[static_cast<std::size_t>(r - 1)].TreeCD, r);
    }
}

// With kinds read, every tree's TreeCD must have a record, and a crown-box kind needs afact
// exactly 1. The check stops at the first tree that fails.
void trp_check_treedat(const TreeProp& tp, int msgunit, const jmk3_module_treedat::TreeData& td,
                       int& ierr) {
    ierr = 0;
    if (tp.ntreeprp < 1) {
        return;
    }
    const auto& TreeCD = td.TreeCD;
    const auto& afact = td.afact;
    // The where line of tree i: its file and line (0 when the table was not read from one).
    const auto where = [&](int i, const auto&... items) {
        write_where(msgunit, td.file, td.line_of(i), "TreeID", td.TreeID(i), items...);
    };
    for (int i = 1; i <= td.ntree; ++i) {
        const TreePropRecord* rec = tp.find(TreeCD(i));
        if (rec == nullptr) {
            where(i, ": TreeCD =", TreeCD(i), "has no record in " + where_text(tp.file, 0));
            list_write(msgunit, "### error : data error");
            list_write(msgunit, "TreeCD in TreeData =", TreeCD(i));
            list_write(msgunit, "it is not defined in TreeProp data");
            return failed(ierr, msgunit, "(trp_check_treedat)(tsrf_module_treeprp)");
        }
        if (rec->thinlyr == 0 && !(afact(i) == 1.0)) {
            where(i, ": TreeCD", TreeCD(i), "is a crown box, afact =", afact(i));
            list_write(msgunit, "### error : data error : TreeCD =", TreeCD(i));
            list_write(msgunit, "afact in TreeData =", afact(i));
            list_write(msgunit, "it must be = 1");
            return failed(ierr, msgunit, "(trp_check_treedat)(tsrf_module_treeprp)");
        }
    }
}

// When a file was named but gave no records, every tree is listed as taking the default optics.
// For each record, a band-3 emissivity that differs from 1 - ref3 - trs3 by more than the
// tolerance gets a notice. With ref3 0.05 and trs3 0.02, an ems3 of 0.95 gets one and 0.94 does
// not.
void treeprp_write_notices(const TreeProp& tp, int logunit,
                           const jmk3_module_treedat::TreeData& td) {
    if (!tp.file.empty() && tp.ntreeprp < 1) {
        write_where(logunit, tp.file, 0,
                    "no tree kind (no record after the header): every tree is an ordinary crown "
                    "box with the default leaf optics");
        for (int i = 1; i <= td.ntree; ++i) {
            write_where(logunit, td.file, td.line_of(i), "TreeID", td.TreeID(i), ": TreeCD",
                        td.TreeCD(i), "has no kind; the tree takes the default leaf optics");
        }
    }
    for (const TreePropRecord& rec : tp.treeprp_tab) {
        const double kirchhoff = 1.0 - rec.refrad[2] - rec.trsrad[2];
        // A difference of 0.01 itself, rounded up in the subtraction, is no notice.
        if (!(std::abs(rec.emsrad[2] - kirchhoff) > emissivity_tolerance)) {
            continue;
        }
        // The sum shown as the values give it (1 - 0.05 - 0.02 as 0.93, not 0.9299999999999999).
        const double shown = std::round(kirchhoff * 1e9) / 1e9;
        write_where(logunit, tp.file, rec.line, "TreeCD", rec.TreeCD, ": ems3 =", rec.emsrad[2],
                    "differs from 1 - ref3 - trs3 =", shown, "with ref3 =", rec.refrad[2],
                    "and trs3 =", rec.trsrad[2],
                    ": the leaves emit by Kirchhoff's law from ref3 and trs3, ems3 is not used");
    }
}

// a is 1 - t clamped to [0,1]. ratio is r/max(r, a), so it is 1 once r reaches a, and 0 when a is
// 0. A thin layer has coef lad·(-ln t) with t kept in [1e-10, 1], and a crown box has lad·0.5·a.
// With t 0.1, r 0.1 and lad 2: a is 0.9, ratio is about 0.111, the crown-box coef is 0.9 and the
// thin-layer coef is about 4.61. area is laid out axis by tree, unlike facearea.
void treeprp_get_optics(const TreeProp& tp, int n, int band, View<const double, 2> abc0,
                        View<const double, 1> lad, View<const int, 1> TreeCD, View<double, 2> area,
                        View<double, 1> coef, View<double, 1> ratio) {
    namespace rad = jmk_module_radiat;
    const auto b = static_cast<std::size_t>(band - 1);
    for (int i = 1; i <= n; ++i) {
        double t = rad::jmk_trsrad[b];
        double r = rad::jmk_refrad[b];
        bool thin = false;
        if (const TreePropRecord* rec = tp.find(TreeCD(i))) {
            t = rec->trsrad[b];
            r = rec->refrad[b];
            thin = rec->thinlyr != 0;
        }
        const double a = std::max(0.0, std::min(1.0, 1.0 - t));
        ratio(i) = a > 0.0 ? r / std::max(r, a) : 0.0;
        area(1, i) = abc0(2, i) * abc0(3, i);
        area(2, i) = abc0(1, i) * abc0(3, i);
        area(3, i) = abc0(1, i) * abc0(2, i);
        coef(i) = thin ? lad(i) * (-std::log(std::max(least_transmittance, std::min(1.0, t))))
                       : lad(i) * 0.5 * a;
    }
}

// A tree without a record gets -1, the same beta that check_record gives a crown box.
void treeprp_get_value(const TreeProp& tp, int n, View<const int, 1> TreeCD, View<double, 1> beta) {
    std::ranges::fill(beta.flat(), -1.0);
    for (int i = 1; i <= n; ++i) {
        if (const TreePropRecord* rec = tp.find(TreeCD(i))) {
            beta(i) = rec->beta;
        }
    }
}

// Trees are crown boxes (1) unless their record sets thinlyr, in which case they get 0.
void treeprp_get_flag(const TreeProp& tp, int n, View<const int, 1> TreeCD, View<int, 1> cnpyflg) {
    std::ranges::fill(cnpyflg.flat(), 1);
    for (int i = 1; i <= n; ++i) {
        const TreePropRecord* rec = tp.find(TreeCD(i));
        if (rec != nullptr && rec->thinlyr != 0) {
            cnpyflg(i) = 0;
        }
    }
}

} // namespace ut::tsrf_module_treeprp
