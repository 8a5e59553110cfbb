// Memory bandwidth of one thread, measured as the triad a(i) = b(i) + s c(i) of the STREAM
// benchmark over three arrays far larger than the caches, the best of several passes. The
// bytes are counted as 32 per element: two 8-byte loads, and the 8-byte store whose cache line
// is read before it is written (write-allocate), as the pressure solver's byte count counts a
// written line that is not read first; the STREAM count of 24 bytes per element follows.
// Prints one line; the benchmark report reads the first "GB/s" figure (32 bytes per element).
// Usage: bench_triad [ELEMENTS [PASSES]]   (defaults 2^24 elements of each array, 10 passes)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

int main(int argc, char** argv) {
    const long n = argc > 1 ? std::atol(argv[1]) : 1L << 24;
    const int passes = argc > 2 ? std::atoi(argv[2]) : 10;
    if (n < 1 || passes < 1) {
        std::fprintf(stderr, "usage: bench_triad [ELEMENTS [PASSES]]\n");
        return 2;
    }
    const auto a = std::make_unique<double[]>(n);
    const auto b = std::make_unique<double[]>(n);
    const auto c = std::make_unique<double[]>(n);
    // Every page touched before the timed passes.
    for (long i = 0; i < n; ++i) {
        a[i] = 0.0;
        b[i] = 1.0;
        c[i] = 2.0;
    }
    const double s = 3.0;
    double best = 1.0e30;
    for (int pass = 0; pass < passes; ++pass) {
        const auto start = std::chrono::steady_clock::now();
        double* const pa = a.get();
        const double* const pb = b.get();
        const double* const pc = c.get();
        for (long i = 0; i < n; ++i) {
            pa[i] = pb[i] + s * pc[i];
        }
        const std::chrono::duration<double> t = std::chrono::steady_clock::now() - start;
        best = std::min(best, t.count());
    }
    // The result is checked, so that no pass can be left out.
    if (a[0] != 7.0 || a[n - 1] != 7.0) {
        std::fprintf(stderr, "bench_triad: wrong result\n");
        return 1;
    }
    const double elements = static_cast<double>(n);
    std::printf("triad: 3 arrays of %ld doubles, best of %d passes %.3f ms: %.2f GB/s counting 32 "
                "bytes per element with write-allocate (%.2f GB/s counting 24, the STREAM count)\n",
                n, passes, best * 1.0e3, 32.0 * elements / best * 1.0e-9,
                24.0 * elements / best * 1.0e-9);
    return 0;
}
