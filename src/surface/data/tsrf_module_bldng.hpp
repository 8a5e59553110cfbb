// The building model's settings (group TSRF_BLDNG of the surface model's control file) and its
// building table. With LCBLD > 0 the set-up reads the Building file: one row per building that
// owns at least one building-surface patch (type 1, whose owner id is the BldID), with the key
// (BldCD, Strct) of its room conditions in the RmHeat file, its storeys, floor area,
// air-conditioned and sensible fractions, coefficient of performance and whether it releases
// its heat at its patches. In the month-by-month mode each month's Building file is read again
// and must describe the same buildings. Without buildings the table keeps one row of start
// values (nbld = 0, mbld = 1), the extent of every per-building array of the model.
//
// The module also owns the work arrays of the building step: sized once for the run, cleared at
// the start of each step.
#pragma once

#include "common/array.hpp"
#include "surface/data/tsrf_module_patch.hpp"

#include <string>

namespace ut::tsrf_module_bldng {

struct Bldng {
    // Group TSRF_BLDNG.
    int LCBLD = 0;       // > 0: the building model
    double BETA = 0.6;   // factor on the air density of the ventilation flow, > 0
    double HTRNS = 8.0;  // room-side heat-transfer coefficient [W/(m2 K)], > 0
    double HEIGHT = 3.0; // storey height [m], > 0
    double BHRED = 0.0;  // 0..1, read and checked only
    double DHRED = 0.0;  // 0..1, read and checked only

    // The building table, rows 1..mbld (one row of start values when there is no building).
    int nbld = 0;             // buildings
    int mbld = 1;             // max(nbld, 1): extent of the per-building arrays
    Array<int, 1> BldID;      // building id (owner id of its building-surface patches)
    Array<int, 1> BldCD;      // use code 1..8, first half of the room key
    Array<int, 1> Strct;      // structure code, second half of the room key
    Array<int, 1> floor;      // storeys, >= 1
    Array<double, 1> area;    // floor area of one storey [m2]
    Array<double, 1> acflr;   // air-conditioned fraction of the floor area, 0..1
    Array<double, 1> shf;     // sensible fraction of the heat released outdoors, 0..1
    Array<double, 1> cop;     // coefficient of performance of the air conditioning
    Array<int, 1> bld_noexch; // 0: releases its heat at its patches; otherwise nowhere
    int bldid_min = 1;
    int bldid_max = 1;
    // Where every row was read, for the reports of later checks: the Building file and the
    // line of row i in it.
    std::string building_file;
    Array<int, 1> line; // (mbld)

    // Work arrays of the building step.
    Array<double, 3> bld_heat;       // (7, 2, mbld) heat flows [W]; 1 sensible, 2 latent
    Array<double, 1> bld_qin;        // (mpatch) room-side heat flux into the room [W/m2]
    Array<double, 1> bld_insol;      // (mpatch) short-wave through a window into the room [W/m2]
    Array<double, 1> bld_relsens;    // (mpatch) sensible heat released outdoors at the patch [W]
    Array<double, 1> bld_rellat;     // (mpatch) latent heat released outdoors at the patch [W]
    bool step_arrays_in_use = false; // between bldng_alloc_tmpdata 1 and 0
};

// Building use codes that the release of the building step knows.
constexpr int bldcd_min = 1;
constexpr int bldcd_max = 8;

// Reads TSRF_BLDNG from the control unit after a rewind. An absent group keeps the defaults
// (the building model off) and echoes nothing; a present one is echoed on `iunlog`, its read
// status reported ("tsrf_bldng"), and checked in order: BETA, HTRNS, HEIGHT > 0, 0 <= BHRED,
// DHRED <= 1. A failure ends with "(tsrf_module_bldng)(read_nmlst_bldng)" and ierr = 1.
void read_nmlst_bldng(int ctl_unit, int iunlog, int iunmsg, Bldng& b, int& ierr);

// Builds (first call) or renews (later calls: a month's file) the building table from the
// Building file open on `unit`: a header line, then one building a line (BldID, BldCD, Strct,
// floor, area, acflr, shf, cop, bld_noexch); blank lines are passed over. Lines whose BldID no
// building-surface patch carries are skipped unchecked. The kept rows are checked in order:
// floor >= 1, area > 0, 0 <= acflr <= 1.001, 0 <= shf <= 1.001, cop > 0, 1 <= BldCD <= 8 (the
// use codes the release knows); acflr and shf are then cut to 1; a BldID given twice is
// reported with the two row numbers. Every refusal of a row is named first with the file, the
// line and the BldID. A renewal must keep the count, ids, codes and structures
// ("### error : invalid multi-day data"). No building is a warning ("%%% warning : lack of
// Building data"). A line that cannot be read as nine values is a data error with its line
// number. Failures end with "(tsrf_module_bldng)(read_bldng)" and ierr = 1.
void read_bldng(int iunmsg, int unit, const tsrf_module_patch::PatchTable& patch, Bldng& b,
                int& ierr);

// Checks that the key (BldCD, Strct) of every building is one of the n keys (2, n) of the data
// set named `data_name`: "BldCD,Strct in Building data =", "it is not defined in <name> data",
// "(tsrf_module_bldng)(check_bldcd)" and ierr = 1 for the first building without its key,
// named first with the file and the line of its row.
void check_bldcd(int iunmsg, int n, View<const int, 2> keys, const std::string& data_name,
                 const Bldng& b, int& ierr);

// ptch_hback := HTRNS for every building-surface patch of 1..npatch; the others keep theirs.
void bldng_set_patch_htrns(int npatch, View<const int, 1> type, double HTRNS,
                           View<double, 1> ptch_hback);

// mode >= 1: the step's work arrays for the step, all cleared (sized at the first call, the
// release arrays kept for the outputs); mode < 1: the step is done with them. Two calls of one
// mode in a row stop the run ("### program error -1- (tsrf_module_bldng)(bldng_alloc_tmpdata)"
// on standard output).
void bldng_alloc_tmpdata(int mode, int mpatch, Bldng& b);

} // namespace ut::tsrf_module_bldng
