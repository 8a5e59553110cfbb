// One step of the surface model, from `time` to `time` + dt, in this order: hourly accumulation
// of results, the monthly switch of output files, the room conditions and air-conditioning
// schedule of the buildings, shading and water temperatures, the sun and the split of the
// global radiation, the sky long-wave, the sun and sky output, the radiation step, the surface
// energy balance, windows with the room temperatures behind the building
// surfaces, layered conduction, far-boundary, fixed and panel temperatures, water temperatures,
// the trees' leaf temperatures, the building step, the daily convergence test, the result
// output of the step and the line of the smallest and largest surface temperature.
//
// Times of the step: isod, the second of the day at its end (1..86400, midnight 86400), and
// isoc, the second of the output cycle (CYCLEHR hours) at its end, likewise never 0.
#pragma once

#include "surface/data/tsrf_module_calendar.hpp"
#include "surface/driver/files/k3d_open_files_tsrf.hpp"
#include "surface/driver/tsrf_model.hpp"

#include <array>

namespace ut {

// Iteration cap of the surface energy balance.
constexpr int admin_therm1d_sweeps = 100;
// Global radiation below which the split gives everything to the diffuse part [W/m2].
constexpr double split_threshold = 1e-6;
// Start value of the daily convergence measure, meaning "not measured".
constexpr double resid_unmeasured = 1e20;

// The second of a period of `period` seconds at which a step ending at `end_time` ends:
// nint(mod(end_time, period)), 0 taken as `period`.
int second_of_period(double end_time, long long period);

// One step; lconv = 1 when the day's convergence test is met, else 0. A failed sub-step ends
// the step with "(tsrf_admin)" and ierr = 1.
void tsrf_admin(TsrfContext& ctx, SurfaceModel& m, const TsrfUnits& u, int mx, int my, int mz,
                double time, double dt, int& lconv, int& ierr);

// The split of the global radiation SunRad of the weather into direct normal and diffuse by the
// clear-sky shares at the sun height s (the third component of the sun vector): everything
// diffuse when the clear sky gives no more than 1e-6 W/m2; the weather's own direct normal and
// diffuse radiation when it gives them (SunJdn >= 0). Sets sun_rad(1) and sun_rad(2).
void tsrf_admin_solrad(SurfaceModel& m);

// The sky long-wave of the weather's air temperature and vapour pressure, or the weather's
// AtmJsh when positive. Sets sun_rad(3).
void tsrf_admin_skylw(SurfaceModel& m);

// Far-boundary temperatures, then every positive fixed temperature on all nodes of its patch,
// then the panel temperatures.
void tsrf_admin_fixtmp(SurfaceModel& m);

// "%%% surf. temp. min&max=" with the smallest, largest and mean surface temperature of the
// solved patches and their standard deviation (1PE23.15 each), then the patch numbers of the
// smallest and largest (I8 each); over all processes.
void tsrf_print_minmax(const TsrfContext& ctx, const SurfaceModel& m, int unit);

// The sun and sky line of a step that ends on a whole hour of the output cycle (process 0
// only): the hour of the cycle (I6; month, day and hour of the day, 3I3, in month-by-month mode)
// and the direct normal, diffuse and sky long-wave radiation (1PE13.5, as 4-byte reals). The
// hour of the cycle must agree with the hour of the end date modulo 24, else the program stops
// ("### program error -1- (tsrf_admin)(write_sunskyrad)" on standard output).
void write_sunskyrad(const TsrfContext& ctx, SurfaceModel& m, int unit, int isoc,
                     const tsrf_module_calendar::DateRecord& end_date,
                     const std::array<double, 3>& sun_rad);

// The SurfTemp and PatchSurfTemp rows of the step (output scheme 2).
void tsrf_admin_output(const TsrfContext& ctx, SurfaceModel& m, const TsrfUnits& u, int mx, int my,
                       int mz, int isoc);

// The BldLoad and heat rows of the step (output scheme 2, with the building model).
void tsrf_admin_building_output(const TsrfContext& ctx, SurfaceModel& m, const TsrfUnits& u, int mx,
                                int my, int mz, int isoc);

// The room air temperature of every building becomes the back-side node (tsrf_nlyr + 1) of its
// building-surface patches, the inner boundary of their conduction.
void tsrf_admin_rmtmp(SurfaceModel& m);

// The month-end averaged output of output scheme 1 (month-by-month mode only), called after
// every step with the time advanced: at the first instant of a month, or at the last step,
// one averaged day of the month just ended (or the month so far) is written, for every hour
// of the day the mean of the hourly accumulators, into that month's SurfTemp and PatchSurfTemp
// files (rows without the Mist column) and, with the building accumulators, BldLoad and heat
// files; then the accumulators start again. A file that cannot be opened ends with
// "(tsrf_io_output)" and ierr = 1.
void tsrf_io_output(const TsrfContext& ctx, SurfaceModel& m, const TsrfUnits& u, int mx, int my,
                    int mz, bool lstop, double time, int& ierr);

// The trees' share of the SurfTemp sums as the canopy state holds it.
SrftmpTrees srftmp_trees(const SurfaceModel& m);

// The trees as the air state of the step sees them.
TreeAirCanopy tree_air_canopy(const SurfaceModel& m);

// Sizes the step's work arrays for the model's patches and layers.
void tsrf_alloc_step(SurfaceModel& m);

} // namespace ut
