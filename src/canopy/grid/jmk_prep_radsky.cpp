#include "canopy/grid/jmk_prep_radsky.hpp"

#include "canopy/core/jmk_nml_errmsg0.hpp"
#include "canopy/grid/jmk_difrad_flux.hpp"
#include "common/block_extents.hpp"
#include "common/listout.hpp"
#include "common/messages.hpp"
#include "common/namelist.hpp"
#include "common/records.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <type_traits>

namespace ut {

namespace {

// What the flux file holds: the sun vector and, per solar band, the beam through the x, y and z
// faces and the scattered beam leaving each cell along x, y and z.
struct FluxFile {
    bool sun = false; // record 1 was read; otherwise there is no sun
    std::array<double, 3> sunvec{};
    std::array<Array<double, 3>, 2> qx, qy, qz;
    std::array<Array<double, 4>, 2> rx, ry, rz;
};

// The first value of `a` that is not a finite number, with its indices; false when there is
// none.
template <std::size_t N>
bool first_not_finite(const Array<double, N>& a, std::array<int, N>& at, double& value) {
    const std::span<const double> v = a.flat();
    for (std::size_t p = 0; p < v.size(); ++p) {
        if (std::isfinite(v[p])) {
            continue;
        }
        std::size_t rest = p;
        for (std::size_t d = 0; d < N; ++d) {
            const auto n = static_cast<std::size_t>(a.extent(d));
            at[d] = a.lbound(d) + static_cast<int>(rest % n);
            rest /= n;
        }
        value = v[p];
        return true;
    }
    return false;
}

// Reads the whole flux file before anything is changed, so that a file that cannot be read
// leaves the canopy's face radiation as it was. A value that is not a finite number is refused:
// a sun vector that is no number would pass for a sun below the horizon, and beam values that
// are no numbers would give leaf temperatures that are none.
void read_flux_file(int unit, int msg_unit, int mx, int my, int mz, FluxFile& file, int& ierr) {
    ierr = 0;
    auto read_error = [&]() {
        list_write(msg_unit, "### error : flux file");
        list_write(msg_unit, "read error happened");
        trail(ierr, msg_unit, "jmk_difrad_sky");
    };
    auto not_finite = [&](int record) {
        list_write(msg_unit, "### error : flux file");
        list_write(msg_unit, "value not finite");
        list_write(msg_unit, "record no. =", record);
    };
    io().at(unit).rewind();
    RecordIn rec;
    std::string why;
    const int status = read_record(unit, rec, why, 40);
    if (status < 0) {
        return; // an empty file: no sun
    }
    if (status > 0) {
        return read_error();
    }
    std::int32_t dims[4];
    rec.i4(dims);
    rec.r8(file.sunvec);
    if (dims[0] != mx || dims[1] != my || dims[2] != mz || dims[3] != 2) {
        list_write(msg_unit, "### error : flux file");
        list_write(msg_unit, "size not consistent");
        list_write(msg_unit, "mx,my,mz,mrad(flux file)=", dims[0], dims[1], dims[2], dims[3]);
        list_write(msg_unit, "mx,my,mz,mrad(specified)=", mx, my, mz, 2);
        return trail(ierr, msg_unit, "jmk_difrad_sky");
    }
    const std::array<double, 3>& sv = file.sunvec;
    if (!(std::isfinite(sv[0]) && std::isfinite(sv[1]) && std::isfinite(sv[2]))) {
        not_finite(1);
        list_write(msg_unit, "sun vector =", sv[0], sv[1], sv[2]);
        return trail(ierr, msg_unit, "jmk_difrad_sky");
    }
    int record = 1;
    bool reported = false;
    auto read_into = [&](auto& a, const auto& extents) {
        ++record;
        a.resize(extents, 0.0);
        if (read_record(unit, rec, why, 8LL * static_cast<long long>(a.size())) != 0) {
            return false;
        }
        rec.r8(a.flat());
        constexpr std::size_t rank = std::tuple_size_v<std::remove_cvref_t<decltype(extents)>>;
        std::array<int, rank> at{};
        double value = 0.0;
        if (!first_not_finite(a, at, value)) {
            return true;
        }
        not_finite(record);
        if constexpr (rank == 3) {
            list_write(msg_unit, "i,j,k,value =", at[0], at[1], at[2], value);
        } else {
            list_write(msg_unit, "i,j,k,d,value =", at[0], at[1], at[2], at[3], value);
        }
        reported = true;
        return false;
    };
    const Extent ci{1, mx}, cj{1, my}, ck{1, mz}, dir{1, 2};
    for (int b = 0; b < 2; ++b) {
        const bool read = read_into(file.qx[b], std::array<Extent, 3>{Extent{0, mx}, cj, ck}) &&
                          read_into(file.qy[b], std::array<Extent, 3>{ci, Extent{0, my}, ck}) &&
                          read_into(file.qz[b], std::array<Extent, 3>{ci, cj, Extent{0, mz}}) &&
                          read_into(file.rx[b], std::array<Extent, 4>{ci, cj, ck, dir}) &&
                          read_into(file.ry[b], std::array<Extent, 4>{ci, cj, ck, dir}) &&
                          read_into(file.rz[b], std::array<Extent, 4>{ci, cj, ck, dir});
        if (!read) {
            if (reported) {
                return trail(ierr, msg_unit, "jmk_difrad_sky");
            }
            return read_error();
        }
    }
    file.sun = true;
}

void clear(View<double, 4> f) {
    std::fill(f.flat().begin(), f.flat().end(), 0.0);
}

void scale(View<double, 4> f, double factor) {
    for (double& v : f.flat()) {
        v *= factor;
    }
}

// Sets the radiation `value` times a weight times the face area where it arrives at the
// canopy's outer faces: wside through faces normal to x or y, wup upwards through the bottom
// face of a canopy cell, wdown downwards through its top face. The value is set in the open
// cell that sends it; other entries keep theirs.
struct OuterFaces {
    const Array<int, 3>& canopy;
    View<const double, 1> dx, dy, dz;
    BlockExtents blk;

