/*
 * Adds the relaxation terms of the hourly unsteady mode to the right-hand sides of the
 * temperature, species, k-epsilon and momentum equations. unst_alloc_tmprl copies the current
 * fields into a TmprlState, sizing it on its first call. The three term routines only read that
 * state. Each returns at once when the mode is off or nothing has been stored. Otherwise it adds a
 * weight over the step times (stored value minus current value) on every cell of the extended
 * grid.
 */
#include "transport/kpc_unsteady_terms.hpp"

#include "common/block_extents.hpp"
#include "common/listout.hpp"
#include "common/stop.hpp"
#include "common/units.hpp"

#include <algorithm>
#include <array>

namespace ut::kkk_module_unstdy {

namespace {

// No reference state stored yet: there is nothing to relax towards, so the terms add nothing
// (rather than reading arrays that do not exist).
bool no_state(const TmprlState& state) {
    return state.t_tmprl.size() == 0;
}

// Width-weighted face density of the face between cells a (width wa) and b (width wb).
double face_density(double wa, double ra, double wb, double rb) {
    // Gives the width-weighted sum, not the mean. Only ratios of two such sums are used, so the
    // missing division by wa + wb cancels. Example: widths 1 and 2 with previous densities 1.0 and
    // 1.3 give 3.6 on top; current densities 1.0 and 1.0 give 3.0 below; the ratio is 1.2, the
    // same as with the means.
    return wa * ra + wb * rb;
}

} // namespace

void unst_alloc_tmprl(int lunstdy, BlockExtents blk, int ns, View<const double, 3> t,
                      View<const double, 4> ys, View<const double, 3> ru, View<const double, 3> rv,
                      View<const double, 3> rw, View<const double, 4> ak, TmprlState& state) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    // With the mode off nothing is allocated, so the state stays empty.
    if (lunstdy < 1) {
        return;
    }
    // Sizing happens only once. Every later call with the mode on overwrites the stored values and
    // so moves the reference state to the current fields. max(ns, 0) keeps the species extent
    // non-negative; the copy loop below then skips all components.
    if (state.t_tmprl.size() == 0) {
        state.t_tmprl.resize(blk.extended_box(), 0.0);
        state.ys_tmprl.resize(blk.extended_box(std::max(ns, 0)), 0.0);
        state.ak_tmprl.resize(blk.extended_box(2), 0.0);
        state.ruvw_tmprl.resize(blk.extended_box(3), 0.0);
    }
    for (int k = 1 - ngz; k <= mz + ngz; ++k) {
        for (int j = 1 - ngy; j <= my + ngy; ++j) {
            for (int i = 1 - ngx; i <= mx + ngx; ++i) {
                state.t_tmprl(i, j, k) = t(i, j, k);
                for (int l = 1; l <= ns; ++l) {
                    state.ys_tmprl(i, j, k, l) = ys(i, j, k, l);
                }
                state.ak_tmprl(i, j, k, 1) = ak(i, j, k, 1);
                state.ak_tmprl(i, j, k, 2) = ak(i, j, k, 2);
                state.ruvw_tmprl(i, j, k, 1) = ru(i, j, k);
                state.ruvw_tmprl(i, j, k, 2) = rv(i, j, k);
                state.ruvw_tmprl(i, j, k, 3) = rw(i, j, k);
            }
        }
    }
}

void unst_set_tmprlq(int lunstdy, const TmprlState& state, int code, BlockExtents blk, double step,
                     View<const double, 3> gmc, View<const double, 4> r,
                     View<const double, 3> factor, View<const double, 3> t, View<double, 3> rhs) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    if (lunstdy < 1) {
        return;
    }
    // The code is checked only after the mode test, so with the mode off any code returns quietly.
    if (code != unst_code_temperature) {
        list_write(unit_stdout, "### program error -1-", "(kkk_module_unstdy)",
                   "(unst_set_tmprlq)");
        stop_plain();
    }
    if (no_state(state)) {
        return;
    }
    const double rstep = 1.0 / step;
    for (int k = 1 - ngz; k <= mz + ngz; ++k) {
        for (int j = 1 - ngy; j <= my + ngy; ++j) {
            for (int i = 1 - ngx; i <= mx + ngx; ++i) {
                // Example: gmc 0.5, previous density 1.2 and step 60 give w = 0.01. With t_tmprl
                // 20, factor 1 and t 21, rhs gets -0.01.
                const double w = gmc(i, j, k) * r(i, j, k, 2) * rstep;
                rhs(i, j, k) += w * (state.t_tmprl(i, j, k) * factor(i, j, k) - t(i, j, k));
            }
        }
    }
}

