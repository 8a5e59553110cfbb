// The skewed-blocks path of the pressure solver: the sweeps over the blocks, the sum of their
// products, the update of r in the blocks and the set-up of a solve's blocks (see
// iccg_skewed.hpp, which says when the path is taken).
#include "pressure/iccg_skewed.hpp"

#include "parallel/k3d_mpi.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <immintrin.h>

namespace ut::iccg {

namespace {

// The lanes jb, among `cells`, whose cell t - jb at step t lies in 1 .. mx.
UT_VECTOR512 [[gnu::always_inline]] inline __mmask8 lanes_in_lines(int t, int mx, __mmask8 cells) {
    const unsigned started = t >= 8 ? 0xffu : (1u << t) - 1u; // jb <= t - 1
    const unsigned not_ended = t <= mx       ? 0xffu
                               : t - mx >= 8 ? 0u
                                             : 0xffu << (t - mx); // jb >= t - mx
    return static_cast<__mmask8>(started & not_ended & cells);
}

// Forward sweep z = L^-1 r over block blk of plane k. The lanes 0 .. valid - 1 hold cells.
// Every step goes in one vector, the first and last seven steps (where the lines start and
// end one after another) and a part block with lanes left out: a lane that holds no cell at
// that step keeps what its place held. What such a lane reads lies in the block, the one below
// it or the plane below: places of the blocks, all of them finite.
UT_VECTOR512 void skewed_forward_block(const SkewedSweep& w, int k, int blk) {
    const int valid = std::min(8, w.my - 8 * (blk - 1));
    const std::ptrdiff_t base = w.block_base(k, blk);
    const std::ptrdiff_t below = -w.plane_size;
    const std::ptrdiff_t south_block = base - w.block_size; // lane 7 is line 8 (blk - 1)
    double* const z = w.z;
    const __mmask8 cells = static_cast<__mmask8>((1u << valid) - 1u);
    // Steps full_first .. full_last, where every lane of `cells` holds a cell of its line
    // (none when the lines are shorter than eight cells).
    const int full_first = w.mx >= 8 ? 8 : w.mx + 8;
    const int full_last = w.mx >= 8 ? w.mx : w.mx + 7;
    Lane8 west = load8(z + base);
    for (int t = 1; t <= w.mx + 7; ++t) {
        const std::ptrdiff_t c = base + static_cast<std::ptrdiff_t>(t) * 8;
        const bool full = t >= full_first && t <= full_last;
        const __mmask8 lanes = full ? cells : lanes_in_lines(t, w.mx, cells);
        Lane8 south = __builtin_shufflevector(west, west, 0, 0, 1, 2, 3, 4, 5, 6);
        south[0] = z[south_block + (t + 7) * 8 + 7];
        Lane8 sum = load8(w.p4 + c) * load8(z + c + below);
        sum = sum + load8(w.p3 + c) * south;
        sum = sum + load8(w.p2 + c) * west;
        unsigned redo = negative_zero_lanes(sum) & lanes;
        while (redo != 0u) {
            const int jb = __builtin_ctz(redo);
            sum[jb] = w.lower_sum_all(t - jb, 8 * (blk - 1) + jb + 1, k);
            redo &= redo - 1u;
        }
        const Lane8 zc = (load8(w.r + c) - sum) * load8(w.p1 + c);
        // Where every lane holds a cell the old values are not read: the next step would wait
        // for them (a line that memory has not yet delivered).
        west = full && valid == 8 ? zc : _mm512_mask_blend_pd(lanes, load8(z + c), zc);
        store8(z + c, west);
    }
}

// Backward sweep z = U^-1 z over block blk of plane k, storing z(c) r(c) at the cell's place
// in the products (blocks of eight lines, `products` at the block's first place). Every step
// in one vector, as in the forward sweep; the products of the lanes that hold no cell go to
// places that no sum reads.
UT_VECTOR512 void skewed_backward_block(const SkewedSweep& w, int k, int blk, double* products) {
    const int valid = std::min(8, w.my - 8 * (blk - 1));
    const std::ptrdiff_t base = w.block_base(k, blk);
    const std::ptrdiff_t above = w.plane_size;
    const std::ptrdiff_t north_block = base + w.block_size; // lane 0 is line 8 blk + 1
    double* const z = w.z;
    const __mmask8 cells = static_cast<__mmask8>((1u << valid) - 1u);
    const int full_first = w.mx >= 8 ? 8 : w.mx + 8;
    const int full_last = w.mx >= 8 ? w.mx : w.mx + 7;
    const std::ptrdiff_t last_step = base + static_cast<std::ptrdiff_t>(w.mx + 8) * 8;
    Lane8 east = load8(z + last_step);
    Lane8 east_link = load8(w.p2 + last_step);
    for (int t = w.mx + 7; t >= 1; --t) {
        const std::ptrdiff_t c = base + static_cast<std::ptrdiff_t>(t) * 8;
        const bool full = t >= full_first && t <= full_last;
        const __mmask8 lanes = full ? cells : lanes_in_lines(t, w.mx, cells);
        const std::ptrdiff_t north_lane = north_block + (t - 7) * 8;
        Lane8 north = __builtin_shufflevector(east, east, 1, 2, 3, 4, 5, 6, 7, 7);
        north[7] = z[north_lane];
        const Lane8 link_east = load8(w.p3 + c + 8);
        Lane8 north_link = __builtin_shufflevector(link_east, link_east, 1, 2, 3, 4, 5, 6, 7, 7);
        north_link[7] = w.p3[north_lane];
        Lane8 sum = load8(w.p4 + c + above) * load8(z + c + above);
        sum = sum + north_link * north;
        sum = sum + east_link * east;
        unsigned redo = negative_zero_lanes(sum) & lanes;
        while (redo != 0u) {
            const int jb = __builtin_ctz(redo);
            sum[jb] = w.upper_sum_all(t - jb, 8 * (blk - 1) + jb + 1, k);
            redo &= redo - 1u;
        }
        const Lane8 old = load8(z + c);
        const Lane8 zc = old - load8(w.p1 + c) * sum;
        east = _mm512_mask_blend_pd(lanes, old, zc);
        east_link = load8(w.p2 + c);
        store8(z + c, east);
        store8(products + (t - 1) * 8, east * load8(w.r + c));
    }
}

// Calls f(row of cell (0, j, k), place of cell (0, j, k)) for every line of cells, in row
// order; cell (i, j, k) is then row + i, place + 8 i.
template <typename F> void for_each_line(const SkewedSweep& w, F&& f) {
    for (int k = 1; k <= w.mz; ++k) {
        for (int j = 1; j <= w.my; ++j) {
            f(w.row(0, j, k), w.place(0, j, k));
        }
    }
}

// x += alpha p of a SolutionUpdate on a skewed box taken in pieces, the lines of x in row
// order: eight rows (or the rest of a line) at a time, x and p fetched a kilobyte ahead, or
// all that is left by finish. Each row's value is that of the plain loop.
class RowsAlongside {
public:
    RowsAlongside(const SkewedSweep& w, const SolutionUpdate& u) : w_(w), u_(u) {
        k_ = u.x != nullptr ? 1 : w.mz + 1;
        row0_ = w.row(0, 1, 1);
    }
    UT_VECTOR512 [[gnu::always_inline]] void next_eight() {
        if (k_ > w_.mz) {
            return;
        }
        double* const x = u_.x + row0_ + i_;
        const double* const p = u_.p + row0_ + i_;
        __builtin_prefetch(x + ahead, 1);
        __builtin_prefetch(p + ahead);
        if (i_ + 7 <= w_.mx) {
            store8(x, load8(x) + u_.alpha * load8(p));
            i_ += 8;
            if (i_ > w_.mx) {
                next_line();
            }
        } else {
            rest_of_line();
        }
    }
    void finish() {
        while (k_ <= w_.mz) {
            rest_of_line();
        }
    }

private:
    static constexpr int ahead = 128; // rows
    void rest_of_line() {
        for (; i_ <= w_.mx; ++i_) {
            u_.x[row0_ + i_] += u_.alpha * u_.p[row0_ + i_];
        }
        next_line();
    }
    void next_line() {
        i_ = 1;
        if (++j_ > w_.my) {
            j_ = 1;
            ++k_;
        }
        row0_ = w_.row(0, j_, k_);
    }
    const SkewedSweep& w_;
    SolutionUpdate u_;
    int i_ = 1, j_ = 1, k_ = 1;
    int row0_ = 0;
};

// The sum of preconditioned_sum where every cell of the box is a fluid cell: the lists then
// hold, for each hyperplane h, the cells (h - j - k, j, k) with k and then j ascending, and
// the cells of one plane and one block of eight lines sit side by side in the products (one
// cache line), so the sum takes them without the positions' places, each cache line fetched
// a few hyperplanes ahead. The same terms in the same order.
//
// The sum is a chain of dependent additions that leaves memory mostly idle, so x += alpha p
// of the iteration before, when `xu` brings it, is made alongside: eight rows of x with each
// whole block of terms, line after line, the rows left over at the end.
UT_VECTOR512 double skewed_sum(const SkewedSweep& w, const double* products, const ProcessData& pd,
                               const SolutionUpdate& xu) {
    constexpr int ahead = 4; // hyperplanes: the cache line of a block four places below
    const std::ptrdiff_t block_size = w.product_block_size();
    double rho = 0.0;
    RowsAlongside x_rows(w, xu);
    for (int h = w.mx + w.my + w.mz; h >= 3; --h) {
        for (int k = std::max(1, h - w.mx - w.my); k <= std::min(w.mz, h - 2); ++k) {
            // Lines j of the hyperplane in plane k: i = h - j - k in 1 .. mx.
            const int j_first = std::max(1, h - k - w.mx);
            const int j_last = std::min(w.my, h - k - 1);
            const double* const plane =
                products + static_cast<std::ptrdiff_t>(k - 1) * w.blocks * block_size;
            for (int j = j_first; j <= j_last;) {
                const int blk = (j - 1) / 8;
                const int end = std::min(j_last, 8 * blk + 8);
                // Line of the block: i - 1 + jb = h - k - 2 - 8 blk.
                const double* const line =
                    plane + blk * block_size + static_cast<std::ptrdiff_t>(h - k - 2 - 8 * blk) * 8;
                __builtin_prefetch(line - ahead * 8);
                const int jb_first = j - 1 - 8 * blk;
                const int jb_last = end - 1 - 8 * blk;
                if (jb_first == 0 && jb_last == 7) {
                    // A whole block: eight terms, without a loop to leave.
                    add_eight_in_order(rho, line);
                    x_rows.next_eight();
                } else {
                    for (int jb = jb_first; jb <= jb_last; ++jb) {
                        rho += line[jb];
                    }
                }
                j = end + 1;
            }
        }
    }
    x_rows.finish();
    return global_sum(rho, pd);
}

} // namespace

// True where the processor runs the 512-bit vector instructions of the skewed sweeps.
bool have_vector512() {
    static const bool have = __builtin_cpu_supports("avx512f");
    return have;
}

SkewedSweep skewed_sweep(IccgWork::Skewed& sk, const PlanePointers<const double>& a,
                         const Strides& s) {
    const std::ptrdiff_t block_size = static_cast<std::ptrdiff_t>(sk.width) * 8;
    return SkewedSweep{sk.p1.data(),
                       sk.p2.data(),
                       sk.p3.data(),
                       sk.p4.data(),
                       sk.r.data(),
                       sk.z.data(),
                       sk.mx,
                       sk.my,
                       sk.mz,
                       sk.blocks,
                       block_size,
                       (sk.blocks + 2) * block_size,
                       a,
                       s};
}

// Copies the factor's planes 1 to 4 into the skewed blocks, every row of the box.
void copy_planes_to_skewed(const SkewedSweep& w) {
    for (int k = 0; k <= w.mz + 1; ++k) {
        for (int j = 0; j <= w.my + 1; ++j) {
            const int row0 = w.row(0, j, k);
            const std::ptrdiff_t place0 = w.place(0, j, k);
            for (int i = 0; i <= w.mx + 1; ++i) {
                const std::ptrdiff_t c = place0 + 8 * i;
                w.p1[c] = w.a.p1[row0 + i];
                w.p2[c] = w.a.p2[row0 + i];
                w.p3[c] = w.a.p3[row0 + i];
                w.p4[c] = w.a.p4[row0 + i];
            }
        }
    }
}

void finish_solution_update(const SkewedSweep& w, const SolutionUpdate& xu) {
    RowsAlongside(w, xu).finish();
}

double apply_preconditioner_skewed(const SkewedSweep& w, double* products, const double* r_rows,
                                   double* z_rows, const ProcessData& pd,
                                   const SolutionUpdate& xu) {
    if (r_rows != nullptr) {
        for_each_line(w, [&](int row0, std::ptrdiff_t place0) {
            for (int i = 1; i <= w.mx; ++i) {
                w.r[place0 + 8 * i] = r_rows[row0 + i];
            }
        });
    }
    for (int k = 1; k <= w.mz; ++k) {
        for (int blk = 1; blk <= w.blocks; ++blk) {
            skewed_forward_block(w, k, blk);
        }
    }
    const std::ptrdiff_t product_block_size = w.product_block_size();
    for (int k = w.mz; k >= 1; --k) {
        for (int blk = w.blocks; blk >= 1; --blk) {
            double* const block_products =
                products +
                ((k - 1) * static_cast<std::ptrdiff_t>(w.blocks) + blk - 1) * product_block_size;
            skewed_backward_block(w, k, blk, block_products);
        }
    }
    if (z_rows != nullptr) {
        for_each_line(w, [&](int row0, std::ptrdiff_t place0) {
            for (int i = 1; i <= w.mx; ++i) {
                z_rows[row0 + i] = w.z[place0 + 8 * i];
            }
        });
    }
    return skewed_sum(w, products, pd, xu);
}

double update_and_norm_skewed(double alpha, const double* __restrict q, const SkewedSweep& w,
                              double cells, const ProcessData& pd) {
    // The r of a block's first line each sits in a cache line of its own that the last sweep
    // left to memory; the block after is fetched for writing an eighth per line ahead.
    const std::ptrdiff_t lines_per_step = (w.block_size / 8 + 7) / 8;
    double sum = 0.0;
    for (int k = 1; k <= w.mz; ++k) {
        for (int j = 1; j <= w.my; ++j) {
            const int row0 = w.row(0, j, k);
            const int jb = (j - 1) % 8;
            double* const r = w.r + w.place(0, j, k);
            const double* const next = w.r + w.block_base(k, (j - 1) / 8 + 2);
            for (std::ptrdiff_t l = jb * lines_per_step; l < (jb + 1) * lines_per_step; ++l) {
                __builtin_prefetch(next + 8 * l, 1);
            }
            for (int i = 1; i <= w.mx; ++i) {
                const double ri = r[8 * i] - alpha * q[row0 + i];
                r[8 * i] = ri;
                sum += ri * ri;
            }
        }
    }
    return std::sqrt(global_sum(sum, pd) / cells);
}

} // namespace ut::iccg
