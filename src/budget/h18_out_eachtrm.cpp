#include "budget/h18_out_eachtrm.hpp"
#include "common/block_extents.hpp"

#include "boundary/k3d_bcr_zero_nflux.hpp"
#include "common/listout.hpp"
#include "common/physical_constants.hpp"
#include "common/records.hpp"
#include "common/units.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <vector>

namespace ut {

namespace {

using h18_module_eachtrm::TermBudget;

constexpr int unit_eachvel = eachtrm_files[0].unit;
constexpr int unit_eachtmp = eachtrm_files[1].unit;
constexpr int unit_eachaux = eachtrm_files[2].unit;
constexpr int unit_eachsph = eachtrm_files[3].unit;

// Writes grid rows along x, one record per row, through one reused buffer.
class RowWriter {
public:
    explicit RowWriter(int unit) : unit_(unit) {}

    // Cell-row group: for k = 1..mz, j = 1..my one record of value(i, j, k), i = 1..mx.
    template <typename T, typename F> void cell_rows(int mx, int my, int mz, F value) {
        rows<T>(1, mx, 1, my, 1, mz, value);
    }

    // Face-row group of direction d: the index along d starts at 0.
    template <typename T, typename F> void face_rows(int d, int mx, int my, int mz, F value) {
        rows<T>(d == 1 ? 0 : 1, mx, d == 2 ? 0 : 1, my, d == 3 ? 0 : 1, mz, value);
    }

    template <typename T, typename F>
    void rows(int i1, int i2, int j1, int j2, int k1, int k2, F value) {
        for (int k = k1; k <= k2; ++k) {
            for (int j = j1; j <= j2; ++j) {
                rec_.clear();
                if constexpr (std::is_same_v<T, std::int32_t>) {
                    ints_.clear();
                    for (int i = i1; i <= i2; ++i) {
                        ints_.push_back(static_cast<std::int32_t>(value(i, j, k)));
                    }
                    rec_.i4(ints_);
                } else {
                    reals_.clear();
                    for (int i = i1; i <= i2; ++i) {
                        reals_.push_back(static_cast<float>(value(i, j, k)));
                    }
                    rec_.r4(reals_);
                }
                rec_.write_to(unit_);
            }
        }
    }

private:
    int unit_;
    RecordOut rec_;
    std::vector<float> reals_;
    std::vector<std::int32_t> ints_;
};

// Header record: iter, time as a 4-byte real, mx, my, mz.
void write_header(int unit, int iter, double time, int mx, int my, int mz) {
    RecordOut rec;
    rec.i4(iter).r4(static_cast<float>(time)).i4(mx).i4(my).i4(mz);
    rec.write_to(unit);
}

// Face coordinates of rows -1..n+1 of a grid table, as 4-byte reals.
void write_coordinates(int unit, View<const double, 2> g, int n) {
    RecordOut rec;
    for (int p = -1; p <= n + 1; ++p) {
        rec.r4(static_cast<float>(g(p, 1)));
    }
    rec.write_to(unit);
}

// Areas, volumes and control volumes of the grid, in 4-byte reals (products formed in 8 bytes).
struct GridTables {
    Array<float, 2> axy; // (i, j): dx dy, area of a z face
    Array<float, 2> ayz; // (j, k): dy dz, area of an x face
    Array<float, 2> azx; // (k, i): dz dx, area of a y face
    Array<float, 3> vol; // cell volume
    Array<float, 4> vs;  // control volumes of u, v, w at the upper faces of the cell
};

void build_grid_tables(int mx, int my, int mz, View<const double, 2> xgrd,
                       View<const double, 2> ygrd, View<const double, 2> zgrd, GridTables& g) {
    g.axy.resize({Extent{1, mx}, Extent{1, my}});
    g.ayz.resize({Extent{1, my}, Extent{1, mz}});
    g.azx.resize({Extent{1, mz}, Extent{1, mx}});
    g.vol.resize({Extent{1, mx}, Extent{1, my}, Extent{1, mz}});
    g.vs.resize({Extent{1, mx}, Extent{1, my}, Extent{1, mz}, Extent{1, 3}});
    for (int j = 1; j <= my; ++j) {
        for (int i = 1; i <= mx; ++i) {
            g.axy(i, j) = static_cast<float>(xgrd(i, 3) * ygrd(j, 3));
        }
    }
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            g.ayz(j, k) = static_cast<float>(ygrd(j, 3) * zgrd(k, 3));
        }
    }
    for (int i = 1; i <= mx; ++i) {
        for (int k = 1; k <= mz; ++k) {
            g.azx(k, i) = static_cast<float>(zgrd(k, 3) * xgrd(i, 3));
        }
    }
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                g.vol(i, j, k) = static_cast<float>(double{g.axy(i, j)} * zgrd(k, 3));
                g.vs(i, j, k, 1) = static_cast<float>(xgrd(i, 4) * double{g.ayz(j, k)});
                g.vs(i, j, k, 2) = static_cast<float>(double{g.azx(k, i)} * ygrd(j, 4));
                g.vs(i, j, k, 3) = static_cast<float>(double{g.axy(i, j)} * zgrd(k, 4));
            }
        }
    }
}