    void set(double wside, double wup, double wdown, double value, View<double, 4> fx,
             View<double, 4> fy, View<double, 4> fz) const {
        const auto [mx, my, mz, ngx, ngy, ngz] = blk;
        if (wside > 0.0 && ngx > 0) {
            for (int k = 1; k <= mz; ++k) {
                for (int j = 1; j <= my; ++j) {
                    for (int i = 0; i <= mx; ++i) {
                        const double q = value * wside * dy(j) * dz(k);
                        if (canopy(i, j, k) == 0 && canopy(i + 1, j, k) == 1) {
                            fx(i, j, k, 1) = q;
                        } else if (canopy(i, j, k) == 1 && canopy(i + 1, j, k) == 0) {
                            fx(i + 1, j, k, 2) = q;
                        }
                    }
                }
            }
        }
        if (wside > 0.0 && ngy > 0) {
            for (int k = 1; k <= mz; ++k) {
                for (int j = 0; j <= my; ++j) {
                    for (int i = 1; i <= mx; ++i) {
                        const double q = value * wside * dx(i) * dz(k);
                        if (canopy(i, j, k) == 0 && canopy(i, j + 1, k) == 1) {
                            fy(i, j, k, 1) = q;
                        } else if (canopy(i, j, k) == 1 && canopy(i, j + 1, k) == 0) {
                            fy(i, j + 1, k, 2) = q;
                        }
                    }
                }
            }
        }
        if (ngz > 0) {
            for (int k = 0; k <= mz; ++k) {
                for (int j = 1; j <= my; ++j) {
                    for (int i = 1; i <= mx; ++i) {
                        const double area = dx(i) * dy(j);
                        if (wup > 0.0 && canopy(i, j, k) == 0 && canopy(i, j, k + 1) == 1) {
                            fz(i, j, k, 1) = value * wup * area;
                        }
                        if (wdown > 0.0 && canopy(i, j, k) == 1 && canopy(i, j, k + 1) == 0) {
                            fz(i, j, k + 1, 2) = value * wdown * area;
                        }
                    }
                }
            }
        }
    }
};

} // namespace

void jmk_prep_radsky(GridCanopy& cnp, const JmkBndtyp& bnd, const ProcessData& pd,
                     const k3d_module_indcmm::ExchangeBoxes& indcmm, int ctl_unit, int flux_unit,
                     BlockExtents blk, View<const double, 2> xgrd, View<const double, 2> ygrd,
                     View<const double, 2> zgrd, int& ierr) {
    ierr = 0;
    const jmk_module_data::JmkData& jmk = cnp.data;
    if (!jmk.CALJMK) {
        return;
    }
    // A key the group does not give keeps this mark.
    constexpr double not_given = -std::numeric_limits<double>::max();
    double ppa = not_given, evap = not_given, ta = not_given;
    Namelist nml("JMK_RADSKY");
    nml.item("PPA", ppa).item("EVAP", evap).item("TA", ta);
    Unit& ctl = io().at(ctl_unit);
    ctl.rewind();
    const int status = nml.read(ctl);
    for (const auto& line : nml.echo()) {
        write_text(jmk.jmk_logunit, line);
    }
    report_faulty_group(nml, status);
    const int msg = jmk.jmk_msgunit;
    jmk_nml_errmsg0(msg, status, "jmk_radsky", ierr);
    if (ierr != 0) {
        return trail(ierr, msg, "jmk_prep_radsky");
    }
    // A key the group does not give, and a value outside its range: the where line of the
    // group, then the report.
    auto lacking = [&](const char* key, const char* lack) {
        write_where(msg, nml.where(), std::string(key) + " is not given");
        list_write(msg, "### error : data error");
        list_write(msg, lack);
        return true;
    };
    auto refused = [&](const char* label, double value, const char* rule) {
        write_where(msg, nml.where(), group_key_of_label(label), value);
        list_write(msg, "### error : data error");
        list_write(msg, label, value);
        list_write(msg, rule);
        return true;
    };
    const bool failed = ppa == not_given ? lacking("PPA", "lack of data : ppa")
                        : !(ppa >= 0.0 && ppa <= 1.0)
                            ? refused("ppa = ", ppa, "it must be >= 0 & <=1")
                        : evap == not_given ? lacking("EVAP", "lack of data : evap")
                        : !(evap >= 0.0)    ? refused("evap = ", evap, "it must be >= 0")
                        : ta == not_given   ? lacking("TA", "lack of data : ta")
                        : !(ta > 0.0)       ? refused("ta = ", ta, "it must be > 0")
                                            : false;
    if (failed) {
        return trail(ierr, msg, "jmk_prep_radsky");
    }
    jmk_difrad_sky(cnp, bnd, pd, indcmm, flux_unit, blk, ppa, ta, evap, xgrd, ygrd, zgrd, ierr);
    if (ierr != 0) {
        return trail(ierr, msg, "jmk_prep_radsky");
    }
}

void jmk_difrad_sky(GridCanopy& cnp, const JmkBndtyp& bnd, const ProcessData& pd,
                    const k3d_module_indcmm::ExchangeBoxes& indcmm, int flux_unit, BlockExtents blk,
                    double ppa, double ta, double evap, View<const double, 2> xgrd,
                    View<const double, 2> ygrd, View<const double, 2> zgrd, int& ierr) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    ierr = 0;
    jmk_module_data::JmkData& jmk = cnp.data;
    if (!jmk.CALJMK) {
        return;
    }
    const Array<double, 1> dx = jmk_cell_widths(xgrd, mx);
    const Array<double, 1> dy = jmk_cell_widths(ygrd, my);
    const Array<double, 1> dz = jmk_cell_widths(zgrd, mz);
    const Array<double, 1> vsrc({Extent{1, jmk.njmkal}}, 0.0);

