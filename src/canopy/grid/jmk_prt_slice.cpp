/*
 * Prints one slice of an integer or real array section as text listings. Both entry points pass to
 * one template that differs only in its formats: choose_cut picks the cut axis and index, and a
 * lambda maps each column and row back to an (i, j, k) index of the array. Every line goes through
 * format_records and write_text on the given unit.
 */
#include "canopy/grid/jmk_prt_slice.hpp"

#include "common/edit_format.hpp"
#include "common/listout.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace ut {

namespace {

// Where the slice lies: the cut axis (0 i, 1 j, 2 k) and index, the column and row axes, and
// the labels of the header and slice lines.
struct Cut {
    int axis, index;
    int col_axis, row_axis;
    const char* header;
    const char* slice;
};

Cut choose_cut(int i1, int i2, int j1, int j2, int k1, int k2) {
    const int di = i2 - i1;
    const int dj = j2 - j1;
    const int dk = k2 - k1;
    // The middle of the range, at least 1 and inside the section.
    auto middle = [](int lo, int hi) { return std::clamp(std::max(1, (lo + hi) / 2), lo, hi); };
    if (dk <= di && dk <= dj) {
        return {2, middle(k1, k2), 0, 1, "J:I = ", ", K = "};
    }
    if (dj <= di) {
        return {1, middle(j1, j2), 2, 0, "I:K = ", ", J = "};
    }
    return {0, middle(i1, i2), 1, 2, "K:J = ", ", I = "};
}

template <typename T>
void print_slice(int unit, std::string_view name, View<const T, 4> arr, int i1, int i2, int j1,
                 int j2, int k1, int k2, int ncomp, bool real) {
    const Cut cut = choose_cut(i1, i2, j1, j2, k1, k2);
    const int lo[3] = {i1, j1, k1};
    const int hi[3] = {i2, j2, k2};
    auto value = [&](int col, int row, int c) {
        int idx[3];
        idx[cut.axis] = cut.index;
        idx[cut.col_axis] = col;
        idx[cut.row_axis] = row;
        return arr(idx[0], idx[1], idx[2], c);
    };
    auto write = [&](std::string_view format, const std::vector<FmtArg>& items) {
        for (const std::string& rec : format_records(format, items)) {
            write_text(unit, rec);
        }
    };
    for (int c = 1; c <= ncomp; ++c) {
        // Columns go out in blocks of ten. Columns 1..23 give the blocks 1..10, 11..20 and 21..23,
        // each with its own title, slice, column and row lines.
        for (int b = lo[cut.col_axis]; b <= hi[cut.col_axis]; b += 10) {
            const int e = std::min(b + 9, hi[cut.col_axis]);
            // The iteration and time fields are always written as 0 and 0.0.
            write("(a,a,a,i10,a,1pe12.5)", {"array ", name, " : iter =", 0, ", time =", 0.0});
            if (real) {
                write("(a,i4,a,i10,a,5x,1pe12.5)", {"N = ", c, cut.slice, cut.index, ",", 1.0});
            } else {
                write("(a,i4,a,i10)", {"N = ", c, cut.slice, cut.index});
            }
            std::vector<FmtArg> cols{cut.header};
            for (int col = b; col <= e; ++col) {
                cols.emplace_back(col);
            }
            write(real ? "(a4,i10,9i12)" : "(a4,i8,9i10)", cols);
            // Rows run from the highest index down, so the largest row index stands at the top of
            // each block.
            for (int row = hi[cut.row_axis]; row >= lo[cut.row_axis]; --row) {
                std::vector<FmtArg> items{row};
                for (int col = b; col <= e; ++col) {
                    items.emplace_back(value(col, row, c));
                }
                write(real ? "(i4,1p10e12.5)" : "(i4,10i10)", items);
            }
            write_text(unit, "");
        }
    }
}

} // namespace

void jmk_prt_slice(int log_unit, std::string_view name, View<const int, 4> arr, int i1, int i2,
                   int j1, int j2, int k1, int k2, int ncomp) {
    print_slice(log_unit, name, arr, i1, i2, j1, j2, k1, k2, ncomp, false);
}

void jmk_prt_slice2(int log_unit, std::string_view name, View<const double, 4> arr, int i1, int i2,
                    int j1, int j2, int k1, int k2, int ncomp) {
    print_slice(log_unit, name, arr, i1, i2, j1, j2, k1, k2, ncomp, true);
}

} // namespace ut
