// The radiosity model's data: its settings (group RADIATION), the radiation faces with their
// areas, emissivities, radiosities and view factors (the view-factor and face-index files),
// and the radiative wall faces of the flow grid that the set-up finds.
//
// The radiation faces are rectangles on a uniform grid of their own, the radiation grid:
// node i of direction d lies at xyz0(d) + i dxyz(d), i = 0..nxyz(d). A box of node indices
// i1 i2 j1 j2 k1 k2 is a face box when exactly one of its ranges is degenerate (i1 = i2, say);
// it then covers the grid faces of that node plane whose cells in the two other directions
// run from the lower index + 1 to the upper one.
//
// A radiative wall face of the flow grid is a face of a boundary region next to a fluid cell.
// It is held by its index triple (the face index along its direction d, the cell indices
// across) and its side component s: 1 when the air lies below the face (the fluid cell has
// the face's index), 2 when it lies above. A radiation face with facing direction -1 meets
// the side component 1, one with +1 the side component 2.
#pragma once

#include "common/array.hpp"
#include "common/messages.hpp"
#include "common/physical_constants.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ut::rad_module_data {

// Largest number of emissivity boxes.
inline constexpr int max_epsbd = 10;

// The Stefan-Boltzmann constant [W/(m^2 K^4)].
inline constexpr double sigma_sb = stefan_boltzmann;

// Emissivity of a radiation face before the set-up gives it its own.
inline constexpr double epsfc_preset = 0.9;

struct RadData {
    // Settings of group RADIATION.
    int nfc = 0;                                  // radiation faces; 0: the model is off
    int nfij = 0;                                 // view-factor entries
    std::array<int, 3> nxyz{-1, -1, -1};          // radiation-grid cells per direction
    std::array<double, 3> dxyz{-1.0, -1.0, -1.0}; // radiation-grid cell size [m]
    std::array<double, 3> xyz0{0.0, 0.0, 0.0};    // position of radiation-grid node 0 [m]
    double tsrf0 = 300.0;                         // start temperature of the wall faces [K]
    int nepsbd = 0;                               // emissivity boxes in use (<= 0: none)
    Array<double, 2> epsbd{{Extent{1, 7}, Extent{1, max_epsbd}}, -1.0}; // box indices 1..6,
                                                                        // emissivity 7
    double epsw = 0.9;     // emissivity of the grid faces outside every box
    double epsrdo = 1e-10; // relative tolerance of the surface-temperature iteration
    int loprdo = 100;      // iteration limit of the surface-temperature iteration
    int icalrad = 1;       // the radiosity is recomputed every icalrad steps

    // Derived by the group reader.
    int nfcdm = 1;  // max(1, nfc): extent of the per-face arrays
    int nfijdm = 1; // max(1, nfij): extent of the per-entry arrays
    Array<int, 2> iepsbd{{Extent{1, 6}, Extent{1, max_epsbd}}, 0}; // box indices, rounded
    Array<double, 1> repsbd{{Extent{1, max_epsbd}}, 0.0};          // box emissivities

    // Per radiation face, 1..nfcdm.
    Array<int, 2> indfc;     // (1..7, face): face box i1 i2 j1 j2 k1 k2 and facing direction
    Array<double, 1> area;   // area: in radiation-grid faces as read, in m^2 after the set-up
    Array<double, 1> epsfc;  // emissivity
    Array<double, 1> radj;   // radiosity: power leaving the face [W]
    Array<double, 1> radh;   // irradiation: power arriving at the face [W]
    Array<double, 1> vfcorr; // view-area correction factor

    // Per view-factor entry, 1..nfijdm.
    Array<int, 2> ijfij; // (1..2, entry): the face the radiation leaves and the face it reaches
    Array<float, 1> fij; // view factor, 0..1

    // Radiative wall faces of the flow grid, listed direction by direction (d = 1..3), within a
    // direction side component 1 then 2, within a side component the faces of known
    // temperature then those whose temperature is computed.
    int nbsrf = 0;   // number of faces
    int nbsrfdm = 1; // max(1, nbsrf)
    // (1..3, s, d): faces listed before the block (d, s); that count plus the block's faces
    // of known temperature; that count plus its faces of computed temperature.
    Array<int, 3> ipbsrf{{Extent{1, 3}, Extent{1, 2}, Extent{1, 3}}, 0};
    Array<int, 2> ijkbsrf;  // (1..3, face): index triple on the extended flow grid
    Array<double, 1> tbsrf; // surface temperature [K]

    // Where the input was read, for the line that places a refused value before the report:
    // the group RADIATION (the control-data file and the line of the group's name), the
    // view-factor and face-index files, per radiation face 1..nfcdm at [n - 1] the line of
    // the face-index file where its record starts (0 where unknown, as for faces set by hand)
    // and its area as record 2 of the view-factor file holds it, in radiation-grid faces (0
    // where unknown; area itself is in m^2 after the set-up).
    GroupWhere group_at;
    std::string config_file;
    std::string facindx_file;
    std::vector<long> facindx_line;
    std::vector<double> area_in_file;

