/*
 * Builds the canopy radiation state of JmkData and moves values between it and the grid. inputdata
 * reads the switch of group JMK_DATA. cnstrctr numbers the canopy cells (leaf area density above
 * 0.001) and their face neighbours, then builds the neighbour and diagonal-plane tables;
 * jmk3_cnstrctr sizes only the per-tree arrays. The other routines carry face radiation, leaf
 * temperatures, densities and leaf fluxes between grid fields and the numbered rows, and add leaf
 * fluxes into the source fields.
 */
#include "canopy/core/jmk_module_data.hpp"

#include "canopy/core/jmk_nml_errmsg0.hpp"
#include "common/block_extents.hpp"
#include "common/listout.hpp"
#include "common/namelist.hpp"
#include "common/units.hpp"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <vector>

namespace ut::jmk_module_data {

namespace {

// Allocates `a` with the given extents and initial value; false when it is allocated already
// (the state is built once) or the memory is not there.
template <typename T, std::size_t R>
bool allocate(Array<T, R>& a, const std::array<Extent, R>& ext, const T& init) {
    if (a.size() > 0) {
        return false;
    }
    try {
        a.resize(ext, init);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

void allocation_failed(int msg_unit, const char* routine, int& ierr) {
    list_write(msg_unit, "### error : allocation failed");
    list_write(msg_unit, routine);
    ierr = 1;
}

constexpr Extent one_to(int n) {
    return Extent{1, n};
}

} // namespace

void inputdata(JmkData& jmk, int ctl_unit, int echo_unit, int msg_unit, int& ierr) {
    ierr = 0;
    Namelist nml("JMK_DATA");
    nml.item("CALJMK", jmk.CALJMK);
    const int status = read_group(nml, ctl_unit, echo_unit);
    if (status < 0) {
        return; // no group: the canopy stays as it is
    }
    // Any other status goes to the message helper; a nonzero ierr from it gets this routine's line
    // and is set to 1.
    jmk_nml_errmsg0(msg_unit, status, "jmk_data", ierr);
    if (ierr != 0) {
        list_write(msg_unit, "(jmk_module_data)(inputdata)");
        ierr = 1;
    }
}

} // namespace ut::jmk_module_data

namespace ut::jmk_module_data {

void cnstrctr(JmkData& jmk, int msg_unit, BlockExtents blk, View<const double, 3> lad, int& ierr) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    ierr = 0;
    const auto box = blk.extended_box();
    Array<int, 3> canopy(box, 0); // canopy cell
    Array<int, 3> domain(box, 0); // canopy cell or face neighbour of one
    Array<int, 3> number(box, 0); // domain-cell number
    // Neighbour steps: an axis without ghost cells (one cell) has no neighbours along it.
    const int dx = std::min(ngx, 1);
    const int dy = std::min(ngy, 1);
    const int dz = std::min(ngz, 1);

