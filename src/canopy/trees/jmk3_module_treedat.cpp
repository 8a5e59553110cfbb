/*
 * Reads the TreeData text file into the tree table for the trees that this process's tree patches
 * own. read_treedat makes three passes over the file: it marks the owner ids of the tree patches,
 * counts the marked lines, then reads and checks each kept line in file order. On a repeated read
 * it compares the new table with the ids and count of the earlier one. set_treedata then copies
 * the leaf-area densities into the canopy state, whose element count must equal the tree count.
 */
#include "canopy/trees/jmk3_module_treedat.hpp"

#include "bookkeeping/file_io.hpp"
#include "canopy/core/jmk_program_stop.hpp"
#include "common/listout.hpp"
#include "common/messages.hpp"
#include "common/text.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace ut::jmk3_module_treedat {

namespace {

using tsrf_module_patch::type_tree;

constexpr const char* read_trailer = "(jmk3_module_treedat)(read_treedat)";

// Returns nothing, so callers can write `return failed(...)`; the trailer goes to the message unit
// before ierr is set to 1.
void failed(int& ierr, int msgunit, const char* trailer) {
    list_write(msgunit, trailer);
    ierr = 1;
}

// Items of a tree line from which on a line holds afact and TreeCD.
constexpr int long_layout_items = 6;

// Number of items of the first tree line (0 without one); the unit is left after the header.
int first_line_items(Unit& u) {
    // The second skip_header leaves the unit just after the header again, so the reading pass that
    // follows starts at the first tree line.
    skip_header(u);
    std::string line;
    int items = 0;
    while (u.next_line(line)) {
        // A line holding only spaces, tabs or carriage returns counts as blank and is passed over.
        if (line.find_first_not_of(" \t\r") != std::string::npos) {
            items = file_io::file_io_count_items(line, static_cast<int>(line.size()));
            break;
        }
    }
    skip_header(u);
    return items;
}

void data_error_lines(int msgunit, const DataLine& line, const char* key,
                      std::initializer_list<double> values, const char* caption, const char* rule,
                      int id) {
    // The report runs in this order: where the line is, the error line, the caption with every
    // value, the rule broken, then the tree id.
    write_where(msgunit, line.file_name(), line.line_number(), "TreeID", id,
                std::string(": ") + key, std::vector<double>(values));
    list_write(msgunit, "### error : data error");
    ListRecord r;
    r.add(caption);
    for (const double v : values) {
        r.add(v);
    }
    write_text(msgunit, r.str());
    list_write(msgunit, rule);
    list_write(msgunit, "treeid =", id);
}

} // namespace

void report_repeated_key(int msgunit, const char* caption, int key, int n1, int n2) {
    list_write(msgunit, "### error : data error");
    list_write(msgunit, caption, key);
    list_write(msgunit, "it is specified redundantly in line no. n1 & n2");
    list_write(msgunit, "n1,n2 =", n1, n2);
}

void jmk3_treedat_mark_ids(const tsrf_module_patch::PatchTable& patch, TreeMark& tm, int& ierr) {
    ierr = 0;
    // The range starts empty (smallest 1 above largest 0), so the first tree patch sets both ends
    // to its own id. Later patches only widen the range: owners 7, 3, 9 give 3..9.
    tm.largest = 0;
    tm.smallest = 1;
    const bool made = allocated([&] {
        tm.mark.clear();
        for (int p = 1; p <= patch.npatch; ++p) {
            if (patch.type(p) != type_tree) {
                continue;
            }
            const int id = patch.ptch_owner(p);
            if (tm.largest < tm.smallest) {
                tm.smallest = id;
                tm.largest = id;
            }
            tm.smallest = std::min(tm.smallest, id);
            tm.largest = std::max(tm.largest, id);
            tm.mark.insert(id, 1);
        }
    });
    // A failed allocation inside the lambda is reported only through ierr = 1.
    ierr = made ? 0 : 1;
}

