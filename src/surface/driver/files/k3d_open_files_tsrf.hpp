// The file table of a run of the surface model: the file-name list "file_name" (unit 10) names
// 26 files, one a line, which are echoed to the run log and opened each on its fixed unit (slot
// s on unit 11 + s). k3d_open_files_tsrf opens the fourteen fixed files and calls
// k3d_open_files_dir, which reads the directory groups of the month-file table and opens the
// eleven files that can change by month: at once under their listed names, or, when the list
// holds DIR_NAME, under the names of the first month (positions 2 to 6 only).
//
// Line  slot unit  name                       Line  slot unit  name
//   1     0   11   control data                14    15   26   MatEleProp
//   2    16   27   Grid                        15    14   25   Building (month position 5)
//   3     1   12   Weather                     16    18   29   RmHeat (6)
//   4     2   13   Patch (+tag)                17    21   32   StHeat (+tag, 7)
//   5     3   14   PatchIndex (+tag)           18    10   21   SurfTemp (+tag, 8)
//   6    19   30   TreePatch (+tag)            19    11   22   PatchSurfTemp (+tag, 9)
//   7     4   15   FormFactor (+tag)           20    12   23   ProgressLog
//   8     5   16   Sun (+tag, 1)               21    13   24   Sun & Sky rad. (+tag)
//   9     6   17   BldSurf                     22    22   33   heat (+tag, 11)
//  10    24   35   SurfProp (2)                23    17   28   PgidPrd
//  11     8   19   LAD_simple (3)              24    23   34   restart (+tag, record file)
//  12    20   31   LAD                         25    25   36   Porous (read, never opened)
//  13     9   20   WaterTemp (+tag, 4)         26    26   37   BldLoad (+tag, 10)
//
// "+tag": the process tag follows the name. Inputs are opened with status old, outputs with
// status unknown (created when absent).
#pragma once

#include "common/messages.hpp"
#include "common/units.hpp"
#include "surface/driver/files/kkk_module_filnam.hpp"

#include <array>
#include <cstddef>
#include <span>
#include <string>

namespace ut {

// Characters of a name of the list.
constexpr std::size_t tsrf_slot_length = 260;

// The names of the list by slot (held without trailing blanks) and the unit table: entry k is
// the unit of unit number k (k = 1..100), -1 for a unit that a table leaves out.
struct TsrfFileTable {
    std::array<std::string, 37> fnamtb{};
    std::array<int, 101> iunit{};
    TsrfFileTable() {
        for (int k = 1; k <= 100; ++k) {
            iunit[static_cast<std::size_t>(k)] = k;
        }
    }
    int unit_of_slot(int s) const { return iunit[static_cast<std::size_t>(11 + s)]; }
};

// The units of the surface model's files, in the order the model's driver takes them.
struct TsrfUnits {
    int control = 11;
    int weather = 12;
    int patch = 13;
    int patch_index = 14;
    int form_factor = 15;
    int sun = 16;
    int bldsurf = 17;
    int srfprp = 35;
    int lad_simple = 19;
    int wtrtmp = 20;
    int surftemp = 21;
    int patchsurftemp = 22;
    int progresslog = 23;
    int sunsky = 24;
    int building = 25;
    int mateleprop = 26;
    int grid = 27;
    int pgidprd = 28;
    int rmheat = 29;
    int treepatch = 30;
    int lad = 31;
    int stheat = 32;
    int heat = 33;
    int restart = 34;
    int spare = -1; // carries nothing
    int bldload = 37;
};

// The units of the table's slots.
TsrfUnits tsrf_units(const TsrfFileTable& table);

// Reads the 26 names from unit 10, writes the 26 echo lines (label and name) to the log unit,
// refuses a ProgressLog that is not proven to be a progress file (is_progress_file: a regular file
// that is neither empty nor begins with a line of stamps or its start), untouched and before any
// file of the table is opened, through the input layer with the list's line 20, then opens the
// fourteen fixed files and calls k3d_open_files_dir. A name longer than 260 characters or holding
// a control character, and a list of fewer lines, are data errors naming the line of the list; a
// file that cannot be opened is reported with its name and unit. Last,
// before anything is written, a file that the run writes (its month files included) that is a
// folder, stands in a folder that does not exist, or that this user cannot write (or make in its
// folder), or one file with another file of the run (an input, a file that group FILE_NAME of the
// list names to be read, the list itself, the log, the stop file "EXIT"), is refused
// (files_are_their_own); a month file that cannot be made or written but is no folder is left to
// month_outputs_are_their_own. Every other failure ends with "(k3d_open_files_tsrf)" and ierr = 1;
// the files opened before it stay open.
void k3d_open_files_tsrf(const LogUnits& log, const std::string& cprcs, TsrfFileTable& table,
                         kkk_module_filnam::FilNam& fn, int& ierr);

// In month-by-month mode, the month files that the run opens to be written in `months` (those of
// kkk_module_filnam::month_switched_slots: SurfTemp, PatchSurfTemp, BldLoad, StHeat and heat under
// the months' names, in that order): whether each can be made, refused as files_are_their_own
// refuses (a folder, a folder that does not exist or cannot be written, a file that cannot be
// written), after a line naming the file, its month and the line of the list that names it. The
// caller adds its trailer.
bool month_outputs_are_their_own(int iunmsg, const kkk_module_filnam::FilNam& fn,
                                 std::span<const int> months);

// Reads DIR_NAME and TSRF_MONTHLY (kkk_module_filnam::inputdata, the list on unit 10 and the
// control file on unit 11). Without DIR_NAME it opens the eleven files that can change by
// month; with it, it enters them in the month-file table and opens positions 2 to 6 under the
// first month's names. A failure ends with "(k3d_open_files_dir)" and ierr = 1.
void k3d_open_files_dir(const LogUnits& log, const std::string& cprcs, TsrfFileTable& table,
                        kkk_module_filnam::FilNam& fn, int& ierr);

// One line of a file-name list: its slot, echo label, unit number (the table's entry of that
// number is the unit opened), whether the process tag follows the name, the form and status of
// the open, whether the run writes the file, whether the table's first routine opens it, and its
// position in the month-file table (0 for none).
struct ListSlot {
    int slot;
    const char* label;
    int unit;
    bool tagged;
    Form form;
    Status status;
    bool written;
    bool opened;
    int position = 0;
};

// Shared by the file tables. read_slot_names reads one name per slot from unit 10, in the
// order of `slots`, each checked (at most 260 characters, no control character); false after a
// data error naming the line of the list (the caller adds its trailer). echo_slot_names writes
// the label and the name of each slot to the log unit. open_slot opens one slot's file; false
// after the report of open_checked.
bool read_slot_names(int iunmsg, std::span<const ListSlot> slots, TsrfFileTable& table);
void echo_slot_names(int iunlog, std::span<const ListSlot> slots, const TsrfFileTable& table);
bool open_slot(int iunmsg, const ListSlot& s, const TsrfFileTable& table, const std::string& cprcs);

} // namespace ut
