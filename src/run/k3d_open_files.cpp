#include "run/k3d_open_files.hpp"

#include "bookkeeping/file_io.hpp"
#include "bookkeeping/progress_file.hpp"
#include "budget/h18_out_eachtrm.hpp"
#include "common/listout.hpp"
#include "common/messages.hpp"
#include "common/stop.hpp"
#include "common/text.hpp"
#include "common/units.hpp"
#include "run/read_init.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iterator>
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

// The slot of the restart/initial file (in): its name followed by a coarse process's number names
// a coarse dump of a start from a coarser mesh.
constexpr int restart_in_slot = 4;

// The line of the file-name list that names slot `slot` of the flow run (from 1).
constexpr long flow_slot_line(int slot) {
    return std::ranges::find(flow_slots, slot, &Slot::slot) - std::begin(flow_slots) + 1;
}
static_assert(flow_slot_line(restart_in_slot) <= std::ssize(flow_slots) &&
              flow_slot_line(progress_slot) <= std::ssize(flow_slots));

// The entry of slot `slot` in the flow run's table.
constexpr const Slot& flow_slot(int slot) {
    return flow_slots[flow_slot_line(slot) - 1];
}

// What the opens in slot order do with the progress file.
enum class ProgressOpen {
    in_slot_order, // opened with the others, not emptied
    emptied_first, // opened, emptied, before the echo lines: it is not opened again
    refused,       // refused, for `refusal`, without being opened
};
struct ProgressFile {
    ProgressOpen open = ProgressOpen::in_slot_order;
    std::string refusal;
    long line = 0; // its line in the list
};

// Whether `name` is a file named `stem` followed by one or more digits in the folder `folder`
// ("" the working folder): a file that the run may make by rule.
bool numbered_file_of(const std::string& name, const std::filesystem::path& folder,
                      const std::string& stem) {
    const std::filesystem::path path(name);
    const std::string base = path.filename().string();
    if (base.size() <= stem.size() || base.compare(0, stem.size(), stem) != 0 ||
        !std::all_of(base.begin() + static_cast<std::ptrdiff_t>(stem.size()), base.end(),
                     [](unsigned char c) { return std::isdigit(c) != 0; })) {
        return false;
    }
    const auto folder_name = [](const std::filesystem::path& f) {
        return f.empty() ? std::string(".") : f.string();
    };
    return same_file(folder_name(path.parent_path()), folder_name(folder));
}

// What a file that the run may make by rule says of the progress file `name` (empty: none): a
// coarse dump of a start from a coarser mesh (the restart/initial file's name followed by the
// coarse process's number, in its folder), or a term budget's file (a stem followed by the process
// number, in the working folder). The switches that make them are not known yet.
std::string by_rule_file_of(const std::string& name, const std::string& restart_in) {
    const std::filesystem::path restart(restart_in);
    if (numbered_file_of(name, restart.parent_path(), restart.filename().string())) {
        return "a coarse dump of " + table_file_text(flow_slot(restart_in_slot).label, restart_in);
    }
    for (const EachtrmFile& file : eachtrm_files) {
        if (numbered_file_of(name, "", file.stem)) {
            return std::string("a term-budget file ") + file.stem + " + process number";
        }
    }
    return {};
}

// The run's files that k3d_run_files lists after those of the table, the file-name list and the
// run log: the stop file, the files that group FILE_NAME names to read, then the files of
// `switches` (see k3d_run_files).
std::vector<NamedFile> other_run_files(const FileTable& table, const std::string& cprcs,
                                       const file_io::FileNames& names,
                                       const RunFileSwitches* switches) {
    std::vector<NamedFile> files;
    files.push_back(stop_file());
    // MSTINIT may name the restart file that the mist writes: it is read before it is replaced.
    constexpr int mist_restart_group = 1;
    const std::vector<NamedFile> inputs =
        file_io::file_io_read_files(names, cprcs, mist_restart_group);
    files.insert(files.end(), inputs.begin(), inputs.end());
    if (switches != nullptr) {
        const std::string& restart_in = table.fnamtb[restart_in_slot];
        for (long long p = 0; p < switches->coarse_dumps; ++p) {
            const std::string dump = kkk_module_init::coarse_file_name(restart_in, p);
            files.push_back({.text = table_file_text(flow_slot(restart_in_slot).label, restart_in) +
                                     " (its coarse dump " + dump + ")",
                             .where_file = table.list_name,
                             .where_line = flow_slot_line(restart_in_slot),
                             .name = dump});
        }
        const GroupWhere& at = switches->budget_where;
        for (const auto& [key, name] : switches->budget_files) {
            files.push_back({.text = at.group + " : " + key + " = T (its file " + name + ")",
                             .where_file = at.file,
                             .where_line = at.line,
                             .name = name,
                             .written = true});
        }
    }
    if (switches == nullptr || switches->mist) {
        const std::string restart = trim_right(names.mstrstrt + cprcs);
        NamedFile restart_file =
            file_io::file_name_group_file(names, "MSTRSTRT", restart, true, mist_restart_group);
        restart_file.replaced = true;
        const std::string copy = replacement_copy_name(restart);
        files.push_back(restart_file);
        files.push_back({.text = restart_file.text + " (its new copy " + copy + ")",
                         .where_file = restart_file.where_file,
                         .where_line = restart_file.where_line,
                         .name = copy,
                         .written = true,
                         .new_copy = true});
        files.push_back(
            file_io::file_name_group_file(names, "MSTOUT", trim_right(names.mstout + cprcs), true));
    }
    return files;
}

