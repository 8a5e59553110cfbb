// The unit table: every file the program reads or writes is connected to a unit number and
// addressed by it. A unit holds either text lines (formatted) or length-framed records
// (unformatted). Unit 6 is standard output and unit 0 standard error, connected from the
// start. The table refuses to connect one file to two units, and flushes and closes every
// unit on every way out of the program (see stop.hpp).
//
// Every write, flush, sync and close of a file is checked. The first one that the system reports
// as failed (a full disk, a file-size limit) ends the run abnormally at once (see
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
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace ut {

enum class Form { formatted, unformatted };
// old: the file must exist; unknown: created when absent, not emptied by the open;
// replace: created or emptied; scratch: a nameless file removed at close;
// replace_on_close: the file is written whole as "<name>.new" beside it, which close() syncs and
// renames over the file once every output written since the last replacement has been flushed and
// synced (so that the new file never runs ahead of the outputs written before it, also on a
// machine that stops right after the rename): the open ones, and the closed ones too, of which the
// table keeps a descriptor until then (or which it syncs sooner: see UnitTable::close); scratch
// files, which no later run reads, are not synced. Until then, and when the program ends before
// that close (a failure, a stop, a kill), the file keeps its previous contents and the new copy is
// not used. A name that is a symbolic link is followed: the new copy is written beside the file
// the link points to and takes that file's place, and the link stays. The copy is held
// exclusively from its creation to its rename, so that two runs replacing one file (two case
// folders whose names link to one store file) never write into one copy: the second finds it held,
// whatever other names it has, and leaves it as it is. On a file system that cannot lock (a
// network file system without its lock service) the copy is written without the hold, as the only
// way to replace the file there. The copy itself is never written through a link or into a file
// of other names: whatever else stands at its name, and that no run holds, is removed by its name
// and the copy created anew; a copy that a killed run left behind is taken over. A copy that
// cannot be created, or that another run holds, is a failed write (UnitTable::write_failed), not
// an input error. The copy is renamed only while it still stands at its name: one whose name
// something else took is a failed write that says the file is not replaced by this run (it may
// have been replaced by whatever took the name), and that something is left as it is.
enum class Status { old, unknown, replace, scratch, replace_on_close };
enum class Action { read, write, readwrite };

struct OpenSpec {
    std::string name;
    Form form = Form::formatted;
    Status status = Status::unknown;
    Action action = Action::readwrite;
};

// What a replacement's new copy adds to the name of the file it replaces.
constexpr const char* replacement_copy_suffix = ".new";

constexpr int unit_stdout = 6;
constexpr int unit_stderr = 0;

// What UnitTable::open tells: the unit is connected; the system cannot open the file (`why` holds
// its reason); the table refuses it (no name, a standard unit, a file open on another unit); the
// new copy of a replacement is held by another run.
enum class OpenResult { opened, failed, refused, busy };

// The system's open(2), and its access(2) by the effective user (the user an open is checked
// for): DiskCalls' open and access unless a test sets its own.
int system_open(const char* path, int flags, mode_t mode);
int system_access(const char* path, int mode);

// The calls through which the table holds a replacement's new copy (flock), waits until a file is
// on the disk (fdatasync), opens a file that status unknown creates when absent (open), and tells
// whether the run can write a file or in a folder (access). The program uses the system's; a test
// sets its own to act as a file system or another run can: one that cannot lock, a disk that fails
// a write only at the sync, another run that takes the copy between its open and its hold or
// makes the run log between this run's open and its hold, a folder that this user cannot write.
struct DiskCalls {
    std::function<int(int fd, int operation)> lock;
    std::function<int(int fd)> sync_data;
    std::function<int(const char* path, int flags, mode_t mode)> open = system_open;
    std::function<int(const char* path, int mode)> access = system_access;
};
DiskCalls system_disk_calls();

// The most symbolic links followed from one name to the file it stands for: a longer chain is
// taken for a loop, which no file stands behind (the system's own limit for a path).
constexpr int max_links_followed = 40;

// Makes a write past the process's file-size limit (a shell's "ulimit -f", a batch system's
// limit) fail with "File too large" as every other failed write does, so that the program ends
// through its abnormal end naming the file, instead of being killed by the signal the system
// sends by default, with a file cut short and no reason given. Both programs call it first.
void ignore_file_size_signal();

// Whether two names stand for one file, by any spelling: the same name, "./" or another folder
// path to it, a symbolic link (a chain of them, or one whose file does not exist yet) or a hard
// link. A file that does not exist yet is known by its full path, its links followed.
bool same_file(const std::string& a, const std::string& b);

// The new copy that a replacement of `name` writes (status replace_on_close): "<file>.new"
// beside the file the name stands for, its links followed.
std::string replacement_copy_name(const std::string& name);

// A file that a run reads or writes, for the check that every file the run writes is a file of its
// own.
struct NamedFile {
    // The text that names it in a message: its slot or key and its name.
    std::string text{};
    // Where it is named: a file and a line (no file: nowhere; line 0: the file alone).
    std::string where_file{};
    long where_line = 0;
    // The name to compare.
    std::string name{};
    // Whether the run writes it.
    bool written = false;
    // A replacement's new copy, which the run makes beside its file rather than a name it is
    // given: a folder at its name is a replacement that cannot be written, not a refusal.
    bool new_copy = false;
    // A file that the run replaces through its new copy (the entry that follows it in the list):
    // the copy is made in its folder and renamed over it, and the file itself is never written.
    bool replaced = false;
    // Above 0: the files of one group may be one file (the month files of one output, a restart
    // file that the run reads at its start and replaces at its end).
    int one_file_group = 0;
};

// The first two files of the list (by the later one's place, then the earlier one's) that are one
// file while the run writes at least one of them and they are not files of one group; none when
// every file the run writes is a file of its own.
std::optional<std::pair<std::size_t, std::size_t>>
first_shared_file(std::span<const NamedFile> files);

// Why a file that the run writes cannot be made at its name: the name is a folder (through its
// links); the folder it stands in does not exist (or is not a folder); the file exists and this
// user cannot write it; the file does not exist, or is made anew (a replacement and its new copy),
// and this user cannot make files in its folder.
enum class UnwritablePlace { folder, missing_folder, unwritable_file, unwritable_folder };
struct UnwritableFile {
    std::size_t index;
    UnwritablePlace why;
};

// The first file of the list that the run writes that cannot be made or written at its name; none
// when there is none. A new copy is made in its file's folder: only a folder that exists and
// cannot be written refuses it (its file's own check refuses the rest). Whether this user can write
// is asked of the table's DiskCalls::access.
std::optional<UnwritableFile> first_unwritable_file(std::span<const NamedFile> files);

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
    // before the next line or record is written: the place to which take_back cuts the file;
    // -1 when the system cannot tell the place.
    long mark();
    // Takes back what was written since `mark`: what the unit holds unwritten is dropped and
    // the file is cut back to that length, the next write going there (a mark of -1 leaves the
    // file as it is, rather than cut it to nothing). Not checked: it serves a program that is
    // ending because a write failed.
    void take_back(long mark);

private:
    friend class UnitTable;
    void prepare_write();
    void prepare_read();
    // Reports a failed write, flush or seek of an output file (errno set by the call).
    void check_output(bool ok);
    // The path the unit writes: "<file>.new" beside the file a replacement replaces, else the
    // name.
    std::string path() const { return replacement_ ? replaced_ + replacement_copy_suffix : name_; }
    // Flushes and closes the file; a replacement is synced first and then renamed over its file
    // when `commit`, or removed when not, and only then released to other runs: renamed or
    // removed only while its copy still stands at its name (else that is a failure when
    // `commit`). Returns the text of the first failure (empty: none) when the unit wrote anything,
    // so that closing an input never fails a run.
    std::string close_file(bool commit);
    // Whether the unit holds what a sync must put on the disk: an output file (not /dev/null, a
    // pipe or a scratch file, which no later run reads) written since its last sync.
    bool awaits_sync() const {
        return fp_ != nullptr && owned_ && unsynced_ && regular_ && !scratch_;
    }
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
    bool scratch_ = false;        // status scratch: a nameless file removed at close
    bool replacement_ = false;    // status replace_on_close: the file is written as "<file>.new"
    std::string replaced_;        // a replacement's file: the name, its links followed
    int copy_lock_ = -1;          // a replacement's hold on its new copy (a descriptor of it)
    int unheld_ = 0;              // why the system could not hold the file (hold); 0: no say
    bool written_ = false;        // something was written since the open
    bool unsynced_ = false;       // something was written since the last sync
    bool regular_ = false;        // a regular file, which a sync puts on the disk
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

    // Connects `unit` to the file. Returns opened, or failed, refused or busy with the reason in
    // `why`: the file cannot be opened or does not exist with status old; it (or the new copy of a
    // replacement) is already connected to another unit, whose number and file the reason names;
    // another run holds the new copy of a replacement. A unit that is already connected is closed
    // first. When the process has no descriptor left for the file, the outputs closed since the
    // last replacement are synced (checked, as a replacement's sync is) and the descriptors kept
    // of them let go of, and the file is opened again.
    OpenResult open(int unit, const OpenSpec& spec, std::string& why);
    // The same, but a failure ends the program through the input layer (exit status 2); the
    // new copy of a replacement that the system cannot create, or that another run holds, is an
    // output that cannot be written (write_failed), and its file is left as it is.
    void open_or_stop(int unit, const OpenSpec& spec);

    // Closes the unit, checked as every write is; a replacement (status replace_on_close) is
    // synced and renamed over its file here, and only here, after every other unit has been
    // flushed and every output written since its last sync synced, checked, the outputs closed
    // since then included: the table keeps a descriptor of each output that it closes unsynced
    // (one per file, closed_outputs_kept at most; an output beyond those, or closed when no
    // descriptor is left, is synced at its close). After a failed write of the run a replacement
    // is removed instead, and the failure thrown again: its file keeps its previous contents.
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

    // The last lines of a normal end: begin_last_lines notes, for each unit of `units`, its file
    // and the length the file has before its last line; take_back_last_lines cuts each file back
    // to that length, through its unit while it is connected (its next writes follow there) and
    // by its name once it is closed (its own close failed, or it closed well before a later file
    // failed), so that no file keeps a last line that says the run ended normally.
    void begin_last_lines(std::span<const int> units);
    void take_back_last_lines();

    // A write, flush, sync, close or rename of the file of `unit` failed (-1: of no unit); `what`
    // names the file and the system's reason. The first failure writes "### error : " + `what` on
    // standard error (the run log may itself be the file that failed). Unless the program is
    // ending already, every failure throws WriteFailure(`what`): the program's abnormal end
    // follows, so that no later output or a normal end can be taken for a complete result. Once
    // the program is ending, failures are only remembered: the ending writes what it still can.
    void write_failed(const std::string& what, int unit = -1);
    // The program is ending (a stop, or its abnormal end): failed writes no longer throw.
    void begin_ending() { ending_ = true; }
    // Whether a write has failed, and whether it was one of the run log's; the text of the first
    // failure.
    bool write_has_failed() const { return write_failed_; }
    bool run_log_write_failed() const { return run_log_failed_; }
    const std::string& first_write_failure() const { return first_failure_; }

    // Holds the file of the connected `unit` for this run: an exclusive lock on its open file,
    // taken without waiting, that goes with the unit's close or the process's end (a killed run
    // leaves no hold behind). A program holds its run log before it empties or writes any file, so
    // that a second run started in the same folder by mistake, which would empty the files of the
    // first and write into them with it, is kept out. False, with nothing written, when another
    // run holds the file. Where the file system cannot lock (a network file system without its
    // lock service, one that has no locks) the run goes on without the hold, and the run log says
    // so once it is named (set_run_log).
    bool hold(int unit);
    // The same, but a file that another run holds ends the program at once, before it writes any
    // file: one line on standard error that names the file, and the stop without a code
    // (stop_plain, exit status 1).
    void hold_or_stop(int unit);

    // Names the run log (`unit` < 0: none, as after the abnormal end has written the log's last
    // line). From then on the table holds the lines written to standard output and error since
    // the run log's last line, the newest `console_lines_held` of them. A run log that the file
    // system could not hold (hold) says so first.
    void set_run_log(int unit);
    // The file name of the run log the program named last (kept after set_run_log(-1), so
    // that the stops can tell the user where the reason of the end stands); empty before.
    const std::string& run_log_name() const { return run_log_name_; }
    // Writes the console lines held, then `more`, to the run log when one is named and
    // connected, flushes it and forgets the lines. The stops call it.
    void copy_console_to_run_log(std::initializer_list<std::string_view> more = {});

    static constexpr std::size_t console_lines_held = 100;

    // The calls that hold a replacement's copy and sync files (system_disk_calls until set).
    void set_disk_calls(DiskCalls calls) { disk_ = std::move(calls); }
    const DiskCalls& disk_calls() const { return disk_; }

    // Closes every file, unchecked, and forgets every failure, last line, console line and notice:
    // the table as it stands at the program's start, with the system's disk calls. For tests,
    // which share the process's table, so that one that fails leaves nothing to the next.
    void reset();

    // The most outputs closed unsynced that the table keeps for the next replacement's sync; one
    // more is synced at its close.
    static constexpr std::size_t closed_outputs_kept = 32;

private:
    // Whether the table refuses to connect `unit` to `name` (and, for a replacement, to the new
    // copy beside `replaced`), with the reason in `why`: a standard unit, no name, a file open on
    // another unit.
    bool refuses(int unit, const OpenSpec& spec, const std::string& name,
                 const std::string& replaced, std::string& why) const;
    // The stream of a file that open connects; for a replacement's new copy, also its hold: a
    // second descriptor of the copy that keeps it from the stream's close to the rename; -1, and
    // the system's reason in `lock_error`, when the file system cannot lock.
    struct FileStream {
        std::FILE* fp = nullptr;
        int hold = -1;
        int lock_error = 0;
    };
    // Opens the new copy `copy` of a replacement, held from here to its rename (see
    // Status::replace_on_close), for writing, and for reading too when `readable`. Returns failed
    // with the system's reason in `err`, or busy when another run holds the copy.
    OpenResult open_copy(const std::string& copy, bool readable, FileStream& stream, int& err);
    // A closed output's descriptor, kept until the next replacement's sync.
    struct ClosedOutput {
        int fd;
        std::string name;
        unsigned long long dev, ino;
    };
    // Keeps what the next replacement's sync needs of an output that is being closed unsynced: a
    // descriptor of its file (one per file), or, when the table keeps closed_outputs_kept of them
    // already or the process has no descriptor left, its sync now, checked.
    void keep_for_sync(Unit& u);
    // A file to sync: its descriptor, its unit (-1: an output closed since it was written), its
    // name for a failure's message, and its device and inode.
    struct FileToSync {
        int fd;
        int unit;
        const std::string* name;
        unsigned long long dev, ino;
    };
    // Syncs `files`, checked (a failure ends the run through write_failed), after starting the
    // write-back of every one of them and of `copy_fd` (>= 0: a replacement's new copy, which its
    // close syncs).
    void sync_files(std::span<const FileToSync> files, int copy_fd = -1);
    // Syncs every output but `except` that was written since its last sync, open or closed since,
    // and starts the write-back of `except` with theirs.
    void sync_outputs(int except);
    // Syncs the outputs closed since the last replacement whose descriptors the table keeps,
    // checked, and lets go of their descriptors: for an open that finds no descriptor left. False
    // when the table keeps none.
    bool sync_closed_outputs();
    // Closes the descriptors kept for the next replacement's sync, unsynced.
    void let_go_of_closed_outputs();
    // Writes in the run log (see note_unheld) that the new copy `copy` is written without its
    // hold, for the reason `err`.
    void note_unheld_copy(const std::string& copy, int err);
    // Writes in the run log (when it is connected) that `file` cannot be held, for the reason
    // `err`, and what follows from that: `consequence`; only the first time that anything cannot
    // be held, as every later hold fails alike (a file system that cannot lock) and one warning
    // tells the user.
    void note_unheld(const std::string& file, int err, const std::string& consequence);

    struct LastLine {
        int unit;
        std::string path;
        long length;
    };
    std::map<int, std::unique_ptr<Unit>> units_;
    std::vector<LastLine> last_lines_;
    std::vector<ClosedOutput> closed_unsynced_;
    DiskCalls disk_ = system_disk_calls();
    bool unheld_noted_ = false; // a warning that a file cannot be held was noted
    ConsoleEcho echo_;
    bool copying_ = false; // a failure while copying must not copy again
    std::string run_log_name_;
    bool ending_ = false;
    bool write_failed_ = false;
    bool run_log_failed_ = false;
    std::string first_failure_;
};

// The process's unit table: like the operating system's table of open files, there is one
// per process, so that every way out of the program can flush and close it.
UnitTable& io();

} // namespace ut
