/*
 * Reads the building model's settings and its building table, and manages the work arrays of the
 * building step. read_bldng first gathers the owner ids of the building-surface patches. It then
 * reads the Building file twice: the first pass counts the lines those ids select and sizes the
 * table, and the second fills and checks the rows. On a repeated read, the table must match a copy
 * of the earlier count, ids, codes and structures. check_bldcd later matches each row's (BldCD,
 * Strct) key against another data set. bldng_alloc_tmpdata must be called alternately with mode >=
 * 1 and mode < 1.
 */
#include "surface/data/tsrf_module_bldng.hpp"

#include "bookkeeping/k3d_nml_errmsg0.hpp"
#include "common/listout.hpp"
#include "common/messages.hpp"
#include "common/namelist.hpp"
#include "common/stop.hpp"
#include "common/text.hpp"
#include "common/units.hpp"
#include "surface/data/tsrf_utl.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace ut::tsrf_module_bldng {

namespace {

// Returns void so that callers can write `return fail(...)`. It leaves the module and routine
// names as the last message line and sets ierr to 1.
void fail(int iunmsg, const char* routine, int& ierr) {
    list_write(iunmsg, "(tsrf_module_bldng)", routine);
    ierr = 1;
}

// One line of the Building file.
struct BuildingLine {
    int id = 0;
    int code = 0;
    int strct = 0;
    int floors = 0;
    double area = 0.0;
    double acflr = 0.0;
    double shf = 0.0;
    double cop = 0.0;
    int noexch = 0;
};

// Sizes every per-building array to rows 1..mbld with start values: ids, codes, storeys, area and
// cop start at 1, the rest at 0. A run without buildings therefore keeps one row of these values.
// A false result means the sizing failed.
bool allocate_table(Bldng& b) {
    return allocated([&] {
        const std::array<Extent, 1> r{Extent{1, b.mbld}};
        b.BldID.resize(r, 1);
        b.BldCD.resize(r, 1);
        b.Strct.resize(r, 1);
        b.floor.resize(r, 1);
        b.area.resize(r, 1.0);
        b.acflr.resize(r, 0.0);
        b.shf.resize(r, 0.0);
        b.cop.resize(r, 1.0);
        b.bld_noexch.resize(r, 0);
        b.line.resize(r, 0);
    });
}

// The first failing check of a kept row, reported with its row number after a line that names
// the file, the line and the building; true when one failed.
bool report_bad_row(int iunmsg, int i, const BuildingLine& l, const DataLine& line) {
    auto where = [&](const char* key, auto value) {
        write_where(iunmsg, line.file_name(), line.line_number(), "BldID", l.id, ": ", key, value);
    };
    // floor is an integer, so it is checked before the table of real-valued checks. Only the first
    // failing check is reported.
    if (l.floors < 1) {
        where("floor =", l.floors);
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "i,floor(i) in Building data =", i, l.floors);
        list_write(iunmsg, "it must be > 0");
        return true;
    }
    // acflr and shf accept up to 1.001, which tolerates rounding in the file. The reading pass
    // then cuts them to 1.
    const struct {
        bool bad;
        const char* key;
        const char* label;
        double value;
        const char* rule;
    } checks[] = {
        {!(l.area > 0.0), "area =", "i,area(i) in Building data = ", l.area, "it must be > 0"},
        {!(l.acflr >= 0.0 && l.acflr <= 1.001),
         "acflr =", "i,acflr(i) in Building data = ", l.acflr, "it must be >= 0 and <= 1"},
        {!(l.shf >= 0.0 && l.shf <= 1.001), "shf =", "i,shf(i) in Building data = ", l.shf,
         "it must be >= 0 and <= 1"},
        {!(l.cop > 0.0), "cop =", "i,cop(i) in Building data = ", l.cop, "it must be > 0"},
    };
    for (const auto& c : checks) {
        if (c.bad) {
            where(c.key, c.value);
            list_write(iunmsg, "### error : data error");
            list_write(iunmsg, c.label, i, c.value);
            list_write(iunmsg, c.rule);
            return true;
        }
    }
    // The release of the building step knows the use codes 1..8 only: another code would
    // release the building's heat nowhere without a word.
    if (l.code < bldcd_min || l.code > bldcd_max) {
        where("BldCD =", l.code);
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "i,BldCD(i) in Building data =", i, l.code);
        list_write(iunmsg, "it must be >= 1 and <= 8");
        return true;
    }
    return false;
}

} // namespace