    FluxFile file;
    read_flux_file(flux_unit, jmk.jmk_msgunit, mx, my, mz, file, ierr);
    if (ierr != 0) {
        return;
    }
    const std::array<double, 3>& sun = file.sunvec;
    // Solar altitude; the sine is kept within its range against rounding of the file's vector.
    const double h = std::asin(std::clamp(-sun[2], -1.0, 1.0));
    const jmk_module_radiat::JmkRadiat& rad = cnp.radiat;
    const double sdir = jmk_module_radiat::jmk_radiat_bouguer(rad, h, ppa);
    list_write(jmk.jmk_logunit, "%%% direct solar radiation = ", sdir);

    Array<double, 4> fx = jmk_face_field(blk);
    Array<double, 4> fy = jmk_face_field(blk);
    Array<double, 4> fz = jmk_face_field(blk);
    Array<double, 4> gsx = jmk_face_field(blk);
    Array<double, 4> gsy = jmk_face_field(blk);
    Array<double, 4> gsz = jmk_face_field(blk);
    BandBoxes boxes(jmk.njmkal);
    auto transfer = [&]() {
        int converged = 0;
        jmk_difrad_fields(jmk, bnd, pd, indcmm, blk, rad.LOPRAD, rad.AEPSRD, rad.REPSRD, boxes,
                          vsrc.cview(), gsx.view(), gsy.view(), gsz.view(), fx.view(), fy.view(),
                          fz.view(), converged);
    };
    auto clear_fields = [&]() {
        for (Array<double, 4>* f : {&fx, &fy, &fz}) {
            clear(f->view());
        }
    };

