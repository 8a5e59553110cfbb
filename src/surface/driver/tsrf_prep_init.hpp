// Set-up of the surface model: every namelist group of the control file and every data file,
// read once in a fixed order, and the layer, radiation and leaf-layer data derived from them;
// and the month-by-month roll-over of inputs and outputs (for runs whose file-name list holds
// DIR_NAME).
#pragma once

#include "surface/driver/files/k3d_open_files_tsrf.hpp"
#include "surface/driver/tsrf_model.hpp"

namespace ut {

// In order: the groups DUMMYGRID, TSRF_DATA, DATE_AND_PLACE and JMK_RADSKY, TSRF_BLDNG,
// TSRF_RADDAT, TSRF_SHADE, TSRF_WEATHER, TSRF_RMHEAT, TSRF_FIXTMP, TSRF_WTRTMP, TSRF_JUMOKU,
// TSRF_IO; the Patch and TreePatch files; SurfProp; MatEleProp; the ground layers; the
// per-patch arrays; with the building model the buildings (tsrf_prep_buildings); the layer
// arrays and their thermal data; with radiation exchanged between patch groups the PatchIndex,
// PgidPrd and FormFactor files and the radiation set-up; the fixed temperatures; the WaterTemp
// keys; with simple leaf layers the simple-LAD file; then the progress timer starts. Without
// simple leaf layers both radiation exchanges must be on, else the program stops ("### program
// error -1- (tsrf_prep_init)" on standard output). A failure ends with "(tsrf_prep_init)" and
// ierr = 1.
void tsrf_prep_init(TsrfContext& ctx, SurfaceModel& m, const TsrfUnits& u, int mx, int my, int mz,
                    int& ierr);

// The buildings of the set-up (LCBLD > 0): the Building file, the keys of the room conditions
// and of the air-conditioning schedule (RmHeat file), the layers of the building surfaces, the
// check of every building's room key, the room-side coefficient of the building surfaces, the
// room state and the building bundle across processes. The first failure returns ierr = 1.
void tsrf_prep_buildings(const TsrfContext& ctx, SurfaceModel& m, const TsrfUnits& u, int& ierr);

// The month-by-month roll-over of the input data at `time` (-999.0 before the first step):
// nothing unless the month-by-month mode is on. The first call reads the month files of
// MONTHS(1) .. MONTHS(2) in turn, the last staying in force; later calls, when the month of
// `time` differs from the month last loaded, read that month's files if it lies in the range
// (otherwise the last month's data stay). A month's files: SurfProp, with the building model
// Building and RmHeat (the room conditions and the air-conditioning schedule start again from
// the new file), and WaterTemp (its series starts again), with the month's atmospheric
// transmittance; each file opened is logged ("%%% open file=" and its name). A file that cannot
// be opened or read ends with "(tsrf_prep_monthly)" and ierr = 1.
void tsrf_prep_monthly(const TsrfContext& ctx, SurfaceModel& m, double time, int& ierr);

// The month-by-month switch of the output files at the end time of a step (output scheme 2 in
// month-by-month mode only): when the month to which the end time counts (a step that ends at
// midnight on the first of a month counts to the month before, so that the row of hour 24 goes
// into its own month's file) differs from that of the open files, the SurfTemp, PatchSurfTemp,
// BldLoad, StHeat and heat files are opened under that month's names, and each gets its header
// at its next output. A file that cannot be opened ends with "(tsrf_reopen_outfiles)" and
// ierr = 1.
void tsrf_reopen_outfiles(const TsrfContext& ctx, SurfaceModel& m, double time, int& ierr);

// Before the first step of a run of the iterations iters..itere from `time`: the files that
// tsrf_reopen_outfiles will open (the outputs and StHeat), those of every month to which the end of
// a step counts, must be files that the run can make (month_outputs_are_their_own, which takes the
// same positions of the month-file table), so that a month folder that is missing is refused now
// rather than when its month comes; a month that the run does not reach needs none. Nothing unless
// tsrf_reopen_outfiles switches the files (output scheme 2 in month-by-month mode). A refusal ends
// with "(tsrf_check_outfiles)" and ierr = 1.
void tsrf_check_outfiles(const TsrfContext& ctx, SurfaceModel& m, double time, int iters, int itere,
                         int& ierr);

} // namespace ut
