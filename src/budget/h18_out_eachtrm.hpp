// The flow run's once-per-step call of the term budget, after the history output. It runs the
// budget's output-time test (which also counts the step as a sample) and returns at once when
// the budget is off (no group EACHTRM) or when no output is due and the run goes on. At an
// output, and always at the last step, it averages the accumulators, appends one output set to
// each enabled budget file of this process and clears the accumulators:
//
//   eachvel<tag> (unit 98, VELOUT): common section, momentum terms
//   eachtmp<tag> (unit 97, TMPOUT): common section, temperature terms
//   eachaux<tag> (unit 95, TMPOUT): header, reciprocal of the Exner factor per cell
//   eachsph<tag> (unit 96, SPHOUT): common section, species terms
//
// The common section is the header (iter, time, mx, my, mz), the face coordinates in x, y, z,
// the cell flags iobs, the face-open flags (0 on symmetric domain faces and slit faces), the
// open volume fraction and the open-area fractions. Every record holds one grid row along x
// in 4-byte values; one output set has a fixed number of records for a given grid:
// eachvel 4 + 17 my mz + 11 Nf, eachtmp and eachsph 4 + 8 my mz + 5 Nf, eachaux
// 1 + (my + 2)(mz + 2), with Nf = my mz + (my + 1) mz + my (mz + 1).
#pragma once

#include "budget/h18_module_eachtrm.hpp"
#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "geometry/k3d_module_fv.hpp"
#include "geometry/k3d_module_slits.hpp"

#include <array>
#include <string>

namespace ut {

// A file of the term budget: the key of group EACHTRM that switches it on and the budget's switch
// that the key sets, its stem and its unit. The file is the stem followed by the process number in
// four digits.
struct EachtrmFile {
    const char* key;
    bool h18_module_eachtrm::TermBudget::*switched_on;
    const char* stem;
    int unit;
};

// The budget's files, in the order in which its first output opens them.
inline constexpr std::array<EachtrmFile, 4> eachtrm_files{
    {{"VELOUT", &h18_module_eachtrm::TermBudget::velout, "eachvel", 98},
     {"TMPOUT", &h18_module_eachtrm::TermBudget::tmpout, "eachtmp", 97},
     {"TMPOUT", &h18_module_eachtrm::TermBudget::tmpout, "eachaux", 95},
     {"SPHOUT", &h18_module_eachtrm::TermBudget::sphout, "eachsph", 96}}};

// Whether the budget writes the file: it is on and the file's switch is true.
bool eachtrm_writes(const h18_module_eachtrm::TermBudget& tb, const EachtrmFile& file);

// The name of the file of process `myrank`: its stem and the number in four digits.
std::string eachtrm_file_name(const EachtrmFile& file, int myrank);

// What the budget files take from the flow geometry and the process, besides the grid.
struct EachtrmGeometry {
    const k3d_module_fv::FvData& fv;          // gmc, gmx, gmy, gmz, heat, swlr
    const std::array<int, 6>& bcdom;          // domain-face codes (2 symmetric)
    const k3d_module_slits::SlitsData& slits; // slit masks of the faces
    int myrank;                               // process number, for the file names
    int iunmsg;
};

// Records per output set of each file for the grid mx x my x mz.
struct EachtrmRecordCounts {
    long long eachvel, eachtmp, eachsph, eachaux;
};
EachtrmRecordCounts eachtrm_record_counts(int mx, int my, int mz);

// A work array that cannot be allocated is reported on iunmsg ("### error : allocation
// failed", "(h18_out_eachtrm)") with ierr = 1; the accumulators are then not cleared.
void h18_out_eachtrm(h18_module_eachtrm::TermBudget& tb, BlockExtents blk, int ns, int iter,
                     double time, double dt, bool lstop, View<const int, 3> iobs,
                     View<const double, 2> xgrd, View<const double, 2> ygrd,
                     View<const double, 2> zgrd, const EachtrmGeometry& geo, int& ierr);

} // namespace ut
