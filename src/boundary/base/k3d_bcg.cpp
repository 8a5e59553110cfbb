#include "boundary/base/k3d_bcg.hpp"

#include "common/block_extents.hpp"
#include "common/listout.hpp"
#include "common/stop.hpp"
#include "parallel/k3d_dsr.hpp"

#include <algorithm>

namespace ut {

namespace {

enum class Rule { cell_mirror, face_mirror, periodic };

// How the ghost layers of one direction are filled: the rule, and whether the value changes
// sign across the lower and the upper face.
struct DirFill {
    Rule rule = Rule::cell_mirror;
    bool reverse_lo = false;
    bool reverse_hi = false;
};

// Inclusive index range of the rows of a pass along one of the other two directions.
struct Rows {
    int lo;
    int hi;
};

// Index whose value ghost layer n takes, below the lower face and above the upper face.
int lower_source(Rule rule, int m, int n) {
    switch (rule) {
    case Rule::cell_mirror:
        return n;
    case Rule::face_mirror:
        return n - 1;
    case Rule::periodic:
        break;
    }
    return m + 1 - n;
}

int upper_source(Rule rule, int m, int n) {
    switch (rule) {
    case Rule::cell_mirror:
        return m + 1 - n;
    case Rule::face_mirror:
        return m - n;
    case Rule::periodic:
        break;
    }
    return n;
}

// A symmetric face (own code 2) reverses a component that is odd across it; any other code
// gives the even mirror.
DirFill mirror(Rule rule, bool odd, int code_lo, int code_hi) {
    return {rule, odd && code_lo == 2, odd && code_hi == 2};
}

bool y_periodic(const std::array<int, 6>& bcdom) {
    return bcdom[2] == 1 && bcdom[3] == 1;
}

// dst(0..len-1) = +-src(0..len-1), unit stride; dst may be src itself.
void copy_run(double* dst, const double* src, int len, bool reverse) {
    if (reverse) {
        for (int i = 0; i < len; ++i) {
            dst[i] = -src[i];
        }
    } else if (dst != src) {
        std::copy_n(src, len, dst);
    }
}

// The x ghost layers of component `ld`, taken from component `ls`, on the rows jr x kr.
void pass_x(View<double, 4> q, int ld, int ls, int m, int ng, Rows jr, Rows kr, DirFill f) {
    if (ng < 1) {
        return;
    }
    for (int k = kr.lo; k <= kr.hi; ++k) {
        for (int j = jr.lo; j <= jr.hi; ++j) {
            // Pointers at i = 0; the offsets below stay within 1-ng..m+ng of the row.
            double* d = q.ptr(0, j, k, ld);
            const double* s = q.ptr(0, j, k, ls);
            for (int n = 1; n <= ng; ++n) {
                const double v = s[lower_source(f.rule, m, n)];
                d[1 - n] = f.reverse_lo ? -v : v;
            }
            for (int n = 1; n <= ng; ++n) {
                const double v = s[upper_source(f.rule, m, n)];
                d[m + n] = f.reverse_hi ? -v : v;
            }
        }
    }
}

// The y ghost layers: whole rows over ir, for every k of kr.
void pass_y(View<double, 4> q, int ld, int ls, int m, int ng, Rows ir, Rows kr, DirFill f) {
    if (ng < 1 || ir.hi < ir.lo) {
        return;
    }
    const int len = ir.hi - ir.lo + 1;
    for (int k = kr.lo; k <= kr.hi; ++k) {
        for (int n = 1; n <= ng; ++n) {
            copy_run(q.ptr(ir.lo, 1 - n, k, ld), q.ptr(ir.lo, lower_source(f.rule, m, n), k, ls),
                     len, f.reverse_lo);
        }
        for (int n = 1; n <= ng; ++n) {
            copy_run(q.ptr(ir.lo, m + n, k, ld), q.ptr(ir.lo, upper_source(f.rule, m, n), k, ls),
                     len, f.reverse_hi);
        }
    }
}

// The z ghost layers: whole rows over ir, for every j of jr.
void pass_z(View<double, 4> q, int ld, int ls, int m, int ng, Rows ir, Rows jr, DirFill f) {
    if (ng < 1 || ir.hi < ir.lo) {
        return;
    }
    const int len = ir.hi - ir.lo + 1;
    for (int n = 1; n <= ng; ++n) {
        const int src = lower_source(f.rule, m, n);
        for (int j = jr.lo; j <= jr.hi; ++j) {
            copy_run(q.ptr(ir.lo, j, 1 - n, ld), q.ptr(ir.lo, j, src, ls), len, f.reverse_lo);
        }
    }
    for (int n = 1; n <= ng; ++n) {
        const int src = upper_source(f.rule, m, n);
        for (int j = jr.lo; j <= jr.hi; ++j) {
            copy_run(q.ptr(ir.lo, j, m + n, ld), q.ptr(ir.lo, j, src, ls), len, f.reverse_hi);
        }
    }
}

// Rows of the passes: over the extended grid of the block (all) or its interior (in).
Rows i_all(BlockExtents blk) {
    return {1 - blk.ngx, blk.mx + blk.ngx};
}
Rows j_all(BlockExtents blk) {
    return {1 - blk.ngy, blk.my + blk.ngy};
}
Rows k_all(BlockExtents blk) {
    return {1 - blk.ngz, blk.mz + blk.ngz};
}
Rows j_in(BlockExtents blk) {
    return {1, blk.my};
}
Rows k_in(BlockExtents blk) {
    return {1, blk.mz};
}

// One cell-centred component through the three passes; odd_x, odd_y, odd_z tell whether it
// reverses across a symmetric face normal to x, y, z.
void fill_cell_component(View<double, 4> q, int l, BlockExtents blk, const std::array<int, 6>& bc,
                         bool odd_x, bool odd_y, bool odd_z) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    pass_x(q, l, l, mx, ngx, j_in(blk), k_in(blk), mirror(Rule::cell_mirror, odd_x, bc[0], bc[1]));
    const DirFill fy = y_periodic(bc) ? DirFill{Rule::periodic, false, false}
                                      : mirror(Rule::cell_mirror, odd_y, bc[2], bc[3]);
    pass_y(q, l, l, my, ngy, i_all(blk), k_in(blk), fy);
    pass_z(q, l, l, mz, ngz, i_all(blk), j_all(blk),
           mirror(Rule::cell_mirror, odd_z, bc[4], bc[5]));
}

} // namespace

