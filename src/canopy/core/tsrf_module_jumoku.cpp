/*
 * Holds the data the surface-temperature model hands to the second grid canopy and back, all in
 * one TsrfJumoku: the grid and sub-cell widths, the sun-direction beams per canopy cell and grid
 * face, the direct-beam face lists, and the air state per element. inputdata sets NDIV and
 * NSKIP_SUNDIR, and set_grid and store_sundir split cells with NDIV as it stands when they are
 * called. The store routines fit their buffers to the current canopy and block extents before
 * writing. setflux reads back what storeflux kept, and gives zeros until then. Band, width and
 * cell checks stop the program instead of returning an error.
 */
#include "canopy/core/tsrf_module_jumoku.hpp"

#include "canopy/core/jmk_program_stop.hpp"
#include "canopy/core/refined_cell.hpp"
#include "common/listout.hpp"
#include "common/messages.hpp"
#include "common/namelist.hpp"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace ut::tsrf_module_jumoku {

namespace {

// A 1-based extent of n elements. A negative n is clamped to an empty range, so one_to(-3) gives
// 1..0.
constexpr Extent one_to(int n) {
    return Extent{1, std::max(n, 0)};
}

// Passes band 1 or 2 and stops on any other band. with_code picks the stop that carries a stop
// code; the other stop prints only the message.
void check_band(const jmk_module_data::JmkData& jmk, int band, const char* routine_error,
                bool with_code) {
    if (band == 1 || band == 2) {
        return;
    }
    if (with_code) {
        jmk_program_stop(jmk.jmk_msgunit, {routine_error});
    }
    jmk_program_stop_plain(jmk.jmk_msgunit, {routine_error});
}

std::array<Extent, 4> flux_extents(const jmk_module_data::JmkData& jmk) {
    return {one_to(jmk.njmkdmal), one_to(2), one_to(3), one_to(2)};
}

std::array<Extent, 3> cell_extents(const jmk_module_data::JmkData& jmk) {
    return {one_to(jmk.njmkal), one_to(2), one_to(2)};
}

// Each axis is a 0-based face range 0..n, followed by the band axis. A count below -1 is clamped
// so that the range stays the empty 0..-1 instead of turning reversed.
std::array<Extent, 4> grid_extents(int nx, int ny, int nz) {
    return {Extent{0, std::max(nx, -1)}, Extent{0, std::max(ny, -1)}, Extent{0, std::max(nz, -1)},
            one_to(2)};
}

// The six per-cell and the three grid buffers of the sun direction.
std::array<Array<double, 3>*, 6> cell_buffers(TsrfJumoku& jmu) {
    return {&jmu.jmk_beamx, &jmu.jmk_beamy, &jmu.jmk_beamz,
            &jmu.jmk_scatx, &jmu.jmk_scaty, &jmu.jmk_scatz};
}

std::array<Array<double, 4>*, 3> grid_buffers(TsrfJumoku& jmu) {
    return {&jmu.jmk_gbeamx, &jmu.jmk_gbeamy, &jmu.jmk_gbeamz};
}

} // namespace

void set_grid(TsrfJumoku& jmu, int log_unit, int mx, int my, int mz, View<const double, 2> xgrd,
              View<const double, 2> ygrd, View<const double, 2> zgrd) {
    const View<const double, 2> tables[3] = {xgrd, ygrd, zgrd};
    const int counts[3] = {mx, my, mz};
    for (int a = 0; a < 3; ++a) {
        for (int i = 1; i <= counts[a]; ++i) {
            // Written as !(w > 0) so that a NaN width fails too. Every width of all three tables
            // is checked before any buffer is resized.
            if (!(tables[a](i, 3) > 0.0)) {
                jmk_program_stop_plain(log_unit,
                                       {"### program error -1- (tsrf_module_jumoku)(set_grid)"});
            }
        }
    }
    // NDIV must be positive here, because it sizes the sub-cell arrays and is the divisor below.
    // inputdata rejects values below 1.
    const int nd = jmu.NDIV;
    jmu.jmk_gdx.resize({one_to(mx)});
    jmu.jmk_gdy.resize({one_to(my)});
    jmu.jmk_gdz.resize({one_to(mz)});
    jmu.jmk_sdx.resize({one_to(mx * nd)});
    jmu.jmk_sdy.resize({one_to(my * nd)});
    for (int i = 1; i <= mx; ++i) {
        jmu.jmk_gdx(i) = xgrd(i, 3);
    }
    for (int j = 1; j <= my; ++j) {
        jmu.jmk_gdy(j) = ygrd(j, 3);
    }
    for (int k = 1; k <= mz; ++k) {
        jmu.jmk_gdz(k) = zgrd(k, 3);
    }
    // Each grid cell's width is split into nd equal sub-widths, stored one after another. With nd
    // = 2 and gdx(3) = 4.0, sdx(5) and sdx(6) are both 2.0.
    const double share = 1.0 / nd;
    for (int i = 1; i <= mx; ++i) {
        for (int s = 1; s <= nd; ++s) {
            jmu.jmk_sdx((i - 1) * nd + s) = jmu.jmk_gdx(i) * share;
        }
    }
    for (int j = 1; j <= my; ++j) {
        for (int s = 1; s <= nd; ++s) {
            jmu.jmk_sdy((j - 1) * nd + s) = jmu.jmk_gdy(j) * share;
        }
    }
}

