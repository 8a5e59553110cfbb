// Layer thermal data of the surface model: turns the layer structures and the surface-property
// table into the numbers that the heat-balance steps use. At set-up tsrf_set_gdata fills every
// layer's thickness and properties, marks the patches that the surface balance solves and
// points each at the surface-property row of its outer surface; tsrf_layer_conduct derives the
// conductances between layer nodes and the explicit stability limit of the conduction;
// tsrf_layer_uvalue each patch's overall transmittance and heat capacity. In every radiation
// step tsrf_set_lwemit gives each patch its emitted radiation.
//
// Layer numbering: node 0 is the outer surface, layer k (1..tsrf_nlyr) has its node at its
// centre; tsrf_lyr_cond(k) couples node k and node k+1, tsrf_lyr_cond(0) the surface and layer
// 1, tsrf_lyr_cond(tsrf_nlyr) the last layer and the back side.
#pragma once

#include "common/array.hpp"
#include "surface/data/tsrf_module_data.hpp"
#include "surface/data/tsrf_module_lyrstrct.hpp"
#include "surface/data/tsrf_module_patch.hpp"
#include "surface/data/tsrf_module_srfprp.hpp"

namespace ut {

// Fills ptch_solve, ptch_isrf, tsrf_nlyr, the layer thickness, heat capacity, conductivity and
// extinction, ptch_hc (HTRNS) and ptch_hm (HTRNS/1005) of every patch. Tree patches and
// type-6 patches point at the two fixed rows of the surface-property table, other patches
// without layers at row 1. An element code without surface-property row is a data error
// ("(tsrf_set_gdata)", ierr = 1). The layer arrays must hold every patch's layers and its
// back-side node (d.mzg from lyrstrct_max_layers).
void tsrf_set_gdata(int iunmsg, const tsrf_module_patch::PatchTable& patch,
                    const tsrf_module_lyrstrct::LyrStrct& ls,
                    const tsrf_module_srfprp::SurfPropTable& sp, tsrf_module_data::TsrfData& d,
                    int& ierr);

// Conductances between the nodes of every solved patch (two half layers in series inside,
// 2 lambda/dz at the surface, the last half layer in series with ptch_hback at the back) and
// the explicit stability limit dt_ground, written to the log unit as "%%% delta-t in ground = ".
// Faces without any conductance (zero conductivity on both sides, or at the back) get 0; with
// no conductance anywhere there is no limit, and dt_ground is a large sentinel value.
void tsrf_layer_conduct(int iunlog, tsrf_module_data::TsrfData& d);

// The limit dt_ground takes when no node of any patch conducts.
constexpr double no_stability_limit = 1e30;

// Overall transmittance from the outer air through the layers to the back side (column 1) and
// heat capacity of the layers per area (column 2) of every solved patch. A layer without
// conductivity, or a surface coefficient <= 0, leaves the transmittance 0.
void tsrf_layer_uvalue(tsrf_module_data::TsrfData& d);

// Emitted long-wave and given-off short-wave radiation of every patch [W/m2]: building
// surfaces, land, water, panels and far boundary emit ems(ptch_isrf) sigma Ts^4 (Ts node 0 of
// tsrf_tlyr); tree patches give off their canopy radiosities; type 6 emits nothing.
void tsrf_set_lwemit(int npatch, View<const int, 1> ptch_isrf, View<const int, 1> type,
                     View<const double, 2> tsrf_tlyr, View<const double, 1> ems,
                     View<const double, 1> lw_radiosity, View<const double, 1> sw_radiosity,
                     View<double, 1> lw_emit, View<double, 1> sw_emit);

} // namespace ut
