// The view-factor data of the surface model. Radiation between surfaces is exchanged between
// patch groups, not single patches: every group is one surface with area-averaged properties.
// The group TSRF_RADDAT switches the exchange on; three text files then give the group of every
// patch (PatchIndex), pairs of groups whose radiosities are swapped in every reflection pass
// (PgidPrd) and the view factors from group to group and to the sky (FormFactor). From them the
// readers build the group numbering, the list of view-factor pairs and the sky factor of every
// patch; allocdata01 then starts the radiation arrays that the radiation step updates.
//
// Text files: line 1 is a header and is ignored, values are separated by blanks or commas.
//   PatchIndex: rank, PID, PgID (not 0) - exactly npatch lines are read, one per patch.
//   PgidPrd:    PgID, PgID - every line to the end of the file; none is allowed.
//   FormFactor: rankSrc, SrcPgID, rankDst, DstPgID (0: the sky), FormFct - every line to the
//               end of the file; at least one. FormFct is the share of the source group's view
//               taken by the destination.
// With one process the rank columns are not used. A line that cannot be read as its numbers
// is a data error naming the file and the line.
#pragma once

#include "common/array.hpp"
#include "common/messages.hpp"
#include "parallel/k3d_mpi.hpp"
#include "surface/data/tsrf_module_patch.hpp"
#include "surface/data/tsrf_utl.hpp"
#include "surface/series/tsrf_raddat_exchange.hpp"

namespace ut::tsrf_module_raddat {

// Long-wave radiosity of every patch before the first exchange [W/m2].
constexpr double lw_radiosity_start = 405.0;

struct Raddat {
    // Group TSRF_RADDAT.
    int LCRADL = 0; // >= 1: long-wave exchange between patch groups
    int LCRADS = 0; // >= 1: short-wave exchange between patch groups
    int LOPREF = 1; // reflection passes per step, > 0
    int LVFSKY = 1; // >= 1: FormFactor gives each group's sky factor; <= 0: the complement
    // Where the group stood (the control file alone when it is absent), for the report of a
    // set-up that needs both exchanges.
    GroupWhere group_where;

    // Groups: PgIDs in use are numbered 1..npg in increasing order.
    int pgid_min = 1;
    int pgid_max = 1;
    IdIndex pgid_index;    // group of a PgID; exists from read_lf2fr to read_viewfactor
    int npg = 0;           // patch groups; group arrays have max(npg, 1) entries
    Array<int, 1> ptch_pg; // (mpatch) group of each patch
    Array<int, 1> pg_pgid; // (max(npg, 1)) PgID of each group, for the messages

    int npgidprd = 0;      // PgidPrd lines
    Array<int, 2> pgidprd; // (2, max(npgidprd, 1)) the two groups of each pair

    int vf_nline = 0;       // FormFactor lines (with several processes, pair capacity)
    Array<int, 2> vf_pair;  // (2, max(vf_nline, 1)) source and destination group of each pair
    Array<float, 1> vf_val; // (max(vf_nline, 1)) view factor of each pair
    int vf_npair = 0;       // pairs kept: source on this process, destination not the sky
    int npg_ext = 0;        // npg plus the remote destination groups (npg with one process)
    ExchangeLists lists;    // exchange lists over processes (empty with one process)

    // Radiation arrays (allocdata01).
    Array<double, 1> pg_vfcor;     // (max(npg, 1)) correction factor for view area, 1.0
    Array<double, 1> lw_radiosity; // (mpatch) long-wave radiosity of the patch's group
    Array<double, 1> sw_radiosity; // (mpatch) short-wave radiosity
    Array<double, 1> SunTrn;       // (mpatch) direct beam transmitted through tree crowns
};

// True when radiation is exchanged between patch groups (long-wave or short-wave).
inline bool exchange_on(const Raddat& rd) {
    return rd.LCRADL >= 1 || rd.LCRADS >= 1;
}

// Reads TSRF_RADDAT from the control unit after a rewind. An absent group keeps the defaults
// and echoes nothing; a present one is echoed on `iunlog`, its read status reported
// ("tsrf_raddat"), and LOPREF checked (> 0). A failure ends with
// "(tsrf_module_raddat)(inputdata)" and ierr = 1.
void inputdata(int ctl_unit, int iunlog, int iunmsg, Raddat& rd, int& ierr);

// PatchIndex data on `unit`: the group of every patch of the patch table. Lines whose PID names
// no patch are skipped; every patch must be named once. Errors, each followed by
// "(tsrf_module_raddat)(read_lf2fr)" and ierr = 1: a line that cannot be read, a PgID of 0, a
// patch named twice, a patch not named, and with several processes a line count other than
// npatch (or an error of the counting pass).
void read_lf2fr(int iunmsg, int unit, const tsrf_module_patch::PatchTable& patch,
                const ProcessData& pd, Raddat& rd, int& ierr);

// PgidPrd data on `unit` (after read_lf2fr): pgidprd and npgidprd. A line that cannot be read
// or a PgID without group ends with "(tsrf_module_raddat)(read_pgidprd)" and ierr = 1.
void read_pgidprd(int iunmsg, int unit, Raddat& rd, int& ierr);

// FormFactor data on `unit` (after read_pgidprd): the view-factor pairs, npg_ext and the sky
// factor wsky of every patch. A FormFct in (1, 1.0001] is taken as 1. With LVFSKY <= 0 a group's
// sky factor is 1 less its view factors, within [0, 1]; with LVFSKY >= 1 a group without a sky
// line is warned of and keeps 0. Errors, each followed by
// "(tsrf_module_raddat)(read_viewfactor)" and ierr = 1: no data line, a line that cannot be
// read, a FormFct outside [0, 1.0001], a source or destination PgID without group, a second sky
// line of a group, a sky line with LVFSKY <= 0, view factors and sky factor above 1.01, and
// with several processes a sky line between two ranks. pgid_index is released.
void read_viewfactor(int iunmsg, int unit, int mpatch, int npatch, const ProcessData& pd,
                     View<double, 1> wsky, Raddat& rd, int& ierr);

// Allocates and starts pg_vfcor (1.0), lw_radiosity (405.0), sw_radiosity and SunTrn (0).
void allocdata01(int iunmsg, int mpatch, Raddat& rd, int& ierr);

} // namespace ut::tsrf_module_raddat