void k3d_bcg_scalar(BlockExtents blk, int ncomp, View<double, 4> q, const std::array<int, 6>& bcdom,
                    const ProcessData& pd, const k3d_module_indcmm::ExchangeBoxes& indcmm) {
    for (int l = 1; l <= ncomp; ++l) {
        fill_cell_component(q, l, blk, bcdom, false, false, false);
    }
    k3d_dsr_dc2(blk, 0, ncomp, q, pd, indcmm);
}

void k3d_bcg_scalar(BlockExtents blk, View<double, 3> q, const std::array<int, 6>& bcdom,
                    const ProcessData& pd, const k3d_module_indcmm::ExchangeBoxes& indcmm) {
    k3d_bcg_scalar(blk, 1, as_one_component(q), bcdom, pd, indcmm);
}

void k3d_bcg_vec3(BlockExtents blk, View<double, 4> q, const std::array<int, 6>& bcdom,
                  const ProcessData& pd, const k3d_module_indcmm::ExchangeBoxes& indcmm) {
    for (int l = 1; l <= 3; ++l) {
        fill_cell_component(q, l, blk, bcdom, l == 1, l == 2, l == 3);
    }
    k3d_dsr_dc2(blk, 0, 3, q, pd, indcmm);
}

void k3d_bcg_tens9(BlockExtents blk, View<double, 4> q, const std::array<int, 6>& bcdom,
                   const ProcessData& pd, const k3d_module_indcmm::ExchangeBoxes& indcmm) {
    for (int l = 1; l <= 9; ++l) {
        // Component l holds T(a, b) with l = a + 3(b-1); it is odd across a face normal to d
        // when exactly one of a and b equals d.
        const int a = (l - 1) % 3 + 1;
        const int b = (l - 1) / 3 + 1;
        const auto odd = [a, b](int d) { return (a == d) != (b == d); };
        fill_cell_component(q, l, blk, bcdom, odd(1), odd(2), odd(3));
    }
    k3d_dsr_dc2(blk, 0, 9, q, pd, indcmm);
}