// The progress file tells by its last line how the run ended ("-1, -1" after a normal end): it
// is opened, emptied, as soon as the names of the list are known, before any other input can be
// refused, so that a run refused at input never leaves an earlier run's end line there for a
// script that watches the file. It is emptied only when it is proven to be a progress file (see
// is_progress_file: absent, empty, or a first line of stamps): any other file, which a list of
// the other program or a link may name there, is refused, untouched, whatever its name. It is
// emptied only when it is a file of its own too, so that an input is never emptied: a name that
// stands for another slot's file is left to the opens in slot order, which refuse it, as is the
// run log, open already; one that stands for another file of the run (the list itself, a file
// that group FILE_NAME names, the stop file) or that may be a file the run makes by rule is
// refused there, untouched. When the group cannot be read, the files it names are unknown: nothing
// is emptied, and the group's read, after the opens, ends the program. Decides only: the opens act
// on it.
template <std::size_t N, typename SpecOf>
ProgressFile progress_file_open(const Slot (&slots)[N], const SpecOf& spec_of,
                                const FileTable& table, const std::string& cprcs) {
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
    const std::string name = trim_right(spec_of(*slot).name);
    if (name.empty()) {
        return {};
    }
    const std::string text = table_file_text(slot->label, table.fnamtb[progress_slot]);
    const auto refuse = [&](const std::string& why) {
        progress.open = ProgressOpen::refused;
        progress.refusal = text + why;
        return progress;
    };
    if (!is_progress_file(name)) {
        return refuse(std::string(not_a_progress_file));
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
    const std::string rule =
        " : the progress file, emptied at the start of a run, must be a file of its own";
    if (same_file(table.list_name, name)) {
        return refuse(" is one file with the file-name list " + table.list_name + rule);
    }
    for (const NamedFile& f : other_run_files(table, cprcs, names, nullptr)) {
        if (same_file(f.name, name)) {
            const std::string at =
                f.where_line > 0 ? " (line " + std::to_string(f.where_line) + ")" : std::string();
            return refuse(" is one file with " + f.text + at + rule);
        }
    }
    if (const std::string may_be = by_rule_file_of(name, table.fnamtb[restart_in_slot]);
        !may_be.empty()) {
        return refuse(" may be " + may_be + rule);
    }
    progress.open = ProgressOpen::emptied_first;
    return progress;
}

// Reads all names, then writes all echo lines, then opens all files, in slot order (the progress
// file first, as progress_file_open decides).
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
    const ProgressFile progress = progress_file_open(slots, spec_of, table, cprcs);
    if (progress.open == ProgressOpen::emptied_first) {
        OpenSpec spec = spec_of(slots[progress.line - 1]);
        spec.status = Status::replace;
        io().open_or_stop(iunit[11 + progress_slot], spec);
    }
    for (const Slot& s : slots) {
        list_write(iunlog, s.label, table.fnamtb[s.slot]);
    }
    for (const Slot& s : slots) {
        if (s.slot != progress_slot || progress.open == ProgressOpen::in_slot_order) {
            io().open_or_stop(iunit[11 + s.slot], spec_of(s));
        } else if (progress.open == ProgressOpen::refused) {
            input_error(table.list_name, progress.line, progress.refusal);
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

std::vector<NamedFile> k3d_run_files(const FileTable& table, const std::string& cprcs,
                                     const file_io::FileNames& names,
                                     const RunFileSwitches* switches) {
    std::vector<NamedFile> files = k3d_table_files(table, cprcs);
    files.push_back(file_name_list_file(table.list_name));
    files.push_back(run_log_file());
    const std::vector<NamedFile> others = other_run_files(table, cprcs, names, switches);
    files.insert(files.end(), others.begin(), others.end());
    return files;
}

void k3d_open_files_v1(FileTable& table, const std::array<int, 101>& iunit,
                       const std::string& cprcs, int iunlog) {
    open_slots(radiosity_slots, table, iunit, cprcs, iunlog);
}

} // namespace ut