// Face-open flags over faces 0..m in each direction, 3 components (face normal): 1 open, 0 on a
// symmetric domain face or a face closed by a slit; index 0 of a direction without ghost
// layers stays 0.
void build_face_flags(BlockExtents blk, const EachtrmGeometry& geo, Array<int, 4>& flags) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    Array<double, 4> work(blk.extended_box(3), 1.0);
    k3d_bcr_zero_nflux(blk, work.view(), geo.bcdom, geo.slits);
    flags.resize({Extent{0, mx}, Extent{0, my}, Extent{0, mz}, Extent{1, 3}}, 0);
    for (int c = 1; c <= 3; ++c) {
        for (int k = ngz > 0 ? 0 : 1; k <= mz; ++k) {
            for (int j = ngy > 0 ? 0 : 1; j <= my; ++j) {
                for (int i = ngx > 0 ? 0 : 1; i <= mx; ++i) {
                    flags(i, j, k, c) = static_cast<int>(std::lround(work(i, j, k, c)));
                }
            }
        }
    }
}

// Open-area fractions in face form (faces 0..m, 0 where a direction has no face 0).
void build_face_fractions(BlockExtents blk, const k3d_module_fv::FvData& fv,
                          Array<float, 4>& frac) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    frac.resize({Extent{0, mx}, Extent{0, my}, Extent{0, mz}, Extent{1, 3}}, 0.0f);
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = ngx > 0 ? 0 : 1; i <= mx; ++i) {
                frac(i, j, k, 1) = static_cast<float>(fv.gmx(i, j, k));
            }
        }
    }
    for (int k = 1; k <= mz; ++k) {
        for (int j = ngy > 0 ? 0 : 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                frac(i, j, k, 2) = static_cast<float>(fv.gmy(i, j, k));
            }
        }
    }
    for (int k = ngz > 0 ? 0 : 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                frac(i, j, k, 3) = static_cast<float>(fv.gmz(i, j, k));
            }
        }
    }
}

// The files of the common section in the order eachvel, eachtmp, eachsph.
struct CommonFiles {
    std::array<bool, 3> enabled;
    std::array<int, 3> unit{unit_eachvel, unit_eachtmp, unit_eachsph};
};

// The process number in four digits, the tag of the budget's file names.
std::string process_tag_of(int myrank) {
    char tag[16];
    std::snprintf(tag, sizeof tag, "%04d", myrank);
    return tag;
}

void open_files(TermBudget& tb, int myrank) {
    tb.files_opened = true;
    tb.process_tag = process_tag_of(myrank);
    for (const EachtrmFile& file : eachtrm_files) {
        if (eachtrm_writes(tb, file)) {
            io().open_or_stop(file.unit, OpenSpec{file.stem + tb.process_tag, Form::unformatted,
                                                  Status::unknown, Action::write});
        }
    }
}

// Grid values of the control volume of velocity component c on its face of direction d.
struct StaggeredAreas {
    View<const double, 2> xgrd, ygrd, zgrd;
    const GridTables& g;

