#include "surface/driver/files/k3d_open_files_tsrf.hpp"

#include "bookkeeping/file_io.hpp"
#include "bookkeeping/progress_file.hpp"
#include "common/listout.hpp"
#include "common/stop.hpp"
#include "common/text.hpp"
#include "common/units.hpp"
#include "surface/driver/files/checked_open.hpp"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace ut {

namespace {

namespace fnm = kkk_module_filnam;

constexpr Form fmt = Form::formatted;
constexpr Status old = Status::old;
constexpr Status unknown = Status::unknown;
// Whether the run writes the file (an input is only read).
constexpr bool in = false;
constexpr bool out = true;

// The 26 lines of the list, in their order.
constexpr ListSlot tsrf_slots[] = {
    {0, "control data (in)        : ", 11, false, fmt, old, in, true},
    {16, "Grid data (in)           : ", 27, false, fmt, old, in, true},
    {1, "Weather data (in)        : ", 12, false, fmt, old, in, true},
    {2, "Patch data (in)          : ", 13, true, fmt, old, in, true},
    {3, "PatchIndex data (in)     : ", 14, true, fmt, old, in, true},
    {19, "TreePatch data (in)      : ", 30, true, fmt, old, in, true},
    {4, "FormFactor data (in)     : ", 15, true, fmt, old, in, true},
    {5, "Sun data (in)            : ", 16, true, fmt, old, in, false, fnm::slot_sun},
    {6, "BldSurf data (in)        : ", 17, false, fmt, old, in, true},
    {24, "SurfProp data (in)       : ", 35, false, fmt, old, in, false, fnm::slot_srfprp},
    {8, "LAD_simple data (in)     : ", 19, false, fmt, old, in, false, fnm::slot_lad_simple},
    {20, "LAD data (in)            : ", 31, false, fmt, old, in, true},
    {9, "WaterTemp data (in)      : ", 20, true, fmt, old, in, false, fnm::slot_wtrtmp},
    {15, "MatEleProp data (in)     : ", 26, false, fmt, old, in, true},
    {14, "Building data (in)       : ", 25, false, fmt, old, in, false, fnm::slot_building},
    {18, "RmHeat data (in)         : ", 29, false, fmt, old, in, false, fnm::slot_rmheat},
    {21, "StHeat data (in)         : ", 32, true, fmt, unknown, in, false, fnm::slot_stheat},
    {10, "SurfTemp data (out)      : ", 21, true, fmt, unknown, out, false, fnm::slot_surftemp},
    {11, "PatchSurfTemp data (out) : ", 22, true, fmt, unknown, out, false,
     fnm::slot_patchsurftemp},
    {12, "ProgressLog data (out)   : ", 23, false, fmt, unknown, out, true},
    {13, "Sun & Sky rad. (out)     : ", 24, true, fmt, unknown, out, true},
    {22, "heat (out)               : ", 33, true, fmt, unknown, out, false, fnm::slot_heat},
    {17, "PgidPrd data (in)        : ", 28, false, fmt, old, in, true},
    {23, "initial/restart (in/out) : ", 34, true, Form::unformatted, unknown, out, true},
    {25, "Porous data file (in)    : ", 36, false, fmt, old, in, false},
    {26, "BldLoad data file (out)  : ", 37, true, fmt, unknown, out, false, fnm::slot_bldload},
};

// The order in which k3d_open_files_dir opens the month-table files without DIR_NAME.
constexpr int direct_order[] = {fnm::slot_sun,      fnm::slot_srfprp,        fnm::slot_lad_simple,
                                fnm::slot_wtrtmp,   fnm::slot_building,      fnm::slot_rmheat,
                                fnm::slot_surftemp, fnm::slot_patchsurftemp, fnm::slot_bldload,
                                fnm::slot_stheat,   fnm::slot_heat};

// The slot of the snapshot, which the model reads at its start and replaces through a new copy.
constexpr int restart_slot = 23;

// The slot of the ProgressLog, which the run writes from its start, an hourly line after another.
constexpr int progress_slot = 12;

// The line of the list that names slot `slot` (from 1).
constexpr long tsrf_slot_line(int slot) {
    return std::ranges::find(tsrf_slots, slot, &ListSlot::slot) - std::begin(tsrf_slots) + 1;
}
static_assert(tsrf_slot_line(progress_slot) <= std::ssize(tsrf_slots));

// The run writes the ProgressLog over from its start: a file at its name that is not proven to be
// a progress file (is_progress_file), such as a file that the list of the other program names on
// that line or a link to another file, is refused untouched, through the input layer with the
// list's line, before any file of the table is opened.
void refuse_what_is_not_a_progress_file(const TsrfFileTable& table, const std::string& cprcs) {
    const long line = tsrf_slot_line(progress_slot);
    const ListSlot& s = tsrf_slots[line - 1];
    const std::string& listed = table.fnamtb[static_cast<std::size_t>(s.slot)];
    if (!is_progress_file(trim_right(s.tagged ? listed + cprcs : listed))) {
        input_error(io().at(10).name(), line,
                    table_file_text(s.label, listed) + std::string(not_a_progress_file));
    }
}

// The file of a line of the month-file table for a month (and, with `day` > 0, a day of it): its
// month (or day) name, named by the line's text and that name.
NamedFile month_file(const ListSlot& s, const std::string& text, const std::string& list, long line,
                     const fnm::FilNam& fn, int month, int day) {
    tsrf_module_calendar::IntDateRecord d{};
    d(2) = month;
    d(3) = day;
    const std::string name = day > 0 ? fnm::filnam_day_name(fn, s.position, d)
                                     : fnm::filnam_month_name(fn, s.position, d);
    const std::string when = "month " + std::to_string(month) +
                             (day > 0 ? " day " + std::to_string(day) : std::string());
    return {.text = text + " (" + when + " : " + name + ")",
            .where_file = list,
            .where_line = line,
            .name = name,
            .written = s.written,
            .one_file_group = s.position};
}

// The files of a line of the month-file table in month-by-month mode: its month files of every
// month; for the Sun data, which the shading series reads day by day, its day files of every day
// when DIR_NAME names day folders.
std::vector<NamedFile> month_files(const ListSlot& s, const std::string& text,
                                   const std::string& list, long line, const fnm::FilNam& fn) {
    std::vector<NamedFile> files;
    const bool by_day = s.position == fnm::slot_sun && !fn.DAY.empty();
    for (int month = 1; month <= 12; ++month) {
        for (int day = 1; day <= (by_day ? 31 : 1); ++day) {
            files.push_back(month_file(s, text, list, line, fn, month, by_day ? day : 0));
        }
    }
    return files;
}

// Whether a file that the run writes, not a folder, cannot be made or written where it stands:
// its folder does not exist or cannot be written, or it cannot be written.
bool cannot_be_made(const NamedFile& f) {
    const auto place = first_unwritable_file(std::span(&f, 1));
    return place && place->why != UnwritablePlace::folder;
}

// The files of the run, for the check that every file it writes is a file of its own. The outputs,
// the month files and the snapshot (through its new copy) are written one after the other and
// after the inputs have been read: one of them that is another file of the run by any spelling (a
// link, a hard link, a folder path) would overwrite that file, an input included, and one that is
// a folder would be refused only at an output of the run, so they are refused before the first
// iteration. The inputs are the table's, the files that group FILE_NAME of the list names to be
// read (`group`: the tree properties among them, whether or not this run reads them), the
// file-name list, the stop file "EXIT" that the run looks for after every iteration and, in
// month-by-month mode, the month files of the inputs of the month-file table, which the model
// opens month by month. The snapshot, which the run reads at its start and replaces, is one file
// of the table. In month-by-month mode the files of a line of the month-file table are its month
// files of every month, which may be one file (a month-file table without month folders); a month
// output whose folder does not exist or cannot be written, or that cannot be written, is left out:
// the run makes it only in a month that it reaches, and it is checked once the run's months are
// known (month_outputs_are_their_own).
std::vector<NamedFile> run_files(const std::string& list, const std::string& cprcs,
                                 const TsrfFileTable& table, const fnm::FilNam& fn,
                                 const std::vector<NamedFile>& group) {
    std::vector<NamedFile> files;
    long line = 0;
    for (const ListSlot& s : tsrf_slots) {
        ++line;
        if (!s.opened && s.position == 0) {
            continue;
        }
        const std::string& listed = table.fnamtb[static_cast<std::size_t>(s.slot)];
        const std::string text = table_file_text(s.label, listed);
        if (fn.lmonthly != 0 && s.position != 0) {
            for (const NamedFile& f : month_files(s, text, list, line, fn)) {
                if (!(f.written && cannot_be_made(f))) {
                    files.push_back(f);
                }
            }
            continue;
        }
        const std::string name = trim_right(s.tagged ? listed + cprcs : listed);
        files.push_back({.text = text,
                         .where_file = list,
                         .where_line = line,
                         .name = name,
                         .written = s.written,
                         .replaced = s.slot == restart_slot});
        if (s.slot == restart_slot) {
            const std::string copy = replacement_copy_name(name);
            files.push_back({.text = text + " (its new copy " + copy + ")",
                             .where_file = list,
                             .where_line = line,
                             .name = copy,
                             .written = true,
                             .new_copy = true});
        }
    }
    files.insert(files.end(), group.begin(), group.end());
    files.push_back(file_name_list_file(list));
    files.push_back(run_log_file());
    files.push_back(stop_file());
    return files;
}

const ListSlot& slot_at_position(int position) {
    for (const ListSlot& s : tsrf_slots) {
        if (s.position == position) {
            return s;
        }
    }
    return tsrf_slots[0]; // every position 1..11 has its line
}

// The line of the list (from 1) that names the file of a slot of the list.
long list_line(const ListSlot& s) {
    return static_cast<long>(&s - &tsrf_slots[0]) + 1;
}

} // namespace

