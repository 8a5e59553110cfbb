/*
 * Reads the MatEleProp text file into the material table in two passes over the same unit. The
 * first pass parses only the first six integers of each group's first line, counting materials and
 * the largest element count, and refuses a file that ends inside a group; these totals size every
 * per-material and per-element array. The second pass calls skip_header again, stores each
 * element's thickness and surface code, and checks each line against its group's first line.
 * Afterwards the key range is recorded and a repeated key is refused, every refusal ending in
 * fail.
 */
#include "surface/data/tsrf_module_matprp.hpp"

#include "common/listout.hpp"
#include "common/messages.hpp"
#include "common/text.hpp"
#include "common/units.hpp"
#include "surface/data/tsrf_utl.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace ut::tsrf_module_matprp {

namespace {

// Names the file in the reports of unreadable lines written by next_line.
constexpr const char* caption = "MatEleProp";

// Called after the specific error text, so the module and routine names come last; callers return
// its void result directly.
void fail(int iunmsg, int& ierr) {
    list_write(iunmsg, "(tsrf_module_matprp)", "(read_matprp)");
    ierr = 1;
}

// Outcome of reading the next non-blank line of the file.
enum class Next { line, end, bad };

// The next line that is not blank, taking `read(line)`; a line that cannot be read is reported.
template <typename Read> Next next_line(int iunmsg, Unit& unit, Read read) {
    std::optional<DataLine> line;
    // Blank lines are skipped, and at the end of the file read is never called.
    if (!next_data_line(unit, line, BlankLines::skip)) {
        return Next::end;
    }
    read(*line);
    if (!line->ok()) {
        report_unreadable_line(iunmsg, caption, *line);
        return Next::bad;
    }
    return Next::line;
}

// One line of a material group.
struct GroupLine {
    // unused1 and unused2 are read only to step over their columns; thick and surfcd are parsed in
    // pass 2 only.
    int surfid = 0, pos = 0, strct = 0, unused1 = 0, unused2 = 0, nolyr = 0, surfcd = 0;
    double thick = 0.0;
};

} // namespace