    jmk.njmk = 0;
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                // Each canopy cell marks itself and its six face neighbours, ghost cells included;
                // a cell shared by several canopy cells is marked once, so njmkdm counts distinct
                // cells.
                if (lad(i, j, k) > 0.001) {
                    canopy(i, j, k) = 1;
                    ++jmk.njmk;
                    domain(i, j, k) = 1;
                    domain(i - dx, j, k) = 1;
                    domain(i + dx, j, k) = 1;
                    domain(i, j - dy, k) = 1;
                    domain(i, j + dy, k) = 1;
                    domain(i, j, k - dz) = 1;
                    domain(i, j, k + dz) = 1;
                }
            }
        }
    }
    jmk.njmkdm = static_cast<int>(std::count(domain.flat().begin(), domain.flat().end(), 1));
    // Row counts never drop below 1, so every array has a row even without canopy, while the loops
    // over cells still run to njmk and njmkdm.
    jmk.njmkal = std::max(jmk.njmk, 1);
    jmk.njmkdmal = std::max(jmk.njmkdm, 1);
    const int nal = jmk.njmkal;
    const int ndal = jmk.njmkdmal;

    // The && chain stops at the first failure and leaves the later arrays unallocated; jmk_tleaf
    // starts at 300 in every row.
    const bool allocated =
        allocate(jmk.jmk_cell, {one_to(3), one_to(nal)}, 0) &&
        allocate(jmk.jmk_lad, {one_to(nal)}, 0.0) &&
        allocate(jmk.jmk_tleaf, {one_to(nal)}, 300.0) &&
        allocate(jmk.jmk_bface, {one_to(3), one_to(ndal)}, 0) &&
        allocate(jmk.jmk_faceflux, {one_to(ndal), one_to(2), one_to(3), one_to(4)}, 0.0) &&
        allocate(jmk.jmk_ndiag, {one_to(mx + my + mz)}, 0) &&
        allocate(jmk.jmk_cell_diag, {one_to(3), one_to(nal)}, 0) &&
        allocate(jmk.jmk_leafflx, {one_to(nal), one_to(2), one_to(2)}, 0.0) &&
        allocate(jmk.jmk_nbr6, {one_to(6), one_to(nal)}, 0) &&
        allocate(jmk.jmk_diag_elem, {one_to(nal)}, 0);
    if (!allocated) {
        return allocation_failed(msg_unit, "(jmk_module_data)(cnstrctr)", ierr);
    }

    // Canopy cells get rows 1..njmk in order of k, then j, with i fastest; jmk_bface repeats their
    // coordinates so that it covers every domain cell.
    int n = 0;
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                if (canopy(i, j, k) == 1) {
                    ++n;
                    jmk.jmk_cell(1, n) = i;
                    jmk.jmk_cell(2, n) = j;
                    jmk.jmk_cell(3, n) = k;
                    jmk.jmk_lad(n) = lad(i, j, k);
                    jmk.jmk_bface(1, n) = i;
                    jmk.jmk_bface(2, n) = j;
                    jmk.jmk_bface(3, n) = k;
                    number(i, j, k) = n;
                }
            }
        }
    }
    // Neighbour-only domain cells follow as rows njmk+1..njmkdm, scanned over the box with ghost
    // cells, where neighbours of edge cells can lie.
    int m = n;
    for (int k = 1 - ngz; k <= mz + ngz; ++k) {
        for (int j = 1 - ngy; j <= my + ngy; ++j) {
            for (int i = 1 - ngx; i <= mx + ngx; ++i) {
                if (canopy(i, j, k) < domain(i, j, k)) {
                    ++m;
                    jmk.jmk_bface(1, m) = i;
                    jmk.jmk_bface(2, m) = j;
                    jmk.jmk_bface(3, m) = k;
                    number(i, j, k) = m;
                }
            }
        }
    }
    // Neighbours are stored as domain rows in the order -x, +x, -y, +y, -z, +z; each is a domain
    // cell, so every entry is positive, and along an axis of one cell both entries are e itself.
    for (int e = 1; e <= jmk.njmk; ++e) {
        const int i = jmk.jmk_cell(1, e);
        const int j = jmk.jmk_cell(2, e);
        const int k = jmk.jmk_cell(3, e);
        jmk.jmk_nbr6(1, e) = number(i - dx, j, k);
        jmk.jmk_nbr6(2, e) = number(i + dx, j, k);
        jmk.jmk_nbr6(3, e) = number(i, j - dy, k);
        jmk.jmk_nbr6(4, e) = number(i, j + dy, k);
        jmk.jmk_nbr6(5, e) = number(i, j, k - dz);
        jmk.jmk_nbr6(6, e) = number(i, j, k + dz);
    }
    jmk_data_count_diag(mx, my, mz, jmk.njmk, jmk.jmk_cell.cview(), jmk.jmk_ndiag.view(),
                        jmk.jmk_cell_diag.view(), jmk.jmk_diag_elem.view());
}

void jmk3_cnstrctr(JmkData& jmk, int msg_unit, int ntree, int& ierr) {
    ierr = 0;
    jmk.njmk = ntree;
    jmk.njmkal = std::max(jmk.njmk, 1);
    const int nal = jmk.njmkal;
    const bool allocated = allocate(jmk.jmk_lad, {one_to(nal)}, 0.0) &&
                           allocate(jmk.jmk_tleaf, {one_to(nal)}, 300.0) &&
                           allocate(jmk.jmk_leafflx, {one_to(nal), one_to(2), one_to(2)}, 0.0);
    if (!allocated) {
        return allocation_failed(msg_unit, "(jmk_module_data)(jmk3_cnstrctr)", ierr);
    }
}

