#include "bookkeeping/k3d_module_resid.hpp"

#include "common/block_extents.hpp"
#include "common/edit_format.hpp"
#include "common/listout.hpp"
#include "common/stop.hpp"
#include "common/units.hpp"

#include <algorithm>
#include <cmath>
#include <span>

namespace ut::k3d_module_resid {

namespace {

// Forms the printed values of one residual line in `a` (the sums or the maxima of the
// squared residuals) and writes the line on `iun`. An equation whose flag in `lset` is false
// was not computed since the last line of the same kind and shows that line's value again
// (0 before its first computation); `a` then holds exactly what was printed.
void write_resid_line(std::array<double, neq>& a, const std::array<bool, neq>& lset, bool mean,
                      double ncellf, int iun, int iter, const ProcessData& pd) {
    const std::array<double, neq> kept = a;
    if (mean) {
        k3d_m_sumr(pd, std::span<double>(a));
        // Every contribution comes from a fluid cell, so without fluid cells the sums are 0;
        // the divisor of at least 1 keeps that 0 instead of printing 0/0.
        const double ncell = std::max(ncellf, 1.0);
        for (double& v : a) {
            v = std::sqrt(v / ncell);
        }
    } else {
        k3d_m_maxr(pd, std::span<double>(a));
        for (double& v : a) {
            v = std::sqrt(v);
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
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    // A component count beyond the field would read past its end.
    if (ieq < 0 || ieq >= neq || ncomp < 1 || res.lbound(3) > 1 || ncomp > res.ubound(3)) {
        list_write(unit_stdout, "### program error -1- ", "(k3d_module_resid)(clresid)");
        stop_code(999);
    }
    // The squared residual of a cell is the sum of the squares of its components, taken cell
    // by cell in the order of the sum and the maximum over the fluid cells.
    double sum = 0.0;
    double big = 0.0;
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                if (iobs(i, j, k) < 1) {
                    continue;
                }
                double w = 0.0;
                for (int c = 1; c <= ncomp; ++c) {
                    const double r = res(i, j, k, c);
                    w += r * r;
                }
                sum += w;
                big = std::max(big, w);
            }
        }
    }
    rd.rsdsum[ieq] = sum;
    rd.rsdmax[ieq] = big;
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
    rd.lsetsum.fill(false);
    rd.lsetmax.fill(false);
}

void resid_print(ResidData& rd, int iun, int iter, const ProcessData& pd) {
    if (iun < 1) {
        return;
    }
    if (rd.iprtrsd == 1) {
        write_resid_line(rd.rsdsum, rd.lsetsum, true, rd.ncellf, iun, iter, pd);
        rd.lprtsum = true;
        rd.lsetsum.fill(false);
    } else {
        write_resid_line(rd.rsdmax, rd.lsetmax, false, rd.ncellf, iun, iter, pd);
        rd.lprtmax = true;
        rd.lsetmax.fill(false);
    }
    rd.iprtrsd = 3 - rd.iprtrsd;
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
    write_resid_line(rd.rsdsum, rd.lsetsum, true, rd.ncellf, iun, iter, pd);
    rd.lsetsum.fill(false);
}

} // namespace ut::k3d_module_resid
