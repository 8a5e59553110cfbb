/*
 * Builds the maps through which droplets see the block's geometry: double-precision code fields
 * start at 1, and the cells and faces that the fractions and surface data close are set to 0 over
 * the interior and the lower ghost layers. The flow's ghost routines then fill the remaining ghost
 * layers, and the codes are rounded into the integer cell and face maps. mst_closed_reason
 * restates the cell rule in words for messages.
 */
#include "mist/mst_maps.hpp"

#include "boundary/base/k3d_bcg.hpp"
#include "common/array.hpp"
#include "common/listout.hpp"

#include <algorithm>
#include <cmath>

namespace ut {

void mst_make_maps(BlockExtents blk, const MstGeometry& geo, MstMaps& maps) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    const auto box = blk.extended_box();
    fit_extents(maps.mst_cellmap, box);
    fit_extents(maps.mst_facemap, blk.extended_box(3));
    for (Array<double, 3>* a :
         {&maps.cell_code, &maps.xface_code, &maps.yface_code, &maps.zface_code}) {
        fit_extents(*a, box);
    }
    // Every code starts open. The upper ghost layers are not visited by the loop and get their
    // values only from the ghost routines below.
    maps.cell_code.fill(1.0);
    maps.xface_code.fill(1.0);
    maps.yface_code.fill(1.0);
    maps.zface_code.fill(1.0);

    const auto& fv = geo.fv;
    for (int k = 1 - ngz; k <= mz; ++k) {
        for (int j = 1 - ngy; j <= my; ++j) {
            for (int i = 1 - ngx; i <= mx; ++i) {
                // A positive value in any of the three swlr components is enough to close the
                // cell.
                const double swmax =
                    std::max({fv.swlr(i, j, k, 1), fv.swlr(i, j, k, 2), fv.swlr(i, j, k, 3)});
                // A cell that the fractions closed keeps gmc = 1: its closed-cell mark keeps a
                // nozzle out of it and makes a droplet that reaches it deposit.
                if (swmax > 0.0 || fv.gmc(i, j, k) < 1.0 || fv.igrp(i, j, k) > 0) {
                    maps.cell_code(i, j, k) = 0.0;
                }
                // A face counts as open only when its open-area fraction is at least 1e-20. A
                // fraction of, say, 1e-25 closes it just as 0 does.
                if (fv.gmx(i, j, k) < 1.0e-20) {
                    maps.xface_code(i, j, k) = 0.0;
                }
                if (fv.gmy(i, j, k) < 1.0e-20) {
                    maps.yface_code(i, j, k) = 0.0;
                }
                if (fv.gmz(i, j, k) < 1.0e-20) {
                    maps.zface_code(i, j, k) = 0.0;
                }
            }
        }
    }
    // This call must follow the loop, so that the ghost copies are taken from the final interior
    // codes.
    k3d_bcg_scalar(blk, maps.cell_code.view(), geo.bcdom, geo.pd, geo.indcmm);
    k3d_bcg_velstg(blk, 0, maps.xface_code.view(), maps.yface_code.view(), maps.zface_code.view(),
                   geo.bcdom, geo.pd, geo.indcmm);

    // Rounding to the nearest integer, rather than truncating, keeps a ghost value such as
    // 0.9999999 from becoming 0.
    const auto to_code = [](double v) { return static_cast<int>(std::lround(v)); };
    // The flat copy relies on cell_code and mst_cellmap being fitted to the same box, so both
    // sequences have equal length and order.
    std::transform(maps.cell_code.flat().begin(), maps.cell_code.flat().end(),
                   maps.mst_cellmap.flat().begin(), to_code);
    const Array<double, 3>* faces[3] = {&maps.xface_code, &maps.yface_code, &maps.zface_code};
    for (int d = 0; d < 3; ++d) {
        const auto codes = faces[d]->flat();
        // Component d+1 of the face map receives the codes of direction d: x gives component 1, y
        // gives 2 and z gives 3.
        const auto out = component(maps.mst_facemap.view(), d + 1).flat();
        std::transform(codes.begin(), codes.end(), out.begin(), to_code);
    }
}

std::string mst_closed_reason(const k3d_module_fv::FvData& fv, int i, int j, int k) {
    std::string why;
    const auto add = [&](const std::string& reason) {
        why += (why.empty() ? "" : " and ") + reason;
    };
    if (fv.igrp(i, j, k) > 0) {
        add("it is closed to the flow (inside an obstacle, or cut off from the open air)");
    }
    if (fv.gmc(i, j, k) < 1.0) {
        add("it is not completely open (gmc =" + list_record(fv.gmc(i, j, k)) + " )");
    }
    if (std::max({fv.swlr(i, j, k, 1), fv.swlr(i, j, k, 2), fv.swlr(i, j, k, 3)}) > 0.0) {
        add("it holds surfaces of the SurfTemp file (swlr1..3 =" +
            list_record(fv.swlr(i, j, k, 1), fv.swlr(i, j, k, 2), fv.swlr(i, j, k, 3)) +
            " ), on which droplets deposit");
    }
    return why;
}

} // namespace ut
