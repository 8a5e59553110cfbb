// The patch table of the surface model: every surface element for which the model computes a
// surface temperature and heat fluxes (outer faces of buildings, ground, water, panels, far
// boundary, and the faces of tree crowns). Row m (1..npatch) of the table is the patch's index
// in every per-patch array of the model. It is read once at set-up from the text files Patch
// and TreePatch and is read-only afterwards.
#pragma once

#include "common/array.hpp"
#include "parallel/k3d_mpi.hpp"
#include "surface/data/tsrf_module_grdindx.hpp"

#include <string>

namespace ut::tsrf_module_patch {

// Patch type codes.
enum PatchType : int {
    type_building = 1,     // outer face of a wall, roof or floor of a building
    type_tree = 2,         // one face of a tree-crown cell
    type_land = 3,         // ground
    type_water = 4,        // water surface
    type_panel = 5,        // photovoltaic panel
    type_reflector = 6,    // fully reflecting surface without layers
    type_far_boundary = 7, // far boundary
};
constexpr int ntype = 7;

struct PatchTable {
    int mpatch = 0; // rows: data lines of Patch and TreePatch
    int npatch = 0; // patches in use, always mpatch
    int pid_min = 1;
    int pid_max = 1;

    Array<int, 1> PID;          // (mpatch) patch id, unique over both files
    Array<int, 2> ptch_ijk;     // (3, mpatch) cell (i, j, k) as read
    Array<int, 2> ptch_ijk_loc; // (3, mpatch) the patch's cell in this process's flow grid
    Array<double, 1> area;      // (mpatch) [m2], > 0
    Array<double, 2> ptch_nvec; // (3, mpatch) outward unit normal
    Array<int, 1> type;         // (mpatch) type code 1..7
    // (mpatch) material key (types 1, 3, 4), or the face code BndC of a tree patch: 1..6 for
    // the faces -x, +x, -y, +y, -z, +z of its crown cell.
    Array<int, 1> SurfID;
    Array<int, 1> ptch_owner; // (mpatch) BldID of a building surface, TreeID of a tree patch

    // Where every row was read, for the reports of later checks: rows 1..patch_file_rows from
    // the Patch file, the others from the TreePatch file; line(m) the line of row m in its file.
    int patch_file_rows = 0;
    std::string patch_file, treepatch_file;
    Array<int, 1> line; // (mpatch)

    // The file that row m was read from, and its line there (0 for a table not read from the
    // files).
    const std::string& file_of(int m) const {
        return m <= patch_file_rows ? patch_file : treepatch_file;
    }
    long line_of(int m) const { return line.size() > 0 ? line(m) : 0; }
};

// Reads the Patch file (rows 1..np) and the TreePatch file (rows np+1..np+nt), both open text
// files with a header line and one patch of 12 values per line. `mx`, `my`, `mz` are the local
// cell counts of the flow grid and `ndiv` the subdivision of the canopy grid (tree patches are
// indexed on it in x and y).
//
// The file indexes the surface model's area without the dummy margins: i in 1..nx_core,
// j in 1..ny_core (times ndiv for tree patches), k from 0. The local cell of a patch is the
// file's cell moved by the local dummy offsets, k + 1; a tree patch's cell is then moved by
// one across its face, to the cell outside the crown.
//
// Errors (each followed by "(tsrf_module_patch)(read_patch)" and ierr = 1; the table keeps
// what was read up to the error; the refusal of a row's value is named first with the file,
// the line and the PID): a Patch file without data lines, an allocation failure, a
// line that cannot be read, a type outside 1..7, a cell out of range, a tree face whose
// normal disagrees with its face code, a tree patch in the Patch file or another type in the
// TreePatch file (when TreePatch has data lines), a PID given twice. An area <= 0 is a warning
// (the first ten only, each named first with the file, the line, the PID and the area) and the
// area becomes 1e-20.
void read_patch(int iunmsg, int patch_unit, int treepatch_unit, int mx, int my, int mz,
                const ProcessData& pd, const tsrf_module_grdindx::GrdIndx& grd, int ndiv,
                PatchTable& patch, int& ierr);

} // namespace ut::tsrf_module_patch
