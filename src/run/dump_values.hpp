// The values a start takes from a dump of a restart file (the run's own restart file, or the
// files of a run on a coarser mesh): where a record stands, the range each quantity can have,
// and the lines that refuse a value, naming the file, the dump, the record and the cell.
#pragma once

#include "common/records.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

namespace ut {

// Where a record of a dump stands: the file; the dump, numbered from 1 in the file, with its
// step once record 2 has been read; the record within the dump and within the file (the
// number the record-dump tool shows).
struct DumpPlace {
    std::string file;
    int dump = 1;
    bool step_known = false;
    std::int32_t step = 0;
    int record = 1;
    long long file_record = 1;
};

// `file "restart.out": dump 2 (step 20), record 4 (record 14 of the file)`, the step left out
// while it is not known.
std::string dump_place_text(const DumpPlace& at);

// The range of the reals of a record.
enum class DumpRange {
    finite,   // any finite number: momenta, gauge pressure, time
    positive, // finite and above 0: temperatures, reference and absolute pressure, k, epsilon
    fraction, // within [0, 1]: mass fractions
};

// Whether `v` lies in `range` (written so that a value that is not a number fails).
bool in_dump_range(double v, DumpRange range);

// A block of a record's reals: `first` is the number (from 1) of its first value in the
// record; the values run over the cells (or faces) i0..i1, j0..j1, k0..k1, x fastest, then
// components 1..nc. A block without cells (i1 < i0) is the single value `first`, named `name`.
struct DumpBlock {
    std::size_t first = 1;
    int i0 = 1, i1 = 0, j0 = 1, j1 = 0, k0 = 1, k1 = 0;
    int nc = 1;
    const char* name = ""; // the quantity, as the message names it (t, ys, ru, ppref, ...)
};

// The block of the cells (or faces) i0..i1, j0..j1, k0..k1 and components 1..nc, from value
// `first` of a record.
DumpBlock dump_block(std::size_t first, int i0, int i1, int j0, int j1, int k0, int k1, int nc,
                     const char* name);

// The block of a single value: value `first` of a record, or a value held in a model's data.
DumpBlock dump_value(const char* name, std::size_t first = 1);

// A value that leaves its range: its cell (or face) and component, and the value.
struct DumpFault {
    bool cell = false;
    int i = 0, j = 0, k = 0, c = 1;
    double value = 0.0;
};

// Looks for the first value of `block` in `rec` that leaves `range`; true, with `fault`
// filled, when there is one.
bool find_dump_fault(const RecordIn& rec, const DumpBlock& block, DumpRange range,
                     DumpFault& fault);

// Looks for a cell of `block` (the mass fractions of its nc species) whose fractions sum to 0:
// a cell without a mixture (a restart takes the fractions as they are; the normalisation of
// the coarse-mesh start would make one up). True, with the cell and the sum (as `value`) in
// `fault`, when there is one.
bool find_empty_mixture(RecordIn& rec, const DumpBlock& block, DumpFault& fault);

// Writes the lines of a cell whose mass fractions sum to 0, after the reader's own first line:
// "mass fractions summing to 0 in record 5 : ys", the place and "i,j,k = 2 1 3 : sum of ys =
// 0.0".
void write_empty_mixture(int unit, const DumpPlace& at, const std::string& content,
                         const DumpBlock& block, const DumpFault& fault);

// Writes the lines of a refused value after the reader's own first line: "value not finite in
// record 4 : t" (or "value <= 0", "value outside [0, 1]") with `content` the record's content
// as the reader names it, the place, and the cell line "i,j,k = 2 1 3 : t = NaN" (with the
// component, "i,j,k,n =", when the block has several; "ppref = 0.0" for a single value).
void write_dump_fault(int unit, const DumpPlace& at, const std::string& content,
                      const DumpBlock& block, DumpRange range, const DumpFault& fault);

} // namespace ut
