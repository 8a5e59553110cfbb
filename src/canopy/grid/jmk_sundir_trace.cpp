/*
 * Carries the direct beam through a block in diagonal plane order, so every cell's sun-side
 * neighbours are done before it. jmk_sundir_order_planes lists the cells plane by plane, and
 * WholeCells splits the beams entering a whole cell by pfrac and pscat. Trace walks the planes,
 * sweeping the whole cells and then each item cell on its ndiv x ndiv raster. Between cells of one
 * row, the beam travels in the sweep's strips; the row records tell whether the last cell was
 * whole and its beam must still be split. jmk_sundir_flux runs the whole-cell pass alone.
 */
#include "canopy/grid/jmk_sundir_trace.hpp"

#include "canopy/core/jmk_program_stop.hpp"

#include <algorithm>
#include <vector>

namespace ut {

namespace {

// Record of a row whose last traced cell was an item cell, or that no cell has reached yet.
constexpr double no_record = -999.0;

// Positions along one axis for rays travelling along sign s.
struct AxisSide {
    // s is +1 or -1, from isign. For s > 0, cell i enters through face i - 1 and leaves through
    // face i; cell 3, for example, enters through face 2 and leaves through face 3. For s < 0 it
    // is the other way round.
    int s;
    int entry_face(int i) const { return s > 0 ? i - 1 : i; }
    int exit_face(int i) const { return s > 0 ? i : i - 1; }
    // Slot of the scattered arrays (1 the upper face, 2 the lower) of the sun-side face.
    int sun_slot() const { return s > 0 ? 2 : 1; }
    int far_slot() const { return s > 0 ? 1 : 2; }
};

// Face masks of the open-area fractions (0:nx, 0:ny, 0:nz): 1.0, or 0.0 where a face is closed.
Array<double, 3> face_mask(View<const double, 3> open, int nx, int ny, int nz) {
    Array<double, 3> mask(sundir_face_extents(nx, ny, nz));
    for (int k = 0; k <= nz; ++k) {
        for (int j = 0; j <= ny; ++j) {
            for (int i = 0; i <= nx; ++i) {
                // Only faces with an open fraction below 1e-20 block the beam. Every other face
                // passes it in full, whatever its fraction.
                mask(i, j, k) = open(i, j, k) < 1e-20 ? 0.0 : 1.0;
            }
        }
    }
    return mask;
}

// The scattered beam of one cell or sub-cell, r = 1..3 through the sun-side faces of x, y, z
// and r = 4..6 through their far faces, into its slots (a, b, c, slot) of the three arrays.
void store_scattered(const AxisSide (&side)[3], const View<double, 4> (&sct)[3], int a, int b,
                     int c, const double (&r)[6]) {
    // r[0..2] go to the sun-side slots of the x, y and z arrays, and r[3..5] to their far slots.
    for (int axis = 0; axis < 3; ++axis) {
        sct[axis](a, b, c, side[axis].sun_slot()) = r[axis];
        sct[axis](a, b, c, side[axis].far_slot()) = r[axis + 3];
    }
}

// The split of whole cells: the beams entering a cell through its sun-side faces (masked) go
// to its far faces by pfrac and out through its faces by pscat.
struct WholeCells {
    AxisSide side[3];
    View<const double, 3> mask[3];
    View<const double, 5> pfrac, pscat;
    View<double, 3> beam[3];
    View<double, 4> sct[3];
    // Exit faces are written only where they hold a negative value, not always.
    bool marked_only;

