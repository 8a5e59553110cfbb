// The file and unit manager shared by the whole program: free units for files named in input
// groups, opening such files, turning an output unit into a record file, counting the items
// of a text line, and the file names of the optional models read from the file-name list
// (group FILE_NAME).
#pragma once

#include "common/messages.hpp"
#include "common/units.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace ut::file_io {

// Module data: where messages and echoes go, and the process tag of per-process file names.
struct FileIo {
    int msg_unit = 6;
    int echo_unit = 6;
    std::string tag = "    ";
};

// The run-wide store of the file names of group FILE_NAME (held without trailing blanks).
struct FileNames {
    std::string treeprop;
    std::string mstcntrl;
    std::string mstinit;
    std::string mstrstrt = "./restart_mst_";
    std::string mstout = "./out_mst_";
    // The radiosity model's view-factor file (a record file) and face-index file (a text
    // file); read only when the model is switched on.
    std::string radview;
    std::string radface;
    // Where the group stands (the file-name list, the line of the group's name; 0 when the
    // group is absent), for the line that places a refused name.
    GroupWhere where;
};

constexpr std::size_t file_name_length = 300;

void file_io_init(FileIo& fio, int msg_unit, int echo_unit, std::string_view tag);

// Reads group FILE_NAME from the unit (after a rewind) into `store`, echoing it to the
// message unit when present; an absent group leaves the defaults. A malformed group ends the
// program through the input layer.
void file_io_read_fname(const FileIo& fio, int unit, FileNames& store);

// Reads group FILE_NAME as file_io_read_fname does, but writes nothing and never ends the
// program: false, with `store` left as it is, when the group is present but cannot be read.
bool file_io_read_fname_quietly(int unit, FileNames& store);

// The file that group FILE_NAME of `names` names by `key`: "FILE_NAME : <key> = <name>", at the
// group's place, as a file that the run writes or only reads, in the files `one_file_group` (see
// NamedFile).
NamedFile file_name_group_file(const FileNames& names, std::string_view key,
                               const std::string& name, bool written = false,
                               int one_file_group = 0);

// The files that group FILE_NAME names for a run to read, whatever this run's switches read:
// TREEPROP, MSTCNTRL, MSTINIT (the process tag `tag` after its name), RADVIEW and RADFACE; a blank
// key names none. Each is named as file_name_group_file names it, as a file that the run only
// reads; MSTINIT in the group of files `mstinit_group` (see NamedFile), which lets it
// be the mist's restart file that the run replaces.
std::vector<NamedFile> file_io_read_files(const FileNames& names, std::string_view tag,
                                          int mstinit_group = 0);

// The first unit in 20..89 not connected to a file; with none free, the message
// "### error : no unit-no. available" and a stop.
int file_io_getunit(const FileIo& fio);

// Opens `name` as a text ("txt") or record ("bin") file for "read" (the file must exist) or
// "write" (created, or rewritten from its start) on a free unit, and returns the unit.
int openFile(const FileIo& fio, std::string_view name, std::string_view kind,
             std::string_view action);

// Makes an output unit a record file, rewritten from its start (nothing when it is one).
void file_io_reopen_binary(const FileIo& fio, int unit);

// The number of items of the first `length` characters of a line: runs of characters other
// than comma and blank, a quoted text counting as part of one run.
int file_io_count_items(std::string_view line, int length);

// Copies the named text file to a scratch file without "#" and "!" comments and blank lines,
// and returns the scratch file's unit, rewound.
int file_io_strip_comments(const FileIo& fio, std::string_view name);

} // namespace ut::file_io
