// What the two grid canopies work on: the canopy modules, one of each, held by the driver of a
// grid canopy and passed to its routines; and the small helpers that turn the flow grid's
// tables and fields into the canopy's work data.
//
// The grid canopy treats every cell of the flow grid that holds leaves as a canopy element;
// the second grid canopy does the same on the surface model's grid with every x and y cell
// split into NDIV sub-cells. Both carry radiation between cells in grid face fields (real
// fields over the extended grid with two components: 1 the radiation a cell sends through its
// face towards the positive end of the field's axis, 2 towards the negative end) or in face
// lists (njmkdmal, 2) with the same two columns per domain cell.
#pragma once

#include "canopy/core/box_kernel_work.hpp"
#include "canopy/core/jmk_module_data.hpp"
#include "canopy/core/jmk_module_debug.hpp"
#include "canopy/core/jmk_module_htrans.hpp"
#include "canopy/core/jmk_module_radiat.hpp"
#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "parallel/k3d_list_cmmbnd.hpp"
#include "parallel/k3d_mpi.hpp"

#include <array>
#include <cmath>

namespace ut {

struct GridCanopy {
    jmk_module_data::JmkData data;
    jmk_module_radiat::JmkRadiat radiat;
    jmk_module_htrans::JmkHtrans htrans;
    jmk_module_debug::JmkDebug debug;
    BoxKernelWork work; // work vectors of the box kernels
};

// Cell widths 1..n from the third column of a grid table (rows -1..n+2).
Array<double, 1> jmk_cell_widths(View<const double, 2> grd, int n);

// A grid face field over the extended grid, two components, cleared.
Array<double, 4> jmk_face_field(BlockExtents blk);

// A face list (njmkdmal, 2) of the canopy's domain cells, cleared.
Array<double, 2> jmk_face_list(const jmk_module_data::JmkData& jmk);

// A vector of one value per canopy element (njmkal rows), cleared.
Array<double, 1> jmk_element_vector(const jmk_module_data::JmkData& jmk);

// Face accessors of the net-flux kernel. For canopy element n, sent(n, f, c) is component c of
// the radiation in the face field of the axis of face f (1..6: -x, +x, -y, +y, -z, +z) at the
// neighbour of n across f; own(n, a, c) component c of the field of axis a (1..3) at n itself.

// Grid face fields over the extended grid: the neighbour across a face is the adjacent cell,
// and the cell itself along an axis without ghost cells (offset 0).
struct GridFaces {
    const jmk_module_data::JmkData& jmk;
    std::array<View<const double, 4>, 3> field;
    std::array<int, 3> offset; // min(1, ngx), min(1, ngy), min(1, ngz)

    double sent(int n, int f, int c) const {
        const int a = (f - 1) / 2;
        int ijk[3] = {jmk.jmk_cell(1, n), jmk.jmk_cell(2, n), jmk.jmk_cell(3, n)};
        ijk[a] +=
            f % 2 == 1 ? -offset[static_cast<std::size_t>(a)] : offset[static_cast<std::size_t>(a)];
        return field[static_cast<std::size_t>(a)](ijk[0], ijk[1], ijk[2], c);
    }
    double own(int n, int a, int c) const {
        return field[static_cast<std::size_t>(a - 1)](jmk.jmk_cell(1, n), jmk.jmk_cell(2, n),
                                                      jmk.jmk_cell(3, n), c);
    }
};

// Face lists (njmkdmal, 2) of the domain cells: the neighbour across face f is the domain cell
// jmk_nbr6(f, n).
struct ListFaces {
    const jmk_module_data::JmkData& jmk;
    std::array<View<const double, 2>, 3> list;

