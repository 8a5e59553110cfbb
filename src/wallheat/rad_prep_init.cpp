#include "wallheat/rad_prep_init.hpp"

#include "boundary/base/region_where.hpp"
#include "common/edit_format.hpp"
#include "common/listout.hpp"
#include "common/stop.hpp"
#include "common/storage.hpp"
#include "common/units.hpp"
#include "wallheat/rad_face_flwgrd.hpp"
#include "wallheat/rad_flw2face.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ut {

namespace {

namespace rmd = rad_module_data;

constexpr std::array<const char*, 3> axis_letter{"x", "y", "z"};

// The first region of the table that asks for a radiative wall temperature (it = 4); 0 when
// none does.
int first_radiative_region(const BoundaryTable& tb) {
    for (int b = 1; b <= tb.nbnd; ++b) {
        if (tb.kndbnd(3, b) == 4) {
            return b;
        }
    }
    return 0;
}

bool has_radiative_region(const BoundaryTable& tb) {
    return first_radiative_region(tb) > 0;
}

// Checks that the file of a FILE_NAME key is named and exists; false after the data error,
// whose first line places the key in the file-name list.
bool check_named_file(const std::string& name, const char* key, const char* what,
                      const GroupWhere& names_at, int iunmsg) {
    if (name.find_first_not_of(' ') == std::string::npos) {
        write_where(iunmsg, names_at, std::string(key) + " is blank or not given");
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, std::string(what) + " is not named : " + key + " of FILE_NAME is blank");
        return false;
    }
    std::error_code ec;
    // Only a regular file is read: a directory or a device named here would fail the open
    // or never end the read.
    if (!std::filesystem::is_regular_file(name, ec)) {
        write_where(
            iunmsg, names_at,
            std::string(key) + " = '" + name + "' : " +
                (std::filesystem::exists(name, ec) ? "not a regular file" : "no such file"));
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, std::string(what) + " does not exist : " + key + " = " + name);
        return false;
    }
    return true;
}

// Reads the view-factor and the face-index file, each opened on a free unit for the read and
// closed after it.
void read_radiation_files(const file_io::FileIo& fio, const file_io::FileNames& fnames, int iunmsg,
                          rmd::RadData& rad, int& ierr) {
    ierr = 0;
    if (!check_named_file(fnames.radview, "RADVIEW", "view-factor file", fnames.where, iunmsg) ||
        !check_named_file(fnames.radface, "RADFACE", "face-index file", fnames.where, iunmsg)) {
        ierr = 1;
        return;
    }
    const int iunvf = file_io::openFile(fio, fnames.radview, "bin", "read");
    rmd::read_config(iunvf, iunmsg, rad, ierr);
    io().close(iunvf);
    if (ierr != 0) {
        return;
    }
    const int iunfi = file_io::openFile(fio, fnames.radface, "txt", "read");
    rmd::read_facindx(iunfi, iunmsg, rad, ierr);
    io().close(iunfi);
}

// Line of the face-index file where the record of radiation face n starts; 0 when unknown.
long face_line(const rmd::RadData& rad, int n) {
    const auto at = static_cast<std::size_t>(n - 1);
    return n >= 1 && at < rad.facindx_line.size() ? rad.facindx_line[at] : 0;
}

// Area of radiation face n as record 2 of the view-factor file holds it (in radiation-grid
// faces); 0 when unknown.
double face_area_in_file(const rmd::RadData& rad, int n) {
    const auto at = static_cast<std::size_t>(n - 1);
    return n >= 1 && at < rad.area_in_file.size() ? rad.area_in_file[at] : 0.0;
}