void jmk3_treedat_count(const TreeMark& tm, int msgunit, int unit, int& ntree, int& ierr) {
    ierr = 0;
    ntree = 0;
    Unit& u = io().at(unit);
    skip_header(u);
    std::optional<DataLine> next;
    while (next_data_line(u, next, BlankLines::skip)) {
        DataLine& line = *next;
        int id = 0;
        // Each line is parsed for its id, even when the id is not marked. An unreadable first item
        // on any line therefore fails, not just on kept lines.
        line >> id;
        if (!line.ok()) {
            report_unreadable_line(msgunit, "TreeData", line);
            return failed(ierr, msgunit, "(jmk3_module_treedat)(jmk3_treedat_count)");
        }
        if (tm.marked(id)) {
            ++ntree;
        }
    }
}

void read_treedat(TreeData& td, const jmk_module_data::JmkData& jmk,
                  const tsrf_module_patch::PatchTable& patch, int msgunit, int unit, int& ierr) {
    ierr = 0;
    // A sized table means this is a later period's file; its ids and count are saved so the new
    // read can be compared against them.
    const bool reread = td.TreeID.size() > 0;
    const std::vector<int> kept_ids(td.TreeID.flat().begin(), td.TreeID.flat().end());
    const int kept_ntree = td.ntree;

    Unit& u = io().at(unit);
    // Rewinding first means the count pass and the read pass see the whole file, whatever an
    // earlier read left behind.
    u.rewind();
    TreeMark tm;
    jmk3_treedat_mark_ids(patch, tm, ierr);
    if (ierr != 0) {
        list_write(msgunit, "### error : allocation failed");
        return failed(ierr, msgunit, read_trailer);
    }
    int ntree = 0;
    jmk3_treedat_count(tm, msgunit, unit, ntree, ierr);
    if (ierr != 0) {
        return failed(ierr, msgunit, read_trailer);
    }
    // The check comes before any write to the table, so a changed tree count leaves the earlier
    // table untouched.
    if (reread && ntree != kept_ntree) {
        list_write(msgunit, "### error : invalid multi-day data");
        return failed(ierr, msgunit, read_trailer);
    }
    td.ntree = ntree;
    // At least one row, so the arrays exist even with no trees.
    td.ntreedm = std::max(1, ntree);
    // Having no kept trees is allowed only while the canopy holds no trees.
    if (ntree < 1 && jmk.njmk > 0) {
        write_where(msgunit, u.name(), 0, "no line of a tree of the tree patches");
        list_write(msgunit, "### error : lack of TreeData");
        return failed(ierr, msgunit, read_trailer);
    }
    // On a later read the counts match, so the arrays already have the right rows and are only
    // refilled.
    if (!reread) {
        const Extent rows{1, td.ntreedm};
        const bool made = allocated([&] {
            td.TreeID.resize({rows});
            td.lad.resize({rows});
            td.abc0.resize({Extent{1, 3}, rows});
            td.afact.resize({rows});
            td.TreeCD.resize({rows});
        });
        if (!made) {
            list_write(msgunit, "### error : allocation failed");
            return failed(ierr, msgunit, read_trailer);
        }
    }
    td.TreeID.fill(1);
    td.lad.fill(0.0);
    td.abc0.fill(0.0);
    // These defaults stand whenever the short layout leaves afact and TreeCD unread.
    td.afact.fill(1.0);
    td.TreeCD.fill(0);
    td.file = u.name();
    td.line.assign(static_cast<std::size_t>(ntree), 0);

    // The layout is chosen once, from the first tree line. With five items there, a sixth item on
    // later lines is ignored.
    const bool long_layout = first_line_items(u) >= long_layout_items;
    int k = 0;
    std::optional<DataLine> next;
    while (next_data_line(u, next, BlankLines::skip)) {
        DataLine& line = *next;
        int id = 0;
        double lad = 0.0;
        std::array<double, 3> abc{};
        double afact = 1.0;
        int code = 0;
        // Every item of the layout must parse before the id is checked against the marks.
        line >> id >> lad >> abc[0] >> abc[1] >> abc[2];
        if (long_layout) {
            line >> afact >> code;
        }
        if (!line.ok()) {
            report_unreadable_line(msgunit, "TreeData", line);
            return failed(ierr, msgunit, read_trailer);
        }
        if (!tm.marked(id)) {
            continue;
        }
        // k is the tree number: the place of the line among the kept lines, in file order.
        ++k;
        // The counting pass and this one read the same lines: more kept trees than counted
        // cannot happen, and must not be written past the table.
        if (k > ntree) {
            jmk_program_stop_plain(msgunit,
                                   {"### program error -1- (jmk3_module_treedat)(read_treedat)"});
        }
        // The values are stored before they are checked, so a failed check leaves the table filled
        // in part.
        td.TreeID(k) = id;
        td.line[static_cast<std::size_t>(k - 1)] = line.line_number();
        td.lad(k) = lad;
        for (int c = 1; c <= 3; ++c) {
            td.abc0(c, k) = abc[static_cast<std::size_t>(c - 1)];
        }
        td.afact(k) = afact;
        td.TreeCD(k) = code;
        // Written as !(x > 0) so that NaN fails as well.
        if (!(lad > 0.0)) {
            data_error_lines(msgunit, line, "lad =", {lad}, "lad in TreeData =", "it must be > 0",
                             id);
            return failed(ierr, msgunit, read_trailer);
        }
        if (!(std::min({abc[0], abc[1], abc[2]}) > 0.0)) {
            data_error_lines(msgunit, line, "a b c =", {abc[0], abc[1], abc[2]},
                             "abc0 in TreeData =", "they must be > 0", id);
            return failed(ierr, msgunit, read_trailer);
        }
        if (!(afact > 0.0)) {
            data_error_lines(msgunit, line, "afact =", {afact},
                             "afact in TreeData =", "it must be > 0", id);
            return failed(ierr, msgunit, read_trailer);
        }
    }
    // Fewer kept lines than the count pass found is an internal inconsistency and stops the
    // program.
    if (k != ntree) {
        jmk_program_stop_plain(msgunit,
                               {"### program error -1- (jmk3_module_treedat)(read_treedat)"});
    }

    // With no trees, treeid_range keeps its earlier values.
    if (ntree >= 1) {
        tsrf_utl_minmax_int(td.TreeID.cview(), ntree, td.treeid_range[0], td.treeid_range[1]);
    }
    int n1 = 0;
    int n2 = 0;
    if (find_repeated_key(td.TreeID.cview(), ntree, n1, n2)) {
        // The report names the later line, n2, and points back to where the id was first given,
        // n1.
        write_where(msgunit, td.file, td.line_of(n2), "TreeID", td.TreeID(n2),
                    "given before in " + where_text(td.file, td.line_of(n1)));
        report_repeated_key(msgunit, "TreeID in Tree data =", td.TreeID(n2), n1, n2);
        return failed(ierr, msgunit, read_trailer);
    }
    // The counts already match, so comparing element by element checks that the trees come in the
    // same order.
    if (reread && !std::equal(kept_ids.begin(), kept_ids.end(), td.TreeID.flat().begin())) {
        list_write(msgunit, "### error : invalid multi-day data");
        return failed(ierr, msgunit, read_trailer);
    }
}

void set_treedata(const TreeData& td, jmk_module_data::JmkData& jmk) {
    if (jmk.njmk != td.ntree) {
        jmk_program_stop_plain(jmk.jmk_msgunit,
                               {"### program error -1- (jmk3_module_treedat)(set_treedata)"});
    }
    if (jmk.njmk < 1) {
        return;
    }
    // Elements past njmk, up to njmkal, get a leaf-area density of 0.
    Array<double, 1> values({Extent{1, jmk.njmkal}}, 0.0);
    for (int k = 1; k <= jmk.njmk; ++k) {
        values(k) = td.lad(k);
    }
    jmk_module_data::jmk_data_set_tree(jmk, values.cview());
}

} // namespace ut::jmk3_module_treedat
