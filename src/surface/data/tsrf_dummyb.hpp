// Open volume and face fractions of the flow grid from a Porous file written in the surface
// model's cell indices: an operation the surface model offers for building the fractions of a
// flow grid whose porous bodies (buildings, ground) it describes. Cells below the lowest
// listed cell of a column are closed, and every column of the surface model's area must keep
// a consistent stack of open cells.
//
// Porous file (text): a header line, then one record per line: i, j (cells of the surface
// model's area; flow cell i + NXF, j + NYF), k (layer from 0; flow layer k + 1), the open
// volume fraction of the cell, and the open area fractions of its lower and upper x, y and z
// faces.
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "surface/data/tsrf_module_grdindx.hpp"

namespace ut {

// The open fractions over the extended grid (1-ngx..mx+ngx and so on; face i is the upper face
// of cell i): the cell (`gmc`) and its x, y and z faces.
struct PorousFractions {
    Array<double, 3> gmc;
    Array<double, 3> gmx;
    Array<double, 3> gmy;
    Array<double, 3> gmz;
};

// Makes the four fractions of `fr` (they must not be made yet, else "### error : allocation
// failed") from the Porous file on `iun`: every cell and face open (1.0), then each listed cell
// takes its volume fraction and each of its faces the smaller of its present and its listed
// fraction; cells below the lowest listed cell of a column are closed with their six faces;
// `gmc` ends clipped to [0, 1] (the face fractions are not clipped). An empty file leaves
// everything open. A record that cannot be read ("### error : read error in Porous file") or
// whose cell lies outside the grid ("### error : data error in Porous file", "i,j,k=", "they
// are out of range") ends with "(tsrf_dummyb)" and ierr = 1. A column of the surface model's
// area without a listed cell ("km-1-="), without an open cell below its top layer ("kmd=") or
// whose open cells lie below its listed ones ("km-2-=") stops the run with code 999 (the line
// on standard output).
void tsrf_dummyb(int iunmsg, int iun, BlockExtents blk, const tsrf_module_grdindx::GrdIndx& grd,
                 PorousFractions& fr, int& ierr);

} // namespace ut
