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
// units 11 and 13..26 (the unit of slot s is iunit[11 + s]). A short list or a missing input
// file ends the program through the input layer.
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
