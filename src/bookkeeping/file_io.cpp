/*
 * Manages units and files for the run through the io() registry, which every open, close and
 * lookup goes through. file_io_init sets the message and echo units and a 4-character process tag.
 * Group FILE_NAME is read through a Namelist into a FileNames store, either with echo and a stop
 * on error or quietly, and file_io_read_files turns its non-blank names into NamedFile entries.
 * file_io_getunit only finds a free unit in 20..89 without opening it, so each unit it returns
 * must be opened before the next call or the same unit comes back; openFile and
 * file_io_strip_comments follow that order.
 */
#include "bookkeeping/file_io.hpp"

#include "common/listout.hpp"
#include "common/namelist.hpp"
#include "common/stop.hpp"
#include "common/text.hpp"
#include "common/units.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace ut::file_io {

void file_io_init(FileIo& fio, int msg_unit, int echo_unit, std::string_view tag) {
    fio.msg_unit = msg_unit;
    fio.echo_unit = echo_unit;
    // The tag is cut to 4 characters and blank-padded: "p1" becomes "p1  ".
    fio.tag = std::string(tag.substr(0, std::min<std::size_t>(tag.size(), 4)));
    fio.tag.resize(4, ' ');
}

namespace {

// What a read of group FILE_NAME found: the read's status, and the group's echo (status 0) or
// what is wrong with it (status positive).
struct FnameRead {
    int status = 0;
    std::vector<std::string> echo;
    std::string message;
};

// Reads group FILE_NAME from the unit (after a rewind). Unless the group is present but cannot be
// read (status positive: `store` is left as it is), `store` takes its values, the keys that it
// leaves out (all of them when it is absent) their defaults.
FnameRead read_fname_group(int unit, FileNames& store) {
    // Read into a fresh FileNames so that keys the group leaves out get their defaults and a
    // failed read leaves `store` untouched.
    FileNames read;
    Namelist nml("FILE_NAME");
    nml.item("TREEPROP", read.treeprop, file_name_length)
        .item("MSTCNTRL", read.mstcntrl, file_name_length)
        .item("MSTINIT", read.mstinit, file_name_length)
        .item("MSTRSTRT", read.mstrstrt, file_name_length)
        .item("MSTOUT", read.mstout, file_name_length)
        .item("RADVIEW", read.radview, file_name_length)
        .item("RADFACE", read.radface, file_name_length);
    // The rewind lets the group be found whatever earlier reads did to the unit's position.
    Unit& u = io().at(unit);
    u.rewind();
    FnameRead result;
    result.status = nml.read(u);
    if (result.status > 0) {
        result.message = nml.message();
        return result;
    }
    // Only status 0 gives an echo; a negative status still replaces the whole store with defaults
    // and the read values.
    if (result.status == 0) {
        result.echo = nml.echo();
    }
    read.where = nml.where();
    store = std::move(read);
    return result;
}

} // namespace

void file_io_read_fname(const FileIo& fio, int unit, FileNames& store) {
    const FnameRead read = read_fname_group(unit, store);
    if (read.status > 0) {
        input_error(io().at(unit).name(), 0, read.message);
    }
    for (const auto& line : read.echo) {
        write_text(fio.msg_unit, line);
    }
}

bool file_io_read_fname_quietly(int unit, FileNames& store) {
    return read_fname_group(unit, store).status <= 0;
}

NamedFile file_name_group_file(const FileNames& names, std::string_view key,
                               const std::string& name, bool written, int one_file_group) {
    return {.text = "FILE_NAME : " + std::string(key) + " = " + name,
            .where_file = names.where.file,
            .where_line = names.where.line,
            .name = name,
            .written = written,
            .one_file_group = one_file_group};
}

std::vector<NamedFile> file_io_read_files(const FileNames& names, std::string_view tag,
                                          int mstinit_group) {
    // MSTRSTRT and MSTOUT are not listed here. The tag is appended to MSTINIT before trimming, so
    // "init_" with tag "p1  " gives "init_p1".
    const struct {
        const char* key;
        std::string name;
        int group;
    } keys[] = {{"TREEPROP", trim_right(names.treeprop), 0},
                {"MSTCNTRL", trim_right(names.mstcntrl), 0},
                {"MSTINIT", trim_right(names.mstinit + std::string(tag)), mstinit_group},
                {"RADVIEW", trim_right(names.radview), 0},
                {"RADFACE", trim_right(names.radface), 0}};
    std::vector<NamedFile> files;
    for (const auto& k : keys) {
        // A key whose trimmed name is empty adds no entry; the others keep the table's order.
        if (!k.name.empty()) {
            files.push_back(file_name_group_file(names, k.key, k.name, false, k.group));
        }
    }
    return files;
}

