// Small cases of the radiosity tests: uniform grid tables, boundary regions, radiation faces
// set by hand, and record files written byte by byte.
#pragma once

#include "boundary/base/bndcnd_table.hpp"
#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "wallheat/rad_module_data.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace radtest {

inline ut::BlockExtents block(int mx, int my, int mz) {
    const auto ng = [](int m) { return m < 2 ? 0 : 2; };
    return {mx, my, mz, ng(mx), ng(my), ng(mz)};
}

// Grid table of n cells of width w, face 0 at x0 (rows -1..n+2).
inline ut::Array<double, 2> uniform_grid(int n, double w, double x0 = 0.0) {
    ut::Array<double, 2> g({ut::Extent{-1, n + 2}, ut::Extent{1, 4}}, 0.0);
    for (int r = -1; r <= n + 2; ++r) {
        g(r, 1) = x0 + r * w;
        g(r, 2) = x0 + (r - 0.5) * w;
        g(r, 3) = w;
        g(r, 4) = w;
    }
    return g;
}

// Appends a closed, no-slip region with temperature flag it and region temperature tbnd.
inline void add_region(ut::BoundaryTable& tb, const std::array<int, 7>& box, int it, double tbnd) {
    const int n = ++tb.nbnd;
    for (int m = 1; m <= 7; ++m) {
        tb.indbnd(m, n) = box[static_cast<std::size_t>(m - 1)];
    }
    const std::array<int, 5> flags{2, 1, it, 2, 2};
    for (int m = 1; m <= 5; ++m) {
        tb.kndbnd(m, n) = flags[static_cast<std::size_t>(m - 1)];
    }
    tb.tbnd(n) = tbnd;
}

// The six walls of a closed box of mx x my x mz cells, planes on the domain faces in the
// order west, east, south, north, floor, ceiling.
inline void box_walls(ut::BoundaryTable& tb, int mx, int my, int mz, int it, double tbnd) {
    add_region(tb, {0, 0, 0, my, 0, mz, 1}, it, tbnd);
    add_region(tb, {mx, mx, 0, my, 0, mz, -1}, it, tbnd);
    add_region(tb, {0, mx, 0, 0, 0, mz, 1}, it, tbnd);
    add_region(tb, {0, mx, my, my, 0, mz, -1}, it, tbnd);
    add_region(tb, {0, mx, 0, my, 0, 0, 1}, it, tbnd);
    add_region(tb, {0, mx, 0, my, mz, mz, -1}, it, tbnd);
}

// Cell flags of a grid that is all air.
inline ut::Array<int, 3> all_fluid(const ut::BlockExtents& blk) {
    return ut::Array<int, 3>(blk.extended_box(), 1);
}

// Settings and per-face arrays of a radiation model as after its input, with the given face
// boxes (i1 i2 j1 j2 k1 k2 dir) and their areas in radiation-grid faces, and the face map of
// those faces as the set-up builds it.
inline void set_faces(ut::rad_module_data::RadData& rad, const std::array<int, 3>& nxyz,
                      const std::array<double, 3>& dxyz, const std::array<double, 3>& xyz0,
                      const std::vector<std::array<int, 7>>& boxes) {
    rad.nxyz = nxyz;
    rad.dxyz = dxyz;
    rad.xyz0 = xyz0;
    rad.nfc = static_cast<int>(boxes.size());
    rad.nfcdm = std::max(1, rad.nfc);
    const ut::Extent faces{1, rad.nfcdm};
    rad.indfc.resize({ut::Extent{1, 7}, faces}, 0);
    rad.area.resize({faces}, 1.0);
    rad.epsfc.resize({faces}, 0.9);
    rad.radj.resize({faces}, 0.0);
    rad.radh.resize({faces}, 0.0);
    rad.vfcorr.resize({faces}, 1.0);
    for (int n = 1; n <= rad.nfc; ++n) {
        const auto& b = boxes[static_cast<std::size_t>(n - 1)];
        for (int m = 1; m <= 7; ++m) {
            rad.indfc(m, n) = b[static_cast<std::size_t>(m - 1)];
        }
        double grid_faces = 1.0;
        for (int e = 1; e <= 3; ++e) {
            if (b[static_cast<std::size_t>(2 * e - 2)] != b[static_cast<std::size_t>(2 * e - 1)]) {
                grid_faces *=
                    b[static_cast<std::size_t>(2 * e - 1)] - b[static_cast<std::size_t>(2 * e - 2)];
            }
        }
        rad.area(n) = grid_faces;
    }
    ut::rad_module_data::set_face_map(rad);
}

// One radiation face per radiation-grid face of each wall of a room that fills the radiation
// grid, facing into the room.
inline std::vector<std::array<int, 7>> room_grid_faces(const std::array<int, 3>& n) {
    std::vector<std::array<int, 7>> boxes;
    for (int d = 0; d < 3; ++d) {
        const int e1 = d == 0 ? 1 : 0;
        const int e2 = d == 2 ? 1 : 2;
        for (const int plane : {0, n[static_cast<std::size_t>(d)]}) {
            for (int q = 1; q <= n[static_cast<std::size_t>(e2)]; ++q) {
                for (int r = 1; r <= n[static_cast<std::size_t>(e1)]; ++r) {
                    std::array<int, 7> b{};
                    b[static_cast<std::size_t>(2 * d)] = plane;
                    b[static_cast<std::size_t>(2 * d + 1)] = plane;
                    b[static_cast<std::size_t>(2 * e1)] = r - 1;
                    b[static_cast<std::size_t>(2 * e1 + 1)] = r;
                    b[static_cast<std::size_t>(2 * e2)] = q - 1;
                    b[static_cast<std::size_t>(2 * e2 + 1)] = q;
                    b[6] = plane == 0 ? 1 : -1;
                    boxes.push_back(b);
                }
            }
        }
    }
    return boxes;
}

// Bytes of a record file: each payload framed by its length before and after.
class RecordBytes {
public:
    RecordBytes& record(const std::vector<unsigned char>& payload) {
        frame(payload.size());
        bytes_.insert(bytes_.end(), payload.begin(), payload.end());
        frame(payload.size());
        return *this;
    }
    // Raw bytes, for damaged files.
    RecordBytes& raw(const std::vector<unsigned char>& b) {
        bytes_.insert(bytes_.end(), b.begin(), b.end());
        return *this;
    }
    void write(const std::filesystem::path& p) const {
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes_.data()),
                  static_cast<std::streamsize>(bytes_.size()));
    }

private:
    void frame(std::size_t n) {
        const auto v = static_cast<std::uint32_t>(n);
        for (int b = 0; b < 4; ++b) {
            bytes_.push_back(static_cast<unsigned char>((v >> (8 * b)) & 0xFFU));
        }
    }
    std::vector<unsigned char> bytes_;
};

// Little-endian payloads.
template <typename T> void put(std::vector<unsigned char>& p, T v) {
    unsigned char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    p.insert(p.end(), b, b + sizeof(T));
}
inline std::vector<unsigned char> i4(std::int32_t v) {
    std::vector<unsigned char> p;
    put(p, v);
    return p;
}
inline std::vector<unsigned char> r8s(const std::vector<double>& v) {
    std::vector<unsigned char> p;
    for (double x : v) {
        put(p, x);
    }
    return p;
}
inline std::vector<unsigned char> entry(std::int32_t i, std::int32_t j, float f) {
    std::vector<unsigned char> p;
    put(p, i);
    put(p, j);
    put(p, f);
    return p;
}

} // namespace radtest
