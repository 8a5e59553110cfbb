/*
 * Writes one plane of a field with four indices, three grid indices and a component, to the
 * run-log unit as text tables. choose_section picks the fixed index and its middle value from the
 * bounds. list_array then walks the components, the blocks of at most ten columns, and the rows
 * from the top down, and a per-type formatter turns each element into its column. The real and
 * integer entry points differ only in that formatter and in column widths. The block overloads
 * widen a block's extents by ngx, ngy and ngz on each side.
 */
#include "common/prt_array.hpp"

#include "common/edit_format.hpp"
#include "common/listout.hpp"

#include <algorithm>
#include <string>

namespace ut {

namespace {

// The plane listed: rows from the upper row bound down, columns from the lower column bound.
struct Section {
    // plane names the fixed index; the other two, in i, j, k order, become the columns and the
    // rows.
    enum class Plane { k, j, i } plane;
    int middle;
    int c1, c2; // columns
    int r1, r2; // rows
    const char* slice;
    const char* corner;
};

Section choose_section(int i1, int i2, int j1, int j2, int k1, int k2) {
    const int di = i2 - i1;
    const int dj = j2 - j1;
    const int dk = k2 - k1;
    // Example: i 0..11, j 0..11 and k 0..3 give m = 3 and the k plane with middle (0+3)/2 = 1,
    // columns i and rows j.
    const int m = std::min({di, dj, dk});
    // Ties go to k before j before i; the middle index is the quotient truncated toward zero.
    if (dk == m) {
        return {Section::Plane::k, (k1 + k2) / 2, i1, i2, j1, j2, ", K = ", "J:I = "};
    }
    if (dj == m) {
        return {Section::Plane::j, (j1 + j2) / 2, i1, i2, k1, k2, ", J = ", "K:I = "};
    }
    return {Section::Plane::i, (i1 + i2) / 2, j1, j2, k1, k2, ", I = ", "K:J = "};
}

// D-form: one digit before the point, five after, 12 columns, letter D.
std::string d_form(double v) {
    return edit_e(v, 12, 5, 0, 1, 'D');
}

std::string e_form(double v) {
    return edit_e(v, 12, 5, 0, 1, 'E');
}

template <typename T, typename Value>
void list_array(const ListingStamp& at, std::string_view label, View<const T, 4> a, int i1, int i2,
                int j1, int j2, int k1, int k2, int n, bool real, Value value) {
    if (n < 1) {
        return;
    }
    const Section s = choose_section(i1, i2, j1, j2, k1, k2);
    // Maps a table column and row back to the view's index order for the chosen plane.
    const auto element = [&](int column, int row, int comp) -> T {
        switch (s.plane) {
        case Section::Plane::k:
            return a(column, row, s.middle, comp);
        case Section::Plane::j:
            return a(column, s.middle, row, comp);
        default:
            return a(s.middle, column, row, comp);
        }
    };
    const std::string header = "array " + std::string(label) + " : iter =" + edit_i(at.iter, 10) +
                               ", time =" + d_form(at.time);
    for (int comp = 1; comp <= n; ++comp) {
        std::string slice = "N = " + edit_i(comp, 4) + s.slice + edit_i(s.middle, 10);
        if (real) {
            // Real listings add one field to the slice line: five blanks and 1.0 in D-form.
            slice += "," + std::string(5, ' ') + d_form(1.0);
        }
        // At least one block, even when the column range is empty.
        int first = s.c1;
        do {
            // Blocks hold up to ten columns, so columns 0..11 give the blocks 0..9 and 10..11,
            // each repeating the header and slice lines and ending with a blank line.
            const int last = std::min(first + 9, s.c2);
            write_text(at.iunlog, header);
            write_text(at.iunlog, slice);
            std::string columns = edit_a(s.corner, 4);
            for (int c = first; c <= last; ++c) {
                // Real values take 12 characters each and integers 10; the first column's index is
                // written two characters narrower than the rest.
                columns += edit_i(c, real ? (c == first ? 10 : 12) : (c == first ? 8 : 10));
            }
            write_text(at.iunlog, columns);
            for (int r = s.r2; r >= s.r1; --r) {
                std::string row = edit_i(r, 4);
                for (int c = first; c <= last; ++c) {
                    row += value(element(c, r, comp));
                }
                write_text(at.iunlog, row);
            }
            write_text(at.iunlog, "");
            first = last + 1;
        } while (first <= s.c2);
    }
}

} // namespace

void prt_array_real(const ListingStamp& at, std::string_view label, View<const double, 4> a, int i1,
                    int i2, int j1, int j2, int k1, int k2, int n) {
    list_array<double>(at, label, a, i1, i2, j1, j2, k1, k2, n, true, e_form);
}

void prt_array_int(const ListingStamp& at, std::string_view label, View<const int, 4> a, int i1,
                   int i2, int j1, int j2, int k1, int k2, int n) {
    list_array<int>(at, label, a, i1, i2, j1, j2, k1, k2, n, false,
                    [](int v) { return edit_i(v, 10); });
}

void prt_array_real(const ListingStamp& at, std::string_view label, BlockExtents blk,
                    View<const double, 4> a, int n) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    // Bounds run from 1 - ngx to mx + ngx, and likewise for j and k; mx = 10 with ngx = 2 gives i
    // from -1 to 12.
    prt_array_real(at, label, a, 1 - ngx, mx + ngx, 1 - ngy, my + ngy, 1 - ngz, mz + ngz, n);
}

void prt_array_real(const ListingStamp& at, std::string_view label, BlockExtents blk,
                    View<const double, 3> a) {
    // A 3-D field is viewed as a single component and listed with n = 1.
    prt_array_real(at, label, blk, as_one_component(a), 1);
}

void prt_array_int(const ListingStamp& at, std::string_view label, BlockExtents blk,
                   View<const int, 3> a) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    prt_array_int(at, label, as_one_component(a), 1 - ngx, mx + ngx, 1 - ngy, my + ngy, 1 - ngz,
                  mz + ngz, 1);
}

} // namespace ut
