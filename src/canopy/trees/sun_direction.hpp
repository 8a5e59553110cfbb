// The direction of the sun as the tree canopy uses it. The surface model's step holds the unit
// vector towards the sun; the beam through the crowns travels the other way. Both views come
// from one value, so that no routine has to remember which sign its neighbour expects.
#pragma once

#include <array>

namespace ut {

class SunDirection {
public:
    SunDirection() = default;
    // From the unit vector towards the sun (x east, y north, z up).
    static SunDirection towards(const std::array<double, 3>& s) {
        SunDirection d;
        d.s_ = s;
        return d;
    }

    // Unit vector towards the sun.
    const std::array<double, 3>& towards_sun() const { return s_; }
    // Direction in which the beam travels: the negated vector towards the sun.
    std::array<double, 3> travel() const { return {-s_[0], -s_[1], -s_[2]}; }
    // Upward component of the vector towards the sun; the sun is above the horizon when it is
    // at least 1e-20.
    double height() const { return s_[2]; }
    bool up() const { return s_[2] >= 1e-20; }
    // Per axis the sign of the travel direction: -1 where the beam runs towards the lower end of
    // the axis (the sun lies towards its upper end), +1 otherwise (a zero component included).
    // The beam enters a crown through the upper face of an axis of sign -1 and through the lower
    // face of an axis of sign +1.
    std::array<int, 3> ray_signs() const {
        std::array<int, 3> sg{};
        for (std::size_t a = 0; a < 3; ++a) {
            sg[a] = s_[a] > 0.0 ? -1 : 1;
        }
        return sg;
    }

private:
    std::array<double, 3> s_{0.0, 0.0, 0.0};
};

} // namespace ut