    // Face map of the radiation faces, built once at set-up (set_face_map) from the face boxes:
    // fcmap[d - 1] over the radiation-grid faces normal to direction d (node plane 0..nxyz(d)
    // along d, cells 1..nxyz(e) across it) with two side entries, the number of the radiation
    // face that covers the grid face on that side, 0 where none does.
    std::array<Array<int, 4>, 3> fcmap;
};

// Direction (1 x, 2 y, 3 z) of the degenerate range of a box (lo, hi per direction, in i, j, k
// order); 0 when no range is degenerate, the first one when several are.
inline int degenerate_direction(const std::array<int, 6>& box) {
    for (int d = 1; d <= 3; ++d) {
        if (box[2 * d - 2] == box[2 * d - 1]) {
            return d;
        }
    }
    return 0;
}

// Whether exactly two of the three ranges of a box are not degenerate.
inline bool is_face_box(const std::array<int, 6>& box) {
    int spanning = 0;
    for (int d = 1; d <= 3; ++d) {
        spanning += box[2 * d - 2] != box[2 * d - 1] ? 1 : 0;
    }
    return spanning == 2;
}

// Area [m^2] of one radiation-grid face normal to direction d (1 x, 2 y, 3 z): the unit in
// which the view-factor file gives the areas of the faces normal to d.
inline double grid_face_area(const RadData& rad, int d) {
    return d == 1   ? rad.dxyz[1] * rad.dxyz[2]
           : d == 2 ? rad.dxyz[0] * rad.dxyz[2]
                    : rad.dxyz[0] * rad.dxyz[1];
}

// The face box of radiation face n.
inline std::array<int, 6> face_box(const RadData& rad, int n) {
    return {rad.indfc(1, n), rad.indfc(2, n), rad.indfc(3, n),
            rad.indfc(4, n), rad.indfc(5, n), rad.indfc(6, n)};
}

// Calls grid_face(i, j, k) for every radiation-grid face that a face box of direction d covers:
// its node plane along d, the cells lower + 1 .. upper across it, i fastest.
template <typename GridFace>
void for_each_grid_face(const std::array<int, 6>& box, int d, GridFace&& grid_face) {
    std::array<int, 3> lo{};
    std::array<int, 3> hi{};
    for (int e = 1; e <= 3; ++e) {
        lo[static_cast<std::size_t>(e - 1)] =
            box[static_cast<std::size_t>(2 * e - 2)] + (e == d ? 0 : 1);
        hi[static_cast<std::size_t>(e - 1)] = box[static_cast<std::size_t>(2 * e - 1)];
    }
    for (int k = lo[2]; k <= hi[2]; ++k) {
        for (int j = lo[1]; j <= hi[1]; ++j) {
            for (int i = lo[0]; i <= hi[0]; ++i) {
                grid_face(i, j, k);
            }
        }
    }
}

// Selections of the listed wall faces of a block (the face selection msel of rad_flw2face):
// > 0 the faces of known temperature, 0 all, < 0 the faces whose temperature is computed.
inline constexpr int faces_known = 1;
inline constexpr int faces_all = 0;
inline constexpr int faces_computed = -1;

// Calls face(n, s) for every listed wall face n of direction d that the selection `sel` takes,
// side component s = 1 then 2, each block in list order: of block (d, s) the faces
// ipbsrf(1, s, d) + 1 .. ipbsrf(2, s, d) when sel > 0, .. ipbsrf(3, s, d) when sel = 0, and
// ipbsrf(2, s, d) + 1 .. ipbsrf(3, s, d) when sel < 0.
template <typename Face>
void for_each_listed_face(const RadData& rad, int d, int sel, Face&& face) {
    for (int s = 1; s <= 2; ++s) {
        const int first = (sel < 0 ? rad.ipbsrf(2, s, d) : rad.ipbsrf(1, s, d)) + 1;
        const int last = sel > 0 ? rad.ipbsrf(2, s, d) : rad.ipbsrf(3, s, d);
        for (int n = first; n <= last; ++n) {
            face(n, s);
        }
    }
}

// The nearest integer, halves away from zero; values beyond the integer range are held at its
// ends (they fail every range check that follows instead of overflowing the conversion).
int nearest_int(double v);

// Reads group RADIATION from the control-data unit `iunin` after a rewind. An absent group
// returns at once with ierr = 0: no echo, the model stays off (nfc = 0). Otherwise the group is
// echoed on `iunlog`, its settings are checked and the per-face and per-entry arrays are
// created with their presets; each failure writes its lines to `iunmsg`, ends with
// "(rad_module_data)(inputdata)" and sets ierr = 1. Every failure starts with the line that
// places it: for a faulty group the file, the line, the key and the value the read stopped at;
// for a refused setting the control-data file, the group's line, the key and the value.
void inputdata(int iunin, int iunlog, int iunmsg, RadData& rad, int& ierr);