void read_nmlst_bldng(int ctl_unit, int iunlog, int iunmsg, Bldng& b, int& ierr) {
    ierr = 0;
    Namelist nml("TSRF_BLDNG");
    nml.item("LCBLD", b.LCBLD)
        .item("BETA", b.BETA)
        .item("HTRNS", b.HTRNS)
        .item("HEIGHT", b.HEIGHT)
        .item("BHRED", b.BHRED)
        .item("DHRED", b.DHRED);
    // A negative status keeps the defaults and returns with ierr 0 and no message.
    const int status = read_group(nml, ctl_unit, iunlog);
    if (status < 0) {
        return;
    }
    // Turns the read status into ierr. The values are checked only when the group was read without
    // error.
    k3d_nml_errmsg0(iunmsg, status, "tsrf_bldng", ierr);
    if (ierr == 0) {
        const char* unit_range = "it must be >= 0 and <= 1";
        // Reports only the first failing entry, in the order listed.
        if (report_first_failed_check(
                iunmsg, nml.where(),
                {{!(b.BETA > 0.0), "beta = ", b.BETA, "it must be > 0"},
                 {!(b.HTRNS > 0.0), "htrns = ", b.HTRNS, "it must be > 0"},
                 {!(b.HEIGHT > 0.0), "height = ", b.HEIGHT, "it must be > 0"},
                 {!(b.BHRED >= 0.0 && b.BHRED <= 1.0), "bhred = ", b.BHRED, unit_range},
                 {!(b.DHRED >= 0.0 && b.DHRED <= 1.0), "dhred = ", b.DHRED, unit_range}})) {
            ierr = 1;
        }
    }
    if (ierr != 0) {
        list_write(iunmsg, "(tsrf_module_bldng)(read_nmlst_bldng)");
    }
}

void read_bldng(int iunmsg, int unit_no, const tsrf_module_patch::PatchTable& patch, Bldng& b,
                int& ierr) {
    ierr = 0;
    // A non-empty BldID means an earlier call built the table. Its ids, codes and structures are
    // copied before allocate_table resizes the arrays, so that they can be compared afterwards.
    const bool reread = b.BldID.size() > 0;
    struct Kept {
        int nbld = 0;
        std::vector<int> id, code, strct;
    } kept;
    if (reread) {
        kept.nbld = b.nbld;
        for (int i = 1; i <= b.nbld; ++i) {
            kept.id.push_back(b.BldID(i));
            kept.code.push_back(b.BldCD(i));
            kept.strct.push_back(b.Strct(i));
        }
    }

    // The ids of the buildings that own building-surface patches.
    IdIndex owners;
    for (int m = 1; m <= patch.npatch; ++m) {
        if (patch.type(m) == tsrf_module_patch::type_building) {
            owners.insert(patch.ptch_owner(m), 1);
        }
    }

    Unit& unit = io().at(unit_no);
    std::optional<DataLine> line;

    // Counting pass: the lines whose id a building-surface patch carries.
    skip_header(unit);
    int count = 0;
    // The counting pass reads only the leading id. A line whose id cannot be read already fails
    // here.
    while (next_data_line(unit, line, BlankLines::skip)) {
        int id = 0;
        *line >> id;
        if (!line->ok()) {
            report_unreadable_line(iunmsg, "Building", *line);
            return fail(iunmsg, "(read_bldng)", ierr);
        }
        if (owners.contains(id)) {
            ++count;
        }
    }
    // No building is only a warning: the table then has nbld 0 and one row of start values.
    if (count < 1) {
        list_write(iunmsg, "%%% warning : lack of Building data");
    }
    // A repeated read must select exactly as many buildings as before.
    if (reread && count != kept.nbld) {
        list_write(iunmsg, "### error : invalid multi-day data");
        return fail(iunmsg, "(read_bldng)", ierr);
    }
    b.nbld = count;
    // For example, count 0 gives mbld 1 and count 5 gives mbld 5.
    b.mbld = std::max(count, 1);
    if (!allocate_table(b)) {
        list_write(iunmsg, "### error : allocation failed");
        return fail(iunmsg, "(read_bldng)", ierr);
    }

    // Reading pass.
    skip_header(unit);
    // rows numbers the kept lines in file order, so row i is the i-th line whose id some
    // building-surface patch carries.
    int rows = 0;
    while (next_data_line(unit, line, BlankLines::skip)) {
        BuildingLine l;
        *line >> l.id >> l.code >> l.strct >> l.floors >> l.area >> l.acflr >> l.shf >> l.cop >>
            l.noexch;
        if (!line->ok()) {
            report_unreadable_line(iunmsg, "Building", *line);
            return fail(iunmsg, "(read_bldng)", ierr);
        }
        if (!owners.contains(l.id)) {
            continue;
        }
        const int i = ++rows;
        // Stops filling once the counted rows are used up. The mismatch is caught after the loop.
        if (i > b.nbld) {
            break; // the file changed between the passes: reported below
        }
        if (report_bad_row(iunmsg, i, l, *line)) {
            return fail(iunmsg, "(read_bldng)", ierr);
        }
        b.BldID(i) = l.id;
        b.BldCD(i) = l.code;
        b.Strct(i) = l.strct;
        b.floor(i) = l.floors;
        b.area(i) = l.area;
        // For example, acflr 1.0005 passes the check and is stored as 1.0.
        b.acflr(i) = std::min(l.acflr, 1.0);
        b.shf(i) = std::min(l.shf, 1.0);
        b.cop(i) = l.cop;
        b.bld_noexch(i) = l.noexch;
        b.line(i) = static_cast<int>(line->line_number());
    }
    b.building_file = unit.name();
    // Fewer or more kept lines than in the counting pass stops the run.
    if (rows != b.nbld) {
        list_write(unit_stdout, "### program error -1- (tsrf_module_bldng)(read_bldng)");
        stop_plain();
    }

    tsrf_utl_minmax_int(b.BldID.cview(), b.nbld, b.bldid_min, b.bldid_max);
    int first = 0;
    int second = 0;
    // On a repeated id, first and second receive the two rows that hold it, and both are reported.
    if (find_repeated_key(b.BldID.cview(), b.nbld, first, second)) {
        write_where(iunmsg, b.building_file, b.line(second), "BldID", b.BldID(second),
                    "given before in " + where_text(b.building_file, b.line(first)));
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "BldID in Building data =", b.BldID(second));
        list_write(iunmsg, "it is specified redundantly in line no. n1 & n2");
        list_write(iunmsg, "n1,n2 =", first, second);
        return fail(iunmsg, "(read_bldng)", ierr);
    }

    // The comparison goes row by row, so the same buildings in a different order also count as
    // invalid multi-day data.
    if (reread) {
        for (int i = 1; i <= b.nbld; ++i) {
            const auto k = static_cast<std::size_t>(i - 1);
            if (b.BldID(i) != kept.id[k] || b.BldCD(i) != kept.code[k] ||
                b.Strct(i) != kept.strct[k]) {
                list_write(iunmsg, "### error : invalid multi-day data");
                return fail(iunmsg, "(read_bldng)", ierr);
            }
        }
    }
}

