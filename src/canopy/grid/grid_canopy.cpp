/*
 * Turns the flow grid's tables and fields into the grid canopies' work data: cleared vectors, face
 * lists and face fields sized from the canopy and block extents, cell widths, and a 0/1 canopy
 * flag completed in the ghost cells. jmk_band_boxes runs band optics and then the diffuse box
 * kernel into one BandBoxes. The remaining routines write per-volume debug columns and the error
 * and log lines of a leaf heat balance.
 */
#include "canopy/grid/grid_canopy.hpp"

#include "boundary/base/k3d_bcg.hpp"
#include "canopy/core/jmk_cal_absorb.hpp"
#include "common/block_extents.hpp"
#include "common/listout.hpp"

#include <algorithm>

namespace ut {

// Takes rows 1..n of the third column, so the table must reach row n.
Array<double, 1> jmk_cell_widths(View<const double, 2> grd, int n) {
    Array<double, 1> d({Extent{1, n}});
    for (int i = 1; i <= n; ++i) {
        d(i) = grd(i, 3);
    }
    return d;
}

Array<double, 4> jmk_face_field(BlockExtents blk) {
    return Array<double, 4>(blk.extended_box(2), 0.0);
}

Array<double, 2> jmk_face_list(const jmk_module_data::JmkData& jmk) {
    return Array<double, 2>({Extent{1, jmk.njmkdmal}, Extent{1, 2}}, 0.0);
}

Array<double, 1> jmk_element_vector(const jmk_module_data::JmkData& jmk) {
    return Array<double, 1>({Extent{1, jmk.njmkal}}, 0.0);
}

void jmk_store_per_volume(jmk_module_debug::JmkDebug& dbg, int column,
                          const jmk_module_data::JmkData& jmk, View<const double, 1> values,
                          View<const double, 1> vol) {
    // Rows njmk+1..njmkal stay zero. For example, values(n) = 6.0 over vol(n) = 2.0 stores 3.0.
    Array<double, 1> col = jmk_element_vector(jmk);
    for (int n = 1; n <= jmk.njmk; ++n) {
        col(n) = values(n) / vol(n);
    }
    jmk_module_debug::strdbg(dbg, column, jmk.njmkal, col.cview());
}

BandBoxes::BandBoxes(int nal)
    : size({Extent{1, 3}, Extent{1, nal}}, 0.0), area({Extent{1, 3}, Extent{1, nal}}, 0.0),
      coef({Extent{1, nal}}, 0.0), ratio({Extent{1, nal}}, 0.0),
      trn({Extent{1, nal}, Extent{1, 3}}, 0.0),
      sct({Extent{1, nal}, Extent{1, 3}, Extent{1, 3}}, 0.0),
      src({Extent{1, nal}, Extent{1, 3}}, 0.0) {}

void jmk_band_boxes(GridCanopy& cnp, int band, View<const double, 1> dx, View<const double, 1> dy,
                    View<const double, 1> dz, BandBoxes& boxes) {
    const jmk_module_data::JmkData& jmk = cnp.data;
    // The order matters: the kernel reads size, area, coef and ratio as this call leaves them,
    // then writes trn, sct and src.
    jmk_module_radiat::jmk_radiat_swscat(jmk.njmk, band, dx, dy, dz, jmk.jmk_cell.cview(),
                                         jmk.jmk_lad.cview(), boxes.size.view(), boxes.area.view(),
                                         boxes.coef.view(), boxes.ratio.view());
    jmk_cal_absorb(jmk.njmk, boxes.size.cview(), boxes.area.cview(), boxes.coef.cview(),
                   boxes.ratio.cview(), boxes.trn.view(), boxes.sct.view(), boxes.src.view(),
                   cnp.work);
}

Array<int, 3> jmk_canopy_flag(const jmk_module_data::JmkData& jmk, BlockExtents blk,
                              const std::array<int, 6>& bcdom, const ProcessData& pd,
                              const k3d_module_indcmm::ExchangeBoxes& indcmm) {
    const auto box = blk.extended_box();
    Array<double, 3> marker(box, 0.0);
    for (int n = 1; n <= jmk.njmk; ++n) {
        // A real marker is used so that the scalar ghost routine can fill the ghost cells. A
        // copied value within 0.1 of 1.1 still truncates to 1 below.
        marker(jmk.jmk_cell(1, n), jmk.jmk_cell(2, n), jmk.jmk_cell(3, n)) = 1.1;
    }
    k3d_bcg_scalar(blk, marker.view(), bcdom, pd, indcmm);
    Array<int, 3> flag(box, 0);
    // The flat copy works because marker and flag share one box and so one element layout.
    // static_cast truncates toward zero, so 1.1 gives 1 and 0.0 gives 0.
    for (std::size_t p = 0; p < flag.size(); ++p) {
        flag.data()[p] = static_cast<int>(marker.data()[p]);
    }
    return flag;
}

void jmk_report_leaf_step(const jmk_module_data::JmkData& jmk, int iteration,
                          const NonFiniteLeafStep& s, const std::array<double, 4>& air) {
    const int msg = jmk.jmk_msgunit;
    const int n = s.element;
    list_write(msg, "### error : heat balance in tree-canopy");
    list_write(msg, "leaf temperature not finite : iteration,element,(i,j,k) =", iteration, n,
               jmk.jmk_cell(1, n), jmk.jmk_cell(2, n), jmk.jmk_cell(3, n));
    list_write(msg, "leaf-temp.,step =", s.temp, s.step);
    list_write(msg, "pressure,air-temp.,humidity,wind =", air[0], air[1], air[2], air[3]);
}

void jmk_log_heat_balance(const jmk_module_data::JmkData& jmk, const ProcessData& pd, int count,
                          const double (&change)[2], View<const double, 1> temp) {
    list_write(jmk.jmk_logunit, "%%% loop of heat balance in tree-canopy =", count, change[0],
               change[1]);
    double extremes[2] = {1e20, -1e20}; // smallest (negated for the maximum), largest
    for (int n = 1; n <= jmk.njmk; ++n) {
        extremes[0] = std::min(extremes[0], temp(n));
        extremes[1] = std::max(extremes[1], temp(n));
    }
    // Negating the minimum lets one maximum reduction give both values. For example, local minima
    // 280 and 285 become -280 and -285; their maximum is -280, which is printed as 280.
    extremes[0] = -extremes[0];
    k3d_m_maxr(pd, extremes);
    list_write(jmk.jmk_logunit, "min.&max. leaf-temp.", -extremes[0], extremes[1]);
}

} // namespace ut