    // True when the area is a cell-face area (d = c), taken from the 4-byte tables.
    static bool own_face(int d, int c) { return d == c; }
    float table(int d, int i, int j, int k) const {
        return d == 1 ? g.ayz(j, k) : (d == 2 ? g.azx(k, i) : g.axy(i, j));
    }
    // The two grid values whose product is the area for d != c.
    std::array<double, 2> factors(int d, int c, int i, int j, int k) const {
        const double dx = xgrd(i, 3), dy = ygrd(j, 3), dz = zgrd(k, 3);
        const double cx = xgrd(i, 4), cy = ygrd(j, 4), cz = zgrd(k, 4);
        if (d == 1) {
            return c == 2 ? std::array<double, 2>{cy, dz} : std::array<double, 2>{dy, cz};
        }
        if (d == 2) {
            return c == 1 ? std::array<double, 2>{cx, dz} : std::array<double, 2>{dx, cz};
        }
        return c == 1 ? std::array<double, 2>{cx, dy} : std::array<double, 2>{dx, cy};
    }
    // Total of a face value a on the face: a times the area, in the arithmetic of each case.
    float total(float a, int d, int c, int i, int j, int k) const {
        if (own_face(d, c)) {
            return a * table(d, i, j, k);
        }
        const auto [g1, g2] = factors(d, c, i, j, k);
        return static_cast<float>(double{a} * g1 * g2);
    }
};

// Momentum terms of eachvel: diffusion and advection totals per face, source totals per
// control volume.
void write_momentum_terms(const TermBudget& tb, BlockExtents blk, const StaggeredAreas& areas,
                          const Array<int, 4>& flags, const GridTables& g) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    const std::array<int, 3> ng{ngx, ngy, ngz};
    RowWriter w(unit_eachvel);
    for (int c = 1; c <= 3; ++c) {
        for (int d = 1; d <= 3; ++d) {
            w.face_rows<float>(d, mx, my, mz, [&](int i, int j, int k) {
                if (ng[d - 1] < 1) {
                    return 0.0f;
                }
                return areas.total(tb.eachtrm_difv(i, j, k, d, c), d, c, i, j, k);
            });
        }
    }
    for (int c = 1; c <= 3; ++c) {
        for (int d = 1; d <= 3; ++d) {
            for (int p = 1; p <= 2; ++p) {
                w.face_rows<float>(d, mx, my, mz, [&](int i, int j, int k) {
                    if (ng[d - 1] < 1) {
                        return 0.0f;
                    }
                    return areas.total(tb.eachtrm_adv(i, j, k, d, p, c), d, c, i, j, k);
                });
            }
        }
    }
    // A velocity point whose face is closed by a symmetric domain face or a slit reports no
    // sources.
    for (int c = 1; c <= 3; ++c) {
        for (int n = 1; n <= 5; ++n) {
            w.cell_rows<float>(mx, my, mz, [&](int i, int j, int k) {
                const float vm = static_cast<float>(flags(i, j, k, c)) * g.vs(i, j, k, c);
                return tb.eachtrm_vsrc(i, j, k, c, n) * vm;
            });
        }
    }
}