void read_matprp(int iunmsg, int unit_no, MaterialTable& mat, int& ierr) {
    ierr = 0;
    Unit& unit = io().at(unit_no);

    // Pass 1: count the materials and their largest element count.
    mat.maxele = 1;
    mat.nmatprp = 0;
    skip_header(unit);
    for (;;) {
        GroupLine g;
        const Next got = next_line(iunmsg, unit, [&](DataLine& line) {
            line >> g.surfid >> g.pos >> g.strct >> g.unused1 >> g.unused2 >> g.nolyr;
        });
        if (got == Next::end) {
            break;
        }
        if (got == Next::bad) {
            return fail(iunmsg, ierr);
        }
        // Kept so that a group cut short is reported at its first line, not where the file ended.
        const long group_line = unit.current_line();
        // maxele started at 1, so it stays at least 1. A nolyr below 2 skips no further lines
        // here, and pass 2 refuses one below 1.
        mat.maxele = std::max(mat.maxele, g.nolyr);
        mat.nmatprp += 1;
        // The rest of the group; a group that the file cuts short is refused here, before its
        // element count sizes any table.
        for (int n = 2; n <= g.nolyr; ++n) {
            const Next rest = next_line(iunmsg, unit, [](DataLine&) {});
            if (rest != Next::line) {
                // Example: nolyr = 3 with only two lines left reaches n = 3, so the report says 2
                // lines of the group.
                write_where(iunmsg, unit.name(), group_line, "SurfID", g.surfid,
                            ": nolyr =", g.nolyr, "with", n - 1, "lines of its group");
                list_write(iunmsg, "### error : data error");
                list_write(iunmsg, "nolyr of j-th material in MatEleProp data =", g.nolyr);
                list_write(iunmsg, "the file ends after", n - 1, "lines of it");
                list_write(iunmsg, "j =", mat.nmatprp);
                return fail(iunmsg, ierr);
            }
        }
    }
    list_write(iunmsg, "%%% nmatprp=", mat.nmatprp);

    // At least one row, so the arrays exist even for a file holding only its header.
    const int rows = std::max(1, mat.nmatprp);
    if (!allocated([&] {
            mat.surfid.resize({Extent{1, rows}}, 0);
            mat.pos.resize({Extent{1, rows}}, 1);
            mat.strct.resize({Extent{1, rows}}, 1);
            mat.nolyr.resize({Extent{1, rows}}, 0);
            // Elements beyond a material's nolyr keep these fills of 1e10 m and code 1.
            mat.thick.resize({Extent{1, mat.maxele}, Extent{1, rows}}, 1e10);
            mat.ele_surfcd.resize({Extent{1, mat.maxele}, Extent{1, rows}}, 1);
        })) {
        list_write(iunmsg, "### error : allocation failed");
        return fail(iunmsg, ierr);
    }

    // Pass 2: read and check the groups. The line of each group's first line, for the reports.
    std::vector<long> group_lines(static_cast<std::size_t>(mat.nmatprp) + 1, 0);
    skip_header(unit);
    for (int j = 1; j <= mat.nmatprp; ++j) {
        GroupLine first;
        std::array<int, 4> keys{}; // columns 1, 2, 3 and 6 of the current line
        int nlines = 1;
        // nlines is 1 until the first line is read, then becomes the group's line count, so one
        // loop reads the whole group.
        for (int i = 1; i <= nlines; ++i) {
            GroupLine g;
            const Next got = next_line(iunmsg, unit, [&](DataLine& line) {
                line >> g.surfid >> g.pos >> g.strct >> g.unused1 >> g.unused2 >> g.nolyr >>
                    g.thick >> g.surfcd;
            });
            if (got != Next::line) {
                // Pass 1 saw every line of the group: only an unreadable line ends up here.
                return fail(iunmsg, ierr);
            }
            if (i == 1) {
                first = g;
                // max(1, ...) stops a group with nolyr below 1 after one line, which the check
                // below then refuses.
                nlines = std::max(1, g.nolyr);
                group_lines[static_cast<std::size_t>(j)] = unit.current_line();
            }
            // The where line of a refusal of this line's values.
            auto where = [&](const auto&... items) {
                write_where(iunmsg, unit.name(), unit.current_line(), "SurfID", g.surfid, ": ",
                            items...);
            };
            keys = {g.surfid, g.pos, g.strct, g.nolyr};
            // Stored before the checks. i runs only to this group's nolyr, which pass 1 folded
            // into maxele.
            mat.thick(i, j) = g.thick;
            mat.ele_surfcd(i, j) = g.surfcd;

            // The element checks wait until the group's first line has set the material.
            if (i == 1) {
                mat.surfid(j) = first.surfid;
                mat.pos(j) = first.pos;
                mat.strct(j) = first.strct;
                mat.nolyr(j) = first.nolyr;
                if (mat.nolyr(j) < 1) {
                    where("nolyr =", mat.nolyr(j));
                    list_write(iunmsg, "### error : data error");
                    list_write(iunmsg, "j-th material has no element in MatEleProp data");
                    list_write(iunmsg, "j =", j);
                    return fail(iunmsg, ierr);
                }
                // The building step keeps its heat flows in one sum per position class.
                if (mat.pos(j) < 1 || mat.pos(j) > npos) {
                    where("pos =", mat.pos(j));
                    list_write(iunmsg, "### error : data error");
                    list_write(iunmsg, "j,pos(j) in MatEleProp data =", j, mat.pos(j));
                    list_write(iunmsg, "it must be >= 1 and <= 3");
                    return fail(iunmsg, ierr);
                }
            }
            struct Same {
                int value;
                int expected;
                const char* what;
                const char* key;
            };
            // For i = 1 these compare the first line with itself. Example: a second line with
            // surfid 6 in a group that began with 5 is refused.
            for (const Same& s :
                 {Same{keys[0], first.surfid, "i,j,surfid in MatEleProp data =", "surfid ="},
                  Same{keys[1], first.pos, "i,j,pos(i,j) in MatEleProp data =", "pos ="},
                  Same{keys[2], first.strct, "i,j,strct(i,j) in MatEleProp data =", "strct ="},
                  Same{keys[3], first.nolyr, "i,j,nolyr(i,j) in MatEleProp data =", "nolyr ="}}) {
                if (s.value != s.expected) {
                    where(s.key, s.value, "where the group's first line has", s.expected);
                    list_write(iunmsg, "### error : data error");
                    list_write(iunmsg, s.what, i, j, s.value);
                    list_write(iunmsg, "it must be =", s.expected);
                    return fail(iunmsg, ierr);
                }
            }
            // Written as a negated test so that a NaN thickness is refused as well.
            if (!(mat.thick(i, j) > 0.0)) {
                where("thick =", mat.thick(i, j));
                list_write(iunmsg, "### error : data error");
                list_write(iunmsg, "i,j,thick(i,j) in MatEleProp data = ", i, j, mat.thick(i, j));
                list_write(iunmsg, "it must be > 0");
                return fail(iunmsg, ierr);
            }
        }
    }

    // Only rows 1..nmatprp count, so the placeholder row of an empty table is ignored.
    tsrf_utl_minmax_int(mat.surfid.cview(), mat.nmatprp, mat.surfid_min, mat.surfid_max);
    int n1 = 0, n2 = 0;
    if (find_repeated_key(mat.surfid.cview(), mat.nmatprp, n1, n2)) {
        // group_lines turns both material numbers into file lines, naming where the key appears
        // again and where it was first given.
        write_where(iunmsg, unit.name(), group_lines[static_cast<std::size_t>(n2)], "SurfID",
                    mat.surfid(n2),
                    "given before in " +
                        where_text(unit.name(), group_lines[static_cast<std::size_t>(n1)]));
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "SurfID in MatEleProp data =", mat.surfid(n2));
        list_write(iunmsg, "it is specified redundantly in mat. no. n1 & n2");
        list_write(iunmsg, "n1,n2 =", n1, n2);
        return fail(iunmsg, ierr);
    }
}

} // namespace ut::tsrf_module_matprp
