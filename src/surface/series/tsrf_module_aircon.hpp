// The rooms of the buildings and their air conditioning: the room state of every building (mean
// room air, mean floor and air-conditioned zone temperatures), carried from step to step and
// into the restart file, and the daily air-conditioning schedule of every building.
//
// The schedule comes from the right-hand part of the RmHeat lines, read with the hour as the
// only date element: after the hour, the room key (BldCD, Strct) and the six room values, an AC
// flag (1 the air conditioning starts in this hour, 2 it ends, anything else neither), the
// minute of the start or end ACSEMin (0..60), the start-up (pre-run) time ACPrT [min], and the
// heating and cooling set-points [deg C]. The file holds 24 hourly blocks, hours 1 to 24 (hour
// h is the clock hour from h to h + 1; hour 24 the hour after midnight), each with the keys of
// the first block in any order.
//
// The per-building table ac_sched (5, 0:24, mbld) holds for every clock hour the run in force:
// its start, the end of its start-up and its end, in hours of the day (before 0 or after 24 for
// runs across midnight; -99999 when no run is in force), and the heating and cooling set-points
// [K]. Row 0 is row 24 a day earlier.
#pragma once

#include "common/array.hpp"
#include "surface/data/tsrf_module_bldng.hpp"

#include <map>
#include <utility>

namespace ut::tsrf_module_aircon {

// The mark of an hour without a run, and the threshold below which a time is that mark.
constexpr double no_run = -99999.0;
constexpr double no_run_threshold = -9999.9;

struct Aircon {
    Array<double, 2> room_temp; // (mbld, 3) room air, floor, conditioned zone [K]
    Array<double, 3> ac_sched;  // (5, 0:24, mbld)
    int ac_nrec = 0;            // records per hourly block (keys of the first block)
    Array<int, 2> ac_key;       // (2, ac_nrec) the keys of the first block
    std::map<std::pair<int, int>, int> key_row; // row of ac_key of a pair (later rows win)
    int ac_reload = -1; // -1: build the schedule at the next set_aircon; 0: built
    // (5, 24, ac_nrec) per key and hour as read: AC flag, ACSEMin, ACSEMin + ACPrT [min],
    // heating and cooling set-points [K].
    Array<double, 3> hourly;
    // (mbld) the air-conditioned fraction with which the room balance last advanced room_temp;
    // empty until its first step of the run (a state read from the restart file is taken as
    // belonging to the fraction in force).
    Array<double, 1> room_acflr;
};

// Learns the keys of the schedule: the lines of the first hourly block. The unit is left where
// it was found (the room-conditions series streams through the same file). A line that cannot
// be read ("### read error : RmHeat file") and a file without lines ("### error : lack of
// RmHeat data") end with "(tsrf_module_aircon)(read_aircon)" and ierr = 1.
void read_aircon(int iunmsg, int rmheat_unit, Aircon& ac, int& ierr);

// room_temp (mbld, 3) when it does not exist yet; an allocation failure ends with
// "(tsrf_module_aircon)(allocdata01)" and ierr = 1.
void allocdata01(int iunmsg, int mbld, Aircon& ac, int& ierr);

// Builds the schedule of every building from the 24 hourly blocks, when asked to (ac_reload
// -1, at the first step and after each month change); otherwise nothing. The unit is left where
// it was found. Data errors (each with "BCD, Strct =" and the key, then
// "(tsrf_module_aircon)(set_aircon)" and ierr = 1): an hour other than its block's, a negative
// ACSEMin or ACPrT, ACSEMin above 60, a heating set-point above the cooling one; per building,
// nested runs, no start, no end, unequal numbers of starts and ends, and a run whose start,
// start-up end and end are out of order. A file that ends before its 24th block and a line that
// cannot be read are data errors with the line number.
void set_aircon(int iunmsg, int rmheat_unit, const tsrf_module_bldng::Bldng& b, Aircon& ac,
                int& ierr);

// Every room temperature := the start temperature of the buildings (a run from time 0).
void aircon_init(double tmp_init_bldng, Aircon& ac);

// The schedule is built again at the next set_aircon (a new month's RmHeat file).
void aircon_reset(Aircon& ac);

} // namespace ut::tsrf_module_aircon
