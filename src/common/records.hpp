// Record files: each record is framed by its byte count as a 4-byte little-endian integer
// before and after it; integers are 4 bytes and reals 8 bytes unless a layout says otherwise.
// RecordOut assembles one record and RecordIn takes one apart, both little-endian whatever
// the machine; Unit::write_record and Unit::read_record move them to and from the file.
#pragma once

#include "common/units.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ut {

class RecordOut {
public:
    RecordOut& i4(std::int32_t v);
    RecordOut& r8(double v);
    RecordOut& r4(float v);
    RecordOut& i4(std::span<const std::int32_t> v);
    RecordOut& r8(std::span<const double> v);
    RecordOut& r4(std::span<const float> v);
    // A text of exactly `len` bytes: cut, or padded with blanks.
    RecordOut& text(std::string_view s, std::size_t len);

    std::span<const std::byte> bytes() const { return buf_; }
    std::size_t size() const { return buf_.size(); }
    void clear() { buf_.clear(); }
    // Writes the record to a record-file unit.
    void write_to(int unit) const;

private:
    void put(const void* p, std::size_t n);
    std::vector<std::byte> buf_;
};

class RecordIn {
public:
    RecordIn() = default;
    explicit RecordIn(std::vector<std::byte> data) : buf_(std::move(data)) {}

    // Each returns false, leaving the value unchanged, when the record has too few bytes left.
    bool i4(std::int32_t& v);
    bool r8(double& v);
    bool r4(float& v);
    bool i4(std::span<std::int32_t> v);
    bool r8(std::span<double> v);
    bool r4(std::span<float> v);
    bool text(std::string& s, std::size_t len);

    // The 8-byte reals of the record from byte `offset` to its end: the number (from 1) of the
    // first for which refused(value) holds, with its value in `value`; 0 when there is none.
    template <typename Refused>
    std::size_t find_r8(Refused refused, double& value, std::size_t offset = 0) const;

    std::size_t size() const { return buf_.size(); }
    std::size_t remaining() const { return buf_.size() - pos_; }
    std::vector<std::byte>& storage() { return buf_; }
    void reset() { pos_ = 0; }

private:
    bool take(void* p, std::size_t n);
    std::vector<std::byte> buf_;
    std::size_t pos_ = 0;
};

template <typename Refused>
std::size_t RecordIn::find_r8(Refused refused, double& value, std::size_t offset) const {
    const std::size_t n = offset < buf_.size() ? (buf_.size() - offset) / 8 : 0;
    for (std::size_t m = 0; m < n; ++m) {
        double v = 0.0;
        std::memcpy(&v, buf_.data() + offset + 8 * m, 8);
        if (refused(v)) {
            value = v;
            return m + 1;
        }
    }
    return 0;
}

// Reads the next record of a unit. Returns 0 and fills `rec`; -1 at the end of the file;
// 1 when the record is damaged (its markers disagree or run past the end of the file) or,
// when `expected` is not negative, its length differs from `expected` bytes. `why` explains.
int read_record(int unit, RecordIn& rec, std::string& why, long long expected = -1);

} // namespace ut