void jmk_data_count_diag(int mx, int my, int mz, int n, View<const int, 2> cell, View<int, 1> ndiag,
                         View<int, 2> cell_diag, View<int, 1> diag_elem) {
    const int nd = mx + my + mz;
    // Cells are grouped by the plane i + j + k, which runs over 3..mx+my+mz.
    auto plane = [&](int e) { return cell(1, e) + cell(2, e) + cell(3, e); };
    std::vector<int> count(static_cast<std::size_t>(nd) + 1, 0);
    for (int e = 1; e <= n; ++e) {
        ++count[plane(e)];
    }
    for (int s = 1; s <= nd; ++s) {
        ndiag(s) = 0;
    }
    // After this loop ndiag(s) is the number of cells in planes below s, the offset before plane
    // s.
    for (int s = 4; s <= nd; ++s) {
        ndiag(s) = ndiag(s - 1) + count[s - 1];
    }
    std::fill(cell_diag.flat().begin(), cell_diag.flat().end(), 0);
    std::fill(diag_elem.flat().begin(), diag_elem.flat().end(), 0);
    // Each cell takes the next slot of its plane, keeping input order within the plane, and
    // ndiag(s) ends as the count through plane s, so plane s fills slots ndiag(s-1)+1..ndiag(s).
    // Example: cells (1,1,1), (2,1,1), (1,2,1) on a 2x2x2 grid give offsets ndiag(4) = 1 and
    // ndiag(5) = 3, and final ndiag(3) = 1, ndiag(4) = 3.
    for (int e = 1; e <= n; ++e) {
        const int s = plane(e);
        const int p = ndiag(s) + 1;
        for (int d = 1; d <= 3; ++d) {
            cell_diag(d, p) = cell(d, e);
        }
        diag_elem(p) = e;
        ndiag(s) = p;
    }
}

void jmk_data_set_tleaf(JmkData& jmk, int mode, int n, View<const double, 1> values) {
    // Any mode other than 1 keeps the temperatures, including the 300 set at construction.
    if (mode != 1) {
        return;
    }
    // The array is resized to n rows before the copy, so its row count follows n rather than
    // njmkal.
    jmk.jmk_tleaf.resize({one_to(n)});
    for (int e = 1; e <= n; ++e) {
        jmk.jmk_tleaf(e) = values(e);
    }
}

void jmk_data_set_leafflx(JmkData& jmk, int n, View<const double, 3> values) {
    jmk.jmk_leafflx.resize({one_to(n), one_to(2), one_to(2)});
    for (int b = 1; b <= 2; ++b) {
        for (int a = 1; a <= 2; ++a) {
            for (int e = 1; e <= n; ++e) {
                jmk.jmk_leafflx(e, a, b) = values(e, a, b);
            }
        }
    }
}

void jmk_data_set_tree(JmkData& jmk, View<const double, 1> values) {
    // values must hold njmkal entries; with no trees the single row is still read.
    jmk.jmk_lad.resize({one_to(jmk.njmkal)});
    for (int e = 1; e <= jmk.njmkal; ++e) {
        jmk.jmk_lad(e) = values(e);
    }
}

namespace {

// Component c of the face radiation cleared over every domain-cell row.
void clear_component(JmkData& jmk, int c) {
    for (int axis = 1; axis <= 3; ++axis) {
        for (int d = 1; d <= 2; ++d) {
            for (int m = 1; m <= jmk.njmkdmal; ++m) {
                jmk.jmk_faceflux(m, d, axis, c) = 0.0;
            }
        }
    }
}

} // namespace

void jmk_data_add_faceflux(JmkData& jmk, int c, View<const double, 4> fx, View<const double, 4> fy,
                           View<const double, 4> fz) {
    // A positive c replaces component c, and a negative c adds onto component |c|; calling with 2
    // and then -2 leaves the sum of both fields in component 2.
    if (c > 0) {
        clear_component(jmk, c);
    }
    const int q = std::abs(c);
    const View<const double, 4> f[3] = {fx, fy, fz};
    for (int axis = 1; axis <= 3; ++axis) {
        for (int d = 1; d <= 2; ++d) {
            for (int m = 1; m <= jmk.njmkdm; ++m) {
                // Each domain row m takes the value at its cell's coordinates from its axis's
                // field, for both entries d of the fourth index.
                jmk.jmk_faceflux(m, d, axis, q) +=
                    f[axis - 1](jmk.jmk_bface(1, m), jmk.jmk_bface(2, m), jmk.jmk_bface(3, m), d);
            }
        }
    }
}

