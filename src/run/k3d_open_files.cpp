#include "run/k3d_open_files.hpp"

#include "bookkeeping/file_io.hpp"
#include "common/listout.hpp"
#include "common/messages.hpp"
#include "common/stop.hpp"
#include "common/text.hpp"
#include "common/units.hpp"

#include <utility>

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

// The files that group FILE_NAME of the list names, each by its key and its name as the run opens
// it (the process tag after the names of the mist's restart and output files); a blank key names
// none.
std::vector<std::pair<const char*, std::string>> group_files(const file_io::FileNames& names,
                                                             const std::string& cprcs) {
    const std::pair<const char*, std::string> keys[] = {
        {"TREEPROP", trim_right(names.treeprop)},
        {"MSTCNTRL", trim_right(names.mstcntrl)},
        {"MSTINIT", trim_right(names.mstinit + cprcs)},
        {"MSTRSTRT", trim_right(names.mstrstrt + cprcs)},
        {"MSTOUT", trim_right(names.mstout + cprcs)},
        {"RADVIEW", trim_right(names.radview)},
        {"RADFACE", trim_right(names.radface)}};
    std::vector<std::pair<const char*, std::string>> files;
    for (const auto& k : keys) {
        if (!k.second.empty()) {
            files.push_back(k);
        }
    }
    return files;
}

// What the opens in slot order do with the progress file.
struct ProgressFile {
    bool emptied = false; // opened, emptied, already: it is not opened again
    std::string refusal;  // refused, for this reason, without being opened (empty: opened)
    long line = 0;        // its line in the list
};

// The progress file tells by its last line how the run ended ("-1, -1" after a normal end): it
// is opened, emptied, as soon as the names of the list are known, before any other input can be
// refused, so that a run refused at input never leaves an earlier run's end line there for a
// script that watches the file. It is emptied only when it is a file of its own, so that an
// input is never emptied: a name that stands for another slot's file is left to the opens in slot
// order, which refuse it, and one that stands for the list itself or a file that group FILE_NAME
// names (an input, the mist's restart file) is refused there, untouched. When the group cannot be
// read, the files it names are unknown: nothing is emptied, and the group's read, after the
// opens, ends the program.
template <std::size_t N, typename SpecOf>
ProgressFile empty_progress_file(const Slot (&slots)[N], const SpecOf& spec_of,
                                 const FileTable& table, const std::string& cprcs,
                                 const std::array<int, 101>& iunit) {
    ProgressFile progress;
    const Slot* slot = nullptr;
    for (const Slot& s : slots) {
        ++progress.line;
        if (s.slot == progress_slot) {
            slot = &s;
            break;
        }
    }
    if (slot == nullptr) {
        return {};
    }
    OpenSpec spec = spec_of(*slot);
    const std::string name = trim_right(spec.name);
    if (name.empty()) {
        return {};
    }
    for (const Slot& s : slots) {
        if (&s != slot && same_file(trim_right(spec_of(s).name), name)) {
            return {};
        }
    }
    file_io::FileNames names;
    if (!file_io::file_io_read_fname_quietly(10, names)) {
        return {};
    }
    const std::string text = table_file_text(slot->label, table.fnamtb[progress_slot]);
    const std::string rule =
        " : the progress file, emptied at the start of a run, must be a file of its own";
    if (same_file(table.list_name, name)) {
        progress.refusal = text + " is one file with the file-name list " + table.list_name + rule;
        return progress;
    }
    for (const auto& [key, file] : group_files(names, cprcs)) {
        if (same_file(file, name)) {
            const std::string at = names.where.line > 0
                                       ? " (line " + std::to_string(names.where.line) + ")"
                                       : std::string();
            progress.refusal =
                text + " is one file with FILE_NAME : " + key + " = " + file + at + rule;
            return progress;
        }
    }
    spec.status = Status::replace;
    io().open_or_stop(iunit[11 + progress_slot], spec);
    progress.emptied = true;
    return progress;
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
    const ProgressFile progress = empty_progress_file(slots, spec_of, table, cprcs, iunit);
    for (const Slot& s : slots) {
        list_write(iunlog, s.label, table.fnamtb[s.slot]);
    }
    for (const Slot& s : slots) {
        if (s.slot == progress_slot && !progress.refusal.empty()) {
            input_error(table.list_name, progress.line, progress.refusal);
        }
        if (!(progress.emptied && s.slot == progress_slot)) {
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
