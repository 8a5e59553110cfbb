/*
 * Reads the tree table from the TreeData file, maps every canopy cell to its tree record, and
 * hands each cell's leaf-area density to the canopy state. read_treedat fills ntree, TreeID and
 * lad; set_meshid then looks up those ids to fill meshid; treedat_pass_jmk2 reads lad through
 * meshid, so it must run after both. A later read reuses the table and only checks that it matches
 * the first one.
 */
#include "canopy/grid/tsrf_module_treedat.hpp"

#include "common/listout.hpp"
#include "common/messages.hpp"
#include "common/text.hpp"
#include "surface/data/tsrf_utl.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace ut::tsrf_module_treedat {

namespace {

constexpr const char* read_trailer = "(tsrf_module_treedat)(read_treedat)";
constexpr const char* meshid_trailer = "(tsrf_module_treedat)(set_meshid)";

// Ends a failing routine: its trailer on the message unit, ierr = 1.
void failed(int& ierr, int msgunit, const char* trailer) {
    list_write(msgunit, trailer);
    ierr = 1;
}

} // namespace

void read_treedat(TsrfTreedat& tree, int msgunit, int unit, int& ierr) {
    ierr = 0;
    Unit& u = io().at(unit);
    const int count = tsrf_utl_count_data_lines(u);
    if (count < 1) {
        return;
    }
    // An already sized table means this is a later period's file; its ids are copied into kept
    // now, because the fill below overwrites them before the final comparison.
    const bool reread = tree.TreeID.size() > 0;
    const std::vector<int> kept(tree.TreeID.flat().begin(), tree.TreeID.flat().end());
    // Checking the count first keeps a later file from writing beyond the rows sized on the first
    // read.
    if (reread && count != tree.ntree) {
        list_write(msgunit, "### error : invalid multi-day data");
        return failed(ierr, msgunit, read_trailer);
    }
    if (!reread) {
        const bool made = allocated([&] {
            tree.TreeID.resize({Extent{1, count}});
            tree.lad.resize({Extent{1, count}});
        });
        if (!made) {
            list_write(msgunit, "### error : allocation failed");
            return failed(ierr, msgunit, read_trailer);
        }
        tree.ntree = count;
    }
    // Clears every row so that each read starts from the same defaults, whether the table is new
    // or reused.
    tree.TreeID.fill(1);
    tree.lad.fill(0.0);

    skip_header(u);
    // Slot r holds the source line of record r (slot 0 unused), so a duplicate id can be reported
    // with both of its places after all rows are read.
    std::vector<long> lines(static_cast<std::size_t>(count) + 1, 0); // the line of row r
    // r only advances after a line is stored and checked; every failure returns, so exactly count
    // data lines are consumed.
    for (int r = 1; r <= count;) {
        std::optional<DataLine> next;
        next_data_line(u, next, BlankLines::skip);
        DataLine& line = *next;
        int id = 1;
        double lad = 0.0;
        line >> id >> lad;
        if (!line.ok()) {
            report_unreadable_line(msgunit, "TreeData", line);
            return failed(ierr, msgunit, read_trailer);
        }
        tree.TreeID(r) = id;
        tree.lad(r) = lad;
        lines[static_cast<std::size_t>(r)] = line.line_number();
        // Written as a negation so that a NaN density is also rejected, not only values at or
        // below zero.
        if (!(lad > 0.0)) {
            write_where(msgunit, line.file_name(), line.line_number(), "TreeID", id,
                        ": lad =", lad);
            list_write(msgunit, "### error : data error");
            list_write(msgunit, "lad in TreeData =", lad);
            list_write(msgunit, "it must be > 0");
            list_write(msgunit, "treeid =", id);
            return failed(ierr, msgunit, read_trailer);
        }
        ++r;
    }
    int n1 = 0, n2 = 0;
    // n1 is reported as the earlier record and n2 as the repeat; the message points at the line of
    // n2.
    if (find_repeated_key(tree.TreeID.cview(), count, n1, n2)) {
        write_where(msgunit, u.name(), lines[static_cast<std::size_t>(n2)], "TreeID",
                    tree.TreeID(n2),
                    "given before in " + where_text(u.name(), lines[static_cast<std::size_t>(n1)]));
        list_write(msgunit, "### error : data error");
        list_write(msgunit, "TreeID in Tree data =", tree.TreeID(n2));
        list_write(msgunit, "it is specified redundantly in line no. n1 & n2");
        list_write(msgunit, "n1,n2 =", n1, n2);
        return failed(ierr, msgunit, read_trailer);
    }
    tsrf_utl_minmax_int(tree.TreeID.cview(), count, tree.treeid_range[0], tree.treeid_range[1]);
    // The counts already match, so an equal element-wise comparison means the same ids in the same
    // order.
    if (reread && !std::equal(kept.begin(), kept.end(), tree.TreeID.flat().begin())) {
        list_write(msgunit, "### error : invalid multi-day data");
        return failed(ierr, msgunit, read_trailer);
    }
}

void set_meshid(TsrfTreedat& tree, int msgunit, int njmkal, int njmk, View<const int, 3> treemesh,
                View<const int, 2> jmk_cell, int& ierr) {
    ierr = 0;
    if (!allocated([&] { tree.meshid.resize({Extent{1, njmkal}}, 0); })) {
        list_write(msgunit, "### error : allocation failed");
        return failed(ierr, msgunit, meshid_trailer);
    }
    // Ids are unique after read_treedat, so each id maps to a single record.
    IdIndex index;
    for (int r = 1; r <= tree.ntree; ++r) {
        index.insert(tree.TreeID(r), r);
    }
    for (int e = 1; e <= njmk; ++e) {
        const int id = treemesh(jmk_cell(1, e), jmk_cell(2, e), jmk_cell(3, e));
        const int r = index.row(id);
        // A row below 1 means the id looked up from the TreeMesh cell is not in the table.
        if (r < 1) {
            list_write(msgunit, "### error : data error");
            list_write(msgunit, "TreeID in TreeMesh data =", id);
            list_write(msgunit, "it is not defined in TreeData");
            return failed(ierr, msgunit, meshid_trailer);
        }
        tree.meshid(e) = r;
    }
}

void treedat_pass_jmk2(const TsrfTreedat& tree, jmk_module_data::JmkData& jmk) {
    // njmkal rows keep the array at least one row long even when there are no canopy cells.
    Array<double, 1> values({Extent{1, jmk.njmkal}}, 0.0);
    for (int e = 1; e <= jmk.njmk; ++e) {
        values(e) = tree.lad(tree.meshid(e));
    }
    jmk_module_data::jmk_data_set_tree(jmk, values.cview());
}

} // namespace ut::tsrf_module_treedat