int file_io_getunit(const FileIo& fio) {
    // Scans upward and returns the lowest unconnected unit; stop_plain does not return, so there
    // is no return after it.
    for (int u = 20; u <= 89; ++u) {
        if (!io().connected(u)) {
            return u;
        }
    }
    list_write(fio.msg_unit, "### error : no unit-no. available");
    stop_plain();
}

int openFile(const FileIo& fio, std::string_view name, std::string_view kind,
             std::string_view action) {
    const int unit = file_io_getunit(fio);
    const std::string k = trim_right(kind);
    const std::string a = trim_right(action);
    OpenSpec spec;
    spec.name = trim_right(name);
    // Kind and action are compared after trailing blanks are cut, so "txt " is accepted; any other
    // value stops the program.
    if (k == "txt") {
        spec.form = Form::formatted;
    } else if (k == "bin") {
        spec.form = Form::unformatted;
    } else {
        list_write(fio.msg_unit, "### program error (file_io)(openFile)");
        stop_plain();
    }
    if (a == "read") {
        spec.status = Status::old;
        spec.action = Action::read;
    } else if (a == "write") {
        // Status unknown with action write creates the file or rewrites it from its start.
        spec.status = Status::unknown;
        spec.action = Action::write;
    } else {
        list_write(fio.msg_unit, "### program error (file_io)(openFile)");
        stop_plain();
    }
    io().open_or_stop(unit, spec);
    return unit;
}

void file_io_reopen_binary(const FileIo& fio, int unit) {
    Unit& u = io().at(unit);
    // A record unit is left as it is, with no echo.
    if (u.form() == Form::unformatted) {
        return;
    }
    // The name is copied before the close so it can be used to reopen the same file.
    const std::string name = u.name();
    io().close(unit);
    OpenSpec spec;
    spec.name = name;
    spec.form = Form::unformatted;
    spec.status = Status::unknown;
    spec.action = Action::write;
    io().open_or_stop(unit, spec);
    list_write(fio.echo_unit, "%%% reopen binary file = ", trim_right(name));
}

// Quotes toggle wherever they stand, and blanks or commas inside them do not end a run: "a, 'b
// c',d" counts 3. Only the first min(size, length) characters are looked at.
int file_io_count_items(std::string_view line, int length) {
    if (length < 1) {
        return 0;
    }
    const std::size_t n = std::min(line.size(), static_cast<std::size_t>(length));
    bool after_separator = true;
    bool in_quotes = false;
    int count = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const char c = line[i];
        if (c == ',' || c == ' ') {
            if (!in_quotes) {
                after_separator = true;
            }
            continue;
        }
        if (after_separator) {
            ++count;
            after_separator = false;
        }
        if (c == '\'' || c == '"') {
            in_quotes = !in_quotes;
        }
    }
    return count;
}

int file_io_strip_comments(const FileIo& fio, std::string_view name) {
    const int in_unit = file_io_getunit(fio);
    OpenSpec in_spec;
    in_spec.name = std::string(name);
    in_spec.form = Form::formatted;
    in_spec.status = Status::old;
    in_spec.action = Action::read;
    io().open_or_stop(in_unit, in_spec);
    // The second unit is taken only after the input is open, otherwise getunit would return the
    // same unit.
    const int out_unit = file_io_getunit(fio);
    OpenSpec out_spec;
    out_spec.form = Form::formatted;
    out_spec.status = Status::scratch;
    out_spec.action = Action::readwrite;
    io().open_or_stop(out_unit, out_spec);
    Unit& in = io().at(in_unit);
    Unit& out = io().at(out_unit);
    std::string line;
    while (in.next_line(line)) {
        // Lines are cut to 300 characters before comments are removed; each of "#" and "!" cuts at
        // its first occurrence, inside quotes too.
        line.resize(std::min<std::size_t>(line.size(), 300));
        for (const char mark : {'#', '!'}) {
            const auto p = line.find(mark);
            if (p != std::string::npos) {
                line.resize(p);
            }
        }
        const std::string kept = trim_right(line);
        if (!kept.empty()) {
            out.write_line(kept);
        }
    }
    // The input unit is closed; the scratch unit stays open, rewound for the caller to read from
    // its first line.
    io().close(in_unit);
    out.rewind();
    return out_unit;
}

} // namespace ut::file_io