    // Direct sun: the beam through the faces, then its scattered part through the canopy.
    for (int b = 1; b <= 2; ++b) {
        const double share =
            b == 1 ? jmk_module_radiat::jmk_sunshare : 1.0 - jmk_module_radiat::jmk_sunshare;
        const double fb = sdir * share;
        clear_fields();
        if (file.sun) {
            // Each face value goes to the cell the beam leaves, in its direction of travel; a
            // sending cell beyond the field (an axis of one cell) has no entry to hold it.
            const int sx = sun[0] >= 0.0 ? 0 : 1;
            const int sy = sun[1] >= 0.0 ? 0 : 1;
            const int sz = sun[2] >= 0.0 ? 0 : 1;
            const Array<double, 3>& qx = file.qx[b - 1];
            const Array<double, 3>& qy = file.qy[b - 1];
            const Array<double, 3>& qz = file.qz[b - 1];
            for (int k = 1; k <= mz; ++k) {
                for (int j = 1; j <= my; ++j) {
                    for (int i = 0; i <= mx; ++i) {
                        if (i + sx >= 1 - ngx && i + sx <= mx + ngx) {
                            fx(i + sx, j, k, 1 + sx) = qx(i, j, k);
                        }
                    }
                }
            }
            for (int k = 1; k <= mz; ++k) {
                for (int j = 0; j <= my; ++j) {
                    for (int i = 1; i <= mx; ++i) {
                        if (j + sy >= 1 - ngy && j + sy <= my + ngy) {
                            fy(i, j + sy, k, 1 + sy) = qy(i, j, k);
                        }
                    }
                }
            }
            for (int k = 0; k <= mz; ++k) {
                for (int j = 1; j <= my; ++j) {
                    for (int i = 1; i <= mx; ++i) {
                        if (k + sz >= 1 - ngz && k + sz <= mz + ngz) {
                            fz(i, j, k + sz, 1 + sz) = qz(i, j, k);
                        }
                    }
                }
            }
            for (Array<double, 4>* f : {&fx, &fy, &fz}) {
                scale(f->view(), fb);
            }
        }
        jmk_module_data::jmk_data_add_faceflux(jmk, b, fx.cview(), fy.cview(), fz.cview());

        clear_fields();
        if (file.sun) {
            const Array<double, 4>* cells[3] = {&file.rx[b - 1], &file.ry[b - 1], &file.rz[b - 1]};
            Array<double, 4>* fields[3] = {&fx, &fy, &fz};
            for (int a = 0; a < 3; ++a) {
                for (int d = 1; d <= 2; ++d) {
                    for (int k = 1; k <= mz; ++k) {
                        for (int j = 1; j <= my; ++j) {
                            for (int i = 1; i <= mx; ++i) {
                                (*fields[a])(i, j, k, d) = (*cells[a])(i, j, k, d);
                            }
                        }
                    }
                }
            }
        }
        for (Array<double, 4>* f : {&fx, &fy, &fz}) {
            jmk_fill_ghost(bnd, blk, f->view(), pd, indcmm);
            scale(f->view(), fb);
        }
        jmk_band_boxes(cnp, b, dx.cview(), dy.cview(), dz.cview(), boxes);
        gsx = fx;
        gsy = fy;
        gsz = fz;
        transfer();
        jmk_module_data::jmk_data_add_faceflux(jmk, -b, fx.cview(), fy.cview(), fz.cview());
    }

    const Array<int, 3> canopy = jmk_canopy_flag(jmk, blk, bnd.jmk_bndtyp, pd, indcmm);
    const OuterFaces outer{canopy, dx.cview(), dy.cview(), dz.cview(), blk};
    // Diffuse sky light and the atmosphere's radiation: through top faces fully, through side
    // faces by half, not through bottom faces.
    auto diffuse = [&](int band, double value, int component) {
        clear_fields();
        for (Array<double, 4>* g : {&gsx, &gsy, &gsz}) {
            clear(g->view());
        }
        outer.set(0.5, 0.0, 1.0, value, fx.view(), fy.view(), fz.view());
        jmk_band_boxes(cnp, band, dx.cview(), dy.cview(), dz.cview(), boxes);
        transfer();
        jmk_module_data::jmk_data_add_faceflux(jmk, component, fx.cview(), fy.cview(), fz.cview());
    };
    const double ssky = jmk_module_radiat::jmk_radiat_berlage(rad, h, ppa);
    list_write(jmk.jmk_logunit, "%%% sky solar radiation = ", ssky);
    diffuse(1, ssky * jmk_module_radiat::jmk_skyshare, -1);
    diffuse(2, ssky * (1.0 - jmk_module_radiat::jmk_skyshare), -2);
    const double latm = jmk_module_radiat::jmk_radiat_brunt(ta, evap);
    list_write(jmk.jmk_logunit, "%%% atmosphere radiation = ", latm);
    diffuse(3, latm, 4);
}

} // namespace ut
