/*
 * Two stages share the face-velocity arrays of MstFaceVelocity. mst_prep_interp divides each face
 * momentum by a face density and has the staggered-velocity boundary code fill the ghost layers.
 * It then copies the result into arrays that always have at least one ghost layer, repeating the
 * edge layer in directions of one cell. mst_interp_vel reads those arrays through MstAirFields, so
 * mst_prep_interp must have run for the current flow state first. Closed faces of the face map
 * zero the weights of the neighbours behind them.
 */
#include "mist/mst_interp.hpp"

#include "boundary/base/k3d_bcg.hpp"
#include "mist/mst_exchange.hpp"
#include "common/array.hpp"

#include <algorithm>
#include <array>

namespace ut {

namespace {

// The box of the face velocities: at least one ghost layer in every direction.
std::array<Extent, 3> face_velocity_box(BlockExtents blk) {
    // max(1, ng) gives a direction with no ghost layers the layers 0 and m+1 as well, because
    // mst_interp_vel reads faces i-1 and neighbour i2 even there.
    const int gx = std::max(1, blk.ngx);
    const int gy = std::max(1, blk.ngy);
    const int gz = std::max(1, blk.ngz);
    return {Extent{1 - gx, blk.mx + gx}, Extent{1 - gy, blk.my + gy}, Extent{1 - gz, blk.mz + gz}};
}

// Both sets of fields are refitted and zeroed on every call, so no value from an earlier step
// survives outside the ranges written below.
void size_fields(BlockExtents blk, MstFaceVelocity& f) {
    for (Array<double, 3>* a : {&f.mst_uf, &f.mst_vf, &f.mst_wf}) {
        fit_extents(*a, face_velocity_box(blk));
        a->fill(0.0);
    }
    for (Array<double, 3>* a : {&f.work_u, &f.work_v, &f.work_w}) {
        fit_extents(*a, blk.extended_box());
        a->fill(0.0);
    }
}

// In a direction of one cell the layers beyond the cell copy it.
void copy_single_layers(BlockExtents blk, Array<double, 3>& f) {
    // The loops cover the whole array including its ghost layers, so the copied layers also fill
    // the corners.
    const int lo[3] = {f.lbound(0), f.lbound(1), f.lbound(2)};
    const int hi[3] = {f.ubound(0), f.ubound(1), f.ubound(2)};
    if (blk.ngx == 0) {
        for (int k = lo[2]; k <= hi[2]; ++k) {
            for (int j = lo[1]; j <= hi[1]; ++j) {
                f(0, j, k) = f(1, j, k);
                f(blk.mx + 1, j, k) = f(blk.mx, j, k);
            }
        }
    }
    if (blk.ngy == 0) {
        for (int k = lo[2]; k <= hi[2]; ++k) {
            for (int i = lo[0]; i <= hi[0]; ++i) {
                f(i, 0, k) = f(i, 1, k);
                f(i, blk.my + 1, k) = f(i, blk.my, k);
            }
        }
    }
    if (blk.ngz == 0) {
        for (int j = lo[1]; j <= hi[1]; ++j) {
            for (int i = lo[0]; i <= hi[0]; ++i) {
                f(i, j, 0) = f(i, j, 1);
                f(i, j, blk.mz + 1) = f(i, j, blk.mz);
            }
        }
    }
}

// The face-map code of face (i, j, k) of direction c (1, 2, 3), as a weight: 0 for a face of a
// direction of one cell (its neighbour lies outside the grid) and for a face outside the map.
int face_code(const MstAirFields& a, int i, int j, int k, int c) {
    // The bounds test is needed because the diagonal lookups in mst_interp_vel can step one cell
    // beyond the map's range.
    const int ng = c == 1 ? a.blk.ngx : (c == 2 ? a.blk.ngy : a.blk.ngz);
    const auto& fm = a.mst_facemap;
    if (ng == 0 || i < fm.lbound(0) || i > fm.ubound(0) || j < fm.lbound(1) || j > fm.ubound(1) ||
        k < fm.lbound(2) || k > fm.ubound(2)) {
        return 0;
    }
    return fm(i, j, k, c);
}

} // namespace

void mst_prep_interp(BlockExtents blk, View<const double, 2> xgrd, View<const double, 2> ygrd,
                     View<const double, 2> zgrd, View<const double, 4> r, View<const double, 3> ru,
                     View<const double, 3> rv, View<const double, 3> rw, const MstGeometry& geo,
                     MstFaceVelocity& fvel) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    size_fields(blk, fvel);
    // With ng = 0, d is 0: the loops start at face 1 and i + dx is i itself, so the density mean
    // uses the one cell twice. With ng >= 1 the loops also build face 0 from cells 0 and 1.
    const int dx = std::min(ngx, 1);
    const int dy = std::min(ngy, 1);
    const int dz = std::min(ngz, 1);
    auto& u = fvel.work_u;
    auto& v = fvel.work_v;
    auto& w = fvel.work_w;
    for (int k = 1 - dz; k <= mz; ++k) {
        for (int j = 1 - dy; j <= my; ++j) {
            for (int i = 1 - dx; i <= mx; ++i) {
                u(i, j, k) = ru(i, j, k) / mst_wavg(xgrd(i, 3), xgrd(i + dx, 3), r(i, j, k, 1),
                                                    r(i + dx, j, k, 1));
                v(i, j, k) = rv(i, j, k) / mst_wavg(ygrd(j, 3), ygrd(j + dy, 3), r(i, j, k, 1),
                                                    r(i, j + dy, k, 1));
                w(i, j, k) = rw(i, j, k) / mst_wavg(zgrd(k, 3), zgrd(k + dz, 3), r(i, j, k, 1),
                                                    r(i, j, k + dz, 1));
            }
        }
    }
    // The boundary routine fills the work fields' ghost layers, so the copy below must follow it.
    k3d_bcg_velstg(blk, 1, u.view(), v.view(), w.view(), geo.bcdom, geo.pd, geo.indcmm);
    const std::pair<Array<double, 3>*, const Array<double, 3>*> copies[3] = {
        {&fvel.mst_uf, &u}, {&fvel.mst_vf, &v}, {&fvel.mst_wf, &w}};
    for (const auto& [to, from] : copies) {
        // Only the flow's ghost width ng is copied; in a direction with ng = 0 the layers 0 and
        // m+1 stay zero until copy_single_layers fills them.
        for (int k = 1 - ngz; k <= mz + ngz; ++k) {
            for (int j = 1 - ngy; j <= my + ngy; ++j) {
                for (int i = 1 - ngx; i <= mx + ngx; ++i) {
                    (*to)(i, j, k) = (*from)(i, j, k);
                }
            }
        }
        copy_single_layers(blk, *to);
    }
}