    // Sweeps cell (i, j, k); returns the beams leaving through its far faces.
    std::array<double, 3> sweep(int i, int j, int k) const {
        // entry and exit hold the (i, j, k) face index for each axis; only that axis's index
        // moves.
        const int entry[3][3] = {{side[0].entry_face(i), j, k},
                                 {i, side[1].entry_face(j), k},
                                 {i, j, side[2].entry_face(k)}};
        const int exit[3][3] = {{side[0].exit_face(i), j, k},
                                {i, side[1].exit_face(j), k},
                                {i, j, side[2].exit_face(k)}};
        double in[3];
        for (int a = 0; a < 3; ++a) {
            const int* f = entry[a];
            // The beam is masked as it enters, so a closed face stops it for the cell behind. Exit
            // faces are written unmasked.
            in[a] = mask[a](f[0], f[1], f[2]) * beam[a](f[0], f[1], f[2]);
        }
        std::array<double, 3> out{};
        for (int a = 0; a < 3; ++a) {
            // out[a] sums, over the three entry axes, the beam entering on that axis times its
            // share leaving through the far face of axis a.
            out[a] = pfrac(i, j, k, a + 1, 1) * in[0] + pfrac(i, j, k, a + 1, 2) * in[1] +
                     pfrac(i, j, k, a + 1, 3) * in[2];
            double& face = beam[a](exit[a][0], exit[a][1], exit[a][2]);
            // With marked_only, any face the caller gave a non-negative value keeps it.
            if (!marked_only || face < 0.0) {
                face = out[a];
            }
        }
        double r[6];
        for (int q = 0; q < 6; ++q) {
            r[q] = pscat(i, j, k, q + 1, 1) * in[0] + pscat(i, j, k, q + 1, 2) * in[1] +
                   pscat(i, j, k, q + 1, 3) * in[2];
        }
        store_scattered(side, sct, i, j, k, r);
        return out;
    }
};

// One pass of jmk_sundir_trace: the plane lists, masks and row records of the call.
class Trace {
public:
    Trace(int nx, int ny, int nz, int nitem, int ndiv, const std::array<int, 3>& isign,
          View<const int, 3> item, View<const double, 3> fx, View<const double, 3> fy,
          View<const double, 3> fz, const SundirFractions& frac, SundirSweep& sweep);
    void run();

private:
    void whole_cell(int i, int j, int k);
    // The item cells of plane p (jmk_sundir_trace_plane).
    void jmk_sundir_trace_plane(int p);
    void item_cell(int i, int j, int k, int n);

