#include "bookkeeping/k3d_module_rsdprf.hpp"

#include "common/block_extents.hpp"
#include "common/edit_format.hpp"
#include "common/listout.hpp"
#include "common/stop.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <string_view>

namespace ut::k3d_module_rsdprf {

namespace {

// Decade exponent of the bin a cell falls into, -8..0, from v = log10 of its relative
// residual magnitude. A residual that is not a number (a diverged step) is taken as the
// largest bin: converting it to an integer would be undefined.
int decade_of(double v) {
    const double n = std::round(v);
    if (!(n < 0.0)) {
        return 0;
    }
    if (n < -8.0) {
        return -8;
    }
    return static_cast<int>(n);
}

// The equations that print profiles, in the order of their lines, with their letters.
struct PrintedEquation {
    int ieq;
    std::string_view letter;
};
constexpr std::array<PrintedEquation, 3> printed{{{1, "t"}, {3, "u"}, {0, "d"}}};

} // namespace

void setrsdprf(RsdprfData& pf, BlockExtents blk, int ncomp, int ieq, View<const int, 3> iobs,
               View<const double, 4> res) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    if (pf.nprfcnt % nprfstep != 0) {
        return;
    }
    // A component count beyond the field would read past its end.
    if (ieq < 0 || ieq >= neq || ncomp < 1 || res.lbound(3) > 1 || ncomp > res.ubound(3)) {
        list_write(unit_stdout, "### program error -1- ", "(k3d_module_rsdprf)(setrsdprf)");
        stop_code(999);
    }
    const double ref2 =
        rsdref[static_cast<std::size_t>(ieq)] * rsdref[static_cast<std::size_t>(ieq)];
    std::array<long long, nbin> count{};
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                if (iobs(i, j, k) < 1) {
                    continue;
                }
                double w = 0.0;
                for (int c = 1; c <= ncomp; ++c) {
                    const double x = res(i, j, k, c);
                    w += x * x;
                }
                // log10 of the residual magnitude relative to the reference, floored at -8.
                const double v = 0.5 * std::log10(std::max(w / ref2, 1.0e-16));
                ++count[static_cast<std::size_t>(decade_of(v) + 8)];
            }
        }
    }
    for (int b = 1; b <= nbin; ++b) {
        pf.rsdprf(b, ieq) = static_cast<double>(count[static_cast<std::size_t>(b - 1)]);
    }
    pf.lsetprf[static_cast<std::size_t>(ieq)] = true;
}

void setrsdprf(RsdprfData& pf, BlockExtents blk, int ncomp, int ieq, View<const int, 3> iobs,
               View<const double, 3> res) {
    setrsdprf(pf, blk, ncomp, ieq, iobs, as_one_component(res));
}

void rsdprf_output(RsdprfData& pf, int iun, int iter, const ProcessData& pd) {
    if (iun < 1) {
        return;
    }
    const int c = pf.nprfcnt % nprfstep;
    pf.nprfcnt = c + 1;
    if (c != 0) {
        return;
    }

    // Histograms of all processes; an equation not set since the last block keeps the values
    // it showed there (zeros before its first histogram).
    std::array<double, nbin * neq> kept{};
    std::copy(pf.rsdprf.flat().begin(), pf.rsdprf.flat().end(), kept.begin());
    k3d_m_sumr(pd, pf.rsdprf.flat());
    for (int e = 0; e < neq; ++e) {
        if (!pf.lsetprf[static_cast<std::size_t>(e)]) {
            for (int b = 1; b <= nbin; ++b) {
                pf.rsdprf(b, e) = kept[static_cast<std::size_t>(nbin * e + b - 1)];
            }
        }
    }
    // The first block shows no crossings.
    if (!pf.lprf1st) {
        std::copy(pf.rsdprf.flat().begin(), pf.rsdprf.flat().end(), pf.rsdprf0.flat().begin());
    }
    // Cells in the bins up to j before minus now: the net number of cells whose residual rose
    // across the boundary between bin j and bin j+1 (negative: fell).
    for (int e = 0; e < neq; ++e) {
        double below = 0.0;
        for (int j = 1; j <= nbnd; ++j) {
            below += pf.rsdprf0(j, e) - pf.rsdprf(j, e);
            pf.rsdflx(j, e) = below;
        }
    }

    write_text(iun, format_line("(27x,9i10)", {-8, -7, -6, -5, -4, -3, -2, -1, 0}));
    for (const PrintedEquation& pe : printed) {
        const auto p = [&pf, &pe](int b) { return pf.rsdprf(b, pe.ieq); };
        write_text(iun, format_line("(3a,i10,1p,9e10.2)",
                                    {"resid-profile(", pe.letter, ")=", iter, p(1), p(2), p(3),
                                     p(4), p(5), p(6), p(7), p(8), p(9)}));
    }
    for (const PrintedEquation& pe : printed) {
        const auto f = [&pf, &pe](int j) { return pf.rsdflx(j, pe.ieq); };
        write_text(iun, format_line("(3a,i10,4x,1p,8e10.2)",
                                    {"         flux(", pe.letter, ")=", iter, f(1), f(2), f(3),
                                     f(4), f(5), f(6), f(7), f(8)}));
    }

    std::copy(pf.rsdprf.flat().begin(), pf.rsdprf.flat().end(), pf.rsdprf0.flat().begin());
    pf.lsetprf.fill(false);
    pf.lprf1st = true;
}

} // namespace ut::k3d_module_rsdprf
