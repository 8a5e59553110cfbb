/*
 * Builds, once per run, the tables the halo exchange walks. k3d_list_cmmbnd reads the six
 * domain-face codes and every process's cell ranges, makes a direction periodic when both its
 * codes are 1, and then calls mklist and mkindex. Both call k3d_list_ovlp, which cuts the overlaps
 * of the own block's surroundings with the other blocks, periodic images included, into receive
 * and send boxes. mklist, at depth 1, flattens these into cell lists for k3d_dsr_halo, while
 * mkindex keeps them as boxes at the largest ghost depth for k3d_dsr_dc2. Each builder runs once
 * and retries once with exact table sizes.
 */
#include "parallel/k3d_list_cmmbnd.hpp"

#include "common/listin.hpp"
#include "common/listout.hpp"
#include "common/stop.hpp"
#include "common/units.hpp"

#include <algorithm>
#include <array>
#include <new>

namespace ut {

namespace {

// Internal inconsistency of a builder: one line on standard output, then stop 999.
[[noreturn]] void builder_program_error(const char* number, const char* where) {
    list_write(unit_stdout, "### program error " + std::string(number) + " ", where);
    stop_code(999);
}

// The periodic shifts of one direction: -P, 0, +P for a period P > 0, else only 0.
struct Shifts {
    std::array<int, 3> s{};
    int n = 1;
};
// A period of 0, a non-periodic direction, gives only the unshifted image.
Shifts shifts_of(int period) {
    if (period > 0) {
        return {{-period, 0, period}, 3};
    }
    return {{0, 0, 0}, 1};
}

// Stores a box in the next slot while the count is within the capacity, else in the last
// slot, and counts it in every case. A table without any slot keeps nothing.
void store_box(View<int, 2> table, int capacity, int& count, int partner,
               const std::array<int, 3>& lo, const std::array<int, 3>& hi, int face) {
    // Counting goes on past the capacity, with the last slot overwritten, so the caller learns the
    // size it needs: with capacity 6 an eighth box lands in slot 6 and count ends at 8.
    ++count;
    const int slot = std::min(count, capacity);
    if (slot < 1) {
        return;
    }
    table(0, slot) = partner;
    for (int d = 0; d < 3; ++d) {
        table(1 + 2 * d, slot) = lo[d];
        table(2 + 2 * d, slot) = hi[d];
    }
    table(7, slot) = face;
}

// Moves the first n boxes to the local indices of the own block and returns their value
// capacity: the sum of (i2-i1+2)(j2-j1+2)(k2-k1+2), at least 1.
int localise_boxes(View<int, 2> table, int n, const std::array<int, 3>& first) {
    long long values = 0;
    for (int b = 1; b <= n; ++b) {
        long long cells = 1;
        for (int d = 0; d < 3; ++d) {
            // Subtracting first - 1 makes the own block's first cell index 1, so ghost cells below
            // it get 0 or less.
            table(1 + 2 * d, b) -= first[d] - 1;
            table(2 + 2 * d, b) -= first[d] - 1;
            // Each axis counts one cell more than the box holds: a box of 3 by 4 by 1 cells gives
            // 4*5*2 = 40 values.
            cells *= table(2 + 2 * d, b) - table(1 + 2 * d, b) + 2;
        }
        values += cells;
    }
    return static_cast<int>(std::max(values, 1LL));
}

} // namespace

void k3d_list_ovlp(int myrank, int nprocs, int iper, int jper, int kper, View<const int, 2> idom,
                   int mxrbox, int mxsbox, int ndepth, int nwide, int& nrbox, int& nsbox,
                   View<int, 2> irbox, View<int, 2> isbox, int& mxrval, int& mxsval) {
    nrbox = 0;
    nsbox = 0;
    const int d = nwide;
    const int h = ndepth;
    // w, the larger of the two widths, serves only the quick test below, which drops block pairs
    // too far apart to share any slab.
    const int w = std::max(d, h);
    const Shifts sx = shifts_of(iper);
    const Shifts sy = shifts_of(jper);
    const Shifts sz = shifts_of(kper);

    for (int k = 0; k < nprocs; ++k) {
        for (int l = 0; l < nprocs; ++l) {
            // Keeps only pairs with the own process on one side: k == myrank gives receive boxes
            // from l, and l == myrank gives send boxes to k; a process never pairs with itself,
            // shifted or not. With k outermost and l inner, both tables come out sorted by
            // partner, as the exchange routines require.
            if (k == l || (k != myrank && l != myrank)) {
                continue;
            }
            std::array<int, 3> klo{}, khi{};
            for (int e = 0; e < 3; ++e) {
                klo[e] = idom(1 + 2 * e, k);
                khi[e] = idom(2 + 2 * e, k);
            }
            for (int iz = 0; iz < sz.n; ++iz) {
                for (int iy = 0; iy < sy.n; ++iy) {
                    for (int ix = 0; ix < sx.n; ++ix) {
                        const std::array<int, 3> s{sx.s[ix], sy.s[iy], sz.s[iz]};
                        std::array<int, 3> llo{}, lhi{};
                        bool touches = true;
                        for (int e = 0; e < 3; ++e) {
                            // Block l is moved by one periodic image; where l is the own block,
                            // this places it where process k sees it across the periodic boundary.
                            llo[e] = idom(1 + 2 * e, l) + s[e];
                            lhi[e] = idom(2 + 2 * e, l) + s[e];
                            if (std::max(klo[e] - w, llo[e]) > std::min(khi[e] + w, lhi[e])) {
                                touches = false;
                            }
                        }
                        if (!touches) {
                            continue;
                        }
                        // Face m = 1..6 has normal axis (m-1)/2, odd m the lower face and even m
                        // the upper. Along the normal the slab is the h cells just outside block
                        // k's face; along the other axes it is block k's range widened by nwide.
                        for (int m = 1; m <= 6; ++m) {
                            const int normal = (m - 1) / 2;
                            const bool upper = m % 2 == 0;
                            std::array<int, 3> lo{}, hi{};
                            bool empty = false;
                            for (int e = 0; e < 3; ++e) {
                                int slab_lo = klo[e] - d;
                                int slab_hi = khi[e] + d;
                                if (e == normal) {
                                    slab_lo = upper ? khi[e] + 1 : klo[e] - h;
                                    slab_hi = upper ? khi[e] + h : klo[e] - 1;
                                }
                                lo[e] = std::max(slab_lo, llo[e]);
                                hi[e] = std::min(slab_hi, lhi[e]);
                                empty = empty || lo[e] > hi[e];
                            }
                            if (empty) {
                                continue;
                            }
                            // A receive box keeps the shifted coordinates where it lands in the
                            // own ghost layer; a send box is shifted back onto the own block's
                            // real cells.
                            if (k == myrank) {
                                store_box(irbox, mxrbox, nrbox, l, lo, hi, m);
                            } else {
                                for (int e = 0; e < 3; ++e) {
                                    lo[e] -= s[e];
                                    hi[e] -= s[e];
                                }
                                store_box(isbox, mxsbox, nsbox, k, lo, hi, m);
                            }
                        }
                    }
                }
            }
        }
    }

    // Boxes are localised only when both tables held all of them; otherwise the caller enlarges
    // the tables and calls again.
    if (nrbox <= mxrbox && nsbox <= mxsbox) {
        const std::array<int, 3> first{idom(1, myrank), idom(3, myrank), idom(5, myrank)};
        mxrval = localise_boxes(irbox, nrbox, first);
        mxsval = localise_boxes(isbox, nsbox, first);
    }
}

namespace k3d_module_dc1 {

namespace {

// Appends the cells of the first n boxes to `list` in box order (i fastest) and forms the
// running counts per partner in `ptr`; a box whose partner is lower than the previous one's
// is the program error `order_error`.
void fill_cell_list(View<const int, 2> boxes, int n, int nxl, int nyl, Array<int, 1>& ptr,
                    Array<int, 1>& list, int& filled, const char* order_error) {
    // ptr must arrive zeroed and sized over all partners. After the loop it holds cell counts per
    // partner, and the running sum turns these into end positions: counts 0, 5, 3 for partners 0,
    // 1, 2 give 0, 5, 8, so partner 2's cells are entries 6..8.
    filled = 0;
    int previous = 0;
    for (int b = 1; b <= n; ++b) {
        const int partner = boxes(0, b);
        if (partner < previous) {
            builder_program_error(order_error, "(k3d_module_dc1)(mklist)");
        }
        previous = partner;
        int cells = 0;
        for (int k = boxes(5, b); k <= boxes(6, b); ++k) {
            for (int j = boxes(3, b); j <= boxes(4, b); ++j) {
                for (int i = boxes(1, b); i <= boxes(2, b); ++i) {
                    ++filled;
                    // One index per cell over a block of nxl by nyl columns, i fastest, with j and
                    // k counted from 1.
                    list(filled) = i + nxl * ((j - 1) + nyl * (k - 1));
                    ++cells;
                }
            }
        }
        ptr(partner) += cells;
    }
    for (int p = ptr.lbound(0) + 1; p <= ptr.ubound(0); ++p) {
        ptr(p) += ptr(p - 1);
    }
}

} // namespace

void mklist(CellLists& dc1, int iunmsg, int myrank, int nprocs, int iper, int jper, int kper,
            View<const int, 2> idom, int& ierr) {
    // A second build is a program error, so the lists are made once per run.
    if (dc1.built) {
        builder_program_error("-0-", "(k3d_module_dc1)(mklist)");
    }
    dc1.built = true;
    ierr = 0;

    int mxr = 6;
    int mxs = 6;
    int nr = 0;
    int ns = 0;
    BoxTable rbox;
    BoxTable sbox;
    for (int attempt = 0;; ++attempt) {
        try {
            rbox = make_box_table(mxr);
            sbox = make_box_table(mxs);
        } catch (const std::bad_alloc&) {
            list_write(iunmsg, "### error : allocation failed -1-");
            list_write(iunmsg, "(k3d_module_dc1)(mklist)");
            ierr = 1;
            return;
        }
        // Depth 1 and no widening give one ghost layer on each face; the value capacities land in
        // mxrcv and mxsnd only when the boxes fit.
        k3d_list_ovlp(myrank, nprocs, iper, jper, kper, idom, mxr, mxs, 1, 0, nr, ns, rbox.view(),
                      sbox.view(), dc1.mxrcv, dc1.mxsnd);
        if (nr <= mxr && ns <= mxs) {
            break;
        }
        // The second attempt is sized to the counts the first found, so it overflows only if
        // k3d_list_ovlp counts differently on the same input.
        if (attempt == 1) {
            builder_program_error("-1-", "(k3d_module_dc1)(mklist)");
        }
        mxr = nr;
        mxs = ns;
    }

    try {
        // The pointers start at zero, as fill_cell_list needs; the lists take the value
        // capacities, which are at least the cell counts.
        dc1.isndptr.resize({Extent{0, nprocs - 1}}, 0);
        dc1.ircvptr.resize({Extent{0, nprocs - 1}}, 0);
        dc1.isndlst.resize({Extent{1, dc1.mxsnd}}, 0);
        dc1.ircvlst.resize({Extent{1, dc1.mxrcv}}, 0);
    } catch (const std::bad_alloc&) {
        list_write(iunmsg, "### error : allocation failed -2-");
        list_write(iunmsg, "(k3d_module_dc1)(mklist)");
        ierr = 1;
        return;
    }

    // The local block's cells plus two ghost columns per axis: a block of i 11..20 gives nxl = 12.
    const int nxl = idom(2, myrank) - idom(1, myrank) + 3;
    const int nyl = idom(4, myrank) - idom(3, myrank) + 3;
    fill_cell_list(sbox.cview(), ns, nxl, nyl, dc1.isndptr, dc1.isndlst, dc1.nsnd, "-2-");
    fill_cell_list(rbox.cview(), nr, nxl, nyl, dc1.ircvptr, dc1.ircvlst, dc1.nrcv, "-3-");
}

} // namespace k3d_module_dc1

namespace k3d_module_indcmm {

void mkindex(ExchangeBoxes& indcmm, int iunmsg, int myrank, int nprocs, int iper, int jper,
             int kper, int ngx, int ngy, int ngz, View<const int, 2> idom, int& ierr) {
    if (indcmm.built) {
        builder_program_error("-0-", "(k3d_module_indcmm)(mkindex)");
    }
    indcmm.built = true;
    ierr = 0;

    indcmm.mxrbox = 18;
    indcmm.mxsbox = 18;
    // The boxes reach as deep as the deepest ghost layer of the three axes.
    const int h = std::max({ngx, ngy, ngz});
    for (int attempt = 0;; ++attempt) {
        try {
            indcmm.irbox = make_box_table(indcmm.mxrbox);
            indcmm.isbox = make_box_table(indcmm.mxsbox);
        } catch (const std::bad_alloc&) {
            list_write(iunmsg, "### error : allocation failed -1-");
            list_write(iunmsg, "(k3d_module_indcmm)(mkindex)");
            ierr = 1;
            return;
        }
        k3d_list_ovlp(myrank, nprocs, iper, jper, kper, idom, indcmm.mxrbox, indcmm.mxsbox, h, 0,
                      indcmm.nrbox, indcmm.nsbox, indcmm.irbox.view(), indcmm.isbox.view(),
                      indcmm.mxrval, indcmm.mxsval);
        if (indcmm.nrbox <= indcmm.mxrbox && indcmm.nsbox <= indcmm.mxsbox) {
            return;
        }
        if (attempt == 1) {
            builder_program_error("-1-", "(k3d_module_indcmm)(mkindex)");
        }
        indcmm.mxrbox = indcmm.nrbox;
        indcmm.mxsbox = indcmm.nsbox;
    }
}

} // namespace k3d_module_indcmm

void k3d_list_cmmbnd(int iunbc, int iundom, int ngx, int ngy, int ngz, const ProcessData& pd,
                     const LogUnits& log, k3d_module_dc1::CellLists& dc1,
                     k3d_module_indcmm::ExchangeBoxes& indcmm, int& ierr) {
    ierr = 0;
    if (pd.nprocs < 2) {
        return;
    }

    // Domain-face codes iminbc, imaxbc, jminbc, jmaxbc, kminbc, kmaxbc.
    std::array<int, 6> bc{};
    Unit& bcfile = io().at(iunbc);
    bcfile.rewind();
    {
        ListInput in(bcfile);
        for (int& code : bc) {
            in >> code;
        }
    }
    list_write(log.iunlog);
    list_write(log.iunlog, "read boundary condition data to ", "make up communication boundary");
    list_write(log.iunlog, "  iminbc,imaxbc = ", bc[0], bc[1]);
    list_write(log.iunlog, "  jminbc,jmaxbc = ", bc[2], bc[3]);
    list_write(log.iunlog, "  kminbc,kmaxbc = ", bc[4], bc[5]);

    // One record per process follows the number of domains, whatever number that holds.
    Unit& domfile = io().at(iundom);
    domfile.rewind();
    int ndomains = 0;
    ListInput(domfile) >> ndomains;
    // Holds idom(1..6, p) = i1, i2, j1, j2, k1, k2 of process p's cells; the domain number in
    // front of each record is read and dropped.
    DomainTable idom = make_domain_table(pd.nprocs);
    for (int p = 0; p < pd.nprocs; ++p) {
        ListInput in(domfile);
        int domain_number = 0;
        in >> domain_number;
        for (int c = 1; c <= 6; ++c) {
            in >> idom(c, p);
        }
    }
    list_write(log.iunlog);
    list_write(log.iunlog, "read domain data to make up communication boundary");
    list_write(log.iunlog, "no. of domains =", ndomains);

    // A direction is periodic only when both its faces have code 1; its period is then the global
    // cell count of that direction, else 0.
    const int iper = bc[0] == 1 && bc[1] == 1 ? pd.mxglb : 0;
    const int jper = bc[2] == 1 && bc[3] == 1 ? pd.myglb : 0;
    const int kper = bc[4] == 1 && bc[5] == 1 ? pd.mzglb : 0;

    k3d_module_dc1::mklist(dc1, log.iunmsg, pd.myrank, pd.nprocs, iper, jper, kper, idom.cview(),
                           ierr);
    // mkindex runs only after mklist has succeeded, and a failure of either is reported once
    // through trail.
    if (ierr == 0) {
        k3d_module_indcmm::mkindex(indcmm, log.iunmsg, pd.myrank, pd.nprocs, iper, jper, kper, ngx,
                                   ngy, ngz, idom.cview(), ierr);
    }
    if (ierr != 0) {
        trail(ierr, log.iunmsg, "k3d_list_cmmbnd");
    }
}

} // namespace ut
