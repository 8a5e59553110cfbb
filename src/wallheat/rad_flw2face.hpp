// Values carried between the radiative wall faces of the flow grid and the radiation faces by
// area overlap, one face direction at a time, with the check that both grids cover the same
// surfaces.
#pragma once

#include "common/array.hpp"

#include "wallheat/rad_module_data.hpp"
#include <cstdint>

namespace ut {

// Working storage of rad_flw2face, sized once for the run by fit() and cleared by each call:
// per radiation face the value laid on, the covered area and the sum of flow values, and per
// listed flow face the covered area and the sum of radiation-face values.
struct Flw2faceWork {
    Array<double, 1> fc_value; // 1..nfcdm
    Array<double, 1> fc_area;
    Array<double, 1> fc_sum;
    Array<double, 1> fl_area; // 1..nbsrfdm
    Array<double, 1> fl_sum;

    // Bytes that fit() takes for this radiation model.
    static std::uint64_t bytes(const rad_module_data::RadData& rad);
    void fit(const rad_module_data::RadData& rad);
};

// The largest relative area mismatch of direction d that the area check of rad_flw2face
// found, from the sums that call left in `work`, and the face that has it: a listed flow face
// (flow_face > 0, with its side component) or a radiation face (rad_face > 0), the first in
// the check's order (the flow faces, then the radiation faces); its own area, the area the
// other grid's faces cover of it, and the mismatch |covered - own| / own. Nothing found leaves
// both numbers 0 and the mismatch 0.
struct AreaMismatch {
    int flow_face = 0;
    int side = 0;
    int rad_face = 0;
    double own = 0.0;
    double covered = 0.0;
    double error = 0.0;
};
AreaMismatch rad_area_mismatch(int d, View<const double, 2> xgrd, View<const double, 2> ygrd,
                               View<const double, 2> zgrd, const rad_module_data::RadData& rad,
                               const Flw2faceWork& work);

// One transfer for direction idir (1 x, 2 y, 3 z); only flow faces and radiation faces normal
// to it take part.
//  mtrans  1: flow faces to radiation faces, fcval(n) := area-weighted mean of flwval over the
//          flow faces that cover face n; 2: radiation faces to flow faces, flwval := area-
//          weighted mean of the laid-on values over the radiation faces that cover the flow
//          face; other: neither, only the sums are formed. Entries nothing covers keep their
//          values.
//  mvalue  the value laid on by radiation face n: 1 fcval(n) / area(n), 2 fcval(n), other 0.
//  msel    the flow faces of each (idir, s) block: > 0 those of known temperature, 0 all,
//          < 0 those whose temperature is computed.
//  flwval  two-sided face field (extended grid x 2); fcval 1..nfcdm.
//  areachk > 0 on entry asks for the area check and returns the largest relative mismatch of
//          covered and own area over the flow faces of the direction (all of its blocks) and
//          its radiation faces; otherwise left unchanged.
// A flow face lies on the node plane nearest to it (halves away from zero, held in
// 0..nxyz(idir)); across it, the overlap with each radiation-grid cell it touches counts, the
// radiation face that covers that grid face taken from the face map that the set-up built
// (rad_module_data::set_face_map).
void rad_flw2face(int mtrans, int mvalue, int msel, int idir, View<const double, 2> xgrd,
                  View<const double, 2> ygrd, View<const double, 2> zgrd, View<double, 4> flwval,
                  View<double, 1> fcval, double& areachk, const rad_module_data::RadData& rad,
                  Flw2faceWork& work);

} // namespace ut
