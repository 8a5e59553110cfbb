// The unit table: every file the program reads or writes is connected to a unit number and
// addressed by it. A unit holds either text lines (formatted) or length-framed records
// (unformatted). Unit 6 is standard output and unit 0 standard error, connected from the
// start. The table refuses to connect one file to two units, and flushes and closes every
// unit on every way out of the program (see stop.hpp).
//
// Every write, flush and close of a file is checked. The first one that the system reports as
// failed (a full disk, a file-size limit) ends the run abnormally at once (see
// UnitTable::write_failed): a run never goes on, or ends "normaly terminated", with an output
// cut short. Standard output and error are the console, not output files, and are not checked.
//
// Once the program names its run log (set_run_log), the table also holds the lines written to
// standard output and error since the run log's last line: the lines a failure writes to the
// console right before the program stops. The stops copy them into the run log, so that the
// log, which users read, holds the reason of every end.
#pragma once

#include "common/text_source.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <initializer_list>
#include <map>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ut {

enum class Form { formatted, unformatted };
// old: the file must exist; unknown: created when absent, not emptied by the open;
// replace: created or emptied; scratch: a nameless file removed at close;
// replace_on_close: the file is written whole as "<name>.new" beside it, which close() flushes,
// syncs and renames over the file once every other unit has been flushed (so that the new file
// never runs ahead of the outputs written before it); until then, and when the program ends
// before that close (a failure, a stop, a kill), the file keeps its previous contents and the new
// copy is not used. A name that is a symbolic link is followed: the new copy is written beside
// the file the link points to and takes that file's place, and the link stays. A copy that
// cannot be created is a failed write (UnitTable::write_failed), not an input error.
enum class Status { old, unknown, replace, scratch, replace_on_close };
enum class Action { read, write, readwrite };

struct OpenSpec {
    std::string name;
    Form form = Form::formatted;
    Status status = Status::unknown;
    Action action = Action::readwrite;
};

constexpr int unit_stdout = 6;
constexpr int unit_stderr = 0;

// The failure of a write, flush, close or rename that UnitTable::write_failed throws: its text
// names the file and the system's reason.
class WriteFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Status of a record read.
enum class RecordRead { ok, end_of_file, bad_marker };

// The console lines written since the run log's last line (see UnitTable::set_run_log).
struct ConsoleEcho {
    int run_log = -1; // unit of the run log; -1: none
    std::deque<std::string> held;
};

class UnitTable;

class Unit : public TextSource {
public:
    Unit(int number, std::string name, Form form, Action action, std::FILE* fp, bool owned);
    ~Unit() override;
    Unit(const Unit&) = delete;
    Unit& operator=(const Unit&) = delete;

    int number() const { return number_; }
    const std::string& name() const { return name_; }
    Form form() const { return form_; }
    Action action() const { return action_; }

    // Text lines (formatted units).
    bool next_line(std::string& line) override;
    std::string source_name() const override { return name_; }
    long current_line() const override { return line_; }
    void write_line(std::string_view text);

    // Records framed by a 4-byte little-endian byte count before and after (unformatted
    // units). read_record leaves the payload in `data`; on bad_marker, `why` says what was
    // found.
    RecordRead read_record(std::vector<std::byte>& data, std::string& why);
    void write_record(std::span<const std::byte> data);

    void rewind();
    void flush();

    // Flushes the unit (checked as every write is) and returns the length its file will have
    // before the next line or record is written: the place to which take_back cuts the file.
    long mark();
    // Takes back what was written since `mark`: what the unit holds unwritten is dropped and
    // the file is cut back to that length, the next write going there. Not checked: it serves
    // a program that is ending because a write failed.
    void take_back(long mark);

private:
    friend class UnitTable;
    void prepare_write();
    void prepare_read();
    // Reports a failed write, flush or seek of an output file (errno set by the call).
    void check_output(bool ok);
    // The path the unit writes: "<file>.new" beside the file a replacement replaces, else the
    // name.
    std::string path() const { return replacement_ ? replaced_ + ".new" : name_; }
    // Flushes and closes the file; a replacement is synced first and then renamed over its file
    // when `commit`, or removed when not. Returns the text of the first failure (empty: none)
    // when the unit wrote anything, so that closing an input never fails a run.
    std::string close_file(bool commit);
    // Keeps a console line for the run log, or forgets the kept ones when the run log itself
    // receives a line.
    void note_line(std::string_view text);
    void require_form(Form f, const char* what) const;

