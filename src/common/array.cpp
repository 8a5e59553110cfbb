#include "common/array.hpp"

#include "common/stop.hpp"
#include "common/units.hpp"

#include <cstdint>
#include <new>
#include <sys/mman.h>

namespace ut {

void array_bounds_failure(const char* what, int dim, int index, int lo, int hi) {
    io().at(unit_stderr)
        .write_line("### program error: " + std::string(what) + ": dimension " +
                    std::to_string(dim) + ", index " + std::to_string(index) + " outside " +
                    std::to_string(lo) + ".." + std::to_string(hi));
    stop_code(999);
}

namespace detail {

// Large storage is mapped from the system (zero pages, resident only once written); small
// storage comes from the heap. Failure throws std::bad_alloc, as the standard containers do.
void* take_zero_storage(std::size_t bytes) {
    if (bytes >= huge_page_bytes) {
        // Mapped with a huge page of slack so that the storage can start on a huge-page
        // boundary; the slack on either side goes back at once. Huge pages cut the page faults
        // of first writes and the address-translation misses of long sweeps.
        const std::size_t slack = huge_page_bytes;
        void* raw = mmap(nullptr, bytes + slack, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED) {
            throw std::bad_alloc();
        }
        const auto base = reinterpret_cast<std::uintptr_t>(raw);
        const std::uintptr_t start = (base + slack - 1) & ~(std::uintptr_t{slack} - 1);
        const std::uintptr_t end = base + bytes + slack;
        const std::uintptr_t used_end =
            (start + bytes + page_bytes - 1) & ~(std::uintptr_t{page_bytes} - 1);
        if (start > base) {
            munmap(raw, start - base);
        }
        if (end > used_end) {
            munmap(reinterpret_cast<void*>(used_end), end - used_end);
        }
        void* p = reinterpret_cast<void*>(start);
        madvise(p, bytes, MADV_HUGEPAGE);
        return p;
    }
    if (bytes >= mapped_storage_bytes) {
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) {
            throw std::bad_alloc();
        }
        return p;
    }
    void* p = std::calloc(bytes, 1);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

void* take_storage(std::size_t bytes) {
    if (bytes >= mapped_storage_bytes) {
        return take_zero_storage(bytes);
    }
    void* p = std::malloc(bytes);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

void give_back_storage(void* p, std::size_t bytes) {
    if (bytes >= mapped_storage_bytes) {
        munmap(p, bytes);
    } else {
        std::free(p);
    }
}

} // namespace detail

} // namespace ut