void alloc_sundir(TsrfJumoku& jmu, const jmk_module_data::JmkData& jmk, int nx, int ny, int nz) {
    // Buffers of other extents are made anew: a block or canopy of another size must not be
    // read or written through buffers sized for the old one.
    for (Array<double, 3>* a : cell_buffers(jmu)) {
        fit_extents(*a, cell_extents(jmk));
        // Both bands are cleared here whether or not the buffers were remade, so a band not yet
        // stored reads as zero beam.
        a->fill(0.0);
    }
    for (Array<double, 4>* a : grid_buffers(jmu)) {
        fit_extents(*a, grid_extents(nx, ny, nz));
        a->fill(0.0);
    }
}

void store_sundir(TsrfJumoku& jmu, const jmk_module_data::JmkData& jmk, int nx, int ny, int nz,
                  int nitem, int band, View<const int, 3> item, View<const double, 3> subx,
                  View<const double, 3> suby, View<const double, 4> subz,
                  View<const double, 4> subsctx, View<const double, 4> subscty,
                  View<const double, 4> subsctz, View<const double, 3> bx, View<const double, 3> by,
                  View<const double, 3> bz) {
    // The band is checked first, so a bad band leaves every buffer untouched.
    check_band(jmk, band, "### program error -1- (tsrf_module_jumoku)(store_sundir)", true);
    const int nd = jmu.NDIV;
    // Every canopy cell must lie in a numbered grid cell of the block: a cell outside would
    // read sub-faces that do not exist. Checked before a buffer changes.
    auto refined = [&](int n) {
        return refined_cell(jmk.jmk_cell(1, n), jmk.jmk_cell(2, n), jmk.jmk_cell(3, n), nd);
    };
    for (int n = 1; n <= jmk.njmk; ++n) {
        const RefinedCell r = refined(n);
        if (!r.in_block(nx, ny, nz) || item(r.i, r.j, r.k) < 1 || item(r.i, r.j, r.k) > nitem) {
            jmk_program_stop(jmk.jmk_msgunit,
                             {"### program error -2- (tsrf_module_jumoku)(store_sundir)"});
        }
    }
    // The buffers are fitted only, not filled. The band written below overwrites all its entries
    // for cells 1..njmk. The other band keeps its last values when the extents already matched.
    for (Array<double, 3>* a : cell_buffers(jmu)) {
        fit_extents(*a, cell_extents(jmk));
    }
    for (int n = 1; n <= jmk.njmk; ++n) {
        const RefinedCell r = refined(n);
        // Sub-position of the canopy cell inside its grid cell, 1..NDIV along x and y. c is that
        // grid cell's entry in the per-item tables.
        const int sx = r.m1;
        const int sy = r.m2;
        const int c = item(r.i, r.j, r.k);
        // Side 1 is the upper face, so along x it is sub-face sx and side 2 is sub-face sx-1. For
        // example, sx = 3 takes x faces 3 and 2 of the 0:NDIV range.
        jmu.jmk_beamx(n, 1, band) = subx(sx, sy, c);
        jmu.jmk_beamx(n, 2, band) = subx(sx - 1, sy, c);
        jmu.jmk_beamy(n, 1, band) = suby(sx, sy, c);
        jmu.jmk_beamy(n, 2, band) = suby(sx, sy - 1, c);
        // subz keeps the lower face in slot 1, so the slots are swapped to keep side 1 as the
        // upper face. The scattered tables already hold the upper face in slot 1 and are copied
        // straight.
        jmu.jmk_beamz(n, 1, band) = subz(sx, sy, 2, c);
        jmu.jmk_beamz(n, 2, band) = subz(sx, sy, 1, c);
        for (int s = 1; s <= 2; ++s) {
            jmu.jmk_scatx(n, s, band) = subsctx(sx, sy, c, s);
            jmu.jmk_scaty(n, s, band) = subscty(sx, sy, c, s);
            jmu.jmk_scatz(n, s, band) = subsctz(sx, sy, c, s);
        }
    }
    const View<const double, 3> beams[3] = {bx, by, bz};
    const auto stores = grid_buffers(jmu);
    // Each grid buffer is fitted just before it is filled. The whole face range 0..n of every axis
    // is copied, for the one band only.
    for (int a = 0; a < 3; ++a) {
        fit_extents(*stores[a], grid_extents(nx, ny, nz));
        for (int k = 0; k <= nz; ++k) {
            for (int j = 0; j <= ny; ++j) {
                for (int i = 0; i <= nx; ++i) {
                    (*stores[a])(i, j, k, band) = beams[a](i, j, k);
                }
            }
        }
    }
}

