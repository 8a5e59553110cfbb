// Log-law relations of the sub-grid wall surfaces (the areas swlr of the fraction module),
// shared by the k-epsilon and momentum wall kernels.
#pragma once

#include "control/run_control.hpp"

#include <algorithm>
#include <cmath>

namespace ut::subgrid_wall_law {

// The log-law constants in the form the kernels use them.
struct LogLaw {
    double kappa = 0.0;    // von Karman constant
    double sqrt_cmu = 0.0; // sqrt(Cmu)
    double e_log = 0.0;    // E = exp(kappa * A)
};

inline LogLaw make_log_law(const KeConstants& ke) {
    return {ke.vkappa, std::sqrt(ke.cmu), std::exp(ke.vkappa * ke.logb)};
}

// Square of the friction velocity, |kappa * u_k * U / ln(E * rho * u_k * y / mu)| with the
// velocity scale u_k = sqrt(sqrt(Cmu) * kw) of the wall-function energy kw. The absolute value
// keeps it positive below E * rho * u_k * y / mu = 1. Where that argument is exactly 1 the log
// law gives no finite stress, and none is applied (0) rather than an infinite or undefined one.
inline double ustar_squared(const LogLaw& law, double rho, double mu, double kw, double speed,
                            double y) {
    const double uk = std::sqrt(law.sqrt_cmu * kw);
    const double lg = std::log(law.e_log * rho * uk * y / mu);
    if (lg == 0.0) {
        return 0.0;
    }
    return std::fabs(law.kappa * uk * speed / lg);
}

// Wall distance of the vertical surfaces of a cell: half the volume per wall area, clamped
// between the smaller and the larger horizontal width.
inline double vertical_wall_distance(double dx, double dy, double dz, double area) {
    return 0.5 * std::max(std::min(dx, dy), std::min(std::max(dx, dy), dx * dy * dz / area));
}

// Wall distance of the horizontal surfaces of a cell.
inline double horizontal_wall_distance(double dz) {
    return 0.5 * dz;
}

// Velocity tangential to the vertical surfaces of a cell whose unit normal has the horizontal
// part (nx, ny): the horizontal velocity less its part along that normal, and w. A normal
// without horizontal part leaves the whole velocity tangential.
struct Tangential {
    double tx = 0.0;
    double ty = 0.0;
    double tz = 0.0;
    double speed = 0.0;
};

inline Tangential tangential_velocity(double u, double v, double w, double nx, double ny) {
    const double nn = nx * nx + ny * ny;
    const double s = nn > 0.0 ? (u * nx + v * ny) / nn : 0.0;
    Tangential t;
    t.tx = u - s * nx;
    t.ty = v - s * ny;
    t.tz = w;
    t.speed = std::sqrt(t.tx * t.tx + t.ty * t.ty + t.tz * t.tz);
    return t;
}

} // namespace ut::subgrid_wall_law
