// Diffusion of temperature and mass fractions: the explicit diffusive terms of the
// temperature and species equations, added to their tendencies, together with the
// interdiffusion correction of the temperature's advecting mass flux (the heat that species
// diffusion carries, divided by the mixture heat capacity).
#pragma once

#include "boundary/base/bndcnd_table.hpp"
#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "geometry/k3d_module_fv.hpp"
#include "geometry/kkk_module_gvfc.hpp"

#include <array>

namespace ut {

// Face fluxes of the temperature and species diffusion, owned by the caller and sized once
// per run; fit() reallocates only when the grid changes or more species are needed than held.
struct CldifTyWork {
    // Temperature fluxes: extended grid x 2 slices.
    Array<double, 4> flt;
    // Species fluxes: extended grid x 2 slices x max(ns, 1).
    Array<double, 5> fls;

    void fit(BlockExtents blk, int ns);
};

// Radiative wall surface temperatures of the three face directions, each over the extended
// grid x 2 slots (slot of the fluid side), -1.0e20 where a face is no radiative wall face. An
// empty view stands for a direction without any (the radiosity model off).
using WallSurfaceTemperatures = std::array<View<const double, 4>, 3>;

// Receiver of the diffusive face fluxes of each pass direction, through which the flow run
// hands them to the term budget: flt the temperature fluxes (extended grid x 2 slices), fls
// the species fluxes (extended grid x 2 slices x ns; not to be read when ns is 0).
class ScalarDiffusionTermSink {
public:
    virtual ~ScalarDiffusionTermSink() = default;
    virtual void add_sdif(int d, BlockExtents blk, int ns, View<const double, 4> flt,
                          View<const double, 5> fls) = 0;
};

// Adds the diffusive terms of t to dtdt and of ys(., s), s = 1..ns, to dydt(., s) in every
// interior cell, direction by direction (x, y, z; a direction whose ghost width is 0 or less
// is left out), with the face flux
//   F = rgm(f) a_f (phi(N) - phi(P)) / c(P),  a_f = (a(P) w(N) + a(N) w(P)) / (w(P) + w(N)),
// a = alamt for t and adfst(., s) for the species, on z faces multiplied cell by cell by the
// wall factors fwtt and fwty; rgm the diffusion factors rgmx, rgmy, rgmz of gvfc (an empty one
// stands for 1.0). The tendency
// is (gm(f) F_slice1(f) - gm(f-1) F_slice2(f-1)) / w(P) with the open-area fractions gmx, gmy,
// gmz of fv. On the faces of the boundary regions the fluid-side slices come from
// k3d_bcr_difflx_y and k3d_bcr_difflx_t. dtdt and dydt are never cleared; nothing is divided
// by density, heat capacity or open volume fraction.
//
// fltx, flty, fltz (extended grid x 2 slices) receive on the faces 0..m of each active
// direction the interdiffusion correction sum_s acps_f F_s / cpmx_f (acps and cpmx
// interpolated to the face like a_f, no wall factor), both slices, and on region faces the
// fluid-side slice that k3d_bcr_difflx_y sets; with ns = 0 they become 0. Other entries,
// and the arrays of an inactive direction, are left as passed.
//
//  t       temperature (potential temperature when the step transports it)
//  ys      mass fractions (ns components); cpmx mixture heat capacity; acps species heat
//          capacities (ns components); all positive heat capacities
//  alamt   effective conductivity; adfst effective species diffusion coefficients (ns)
//  fwtt    wall factor on alamt, fwty on every adfst, z faces only
//  htcf    wall heat-transfer coefficients per cell and direction (3 components), exnr the
//          factor from temperature to the diffused temperature (an empty one stands for 1.0);
//          both go to the region kernel
//  sdgn    implicit source coefficients of the step, extended grid x (0..ns): the region
//          kernel adds to its temperature component (the first) at walls with it = 4
//  Every coefficient and field is read on the interior cells and the first ghost layer.
//  tbsrf   radiative wall surface temperatures per direction for walls with it = 4; the
//          default (all empty) is the radiosity model off, under which such walls exchange
//          no heat
//  terms   receiver of the face fluxes of each direction, or nullptr
void k3d_cldif_ty(BlockExtents blk, int ns, View<const double, 2> xgrd, View<const double, 2> ygrd,
                  View<const double, 2> zgrd, View<const double, 3> t, View<const double, 4> ys,
                  View<const double, 3> cpmx, View<const double, 4> acps,
                  View<const double, 3> alamt, View<const double, 4> adfst,
                  View<const double, 3> fwtt, View<const double, 3> fwty,
                  View<const double, 4> htcf, View<const double, 3> exnr, View<double, 3> dtdt,
                  View<double, 4> dydt, View<double, 4> fltx, View<double, 4> flty,
                  View<double, 4> fltz, View<double, 4> sdgn, const k3d_module_fv::FvData& fv,
                  const kkk_module_gvfc::GvfcData& gvfc, const BoundaryTable& tb, CldifTyWork& work,
                  const WallSurfaceTemperatures& tbsrf = {},
                  ScalarDiffusionTermSink* terms = nullptr);

} // namespace ut