void k3d_bc_symprs6(BlockExtents blk, int ncomp, View<double, 4> q, const std::array<int, 6>& bcdom,
                    const ProcessData& pd, const k3d_module_indcmm::ExchangeBoxes& indcmm) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    if (ncomp != 6) {
        list_write(unit_stdout, "### program error -1- (k3d_bc_symprs6)");
        stop_code(999);
    }
    const DirFill even{Rule::cell_mirror, false, false};

    pass_x(q, 1, 2, mx, ngx, j_in(blk), k_in(blk), even);
    pass_x(q, 2, 1, mx, ngx, j_in(blk), k_in(blk), even);

    if (y_periodic(bcdom)) {
        const DirFill copy{Rule::periodic, false, false};
        for (int l = 1; l <= 6; ++l) {
            pass_y(q, l, l, my, ngy, i_all(blk), k_all(blk), copy);
        }
    } else {
        pass_y(q, 3, 4, my, ngy, i_all(blk), k_in(blk), even);
        pass_y(q, 4, 3, my, ngy, i_all(blk), k_in(blk), even);
    }

    pass_z(q, 5, 6, mz, ngz, i_all(blk), j_all(blk), even);
    pass_z(q, 6, 5, mz, ngz, i_all(blk), j_all(blk), even);

    k3d_dsr_dc2(blk, 0, 6, q, pd, indcmm);
}

void k3d_bcg_velstg(BlockExtents blk, int mode, View<double, 3> u, View<double, 3> v,
                    View<double, 3> w, const std::array<int, 6>& bcdom, const ProcessData& pd,
                    const k3d_module_indcmm::ExchangeBoxes& indcmm) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    const View<double, 4> u4 = as_one_component(u);
    const View<double, 4> v4 = as_one_component(v);
    const View<double, 4> w4 = as_one_component(w);
    const bool vector = mode > 0;
    const DirFill even{Rule::cell_mirror, false, false};
    const bool periodic = y_periodic(bcdom);
    // Rows along a field's own direction start at its boundary face 0 (at 1 without ghosts).
    const Rows v_rows_j{ngy > 0 ? 0 : 1, my};
    const Rows w_rows_k{ngz > 0 ? 0 : 1, mz};

    // x pass
    pass_x(u4, 1, 1, mx, ngx, j_in(blk), k_in(blk),
           mirror(Rule::face_mirror, vector, bcdom[0], bcdom[1]));
    pass_x(v4, 1, 1, mx, ngx, v_rows_j, k_in(blk), even);
    pass_x(w4, 1, 1, mx, ngx, j_in(blk), w_rows_k, even);

    // y pass
    const DirFill copy{Rule::periodic, false, false};
    pass_y(u4, 1, 1, my, ngy, i_all(blk), k_in(blk), periodic ? copy : even);
    pass_y(v4, 1, 1, my, ngy, i_all(blk), k_in(blk),
           periodic ? copy : mirror(Rule::face_mirror, vector, bcdom[2], bcdom[3]));
    pass_y(w4, 1, 1, my, ngy, i_all(blk), w_rows_k, periodic ? copy : even);

    // z pass
    pass_z(u4, 1, 1, mz, ngz, i_all(blk), j_all(blk), even);
    pass_z(v4, 1, 1, mz, ngz, i_all(blk), j_all(blk), even);
    pass_z(w4, 1, 1, mz, ngz, i_all(blk), j_all(blk),
           mirror(Rule::face_mirror, vector, bcdom[4], bcdom[5]));

    k3d_dsr_dc2(blk, 1, 1, u4, pd, indcmm);
    k3d_dsr_dc2(blk, 2, 1, v4, pd, indcmm);
    k3d_dsr_dc2(blk, 3, 1, w4, pd, indcmm);
}

} // namespace ut