// The region of the boundary-condition file named for the radiative wall face `face` of
// direction d on the air side sigma: the last region with it = 4 (a radiative wall) that has
// the face on that side, the wall that asks for radiation there. A region with it = 1 to 3 laid
// over the same face (a held or zero-flux wall) changes, when it comes later, the temperature
// that the face radiates at, but not which faces are listed (a face is listed once, whatever
// regions have it); the radiative wall is named in its place. Of several radiative walls on
// the face the last is named: the marker lets a later region override an earlier one at the
// same face and side, so the last decides whether the face's temperature is held at its
// region's temperature or computed. A face that no radiative wall has (the wall of a region
// with it = 1 to 3) is named by the last region with it = 1 to 4 that has it, the one whose
// temperature the marker gives it. 0 when none has it.
int region_of_radiative_face(const BoundaryTable& tb, BlockExtents blk, int d, int sigma,
                             const std::array<int, 3>& face) {
    const auto last_region = [&](auto accept) {
        return region_on_face(tb, {blk.ngx, blk.ngy, blk.ngz}, d,
                              face[static_cast<std::size_t>(d - 1)], sigma, face, accept, true);
    };
    const int radiative = last_region([&](int b) { return tb.kndbnd(3, b) == 4; });
    if (radiative > 0) {
        return radiative;
    }
    return last_region([&](int b) {
        const int it = tb.kndbnd(3, b);
        return it >= 1 && it <= 4;
    });
}

// The line that places the largest area mismatch of direction d before its report: for a flow
// wall face the region of the boundary-condition file that made it a radiative wall face, with
// its temperature flag; for a radiation face its record in the face-index file, and its area as
// record 2 of the view-factor file holds it (in radiation-grid faces) and in m^2; each with
// the face, its own area, the area the other grid covers of it and the relative error.
void where_area_mismatch(int iunmsg, int d, BlockExtents blk, View<const double, 2> xgrd,
                         View<const double, 2> ygrd, View<const double, 2> zgrd,
                         const BoundaryTable& tb, const rmd::RadData& rad,
                         const Flw2faceWork& work) {
    const AreaMismatch worst = rad_area_mismatch(d, xgrd, ygrd, zgrd, rad, work);
    const char* axis = axis_letter[static_cast<std::size_t>(d - 1)];
    if (worst.flow_face > 0) {
        const std::array<int, 3> face{rad.ijkbsrf(1, worst.flow_face),
                                      rad.ijkbsrf(2, worst.flow_face),
                                      rad.ijkbsrf(3, worst.flow_face)};
        const int sigma = worst.side == 2 ? 1 : -1;
        const int region = region_of_radiative_face(tb, blk, d, sigma, face);
        const std::string what =
            list_items("the radiative wall face i,j,k =", face[0], face[1], face[2],
                       std::string("normal to ") + axis + " (air on its " +
                           (sigma > 0 ? "upper" : "lower") + " side): area",
                       worst.own, "m^2, radiation faces cover", worst.covered,
                       "m^2, relative error", worst.error);
        if (region > 0) {
            where_region(iunmsg, tb, region,
                         "with it = " + std::to_string(tb.kndbnd(3, region)) + " has " + what);
        } else if (!tb.source_file.empty()) {
            write_where(iunmsg, tb.source_file, 0, what);
        }
    } else if (worst.rad_face > 0) {
        const int n = worst.rad_face;
        write_where(iunmsg, rad.facindx_file, face_line(rad, n), "record", n,
                    std::string(": face normal to ") + axis + " of area", face_area_in_file(rad, n),
                    "(record 2 of " + where_text(rad.config_file, 0) +
                        ", in radiation-grid faces of",
                    rmd::grid_face_area(rad, d), "m^2) =", worst.own,
                    "m^2, radiative wall faces of the flow grid cover", worst.covered,
                    "m^2, relative error", worst.error);
    }
}

} // namespace

