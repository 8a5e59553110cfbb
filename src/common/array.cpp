#include "common/array.hpp"

#include "common/stop.hpp"

namespace ut {

void array_bounds_failure(const char* what, int dim, int index, int lo, int hi) {
    std::fprintf(stderr, "### program error: %s: dimension %d, index %d outside %d..%d\n", what,
                 dim, index, lo, hi);
    stop_code(999);
}

} // namespace ut
