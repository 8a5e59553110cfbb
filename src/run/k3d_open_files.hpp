// The file-name list "file_name" and the file table of the flow run: the names of the fifteen
// case files, read from the list's first fifteen lines, echoed to the run log and opened each
// on its fixed unit.
#pragma once

#include "bookkeeping/file_io.hpp"
#include "common/messages.hpp"
#include "common/units.hpp"

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace ut {

constexpr std::size_t file_name_slot_length = 260;

// The file-name table: 37 slots (0..36), names held without trailing blanks.
struct FileTable {
    std::array<std::string, 37> fnamtb{};
    std::string list_name; // the file-name list the names were read from
};

// Reads the fifteen names from unit 10, writes the fifteen echo lines to `iunlog` and opens
// units 11 and 13..26 (the unit of slot s is iunit[11 + s]); the progress file (slot 15) first,
// emptied, when it is proven to be a progress file (is_progress_file: absent, not a regular file,
// empty, or a first line of stamps or its start) and it is a file of its own (not a file of
// another slot, nor another file of k3d_run_files, nor a file that the run may make by rule: the
// restart/initial file's name followed by digits, in its folder, or a term budget's stem followed
// by digits in the working folder). A short list, a missing input file, and a progress file that
// is not proven to be one or that is or may be another file of the run (refused, untouched, with
// the list's line 15, after the echo lines) end the program through the input layer.
void k3d_open_files(FileTable& table, const std::array<int, 101>& iunit, const std::string& cprcs,
                    int iunlog);

// The files that k3d_open_files opened, one each in slot order: the text "label = name", the
// line of the file-name list that names it, the name as opened, and whether the run writes it;
// for the check that no two files the run writes are one file.
std::vector<NamedFile> k3d_table_files(const FileTable& table, const std::string& cprcs);

// The files that the run reads or writes by rule, as the switches of its control data set them.
struct RunFileSwitches {
    // The mist is on (MSTCNTRL named): it writes the files that MSTRSTRT and MSTOUT name.
    bool mist = false;
    // A start from a coarser mesh reads this many coarse dumps (ipr2 * jpr2): the name of the
    // restart/initial file (in) followed by the coarse process's number in four digits.
    long long coarse_dumps = 0;
    // The term budget's files that the run writes, each by the key of group EACHTRM that
    // switches it on and its name; `budget_where` places the group.
    std::vector<std::pair<std::string, std::string>> budget_files;
    GroupWhere budget_where;
};

// Every file that the run reads or writes, for the check that a file the run writes is a file of
// its own: the files of the table (k3d_table_files), the file-name list, the run log, the stop file
// "EXIT" that every step looks for, every file that group FILE_NAME names as one to read (TREEPROP,
// MSTCNTRL, MSTINIT, RADVIEW, RADFACE: read, whether or not the run's switches read it), then the
// files of `switches`: the coarse dumps (read), the term budget's files and the mist's restart
// file, its new copy and field output (written). Without `switches` (not known yet) the mist's
// files are there as files the run may write, and the files named by rule are left out.
std::vector<NamedFile> k3d_run_files(const FileTable& table, const std::string& cprcs,
                                     const file_io::FileNames& names,
                                     const RunFileSwitches* switches);

// The variant with the radiosity model's slots (twelve names, slots 0 and 2..12; the vfrac
// and source files as record files, the view-factor file on unit 22 and the face-index file
// on unit 23). No start-up path calls it.
void k3d_open_files_v1(FileTable& table, const std::array<int, 101>& iunit,
                       const std::string& cprcs, int iunlog);

} // namespace ut
