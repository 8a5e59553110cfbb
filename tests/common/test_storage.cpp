// Large storage: refused before it is allocated when the process cannot have that much memory,
// reported when the allocation fails.
#include "common/storage.hpp"

#include "support/log_fixture.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// `LogFileTest` supplies `log_unit` and `log_lines`, so each test reads back just what its
// allocations logged.
class Storage : public uttest::LogFileTest {};

TEST_F(Storage, TheProcessCanHaveSomeMemory) {
    // Only checks that the limit exceeds 1 MiB (2^20 bytes).
    EXPECT_GT(ut::memory_limit_bytes(), std::uint64_t{1} << 20);
}

TEST_F(Storage, StorageThatFitsIsCreated) {
    std::vector<double> v;
    // 1000 doubles of 8 bytes match the 8000 bytes declared; a success logs nothing.
    EXPECT_TRUE(ut::allocate_storage(log_unit, "a vector", 8000, [&] { v.assign(1000, 1.0); }));
    EXPECT_EQ(v.size(), 1000u);
    EXPECT_TRUE(log_lines().empty());
}

TEST_F(Storage, StorageBeyondTheMemoryIsRefusedWithoutAnAttempt) {
    bool attempted = false;
    // UINT64_MAX / 2 is 9223372036854775807, which the report prints; the callback is never run
    // because the size check refuses first.
    EXPECT_FALSE(
        ut::allocate_storage(log_unit, "field arrays", UINT64_MAX / 2, [&] { attempted = true; }));
    EXPECT_FALSE(attempted);
    EXPECT_EQ(log_lines(), (Lines{" ### error : allocation failed",
                                  " field arrays : 9223372036854775807 bytes"}));
}

TEST_F(Storage, AllocationThatFailsIsReported) {
    // Both `std::bad_alloc` and `std::length_error` from the callback give false and the same
    // two-line report.
    EXPECT_FALSE(
        ut::allocate_storage(log_unit, "work storage", 64, [] { throw std::bad_alloc(); }));
    EXPECT_FALSE(ut::allocate_storage(log_unit, "work storage", 64,
                                      [] { throw std::length_error("vector"); }));
    EXPECT_EQ(log_lines(), (Lines{" ### error : allocation failed", " work storage : 64 bytes",
                                  " ### error : allocation failed", " work storage : 64 bytes"}));
}

// What asked for storage that is refused or fails is placed first, by the caller's line;
// storage that is created writes nothing.
TEST_F(Storage, RefusalIsPlacedByTheCallersLineBeforeTheReport) {
    // The list-directed write puts a blank before the text and before the 7, as the expected lines
    // show.
    const auto place = [] { ut::list_write(log_unit, "file \"cntl.dat\" line 3: NFC =", 7); };
    EXPECT_FALSE(ut::allocate_storage(
        log_unit, "faces", UINT64_MAX / 2, [] {}, place));
    EXPECT_FALSE(ut::allocate_storage(
        log_unit, "faces", 64, [] { throw std::bad_alloc(); }, place));
    // On success `place` is not called, so this call adds no lines to the log.
    EXPECT_TRUE(ut::allocate_storage(
        log_unit, "faces", 64, [] {}, place));
    EXPECT_EQ(log_lines(),
              (Lines{" file \"cntl.dat\" line 3: NFC = 7", " ### error : allocation failed",
                     " faces : 9223372036854775807 bytes", " file \"cntl.dat\" line 3: NFC = 7",
                     " ### error : allocation failed", " faces : 64 bytes"}));
}

} // namespace
