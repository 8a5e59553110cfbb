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

class Storage : public uttest::LogFileTest {};

TEST_F(Storage, TheProcessCanHaveSomeMemory) {
    EXPECT_GT(ut::memory_limit_bytes(), std::uint64_t{1} << 20);
}

TEST_F(Storage, StorageThatFitsIsCreated) {
    std::vector<double> v;
    EXPECT_TRUE(ut::allocate_storage(log_unit, "a vector", 8000, [&] { v.assign(1000, 1.0); }));
    EXPECT_EQ(v.size(), 1000u);
    EXPECT_TRUE(log_lines().empty());
}

TEST_F(Storage, StorageBeyondTheMemoryIsRefusedWithoutAnAttempt) {
    bool attempted = false;
    EXPECT_FALSE(
        ut::allocate_storage(log_unit, "field arrays", UINT64_MAX / 2, [&] { attempted = true; }));
    EXPECT_FALSE(attempted);
    EXPECT_EQ(log_lines(), (Lines{" ### error : allocation failed",
                                  " field arrays : 9223372036854775807 bytes"}));
}

TEST_F(Storage, AllocationThatFailsIsReported) {
    EXPECT_FALSE(
        ut::allocate_storage(log_unit, "work storage", 64, [] { throw std::bad_alloc(); }));
    EXPECT_FALSE(ut::allocate_storage(log_unit, "work storage", 64,
                                      [] { throw std::length_error("vector"); }));
    EXPECT_EQ(log_lines(), (Lines{" ### error : allocation failed", " work storage : 64 bytes",
                                  " ### error : allocation failed", " work storage : 64 bytes"}));
}

} // namespace
