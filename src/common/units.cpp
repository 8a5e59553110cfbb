#include "common/units.hpp"

#include "common/listout.hpp"
#include "common/stop.hpp"
#include "common/text.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <stdio_ext.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ut {

namespace {

[[noreturn]] void unit_misuse(int number, const std::string& name, const char* what) {
    io().at(unit_stderr)
        .write_line("### program error (unit " + std::to_string(number) + ", file \"" + name +
                    "\"): " + what);
    stop_plain();
}

void put_u32(unsigned char* p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v & 0xffu);
    p[1] = static_cast<unsigned char>((v >> 8) & 0xffu);
    p[2] = static_cast<unsigned char>((v >> 16) & 0xffu);
    p[3] = static_cast<unsigned char>((v >> 24) & 0xffu);
}

// "file "name" cannot be written : reason"; a replacement adds that its file keeps its previous
// contents.
std::string failure_text(const std::string& path, const std::string& verb,
                         const std::string& reason, const std::string& kept = "") {
    std::string text = "file \"" + path + "\" cannot be " + verb + " : " + reason;
    if (!kept.empty()) {
        text += " (file \"" + kept + "\" keeps its previous contents)";
    }
    return text;
}

// The same with the reason of errno `err`.
std::string failure_text(const std::string& path, const std::string& verb, int err,
                         const std::string& kept = "") {
    return failure_text(
        path, verb, err != 0 ? std::strerror(err) : "the system took less than was written", kept);
}

// The file that `name` stands for, into `target`: a symbolic link is followed, and so is a chain
// of them and a link whose file does not exist yet, so that a replacement takes the place of the
// file a link points to (a store of snapshots, say) and the link stays. False for a loop of
// links, which no file stands behind (`target` is then the name).
bool link_target(const std::string& name, std::string& target) {
    namespace fs = std::filesystem;
    fs::path path = name;
    for (int links = 0; links < max_links_followed; ++links) {
        std::error_code ec;
        const fs::path next = fs::is_symlink(path, ec) ? fs::read_symlink(path, ec) : fs::path();
        if (next.empty() || ec) {
            target = path.string();
            return true;
        }
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    target = name;
    return false;
}

// A file as the system knows it: its device and inode when it exists, else its full path with
// its links followed.
struct FileIdentity {
    bool exists = false;
    unsigned long long dev = 0, ino = 0;
    std::string path;
    bool operator==(const FileIdentity&) const = default;
};

FileIdentity identity_of(const std::string& name) {
    namespace fs = std::filesystem;
    std::string target;
    if (!link_target(name, target)) {
        target = name;
    }
    FileIdentity id;
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        id.exists = true;
        id.dev = static_cast<unsigned long long>(st.st_dev);
        id.ino = static_cast<unsigned long long>(st.st_ino);
        return id;
    }
    std::error_code ec;
    fs::path full = fs::absolute(target, ec);
    if (!ec) {
        const fs::path resolved = fs::weakly_canonical(full, ec);
        if (!ec) {
            full = resolved;
        }
    }
    id.path = full.lexically_normal().string();
    return id;
}

// How many times the new copy of a replacement is looked for again when something took its name
// before this run could hold it: the copy taking its file's place under another run, a link or
// another name planted there.
constexpr int copy_open_attempts = 100;