TsrfUnits tsrf_units(const TsrfFileTable& t) {
    TsrfUnits u;
    u.control = t.unit_of_slot(0);
    u.weather = t.unit_of_slot(1);
    u.patch = t.unit_of_slot(2);
    u.patch_index = t.unit_of_slot(3);
    u.form_factor = t.unit_of_slot(4);
    u.sun = t.unit_of_slot(5);
    u.bldsurf = t.unit_of_slot(6);
    u.srfprp = t.unit_of_slot(24);
    u.lad_simple = t.unit_of_slot(8);
    u.wtrtmp = t.unit_of_slot(9);
    u.surftemp = t.unit_of_slot(10);
    u.patchsurftemp = t.unit_of_slot(11);
    u.progresslog = t.unit_of_slot(12);
    u.sunsky = t.unit_of_slot(13);
    u.building = t.unit_of_slot(14);
    u.mateleprop = t.unit_of_slot(15);
    u.grid = t.unit_of_slot(16);
    u.pgidprd = t.unit_of_slot(17);
    u.rmheat = t.unit_of_slot(18);
    u.treepatch = t.unit_of_slot(19);
    u.lad = t.unit_of_slot(20);
    u.stheat = t.unit_of_slot(21);
    u.heat = t.unit_of_slot(22);
    u.restart = t.unit_of_slot(23);
    u.bldload = t.unit_of_slot(26);
    return u;
}

