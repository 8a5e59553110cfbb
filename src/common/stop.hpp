// The ways the program ends. Every one of them flushes and closes every unit first, so that
// nothing written to the run log or an output file is lost. The stops other than the normal
// end also copy into the run log, when the program has named one, the lines the failure wrote
// to standard output and error since the log's last line, their own line included (see
// UnitTable::set_run_log): the log then holds the reason of the end as well as the console.
//
// Once the program has named its run log, the stops other than the normal end first write one
// line on standard error that names it ("see the run log "log" for the reason of the end").
//
//  - stop_code(c): an internal inconsistency or misuse; "STOP c" on standard error, exit
//    status c % 256 (999 gives 231, 9999 gives 15, 900 gives 132), never 0.
//  - stop_plain(): a stop without a code after an error (no free unit, a bad argument);
//    exit status 1.
//  - input_error(...): a fixed text input that cannot be read as expected; one line on
//    standard error naming the file, the line and what was expected; exit status 2.
//  - normal_end(...): the run's last lines (the run log's "%%% normaly terminated", the
//    progress file's end record) are written only once every other file is complete and
//    closed, and the console's line only once they are in their files and those are closed;
//    exit status 0. A write, flush or close that fails on the way, or one that failed earlier
//    in the run, throws WriteFailure, so that the caller's abnormal end follows (see
//    UnitTable::write_failed); whatever is thrown on the way takes back every last line that
//    reached its file: no file says that the run ended normally.
//
// The stops other than the normal end do not throw: a write that fails while they write their
// lines and close the units is remembered, and its first failure named on standard error.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace ut {

[[noreturn]] void stop_code(int code);
[[noreturn]] void stop_plain();
// `last_units`: the files of the last lines, in the order in which they are closed (the run
// log last); `write_last_lines` writes those lines; `console_line`, when not empty, goes to
// standard output at the very end. A last-line file that stays connected after a failure is cut
// back to its length before its line (its next writes follow there: the abnormal end's lines);
// one that its own close has failed to close is cut back by its name and is no longer
// connected (see UnitTable::take_back_last_lines).
[[noreturn]] void normal_end(std::span<const int> last_units,
                             const std::function<void()>& write_last_lines,
                             std::string_view console_line);

// `line` <= 0 leaves the line out of the report.
[[noreturn]] void input_error(std::string_view file, long line, std::string_view what);

// The text of the report input_error writes (without the line end).
std::string input_error_text(std::string_view file, long line, std::string_view what);

} // namespace ut
