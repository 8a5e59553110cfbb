/*
 * RecordOut appends each value's raw bytes to its buffer in call order, and write_to hands the
 * whole buffer to a unit as one record. RecordIn copies bytes out from a position that moves only
 * when the record holds enough of them. read_record sets that position back to the start before
 * filling the storage from the unit.
 */
#include "common/records.hpp"

#include <bit>
#include <cstring>

namespace ut {

// put and take copy bytes in the machine's own order, so the files come out little-endian only on
// such a machine; on any other machine the build stops here.
static_assert(std::endian::native == std::endian::little,
              "record files are written little-endian; this build assumes a little-endian machine");

void RecordOut::put(const void* p, std::size_t n) {
    const auto* b = static_cast<const std::byte*>(p);
    buf_.insert(buf_.end(), b, b + n);
}

RecordOut& RecordOut::i4(std::int32_t v) {
    put(&v, 4);
    return *this;
}
RecordOut& RecordOut::r8(double v) {
    put(&v, 8);
    return *this;
}
RecordOut& RecordOut::r4(float v) {
    put(&v, 4);
    return *this;
}
RecordOut& RecordOut::i4(std::span<const std::int32_t> v) {
    put(v.data(), v.size_bytes());
    return *this;
}
RecordOut& RecordOut::r8(std::span<const double> v) {
    put(v.data(), v.size_bytes());
    return *this;
}
RecordOut& RecordOut::r4(std::span<const float> v) {
    put(v.data(), v.size_bytes());
    return *this;
}
// With len 4, "ab" becomes "ab  " and "abcdef" becomes "abcd".
RecordOut& RecordOut::text(std::string_view s, std::size_t len) {
    std::string t(s.substr(0, std::min(s.size(), len)));
    t.resize(len, ' ');
    put(t.data(), len);
    return *this;
}

void RecordOut::write_to(int unit) const {
    io().at(unit).write_record(buf_);
}

// A short record copies nothing and leaves pos_ as it was; the n > 0 test keeps memcpy away from
// an empty buffer's data pointer, which may be null.
bool RecordIn::take(void* p, std::size_t n) {
    if (remaining() < n) {
        return false;
    }
    if (n > 0) {
        std::memcpy(p, buf_.data() + pos_, n);
    }
    pos_ += n;
    return true;
}

bool RecordIn::i4(std::int32_t& v) {
    return take(&v, 4);
}
bool RecordIn::r8(double& v) {
    return take(&v, 8);
}
bool RecordIn::r4(float& v) {
    return take(&v, 4);
}
// All or nothing: a span of 3 ints needs 12 bytes left, or none of them is filled.
bool RecordIn::i4(std::span<std::int32_t> v) {
    return take(v.data(), v.size_bytes());
}
bool RecordIn::r8(std::span<double> v) {
    return take(v.data(), v.size_bytes());
}
bool RecordIn::r4(std::span<float> v) {
    return take(v.data(), v.size_bytes());
}
bool RecordIn::text(std::string& s, std::size_t len) {
    if (remaining() < len) {
        return false;
    }
    s.assign(reinterpret_cast<const char*>(buf_.data() + pos_), len);
    pos_ += len;
    return true;
}

int read_record(int unit, RecordIn& rec, std::string& why, long long expected) {
    rec.reset();
    switch (io().at(unit).read_record(rec.storage(), why)) {
    case RecordRead::end_of_file:
        why = "end of file";
        return -1;
    case RecordRead::bad_marker:
        return 1;
    case RecordRead::ok:
        break;
    }
    // A bad marker keeps the unit's own reason in why; a 12-byte record where 16 bytes are
    // expected gives 1.
    if (expected >= 0 && static_cast<long long>(rec.size()) != expected) {
        why = "record of " + std::to_string(rec.size()) + " bytes where " +
              std::to_string(expected) + " were expected";
        return 1;
    }
    return 0;
}

} // namespace ut
