// Reads every record of a record file back with the program's own record reader, on a spare
// unit, for tests that check the files the program writes.
#pragma once

#include "common/records.hpp"
#include "common/units.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace uttest {

inline std::vector<ut::RecordIn> read_record_file(const std::filesystem::path& file,
                                                  int unit = 40) {
    std::string why;
    EXPECT_EQ(
        ut::io().open(
            unit, {file.string(), ut::Form::unformatted, ut::Status::old, ut::Action::read}, why),
        ut::OpenResult::opened)
        << why;
    std::vector<ut::RecordIn> out;
    ut::RecordIn rec;
    while (ut::read_record(unit, rec, why) == 0) {
        out.emplace_back(rec.storage());
    }
    ut::io().close(unit);
    return out;
}

} // namespace uttest
