// Layer structures of the surface model: below the surface of every land, water and
// building-surface patch lies a stack of solid layers through which heat is conducted. A
// patch's stack is an ordered list of layer elements (element 1 at the surface), each a slab
// of one surface-property code divided into one or more layers of uniform or geometrically
// growing thickness. Land and water stacks come from the ground settings and the patch's
// material, building-surface stacks from the material's elements and the building table.
#pragma once

#include "common/array.hpp"
#include "surface/data/tsrf_module_matprp.hpp"
#include "surface/data/tsrf_module_patch.hpp"

#include <string>

namespace ut::tsrf_module_lyrstrct {

// Where the elements of a structure come from, used to name the source in messages.
enum SourceKind : int { src_patch = 1, src_bldsurf = 2, src_mateleprop = 3 };

// The layer structure of one patch; the per-element arrays run over 1..nele.
struct LayerStructure {
    int nele = 0; // elements; 0: the patch has no layers
    int src_kind = 0;
    Array<int, 1> ele_code;     // surface-property code of the element
    Array<double, 1> ele_thick; // element thickness [m]
    Array<int, 1> ele_nsub;     // layers the element is divided into, >= 1
    // Thickness of the element's first layer [m]; <= 0: equal layers of ele_thick/ele_nsub.
    Array<double, 1> ele_dz1;
    Array<double, 1> ele_ratio; // thickness ratio of consecutive layers of the element

    // Layers of the patch: the sum of ele_nsub.
    int layers() const;
};

struct LyrStrct {
    Array<LayerStructure, 1> lyrstrct; // (mpatch)
    Array<int, 1> lyr_mat;             // (mpatch) material row of a land, water or building surface
    Array<int, 1> lyr_bldidx;          // (mpatch) building row of a building surface
};

// The least layer count of a geometric ground series, and the ratio that fixes its length.
constexpr int min_ground_layers = 20;
constexpr double ground_series_ratio = 1.1;

// Allocates the structures of `mpatch` patches, all without layers; nothing when they exist.
void lyrstrct_alloc(int mpatch, LyrStrct& ls);
// Releases every structure.
void lyrstrct_free(LyrStrct& ls);

// "Patch" for 1, "BldSurf" for 2, "MatEleProp" for 3, "???" otherwise.
std::string lyrstrct_kind_name(int src_kind);

// One more than the largest layer count of a patch (at least 1 + 1); 2 without patches.
void lyrstrct_max_layers(const LyrStrct& ls, int& mzg);

// Layer count n and ratio of a ground series with first layer dz1 and total depth zl: with
// nmin x dz1 < zl a geometric series of at least nmin layers (the count of a 1.1-series,
// the ratio solved exactly), otherwise round(zl/dz1) uniform layers, at least one. A ratio
// that cannot be solved is a program error that stops the run.
void cal_gemtrc(int nmin, double dz1, double zl, double& ratio, int& n);

// Ratio r with p (r^n - 1)/(r - 1) = q by Newton's method. flag 0: found; 1: n < 2 (r is not
// set); 2: no convergence within 100 steps (r is the last iterate).
void tsrf_geom_ratio(double& r, double p, double q, int n, int& flag);

// Builds the stacks of land patches (a ground series of DZG and ZLG) and water patches (one
// 1 m layer), each of the code of its material's first element. Writes "%%% nz,dz,zl in land ="
// to the message unit. A patch whose material key is not in the material table is a data
// error ("(tsrf_module_lyrstrct)(lyrstrct_set_land)", ierr = 1).
void lyrstrct_set_land(int iunmsg, double DZG, double ZLG,
                       const tsrf_module_patch::PatchTable& patch,
                       const tsrf_module_matprp::MaterialTable& mat, LyrStrct& ls, int& ierr);

// Builds the stacks of building-surface patches from their material's elements, each divided
// into round(thickness/DZW) equal layers (at least one). `bldid` holds the ids of the nbld
// buildings of the building table (rows 1..nbld). Data errors: a material key or a building id
// that no table holds, a building without a building-surface patch
// ("(tsrf_module_lyrstrct)(lyrstrct_set_bldng)", ierr = 1).
void lyrstrct_set_bldng(int iunmsg, double DZW, const tsrf_module_patch::PatchTable& patch,
                        const tsrf_module_matprp::MaterialTable& mat, int nbld,
                        View<const int, 1> bldid, LyrStrct& ls, int& ierr);

} // namespace ut::tsrf_module_lyrstrct
