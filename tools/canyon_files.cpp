// Writes the files of the sample street canyon (examples/canyon) that follow from its geometry:
// the flow run's grid, boundary conditions (with the logarithmic inflow profile) and Lad file,
// and the surface model's grid, patches, patch groups, view factors and sunlit fractions.
//
//   canyon-files FLOWDIR SURFACEDIR
//
// The canyon: two rows of buildings 12 m high and 12 m deep across the whole y range (y is
// periodic), 12 m apart (aspect ratio 1), on a grid of 2 m cells in x (84 m) and 3 m cells in
// y (12 m), 2 m cells in z up to 24 m and wider ones above (50 m). x points east, y north
// (RANGLE = 0): the wind blows from the west along x.
//
// The buildings are infinitely long rows, so every patch of one x-column (one strip along y)
// sees the same: the patches of a strip form one patch group, and the view factors between
// groups and the sunlit fractions are two-dimensional, computed in the x-z plane:
//  - view factors by rays from points spread along each strip in directions whose sines are
//    spread evenly over -1..1 (in two dimensions that is the cosine-weighted diffuse
//    distribution); a ray that meets no surface goes to the sky, the ground beyond the ends of
//    the area included;
//  - sunlit fractions at each whole hour by rays from points along each strip towards the sun
//    of the surface model (the clock hour with the fixed declination of cntl.dat), blocked by
//    the buildings; a patch that faces away from the sun has none.
#include "common/edit_format.hpp"
#include "common/moist_air.hpp"
#include "common/units.hpp"
#include "control/run_control.hpp"
#include "surface/series/tsrf_module_phydat.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

// Grid: face coordinates [m].
std::vector<double> uniform_faces(int cells, double width) {
    std::vector<double> f;
    for (int n = 0; n <= cells; ++n) {
        f.push_back(n * width);
    }
    return f;
}

const std::vector<double> x_faces = uniform_faces(42, 2.0);
const std::vector<double> y_faces = uniform_faces(4, 3.0);
const std::vector<double> z_faces{0.0,  2.0,  4.0,  6.0,  8.0,  10.0, 12.0, 14.0, 16.0,
                                  18.0, 20.0, 22.0, 24.0, 27.0, 31.0, 36.0, 42.0, 50.0};

int cells(const std::vector<double>& faces) {
    return static_cast<int>(faces.size()) - 1;
}

// The two rows of buildings: cells i1..i2 (all j), k 1..height_cells.
struct Building {
    int id;
    int i1;
    int i2;
};
const std::array<Building, 2> buildings{{{1, 7, 12}, {2, 19, 24}}};
constexpr int height_cells = 6; // 12 m
constexpr double height = 12.0;

// The row of trees in the canyon (flow cells), its leaf-area density [m2/m3].
constexpr int tree_i1 = 15, tree_i2 = 16, tree_j1 = 2, tree_j2 = 3, tree_k1 = 2, tree_k2 = 4;
constexpr double tree_lad = 1.0;

// Site of cntl.dat (DATE_AND_PLACE).
constexpr double site_lat = 35.7;
constexpr double site_sdecl = 18.2;
constexpr double site_rangle = 0.0;

// Inflow: the logarithmic profile u = (u*/kappa) ln(z/z0) of a rough upwind fetch, with k and
// epsilon in equilibrium (k = u*^2/sqrt(Cmu), epsilon = u*^3/(kappa z), with the constants of
// the flow run's k-epsilon model); the air of the
// weather at 14:00 of the last day (33.5 deg C, 50 %, 1008 hPa).
constexpr double ustar = 0.3;
constexpr double z0 = 0.1;
constexpr double t_air = 306.65;
constexpr double rh_air = 50.0;
constexpr double p_air = 100800.0;

// The specific humidity of the inflow air, with the surface model's moist-air formulas.
double specific_humidity(double t, double rh, double p) {
    const double es = 611.0 * std::exp(19.850675545287046 - 5419.234423863364 / t);
    const double w = rh / 100.0 * es / p;
    return ut::specific_humidity(w);
}

bool in_building(int i) {
    for (const Building& b : buildings) {
        if (i >= b.i1 && i <= b.i2) {
            return true;
        }
    }
    return false;
}