void rad_view_corr(const LogUnits& log, const ProcessData& pd, rmd::RadData& rad, int& ierr) {
    ierr = 0;
    const int iunmsg = log.iunmsg;
    // Emissivity of the radiation-grid faces of one direction at a time: one value per node
    // plane and cell pair, (nxyz(1)+1)(nxyz(2)+1)(nxyz(3)+1) values.
    Array<double, 3> eps;
    double nodes = 1.0;
    for (int d = 0; d < 3; ++d) {
        nodes *= rad.nxyz[static_cast<std::size_t>(d)] + 1.0;
    }
    const std::uint64_t bytes =
        8.0 * nodes < 1.0e18 ? static_cast<std::uint64_t>(8.0 * nodes) : UINT64_MAX;
    if (!allocate_storage(
            iunmsg, "emissivity of the radiation-grid faces", bytes,
            [&] {
                eps.resize(
                    {Extent{0, rad.nxyz[0]}, Extent{0, rad.nxyz[1]}, Extent{0, rad.nxyz[2]}});
            },
            [&] {
                write_where(iunmsg, rad.group_at, "NXYZ =", rad.nxyz[0], rad.nxyz[1], rad.nxyz[2]);
            })) {
        return trail(ierr, iunmsg, "rad_view_corr");
    }
    const double t2 = rad.tsrf0 * rad.tsrf0;
    const double black_body = rmd::sigma_sb * (t2 * t2);
    for (int d = 1; d <= 3; ++d) {
        eps.fill(rad.epsw);
        for (int n = 1; n <= rad.nepsbd; ++n) {
            const std::array<int, 6> box{rad.iepsbd(1, n), rad.iepsbd(2, n), rad.iepsbd(3, n),
                                         rad.iepsbd(4, n), rad.iepsbd(5, n), rad.iepsbd(6, n)};
            if (rmd::degenerate_direction(box) == d) {
                rmd::for_each_grid_face(box, d,
                                        [&](int i, int j, int k) { eps(i, j, k) = rad.repsbd(n); });
            }
        }
        const double grid_face_area = rmd::grid_face_area(rad, d);
        for (int n = 1; n <= rad.nfc; ++n) {
            const std::array<int, 6> box = rmd::face_box(rad, n);
            if (rmd::degenerate_direction(box) != d) {
                continue;
            }
            double sum = 0.0;
            long long count = 0;
            rmd::for_each_grid_face(box, d, [&](int i, int j, int k) {
                sum += eps(i, j, k);
                ++count;
            });
            rad.epsfc(n) = sum / static_cast<double>(count);
            rad.area(n) = rad.area(n) * grid_face_area;
            rad.radj(n) = rad.area(n) * black_body;
        }
    }

    // View-area sums and correction factors.
    std::vector<double> view_area(static_cast<std::size_t>(rad.nfcdm) + 1, 0.0);
    for (int m = 1; m <= rad.nfij; ++m) {
        view_area[static_cast<std::size_t>(rad.ijfij(2, m))] +=
            static_cast<double>(rad.fij(m)) * rad.area(rad.ijfij(1, m));
    }
    std::array<double, 2> range{-1.0e20, -1.0e20}; // (- smallest, largest)
    for (int n = 1; n <= rad.nfc; ++n) {
        const double s = view_area[static_cast<std::size_t>(n)];
        // A face that no view factor reaches has no correction factor (it would be infinite).
        if (!(s > 0.0)) {
            write_where(iunmsg, rad.config_file, 0, "the view-factor entries that reach face", n,
                        "(as j) add up to a view area of", s, "m^2");
            list_write(iunmsg, "### error : config file");
            list_write(iunmsg, "no view factor reaches the face : face no. =", n);
            return trail(ierr, iunmsg, "rad_view_corr");
        }
        rad.vfcorr(n) = rad.area(n) / s;
        range[0] = std::max(range[0], -rad.vfcorr(n));
        range[1] = std::max(range[1], rad.vfcorr(n));
    }
    k3d_m_maxr(pd, range);
    write_text(log.iunlog,
               format_line("(a,1p2e13.5)",
                           {"%%% correction factor for view area =", -range[0], range[1]}));
}