void unst_set_tmprls(int lunstdy, const TmprlState& state, int code, BlockExtents blk, int n,
                     double step, View<const double, 3> gmc, View<const double, 4> r,
                     View<const double, 4> s, View<double, 4> rhs) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    if (lunstdy < 1 || n < 1) {
        return;
    }
    if (code != unst_code_species && code != unst_code_keps) {
        list_write(unit_stdout, "### program error -1-", "(kkk_module_unstdy)",
                   "(unst_set_tmprls)");
        stop_plain();
    }
    if (no_state(state)) {
        return;
    }
    // Component l of s is compared with component l of the chosen set: species against ys_tmprl,
    // and k (1) or epsilon (2) against ak_tmprl.
    const Array<double, 4>& stored = code == unst_code_species ? state.ys_tmprl : state.ak_tmprl;
    const double rstep = 1.0 / step;
    for (int l = 1; l <= n; ++l) {
        for (int k = 1 - ngz; k <= mz + ngz; ++k) {
            for (int j = 1 - ngy; j <= my + ngy; ++j) {
                for (int i = 1 - ngx; i <= mx + ngx; ++i) {
                    const double w = gmc(i, j, k) * r(i, j, k, 2) * rstep;
                    rhs(i, j, k, l) += w * (stored(i, j, k, l) - s(i, j, k, l));
                }
            }
        }
    }
}

void unst_set_tmprlv(int lunstdy, const TmprlState& state, BlockExtents blk, double step,
                     View<const double, 2> xgrd, View<const double, 2> ygrd,
                     View<const double, 2> zgrd, View<const double, 4> gm, View<const double, 4> r,
                     View<const double, 3> ru, View<const double, 3> rv, View<const double, 3> rw,
                     View<double, 4> rhs) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    if (lunstdy < 1) {
        return;
    }
    if (no_state(state)) {
        return;
    }
    // Each shift is 0 in a direction without ghost layers. The face box then starts at 1 and the
    // neighbour index equals the cell itself. The rescaling reduces to that cell's previous
    // density over its current density.
    const int sx = std::min(1, ngx);
    const int sy = std::min(1, ngy);
    const int sz = std::min(1, ngz);
    const double rstep = 1.0 / step;
    for (int k = 1 - ngz; k <= mz + ngz; ++k) {
        for (int j = 1 - ngy; j <= my + ngy; ++j) {
            for (int i = 1 - ngx; i <= mx + ngx; ++i) {
                // Current momenta rescaled to the previous density inside the face box, 0
                // outside it.
                std::array<double, 3> m{0.0, 0.0, 0.0};
                // Faces 1-s through m in each direction. The neighbour index i + sx reaches at
                // most mx + 1, which is inside the ghost layers when ngx >= 1.
                const bool in_face_box =
                    i >= 1 - sx && i <= mx && j >= 1 - sy && j <= my && k >= 1 - sz && k <= mz;
                if (in_face_box) {
                    m[0] = ru(i, j, k) *
                           face_density(xgrd(i + sx, 3), r(i + sx, j, k, 2), xgrd(i, 3),
                                        r(i, j, k, 2)) /
                           face_density(xgrd(i + sx, 3), r(i + sx, j, k, 1), xgrd(i, 3),
                                        r(i, j, k, 1));
                    m[1] = rv(i, j, k) *
                           face_density(ygrd(j + sy, 3), r(i, j + sy, k, 2), ygrd(j, 3),
                                        r(i, j, k, 2)) /
                           face_density(ygrd(j + sy, 3), r(i, j + sy, k, 1), ygrd(j, 3),
                                        r(i, j, k, 1));
                    m[2] = rw(i, j, k) *
                           face_density(zgrd(k + sz, 3), r(i, j, k + sz, 2), zgrd(k, 3),
                                        r(i, j, k, 2)) /
                           face_density(zgrd(k + sz, 3), r(i, j, k + sz, 1), zgrd(k, 3),
                                        r(i, j, k, 1));
                }
                // Outside the face box m stays 0, so there the whole stored momentum, times gm /
                // step, enters the right-hand side.
                for (int l = 1; l <= 3; ++l) {
                    rhs(i, j, k, l) +=
                        gm(i, j, k, l) * rstep * (state.ruvw_tmprl(i, j, k, l) - m[l - 1]);
                }
            }
        }
    }
}

} // namespace ut::kkk_module_unstdy