// A strip of patches in the x-z plane: the segment from a to b with the outward normal n.
struct Strip {
    int pgid;
    int i; // surface-model cell: i, and k from 0 (the air cell in front of the surface)
    int k;
    double ax, az, bx, bz;
    double nx, nz;
    int type;   // 1 building surface, 3 land
    int surfid; // material of MatEleProp.txt
    int bldid;
};

std::vector<Strip> make_strips() {
    std::vector<Strip> s;
    // Ground between and around the buildings (land, material 10).
    for (int i = 1; i <= cells(x_faces); ++i) {
        if (!in_building(i)) {
            s.push_back({100 + i, i, 0, x_faces[i - 1], 0.0, x_faces[i], 0.0, 0.0, 1.0, 3, 10, 0});
        }
    }
    for (const Building& b : buildings) {
        // Roofs (material 40): the air cell above the roof.
        for (int i = b.i1; i <= b.i2; ++i) {
            s.push_back({200 + i, i, height_cells, x_faces[i - 1], height, x_faces[i], height, 0.0,
                         1.0, 1, 40, b.id});
        }
        // West and east walls (material 30), one strip per layer: the air cell beside the wall.
        const int base = 300 + 100 * (b.id - 1);
        for (int k = 1; k <= height_cells; ++k) {
            const double x = x_faces[b.i1 - 1];
            s.push_back({base + k, b.i1 - 1, k - 1, x, z_faces[k], x, z_faces[k - 1], -1.0, 0.0, 1,
                         30, b.id});
        }
        for (int k = 1; k <= height_cells; ++k) {
            const double x = x_faces[b.i2];
            s.push_back({base + 10 + k, b.i2 + 1, k - 1, x, z_faces[k - 1], x, z_faces[k], 1.0, 0.0,
                         1, 30, b.id});
        }
    }
    return s;
}

// Distance along the ray p + t d (t > 0) to the front of strip s, or a negative value when the
// ray misses it or meets its back.
double hit_strip(double px, double pz, double dx, double dz, const Strip& s) {
    if (dx * s.nx + dz * s.nz >= 0.0) {
        return -1.0;
    }
    const double ex = s.bx - s.ax;
    const double ez = s.bz - s.az;
    const double den = dx * ez - dz * ex;
    if (den == 0.0) {
        return -1.0;
    }
    const double t = ((s.ax - px) * ez - (s.az - pz) * ex) / den;
    const double u = ((s.ax - px) * dz - (s.az - pz) * dx) / den;
    return (t > 1e-9 && u >= 0.0 && u <= 1.0) ? t : -1.0;
}

// Whether the ray p + t d (t > 0) passes through a building.
bool blocked(double px, double pz, double dx, double dz) {
    for (const Building& b : buildings) {
        const double x0 = x_faces[b.i1 - 1];
        const double x1 = x_faces[b.i2];
        double tmin = 1e-9;
        double tmax = 1e30;
        const auto slab = [&](double p, double d, double lo, double hi) {
            if (d == 0.0) {
                return p > lo && p < hi;
            }
            double t0 = (lo - p) / d;
            double t1 = (hi - p) / d;
            if (t0 > t1) {
                std::swap(t0, t1);
            }
            tmin = std::max(tmin, t0);
            tmax = std::min(tmax, t1);
            return tmin < tmax;
        };
        if (slab(px, dx, x0, x1) && slab(pz, dz, 0.0, height) && tmin < tmax) {
            return true;
        }
    }
    return false;
}

// Point n (0..count-1) of the count points spread along strip s.
void strip_point(const Strip& s, int n, int count, double& px, double& pz) {
    const double f = (n + 0.5) / count;
    px = s.ax + f * (s.bx - s.ax);
    pz = s.az + f * (s.bz - s.az);
}

class TextFile {
public:
    TextFile(int unit, const std::string& path) : unit_(unit) {
        std::string why;
        if (ut::io().open(unit, {path, ut::Form::formatted, ut::Status::replace, ut::Action::write},
                          why) != ut::OpenResult::opened) {
            std::fprintf(stderr, "canyon-files: %s\n", why.c_str());
            std::exit(1);
        }
    }
    // A close that fails (its line is on standard error) fails the tool.
    ~TextFile() {
        try {
            ut::io().close(unit_);
        } catch (const ut::WriteFailure&) {
            std::exit(1);
        }
    }
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    void line(const std::string& text) { ut::io().at(unit_).write_line(text); }
    void format(std::string_view fmt, std::initializer_list<ut::FmtArg> items) {
        for (const std::string& r : ut::format_records(fmt, items)) {
            line(r);
        }
    }

private:
    int unit_;
};

