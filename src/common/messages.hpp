// Message-unit conventions shared by every routine:
//   "### data error (" routine ")" then the offending item and value, for bad input data;
//   "(" routine ")" as the trailer of a failing routine, added by each caller on the way up.
#pragma once

#include "common/listout.hpp"
#include "common/units.hpp"

#include <exception>
#include <span>
#include <string>
#include <string_view>

namespace ut {

// The run log and the message unit (the same file, "log", in a flow run; 6 is standard output).
struct LogUnits {
    int iunlog = 6;
    int iunmsg = 6;
};

// Writes "### data error (routine)" to the unit.
void data_error_header(int unit, std::string_view routine);

// Where an input item stands, for the line that precedes a message: file "name" line n (the
// line left out when it is 0 or less, that is unknown).
std::string where_text(std::string_view file, long line);

// Where a record of a record file stands, for the line that precedes a message: file "name"
// record n (the record counted from 1 at the start of the file).
std::string record_where_text(std::string_view file, long long record);

// Writes the where line of a message: where_text, a colon and a blank, then the items as
// list_write writes them (file "bc.dat" line 12: region 3 ...).
template <typename... Items>
void write_where(int unit, std::string_view file, long line, const Items&... items) {
    list_write(unit, where_text(file, line) + ": ", items...);
}

// Where a namelist group stands: the file it was read from, the line of its name (0 when the
// group is absent, and the where line names the file alone) and the group's name.
struct GroupWhere {
    std::string file;
    long line = 0;
    std::string group;
};

// Writes the where line of the refusal of a value that a group gave: where_text, then the
// group's name and the items (file "cntl.dat" line 35: TSRF_IO : CYCLEHR = 25).
template <typename... Items>
void write_where(int unit, const GroupWhere& at, const Items&... items) {
    write_where(unit, at.file, at.line, at.group + " : ", items...);
}

// The key of a group that a report's label names in lower case, as the group writes it:
// "tmp_init_land = " gives "TMP_INIT_LAND =" (for the where line before the report).
std::string group_key_of_label(std::string_view label);

// Writes the trailer "(name)" to the unit and sets ierr = 1. A caller that finds a failed
// call writes `if (ierr != 0) { return trail(ierr, iunmsg, "my_name"); }`.
void trail(int& ierr, int unit, std::string_view name);

} // namespace ut

namespace ut {

// Report of a failed namelist or free-format read, shared by the program's reporters: nothing
// when `status` is 0 (ierr = 0); otherwise "### error : read error" (status > 0) or
// "### error : end of file" (status < 0), "namelist = " and the group name, "iostat =" and
// the status, then "(reporter)", and ierr = 1.
void report_read_status(int unit, int status, std::string_view group, std::string_view reporter,
                        int& ierr);

} // namespace ut

namespace ut {

// What an exception that escaped a program's run says, on the message unit: for storage that
// could not be had "### error : allocation failed" and "storage of " followed by `whose` (the
// run whose storage it was), otherwise "### error : " and the exception's own text.
void report_escaped_exception(int unit, std::exception_ptr failure, std::string_view whose);

} // namespace ut

namespace ut {

// Whether every file that the run writes among `files` is a file of its own: one that can be made
// or written at its name, not a folder nor in a folder that does not exist, and one that this user
// can write or make in its folder (see first_unwritable_file), and not one file with another of
// the list (see first_shared_file). When not, the refusal of the first that cannot be made or
// written, else of the first two that are one file: a line for each
// naming where it is given, its slot or key and its name, then "### error : data error" and the
// rule; the caller adds its trailer.
bool files_are_their_own(int unit, std::span<const NamedFile> files);

// The text that names a file of a file table: its echo label without the colon and the blanks
// before it, " = " and its name as listed ("out1 file (out) = out1.txt").
std::string table_file_text(std::string_view label, std::string_view listed);

// The run log, which the run writes, and the file-name list `list` that names the run's files,
// which it reads, as files of the check of a run's files.
NamedFile run_log_file();
NamedFile file_name_list_file(const std::string& list);

// The stop file "EXIT" in the working folder, whose presence stops a run after its current step
// or iteration ("stop file = EXIT"), as a file of the check of a run's files: the run looks for it
// and never writes it, so an output of that name would stop the run and overwrite a user's own.
NamedFile stop_file();

} // namespace ut
