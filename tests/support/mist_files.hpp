// Readers of the water mist's record files in the tests: the mist restart file (a header of
// step, time and count, then one record per parcel) and the field output written as a record
// file (per output a header of step, time and cells, then one record per cell).
#pragma once

#include "support/restart_dump.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

namespace uttest {

struct MistParcelRecord {
    double x, y, z, u, v, w, rad, tmp, no_drops;
    std::int32_t i, j, k, status;
};

struct MistRestartFile {
    std::int32_t step = 0;
    double time = 0.0;
    std::int32_t n = 0;
    std::vector<MistParcelRecord> parcels;
    std::vector<std::vector<char>> records; // as read, the header first
};

inline MistRestartFile read_mist_restart(const std::filesystem::path& file) {
    MistRestartFile m;
    m.records = read_records(file.string());
    EXPECT_FALSE(m.records.empty());
    if (m.records.empty()) {
        return m;
    }
    EXPECT_EQ(m.records[0].size(), 16u);
    std::memcpy(&m.step, m.records[0].data(), 4);
    std::memcpy(&m.time, m.records[0].data() + 4, 8);
    std::memcpy(&m.n, m.records[0].data() + 12, 4);
    for (std::size_t r = 1; r < m.records.size(); ++r) {
        EXPECT_EQ(m.records[r].size(), 88u);
        double d[9] = {};
        std::int32_t n[4] = {};
        std::memcpy(d, m.records[r].data(), sizeof d);
        std::memcpy(n, m.records[r].data() + sizeof d, sizeof n);
        m.parcels.push_back(
            {d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7], d[8], n[0], n[1], n[2], n[3]});
    }
    return m;
}

struct MistFieldHeader {
    std::int32_t step = 0;
    float time = 0.0f;
    std::int32_t cells = 0;
    friend bool operator==(const MistFieldHeader&, const MistFieldHeader&) = default;
};

struct MistFieldCell {
    std::int32_t i = 0, j = 0, k = 0;
    float n = 0.0f, v = 0.0f, t = 0.0f;
};

inline MistFieldHeader mist_field_header(const std::vector<char>& rec) {
    MistFieldHeader h;
    EXPECT_EQ(rec.size(), 12u);
    if (rec.size() == 12u) {
        std::memcpy(&h.step, rec.data(), 4);
        std::memcpy(&h.time, rec.data() + 4, 4);
        std::memcpy(&h.cells, rec.data() + 8, 4);
    }
    return h;
}

inline MistFieldCell mist_field_cell(const std::vector<char>& rec) {
    MistFieldCell c;
    EXPECT_EQ(rec.size(), 24u);
    if (rec.size() == 24u) {
        std::int32_t ijk[3] = {};
        float values[3] = {};
        std::memcpy(ijk, rec.data(), sizeof ijk);
        std::memcpy(values, rec.data() + sizeof ijk, sizeof values);
        c = {ijk[0], ijk[1], ijk[2], values[0], values[1], values[2]};
    }
    return c;
}

} // namespace uttest
