// Term budget: the settings of group EACHTRM, the output schedule, the sample count and the
// nine term accumulators of the momentum, temperature and species equations. The transport
// steps add their terms to the accumulators; at an output they are averaged over the steps
// since the last clearing, written and cleared.
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "common/messages.hpp"

#include <string>

namespace ut::h18_module_eachtrm {

// Value of the two per-cell coefficient accumulators after clearing.
inline constexpr float cleared_coefficient = 1.0e-20f;

struct TermBudget {
    // Settings of group EACHTRM. START, END and INTERVAL are step numbers when TYPE < 1,
    // simulated seconds when TYPE >= 1.
    double start = 999.0;
    double end = -999.0; // with this default no output ever falls due
    double interval = 0.0;
    int type = -1;
    bool velout = true; // write the momentum budget file
    bool tmpout = true; // write the temperature budget files
    bool sphout = true; // write the species budget file

    // Where the group was read (no file: not read).
    GroupWhere where;

    // Switch and schedule.
    bool eachtrm_on = false;    // the group has been read without error
    bool eachtrm_built = false; // the set-up has run
    double eachtrm_next = 999.0;
    double eachtrm_end = -999.0;
    double eachtrm_intrvl = 0.0;
    int eachtrm_type = -1;
    bool eachtrm_aligned = false;
    int eachtrm_nsmpl = 0;        // steps tested since the last clearing
    int eachtrm_itlast = -999999; // step of the last output-time test

    // Accumulators over the extended grid (cells; for momentum, index i of component 1 is
    // x face i, and likewise in y and z), allocated only when the budget is on.
    Array<float, 6> eachtrm_adv;   // direction, upper/lower-face part, quantity (u, v, w, t, y)
    Array<float, 5> eachtrm_difv;  // flux direction, momentum component
    Array<float, 5> eachtrm_vsrc;  // momentum component, stage 1..5
    Array<float, 4> eachtrm_sdif1; // direction of the temperature diffusive flux
    Array<float, 4> eachtrm_sdif2; // direction of the species diffusive flux
    Array<float, 4> eachtrm_sflx;  // stage of the temperature right-hand side
    Array<float, 4> eachtrm_sflx2; // stage of the species right-hand side
    Array<float, 3> eachtrm_ssrc1; // divisor turning the temperature sources into a rate
    Array<float, 3> eachtrm_ssrc2; // Exner-function factor of the temperature step

    // Budget files: opened on the first output of the run and kept open until the program
    // ends; the tag is the process number in four digits ("0000" for process 0).
    bool files_opened = false;
    std::string process_tag;
};

// Reads group EACHTRM from the control unit (absent: the budget stays off, nothing is
// allocated), echoes it to log.iunlog and, when it was read without error, switches the
// budget on and allocates and clears the accumulators over the extended grid. A read error
// or a failed allocation is reported on log.iunmsg with ierr = 1. A second call is a program
// error (stop code 999).
void h18_eachtrm_cnstrctr(int control_unit, const LogUnits& log, BlockExtents blk, TermBudget& tb,
                          int& ierr);

// mode 0: clears the accumulators and the sample count; any other mode turns the sums into
// averages over max(eachtrm_nsmpl, 1) samples.
void h18_eachtrm_reset(TermBudget& tb, int mode);

// Output-time test, once at the end of every step: 1 = output now, -1 = no output at this
// step, -999 = the budget is off. Counts the step as a sample.
int h18_eachtrm_chktime(TermBudget& tb, int iter, double time, double dt);

} // namespace ut::h18_module_eachtrm