bool read_slot_names(int iunmsg, std::span<const ListSlot> slots, TsrfFileTable& table) {
    Unit& list = io().at(10);
    for (const ListSlot& s : slots) {
        std::string line;
        const long number = list.current_line() + 1;
        if (!list.next_line(line)) {
            list_write(iunmsg, "### error : data error");
            list_write(iunmsg, "line no. in " + list.name() + " =", number);
            list_write(iunmsg, "lack of the file name of " + trim_right(s.label));
            return false;
        }
        // A longer name would be cut and open another file.
        std::string why;
        if (!file_name_fits(line, tsrf_slot_length, why)) {
            list_write(iunmsg, "### error : data error");
            list_write(iunmsg, "line no. in " + list.name() + " =", number);
            list_write(iunmsg, why);
            return false;
        }
        table.fnamtb[static_cast<std::size_t>(s.slot)] = trim_right(line);
    }
    return true;
}

void echo_slot_names(int iunlog, std::span<const ListSlot> slots, const TsrfFileTable& table) {
    for (const ListSlot& s : slots) {
        list_write(iunlog, s.label, table.fnamtb[static_cast<std::size_t>(s.slot)]);
    }
}

bool open_slot(int iunmsg, const ListSlot& s, const TsrfFileTable& table,
               const std::string& cprcs) {
    const std::string& name = table.fnamtb[static_cast<std::size_t>(s.slot)];
    OpenSpec spec;
    spec.name = s.tagged ? name + cprcs : name;
    spec.form = s.form;
    spec.status = s.status;
    spec.action = s.status == Status::old ? Action::read : Action::readwrite;
    return open_checked(iunmsg, table.iunit[static_cast<std::size_t>(s.unit)], spec);
}

