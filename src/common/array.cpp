#include "common/array.hpp"

#include "common/stop.hpp"

#include <new>
#include <sys/mman.h>

namespace ut {

void array_bounds_failure(const char* what, int dim, int index, int lo, int hi) {
    std::fprintf(stderr, "### program error: %s: dimension %d, index %d outside %d..%d\n", what,
                 dim, index, lo, hi);
    stop_code(999);
}

namespace detail {

// Large storage is mapped from the system (zero pages, resident only once written); small
// storage comes from the heap. Failure throws std::bad_alloc, as the standard containers do.
void* take_zero_storage(std::size_t bytes) {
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
