// Reads the last dump of a restart file written by the flow run: the records of one dump in
// their fixed order (header, step and time, reference pressure with the pressure, temperature,
// mass fractions, the face mass fluxes of x, y and z, and with the k-epsilon model k, epsilon
// and the wall-function energy).
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace uttest {

struct RestartDump {
    int mx = 0, my = 0, mz = 0, ns = 0;
    int iter = 0;
    double time = 0.0;
    double ppref = 0.0;
    std::vector<double> pr, t, ys, ru, rv, rw; // ys: the ns mass fractions, species last
    std::vector<double> ak; // k, eps, k_w one after the other (empty without the model)

    // Cell (i,j,k), 1-based.
    double cell(const std::vector<double>& q, int i, int j, int k) const {
        return q[(i - 1) + mx * ((j - 1) + my * (k - 1))];
    }
    // x face i (0..mx) of cell row (j,k); y face j (0..my); z face k (0..mz).
    double ru_at(int i, int j, int k) const { return ru[i + (mx + 1) * ((j - 1) + my * (k - 1))]; }
    double rv_at(int i, int j, int k) const { return rv[(i - 1) + mx * (j + (my + 1) * (k - 1))]; }
    double rw_at(int i, int j, int k) const { return rw[(i - 1) + mx * ((j - 1) + my * k)]; }
    // Component c (1 k, 2 eps, 3 k_w) of the turbulence record at cell (i,j,k).
    double ak_at(int i, int j, int k, int c) const {
        return ak[(i - 1) + mx * ((j - 1) + my * ((k - 1) + mz * (c - 1)))];
    }
};

// The records of a record file (4-byte little-endian length markers before and after).
inline std::vector<std::vector<char>> read_records(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::vector<char>> recs;
    std::size_t pos = 0;
    while (pos + 8 <= all.size()) {
        std::uint32_t len = 0;
        std::memcpy(&len, &all[pos], 4);
        if (pos + 8 + len > all.size()) {
            throw std::runtime_error("damaged record in " + path);
        }
        recs.emplace_back(all.begin() + static_cast<long>(pos + 4),
                          all.begin() + static_cast<long>(pos + 4 + len));
        pos += 8 + len;
    }
    return recs;
}

inline std::vector<double> doubles(const std::vector<char>& rec, std::size_t skip = 0) {
    std::vector<double> v((rec.size() - skip) / 8);
    std::memcpy(v.data(), rec.data() + skip, v.size() * 8);
    return v;
}

// The dump of step `iter` of grid mx x my x mz in the file (the last dump when `iter` < 0).
inline RestartDump read_dump(const std::string& path, int mx, int my, int mz, int iter = -1) {
    const auto recs = read_records(path);
    std::size_t start = recs.size();
    for (std::size_t r = 0; r + 1 < recs.size(); ++r) {
        if (recs[r].size() != 40 || recs[r + 1].size() != 12) {
            continue;
        }
        std::int32_t h[10];
        std::memcpy(h, recs[r].data(), 40);
        std::int32_t step = 0;
        std::memcpy(&step, recs[r + 1].data(), 4);
        if (h[0] == mx && h[1] == my && h[2] == mz && (iter < 0 || step == iter)) {
            start = r;
        }
    }
    if (start + 8 > recs.size()) {
        throw std::runtime_error("no such complete dump in " + path);
    }
    RestartDump d;
    d.mx = mx;
    d.my = my;
    d.mz = mz;
    std::int32_t h[10];
    std::memcpy(h, recs[start].data(), 40);
    d.ns = h[3];
    std::memcpy(&d.iter, recs[start + 1].data(), 4);
    std::memcpy(&d.time, recs[start + 1].data() + 4, 8);
    const auto p = doubles(recs[start + 2]);
    d.ppref = p.at(0);
    d.pr.assign(p.begin() + 1, p.end());
    d.t = doubles(recs[start + 3]);
    d.ys = doubles(recs[start + 4]);
    d.ru = doubles(recs[start + 5]);
    d.rv = doubles(recs[start + 6]);
    d.rw = doubles(recs[start + 7]);
    if (h[4] == 1 && start + 8 < recs.size()) {
        d.ak = doubles(recs[start + 8]);
    }
    return d;
}

} // namespace uttest
