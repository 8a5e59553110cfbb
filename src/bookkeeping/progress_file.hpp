// The progress file of a run (the flow run's ProgressLog, the surface model's ProgressLog): one
// line a step or an hour, each a stamp of the shape
//   (i4,'/',i2.2,'/',i2.2,', ',i2.2,':',i2.2,':',i2.2,', ',i10,', ',i10)
// ("2026/03/05, 07:04:09,         12,       5000": date, time and two numbers). A run empties or
// rewrites the file at its start: it may do so only to a file that is proven to be a progress
// file, so that a list that names another file there (a list of the other program, a link to a
// dump) never costs that file its contents.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ut {

// The characters of a stamp line without its line end.
constexpr std::size_t progress_stamp_length = 44;

// Whether `head`, the first bytes of a file (at most progress_stamp_length + 1 of them), are those
// of a progress file: nothing (an empty file), a whole stamp line followed by its line end, or
// the start of one (a run ended in its first write). A field whose number does not fit its edit
// is all '*', as the edit writes it; a number may be negative.
bool starts_as_progress_file(std::string_view head);

// What the refusal of a file that is not proven to be a progress file says after the text that
// names the file.
constexpr std::string_view not_a_progress_file =
    " is not a progress file : a run empties only its own progress file";

// Whether the file `name` may be taken for a progress file: it does not exist, it is not a
// regular file (a device such as /dev/null, a pipe: its open decides what becomes of it), or its
// first bytes are those of a progress file (starts_as_progress_file). A regular file that cannot
// be read is not proven to be one. Reads no more than the first line's length and its line end,
// and never waits on the file.
bool is_progress_file(const std::string& name);

} // namespace ut