// Temperature and species terms of eachtmp and eachsph, and the output set of eachaux.
void write_scalar_terms(const TermBudget& tb, BlockExtents blk, int iter, double time,
                        const EachtrmGeometry& geo, const GridTables& g) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    const std::array<int, 3> ng{ngx, ngy, ngz};
    const auto& fv = geo.fv;
    const std::array<View<const double, 3>, 3> gm{fv.gmx.cview(), fv.gmy.cview(), fv.gmz.cview()};
    const auto area = [&](int d, int i, int j, int k) {
        return d == 1 ? g.ayz(j, k) : (d == 2 ? g.azx(k, i) : g.axy(i, j));
    };

    // Interior source totals: T1..T6 of temperature, H1..H6 of the species.
    Array<float, 4> tt({Extent{1, mx}, Extent{1, my}, Extent{1, mz}, Extent{1, 6}}, 0.0f);
    Array<float, 4> hh({Extent{1, mx}, Extent{1, my}, Extent{1, mz}, Extent{1, 6}}, 0.0f);
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                const float v = g.vol(i, j, k);
                const float b = tb.eachtrm_ssrc2(i, j, k) * v;
                const float sens = static_cast<float>(fv.heat(i, j, k, 1));
                const float s1 = tb.eachtrm_sflx(i, j, k, 1);
                const float s2 = tb.eachtrm_sflx(i, j, k, 2);
                const float s3 = tb.eachtrm_sflx(i, j, k, 3);
                const float t1 = (s1 - sens) * b;
                tt(i, j, k, 1) = t1;
                tt(i, j, k, 4) = (s2 - s1) * b;
                tt(i, j, k, 5) = sens * b;
                tt(i, j, k, 6) = s3 * tb.eachtrm_ssrc1(i, j, k) * v;
                const float lat = static_cast<float>(fv.heat(i, j, k, 2) * vapour_per_latent_heat);
                const float y1 = tb.eachtrm_sflx2(i, j, k, 1);
                const float y2 = tb.eachtrm_sflx2(i, j, k, 2);
                const float y3 = tb.eachtrm_sflx2(i, j, k, 3);
                const float h1 = (y2 - (y1 + lat)) * v;
                hh(i, j, k, 1) = h1;
                hh(i, j, k, 4) = y1 * v;
                hh(i, j, k, 5) = lat * v;
                hh(i, j, k, 6) = y3 * v;
                // Split over the three surface-data weights of the cell.
                const double s = fv.swlr(i, j, k, 1) + fv.swlr(i, j, k, 2) + fv.swlr(i, j, k, 3);
                if (s > 0.0) {
                    for (int m = 1; m <= 3; ++m) {
                        tt(i, j, k, m) = static_cast<float>(fv.swlr(i, j, k, m) * t1 / s);
                        hh(i, j, k, m) = static_cast<float>(fv.swlr(i, j, k, m) * h1 / s);
                    }
                }
            }
        }
    }

    const auto write_terms = [&](int unit, const Array<float, 4>& dif, int q,
                                 const Array<float, 4>& src) {
        RowWriter w(unit);
        for (int d = 1; d <= 3; ++d) {
            w.face_rows<float>(d, mx, my, mz, [&](int i, int j, int k) {
                if (ng[d - 1] < 1) {
                    return 0.0f;
                }
                return static_cast<float>(double{dif(i, j, k, d)} * gm[d - 1](i, j, k) *
                                          double{area(d, i, j, k)});
            });
        }
        // Advection: temperature parts carry the heat-capacity divisor of the cell on their
        // side (ghost values on the domain faces), the species parts none.
        for (int d = 1; d <= 3; ++d) {
            const int ex = d == 1 ? 1 : 0;
            const int ey = d == 2 ? 1 : 0;
            const int ez = d == 3 ? 1 : 0;
            for (int p = 1; p <= 2; ++p) {
                w.face_rows<float>(d, mx, my, mz, [&](int i, int j, int k) {
                    if (ng[d - 1] < 1) {
                        return 0.0f;
                    }
                    float weight = 1.0f;
                    if (q == 4) {
                        weight = p == 1 ? tb.eachtrm_ssrc1(i, j, k)
                                        : tb.eachtrm_ssrc1(i + ex, j + ey, k + ez);
                    }
                    return tb.eachtrm_adv(i, j, k, d, p, q) * weight * area(d, i, j, k);
                });
            }
        }
        for (int m = 1; m <= 6; ++m) {
            w.cell_rows<float>(mx, my, mz, [&](int i, int j, int k) { return src(i, j, k, m); });
        }
    };
    if (tb.tmpout) {
        write_terms(unit_eachtmp, tb.eachtrm_sdif1, 4, tt);
    }
    if (tb.sphout) {
        write_terms(unit_eachsph, tb.eachtrm_sdif2, 5, hh);
    }

    if (tb.tmpout) {
        write_header(unit_eachaux, iter, time, mx, my, mz);
        const auto in_range = [](int p, int m, int ngd) { return ngd >= 1 || (p >= 1 && p <= m); };
        RowWriter w(unit_eachaux);
        w.rows<float>(0, mx + 1, 0, my + 1, 0, mz + 1, [&](int i, int j, int k) {
            if (in_range(i, mx, ngx) && in_range(j, my, ngy) && in_range(k, mz, ngz)) {
                return 1.0f / tb.eachtrm_ssrc2(i, j, k);
            }
            return 1.0f;
        });
    }
}