void write_grid(const std::string& path) {
    TextFile f(20, path);
    for (const std::vector<double>* faces : {&x_faces, &y_faces, &z_faces}) {
        f.format("(i3)", {static_cast<int>(faces->size())});
        std::string row;
        for (double v : *faces) {
            row += ut::format_records("(1x,f0.1)", {v}).front();
        }
        f.line(row);
    }
}

// One condition of bc.dat: box and side, flags, values, mass fractions, k and epsilon.
void condition(TextFile& f, const std::string& box, const std::string& flags, double u, double t,
               double q, double qsp, double k, double eps) {
    f.line(box);
    f.line(flags);
    f.format("(f0.3,' 0.0 0.0 ',f0.2,1x,f0.1)", {u, t, q});
    f.format("(f0.6,1x,f0.6)", {1.0 - qsp, qsp});
    f.format("(f0.4,1x,es11.4)", {k, eps});
}

void write_bc(const std::string& path) {
    TextFile f(21, path);
    const int mx = cells(x_faces);
    const int my = cells(y_faces);
    const int mz = cells(z_faces);
    const double qsp = specific_humidity(t_air, rh_air, p_air);
    ut::KeConstants ke;
    ut::k3d_prep_kecnst(ke);
    const double kappa = ke.vkappa;
    const double k_in = ustar * ustar / std::sqrt(ke.cmu);
    f.line("0 0 1 1 0 2      iminbc,imaxbc,jminbc,jmaxbc,kminbc,kmaxbc: periodic y, "
           "symmetric top");
    f.line("2                nsx");
    f.format("(i0,16x,a)", {mz + 4, "nbdc"});
    // Inflow at the west face, one region per layer: the log profile at the layer's centre.
    for (int k = 1; k <= mz; ++k) {
        const double zc = 0.5 * (z_faces[k - 1] + z_faces[k]);
        const double u = ustar / kappa * std::log(zc / z0);
        const double eps = ustar * ustar * ustar / (kappa * zc);
        const std::string box =
            ut::format_records("('0 0 0 ',i0,1x,i0,1x,i0,' 1',a)",
                               {my, k - 1, k, k == 1 ? "     inflow, one region per layer" : ""})
                .front();
        condition(f, box,
                  k == 1 ? "2 1 1 1 1        ip,iv,it,iy,ik: given u, T, ys, k, eps" : "2 1 1 1 1",
                  u, t_air, 0.0, qsp, k_in, eps);
    }
    condition(f,
              ut::format_records("(i0,1x,i0,' 0 ',i0,' 0 ',i0,' -1',a)",
                                 {mx, mx, my, mz, "   outlet: fixed pressure 0"})
                  .front(),
              "3 2 2 2 2", 0.0, t_air, 0.0, qsp, 0.0, 0.0);
    condition(f,
              ut::format_records("('0 ',i0,' 0 ',i0,' 0 0 1',a)",
                                 {mx, my, "     ground: closed, free slip (see cntl.dat)"})
                  .front(),
              "2 5 2 2 2", 0.0, t_air, 0.0, qsp, 0.0, 0.0);
    for (const Building& b : buildings) {
        condition(f,
                  ut::format_records("(i0,1x,i0,' 0 ',i0,' 0 ',i0,' 0',a,i0)",
                                     {b.i1 - 1, b.i2, my, height_cells,
                                      "      a row of buildings, a volume: ", b.id})
                      .front(),
                  "2 5 2 2 2", 0.0, t_air, 0.0, qsp, 0.0, 0.0);
    }
}

void write_lad(const std::string& path) {
    TextFile f(22, path);
    f.line("i j k lad");
    for (int k = tree_k1; k <= tree_k2; ++k) {
        for (int j = tree_j1; j <= tree_j2; ++j) {
            for (int i = tree_i1; i <= tree_i2; ++i) {
                f.format("(i0,1x,i0,1x,i0,1x,f0.2)", {i, j, k - 1, tree_lad});
            }
        }
    }
}