    int number_;
    std::string name_;
    Form form_;
    Action action_;
    std::FILE* fp_;
    bool owned_;                  // closed by the unit (not stdout/stderr)
    ConsoleEcho* echo_ = nullptr; // the table's console lines
    UnitTable* table_ = nullptr;  // the table that hears of a failed write
    bool replacement_ = false;    // status replace_on_close: the file is written as "<file>.new"
    std::string replaced_;        // a replacement's file: the name, its links followed
    bool written_ = false;        // something was written since the open
    bool last_was_write_ = false;
    bool dirty_position_ = false; // a read or rewind happened: the next write truncates there
    long line_ = 0;
    unsigned long long dev_ = 0, ino_ = 0;
};

class UnitTable {
public:
    UnitTable();
    ~UnitTable();
    UnitTable(const UnitTable&) = delete;
    UnitTable& operator=(const UnitTable&) = delete;

    // Connects `unit` to the file. Returns 0, or nonzero with the reason in `why`: the file
    // cannot be opened, does not exist with status old, or is already connected to another
    // unit. A unit that is already connected is closed first.
    int open(int unit, const OpenSpec& spec, std::string& why);
    // The same, but a failure ends the program through the input layer (exit status 2); the
    // new copy of a replacement that cannot be created is an output that cannot be written
    // (write_failed), and its file keeps its previous contents.
    void open_or_stop(int unit, const OpenSpec& spec);

    // Closes the unit, checked as every write is; a replacement (status replace_on_close) is
    // synced and renamed over its file here, and only here, after every other unit has been
    // flushed, checked.
    void close(int unit);
    bool connected(int unit) const;
    Unit* find(int unit);
    // A connected unit; an unconnected one is a program error (stop, exit status 1).
    Unit& at(int unit);
    // Flushes every unit and closes every file; standard output and error stay connected. A
    // replacement still open was not written whole (its writer closes it when it is): it is
    // removed and its file keeps its previous contents. close_all_except leaves the units of
    // `kept` connected. The first failure is reported through write_failed once every other
    // file is closed.
    void close_all();
    void close_all_except(std::span<const int> kept);
    void flush_all();

    // A write, flush, close or rename of the file of `unit` failed (-1: of no unit); `what`
    // names the file and the system's reason. The first failure writes "### error : " + `what` on
    // standard error (the run log may itself be the file that failed) and, unless the program is
    // ending already, throws WriteFailure(`what`): the program's abnormal end follows, so that no
    // later output or a normal end can be taken for a complete result. Later failures, and every
    // failure once the program is ending, are only remembered: the ending writes what it still can.
    void write_failed(const std::string& what, int unit = -1);
    // The program is ending (a stop, or its abnormal end): failed writes no longer throw.
    void begin_ending() { ending_ = true; }
    // Whether a write has failed, and whether it was one of the run log's.
    bool write_has_failed() const { return write_failed_; }
    bool run_log_write_failed() const { return run_log_failed_; }

    // Names the run log (`unit` < 0: none, as after the abnormal end has written the log's last
    // line). From then on the table holds the lines written to standard output and error since
    // the run log's last line, the newest `console_lines_held` of them.
    void set_run_log(int unit);
    // The file name of the run log the program named last (kept after set_run_log(-1), so
    // that the stops can tell the user where the reason of the end stands); empty before.
    const std::string& run_log_name() const { return run_log_name_; }
    // Writes the console lines held, then `more`, to the run log when one is named and
    // connected, flushes it and forgets the lines. The stops call it.
    void copy_console_to_run_log(std::initializer_list<std::string_view> more = {});

    static constexpr std::size_t console_lines_held = 100;

private:
    std::map<int, std::unique_ptr<Unit>> units_;
    ConsoleEcho echo_;
    bool copying_ = false; // a failure while copying must not copy again
    std::string run_log_name_;
    bool ending_ = false;
    bool write_failed_ = false;
    bool run_log_failed_ = false;
};

// The process's unit table: like the operating system's table of open files, there is one
// per process, so that every way out of the program can flush and close it.
UnitTable& io();

} // namespace ut
