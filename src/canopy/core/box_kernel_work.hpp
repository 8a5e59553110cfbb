// Work vectors of the box kernels, held by the caller for the whole run so that a kernel call
// inside a step allocates nothing once the vectors have reached their size.
#pragma once

#include "common/array.hpp"

#include <algorithm>

namespace ut {

class BoxKernelWork {
public:
    // Makes room for `count` vectors of `length` values each (grows only).
    void reserve(int length, int count) {
        if (length_ < length || count_ < count) {
            length_ = std::max(length, length_);
            count_ = std::max(count, count_);
            store_.resize({Extent{1, length_}, Extent{1, count_}});
        }
    }
    // Named work vectors of `length` values each, every one its own: `lay_out(take)` builds the
    // caller's set of vectors by calling take() once for every vector it holds. It runs twice,
    // first to count the vectors, then, with the room made, to hand them out in turn; so no
    // vector is numbered by hand and no two of them share storage.
    template <class LayOut> auto vectors(int length, LayOut&& lay_out) {
        int count = 0;
        lay_out([&count] {
            ++count;
            return View<double, 1>();
        });
        reserve(length, count);
        int next = 0;
        return lay_out([&] { return vec(++next, length); });
    }
    // Vector c (1..count) as values 1..length (length at most the reserved length).
    View<double, 1> vec(int c, int length) {
        if (c < 1 || c > count_ || length > length_) {
            array_bounds_failure("kernel work vector out of its reserve", 1, c, 1, count_);
        }
        return View<double, 1>(store_.data() + static_cast<std::ptrdiff_t>(c - 1) * length_,
                               detail::Layout<1>::make({Extent{1, length}}));
    }

private:
    int length_ = 0;
    int count_ = 0;
    Array<double, 2> store_;
};

} // namespace ut
