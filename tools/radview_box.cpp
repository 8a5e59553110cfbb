// Writes the view-factor file and the face-index file of the radiosity model for a closed
// rectangular room: its six walls are the radiation faces, each one whole face of a radiation
// grid of NX x NY x NZ cells of DX x DY x DZ metres whose node 0 lies at the room's lower
// corner. The view factors between the walls of a box are known in closed form: opposite walls
// are two directly opposed parallel rectangles, neighbouring walls two perpendicular
// rectangles with a common edge; the factors leaving each wall add up to 1.
//
//   radview-box NX NY NZ DX DY DZ VIEWFILE FACEFILE
//
// Faces in order: 1 x-low (west), 2 x-high (east), 3 y-low (south), 4 y-high (north),
// 5 z-low (floor), 6 z-high (ceiling). The view-factor file holds the face count, the six
// areas in radiation-grid faces and the 30 factors between different walls (a flat wall does
// not see itself); the face-index file one line per face: the face box in radiation-grid node
// indices and the side of the room's air (+1 above the wall's plane, -1 below).
#include "common/records.hpp"
#include "common/units.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>

namespace {

// From a rectangle of sides a, b to the directly opposed parallel rectangle at distance c.
double parallel_factor(double a, double b, double c) {
    const double x = a / c;
    const double y = b / c;
    const double x2 = x * x;
    const double y2 = y * y;
    const double sum = std::log(std::sqrt((1.0 + x2) * (1.0 + y2) / (1.0 + x2 + y2))) +
                       x * std::sqrt(1.0 + y2) * std::atan(x / std::sqrt(1.0 + y2)) +
                       y * std::sqrt(1.0 + x2) * std::atan(y / std::sqrt(1.0 + x2)) -
                       x * std::atan(x) - y * std::atan(y);
    return 2.0 / (std::numbers::pi * x * y) * sum;
}

// From a rectangle of width w to a perpendicular one of height h, both of length l along
// their common edge (w and h measured away from the edge).
double perpendicular_factor(double w, double h, double l) {
    const double ww = w / l;
    const double hh = h / l;
    const double w2 = ww * ww;
    const double h2 = hh * hh;
    const double r = std::sqrt(w2 + h2);
    const double log_term = std::log((1.0 + w2) * (1.0 + h2) / (1.0 + w2 + h2)) +
                            w2 * std::log(w2 * (1.0 + w2 + h2) / ((1.0 + w2) * (w2 + h2))) +
                            h2 * std::log(h2 * (1.0 + h2 + w2) / ((1.0 + h2) * (h2 + w2)));
    return (ww * std::atan(1.0 / ww) + hh * std::atan(1.0 / hh) - r * std::atan(1.0 / r) +
            0.25 * log_term) /
           (std::numbers::pi * ww);
}

// View factor from the wall with normal direction a (0 x, 1 y, 2 z) to the wall with normal
// direction b of a box of side lengths len.
double wall_factor(int a, int b, const std::array<double, 3>& len) {
    if (a == b) {
        const int p = (a + 1) % 3;
        const int q = (a + 2) % 3;
        return parallel_factor(len[static_cast<std::size_t>(p)], len[static_cast<std::size_t>(q)],
                               len[static_cast<std::size_t>(a)]);
    }
    const int edge = 3 - a - b;
    return perpendicular_factor(len[static_cast<std::size_t>(b)], len[static_cast<std::size_t>(a)],
                                len[static_cast<std::size_t>(edge)]);
}

int usage() {
    std::fprintf(stderr, "usage: radview-box NX NY NZ DX DY DZ VIEWFILE FACEFILE\n");
    return 2;
}

// Writes the view-factor file (unit 20) and the face-index file (unit 21) and closes them.
void write_files(const std::array<int, 3>& n, const std::array<double, 6>& area,
                 const std::array<double, 3>& len) {
    ut::RecordOut rec;
    rec.i4(6).write_to(20);
    rec.clear();
    rec.r8(area).write_to(20);
    for (int i = 0; i < 6; ++i) {
        for (int j = 0; j < 6; ++j) {
            if (i == j) {
                continue;
            }
            const double f = wall_factor(i / 2, j / 2, len);
            rec.clear();
            rec.i4(i + 1).i4(j + 1).r4(static_cast<float>(f)).write_to(20);
        }
    }

    static const char* names[6] = {"west wall",  "east wall", "south wall",
                                   "north wall", "floor",     "ceiling"};
    ut::Unit& faces = ut::io().at(21);
    for (int f = 0; f < 6; ++f) {
        const int a = f / 2;
        std::array<int, 6> box{0, n[0], 0, n[1], 0, n[2]};
        const int plane = (f % 2 == 0) ? 0 : n[static_cast<std::size_t>(a)];
        box[static_cast<std::size_t>(2 * a)] = plane;
        box[static_cast<std::size_t>(2 * a + 1)] = plane;
        const int dir = (f % 2 == 0) ? 1 : -1;
        char line[160];
        std::snprintf(line, sizeof line, "%d %d %d %d %d %d %2d    %s", box[0], box[1], box[2],
                      box[3], box[4], box[5], dir, names[f]);
        faces.write_line(line);
    }
    ut::io().close(20);
    ut::io().close(21);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 9) {
        return usage();
    }
    std::array<int, 3> n{};
    std::array<double, 3> len{};
    for (int d = 0; d < 3; ++d) {
        char* end = nullptr;
        const long cells = std::strtol(argv[1 + d], &end, 10);
        if (*end != '\0' || cells < 1 || cells > 1000000) {
            return usage();
        }
        const double size = std::strtod(argv[4 + d], &end);
        if (*end != '\0' || !(size > 0.0) || !std::isfinite(size)) {
            return usage();
        }
        n[static_cast<std::size_t>(d)] = static_cast<int>(cells);
        len[static_cast<std::size_t>(d)] = static_cast<double>(cells) * size;
    }

    // Face f = 2 a + side: normal direction a, side 0 at node 0, side 1 at node n(a).
    std::array<double, 6> area{};
    for (int f = 0; f < 6; ++f) {
        const int a = f / 2;
        area[static_cast<std::size_t>(f)] =
            static_cast<double>(n[static_cast<std::size_t>((a + 1) % 3)]) *
            n[static_cast<std::size_t>((a + 2) % 3)];
    }

    std::string why;
    if (ut::io().open(20, {argv[7], ut::Form::unformatted, ut::Status::replace, ut::Action::write},
                      why) != ut::OpenResult::opened ||
        ut::io().open(21, {argv[8], ut::Form::formatted, ut::Status::replace, ut::Action::write},
                      why) != ut::OpenResult::opened) {
        std::fprintf(stderr, "radview-box: %s\n", why.c_str());
        return 1;
    }
    try {
        write_files(n, area, len);
    } catch (const ut::WriteFailure&) {
        // The file and the reason are on standard error already.
        return 1;
    }
    return 0;
}
