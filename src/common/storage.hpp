// Large storage of a run: how much memory the process can have, and the creation of storage
// with a report in place of a crash when it cannot be had.
#pragma once

#include "common/listout.hpp"

#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace ut {

// Bytes of memory the process can have: the machine's memory and swap, lowered to the limits
// set on the process's address space and data, where there are such limits.
std::uint64_t memory_limit_bytes();

// Creates storage of about `bytes` bytes by calling `allocate`. Storage larger than the memory
// the process can have is refused before anything is allocated: filling it would have the
// system end the run without a word. When it is refused, or the allocation fails, writes
// "### error : allocation failed" and the line "<what> : <bytes> bytes" to the message unit
// and returns false; before them place() writes the line that names what asked for the
// storage (the file, the line and the value that sized it).
template <typename Allocate, typename Place>
bool allocate_storage(int iunmsg, std::string_view what, std::uint64_t bytes, Allocate&& allocate,
                      Place&& place) {
    bool failed = bytes > memory_limit_bytes();
    if (!failed) {
        try {
            allocate();
        } catch (const std::bad_alloc&) {
            failed = true;
        } catch (const std::length_error&) {
            failed = true;
        }
    }
    if (failed) {
        place();
        list_write(iunmsg, "### error : allocation failed");
        list_write(iunmsg, std::string(what) + " :", static_cast<long long>(bytes), "bytes");
    }
    return !failed;
}

// The same without a line before the report.
template <typename Allocate>
bool allocate_storage(int iunmsg, std::string_view what, std::uint64_t bytes, Allocate&& allocate) {
    return allocate_storage(iunmsg, what, bytes, std::forward<Allocate>(allocate), [] {});
}

} // namespace ut
