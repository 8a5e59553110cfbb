// Solid-fluid wall coupling of the solid conduction: the conductive heat balance of every cell
// through its faces, weighted by the share of each face that is solid, with the wall faces of
// the boundary regions exchanging heat with the wall surface instead of the cell beyond; and
// the conductances of those wall faces in the matrix of the implicit step.
//
// The solid never sees the air: it meets the wall surfaces, whose temperatures are those of the
// regions (temperature flags 1 and 3, and 4 with a positive region temperature) or the
// radiosity model's surface temperatures (flag 4 with a region temperature <= 0, and the
// radiative faces of other flags).
//
// Wall faces: for region b and direction d the region face walk (boundary/region_faces.hpp)
// gives the face f and the fluid-side cell c; the wall cell is 2f - c + 1 (inside a volume
// region, beyond a plane one). Two-sided face fields hold per face of one direction the value
// of side component 1 (the wall cell lies above the face, the fluid below) and 2 (the wall
// cell lies below).
#pragma once

#include "boundary/base/bndcnd_table.hpp"
#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "wallheat/rad_module_data.hpp"

namespace ut {

// Two-sided face fields of the coupling over the extended grid, sized once for the run: the
// face fluxes W of one direction, the surface temperatures TB as the radiosity model delivers
// them and the face temperatures TA.
struct SldCouplWork {
    Array<double, 4> w;
    Array<double, 4> tb;
    Array<double, 4> ta;
    void fit(BlockExtents blk);
};

// Calls face(i, j, k, f) for every face of direction d (1 x, 2 y, 3 z) between two cells of
// the interior rows: the faces f = 0..m along d, the interior cells across, k outermost and i
// innermost; (i, j, k) is the cell below the face (its index along d is f), the cell above it
// lies one step further along d.
template <typename Face> void for_each_conduction_face(BlockExtents blk, int d, Face&& face) {
    const int i0 = d == 1 ? 0 : 1;
    const int j0 = d == 2 ? 0 : 1;
    const int k0 = d == 3 ? 0 : 1;
    for (int k = k0; k <= blk.mz; ++k) {
        for (int j = j0; j <= blk.my; ++j) {
            for (int i = i0; i <= blk.mx; ++i) {
                face(i, j, k, d == 1 ? i : d == 2 ? j : k);
            }
        }
    }
}

// Net conductive heat gain [W/m^3] of every interior cell added to q (which the caller has
// cleared): per direction d with ghost layers, the harmonic face flux
//   W(f) = lf (T(f+1) - T(f)) / delta(f),  lf = l(f) l(f+1) (w(f) + w(f+1)) /
//                                                 (w(f) l(f+1) + w(f+1) l(f)),
// over the faces f = 0..m of the interior rows, the wall sides replaced by
// sld_wall_coupl_dir, then q(i) += (fd(i) W(i, 1) - fd(i-1) W(i-1, 2)) / w(i) with the closed
// face fractions fd. w are the cell widths, delta the centre distances (columns 3 and 4 of the
// grid tables). t and lambda are read over the interior and the first ghost layer.
void sld_wall_coupl(BlockExtents blk, View<const double, 2> xgrd, View<const double, 2> ygrd,
                    View<const double, 2> zgrd, View<const double, 3> t,
                    View<const double, 3> lambda, View<const double, 3> fx,
                    View<const double, 3> fy, View<const double, 3> fz, View<double, 3> q,
                    const BoundaryTable& tb, const rad_module_data::RadData& rad,
                    SldCouplWork& work);

// The wall sides of the wall faces of direction d in the face fluxes w (two-sided, extended
// grid). Face temperatures: the radiosity model's surface temperatures (rad_get_tbsrf), then
// per region in table order (a later region overrides) tbnd on both sides for flags 1, 3 and 4
// with tbnd > 0, and for flag 4 with tbnd <= 0 the radiosity model's temperature of the wall
// side where it is positive. Then per wall face with wall cell c and a positive face
// temperature TA the wall cell gains g = 2 l(c) (TA - T(c)) / w(c) per unit area through it
// (no temperature: g = 0): W(f, 1) = g for a wall cell below the face, W(f, 2) = -g for one
// above. Nothing is done in a direction without ghost layers.
void sld_wall_coupl_dir(BlockExtents blk, int d, View<const double, 2> xgrd,
                        View<const double, 2> ygrd, View<const double, 2> zgrd,
                        View<const double, 3> t, View<const double, 3> lambda, View<double, 4> w,
                        const BoundaryTable& tb, const rad_module_data::RadData& rad,
                        SldCouplWork& work);

// The wall sides of the wall faces in the face conductances cx, cy, cz of the implicit matrix
// ((0:mx+1, 0:my+1, 0:mz+1) x 2 sides, W/(m^2 K)): 2 l(c) / w(c) of the wall cell c, or 0 when
// the region's condition flag number `flag` (3: the temperature flag) is 2. The other side
// keeps its value; directions without ghost layers are left alone. Every wall face whose face
// index and wall cell lie in 0..m+1 is set, the wall on the domain's lower face 0 (wall cell 1,
// the air in the ghost cell 0) included.
void sld_wall_matrix(BlockExtents blk, int flag, View<const double, 2> xgrd,
                     View<const double, 2> ygrd, View<const double, 2> zgrd,
                     View<const double, 3> lambda, View<double, 4> cx, View<double, 4> cy,
                     View<double, 4> cz, const BoundaryTable& tb);

} // namespace ut
