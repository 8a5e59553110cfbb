#include "bookkeeping/k3d_module_resid.hpp"

#include "common/block_extents.hpp"
#include "common/edit_format.hpp"
#include "common/listout.hpp"
#include "common/messages.hpp"
#include "common/stop.hpp"
#include "common/units.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

namespace ut::k3d_module_resid {

namespace {

bool finite(double v) {
    return std::fabs(v) <= std::numeric_limits<double>::max();
}

// The equations by their index, as a failing check names them.
const char* const equation_names[neq] = {"continuity", "temperature", "species",
                                         "momentum",   "k",           "epsilon"};

// The sum and the largest value over the fluid cells of the squared residual of a cell, the
// sum of the squares of its `ncomp` components each multiplied by `factor` first, taken cell by
// cell in the order of the sum and the maximum. A factor of 1 gives the plain values exactly.
struct Squares {
    double sum = 0.0;
    double big = 0.0;
};
Squares squared_residuals(BlockExtents blk, int ncomp, View<const int, 3> iobs,
                          View<const double, 4> res, double factor) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    Squares sq;
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                if (iobs(i, j, k) < 1) {
                    continue;
                }
                double w = 0.0;
                for (int c = 1; c <= ncomp; ++c) {
                    const double r = res(i, j, k, c) * factor;
                    w += r * r;
                }
                sq.sum += w;
                sq.big = std::max(sq.big, w);
            }
        }
    }
    return sq;
}

// The residual of equation `ieq` in scaled form, for a plain sum of squares `sum` that is not
// finite. A component that is not a number leaves nothing to scale: all three values are not a
// number. An infinite component gives infinite norms. Otherwise every component is multiplied by
// 1/s, s the largest |component| of a fluid cell, before it is squared, so that no square exceeds
// `ncomp` and the sums stay finite: rsdssq is the scaled sum and rsdnrm = s * sqrt(largest
// scaled squared residual of a cell).
void scale_residual(ResidData& rd, BlockExtents blk, int ncomp, int ieq, View<const int, 3> iobs,
                    View<const double, 4> res, double sum) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    constexpr double inf = std::numeric_limits<double>::infinity();
    if (std::isnan(sum)) {
        rd.rsdscl[ieq] = sum;
        rd.rsdssq[ieq] = sum;
        rd.rsdnrm[ieq] = sum;
        return;
    }
    double scale = 0.0;
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                if (iobs(i, j, k) < 1) {
                    continue;
                }
                for (int c = 1; c <= ncomp; ++c) {
                    scale = std::max(scale, std::fabs(res(i, j, k, c)));
                }
            }
        }
    }
    if (!finite(scale)) {
        rd.rsdscl[ieq] = inf;
        rd.rsdssq[ieq] = 1.0;
        rd.rsdnrm[ieq] = inf;
        return;
    }
    const Squares sq = squared_residuals(blk, ncomp, iobs, res, 1.0 / scale);
    rd.rsdscl[ieq] = scale;
    rd.rsdssq[ieq] = sq.sum;
    rd.rsdnrm[ieq] = scale * std::sqrt(sq.big);
}

// Forms the printed values of one residual line in `a` (the sums or the maxima of the
// squared residuals) and writes the line on `iun`. An equation whose flag in `lset` is false
// was not computed since the last line of the same kind and shows that line's value again
// (0 before its first computation); `a` then holds exactly what was printed. Where the plain
// sum or maximum over all processes is finite the line shows its root as it always has; where
// it overflows, the norm comes from the scaled residuals: the mean from the largest scale of
// the processes and their scaled sums brought to that scale, the maximum from the largest
// root of the processes.
void write_resid_line(std::array<double, neq>& a, const std::array<bool, neq>& lset, bool mean,
                      const ResidData& rd, int iun, int iter, const ProcessData& pd) {
    const std::array<double, neq> kept = a;
    if (mean) {
        k3d_m_sumr(pd, std::span<double>(a));
        std::array<double, neq> scale = rd.rsdscl;
        k3d_m_maxr(pd, std::span<double>(scale));
        std::array<double, neq> ssq{};
        for (int e = 0; e < neq; ++e) {
            // The scale of this process relative to the largest one; equal scales (infinite
            // ones included) keep the sum as it is.
            const double ratio =
                rd.rsdscl[e] == scale[e] ? 1.0 : (scale[e] > 0.0 ? rd.rsdscl[e] / scale[e] : 0.0);
            ssq[e] = rd.rsdssq[e] * ratio * ratio;
        }
        k3d_m_sumr(pd, std::span<double>(ssq));
        // Every contribution comes from a fluid cell, so without fluid cells the sums are 0;
        // the divisor of at least 1 keeps that 0 instead of printing 0/0.
        const double ncell = std::max(rd.ncellf, 1.0);
        for (int e = 0; e < neq; ++e) {
            a[e] = finite(a[e]) ? std::sqrt(a[e] / ncell) : scale[e] * std::sqrt(ssq[e] / ncell);
        }
    } else {
        k3d_m_maxr(pd, std::span<double>(a));
        std::array<double, neq> nrm = rd.rsdnrm;
        k3d_m_maxr(pd, std::span<double>(nrm));
        for (int e = 0; e < neq; ++e) {
            a[e] = finite(a[e]) ? std::sqrt(a[e]) : nrm[e];
        }
    }
    for (int e = 0; e < neq; ++e) {
        if (!lset[e]) {
            a[e] = kept[e];
        }
    }
    write_text(iun, format_line("(a,i10,1p,6e16.8)", {mean ? "resid(mean)=" : "resid(max.)=", iter,
                                                      a[0], a[1], a[2], a[3], a[4], a[5]}));
}

} // namespace

