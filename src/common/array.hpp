// Field arrays with arbitrary inclusive lower and upper bounds per dimension, stored with the
// first index fastest (column-major), as every field of the flow run is laid out.
//
// `Array<T, R>` owns its storage; `View<T, R>` is a light non-owning view passed by value.
// `View<const T, R>` is the read-only form, so constness is visible at the call site.
// Indices are used exactly as written by the numerics: interior 1..mx, ghosts 1-ngx..0 and
// mx+1..mx+ngx. With UT_BOUNDS_CHECK defined every access is checked; in the release build
// an access is a multiply-add of strides.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <type_traits>
#include <vector>

namespace ut {

// Inclusive index range lo..hi of one dimension; an empty dimension has hi = lo - 1.
struct Extent {
    int lo = 1;
    int hi = 0;
    constexpr int size() const { return hi >= lo ? hi - lo + 1 : 0; }
};

[[noreturn]] void array_bounds_failure(const char* what, int dim, int index, int lo, int hi);

namespace detail {

template <std::size_t R> struct Layout {
    std::array<int, R> lo{};
    std::array<int, R> hi{};
    std::array<std::ptrdiff_t, R> stride{};
    std::ptrdiff_t offset = 0; // subtracted so that (lo, lo, ...) maps to element 0
    std::size_t count = 0;

    static Layout make(const std::array<Extent, R>& ext) {
        Layout l;
        std::ptrdiff_t s = 1;
        l.offset = 0;
        for (std::size_t d = 0; d < R; ++d) {
            l.lo[d] = ext[d].lo;
            l.hi[d] = ext[d].hi;
            l.stride[d] = s;
            l.offset += s * ext[d].lo;
            s *= ext[d].size();
        }
        l.count = static_cast<std::size_t>(s);
        return l;
    }

    template <typename... I> std::ptrdiff_t index(I... idx) const {
        static_assert(sizeof...(I) == R, "wrong number of indices");
        const std::array<int, R> ii{static_cast<int>(idx)...};
        std::ptrdiff_t p = -offset;
        for (std::size_t d = 0; d < R; ++d) {
#ifdef UT_BOUNDS_CHECK
            if (ii[d] < lo[d] || ii[d] > hi[d]) {
                array_bounds_failure("array index out of bounds", static_cast<int>(d) + 1, ii[d],
                                     lo[d], hi[d]);
            }
#endif
            // The first stride is 1 (make() builds every layout): written as such, the
            // compiler sees unit-stride inner loops and can vectorise them.
            p += d == 0 ? std::ptrdiff_t{ii[d]} : stride[d] * ii[d];
        }
        return p;
    }
};

} // namespace detail

template <typename T, std::size_t R> class View {
public:
    using value_type = std::remove_const_t<T>;

    View() = default;
    View(T* data, const detail::Layout<R>& layout) : data_(data), layout_(layout) {}

    // A view of const elements from a view of mutable ones.
    template <typename U>
    requires std::is_same_v<const U, T> &&(!std::is_same_v<U, T>)View(const View<U, R>& other)
        : data_(other.data()), layout_(other.layout()) {}

    template <typename... I> T& operator()(I... idx) const { return data_[layout_.index(idx...)]; }

    int lbound(std::size_t dim) const { return layout_.lo[dim]; }
    int ubound(std::size_t dim) const { return layout_.hi[dim]; }
    int extent(std::size_t dim) const { return layout_.hi[dim] - layout_.lo[dim] + 1; }
    std::ptrdiff_t stride(std::size_t dim) const { return layout_.stride[dim]; }
    std::size_t size() const { return layout_.count; }
    T* data() const { return data_; }
    std::span<T> flat() const { return {data_, layout_.count}; }
    const detail::Layout<R>& layout() const { return layout_; }

    // Pointer to element (idx...), for unit-stride inner loops.
    template <typename... I> T* ptr(I... idx) const { return data_ + layout_.index(idx...); }

private:
    T* data_ = nullptr;
    detail::Layout<R> layout_{};
};

namespace detail {

// Bytes from which zero-created storage is mapped straight from the system: fresh pages read
// as zeros and become resident only when first written.
inline constexpr std::size_t mapped_storage_bytes = std::size_t{1} << 18;
// Bytes of a huge page and of a page of the system.
inline constexpr std::size_t huge_page_bytes = std::size_t{1} << 21;
inline constexpr std::size_t page_bytes = std::size_t{1} << 12;

void* take_zero_storage(std::size_t bytes);
void* take_storage(std::size_t bytes);
void give_back_storage(void* p, std::size_t bytes);

// The elements of an owning array: numbers and plain records live in storage taken from the
// system (created as zeros without writing them when the initial value is all zero bits);
// other element types live in a std::vector.
template <typename T,
          bool Plain = std::is_trivially_copyable_v<T>&& std::is_trivially_destructible_v<T>>
class Store {
public:
    Store() = default;
    Store(std::size_t n, const T& init) { assign(n, init); }
    Store(const Store& o) { copy_from(o); }
    Store(Store&& o) noexcept : p_(o.p_), n_(o.n_) {
        o.p_ = nullptr;
        o.n_ = 0;
    }
    Store& operator=(const Store& o) {
        if (this != &o) {
            release();
            copy_from(o);
        }
        return *this;
    }
    Store& operator=(Store&& o) noexcept {
        if (this != &o) {
            release();
            p_ = o.p_;
            n_ = o.n_;
            o.p_ = nullptr;
            o.n_ = 0;
        }
        return *this;
    }
    ~Store() { release(); }

