// Month-named data files of the surface model. The model can take its time-dependent inputs
// month by month (and two series day by day) from a directory tree instead of single files:
// group DIR_NAME of the file-name list switches that mode on and names the directories, group
// TSRF_MONTHLY of the control file gives the range of months. The module keeps, for each of the
// eleven positions of the run's month-file table, its unit and its file name, and builds from
// them the name of a position's file for a given month or day:
//
//   BASE/MONmm/name            (month name, parts without BASE or MON left out)
//   BASE/MONmm/DAYdd/name      (day name)
//
// with every "//" of the result reduced to "/" in one pass from the left.
//
// Positions: 1 Sun, 2 SurfProp, 3 LAD_simple, 4 WaterTemp, 5 Building, 6 RmHeat, 7 StHeat,
// 8 SurfTemp, 9 PatchSurfTemp, 10 BldLoad, 11 heat.
#pragma once

#include "surface/data/tsrf_module_calendar.hpp"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace ut::kkk_module_filnam {

// Length of the directory names and of a file name of the table.
constexpr std::size_t name_length = 300;
// Positions of the month-file table.
constexpr int nslot = 11;
enum Slot : int {
    slot_sun = 1,
    slot_srfprp = 2,
    slot_lad_simple = 3,
    slot_wtrtmp = 4,
    slot_building = 5,
    slot_rmheat = 6,
    slot_stheat = 7,
    slot_surftemp = 8,
    slot_patchsurftemp = 9,
    slot_bldload = 10,
    slot_heat = 11,
};
// The positions whose files are opened under each month's name as the month of the steps' ends
// changes (tsrf_reopen_outfiles), in the order in which they are opened: the outputs and StHeat,
// whose rows the heat output copies, each opened to be written and made when it is missing. The
// check before the first step of the files that this makes (month_outputs_are_their_own) takes
// the same positions.
constexpr std::array<int, 5> month_switched_slots{slot_surftemp, slot_patchsurftemp, slot_bldload,
                                                  slot_stheat, slot_heat};

struct FilNam {
    // Group DIR_NAME: directory names, held without trailing blanks and without one trailing "/".
    std::string BASE;
    std::string MON;
    std::string DAY;
    int lmonthly = 0; // 1 once DIR_NAME has been read
    // Group TSRF_MONTHLY.
    std::array<int, 2> MONTHS{1, 12};
    std::array<int, 6> DATE0{1, 1, 1, 0, 0, 0}; // read and echoed only
    // The table, positions 1..11 (entry 0 unused): unit and file name of each position.
    std::array<int, nslot + 1> slot_unit{};
    std::array<std::string, nslot + 1> slot_name{};
    // The file-name list that names them (its lines place them in messages).
    std::string list;
    int month_loaded = -999;  // month last loaded by the monthly data step
    int month_written = -999; // month of the output files last opened
};

// Reads DIR_NAME from the file-name list (after a rewind) and, when it is present, TSRF_MONTHLY
// from the control file (after a rewind). `mode` is 1 when DIR_NAME was read, else 0. The
// control unit is left rewound. A read error of either group, MONTHS outside 1..12 or MONTHS(1)
// above MONTHS(2) end with "(kkk_module_filnam)(inputdata)" and ierr = 1.
void inputdata(int list_unit, int ctl_unit, int iunlog, int iunmsg, FilNam& fn, int& mode,
               int& ierr);

// Position n (1..11) takes the unit and the name (cut to 300 characters, trailing blanks
// dropped).
void filnam_set(FilNam& fn, int n, int unit, std::string_view name);

// The month name and the day name of position n for the month (element 2) and the day
// (element 3) of the date template. The result may be longer than 300 characters; the caller
// refuses such a name.
std::string filnam_month_name(const FilNam& fn, int n,
                              const tsrf_module_calendar::IntDateRecord& d);
std::string filnam_day_name(const FilNam& fn, int n, const tsrf_module_calendar::IntDateRecord& d);

// Every "//" of the name reduced to "/" in one pass from the left (a run of three slashes loses
// one).
std::string reduce_double_slashes(std::string name);

// Opens the file of position n for the month (and, with `day` > 0, the day) of a date
// template on the position's unit, formatted: with status old to be read (inputs) or status
// unknown to be written (outputs). `name` receives the name. A name longer than 300 characters
// ("### error : data error", "file = " and the name, the reason) and a file that cannot be
// opened ("### error : file open error", the name, the unit and the reason) are reported; the
// caller adds its trailer. False then.
bool filnam_open_named(int iunmsg, const FilNam& fn, int n, int month, int day, bool input,
                       std::string& name);

// Opens positions 2 to 6 (formatted, status old, on their units) under the names of month
// MONTHS(1). A failure (filnam_open_named) ends with "(kkk_module_filnam)(filnam_open_monthly)"
// and ierr = 1.
void filnam_open_monthly(int iunmsg, const FilNam& fn, int& ierr);

// The month last loaded.
void filnam_set_flag(FilNam& fn, int month);

} // namespace ut::kkk_module_filnam