void clresid(ResidData& rd, BlockExtents blk, int ncomp, int ieq, View<const int, 3> iobs,
             View<const double, 4> res) {
    // A component count beyond the field would read past its end.
    if (ieq < 0 || ieq >= neq || ncomp < 1 || res.lbound(3) > 1 || ncomp > res.ubound(3)) {
        list_write(unit_stdout, "### program error -1- ", "(k3d_module_resid)(clresid)");
        stop_code(999);
    }
    const auto [sum, big] = squared_residuals(blk, ncomp, iobs, res, 1.0);
    // A residual that is not a number makes both norms not a number (the maximum would pass
    // over it).
    rd.rsdsum[ieq] = sum;
    rd.rsdmax[ieq] = std::isnan(sum) ? sum : big;
    if (finite(sum)) {
        rd.rsdscl[ieq] = std::sqrt(sum);
        rd.rsdssq[ieq] = sum > 0.0 ? 1.0 : 0.0;
        rd.rsdnrm[ieq] = std::sqrt(big);
    } else {
        scale_residual(rd, blk, ncomp, ieq, iobs, res, sum);
    }
    rd.lsetsum[ieq] = true;
    rd.lsetmax[ieq] = true;
}

void clresid(ResidData& rd, BlockExtents blk, int ncomp, int ieq, View<const int, 3> iobs,
             View<const double, 3> res) {
    clresid(rd, blk, ncomp, ieq, iobs, as_one_component(res));
}

void resid_count_cells(ResidData& rd, int iun, BlockExtents blk, View<const int, 3> iobs,
                       const ProcessData& pd) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    long long nf = 0;
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                if (iobs(i, j, k) >= 1) {
                    ++nf;
                }
            }
        }
    }
    std::array<double, 2> counts{static_cast<double>(nf), static_cast<double>(mx) *
                                                              static_cast<double>(my) *
                                                              static_cast<double>(mz)};
    k3d_m_sumr(pd, std::span<double>(counts));
    rd.ncellf = counts[0];
    rd.ncellt = counts[1];
    list_write(iun, "no. of total cells=", rd.ncellf, rd.ncellt);
    rd.rsdsum.fill(0.0);
    rd.rsdmax.fill(0.0);
    rd.rsdscl.fill(0.0);
    rd.rsdssq.fill(0.0);
    rd.rsdnrm.fill(0.0);
    rd.lsetsum.fill(false);
    rd.lsetmax.fill(false);
}

void resid_print(ResidData& rd, int iun, int iter, const ProcessData& pd) {
    if (iun < 1) {
        return;
    }
    if (rd.iprtrsd == 1) {
        write_resid_line(rd.rsdsum, rd.lsetsum, true, rd, iun, iter, pd);
        rd.lprtsum = true;
        rd.lastprt = 1;
        rd.lsetsum.fill(false);
    } else {
        write_resid_line(rd.rsdmax, rd.lsetmax, false, rd, iun, iter, pd);
        rd.lprtmax = true;
        rd.lastprt = 2;
        rd.lsetmax.fill(false);
    }
    rd.iprtrsd = 3 - rd.iprtrsd;
}

void resid_chk_finite(const ResidData& rd, int iunmsg, int iter, int& ierr) {
    ierr = 0;
    if (rd.lastprt == 0) {
        return;
    }
    const bool mean = rd.lastprt == 1;
    const std::array<double, neq>& a = mean ? rd.rsdsum : rd.rsdmax;
    for (int e = 0; e < neq; ++e) {
        if (finite(a[e])) {
            continue;
        }
        list_write(iunmsg, "### error : residual not finite (resid_chk_finite)");
        list_write(iunmsg, "iter = ", iter);
        list_write(iunmsg, "line = ", mean ? "resid(mean)" : "resid(max.)");
        list_write(iunmsg, "equation = ", equation_names[e]);
        list_write(iunmsg, "value = ", a[e]);
        return trail(ierr, iunmsg, "resid_chk_finite");
    }
}

void resid_stop(const ResidData& rd, bool& lstop) {
    if (rd.lprtmax && rd.rsdmax[0] < rsdstp) {
        lstop = true;
    }
}

void resid_print2(ResidData& rd, int iun, int iter, const ProcessData& pd) {
    if (iun < 1) {
        return;
    }
    write_resid_line(rd.rsdsum, rd.lsetsum, true, rd, iun, iter, pd);
    rd.lsetsum.fill(false);
    rd.lastprt = 1;
}

} // namespace ut::k3d_module_resid
