/*
 * Takes the machine's RAM plus swap from sysinfo, scaled by its memory unit, then lowers it to any
 * finite current limit on address space or data; with neither source the result stays UINT64_MAX.
 */
#include "common/storage.hpp"

#include <algorithm>
#include <sys/resource.h>
#include <sys/sysinfo.h>

namespace ut {

std::uint64_t memory_limit_bytes() {
    std::uint64_t limit = UINT64_MAX;
    struct sysinfo si {};
    if (sysinfo(&si) == 0) {
        const std::uint64_t unit = si.mem_unit > 0 ? si.mem_unit : 1;
        limit = (static_cast<std::uint64_t>(si.totalram) + si.totalswap) * unit;
    }
    for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        struct rlimit rl {};
        if (getrlimit(resource, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) {
            limit = std::min<std::uint64_t>(limit, rl.rlim_cur);
        }
    }
    return limit;
}

} // namespace ut