void jmk_data_add_faceflux3(JmkData& jmk, int c, View<const double, 2> lx, View<const double, 2> ly,
                            View<const double, 2> lz) {
    if (c > 0) {
        clear_component(jmk, c);
    }
    const int q = std::abs(c);
    const View<const double, 2> a[3] = {lx, ly, lz};
    for (int axis = 1; axis <= 3; ++axis) {
        for (int d = 1; d <= 2; ++d) {
            for (int m = 1; m <= jmk.njmkdm; ++m) {
                jmk.jmk_faceflux(m, d, axis, q) += a[axis - 1](m, d);
            }
        }
    }
}

void jmk_data_put_faceflux(const JmkData& jmk, int c, BlockExtents blk, View<double, 4> fx,
                           View<double, 4> fy, View<double, 4> fz) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    const View<double, 4> f[3] = {fx, fy, fz};
    for (int axis = 1; axis <= 3; ++axis) {
        for (int d = 1; d <= 2; ++d) {
            for (int k = 1 - ngz; k <= mz + ngz; ++k) {
                for (int j = 1 - ngy; j <= my + ngy; ++j) {
                    for (int i = 1 - ngx; i <= mx + ngx; ++i) {
                        // The whole field, ghost cells included, is zeroed first, so afterwards
                        // only domain cells carry component c.
                        f[axis - 1](i, j, k, d) = 0.0;
                    }
                }
            }
            for (int m = 1; m <= jmk.njmkdm; ++m) {
                f[axis - 1](jmk.jmk_bface(1, m), jmk.jmk_bface(2, m), jmk.jmk_bface(3, m), d) =
                    jmk.jmk_faceflux(m, d, axis, c);
            }
        }
    }
}

void jmk_data_get_faceflux3(const JmkData& jmk, int c, View<double, 2> lx, View<double, 2> ly,
                            View<double, 2> lz) {
    const View<double, 2> a[3] = {lx, ly, lz};
    for (int axis = 1; axis <= 3; ++axis) {
        for (int d = 1; d <= 2; ++d) {
            for (int m = 1; m <= jmk.njmkdmal; ++m) {
                a[axis - 1](m, d) = jmk.jmk_faceflux(m, d, axis, c);
            }
        }
    }
}

void jmk_data_scatter3d(const JmkData& jmk, BlockExtents blk, View<const double, 1> values,
                        View<double, 3> field) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    for (int k = 1 - ngz; k <= mz + ngz; ++k) {
        for (int j = 1 - ngy; j <= my + ngy; ++j) {
            for (int i = 1 - ngx; i <= mx + ngx; ++i) {
                field(i, j, k) = 0.0;
            }
        }
    }
    for (int e = 1; e <= jmk.njmk; ++e) {
        // Only canopy cells receive values; neighbour-only domain cells stay 0.
        field(jmk.jmk_cell(1, e), jmk.jmk_cell(2, e), jmk.jmk_cell(3, e)) = values(e);
    }
}

void jmk_data_put_leafflx(const JmkData& jmk, int ns, View<const double, 3> div, View<double, 3> st,
                          View<double, 4> sy, View<double, 4> dg) {
    // With fewer than two species the vapour factor is 0, so sy gets nothing, while st and dg
    // component 1 still change.
    const double vapour = ns >= 2 ? 1.0 : 0.0;
    for (int e = 1; e <= jmk.njmk; ++e) {
        const int i = jmk.jmk_cell(1, e);
        const int j = jmk.jmk_cell(2, e);
        const int k = jmk.jmk_cell(3, e);
        st(i, j, k) -= jmk.jmk_leafflx(e, 1, 1);
        sy(i, j, k, 1) += vapour * jmk.jmk_leafflx(e, 1, 2);
        // The vapour flux moves between species 1 and 2 with opposite signs, so their sum in each
        // cell is unchanged.
        sy(i, j, k, 2) -= vapour * jmk.jmk_leafflx(e, 1, 2);
        // Only this component is divided by the cell's div; components 2 and 3 take the second
        // flux unscaled.
        dg(i, j, k, 1) += jmk.jmk_leafflx(e, 2, 1) / div(i, j, k);
        if (ns >= 2) {
            dg(i, j, k, 2) += jmk.jmk_leafflx(e, 2, 2);
            dg(i, j, k, 3) += jmk.jmk_leafflx(e, 2, 2);
        }
    }
}

} // namespace ut::jmk_module_data