void rad_iniset_flwgrd(BlockExtents blk, View<const int, 3> iobs, const LogUnits& log,
                       const BoundaryTable& tb, rmd::RadData& rad, int& ierr) {
    ierr = 0;
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    // The marker's temperature source (zero), its temperatures and its marks.
    const Array<double, 3> zero(blk.extended_box(), 0.0);
    Array<double, 4> w(blk.extended_box(2), 0.0);
    Array<int, 4> marks(blk.extended_box(2), 0);

    // Calls face(i, j, k) for every face of side component s marked `mark`, k, j, i order.
    const auto for_each_marked = [&](int s, int mark, auto&& face) {
        for (int k = 1 - ngz; k <= mz + ngz; ++k) {
            for (int j = 1 - ngy; j <= my + ngy; ++j) {
                for (int i = 1 - ngx; i <= mx + ngx; ++i) {
                    if (marks(i, j, k, s) == mark) {
                        face(i, j, k);
                    }
                }
            }
        }
    };

    // Counting pass: the range table.
    Array<int, 3> range_table({Extent{1, 3}, Extent{1, 2}, Extent{1, 3}}, 0);
    int count = 0;
    for (int d = 1; d <= 3; ++d) {
        rad_face_flwgrd(blk, d, iobs, zero.cview(), w.view(), marks.view(), tb);
        for (int s = 1; s <= 2; ++s) {
            range_table(1, s, d) = count;
            for_each_marked(s, 1, [&](int, int, int) { ++count; });
            range_table(2, s, d) = count;
            for_each_marked(s, -1, [&](int, int, int) { ++count; });
            range_table(3, s, d) = count;
        }
    }
    const std::int64_t capacity = 6 * std::int64_t{mx + 1} * (my + 1) * (mz + 1);
    if (count > capacity) {
        list_write(unit_stdout, "### program error -1- (rad_iniset_flwgrd)");
        stop_code(999);
    }

    // Listing pass.
    std::vector<std::array<int, 3>> list;
    list.reserve(static_cast<std::size_t>(count));
    for (int d = 1; d <= 3; ++d) {
        rad_face_flwgrd(blk, d, iobs, zero.cview(), w.view(), marks.view(), tb);
        for (int s = 1; s <= 2; ++s) {
            for (const int mark : {1, -1}) {
                for_each_marked(s, mark, [&](int i, int j, int k) { list.push_back({i, j, k}); });
            }
        }
    }

    list_write(log.iunlog, "%%% no. of faces for radiation in flow field grid =", count);
    rmd::storebsrf(log.iunmsg, count, range_table.cview(), list, tb.source_file, rad, ierr);
    if (ierr != 0) {
        return trail(ierr, log.iunmsg, "rad_iniset_flwgrd");
    }
}