void check_bldcd(int iunmsg, int n, View<const int, 2> keys, const std::string& data_name,
                 const Bldng& b, int& ierr) {
    ierr = 0;
    // Later keys overwrite earlier equal ones; only whether a key exists matters here.
    std::map<std::pair<int, int>, int> key_number;
    for (int k = 1; k <= n; ++k) {
        key_number[{keys(1, k), keys(2, k)}] = k;
    }
    // Buildings are checked in row order, so the first row without a key is the one reported. With
    // nbld 0 nothing is checked.
    for (int i = 1; i <= b.nbld; ++i) {
        if (!key_number.contains({b.BldCD(i), b.Strct(i)})) {
            write_where(iunmsg, b.building_file, b.line(i), "BldID", b.BldID(i),
                        ": BldCD,Strct =", b.BldCD(i), b.Strct(i),
                        "is no key of the " + data_name + " data");
            list_write(iunmsg, "### error : data error");
            list_write(iunmsg, "BldCD,Strct in Building data =", b.BldCD(i), b.Strct(i));
            list_write(iunmsg, "it is not defined in " + data_name + " data");
            return fail(iunmsg, "(check_bldcd)", ierr);
        }
    }
}

void bldng_set_patch_htrns(int npatch, View<const int, 1> type, double HTRNS,
                           View<double, 1> ptch_hback) {
    // Patches of any other type keep their ptch_hback.
    for (int m = 1; m <= npatch; ++m) {
        if (type(m) == tsrf_module_patch::type_building) {
            ptch_hback(m) = HTRNS;
        }
    }
}

void bldng_alloc_tmpdata(int mode, int mpatch, Bldng& b) {
    // Stops the run on a mode >= 1 call while the arrays are in use, or a mode < 1 call while they
    // are not.
    if ((mode >= 1) == b.step_arrays_in_use) {
        list_write(unit_stdout, "### program error -1- (tsrf_module_bldng)(bldng_alloc_tmpdata)");
        stop_plain();
    }
    b.step_arrays_in_use = mode >= 1;
    if (mode < 1) {
        return;
    }
    // Sized once for the run and cleared for every step, so that no step allocates.
    const std::array<Extent, 1> rows{Extent{1, mpatch}};
    for (Array<double, 1>* a : {&b.bld_qin, &b.bld_insol, &b.bld_relsens, &b.bld_rellat}) {
        // Only an empty array is sized, so the mpatch of the first call fixes the extent for the
        // rest of the run. Every call with mode >= 1 clears all four arrays.
        if (a->size() == 0) {
            a->resize(rows, 0.0);
        }
        a->fill(0.0);
    }
    // Sized (7, 2, mbld) once, from the mbld at the first call, and cleared at each step.
    if (b.bld_heat.size() == 0) {
        b.bld_heat.resize({Extent{1, 7}, Extent{1, 2}, Extent{1, b.mbld}}, 0.0);
    }
    b.bld_heat.fill(0.0);
}

} // namespace ut::tsrf_module_bldng