void storeflux(TsrfJumoku& jmu, const jmk_module_data::JmkData& jmk, int band,
               View<const double, 2> lx, View<const double, 2> ly, View<const double, 2> lz) {
    check_band(jmk, band, "### program error -1- (tsrf_module_jumoku)(storeflux)", false);
    // Only rows 1..njmkdm are copied below, although the store spans njmkdmal rows.
    fit_extents(jmu.jmk_flux, flux_extents(jmk));
    const View<const double, 2> lists[3] = {lx, ly, lz};
    for (int a = 1; a <= 3; ++a) {
        for (int s = 1; s <= 2; ++s) {
            for (int m = 1; m <= jmk.njmkdm; ++m) {
                jmu.jmk_flux(m, s, a, band) = lists[a - 1](m, s);
            }
        }
    }
}

void setflux(const TsrfJumoku& jmu, const jmk_module_data::JmkData& jmk, int band,
             View<double, 2> lx, View<double, 2> ly, View<double, 2> lz) {
    check_band(jmk, band, "### program error -1- (tsrf_module_jumoku)(setflux)", false);
    // Nothing kept for this canopy yet: no direct beam.
    const bool kept = has_extents(jmu.jmk_flux, flux_extents(jmk));
    const View<double, 2> lists[3] = {lx, ly, lz};
    for (int a = 1; a <= 3; ++a) {
        for (int s = 1; s <= 2; ++s) {
            // All njmkdmal rows are written, so rows past njmkdm get whatever the store holds, or
            // zero when nothing is kept.
            for (int m = 1; m <= jmk.njmkdmal; ++m) {
                lists[a - 1](m, s) = kept ? jmu.jmk_flux(m, s, a, band) : 0.0;
            }
        }
    }
}

void storetqair(TsrfJumoku& jmu, int msg_unit, int nal, int nel, View<const double, 2> tq,
                int& ierr) {
    ierr = 0;
    // With no elements, the earlier air state is left as it is and ierr stays 0.
    if (nel < 1) {
        return;
    }
    try {
        // The old buffer is released before the new one is requested, so the two are never held at
        // the same time.
        jmu.jmk_tqair = Array<double, 2>();
        jmu.jmk_tqair.resize({one_to(4), one_to(nal)}, 0.0);
    } catch (const std::bad_alloc&) {
        ierr = 1;
    } catch (const std::length_error&) {
        ierr = 1;
    }
    if (ierr != 0) {
        list_write(msg_unit, "### error : allocation failed");
        list_write(msg_unit, "(tsrf_module_jumoku)(storetqair)");
        return;
    }
    // Columns 1..nal and rows 1..4 of tq are copied, so tq must reach that far.
    for (int n = 1; n <= nal; ++n) {
        for (int c = 1; c <= 4; ++c) {
            jmu.jmk_tqair(c, n) = tq(c, n);
        }
    }
}

void inputdata(TsrfJumoku& jmu, int ctl_unit, int echo_unit, int msg_unit, int& ierr) {
    ierr = 0;
    Namelist nml("TSRF_JUMOKU");
    nml.item("NDIV", jmu.NDIV).item("NSKIP_SUNDIR", jmu.NSKIP_SUNDIR);
    const int status = read_group(nml, ctl_unit, echo_unit);
    // A negative status means the group is absent: the defaults stay, nothing is reported, and
    // ierr stays 0.
    if (status < 0) {
        return;
    }
    // The flow run's reporter of read errors, whose lines end with "(k3d_nml_errmsg0)".
    report_read_status(msg_unit, status, "tsrf_jumoku", "k3d_nml_errmsg0", ierr);
    if (ierr == 0) {
        const struct {
            const char* key;
            int value;
        } counts[] = {{"ndiv =", jmu.NDIV}, {"nskip_sundir =", jmu.NSKIP_SUNDIR}};
        for (const auto& c : counts) {
            if (c.value < 1) {
                write_where(msg_unit, nml.where(), group_key_of_label(c.key), c.value);
                list_write(msg_unit, "### error : data error");
                list_write(msg_unit, c.key, c.value);
                list_write(msg_unit, "it must be > 0");
                ierr = 1;
                break;
            }
        }
    }
    // The trailer follows either a read-status error or a range error.
    if (ierr != 0) {
        list_write(msg_unit, "(tsrf_module_jumoku)(inputdata)");
    }
}

} // namespace ut::tsrf_module_jumoku
