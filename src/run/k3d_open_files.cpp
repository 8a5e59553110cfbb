#include "run/k3d_open_files.hpp"

#include "common/listout.hpp"
#include "common/messages.hpp"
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

// The slot of the ProgressLog file.
constexpr int progress_slot = 15;

// The progress file tells by its last line how the run ended ("-1, -1" after a normal end): it
// is opened, emptied, as soon as its name is known, before any other input can be refused, so
// that a run refused at input never leaves an earlier run's end line there for a script that
// watches the file. A name that stands for another slot's file is left to the opens in slot
// order, which refuse it: an input is never emptied. True when the file was opened here.
template <std::size_t N, typename SpecOf>
bool empty_progress_file(const Slot (&slots)[N], const SpecOf& spec_of,
                         const std::array<int, 101>& iunit) {
    const Slot* progress = nullptr;
    for (const Slot& s : slots) {
        if (s.slot == progress_slot) {
            progress = &s;
        }
    }
    if (progress == nullptr) {
        return false;
    }
    OpenSpec spec = spec_of(*progress);
    const std::string name = trim_right(spec.name);
    if (name.empty()) {
        return false;
    }
    for (const Slot& s : slots) {
        if (&s != progress && same_file(trim_right(spec_of(s).name), name)) {
            return false;
        }
    }
    spec.status = Status::replace;
    io().open_or_stop(iunit[11 + progress_slot], spec);
    return true;
}

// Reads all names, then writes all echo lines, then opens all files, in slot order (the progress
// file first, see empty_progress_file).
template <std::size_t N>
void open_slots(const Slot (&slots)[N], FileTable& table, const std::array<int, 101>& iunit,
                const std::string& cprcs, int iunlog) {
    Unit& list = io().at(10);
    table.list_name = list.name();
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
    const auto spec_of = [&](const Slot& s) {
        OpenSpec spec;
        spec.name = s.tagged ? table.fnamtb[s.slot] + cprcs : table.fnamtb[s.slot];
        spec.form = s.form;
        spec.status = s.status;
        spec.action = s.action;
        return spec;
    };
    const bool progress_first = empty_progress_file(slots, spec_of, iunit);
    for (const Slot& s : slots) {
        list_write(iunlog, s.label, table.fnamtb[s.slot]);
    }
    for (const Slot& s : slots) {
        if (!(progress_first && s.slot == progress_slot)) {
            io().open_or_stop(iunit[11 + s.slot], spec_of(s));
        }
    }
}

} // namespace

void k3d_open_files(FileTable& table, const std::array<int, 101>& iunit, const std::string& cprcs,
                    int iunlog) {
    open_slots(flow_slots, table, iunit, cprcs, iunlog);
}

std::vector<NamedFile> k3d_table_files(const FileTable& table, const std::string& cprcs) {
    std::vector<NamedFile> files;
    long line = 0;
    for (const Slot& s : flow_slots) {
        const std::string& name = table.fnamtb[s.slot];
        files.push_back({.text = table_file_text(s.label, name),
                         .where_file = table.list_name,
                         .where_line = ++line,
                         .name = trim_right(s.tagged ? name + cprcs : name),
                         .written = s.action != Action::read});
    }
    return files;
}

void k3d_open_files_v1(FileTable& table, const std::array<int, 101>& iunit,
                       const std::string& cprcs, int iunlog) {
    open_slots(radiosity_slots, table, iunit, cprcs, iunlog);
}

} // namespace ut
