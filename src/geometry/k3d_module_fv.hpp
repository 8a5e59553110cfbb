// Open volume and face fractions of the cells, through which buildings, ground, porous
// bodies and other obstacles enter the flow solver, together with the per-cell inputs that the
// flow run takes from the coupling files (leaf-area density, surface data, heat sources).
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "parallel/k3d_mpi.hpp"

#include <array>

namespace ut::k3d_module_fv {

// Canopy drag constant, read by the drag terms of k and of the momentum; no input sets it.
inline constexpr double cdrg = 0.8;

// Module data of the fractions. The limits and the switch are read in the input phase before
// the fractions are built; the fields span the extended grid (1-ngx..mx+ngx, 1-ngy..my+ngy,
// 1-ngz..mz+ngz), several components last, and are allocated once per run by the routine that
// builds the fractions (allocate_fields and the two helpers below).
struct FvData {
    double clim = 0.05; // lower limit of the open volume fraction: a cell below it is closed
    double xlim = 0.05; // lower limit of the open-area fractions: a face below it is closed
    // Key LVFRAC of group VFRAC. When false the faces of boundary-region planes next to fluid
    // cells are opened again after the closing; the solid conduction reads it too.
    bool lvfrac = true;

    // Open volume fraction of the cell, 0..1; a closed cell holds 1.0 and is recognised by
    // iobs = 0 and its six closed faces.
    Array<double, 3> gmc;
    // Open-area fractions of the upper x, y and z faces of the cell (gmx(i,j,k) lies between
    // cells (i,j,k) and (i+1,j,k), as the face momentum ru): 0 closed, 1 fully open.
    Array<double, 3> gmx;
    Array<double, 3> gmy;
    Array<double, 3> gmz;
    // Leaf-area density of the cell (Lad file); 0 where none is given. adrg, tdrg, swlr and
    // heat are given back after the input phase when they hold only zeros and no model in use
    // writes them later (release_zero_inputs): the steps then read an empty one as zeros.
    Array<double, 3> adrg;
    // Surface data of the cell (SurfTemp file): the first four values of a row.
    Array<double, 4> tdrg;
    // The last three values of a SurfTemp row; component 2 also holds the ground area dx*dy
    // of the ground cells of the margin columns.
    Array<double, 4> swlr;
    // Heat sources of the cell (Heat file): 1 sensible, 2 latent.
    Array<double, 4> heat;
    // gmx, gmy, gmz and swlr as read and ghost-filled, before any closing.
    Array<double, 3> gmx0;
    Array<double, 3> gmy0;
    Array<double, 3> gmz0;
    Array<double, 4> swlr0;
    // Closed-cell marks: 1 for every cell that the building of the fractions closed.
    Array<int, 3> igrp;
    // Hourly unsteady mode only: heat after its distribution onto fluid cells, and the
    // second heat level that the hourly driving fills.
    Array<double, 4> heat0;
    Array<double, 4> heat1;

    // The check sums of the last print: heat (2, volume-weighted), tdrg (4), swlr (3), kept
    // together so that one global sum of nine values serves all three.
    std::array<double, 9> sums{};
};

// The open-area fractions of the x, y and z faces, one field each (gmx, gmy, gmz).
using FaceFractions = std::array<View<const double, 3>, 3>;
inline FaceFractions face_fractions(const FvData& fv) {
    return {fv.gmx.cview(), fv.gmy.cview(), fv.gmz.cview()};
}
// The same from a field of three components.
inline FaceFractions face_fractions(View<const double, 4> g) {
    return {component(g, 1), component(g, 2), component(g, 3)};
}

// Reads the control line "clim,xlim=" (clim first) from the control-data unit `iun` at its
// current position and echoes it on `iunlog`. A limit above 1 would close every cell (or every
// face) and leave the run no air: it is a data error on `iunmsg`, a line naming the file, the
// line and both values first, then "### data error (fv_input_clim)", the rule and
// "(fv_input_clim)", with ierr = 1. A limit at or below 0 closes only what has no air. The
// line is required: a missing line or a value that cannot be read ends the program through
// the input layer.
void fv_input_clim(int iun, int iunlog, int iunmsg, FvData& fv, int& ierr);

// Reads the optional namelist group VFRAC (key LVFRAC) from the control-data unit `iun`
// after a rewind. An absent group keeps the default and echoes nothing; otherwise the group
// is echoed on `iunlog` in namelist form and a faulty group is reported on `iunmsg` through
// the namelist error reporter, followed by "(k3d_module_fv)   (inputdata)", with ierr = 1.
void inputdata(int iun, int iunlog, int iunmsg, FvData& fv, int& ierr);

// Allocates gmc, gmx, gmy, gmz and adrg over the extended grid, tdrg with 4 components, swlr
// with 3 and heat with 2, and sets gmc and the face fractions to 1.0 and the inputs to 0.
// Returns false, writing nothing, when an allocation fails or when the fields already exist
// (the fractions are built once per run); the caller reports the allocation failure.
bool allocate_fields(FvData& fv, BlockExtents blk);

// Keeps the face fractions and swlr as they stand (read and ghost-filled) in gmx0, gmy0,
// gmz0 and swlr0, and creates the closed-cell marks igrp (0) over the box of gmc. Returns
// false when an allocation fails.
bool keep_input_copies(FvData& fv);

// keep_input_copies without the copy of swlr: the face fractions as they stand in gmx0, gmy0,
// gmz0 and the closed-cell marks igrp (0). Returns false when an allocation fails.
bool keep_face_copies(FvData& fv);

// Gives back the storage of gmx0, gmy0 and gmz0 (sizes zero afterwards).
void release_face_copies(FvData& fv);

// The inputs of the cells that a model in use writes or reads after the input phase, so that
// they keep their storage even when they hold only zeros.
struct InputsInUse {
    bool adrg = false;
    bool tdrg = false;
    bool swlr = false;
    bool heat = false;
};

// Gives back the storage of adrg, tdrg, swlr and heat (sizes zero afterwards) where the input
// holds only zeros on every process and `in_use` does not keep it: every reader of the time
// step reads an empty one as +0.0 and forms the same numbers.
void release_zero_inputs(FvData& fv, const ProcessData& pd, InputsInUse in_use);

// Hourly unsteady mode: creates heat0 as a copy of heat and heat1 cleared, both with the box
// of heat. Returns false when an allocation fails or when they already exist.
bool allocate_unsteady_heat(FvData& fv);

} // namespace ut::k3d_module_fv