    int nx_, ny_, nz_, ndiv_;
    AxisSide ax_, ay_, az_;
    View<const int, 3> item_;
    const SundirFractions& frac_;
    SundirSweep& sw_;
    Array<double, 3> mx_, my_, mz_; // 1.0, or 0.0 where the face is closed
    WholeCells whole_;
    Array<double, 2> rx_, ry_, rz_; // beam the last whole cell of a row sent on
    Array<int, 1> count_, sub_count_;
    Array<int, 2> list_, sub_list_;
};

// nitem is not used here; the sub-cell arrays take their sizes from frac and sweep. The plane
// lists are built once per call, for the cells and for the one-layer sub-cell raster. All six
// scattered arrays are zeroed, because item cells write no whole-cell scattered beam and whole
// cells write none per sub-cell.
Trace::Trace(int nx, int ny, int nz, int /*nitem*/, int ndiv, const std::array<int, 3>& isign,
             View<const int, 3> item, View<const double, 3> fx, View<const double, 3> fy,
             View<const double, 3> fz, const SundirFractions& frac, SundirSweep& sweep)
    : nx_(nx), ny_(ny), nz_(nz), ndiv_(ndiv), ax_{isign[0]}, ay_{isign[1]}, az_{isign[2]},
      item_(item), frac_(frac), sw_(sweep), mx_(face_mask(fx, nx, ny, nz)),
      my_(face_mask(fy, nx, ny, nz)),
      mz_(face_mask(fz, nx, ny, nz)), whole_{{ax_, ay_, az_},
                                             {mx_.cview(), my_.cview(), mz_.cview()},
                                             frac.pfrac.cview(),
                                             frac.pscat.cview(),
                                             {sweep.bx.view(), sweep.by.view(), sweep.bz.view()},
                                             {sweep.sctx.view(), sweep.scty.view(),
                                              sweep.sctz.view()},
                                             false},
      rx_({Extent{1, ny}, Extent{1, nz}}, no_record),
      ry_({Extent{1, nx}, Extent{1, nz}}, no_record),
      rz_({Extent{1, nx}, Extent{1, ny}}, no_record), count_({Extent{1, nx + ny + nz}}),
      sub_count_({Extent{1, 2 * ndiv + 1}}), list_({Extent{1, 3}, Extent{1, nx * ny * nz}}),
      sub_list_({Extent{1, 3}, Extent{1, ndiv * ndiv}}) {
    jmk_sundir_order_planes(nx, ny, nz, isign[0], isign[1], isign[2], count_.view(), list_.view());
    jmk_sundir_order_planes(ndiv, ndiv, 1, isign[0], isign[1], isign[2], sub_count_.view(),
                            sub_list_.view());
    for (Array<double, 4>* a :
         {&sw_.sctx, &sw_.scty, &sw_.sctz, &sw_.subsctx, &sw_.subscty, &sw_.subsctz}) {
        a->fill(0.0);
    }
}

void Trace::run() {
    // Planes run from 3 to nx + ny + nz. A cell's upstream neighbours lie in the plane before it,
    // so cells of one plane never feed each other, and whole cells can go before item cells.
    for (int p = 3; p <= nx_ + ny_ + nz_; ++p) {
        for (int q = count_(p - 1) + 1; q <= count_(p); ++q) {
            const int i = list_(1, q);
            const int j = list_(2, q);
            const int k = list_(3, q);
            if (item_(i, j, k) < 1) {
                whole_cell(i, j, k);
            }
        }
        jmk_sundir_trace_plane(p);
    }
    // The far boundary: rows that end with a whole cell split its beam evenly into the strips.
    for (int k = 1; k <= nz_; ++k) {
        for (int j = 1; j <= ny_; ++j) {
            if (rx_(j, k) > jmk_sundir_unset) {
                for (int m = 1; m <= ndiv_; ++m) {
                    sw_.xstrip(m, j, k) = rx_(j, k) / ndiv_;
                }
            }
        }
        for (int i = 1; i <= nx_; ++i) {
            if (ry_(i, k) > jmk_sundir_unset) {
                for (int m = 1; m <= ndiv_; ++m) {
                    sw_.ystrip(m, i, k) = ry_(i, k) / ndiv_;
                }
            }
        }
    }
    for (int j = 1; j <= ny_; ++j) {
        for (int i = 1; i <= nx_; ++i) {
            if (rz_(i, j) > jmk_sundir_unset) {
                for (int m2 = 1; m2 <= ndiv_; ++m2) {
                    for (int m1 = 1; m1 <= ndiv_; ++m1) {
                        sw_.zstrip(m1, m2, i, j) = rz_(i, j) / (ndiv_ * ndiv_);
                    }
                }
            }
        }
    }
}

// Records, for each of the three rows through the cell, the beam it sent on. The next item cell or
// the far boundary splits that beam into strips.
void Trace::whole_cell(int i, int j, int k) {
    const std::array<double, 3> out = whole_.sweep(i, j, k);
    rx_(j, k) = out[0];
    ry_(i, k) = out[1];
    rz_(i, j) = out[2];
}

void Trace::jmk_sundir_trace_plane(int p) {
    for (int q = count_(p - 1) + 1; q <= count_(p); ++q) {
        const int i = list_(1, q);
        const int j = list_(2, q);
        const int k = list_(3, q);
        const int n = item_(i, j, k);
        if (n >= 1) {
            item_cell(i, j, k, n);
        }
    }
}

void Trace::item_cell(int i, int j, int k, int n) {
    const int nd = ndiv_;
    // Carry refresh: a whole cell upstream in the row splits its beam evenly.
    if (rx_(j, k) > jmk_sundir_unset) {
        for (int m = 1; m <= nd; ++m) {
            sw_.xstrip(m, j, k) = rx_(j, k) / nd;
        }
    }
    if (ry_(i, k) > jmk_sundir_unset) {
        for (int m = 1; m <= nd; ++m) {
            sw_.ystrip(m, i, k) = ry_(i, k) / nd;
        }
    }
    if (rz_(i, j) > jmk_sundir_unset) {
        for (int m2 = 1; m2 <= nd; ++m2) {
            for (int m1 = 1; m1 <= nd; ++m1) {
                sw_.zstrip(m1, m2, i, j) = rz_(i, j) / (nd * nd);
            }
        }
    }
    // Entry sub-faces of the cell take the carries unless preset, then the face masks.
    const int xin = ax_.s > 0 ? 0 : nd;
    const int yin = ay_.s > 0 ? 0 : nd;
    const int zin = az_.s > 0 ? 1 : 2;
    const int xout = nd - xin;
    const int yout = nd - yin;
    const int zout = 3 - zin;
    const double mask_x = mx_(ax_.entry_face(i), j, k);
    const double mask_y = my_(i, ay_.entry_face(j), k);
    const double mask_z = mz_(i, j, az_.entry_face(k));
    // A preset sub-face keeps its value, and every other sub-face takes the strip of its
    // sub-column. Both are then masked by the cell's entry face.
    for (int m = 1; m <= nd; ++m) {
        double& sx = sw_.subx(xin, m, n);
        if (sx < jmk_sundir_unset) {
            sx = sw_.xstrip(m, j, k);
        }
        sx *= mask_x;
        double& sy = sw_.suby(m, yin, n);
        if (sy < jmk_sundir_unset) {
            sy = sw_.ystrip(m, i, k);
        }
        sy *= mask_y;
    }
    for (int m2 = 1; m2 <= nd; ++m2) {
        for (int m1 = 1; m1 <= nd; ++m1) {
            double& sz = sw_.subz(m1, m2, zin, n);
            if (sz < jmk_sundir_unset) {
                sz = sw_.zstrip(m1, m2, i, j);
            }
            sz *= mask_z;
        }
    }
    // The sub-cells in their own plane order.
    const View<double, 4> sub_sct[3] = {sw_.subsctx.view(), sw_.subscty.view(), sw_.subsctz.view()};
    const AxisSide& sx_side = ax_;
    const AxisSide& sy_side = ay_;
    // Sub-planes run 3..2 ndiv + 1 on the ndiv x ndiv x 1 raster. A sub-face between two
    // sub-columns is the exit of one and the entry of the next, so plane order writes it before it
    // is read.
    for (int q = 3; q <= 2 * nd + 1; ++q) {
        for (int e = sub_count_(q - 1) + 1; e <= sub_count_(q); ++e) {
            const int m1 = sub_list_(1, e);
            const int m2 = sub_list_(2, e);
            // The z input is always the zin slot, because the raster has a single layer.
            const double in[3] = {sw_.subx(sx_side.entry_face(m1), m2, n),
                                  sw_.suby(m1, sy_side.entry_face(m2), n),
                                  sw_.subz(m1, m2, zin, n)};
            auto passed = [&](int e_axis) {
                return frac_.sfrac(m1, m2, n, e_axis, 1) * in[0] +
                       frac_.sfrac(m1, m2, n, e_axis, 2) * in[1] +
                       frac_.sfrac(m1, m2, n, e_axis, 3) * in[2];
            };
            double& out_x = sw_.subx(sx_side.exit_face(m1), m2, n);
            // Exit sub-faces are written only while still unset, so a preset sub-face inside the
            // raster keeps its preset value.
            if (out_x < jmk_sundir_unset) {
                out_x = passed(1);
            }
            double& out_y = sw_.suby(m1, sy_side.exit_face(m2), n);
            if (out_y < jmk_sundir_unset) {
                out_y = passed(2);
            }
            double& out_z = sw_.subz(m1, m2, zout, n);
            if (out_z < jmk_sundir_unset) {
                out_z = passed(3);
            }
            double r[6];
            for (int face = 0; face < 6; ++face) {
                r[face] = frac_.sscat(m1, m2, n, face + 1, 1) * in[0] +
                          frac_.sscat(m1, m2, n, face + 1, 2) * in[1] +
                          frac_.sscat(m1, m2, n, face + 1, 3) * in[2];
            }
            // Scattered shares go to the per-item sub-cell arrays; the whole-cell sctx, scty and
            // sctz stay 0 for item cells.
            store_scattered(whole_.side, sub_sct, m1, m2, n, r);
        }
    }
    // The rows through this cell now end with an item cell. Neither the next item cell nor the far
    // boundary will split an old whole-cell beam over the strips.
    rx_(j, k) = no_record;
    ry_(i, k) = no_record;
    rz_(i, j) = no_record;
    // The carries take the cell's exit sub-faces; its whole exit faces their sums.
    double sum_x = 0.0;
    double sum_y = 0.0;
    for (int m = 1; m <= nd; ++m) {
        sw_.xstrip(m, j, k) = sw_.subx(xout, m, n);
        sw_.ystrip(m, i, k) = sw_.suby(m, yout, n);
    }
    for (int m = 1; m <= nd; ++m) {
        sum_x += sw_.xstrip(m, j, k);
        sum_y += sw_.ystrip(m, i, k);
    }
    double sum_z = 0.0;
    for (int m2 = 1; m2 <= nd; ++m2) {
        for (int m1 = 1; m1 <= nd; ++m1) {
            sw_.zstrip(m1, m2, i, j) = sw_.subz(m1, m2, zout, n);
            sum_z += sw_.zstrip(m1, m2, i, j);
        }
    }
    sw_.bx(ax_.exit_face(i), j, k) = sum_x;
    sw_.by(i, ay_.exit_face(j), k) = sum_y;
    sw_.bz(i, j, az_.exit_face(k)) = sum_z;
}

} // namespace

// Cell fractions include the index-0 layers like the face arrays, while sub-cell fractions exist
// per item only. Everything starts at 0, so pscat and sscat stay 0 wherever nothing sets them.
void SundirFractions::resize(int nx, int ny, int nz, int ndiv, int nitem) {
    const std::array<Extent, 5> cells{Extent{0, nx}, Extent{0, ny}, Extent{0, nz}, Extent{1, 3},
                                      Extent{1, 3}};
    pfrac.resize(cells, 0.0);
    pscat.resize({cells[0], cells[1], cells[2], Extent{1, 6}, Extent{1, 3}}, 0.0);
    const std::array<Extent, 5> subs{Extent{1, ndiv}, Extent{1, ndiv}, Extent{1, nitem},
                                     Extent{1, 3}, Extent{1, 3}};
    sfrac.resize(subs, 0.0);
    sscat.resize({subs[0], subs[1], subs[2], Extent{1, 6}, Extent{1, 3}}, 0.0);
}

// The scattered arrays add slot 1 (upper face) and slot 2 (lower) to the face extents. There are
// ndiv strips per x row (j, k) and per y row (i, k), and ndiv x ndiv per z column (i, j). subx
// spans 0..ndiv along x and suby 0..ndiv along y, so both end faces of every sub-column exist.
void SundirSweep::resize(int nx, int ny, int nz, int ndiv, int nitem) {
    const std::array<Extent, 3> faces = sundir_face_extents(nx, ny, nz);
    for (Array<double, 3>* a : {&bx, &by, &bz}) {
        a->resize(faces, 0.0);
    }
    for (Array<double, 4>* a : {&sctx, &scty, &sctz}) {
        a->resize({faces[0], faces[1], faces[2], Extent{1, 2}}, 0.0);
    }
    xstrip.resize({Extent{1, ndiv}, Extent{1, ny}, Extent{1, nz}}, 0.0);
    ystrip.resize({Extent{1, ndiv}, Extent{1, nx}, Extent{1, nz}}, 0.0);
    zstrip.resize({Extent{1, ndiv}, Extent{1, ndiv}, Extent{1, nx}, Extent{1, ny}}, 0.0);
    subx.resize({Extent{0, ndiv}, Extent{1, ndiv}, Extent{1, nitem}}, 0.0);
    suby.resize({Extent{1, ndiv}, Extent{0, ndiv}, Extent{1, nitem}}, 0.0);
    subz.resize({Extent{1, ndiv}, Extent{1, ndiv}, Extent{1, 2}, Extent{1, nitem}}, 0.0);
    for (Array<double, 4>* a : {&subsctx, &subscty, &subsctz}) {
        a->resize({Extent{1, ndiv}, Extent{1, ndiv}, Extent{1, nitem}, Extent{1, 2}}, 0.0);
    }
}

// Counting sort of the cells by plane number sx i + sy j + sz k + h. h shifts the numbers so the
// sun-side corner cell falls in plane 3 and the far corner in plane nx + ny + nz; with all signs
// +1, h = 0 and cell (1, 1, 1) is in plane 3. On return, count(p) holds the cells in planes up to
// p, and plane p is list(., count(p-1)+1 .. count(p)). A 2 x 2 x 2 block with positive signs gives
// plane sizes 1, 3, 3, 1.
void jmk_sundir_order_planes(int nx, int ny, int nz, int sx, int sy, int sz, View<int, 1> count,
                             View<int, 2> list) {
    const int c = nx + ny + nz;
    std::fill(count.flat().begin(), count.flat().end(), 0);
    std::fill(list.flat().begin(), list.flat().end(), 0);
    // When the sizes add up to less than 3, count and list stay all 0.
    if (c < 3) {
        return;
    }
    const int h = ((nz + 1) * (1 - sz) + (ny + 1) * (1 - sy) + (nx + 1) * (1 - sx)) / 2;
    auto plane = [&](int i, int j, int k) { return sx * i + sy * j + sz * k + h; };
    // Population of each plane, then the running total of the planes before it.
    std::vector<int> next(static_cast<std::size_t>(c) + 1, 0);
    for (int k = 1; k <= nz; ++k) {
        for (int j = 1; j <= ny; ++j) {
            for (int i = 1; i <= nx; ++i) {
                ++count(plane(i, j, k));
            }
        }
    }
    int total = 0;
    for (int p = 3; p <= c; ++p) {
        // next[p] is the position just before the start of plane p in list, so the pre-increment
        // below puts its first cell at count(p-1) + 1.
        next[p] = total;
        total += count(p);
        count(p) = total;
    }
    count(1) = 0;
    count(2) = 0;
    for (int k = 1; k <= nz; ++k) {
        for (int j = 1; j <= ny; ++j) {
            for (int i = 1; i <= nx; ++i) {
                const int pos = ++next[plane(i, j, k)];
                list(1, pos) = i;
                list(2, pos) = j;
                list(3, pos) = k;
            }
        }
    }
}

// Builds one Trace and runs it. frac and sweep are indexed with the same nx, ny, nz, ndiv and
// nitem.
void jmk_sundir_trace(int nx, int ny, int nz, int nitem, int ndiv, const std::array<int, 3>& isign,
                      View<const int, 3> item, View<const double, 3> fx, View<const double, 3> fy,
                      View<const double, 3> fz, const SundirFractions& frac, SundirSweep& sweep) {
    Trace trace(nx, ny, nz, nitem, ndiv, isign, item, fx, fy, fz, frac, sweep);
    trace.run();
}

// A pass over whole cells only, with no item cells and no strips. Exit faces are written only
// where the caller left a negative value, and the scattered arrays are zeroed first. cap is only
// checked: a value below the smallest of nz x nx, nz x ny and nx x ny ends the run through
// jmk_program_stop.
void jmk_sundir_flux(int log_unit, int nx, int ny, int nz, int cap, const std::array<int, 3>& isign,
                     View<const double, 3> fx, View<const double, 3> fy, View<const double, 3> fz,
                     View<const double, 5> pfrac, View<const double, 5> pscat, View<double, 3> bx,
                     View<double, 3> by, View<double, 3> bz, View<double, 4> sctx,
                     View<double, 4> scty, View<double, 4> sctz) {
    if (cap < std::min({nz * nx, nz * ny, nx * ny})) {
        jmk_program_stop(log_unit, {"### program error -1- (jmk_sundir_flux)"});
    }
    Array<int, 1> count({Extent{1, nx + ny + nz}});
    Array<int, 2> list({Extent{1, 3}, Extent{1, nx * ny * nz}});
    jmk_sundir_order_planes(nx, ny, nz, isign[0], isign[1], isign[2], count.view(), list.view());
    const Array<double, 3> mx = face_mask(fx, nx, ny, nz), my = face_mask(fy, nx, ny, nz),
                           mz = face_mask(fz, nx, ny, nz);
    for (const View<double, 4>& s : {sctx, scty, sctz}) {
        std::fill(s.flat().begin(), s.flat().end(), 0.0);
    }
    const WholeCells whole{{AxisSide{isign[0]}, AxisSide{isign[1]}, AxisSide{isign[2]}},
                           {mx.cview(), my.cview(), mz.cview()},
                           pfrac,
                           pscat,
                           {bx, by, bz},
                           {sctx, scty, sctz},
                           true};
    for (int p = 3; p <= nx + ny + nz; ++p) {
        for (int q = count(p - 1) + 1; q <= count(p); ++q) {
            whole.sweep(list(1, q), list(2, q), list(3, q));
        }
    }
}

} // namespace ut