void write_patches(const std::vector<Strip>& strips, const std::string& dir) {
    const double dy = y_faces[1] - y_faces[0];
    TextFile patch(23, dir + "/Patch.txt");
    TextFile index(24, dir + "/PatchIndex.txt");
    patch.line("seq PID i j k area nx ny nz type SurfID BldID");
    index.line("rank PID PgID");
    int seq = 0;
    for (const Strip& s : strips) {
        const double len = std::hypot(s.bx - s.ax, s.bz - s.az);
        for (int j = 1; j <= cells(y_faces); ++j) {
            const int pid = 10 * s.pgid + j;
            patch.format("(i0,1x,i0,1x,i0,1x,i0,1x,i0,1x,f0.1,3(1x,i0),1x,i0,1x,i0,1x,i0)",
                         {++seq, pid, s.i, j, s.k, len * dy, static_cast<int>(s.nx), 0,
                          static_cast<int>(s.nz), s.type, s.surfid, s.bldid});
            index.format("('0 ',i0,1x,i0)", {pid, s.pgid});
        }
    }
}

void write_view_factors(const std::vector<Strip>& strips, const std::string& path) {
    constexpr int points = 50;
    constexpr int directions = 1000;
    TextFile f(25, path);
    f.line("rankSrc SrcPgID rankDst DstPgID FormFct");
    for (const Strip& s : strips) {
        std::vector<long> hits(strips.size(), 0);
        long sky = 0;
        for (int n = 0; n < points; ++n) {
            double px = 0.0, pz = 0.0;
            strip_point(s, n, points, px, pz);
            for (int m = 1; m <= directions; ++m) {
                const double st = -1.0 + (2.0 * m - 1.0) / directions;
                const double ct = std::sqrt(1.0 - st * st);
                // Tangent (nz, -nx): the normal turned by a right angle.
                const double dx = ct * s.nx + st * s.nz;
                const double dz = ct * s.nz - st * s.nx;
                double nearest = 1e30;
                int target = -1;
                for (std::size_t g = 0; g < strips.size(); ++g) {
                    const double t = hit_strip(px, pz, dx, dz, strips[g]);
                    if (t > 0.0 && t < nearest) {
                        nearest = t;
                        target = static_cast<int>(g);
                    }
                }
                if (target < 0) {
                    ++sky;
                } else {
                    ++hits[static_cast<std::size_t>(target)];
                }
            }
        }
        const double rays = static_cast<double>(points) * directions;
        f.format("('0 ',i0,' 0 0 ',f0.5)", {s.pgid, sky / rays});
        for (std::size_t g = 0; g < strips.size(); ++g) {
            if (hits[g] > 0) {
                f.format("('0 ',i0,' 0 ',i0,1x,f0.5)", {s.pgid, strips[g].pgid, hits[g] / rays});
            }
        }
    }
}

void write_sun(const std::vector<Strip>& strips, const std::string& path) {
    constexpr int points = 200;
    ut::tsrf_module_phydat::Phydat ph;
    ph.LAT = site_lat;
    ph.SDECL = site_sdecl;
    ph.RANGLE = site_rangle;
    TextFile f(26, path);
    f.line("hour bid PID frac x");
    for (int h = 0; h < 24; ++h) {
        const auto sun = ut::tsrf_module_phydat::phydat_sun_position(ph, h);
        for (const Strip& s : strips) {
            int lit = 0;
            if (s.nx * sun[0] + s.nz * sun[2] > 0.0 && sun[2] > 0.0) {
                for (int n = 0; n < points; ++n) {
                    double px = 0.0, pz = 0.0;
                    strip_point(s, n, points, px, pz);
                    lit += blocked(px, pz, sun[0], sun[2]) ? 0 : 1;
                }
            }
            const double frac = static_cast<double>(lit) / points;
            for (int j = 1; j <= cells(y_faces); ++j) {
                f.format("(i0,1x,i0,1x,i0,1x,f0.3,' 0')", {h, h + 1, 10 * s.pgid + j, frac});
            }
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: canyon-files FLOWDIR SURFACEDIR\n");
        return 2;
    }
    const std::string flow = argv[1];
    const std::string surface = argv[2];
    try {
        write_grid(flow + "/grid.dat");
        write_bc(flow + "/bc.dat");
        write_lad(flow + "/lad.txt");
        write_grid(surface + "/Grid.txt");
        const std::vector<Strip> strips = make_strips();
        write_patches(strips, surface);
        write_view_factors(strips, surface + "/FormFactor.txt");
        write_sun(strips, surface + "/Sun.txt");
    } catch (const ut::WriteFailure&) {
        // The file and the reason are on standard error already.
        return 1;
    }
    return 0;
}
