// Per-tree kernels of the crown boxes' six faces. A crown box has the faces 1 lower x, 2 upper x,
// 3 lower y, 4 upper y, 5 lower z, 6 upper z: axis a has the faces 2a-1 and 2a. Every array is
// tree-major (the tree index runs fastest); the kernels treat trees 1..n and never touch rows
// after n.
//
// Arrays they combine:
//   beam pair (ndim, 2), one per axis: the direct beam on the lower face (1) and the upper
//     face (2) of the axis;
//   scattered-light pair (ndim, 2), one per axis: light scattered out through the upper
//     face (1) and the lower face (2) of the axis;
//   axis flux record (ndim, 6), one per axis: radiation entering through the lower face (1),
//     leaving through the upper face (2), leaving through the lower face (5), entering through
//     the upper face (6); components 3 and 4 are not read;
//   face array (ndim, 6): one value per tree and face; tree sum (ndim).
//
// A thin layer (a tree whose properties make it a layer of leaves rather than a box) lets
// radiation through along its thinnest axis only; its two routines replace the box kernels'
// coefficients for those trees.
#pragma once

#include "common/array.hpp"

#include <array>

namespace ut {

// The direct beam a tree absorbs: acc(i) += the beam entering through the sun-side faces less
// the beam leaving through the far faces less the six scattered-light values. `isgn` holds the
// ray signs: the sun-side face of an axis is its upper face (component 2 of the beam pair) where
// the sign is -1, its lower face (component 1) otherwise. A beam that enters along one axis may
// leave along another, so an axis's exit may exceed its entry; the signs keep that beam from
// being counted as absorbed.
void jmk3_face_absorb_sum(int n, const std::array<int, 3>& isgn, View<const double, 2> px,
                          View<const double, 2> py, View<const double, 2> pz,
                          View<const double, 2> qx, View<const double, 2> qy,
                          View<const double, 2> qz, View<double, 1> acc);

// Adds the scattered light of the three axes to the faces it leaves through.
void jmk3_face_add_pairs(int n, View<const double, 2> qx, View<const double, 2> qy,
                         View<const double, 2> qz, View<double, 2> face);

// net(i) += radiation entering minus radiation leaving through the six faces.
void jmk3_face_net_sum(int n, View<const double, 2> fx, View<const double, 2> fy,
                       View<const double, 2> fz, View<double, 1> net);

// Adds the radiation leaving each face to the face array: face 2a-1 component 5 of axis a, face
// 2a component 2.
void jmk3_face_add_sides(int n, View<const double, 2> fx, View<const double, 2> fy,
                         View<const double, 2> fz, View<double, 2> face);

// A cut face (trunc(f, i) > 0) is a mirror: the crown goes on beyond it, so what enters through
// it is what leaves through it. The records, assembled with the radiation arriving from outside
// (none on a cut face), are completed with what the mirrors send back in: the entering components
// of the cut faces are solved for so that each equals its face's leaving component, that
// radiation crossing or being scattered in the box (tables `trn`, `sct` of jmk_cal_absorb) like
// any other, and every face's leaving component takes it in. A cut face then adds nothing to the
// tree's net radiation. Radiation that nothing in the box absorbs or turns aside (no leaves in
// the band) between two cut faces is left as the faces gave it.
void jmk3_face_trunc_bc(int n, View<const int, 2> trunc, View<const double, 2> trn,
                        View<const double, 3> sct, View<double, 2> fx, View<double, 2> fy,
                        View<double, 2> fz);

// Long-wave emission table of trees 1..n: emis(i, a) is the radiation that leaves tree i
// through one face of axis a per unit of the black-body exitance sigma T^4 of its leaves [m2],
// the emission that makes the box give back, face by face, just what it takes of black-body
// radiation at its own temperature (Kirchhoff's law): with s_a = facearea(i, a), the face less
// what its transfer tables (trn, sct of jmk_cal_absorb) send out through it of black-body
// radiation arriving on all six faces,
//   emis(i, a) = s_a (1 - trn(i, a) - sct(i, a, a)) - 2 sum over b /= a of sct(i, a, b) s_b.
// A thin layer (cnpyflg <= 0) passes radiation along its thinnest axis h of `size` only and
// emits through the faces of that axis alone: emis(i, h) = (1 - omega)(1 - m) s_h, 0 otherwise.
void jmk3_face_emission(int n, View<const double, 2> size, View<const double, 2> facearea,
                        View<const int, 1> cnpyflg, View<const double, 2> trn,
                        View<const double, 3> sct, View<double, 2> emis);

// The thinnest axis of a box of edges L1, L2, L3 (1..3): z when L3 <= min(L1, L2), else y when
// L1 >= L2, else x.
int thinnest_axis(double l1, double l2, double l3);

// Diffuse coefficients (layouts of jmk_cal_absorb) of the trees with cnpyflg <= 0: with
// m = exp(-coef L_h) and omega = ratio clipped to [0, 1], trn(i,h) = m, sct(i,h,h) =
// omega (1 - m), src(i,h) = (1 - omega)(1 - m) L1 L2 L3, every other entry 0.
void cnpy_trans_diffuse(int n, View<const double, 2> size, View<const double, 1> coef,
                        View<const double, 1> ratio, View<const int, 1> cnpyflg,
                        View<double, 2> trn, View<double, 3> sct, View<double, 2> src);

// Direct-beam coefficients (layouts of jmk_sundir_absorb) of the trees with cnpyflg <= 0, for a
// beam along `sundir` (its length and sign do not matter): with c_h the direction cosine of the
// thinnest axis, m = exp(-coef L_h / c_h) (0 when c_h = 0), btrn(i,h,h) = m, bsct(i,h,h) =
// (1 - m) ratio, every other entry 0.
void cnpy_trans_direct(int n, const std::array<double, 3>& sundir, View<const double, 2> size,
                       View<const double, 1> coef, View<const double, 1> ratio,
                       View<const int, 1> cnpyflg, View<double, 3> btrn, View<double, 3> bsct);

} // namespace ut
