// The file-name list "file_name" and the file table of the flow run: the names of the fifteen
// case files, read from the list's first fifteen lines, echoed to the run log and opened each
// on its fixed unit.
#pragma once

#include "common/units.hpp"

#include <array>
#include <string>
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
// emptied, when it is a file of its own (not the list itself, nor a file of another slot or one
// that group FILE_NAME of the list names). A short list, a missing input file, and a progress
// file that is the list or a file that group FILE_NAME names (refused with the list's line 15,
// after the echo lines) end the program through the input layer.
void k3d_open_files(FileTable& table, const std::array<int, 101>& iunit, const std::string& cprcs,
                    int iunlog);

// The files that k3d_open_files opened, one each in slot order: the text "label = name", the
// line of the file-name list that names it, the name as opened, and whether the run writes it;
// for the check that no two files the run writes are one file.
std::vector<NamedFile> k3d_table_files(const FileTable& table, const std::string& cprcs);

// The variant with the radiosity model's slots (twelve names, slots 0 and 2..12; the vfrac
// and source files as record files, the view-factor file on unit 22 and the face-index file
// on unit 23). No start-up path calls it.
void k3d_open_files_v1(FileTable& table, const std::array<int, 101>& iunit,
                       const std::string& cprcs, int iunlog);

} // namespace ut