    double sent(int n, int f, int c) const {
        return list[static_cast<std::size_t>((f - 1) / 2)](jmk.jmk_nbr6(f, n), c);
    }
    double own(int n, int a, int c) const { return list[static_cast<std::size_t>(a - 1)](n, c); }
};

// Adds to acc(n), for every canopy element n = 1..njmk, the power its six face neighbours send
// into it (the lower neighbour's component 1, the upper neighbour's component 2 of each axis)
// minus the power it sends out through its six faces (both components of each axis).
template <class Faces> void jmk_canopy_netflux(int njmk, const Faces& faces, View<double, 1> acc) {
    for (int n = 1; n <= njmk; ++n) {
        acc(n) += faces.sent(n, 1, 1) + faces.sent(n, 2, 2) + faces.sent(n, 3, 1) +
                  faces.sent(n, 4, 2) + faces.sent(n, 5, 1) + faces.sent(n, 6, 2) -
                  (faces.own(n, 1, 1) + faces.own(n, 1, 2) + faces.own(n, 2, 1) +
                   faces.own(n, 2, 2) + faces.own(n, 3, 1) + faces.own(n, 3, 2));
    }
}

// Deposits values(n)/vol(n) of the canopy elements as debug column `column` (0 for the spare
// rows).
void jmk_store_per_volume(jmk_module_debug::JmkDebug& dbg, int column,
                          const jmk_module_data::JmkData& jmk, View<const double, 1> values,
                          View<const double, 1> vol);

// Per-element box data of one radiation band: the inputs of the box kernels and the diffuse
// coefficients they give, rows 1..njmkal.
struct BandBoxes {
    explicit BandBoxes(int nal);
    Array<double, 2> size, area; // (3, nal)
    Array<double, 1> coef, ratio;
    Array<double, 2> trn; // (nal, 3)
    Array<double, 3> sct; // (nal, 3, 3)
    Array<double, 2> src; // (nal, 3)
};

// The diffuse box coefficients of one band for every canopy cell of `cnp`, whose edges are
// the widths dx(i), dy(j), dz(k) of its cell (band optics, then the diffuse box kernel).
void jmk_band_boxes(GridCanopy& cnp, int band, View<const double, 1> dx, View<const double, 1> dy,
                    View<const double, 1> dz, BandBoxes& boxes);

// The canopy flag of every cell of the extended grid: 1 for a canopy cell, 0 for an open one;
// ghost cells take the flag of the interior cell whose value the flow run's ghost rule for a
// cell-centred scalar copies into them (the mirror image across a domain face, or the cell at
// the other end of the y range when both y faces are periodic).
Array<int, 3> jmk_canopy_flag(const jmk_module_data::JmkData& jmk, BlockExtents blk,
                              const std::array<int, 6>& bcdom, const ProcessData& pd,
                              const k3d_module_indcmm::ExchangeBoxes& indcmm);

// The first canopy element of one Newton iteration of a leaf heat balance whose step is not a
// finite number. Such a balance can never converge; the grid canopies' heat balances fail on it
// at once instead of taking leaf temperatures that are no numbers.
struct NonFiniteLeafStep {
    int element = 0;   // 0 while every step is finite
    double temp = 0.0; // its leaf temperature before the step
    double step = 0.0;
    void note(int n, double t, double s) {
        if (element == 0 && !std::isfinite(s)) {
            element = n;
            temp = t;
            step = s;
        }
    }
};

// Writes the report of such a step to the canopy's message unit: "### error : heat balance in
// tree-canopy", the iteration, the element and its cell, its leaf temperature and step, and the
// air around it (pressure, temperature, humidity, wind). The caller adds its trailer.
void jmk_report_leaf_step(const jmk_module_data::JmkData& jmk, int iteration,
                          const NonFiniteLeafStep& s, const std::array<double, 4>& air);

// The log lines of a finished leaf heat balance on the canopy's log unit: "%%% loop of heat
// balance in tree-canopy =" with the iteration count and the pair (largest change, negated
// convergence flag) combined over the processes, then "min.&max. leaf-temp." with the smallest
// and largest of temp(1..njmk) over all processes (1e20 and -1e20 without canopy cells).
void jmk_log_heat_balance(const jmk_module_data::JmkData& jmk, const ProcessData& pd, int count,
                          const double (&change)[2], View<const double, 1> temp);

} // namespace ut