void rad_prep_init(int iunin, const file_io::FileIo& fio, const file_io::FileNames& fnames,
                   BlockExtents blk, View<const int, 3> iobs, View<const double, 2> xgrd,
                   View<const double, 2> ygrd, View<const double, 2> zgrd, const LogUnits& log,
                   const BoundaryTable& tb, const ProcessData& pd, double prturb,
                   kkk_module_htrans::HtransData& htrans, rmd::RadData& rad, int& ierr) {
    const int iunmsg = log.iunmsg;
    // 1. The wall heat-transfer option, then the radiosity model's group.
    kkk_module_htrans::inputdata(iunin, log.iunlog, iunmsg, prturb, htrans, ierr);
    if (ierr != 0) {
        return trail(ierr, iunmsg, "rad_prep_init");
    }
    rmd::inputdata(iunin, log.iunlog, iunmsg, rad, ierr);
    if (ierr != 0) {
        return trail(ierr, iunmsg, "rad_prep_init");
    }
    // 2. The model is off. A wall that asks for a radiative surface temperature would then
    // get none and exchange no heat: refused.
    if (rad.nfc < 1) {
        if (has_radiative_region(tb)) {
            where_region(iunmsg, tb, first_radiative_region(tb),
                         "has it = 4 (a radiative wall), but no RADIATION group in " +
                             where_text(rad.group_at.file, 0) + " switches the radiosity model on");
            list_write(iunmsg, "### error : data error");
            list_write(iunmsg, "radiative boundary has been specified");
            return trail(ierr, iunmsg, "rad_prep_init");
        }
        return;
    }
    // 3. The view-factor and the face-index file.
    read_radiation_files(fio, fnames, iunmsg, rad, ierr);
    if (ierr != 0) {
        return trail(ierr, iunmsg, "rad_prep_init");
    }
    // 4. The radiation faces completed.
    rad_view_corr(log, pd, rad, ierr);
    if (ierr != 0) {
        return trail(ierr, iunmsg, "rad_prep_init");
    }
    // 5. The radiative wall faces of the flow grid.
    rad_iniset_flwgrd(blk, iobs, log, tb, rad, ierr);
    if (ierr != 0) {
        return trail(ierr, iunmsg, "rad_prep_init");
    }
    // 6. At least one radiative wall region.
    if (tb.nbnd < 1 || !has_radiative_region(tb)) {
        if (!tb.source_file.empty()) {
            write_where(iunmsg, tb.source_file, 0,
                        "none of its " + std::to_string(std::max(0, tb.nbnd)) +
                            " regions has it = 4 (a radiative wall), where RADIATION in " +
                            where_text(rad.group_at.file, rad.group_at.line) + " gives NFC =",
                        rad.nfc);
        }
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "radiative boundary has not been specified");
        return trail(ierr, iunmsg, "rad_prep_init");
    }
    // 7. No radiation face normal to a direction of a single cell.
    const std::array<int, 3> ng{blk.ngx, blk.ngy, blk.ngz};
    for (int n = 1; n <= rad.nfc; ++n) {
        const int d = rmd::degenerate_direction(rmd::face_box(rad, n));
        if (ng[static_cast<std::size_t>(d - 1)] < 1) {
            const char* axis = axis_letter[static_cast<std::size_t>(d - 1)];
            write_where(iunmsg, rad.facindx_file, face_line(rad, n), "record", n,
                        ": i1,i2,j1,j2,k1,k2 =", rad.indfc(1, n), rad.indfc(2, n), rad.indfc(3, n),
                        rad.indfc(4, n), rad.indfc(5, n), rad.indfc(6, n),
                        std::string("normal to ") + axis +
                            ", where the flow grid has a single cell in " + axis);
            list_write(iunmsg, "### error : config file");
            list_write(iunmsg,
                       std::string("radiative face can not face to ") + axis + "-direction");
            list_write(iunmsg, "face no. =", n);
            return trail(ierr, iunmsg, "rad_prep_init");
        }
    }
    // 8. The face map of the radiation faces, which the sampling between the two grids reads
    // (it depends on the faces and the radiation grid only).
    if (!allocate_storage(
            iunmsg, "face map of the radiation faces", rmd::face_map_bytes(rad),
            [&] { rmd::set_face_map(rad); },
            [&] {
                write_where(iunmsg, rad.group_at, "NXYZ =", rad.nxyz[0], rad.nxyz[1], rad.nxyz[2]);
            })) {
        return trail(ierr, iunmsg, "rad_prep_init");
    }
    // 9. Area check: both grids cover the same surfaces.
    Array<double, 4> flow_faces;
    Array<double, 1> faces;
    Flw2faceWork work;
    const std::uint64_t bytes = static_cast<std::uint64_t>(blk.extended_cells()) * 2 * 8 +
                                static_cast<std::uint64_t>(rad.nfcdm) * 8 +
                                Flw2faceWork::bytes(rad);
    if (!allocate_storage(
            iunmsg, "area check of the radiation faces", bytes,
            [&] {
                flow_faces.resize(blk.extended_box(2), 0.0);
                faces.resize({Extent{1, rad.nfcdm}}, 0.0);
                work.fit(rad);
            },
            [&] {
                write_where(iunmsg, rad.group_at, "NFC =", rad.nfc, "with", rad.nbsrf,
                            "radiative wall faces of the flow grid");
            })) {
        return trail(ierr, iunmsg, "rad_prep_init");
    }
    list_write(log.iunlog, "%%% check area in flow & radiation field grid");
    for (int d = 1; d <= 3; ++d) {
        double check = 1.0;
        rad_flw2face(1, 0, 0, d, xgrd, ygrd, zgrd, flow_faces.view(), faces.view(), check, rad,
                     work);
        list_write(log.iunlog,
                   std::string("    relative error in ") +
                       axis_letter[static_cast<std::size_t>(d - 1)] + "-direction = ",
                   check);
        if (check > 1.0e-6) {
            where_area_mismatch(iunmsg, d, blk, xgrd, ygrd, zgrd, tb, rad, work);
            list_write(iunmsg, "### error : data error");
            list_write(iunmsg, "the relative error too big");
            return trail(ierr, iunmsg, "rad_prep_init");
        }
    }
}

} // namespace ut