void k3d_open_files_tsrf(const LogUnits& log, const std::string& cprcs, TsrfFileTable& table,
                         kkk_module_filnam::FilNam& fn, int& ierr) {
    ierr = 0;
    if (!read_slot_names(log.iunmsg, tsrf_slots, table)) {
        return trail(ierr, log.iunmsg, "k3d_open_files_tsrf");
    }
    echo_slot_names(log.iunlog, tsrf_slots, table);
    refuse_what_is_not_a_progress_file(table, cprcs);
    for (const ListSlot& s : tsrf_slots) {
        if (s.opened && !open_slot(log.iunmsg, s, table, cprcs)) {
            return trail(ierr, log.iunmsg, "k3d_open_files_tsrf");
        }
    }
    k3d_open_files_dir(log, cprcs, table, fn, ierr);
    if (ierr != 0) {
        return trail(ierr, log.iunmsg, "k3d_open_files_tsrf");
    }
    // Group FILE_NAME follows the names; the program reads it (and echoes it) after the table.
    // A group that cannot be read names no file here: its read then ends the program.
    file_io::FileNames names;
    const std::vector<NamedFile> group = file_io::file_io_read_fname_quietly(10, names)
                                             ? file_io::file_io_read_files(names, cprcs)
                                             : std::vector<NamedFile>{};
    if (!files_are_their_own(log.iunmsg, run_files(io().at(10).name(), cprcs, table, fn, group))) {
        return trail(ierr, log.iunmsg, "k3d_open_files_tsrf");
    }
}

bool month_outputs_are_their_own(int iunmsg, const kkk_module_filnam::FilNam& fn,
                                 std::span<const int> months) {
    std::vector<NamedFile> files;
    for (const int month : months) {
        for (const int n : fnm::month_switched_slots) {
            const ListSlot& s = slot_at_position(n);
            const std::string& listed = fn.slot_name[static_cast<std::size_t>(n)];
            NamedFile f = month_file(s, table_file_text(s.label, listed), fn.list, list_line(s), fn,
                                     month, 0);
            // The StHeat file, which the run reads, is made in its month's folder when it is
            // missing, as the outputs are: its folder must exist too.
            f.written = true;
            files.push_back(f);
        }
    }
    return files_are_their_own(iunmsg, files);
}

void k3d_open_files_dir(const LogUnits& log, const std::string& cprcs, TsrfFileTable& table,
                        kkk_module_filnam::FilNam& fn, int& ierr) {
    ierr = 0;
    int monthly = 0;
    fnm::inputdata(10, table.iunit[11], log.iunlog, log.iunmsg, fn, monthly, ierr);
    if (ierr != 0) {
        return trail(ierr, log.iunmsg, "k3d_open_files_dir");
    }
    if (monthly == 1) {
        fn.list = io().at(10).name();
        for (int n = 1; n <= fnm::nslot; ++n) {
            const ListSlot& s = slot_at_position(n);
            fnm::filnam_set(fn, n, table.iunit[static_cast<std::size_t>(s.unit)],
                            table.fnamtb[static_cast<std::size_t>(s.slot)]);
        }
        fnm::filnam_open_monthly(log.iunmsg, fn, ierr);
        if (ierr != 0) {
            return trail(ierr, log.iunmsg, "k3d_open_files_dir");
        }
        return;
    }
    for (const int n : direct_order) {
        if (!open_slot(log.iunmsg, slot_at_position(n), table, cprcs)) {
            return trail(ierr, log.iunmsg, "k3d_open_files_dir");
        }
    }
}

} // namespace ut