void mst_interp_vel(const MstAirFields& a, int i, int j, int k, double x, double y, double z,
                    double& ua, double& va, double& wa, double& rho, double& mu) {
    const auto& xg = a.xgrd;
    const auto& yg = a.ygrd;
    const auto& zg = a.zgrd;
    // Neighbours on the parcel's side, and the faces towards them.
    const int i2 = x >= xg(i, 2) ? i + 1 : i - 1;
    const int j2 = y >= yg(j, 2) ? j + 1 : j - 1;
    const int k2 = z >= zg(k, 2) ? k + 1 : k - 1;
    const int im = std::min(i, i2);
    const int jm = std::min(j, j2);
    const int km = std::min(k, k2);
    // dx1 and dx2 always share a sign (both negative when the neighbour is below), so the four
    // products in each weight set share a sign. Dividing by their sum turns them into plain
    // bilinear weights. For instance, dy1 = 0.25 and dy2 = 0.75 give the own cell 0.75 of the
    // weight.
    const double dx1 = x - xg(i, 2);
    const double dx2 = xg(i2, 2) - x;
    const double dy1 = y - yg(j, 2);
    const double dy2 = yg(j2, 2) - y;
    const double dz1 = z - zg(k, 2);
    const double dz2 = zg(k2, 2) - z;
    // Open faces weigh 1; a diagonal neighbour counts when either pair of faces leads to it.
    const double ax = face_code(a, im, j, k, 1);
    const double ay = face_code(a, i, jm, k, 2);
    const double az = face_code(a, i, j, km, 3);
    // The diagonal (j2, k2) counts if the y face and then the neighbour's z face are open, or the
    // z face and then the neighbour's y face.
    const double dyz = std::max(face_code(a, i, j2, km, 3) * ay, face_code(a, i, jm, k2, 2) * az);
    const double dxz = std::max(face_code(a, i2, j, km, 3) * ax, face_code(a, im, j, k2, 1) * az);
    const double dxy = std::max(face_code(a, i2, jm, k, 2) * ax, face_code(a, im, j2, k, 1) * ay);

    // One velocity component: on each of the cell's two faces along its axis the weighted mean
    // over the four positions across the axis (own or neighbour index in each of the two other
    // directions), then linear between the faces.
    const auto component = [](auto at, double w11, double w12, double w21, double w22, double pos,
                              double lower, double upper, double width) {
        // face[0] is the lower face (index i-1) and face[1] the upper face (index i).
        double face[2];
        for (int n = 0; n < 2; ++n) {
            face[n] = (at(n, false, false) * w11 + at(n, false, true) * w12 +
                       at(n, true, false) * w21 + at(n, true, true) * w22) /
                      (w11 + w12 + w21 + w22);
        }
        // Linear in pos between the face coordinates: at pos = lower the result is face[0], and at
        // pos = upper it is face[1]. The width from column 3 is used as upper - lower.
        return ((pos - lower) * face[1] + (upper - pos) * face[0]) / width;
    };
    // The own position always keeps its weight; a neighbour's weight is zeroed by its closed face
    // code.
    ua = component(
        [&](int n, bool b, bool c) { return a.mst_uf(i - 1 + n, b ? j2 : j, c ? k2 : k); },
        dy2 * dz2, dy2 * dz1 * az, dy1 * dz2 * ay, dy1 * dz1 * dyz, x, xg(i - 1, 1), xg(i, 1),
        xg(i, 3));
    va = component(
        [&](int n, bool b, bool c) { return a.mst_vf(b ? i2 : i, j - 1 + n, c ? k2 : k); },
        dx2 * dz2, dx2 * dz1 * az, dx1 * dz2 * ax, dx1 * dz1 * dxz, y, yg(j - 1, 1), yg(j, 1),
        yg(j, 3));
    wa = component(
        [&](int n, bool b, bool c) { return a.mst_wf(b ? i2 : i, c ? j2 : j, k - 1 + n); },
        dx2 * dy2, dx2 * dy1 * ay, dx1 * dy2 * ax, dx1 * dy1 * dxy, z, zg(k - 1, 1), zg(k, 1),
        zg(k, 3));

    // span and dz1, dz2 carry the same sign, so a parcel at its own centre (dz1 = 0, dz2 = span)
    // gets exactly its own cell's density and viscosity.
    if (az >= 1.0) {
        const double span = zg(k2, 2) - zg(k, 2);
        rho = (a.r(i, j, k2, 1) * dz1 + a.r(i, j, k, 1) * dz2) / span;
        mu = (a.amu(i, j, k2) * dz1 + a.amu(i, j, k) * dz2) / span;
    }
}

} // namespace ut
