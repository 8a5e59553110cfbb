// Where the surface-temperature model's area lies in the local block, and the closing of a
// cell below the ground level of a column, shared by the Porous reader and the margin set-up.
#pragma once

#include "common/array.hpp"
#include "coupling/input/kcp_module_data.hpp"
#include "parallel/k3d_mpi.hpp"

#include <algorithm>

namespace ut {

// The coupling area in local indices: columns ia1..ia2 by rows ja1..ja2 (all k). With one
// process it is nxf + 1 .. mx - nxf by nyf + 1 .. my - nyf.
struct CouplingArea {
    int ia1 = 1;
    int ia2 = 0;
    int ja1 = 1;
    int ja2 = 0;

    bool empty() const { return ia2 < ia1 || ja2 < ja1; }
    bool holds_column(int i, int j) const { return i >= ia1 && i <= ia2 && j >= ja1 && j <= ja2; }
};

// The bounds are formed in 64 bits and held within 1..m + 1 and 0..m, so that margins near the
// integer range cannot overflow; such margins leave the area empty.
inline CouplingArea coupling_area(int mx, int my, const kcp_module_data::CouplingSetup& kcp,
                                  const ProcessData& pd) {
    const auto first = [](long long nf, int sta, int m) {
        return static_cast<int>(std::min(std::max(nf - sta + 1, 0LL) + 1, m + 1LL));
    };
    const auto last = [](long long nf, int sta, int m, int mglb) {
        return static_cast<int>(std::max(std::min<long long>(m, mglb - nf - sta + 1), 0LL));
    };
    CouplingArea a;
    a.ia1 = first(kcp.nxf, pd.ista, mx);
    a.ia2 = last(kcp.nxf, pd.ista, mx, pd.mxglb);
    a.ja1 = first(kcp.nyf, pd.jsta, my);
    a.ja2 = last(kcp.nyf, pd.jsta, my, pd.myglb);
    return a;
}

// Closes cell (i, j, k): no open volume and its six faces shut. The lower face of the cell
// (index i - 1, j - 1 or k - 1) lies outside the fraction fields in a direction without ghost
// layers when the cell is the first one; it does not exist there and is left alone.
inline void close_cell_and_faces(int i, int j, int k, View<double, 3> gmc, View<double, 3> gmx,
                                 View<double, 3> gmy, View<double, 3> gmz) {
    gmc(i, j, k) = 0.0;
    if (i - 1 >= gmx.lbound(0)) {
        gmx(i - 1, j, k) = 0.0;
    }
    gmx(i, j, k) = 0.0;
    if (j - 1 >= gmy.lbound(1)) {
        gmy(i, j - 1, k) = 0.0;
    }
    gmy(i, j, k) = 0.0;
    if (k - 1 >= gmz.lbound(2)) {
        gmz(i, j, k - 1) = 0.0;
    }
    gmz(i, j, k) = 0.0;
}

} // namespace ut
