#include "run/k3d_open_files.hpp"

#include "common/listout.hpp"
#include "common/stop.hpp"
#include "common/text.hpp"
#include "common/units.hpp"

namespace ut {

namespace {

struct Slot {
    int slot;
    const char* label;
    Form form;
    Status status;
    bool tagged; // the name opened is the trimmed name followed by the process tag
    Action action;
};

// Slots of the flow run, read, echoed and opened in this order.
constexpr Slot flow_slots[] = {
    {0, "control data (in)         : ", Form::formatted, Status::old, false, Action::read},
    {2, "grid data (in)            : ", Form::formatted, Status::old, false, Action::read},
    {3, "b.c. data (in)            : ", Form::formatted, Status::old, true, Action::read},
    {4, "restart/initial file (in) : ", Form::unformatted, Status::unknown, true, Action::read},
    {5, "restart file (out)        : ", Form::unformatted, Status::unknown, true,
     Action::readwrite},
    {6, "history file (out)        : ", Form::unformatted, Status::unknown, true,
     Action::readwrite},
    {7, "domain data file (in)     : ", Form::formatted, Status::old, false, Action::read},
    {8, "vfrac file (in)           : ", Form::formatted, Status::old, true, Action::read},
    {9, "source file (in)          : ", Form::formatted, Status::old, true, Action::read},
    {10, "radiation flux file (in)  : ", Form::unformatted, Status::old, true, Action::read},
    {11, "SurfTemp file (in)        : ", Form::formatted, Status::old, true, Action::read},
    {12, "Lad file (in)             : ", Form::formatted, Status::old, true, Action::read},
    {13, "out1 file (out)           : ", Form::formatted, Status::unknown, true, Action::readwrite},
    {14, "surface heat flux (out)   : ", Form::formatted, Status::unknown, true, Action::readwrite},
    {15, "ProgressLog (out)         : ", Form::formatted, Status::unknown, false,
     Action::readwrite},
};

// The variant table with the radiosity model's slots: the vfrac and source files as record
// files, the view-factor (configuration) and face-index files on units 22 and 23, and no
// output slots 13 to 15.
constexpr Slot radiosity_slots[] = {
    {0, "control data (in)         : ", Form::formatted, Status::old, false, Action::read},
    {2, "grid data (in)            : ", Form::formatted, Status::old, false, Action::read},
    {3, "b.c. data (in)            : ", Form::formatted, Status::old, true, Action::read},
    {4, "restart/initial file (in) : ", Form::unformatted, Status::unknown, true, Action::read},
    {5, "restart file (out)        : ", Form::unformatted, Status::unknown, true,
     Action::readwrite},
    {6, "history file (out)        : ", Form::unformatted, Status::unknown, true,
     Action::readwrite},
    {7, "domain data file (in)     : ", Form::formatted, Status::old, false, Action::read},
    {8, "vfrac file (in)           : ", Form::unformatted, Status::old, true, Action::read},
    {9, "source file (in)          : ", Form::unformatted, Status::old, true, Action::read},
    {10, "radiation flux file (in)  : ", Form::unformatted, Status::old, true, Action::read},
    {11, "configuration file (in)   : ", Form::unformatted, Status::old, true, Action::read},
    {12, "face index file (in)      : ", Form::formatted, Status::old, true, Action::read},
};

// Reads all names, then writes all echo lines, then opens all files, in slot order.
template <std::size_t N>
void open_slots(const Slot (&slots)[N], FileTable& table, const std::array<int, 101>& iunit,
                const std::string& cprcs, int iunlog) {
    Unit& list = io().at(10);
    for (const Slot& s : slots) {
        std::string line;
        if (!list.next_line(line)) {
            input_error(list.name(), list.current_line() + 1,
                        "expected the file name of slot \"" + trim_right(s.label) +
                            "\", found the end of the file");
        }
        if (line.size() > file_name_slot_length) {
            line.resize(file_name_slot_length);
        }
        table.fnamtb[s.slot] = trim_right(line);
    }
    for (const Slot& s : slots) {
        list_write(iunlog, s.label, table.fnamtb[s.slot]);
    }
    for (const Slot& s : slots) {
        OpenSpec spec;
        spec.name = s.tagged ? table.fnamtb[s.slot] + cprcs : table.fnamtb[s.slot];
        spec.form = s.form;
        spec.status = s.status;
        spec.action = s.action;
        io().open_or_stop(iunit[11 + s.slot], spec);
    }
}

} // namespace

void k3d_open_files(FileTable& table, const std::array<int, 101>& iunit, const std::string& cprcs,
                    int iunlog) {
    open_slots(flow_slots, table, iunit, cprcs, iunlog);
}

void k3d_open_files_v1(FileTable& table, const std::array<int, 101>& iunit,
                       const std::string& cprcs, int iunlog) {
    open_slots(radiosity_slots, table, iunit, cprcs, iunlog);
}

} // namespace ut
