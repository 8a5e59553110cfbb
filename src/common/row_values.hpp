// Values that a row kernel reads for entry i of a row of cells or faces: a grid column or a
// field along the row (RowValues, entry i of a contiguous run), or one value for the whole
// row (FixedValue), such as the width of a row's cells across it.
#pragma once

namespace ut {

struct RowValues {
    const double* v;
    double operator()(int i) const { return v[i]; }
};

struct FixedValue {
    double v;
    double operator()(int) const { return v; }
};

} // namespace ut