// Reads the view-factor file, a record file connected to `iun`, after a rewind: record 1 the
// face count (must equal nfc), record 2 the nfc areas (in radiation-grid faces, each > 0),
// then exactly nfij records of one entry each (i, j as 4-byte integers, fij as a 4-byte real
// in 0..1; further bytes ignored). Failures: the line that places the fault (file "name"
// record n: what the record holds or lacks, the value; a count of entries against NFIJ names
// the file and the group), "### error : config file", the reason, the trailer
// "(rad_module_data)(read_config)", ierr = 1. A face number outside 1..nfc is reported at the
// end of the file, placed at the first entry that has one.
void read_config(int iun, int iunmsg, RadData& rad, int& ierr);

// Reads the face-index file, a text file connected to `iun`, after a rewind: per face one
// free-format read of i1 i2 j1 j2 k1 k2 dir, up to the end of the file; the line where each
// face's record starts is kept (facindx_line). Failures: the line that places the fault (the
// file, the line, the record and its values), their lines, the trailer
// "(rad_module_data)(read_facindx)", ierr = 1.
void read_facindx(int iun, int iunmsg, RadData& rad, int& ierr);

// Stores the radiative wall faces of the flow grid: their count, the range table (3 x 2 x 3,
// as ipbsrf) and the index triples of the list; every surface temperature starts at tsrf0.
// An allocation failure writes the line that names the file of the regions that gave the
// faces (`regions_file`) and their count, "### error : allocation failed" and
// "(rad_module_data)(storebsrf)" and sets ierr = 1.
void storebsrf(int iunmsg, int count, View<const int, 3> range_table,
               std::span<const std::array<int, 3>> list, std::string_view regions_file,
               RadData& rad, int& ierr);

// Bytes that the face map of set_face_map takes.
std::uint64_t face_map_bytes(const RadData& rad);

// Builds the face map of every direction d: per radiation face n = 1..nfc normal to d (its
// degenerate range), n on every grid face that its box covers, on side 1 for the facing
// direction -1 and side 2 for +1; a later face overrides an earlier one where they overlap on
// one side. The faces and the radiation grid do not change after the set-up.
void set_face_map(RadData& rad);

// Surface temperature that marks a face of the two-sided fields that is no radiative wall face.
inline constexpr double no_surface_temperature = -1.0e20;

// One radiosity update: radh(j) = sum over the view-factor entries (i, j) of fij radj(i), times
// vfcorr(j); then radj(n) = (1 - epsfc) radh + epsfc sigma area T4(n), one pass, using the
// radiosities of the previous update. t4: the fourth power of the surface temperature of every
// radiation face, `count` values, which must be nfcdm: any other count is an internal
// inconsistency ("### program error -1- (rad_module_data)(cal_radiosity)" on standard output,
// stop code 999).
void cal_radiosity(int count, std::span<const double> t4, RadData& rad);

// Copies `count` surface temperatures into tbsrf, which first takes that length when it has
// another one.
void rad_store_tbsrf(int count, std::span<const double> temperatures, RadData& rad);

// The two-sided field tw (extended grid x 2) of direction d: -1.0e20 everywhere, then tbsrf of
// every radiative wall face of direction d at its index triple and side component.
void rad_get_tbsrf(int d, View<double, 4> tw, const RadData& rad);

// The radiation record of a restart dump: tbsrf(1..nbsrf), then radj(1..nfc), 8-byte reals.
// Nothing is written or read when nfc_file < 1. mode < 1 writes the model's own values; mode
// >= 1 reads, and takes the record only when the header counts nfc_file, nbsrf_file equal the
// set-up's nfc, nbsrf and the record holds exactly their values. Otherwise: "### error :
// restart file", "nfc,nbsrf(restart file)=" with the header counts, "nfc,nbsrf(specified)   ="
// with the set-up's, for a record of the right counts that cannot be read the reason, and
// "(rad_module_data)(radrsrtio)" on iunmsg, ierr = 1; tbsrf and radj are then unchanged.
void radrsrtio(int mode, int unit, int iunmsg, int nfc_file, int nbsrf_file, RadData& rad,
               int& ierr);

// The surface temperatures spread over a three-component cell field (extended grid x 3) for
// the field dump: 0 everywhere, then, with mode 1, tbsrf of every radiative wall face at its
// index triple in the component of its direction (of two faces at one triple the one of side
// component 2 stays). Any other mode leaves the field 0.
void rad_out_field(int mode, View<double, 4> field, const RadData& rad);

} // namespace ut::rad_module_data
