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
//  - normal_end(): flushes every unit first; a write that fails there throws WriteFailure, so
//    that the caller's abnormal end follows (see UnitTable::write_failed); then exit status 0,
//    or 231 when a close failed after that (its line is on standard error).
//
// The stops other than the normal end do not throw: a write that fails while they write their
// lines and close the units is remembered, and its first failure named on standard error.
#pragma once

#include <string>
#include <string_view>

namespace ut {

[[noreturn]] void stop_code(int code);
[[noreturn]] void stop_plain();
[[noreturn]] void normal_end();

// `line` <= 0 leaves the line out of the report.
[[noreturn]] void input_error(std::string_view file, long line, std::string_view what);

// The text of the report input_error writes (without the line end).
std::string input_error_text(std::string_view file, long line, std::string_view what);

} // namespace ut
