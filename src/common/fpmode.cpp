#include "common/fpmode.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace ut {

#if defined(__x86_64__) || defined(__i386__)
namespace {
constexpr unsigned ftz_bit = 0x8000; // MXCSR flush to zero
constexpr unsigned daz_bit = 0x0040; // MXCSR denormals are zero
} // namespace

void set_flush_denormals() {
    _mm_setcsr(_mm_getcsr() | ftz_bit | daz_bit);
}
bool flush_denormals_on() {
    return (_mm_getcsr() & (ftz_bit | daz_bit)) == (ftz_bit | daz_bit);
}
#else
void set_flush_denormals() {}
bool flush_denormals_on() {
    return false;
}
#endif

} // namespace ut