// One output set of every enabled file.
void write_output_set(TermBudget& tb, BlockExtents blk, int iter, double time,
                      View<const int, 3> iobs, View<const double, 2> xgrd,
                      View<const double, 2> ygrd, View<const double, 2> zgrd,
                      const EachtrmGeometry& geo) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    CommonFiles files{{tb.velout, tb.tmpout, tb.sphout}};
    if (!tb.files_opened) {
        open_files(tb, geo.myrank);
    }
    GridTables g;
    build_grid_tables(mx, my, mz, xgrd, ygrd, zgrd, g);

    for (int f = 0; f < 3; ++f) {
        if (!files.enabled[f]) {
            continue;
        }
        const int unit = files.unit[f];
        write_header(unit, iter, time, mx, my, mz);
        write_coordinates(unit, xgrd, mx);
        write_coordinates(unit, ygrd, my);
        write_coordinates(unit, zgrd, mz);
    }

    Array<int, 4> flags;
    build_face_flags(blk, geo, flags);
    for (int f = 0; f < 3; ++f) {
        if (!files.enabled[f]) {
            continue;
        }
        RowWriter w(files.unit[f]);
        w.cell_rows<std::int32_t>(mx, my, mz, [&](int i, int j, int k) { return iobs(i, j, k); });
        for (int d = 1; d <= 3; ++d) {
            w.face_rows<std::int32_t>(d, mx, my, mz,
                                      [&](int i, int j, int k) { return flags(i, j, k, d); });
        }
    }

    Array<float, 4> frac;
    build_face_fractions(blk, geo.fv, frac);
    for (int f = 0; f < 3; ++f) {
        if (!files.enabled[f]) {
            continue;
        }
        RowWriter w(files.unit[f]);
        w.cell_rows<float>(mx, my, mz, [&](int i, int j, int k) { return geo.fv.gmc(i, j, k); });
        for (int d = 1; d <= 3; ++d) {
            w.face_rows<float>(d, mx, my, mz,
                               [&](int i, int j, int k) { return frac(i, j, k, d); });
        }
    }

    if (tb.velout) {
        write_momentum_terms(tb, blk, StaggeredAreas{xgrd, ygrd, zgrd, g}, flags, g);
    }
    write_scalar_terms(tb, blk, iter, time, geo, g);
}

} // namespace

EachtrmRecordCounts eachtrm_record_counts(int /*mx*/, int my, int mz) {
    const long long cells = static_cast<long long>(my) * mz;
    const long long nf =
        cells + static_cast<long long>(my + 1) * mz + static_cast<long long>(my) * (mz + 1);
    return {4 + 17 * cells + 11 * nf, 4 + 8 * cells + 5 * nf, 4 + 8 * cells + 5 * nf,
            1 + static_cast<long long>(my + 2) * (mz + 2)};
}

bool eachtrm_writes(const TermBudget& tb, const EachtrmFile& file) {
    return tb.eachtrm_on && tb.*file.switched_on;
}

std::string eachtrm_file_name(const EachtrmFile& file, int myrank) {
    return file.stem + process_tag_of(myrank);
}

void h18_out_eachtrm(h18_module_eachtrm::TermBudget& tb, BlockExtents blk, int /*ns*/, int iter,
                     double time, double dt, bool lstop, View<const int, 3> iobs,
                     View<const double, 2> xgrd, View<const double, 2> ygrd,
                     View<const double, 2> zgrd, const EachtrmGeometry& geo, int& ierr) {
    ierr = 0;
    const int flag = h18_module_eachtrm::h18_eachtrm_chktime(tb, iter, time, dt);
    if (flag == -999) {
        return;
    }
    if (!lstop && flag != 1) {
        return;
    }
    h18_module_eachtrm::h18_eachtrm_reset(tb, 1);
    try {
        write_output_set(tb, blk, iter, time, iobs, xgrd, ygrd, zgrd, geo);
    } catch (const std::bad_alloc&) {
        list_write(geo.iunmsg, "### error : allocation failed");
        list_write(geo.iunmsg, "(h18_out_eachtrm)");
        ierr = 1;
        return;
    } catch (const std::length_error&) {
        list_write(geo.iunmsg, "### error : allocation failed");
        list_write(geo.iunmsg, "(h18_out_eachtrm)");
        ierr = 1;
        return;
    }
    h18_module_eachtrm::h18_eachtrm_reset(tb, 0);
}

} // namespace ut
