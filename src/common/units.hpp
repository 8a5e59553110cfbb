// The unit table: every file the program reads or writes is connected to a unit number and
// addressed by it. A unit holds either text lines (formatted) or length-framed records
// (unformatted). Unit 6 is standard output and unit 0 standard error, connected from the
// start. The table refuses to connect one file to two units, and flushes and closes every
// unit on every way out of the program (see stop.hpp).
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
#include <string>
#include <string_view>
#include <vector>

namespace ut {

enum class Form { formatted, unformatted };
// old: the file must exist; unknown: created when absent, not emptied by the open;
// replace: created or emptied; scratch: a nameless file removed at close.
enum class Status { old, unknown, replace, scratch };
enum class Action { read, write, readwrite };

struct OpenSpec {
    std::string name;
    Form form = Form::formatted;
    Status status = Status::unknown;
    Action action = Action::readwrite;
};

constexpr int unit_stdout = 6;
constexpr int unit_stderr = 0;

// Status of a record read.
enum class RecordRead { ok, end_of_file, bad_marker };

// The console lines written since the run log's last line (see UnitTable::set_run_log).
struct ConsoleEcho {
    int run_log = -1; // unit of the run log; -1: none
    std::deque<std::string> held;
};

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

private:
    friend class UnitTable;
    void prepare_write();
    void prepare_read();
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
    // The same, but a failure ends the program through the input layer (exit status 2).
    void open_or_stop(int unit, const OpenSpec& spec);

    void close(int unit);
    bool connected(int unit) const;
    Unit* find(int unit);
    // A connected unit; an unconnected one is a program error (stop, exit status 1).
    Unit& at(int unit);
    // Flushes every unit and closes every file; standard output and error stay connected.
    void close_all();
    void flush_all();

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
};

// The process's unit table: like the operating system's table of open files, there is one
// per process, so that every way out of the program can flush and close it.
UnitTable& io();

} // namespace ut