    void assign(std::size_t n, const T& init) {
        release();
        if (n == 0) {
            return;
        }
        if (all_zero_bits(init)) {
            p_ = static_cast<T*>(take_zero_storage(n * sizeof(T)));
            n_ = n;
        } else {
            p_ = static_cast<T*>(take_storage(n * sizeof(T)));
            n_ = n;
            std::fill(p_, p_ + n_, init);
        }
    }
    T* data() const { return p_; }
    std::size_t size() const { return n_; }
    T& operator[](std::ptrdiff_t i) const { return p_[i]; }

private:
    static bool all_zero_bits(const T& v) {
        const auto* b = reinterpret_cast<const unsigned char*>(&v);
        return std::all_of(b, b + sizeof(T), [](unsigned char c) { return c == 0; });
    }
    void copy_from(const Store& o) {
        if (o.n_ > 0) {
            p_ = static_cast<T*>(take_storage(o.n_ * sizeof(T)));
            n_ = o.n_;
            std::memcpy(static_cast<void*>(p_), o.p_, n_ * sizeof(T));
        }
    }
    void release() {
        if (p_ != nullptr) {
            give_back_storage(p_, n_ * sizeof(T));
        }
        p_ = nullptr;
        n_ = 0;
    }
    T* p_ = nullptr;
    std::size_t n_ = 0;
};

template <typename T> class Store<T, false> {
public:
    Store() = default;
    Store(std::size_t n, const T& init) : v_(n, init) {}
    void assign(std::size_t n, const T& init) { v_.assign(n, init); }
    T* data() { return v_.data(); }
    const T* data() const { return v_.data(); }
    std::size_t size() const { return v_.size(); }
    T& operator[](std::ptrdiff_t i) { return v_[static_cast<std::size_t>(i)]; }
    const T& operator[](std::ptrdiff_t i) const { return v_[static_cast<std::size_t>(i)]; }

private:
    std::vector<T> v_;
};

} // namespace detail

template <typename T, std::size_t R> class Array {
public:
    Array() = default;
    // Every element set to `init`; storage created as zeros is taken from the system as
    // zero pages, so an array that the run never writes costs neither time nor memory.
    explicit Array(const std::array<Extent, R>& ext, const T& init = T{})
        : layout_(detail::Layout<R>::make(ext)), store_(layout_.count, init) {}

    void resize(const std::array<Extent, R>& ext, const T& init = T{}) {
        layout_ = detail::Layout<R>::make(ext);
        store_.assign(layout_.count, init);
    }

    template <typename... I> T& operator()(I... idx) { return store_[layout_.index(idx...)]; }
    template <typename... I> const T& operator()(I... idx) const {
        return store_[layout_.index(idx...)];
    }

    View<T, R> view() { return {data(), layout_}; }
    View<const T, R> view() const { return {data(), layout_}; }
    View<const T, R> cview() const { return {data(), layout_}; }

    int lbound(std::size_t dim) const { return layout_.lo[dim]; }
    int ubound(std::size_t dim) const { return layout_.hi[dim]; }
    int extent(std::size_t dim) const { return layout_.hi[dim] - layout_.lo[dim] + 1; }
    std::size_t size() const { return layout_.count; }
    T* data() { return store_.data(); }
    const T* data() const { return store_.data(); }
    std::span<T> flat() { return {data(), store_.size()}; }
    std::span<const T> flat() const { return {data(), store_.size()}; }
    void fill(const T& v) { std::fill(data(), data() + store_.size(), v); }

private:
    detail::Layout<R> layout_{};
    detail::Store<T> store_;
};

// True when `a` spans exactly `ext`.
template <typename T, std::size_t R>
bool has_extents(const Array<T, R>& a, const std::array<Extent, R>& ext) {
    std::size_t count = 1;
    for (std::size_t d = 0; d < R; ++d) {
        if (a.lbound(d) != ext[d].lo || a.ubound(d) != ext[d].hi) {
            return false;
        }
        count *= static_cast<std::size_t>(ext[d].size());
    }
    return a.size() == count;
}

// Makes `a` span `ext` with every element `init`, unless it spans it already (it then keeps its
// values): storage kept from call to call is made anew only when its extents change. True when
// it was made anew.
template <typename T, std::size_t R>
bool fit_extents(Array<T, R>& a, const std::array<Extent, R>& ext, const T& init = T{}) {
    if (has_extents(a, ext)) {
        return false;
    }
    a.resize(ext, init);
    return true;
}

template <typename T> using Field3 = Array<T, 3>;
template <typename T> using Field4 = Array<T, 4>;

// A three-dimensional field seen as a field of one component (last index 1..1), for routines
// that take fields of several components.
template <typename T> View<T, 4> as_one_component(View<T, 3> f) {
    const std::array<Extent, 4> ext{Extent{f.lbound(0), f.ubound(0)},
                                    Extent{f.lbound(1), f.ubound(1)},
                                    Extent{f.lbound(2), f.ubound(2)}, Extent{1, 1}};
    return View<T, 4>(f.data(), detail::Layout<4>::make(ext));
}

// Component c of a field of several components, as a three-dimensional field.
template <typename T> View<T, 3> component(View<T, 4> f, int c) {
    const std::array<Extent, 3> ext{Extent{f.lbound(0), f.ubound(0)},
                                    Extent{f.lbound(1), f.ubound(1)},
                                    Extent{f.lbound(2), f.ubound(2)}};
    return View<T, 3>(f.ptr(f.lbound(0), f.lbound(1), f.lbound(2), c),
                      detail::Layout<3>::make(ext));
}

} // namespace ut
