/*
 * Opens the files of a coupled run. The 33 names of cpl_slots are read from the list on unit 10 in
 * table order and echoed to the log, and entries 21 and 22 of the unit table are set to -1. Each
 * slot marked for opening is then opened on its unit, with the run's tag appended to tagged names.
 * Last, the UNSTEADY group is read from the control unit and that unit is rewound. Any failure
 * ends through trail naming k3d_open_files_cpl.
 */
#include "surface/driver/coupled/k3d_open_files_cpl.hpp"

#include "common/units.hpp"

namespace ut {

namespace {

// Short names that keep each entry of the slot table on one line.
constexpr Form fmt = Form::formatted;
constexpr Form rec = Form::unformatted;
constexpr Status old = Status::old;
constexpr Status unknown = Status::unknown;
// Whether the run writes the file (an input is only read).
constexpr bool in = false;
constexpr bool out = true;

// The 33 lines of the list, in their order.
constexpr ListSlot cpl_slots[] = {
    {0, "control data (in)         : ", 11, false, fmt, old, in, true},
    {2, "grid data (in)            : ", 13, false, fmt, old, in, true},
    {3, "b.c. data (in)            : ", 14, true, fmt, old, in, true},
    {4, "restart/initial file (in) : ", 15, true, rec, unknown, in, true},
    {5, "restart file (out)        : ", 16, true, rec, unknown, out, true},
    {6, "history file (out)        : ", 17, false, rec, unknown, out, true},
    {7, "domain data file (in)     : ", 18, false, fmt, old, in, true},
    {8, "vfrac file (in)           : ", 19, true, fmt, old, in, true},
    {9, "source file (in)          : ", 20, true, fmt, old, in, true},
    {16, "Patch data (in)           : ", 27, true, fmt, old, in, true},
    {17, "PatchIndex data (in)      : ", 28, true, fmt, old, in, true},
    {18, "TreePatch data (in)       : ", 29, true, fmt, old, in, true},
    {19, "FormFactor data (in)      : ", 30, true, fmt, old, in, true},
    {20, "Sun data (in)             : ", 31, true, fmt, old, in, true},
    {21, "BldSurf data (in)         : ", 32, false, fmt, old, in, false},
    {22, "SurfProp data (in)        : ", 33, false, fmt, old, in, true},
    {23, "LAD_simple data (in)      : ", 34, false, fmt, old, in, true},
    {24, "LAD data (in)             : ", 23, true, fmt, old, in, true},
    {25, "WaterTemp data (in)       : ", 36, true, fmt, old, in, true},
    {26, "MatEleProp data (in)      : ", 37, false, fmt, old, in, true},
    {27, "Building data (in)        : ", 38, false, fmt, old, in, true},
    {28, "RmHeat data (in)          : ", 39, false, fmt, old, in, true},
    {29, "StHeat data (in)          : ", 40, false, fmt, unknown, in, true},
    {30, "PgidPrd data (in)         : ", 41, false, fmt, old, in, true},
    {13, "out1 file (out)           : ", 24, true, fmt, unknown, out, true},
    {14, "surface heat flux (out)   : ", 25, true, fmt, unknown, out, true},
    {15, "ProgressLog (out)         : ", 26, false, fmt, unknown, out, true},
    {31, "initial/restart (in/out)  : ", 42, true, rec, unknown, out, true},
    {32, "PatchSurfTemp data (out)  : ", 43, true, fmt, unknown, out, true},
    {33, "Sun & Sky rad. (out)      : ", 44, true, fmt, unknown, out, true},
    {34, "heat (out)                : ", 45, true, fmt, unknown, out, true},
    {35, "BldLoad data file (out)   : ", 46, true, fmt, unknown, out, true},
    {36, "Weather data (in)         : ", 47, false, fmt, old, in, true},
};

} // namespace

// Fields of each entry, as open_slot uses them: whether the tag is appended, form and status, with
// status old opened for reading only and the rest for reading and writing. The BldSurf entry is
// marked not opened, so its name is read and echoed but never opened.
void k3d_open_files_cpl(const LogUnits& log, const std::string& cprcs, int iunctl,
                        TsrfFileTable& table, kkk_module_unstdy::UnstdyData& unstdy, int& ierr) {
    ierr = 0;
    // All names are read and checked before any file is opened, so a bad list opens nothing.
    if (!read_slot_names(log.iunmsg, cpl_slots, table)) {
        return trail(ierr, log.iunmsg, "k3d_open_files_cpl");
    }
    echo_slot_names(log.iunlog, cpl_slots, table);
    // No entry of cpl_slots uses unit index 21 or 22, so the opens below leave these -1 values in
    // place.
    table.iunit[21] = -1;
    table.iunit[22] = -1;
    for (const ListSlot& s : cpl_slots) {
        // Slots open in table order; a failure returns with the files opened before it still open.
        if (s.opened && !open_slot(log.iunmsg, s, table, cprcs)) {
            return trail(ierr, log.iunmsg, "k3d_open_files_cpl");
        }
    }
    kkk_module_unstdy::inputdata(log.iunlog, log.iunmsg, iunctl, unstdy, ierr);
    // The rewind comes before the ierr test, so the control unit is back at its start whether or
    // not the group was read.
    io().at(iunctl).rewind();
    if (ierr != 0) {
        return trail(ierr, log.iunmsg, "k3d_open_files_cpl");
    }
}

} // namespace ut
