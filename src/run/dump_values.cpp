/*
 * Checks the reals of a record block by block and words the refusals. A DumpBlock from dump_block
 * or dump_value tells the finders where the values lie. find_dump_fault maps the first
 * out-of-range value back to its cell and component. find_empty_mixture sums each cell's
 * components. The finders fill a DumpFault that the matching writer then prints.
 */
#include "run/dump_values.hpp"

#include "common/listout.hpp"
#include "common/messages.hpp"

#include <cmath>
#include <cstring>

namespace ut {

std::string dump_place_text(const DumpPlace& at) {
    std::string text = where_text(at.file, 0) + ": dump " + std::to_string(at.dump);
    if (at.step_known) {
        text += " (step " + std::to_string(at.step) + ")";
    }
    text += ", record " + std::to_string(at.record) + " (record " + std::to_string(at.file_record) +
            " of the file)";
    return text;
}

DumpBlock dump_block(std::size_t first, int i0, int i1, int j0, int j1, int k0, int k1, int nc,
                     const char* name) {
    DumpBlock b;
    b.first = first;
    b.i0 = i0;
    b.i1 = i1;
    b.j0 = j0;
    b.j1 = j1;
    b.k0 = k0;
    b.k1 = k1;
    b.nc = nc;
    b.name = name;
    return b;
}

DumpBlock dump_value(const char* name, std::size_t first) {
    DumpBlock b;
    b.first = first;
    b.name = name;
    return b;
}

// The positive range also asks for isfinite, since +inf passes v > 0. The fraction range needs no
// such test: NaN fails both comparisons and the infinities fall outside [0, 1]. The finite range
// leaves the switch for the shared test.
bool in_dump_range(double v, DumpRange range) {
    switch (range) {
    case DumpRange::positive:
        return v > 0.0 && std::isfinite(v);
    case DumpRange::fraction:
        return v >= 0.0 && v <= 1.0;
    case DumpRange::finite:
        break;
    }
    return std::isfinite(v);
}

bool find_dump_fault(const RecordIn& rec, const DumpBlock& block, DumpRange range,
                     DumpFault& fault) {
    double value = 0.0;
    // Byte offset of the block's first value, at 8 bytes per real with values numbered from 1;
    // first = 3 gives 16.
    const std::size_t offset = 8 * (block.first - 1);
    const std::size_t at =
        rec.find_r8([range](double v) { return !in_dump_range(v, range); }, value, offset);
    // at == 0 is taken as no failing value; otherwise at - 1 is the failing value's position
    // counted from the block's first value.
    if (at == 0) {
        return false;
    }
    fault = DumpFault{};
    fault.value = value;
    if (block.i1 < block.i0) {
        // A single value: only the first of the values looked at belongs to the block.
        return at == 1;
    }
    const long long nx = block.i1 - block.i0 + 1;
    const long long ny = block.j1 - block.j0 + 1;
    const long long nz = block.k1 - block.k0 + 1;
    const long long n = static_cast<long long>(at) - 1;
    if (n >= nx * ny * nz * block.nc) {
        return false; // past the block: values of a later block of the record
    }
    fault.cell = true;
    // Example with 4 x 3 x 2 cells, nc = 2 and n = 29: i = i0 + 1 (29 % 4), j = j0 + 1 (7 % 3), k
    // = k0 (2 % 2), c = 1 + 29 / 24 = 2.
    fault.i = block.i0 + static_cast<int>(n % nx);
    fault.j = block.j0 + static_cast<int>(n / nx % ny);
    fault.k = block.k0 + static_cast<int>(n / (nx * ny) % nz);
    fault.c = 1 + static_cast<int>(n / (nx * ny * nz));
    return true;
}

void write_dump_fault(int unit, const DumpPlace& at, const std::string& content,
                      const DumpBlock& block, DumpRange range, const DumpFault& fault) {
    // Any non-finite value is named as such; otherwise the range picks the text. The finite range
    // only refuses non-finite values, so it never reaches the last text.
    const char* what = !std::isfinite(fault.value)    ? "value not finite in record"
                       : range == DumpRange::fraction ? "value outside [0, 1] in record"
                                                      : "value <= 0 in record";
    list_write(unit, what, at.record, ": ", content);
    list_write(unit, dump_place_text(at));
    const std::string name = std::string(block.name) + " =";
    if (!fault.cell) {
        list_write(unit, name, fault.value);
    } else if (block.nc > 1) {
        list_write(unit, "i,j,k,n =", fault.i, fault.j, fault.k, fault.c, ": " + name, fault.value);
    } else {
        list_write(unit, "i,j,k =", fault.i, fault.j, fault.k, ": " + name, fault.value);
    }
}

bool find_empty_mixture(RecordIn& rec, const DumpBlock& block, DumpFault& fault) {
    const long long nx = block.i1 - block.i0 + 1;
    const long long ny = block.j1 - block.j0 + 1;
    const long long nz = block.k1 - block.k0 + 1;
    const long long cells = nx * ny * nz;
    const std::byte* data = rec.storage().data() + 8 * (block.first - 1);
    for (long long n = 0; n < cells; ++n) {
        double sum = 0.0;
        for (int c = 0; c < block.nc; ++c) {
            double v = 0.0;
            // Component c of cell n lies c * cells values after its first component, since the
            // block holds whole components one after another.
            std::memcpy(&v, data + 8 * (n + c * cells), 8);
            sum += v;
        }
        // The negated test also stops at a negative or NaN sum.
        if (!(sum > 0.0)) {
            fault = DumpFault{};
            fault.cell = true;
            fault.i = block.i0 + static_cast<int>(n % nx);
            fault.j = block.j0 + static_cast<int>(n / nx % ny);
            fault.k = block.k0 + static_cast<int>(n / (nx * ny));
            fault.value = sum;
            return true;
        }
    }
    return false;
}

void write_empty_mixture(int unit, const DumpPlace& at, const std::string& content,
                         const DumpBlock& block, const DumpFault& fault) {
    list_write(unit, "mass fractions summing to 0 in record", at.record, ": ", content);
    list_write(unit, dump_place_text(at));
    list_write(unit, "i,j,k =", fault.i, fault.j, fault.k,
               ": sum of " + std::string(block.name) + " =", fault.value);
}

} // namespace ut