// Whether the file open on `fd` stands at `name` (not a link to it); `held` gets its status.
bool stands_at(const std::string& name, int fd, struct stat& held) {
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::lstat(name.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// What stands at the name of a replacement's new copy when it cannot be created there.
struct StandingCopy {
    int fd = -1;           // a regular file, opened so that its hold can be tried
    bool writable = false; // opened for writing: a file of no other name
    int error = 0; // fd -1: the system's reason, or 0 when the name is to be looked at again
};

// Opens the regular file that stands at the copy's name without following a link and without
// waiting (something else may take the name between the look and the open, and a pipe would keep
// the open waiting for a writer or reader): for `flags` when it has no other name (a copy that a
// killed run left, or the copy another run writes now), else for reading only, as a file of other
// names is never written but may be a copy that another run holds. Anything else at the name, a
// symbolic link, a pipe, a socket or a device, would have the copy written into another file or
// not to the disk: the name alone is removed. A folder is left as it is and refused (EISDIR).
StandingCopy open_standing_copy(const std::string& copy, int flags) {
    struct stat st {};
    if (::lstat(copy.c_str(), &st) != 0) {
        return {-1, false, errno == ENOENT ? 0 : errno};
    }
    if (S_ISDIR(st.st_mode)) {
        return {-1, false, EISDIR};
    }
    const bool writable = st.st_nlink == 1;
    if (S_ISREG(st.st_mode)) {
        const int fd = ::open(copy.c_str(),
                              (writable ? flags : O_RDONLY | O_NOFOLLOW | O_CLOEXEC) | O_NONBLOCK);
        if (fd >= 0) {
            struct stat opened {};
            if (::fstat(fd, &opened) == 0 && opened.st_dev == st.st_dev &&
                opened.st_ino == st.st_ino) {
                return {fd, writable, 0};
            }
            ::close(fd);
            return {};
        }
        if (errno == ENOENT || errno == ELOOP) {
            return {}; // gone, or a link, meanwhile
        }
        if (writable || (errno != EACCES && errno != EPERM)) {
            return {-1, false, errno};
        }
        // A second name of a file that this run may not read: its hold cannot be tried, and it is
        // never written. Its name alone is removed.
    }
    if (::unlink(copy.c_str()) != 0 && errno != ENOENT) {
        return {-1, false, errno};
    }
    return {};
}

// The stream of the file that `disk` opens (DiskCalls::open) with `flags`, for reading and
// writing; nullptr with errno set when the system refuses it.
std::FILE* open_read_write(const DiskCalls& disk, const std::string& name, int flags) {
    const int fd = disk.open(name.c_str(), flags, 0666);
    if (fd < 0) {
        return nullptr;
    }
    std::FILE* fp = ::fdopen(fd, "r+b");
    if (fp == nullptr) {
        const int err = errno;
        ::close(fd);
        errno = err;
    }
    return fp;
}

// The stream of a file that is not a replacement, opened as its status and action say (for writing
// through `disk`); nullptr with errno set when the system refuses it.
std::FILE* open_stream(const OpenSpec& spec, const std::string& name, const DiskCalls& disk) {
    if (spec.status == Status::scratch) {
        return std::tmpfile();
    }
    if (spec.status == Status::replace) {
        return std::fopen(name.c_str(), "w+b");
    }
    if (spec.action == Action::read) {
        std::FILE* fp = std::fopen(name.c_str(), "rb");
        if (fp == nullptr && spec.status == Status::unknown && errno == ENOENT) {
            // Status unknown creates the file when it is absent.
            std::FILE* created = std::fopen(name.c_str(), "wb");
            if (created != nullptr) {
                std::fclose(created);
                fp = std::fopen(name.c_str(), "rb");
            }
        }
        return fp;
    }
    std::FILE* fp = open_read_write(disk, name, O_RDWR);
    if (fp == nullptr && errno == ENOENT && spec.status == Status::unknown) {
        // Status unknown creates the file when it is absent, and never empties it here: its first
        // write does (Unit::prepare_write), which for the run log comes after the program has held
        // it (UnitTable::hold). A run log that another run makes, holds and writes between the two
        // opens stays that run's, whole. A file that stands is opened without O_CREAT, which a
        // folder such as /tmp refuses for a file of another user (fs.protected_regular).
        fp = open_read_write(disk, name, O_RDWR | O_CREAT);
    } else if (fp == nullptr && errno == EACCES && spec.action == Action::write) {
        fp = std::fopen(name.c_str(), "ab");
        if (fp != nullptr) {
            std::fseek(fp, 0, SEEK_SET);
        }
    }
    return fp;
}

// Asks the system to start writing what the file holds to the disk, without waiting: started for
// every file first, the writes of a sync go to the disk together rather than one file after the
// other. Only a hint: the sync that follows is what is checked.
void start_write_back(int fd) {
    [[maybe_unused]] const int started = ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

std::uint32_t get_u32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

} // namespace

void ignore_file_size_signal() {
    std::signal(SIGXFSZ, SIG_IGN);
}

int system_open(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}

int system_access(const char* path, int mode) {
    return ::faccessat(AT_FDCWD, path, mode, AT_EACCESS);
}

DiskCalls system_disk_calls() {
    return {[](int fd, int operation) { return ::flock(fd, operation); },
            [](int fd) { return ::fdatasync(fd); }};
}

bool same_file(const std::string& a, const std::string& b) {
    return identity_of(a) == identity_of(b);
}

std::string replacement_copy_name(const std::string& name) {
    std::string target;
    if (!link_target(name, target)) {
        target = name;
    }
    return target + replacement_copy_suffix;
}

std::optional<std::pair<std::size_t, std::size_t>>
first_shared_file(std::span<const NamedFile> files) {
    std::vector<FileIdentity> ids;
    ids.reserve(files.size());
    for (const NamedFile& f : files) {
        ids.push_back(identity_of(f.name));
    }
    // Two files that the run reads are never a clash: a file that it reads is compared with the
    // files that it writes only, so that a long list of inputs (the coarse dumps of a start from a
    // coarser mesh) costs as many comparisons as it has files times the files written.
    std::vector<std::size_t> written;
    for (std::size_t b = 0; b < files.size(); ++b) {
        const auto clash = [&](std::size_t a) {
            const bool one_group =
                files[a].one_file_group > 0 && files[a].one_file_group == files[b].one_file_group;
            return !one_group && ids[a] == ids[b];
        };
        if (files[b].written) {
            for (std::size_t a = 0; a < b; ++a) {
                if (clash(a)) {
                    return std::make_pair(a, b);
                }
            }
            written.push_back(b);
        } else {
            for (const std::size_t a : written) {
                if (clash(a)) {
                    return std::make_pair(a, b);
                }
            }
        }
    }
    return std::nullopt;
}

std::optional<UnwritableFile> first_unwritable_file(std::span<const NamedFile> files) {
    namespace fs = std::filesystem;
    const DiskCalls& disk = io().disk_calls();
    for (std::size_t k = 0; k < files.size(); ++k) {
        const NamedFile& f = files[k];
        if (!f.written) {
            continue;
        }
        std::error_code ec;
        if (!f.new_copy && fs::is_directory(f.name, ec)) {
            return UnwritableFile{k, UnwritablePlace::folder};
        }
        // The folder the file is made in: that of the file its links stand for.
        std::string target;
        if (!link_target(f.name, target)) {
            continue; // a loop of links: its open tells
        }
        const fs::path folder = fs::path(target).parent_path();
        if (!folder.empty() && !fs::is_directory(folder, ec)) {
            if (f.new_copy) {
                continue;
            }
            return UnwritableFile{k, UnwritablePlace::missing_folder};
        }
        // A file that stands is written in place, but for a replacement, which is made anew as its
        // new copy: in the folder, as a file that does not stand yet is. Each is refused here
        // rather than at its open, after the steps that it was to keep.
        struct stat st {};
        if (!f.new_copy && !f.replaced && ::stat(f.name.c_str(), &st) == 0) {
            if (disk.access(f.name.c_str(), W_OK) != 0) {
                return UnwritableFile{k, UnwritablePlace::unwritable_file};
            }
        } else if (disk.access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) != 0) {
            return UnwritableFile{k, UnwritablePlace::unwritable_folder};
        }
    }
    return std::nullopt;
}

Unit::Unit(int number, std::string name, Form form, Action action, std::FILE* fp, bool owned)
    : number_(number), name_(std::move(name)), form_(form), action_(action), fp_(fp),
      owned_(owned) {
    struct stat st {};
    if (fp_ != nullptr && ::fstat(::fileno(fp_), &st) == 0) {
        dev_ = static_cast<unsigned long long>(st.st_dev);
        ino_ = static_cast<unsigned long long>(st.st_ino);
        regular_ = S_ISREG(st.st_mode);
    }
}

Unit::~Unit() {
    if (fp_ != nullptr) {
        if (owned_) {
            // A unit closed without UnitTable::close (the table's own end): not checked, and a
            // replacement is not made.
            close_file(false);
        } else {
            std::fflush(fp_);
        }
    }
}

void Unit::check_output(bool ok) {
    // Only what was written can be lost: an input's rewind or read never fails a run.
    if (!ok && owned_ && written_) {
        const int err = errno;
        table_->write_failed(failure_text(path(), "written", err, replacement_ ? name_ : ""),
                             number_);
    }
}

std::string Unit::close_file(bool commit) {
    if (fp_ == nullptr) {
        return {};
    }
    int err = 0;
    std::string verb = "written";
    bool ok = std::fflush(fp_) == 0;
    if (!ok) {
        err = errno;
    }
    if (ok && replacement_ && commit && table_->disk_calls().sync_data(::fileno(fp_)) != 0) {
        ok = false;
        err = errno;
    }
    // A replacement's copy is this run's only while it stands at its name, looked at while its
    // stream is still open (so that no other file can have its device and inode): one whose name
    // something else took is neither renamed nor removed.
    bool own_copy = true;
    if (replacement_) {
        struct stat named {};
        own_copy = ::lstat(path().c_str(), &named) == 0 &&
                   static_cast<unsigned long long>(named.st_dev) == dev_ &&
                   static_cast<unsigned long long>(named.st_ino) == ino_;
    }
    if (std::fclose(fp_) != 0 && ok) {
        ok = false;
        err = errno;
        verb = "closed";
    }
    fp_ = nullptr;
    if (replacement_) {
        const std::string temp = path();
        const bool lost = ok && commit && !own_copy;
        if (lost) {
            ok = false;
        } else if (ok && commit && std::rename(temp.c_str(), replaced_.c_str()) != 0) {
            ok = false;
            err = errno;
            verb = "renamed to \"" + replaced_ + "\"";
        }
        if ((!ok || !commit) && own_copy) {
            std::remove(temp.c_str());
        }
        // Only now may another run take the name of the copy.
        if (copy_lock_ >= 0) {
            ::close(copy_lock_);
            copy_lock_ = -1;
        }
        replacement_ = false;
        if (!ok && written_ && commit) {
            if (lost) {
                // Whatever took the copy's name may have replaced the file meanwhile.
                return failure_text(temp, "renamed to \"" + replaced_ + "\"",
                                    "the copy no longer stands at its name") +
                       " (file \"" + name_ + "\" is not replaced by this run)";
            }
            return failure_text(temp, verb, err, name_);
        }
        // A discarded replacement loses nothing: its file keeps its previous contents.
        return {};
    }
    if (!ok && written_) {
        return failure_text(name_, verb, err);
    }
    return {};
}

void Unit::require_form(Form f, const char* what) const {
    if (form_ != f) {
        unit_misuse(number_, name_, what);
    }
}

void Unit::prepare_read() {
    if (action_ == Action::write) {
        unit_misuse(number_, name_, "read from a unit opened for writing");
    }
    if (last_was_write_) {
        // Sequential files: a read right after a write finds the end of the file.
        check_output(std::fflush(fp_) == 0);
        last_was_write_ = false;
    }
    dirty_position_ = true;
}

void Unit::prepare_write() {
    if (action_ == Action::read) {
        unit_misuse(number_, name_, "write to a unit opened for reading");
    }
    written_ = true;
    unsynced_ = true;
    if (!last_was_write_ && owned_) {
        // A sequential write makes the record written the last one of the file: what stood
        // after the current position (an old file opened with status unknown, or the part
        // after a rewind) is cut off. A special file (/dev/null) has nothing to cut.
        check_output(std::fflush(fp_) == 0);
        const long pos = std::ftell(fp_);
        if (pos >= 0 && dirty_position_ && regular_) {
            if (::ftruncate(::fileno(fp_), pos) != 0) {
                unit_misuse(number_, name_, "cannot shorten the file before writing");
            }
        }
        std::fseek(fp_, pos < 0 ? 0 : pos, SEEK_SET);
    }
    last_was_write_ = true;
    dirty_position_ = false;
}

bool Unit::next_line(std::string& line) {
    require_form(Form::formatted, "text read from a record file");
    prepare_read();
    line.clear();
    int c = 0;
    bool any = false;
    while ((c = std::fgetc(fp_)) != EOF) {
        any = true;
        if (c == '\n') {
            break;
        }
        line.push_back(static_cast<char>(c));
    }
    if (!any) {
        return false;
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    ++line_;
    return true;
}

void Unit::write_line(std::string_view text) {
    require_form(Form::formatted, "text written to a record file");
    prepare_write();
    check_output(std::fwrite(text.data(), 1, text.size(), fp_) == text.size() &&
                 std::fputc('\n', fp_) != EOF);
    ++line_;
    note_line(text);
}

void Unit::note_line(std::string_view text) {
    if (echo_ == nullptr || echo_->run_log < 0) {
        return;
    }
    if (!owned_) {
        echo_->held.emplace_back(text);
        if (echo_->held.size() > UnitTable::console_lines_held) {
            echo_->held.pop_front();
        }
    } else if (number_ == echo_->run_log) {
        echo_->held.clear();
    }
}

RecordRead Unit::read_record(std::vector<std::byte>& data, std::string& why) {
    require_form(Form::unformatted, "record read from a text file");
    prepare_read();
    unsigned char head[4];
    const std::size_t got = std::fread(head, 1, 4, fp_);
    if (got == 0) {
        return RecordRead::end_of_file;
    }
    if (got < 4) {
        why = "incomplete record length marker";
        return RecordRead::bad_marker;
    }
    const std::uint32_t n = get_u32(head);
    // The length must fit in what is left of the file before anything is allocated.
    const long here = std::ftell(fp_);
    std::fseek(fp_, 0, SEEK_END);
    const long end = std::ftell(fp_);
    std::fseek(fp_, here, SEEK_SET);
    if (here < 0 || end < 0 ||
        static_cast<unsigned long long>(n) + 4ULL > static_cast<unsigned long long>(end - here)) {
        why = "record length marker " + std::to_string(n) + " runs past the end of the file";
        return RecordRead::bad_marker;
    }
    data.resize(n);
    if (n > 0 && std::fread(data.data(), 1, n, fp_) != n) {
        why = "record shorter than its length marker";
        return RecordRead::bad_marker;
    }
    unsigned char tail[4];
    if (std::fread(tail, 1, 4, fp_) != 4) {
        why = "missing trailing record length marker";
        return RecordRead::bad_marker;
    }
    const std::uint32_t m = get_u32(tail);
    if (m != n) {
        why = "record length markers differ (" + std::to_string(n) + " before, " +
              std::to_string(m) + " after)";
        return RecordRead::bad_marker;
    }
    ++line_;
    return RecordRead::ok;
}

void Unit::write_record(std::span<const std::byte> data) {
    require_form(Form::unformatted, "record written to a text file");
    prepare_write();
    unsigned char marker[4];
    put_u32(marker, static_cast<std::uint32_t>(data.size()));
    bool ok = std::fwrite(marker, 1, 4, fp_) == 4;
    if (ok && !data.empty()) {
        ok = std::fwrite(data.data(), 1, data.size(), fp_) == data.size();
    }
    check_output(ok && std::fwrite(marker, 1, 4, fp_) == 4);
    ++line_;
}

void Unit::rewind() {
    if (!owned_) {
        return;
    }
    check_output(std::fflush(fp_) == 0);
    std::rewind(fp_);
    last_was_write_ = false;
    dirty_position_ = true;
    line_ = 0;
}

void Unit::flush() {
    if (fp_ != nullptr) {
        check_output(std::fflush(fp_) == 0);
    }
}

long Unit::mark() {
    if (fp_ == nullptr || !owned_) {
        return -1;
    }
    flush();
    const long here = std::ftell(fp_);
    return here < 0 ? -1 : here;
}

void Unit::take_back(long mark) {
    if (fp_ == nullptr || !owned_) {
        return;
    }
    // What the stream still holds would otherwise reach the file at the next flush, after the cut.
    __fpurge(fp_);
    std::clearerr(fp_);
    // The next write goes where the taken-back text began: a write at the place the text reached
    // would leave a hole of zero bytes in the file.
    if (mark >= 0 && ::ftruncate(::fileno(fp_), mark) == 0) {
        std::fseek(fp_, mark, SEEK_SET);
    }
    last_was_write_ = false;
    dirty_position_ = false;
}

UnitTable::UnitTable() {
    units_[unit_stdout] = std::make_unique<Unit>(unit_stdout, "(standard output)", Form::formatted,
                                                 Action::write, stdout, false);
    units_[unit_stderr] = std::make_unique<Unit>(unit_stderr, "(standard error)", Form::formatted,
                                                 Action::write, stderr, false);
    units_[unit_stdout]->echo_ = &echo_;
    units_[unit_stderr]->echo_ = &echo_;
}

UnitTable::~UnitTable() {
    // The process's end: nothing may be thrown any more.
    ending_ = true;
    close_all();
}

OpenResult UnitTable::open(int unit, const OpenSpec& spec, std::string& why) {
    const std::string name = trim_right(spec.name);
    std::string replaced;
    if (unit == unit_stdout || unit == unit_stderr) {
        why = "unit " + std::to_string(unit) + " is standard output or error";
        return OpenResult::refused;
    }
    if (spec.status == Status::replace_on_close && !link_target(name, replaced)) {
        why = std::strerror(ELOOP);
        return OpenResult::failed;
    }
    if (spec.status != Status::scratch) {
        if (name.empty()) {
            why = "no file name given";
            return OpenResult::refused;
        }
        struct stat st {};
        if (spec.status == Status::old && ::stat(name.c_str(), &st) != 0) {
            why = "file does not exist";
            return OpenResult::failed;
        }
        if (refuses(unit, spec, name, replaced, why)) {
            return OpenResult::refused;
        }
    }
    close(unit);

    FileStream opened;
    int err = 0;
    const auto open_file = [&] {
        if (spec.status == Status::replace_on_close) {
            return open_copy(replaced + replacement_copy_suffix, spec.action != Action::write,
                             opened, err);
        }
        opened.fp = open_stream(spec, name, disk_);
        err = errno;
        return opened.fp != nullptr ? OpenResult::opened : OpenResult::failed;
    };
    OpenResult made = open_file();
    // The process has no descriptor left: the outputs closed since the last replacement are
    // synced now rather than kept for its sync, and the open is tried again without them.
    if (made == OpenResult::failed && (err == EMFILE || err == ENFILE) && sync_closed_outputs()) {
        made = open_file();
    }
    if (made != OpenResult::opened) {
        why = made == OpenResult::busy ? "another run is writing it" : std::strerror(err);
        return made;
    }
    auto& u = units_[unit];
    u = std::make_unique<Unit>(unit, spec.status == Status::scratch ? "(scratch)" : name, spec.form,
                               spec.action, opened.fp, true);
    u->dirty_position_ = true;
    u->echo_ = &echo_;
    u->table_ = this;
    u->replacement_ = spec.status == Status::replace_on_close;
    u->replaced_ = std::move(replaced);
    u->scratch_ = spec.status == Status::scratch;
    u->copy_lock_ = opened.hold;
    if (opened.lock_error != 0) {
        note_unheld_copy(u->path(), opened.lock_error);
    }
    return OpenResult::opened;
}

bool UnitTable::refuses(int unit, const OpenSpec& spec, const std::string& name,
                        const std::string& replaced, std::string& why) const {
    // A replacement also writes its new copy: neither may be a file open on another unit.
    std::vector<std::string> written{name};
    if (spec.status == Status::replace_on_close) {
        written.push_back(replaced + replacement_copy_suffix);
    }
    for (const std::string& file : written) {
        struct stat st {};
        if (::stat(file.c_str(), &st) != 0) {
            continue;
        }
        for (const auto& [n, u] : units_) {
            if (n != unit && u->owned_ && u->dev_ == static_cast<unsigned long long>(st.st_dev) &&
                u->ino_ == static_cast<unsigned long long>(st.st_ino)) {
                why = "file is already open on unit " + std::to_string(n) + " as \"" + u->name_ +
                      "\"";
                return true;
            }
        }
    }
    return false;
}

OpenResult UnitTable::open_copy(const std::string& copy, bool readable, FileStream& stream,
                                int& err) {
    const int flags = (readable ? O_RDWR : O_WRONLY) | O_NOFOLLOW | O_CLOEXEC;
    for (int attempt = 0; attempt < copy_open_attempts; ++attempt) {
        // Created anew where nothing stands at its name; else what stands there is looked at.
        StandingCopy found{::open(copy.c_str(), flags | O_CREAT | O_EXCL, 0666), true, 0};
        const bool created = found.fd >= 0;
        if (!created) {
            if (errno != EEXIST) {
                err = errno;
                return OpenResult::failed;
            }
            found = open_standing_copy(copy, flags);
            if (found.fd < 0) {
                if (found.error != 0) {
                    err = found.error;
                    return OpenResult::failed;
                }
                continue;
            }
        }
        // The hold is tried before anything is done to the file at the name: a copy that another
        // run holds is that run's, whatever its names.
        int lock_error = 0;
        if (disk_.lock(found.fd, LOCK_EX | LOCK_NB) != 0) {
            lock_error = errno;
            if (lock_error == EWOULDBLOCK) {
                ::close(found.fd);
                return OpenResult::busy;
            }
            // The file system cannot lock (a network file system without its lock service, one
            // that has no locks): the copy is written without its hold, as the only way there to
            // replace the file at all.
        }
        // The copy is emptied only while it still stands at its name: the one opened may have
        // taken its file's place under the run that held it, and is then the file itself.
        struct stat held {};
        if (!stands_at(copy, found.fd, held)) {
            ::close(found.fd);
            continue;
        }
        if (held.st_nlink != 1 || !found.writable) {
            // A file of other names (a hard link, which anyone who can write in the folder can
            // plant) that no run holds: the copy would be written into another file. Its name
            // alone is removed, and the copy created anew.
            if (held.st_nlink != 1 && ::unlink(copy.c_str()) != 0 && errno != ENOENT) {
                err = errno;
                ::close(found.fd);
                return OpenResult::failed;
            }
            ::close(found.fd);
            continue;
        }
        int hold = -1;
        std::FILE* fp = nullptr;
        // A second descriptor holds the copy from the stream's close to the rename.
        if ((created ||
             ::fcntl(found.fd, F_SETFL, ::fcntl(found.fd, F_GETFL) & ~O_NONBLOCK) == 0) &&
            ::ftruncate(found.fd, 0) == 0 &&
            (lock_error != 0 || (hold = ::fcntl(found.fd, F_DUPFD_CLOEXEC, 0)) >= 0)) {
            fp = ::fdopen(found.fd, readable ? "w+b" : "wb");
        }
        if (fp == nullptr) {
            // A copy that this run made or took over is not left behind: it stands at its name,
            // and no other run holds it.
            err = errno;
            ::unlink(copy.c_str());
            ::close(found.fd);
            if (hold >= 0) {
                ::close(hold);
            }
            return OpenResult::failed;
        }
        stream = {fp, hold, lock_error};
        return OpenResult::opened;
    }
    return OpenResult::busy;
}

void UnitTable::note_unheld_copy(const std::string& copy, int err) {
    note_unheld(copy, err, "it is written without keeping out another run");
}

void UnitTable::note_unheld(const std::string& file, int err, const std::string& consequence) {
    // One warning says that the file system cannot lock: the run log's, which comes first, or else
    // that of the first copy.
    if (std::exchange(unheld_noted_, true)) {
        return;
    }
    if (Unit* log = echo_.run_log < 0 ? nullptr : find(echo_.run_log);
        log != nullptr && log->owned_) {
        log->write_line(list_record("%%% warning : file \"" + file + "\" cannot be held : " +
                                    std::strerror(err) + " : " + consequence));
    }
}

bool UnitTable::hold(int unit) {
    Unit& u = at(unit);
    if (!u.owned_ || disk_.lock(::fileno(u.fp_), LOCK_EX | LOCK_NB) == 0) {
        return true;
    }
    const int err = errno;
    if (err == EWOULDBLOCK) {
        return false;
    }
    // The file system cannot lock: the run goes on as it would without the hold, which is the only
    // way to run there at all.
    u.unheld_ = err;
    return true;
}

void UnitTable::hold_or_stop(int unit) {
    if (!hold(unit)) {
        // The other run's files are left as they are: the table has written nothing yet, and the
        // stop writes only to the console (no run log is named).
        at(unit_stderr)
            .write_line("### error : file \"" + at(unit).name() +
                        "\" is held : another run is working in this folder");
        stop_plain();
    }
}

void UnitTable::open_or_stop(int unit, const OpenSpec& spec) {
    std::string why;
    const OpenResult result = open(unit, spec, why);
    if (result == OpenResult::opened) {
        return;
    }
    const std::string name = trim_right(spec.name);
    if (spec.status == Status::replace_on_close && result != OpenResult::refused) {
        // The new copy of an output that the system cannot create (a folder made read-only,
        // something else at its name) or that another run is writing is an output that cannot
        // be written, not an input: the run ends abnormally, and the file is left as it is (to
        // the other run, when one is writing it).
        write_failed(failure_text(replacement_copy_name(name), "created", why,
                                  result == OpenResult::busy ? "" : name),
                     unit);
        // The program is ending already (write_failed did not throw): it ends as its abnormal
        // end does.
        stop_code(999);
    }
    const char* status = spec.status == Status::old ? "old" : "unknown";
    input_error(name, 0,
                "cannot open on unit " + std::to_string(unit) + " with status " + status + ": " +
                    why);
}

void UnitTable::close(int unit) {
    auto it = units_.find(unit);
    if (it == units_.end() || !it->second->owned_) {
        return;
    }
    Unit& u = *it->second;
    if (u.replacement_) {
        if (write_failed_) {
            // After a failed write of the run (one that something went on from) the new copy may
            // stand for outputs cut short: it is removed, and the file keeps its previous
            // contents.
            u.close_file(false);
            units_.erase(it);
            write_failed(first_failure_, unit);
            return;
        }
        // The new file takes its place only after every output written before it is on the
        // disk: a snapshot never stands for steps whose outputs a failure, a kill or a machine
        // that stops cut short. Some file systems report a failed write only at the sync.
        flush_all();
        sync_outputs(unit);
    } else if (u.awaits_sync()) {
        // Its rows must reach the disk before the next replacement, though it is closed by then.
        keep_for_sync(u);
    }
    const std::string failure = u.close_file(true);
    units_.erase(it);
    if (!failure.empty()) {
        write_failed(failure, unit);
    }
}

void UnitTable::keep_for_sync(Unit& u) {
    for (const ClosedOutput& kept : closed_unsynced_) {
        // A descriptor of the file is kept already: it syncs what every later one wrote.
        if (kept.dev == u.dev_ && kept.ino == u.ino_) {
            return;
        }
    }
    const int fd = closed_unsynced_.size() < closed_outputs_kept
                       ? ::fcntl(::fileno(u.fp_), F_DUPFD_CLOEXEC, 0)
                       : -1;
    if (fd >= 0) {
        closed_unsynced_.push_back({fd, u.name_, u.dev_, u.ino_});
        return;
    }
    // A descriptor that cannot be copied for another reason than a lack of descriptors is broken:
    // its close tells what is wrong.
    if (closed_unsynced_.size() < closed_outputs_kept && errno != EMFILE && errno != ENFILE) {
        return;
    }
    u.flush();
    u.check_output(disk_.sync_data(::fileno(u.fp_)) == 0);
    u.unsynced_ = false;
}

void UnitTable::sync_files(std::span<const FileToSync> files, int copy_fd) {
    // The write-back of every file, the new copy's too, is started before any is waited for: the
    // disk then takes them together rather than one after the other.
    for (const FileToSync& f : files) {
        start_write_back(f.fd);
    }
    if (copy_fd >= 0) {
        start_write_back(copy_fd);
    }
    for (const FileToSync& f : files) {
        if (disk_.sync_data(f.fd) != 0) {
            write_failed(failure_text(*f.name, "written", errno), f.unit);
        }
    }
}

void UnitTable::sync_outputs(int except) {
    std::vector<FileToSync> files;
    for (auto& [n, u] : units_) {
        if (n != except && u->awaits_sync()) {
            files.push_back({::fileno(u->fp_), n, &u->name_, u->dev_, u->ino_});
        }
    }
    for (const ClosedOutput& kept : closed_unsynced_) {
        if (std::ranges::none_of(files, [&](const FileToSync& f) {
                return f.dev == kept.dev && f.ino == kept.ino;
            })) {
            files.push_back({kept.fd, -1, &kept.name, kept.dev, kept.ino});
        }
    }
    const Unit* copy = find(except);
    sync_files(files, copy != nullptr && copy->awaits_sync() ? ::fileno(copy->fp_) : -1);
    for (auto& [n, u] : units_) {
        if (n != except) {
            u->unsynced_ = false;
        }
    }
    let_go_of_closed_outputs();
}

bool UnitTable::sync_closed_outputs() {
    if (closed_unsynced_.empty()) {
        return false;
    }
    std::vector<FileToSync> files;
    for (const ClosedOutput& kept : closed_unsynced_) {
        files.push_back({kept.fd, -1, &kept.name, kept.dev, kept.ino});
    }
    sync_files(files);
    let_go_of_closed_outputs();
    return true;
}

void UnitTable::let_go_of_closed_outputs() {
    for (const ClosedOutput& kept : closed_unsynced_) {
        ::close(kept.fd);
    }
    closed_unsynced_.clear();
}

void UnitTable::begin_last_lines(std::span<const int> units) {
    last_lines_.clear();
    for (const int unit : units) {
        if (Unit* u = find(unit); u != nullptr && u->owned_) {
            last_lines_.push_back({unit, u->path(), u->mark()});
        }
    }
}

void UnitTable::take_back_last_lines() {
    for (const LastLine& line : last_lines_) {
        if (Unit* u = find(line.unit); u != nullptr) {
            u->take_back(line.length);
        } else if (line.length >= 0) {
            // Closed already, by a close that failed or by one that went well before a later
            // file failed: cut back by its name. Not checked: the failure that ends the run is
            // named already.
            [[maybe_unused]] const int cut = ::truncate(line.path.c_str(), line.length);
        }
    }
    last_lines_.clear();
}

bool UnitTable::connected(int unit) const {
    return units_.count(unit) != 0;
}

Unit* UnitTable::find(int unit) {
    auto it = units_.find(unit);
    return it == units_.end() ? nullptr : it->second.get();
}

Unit& UnitTable::at(int unit) {
    Unit* u = find(unit);
    if (u == nullptr) {
        at(unit_stderr)
            .write_line("### program error: unit " + std::to_string(unit) +
                        " is not connected to a file");
        stop_plain();
    }
    return *u;
}

void UnitTable::flush_all() {
    for (auto& [n, u] : units_) {
        u->flush();
    }
}

void UnitTable::close_all() {
    close_all_except({});
}

void UnitTable::close_all_except(std::span<const int> kept) {
    std::string failure;
    int failed_unit = -1;
    for (auto it = units_.begin(); it != units_.end();) {
        if (std::ranges::find(kept, it->first) != kept.end()) {
            ++it;
        } else if (it->second->owned_) {
            std::string why = it->second->close_file(false);
            if (failure.empty() && !why.empty()) {
                failure = std::move(why);
                failed_unit = it->first;
            }
            it = units_.erase(it);
        } else {
            it->second->flush();
            ++it;
        }
    }
    // No replacement follows any more: the outputs kept for its sync are let go.
    let_go_of_closed_outputs();
    if (!failure.empty()) {
        write_failed(failure, failed_unit);
    }
}

void UnitTable::reset() {
    ending_ = true;
    close_all();
    last_lines_.clear();
    echo_ = ConsoleEcho{};
    copying_ = false;
    run_log_name_.clear();
    ending_ = false;
    write_failed_ = false;
    run_log_failed_ = false;
    first_failure_.clear();
    disk_ = system_disk_calls();
    unheld_noted_ = false;
}

void UnitTable::write_failed(const std::string& what, int unit) {
    const bool first = !write_failed_;
    write_failed_ = true;
    if (unit >= 0 && unit == echo_.run_log) {
        run_log_failed_ = true;
    }
    if (first) {
        first_failure_ = what;
        // On standard error, kept with the console's lines: a stop copies it into the run log,
        // where the log can still be written.
        units_[unit_stderr]->write_line("### error : " + what);
        units_[unit_stderr]->flush();
    }
    // A failure after one that something went on from ends the program as the first would.
    if (!ending_) {
        throw WriteFailure(what);
    }
}

void UnitTable::set_run_log(int unit) {
    echo_.run_log = unit;
    echo_.held.clear();
    if (Unit* log = unit < 0 ? nullptr : find(unit); log != nullptr) {
        run_log_name_ = log->name();
        if (log->unheld_ != 0) {
            note_unheld(log->name(), std::exchange(log->unheld_, 0),
                        "another run in this folder is not kept out");
        }
    }
}

void UnitTable::copy_console_to_run_log(std::initializer_list<std::string_view> more) {
    Unit* log = echo_.run_log < 0 ? nullptr : find(echo_.run_log);
    if (copying_ || log == nullptr || !log->owned_ || log->form() != Form::formatted ||
        log->action() == Action::read) {
        echo_.held.clear();
        return;
    }
    copying_ = true;
    std::deque<std::string> lines;
    lines.swap(echo_.held);
    for (const std::string& line : lines) {
        log->write_line(line);
    }
    for (const std::string_view line : more) {
        log->write_line(line);
    }
    log->flush();
    copying_ = false;
}

UnitTable& io() {
    static UnitTable table;
    return table;
}

} // namespace ut
