#include "wallheat/rad_module_data.hpp"

#include "bookkeeping/k3d_nml_errmsg0.hpp"
#include "common/listin.hpp"
#include "common/listout.hpp"
#include "common/namelist.hpp"
#include "common/records.hpp"
#include "common/stop.hpp"
#include "common/storage.hpp"
#include "common/units.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>

namespace ut::rad_module_data {

namespace {

// One message line, a record built by list_record, written as it stands. A plain text would
// lose the record's leading blank: it has to go through list_record too.
void put_line(int unit, const std::string& record) {
    write_text(unit, record);
}
void put_line(int unit, const char* text) = delete;

// Ends a failed procedure of the module: its trailer and ierr = 1.
void failed(int iunmsg, const char* procedure, int& ierr) {
    list_write(iunmsg, "(rad_module_data)", procedure);
    ierr = 1;
}

// "### error : data error", the lines of one failed check and the trailer of inputdata.
template <typename... Lines> void input_failed(int iunmsg, int& ierr, const Lines&... lines) {
    list_write(iunmsg, "### error : data error");
    (put_line(iunmsg, lines), ...);
    failed(iunmsg, "(inputdata)", ierr);
}

// The settings checks in their order; false after reporting the first failure.
bool check_settings(const RadData& rad, int iunmsg, int& ierr) {
    const auto report = [&](const std::string& label_and_values, const char* rule) {
        input_failed(iunmsg, ierr, label_and_values, list_record(rule));
        return false;
    };
    if (std::min(rad.nfc, rad.nfij) < 1) {
        return report(list_record("nfc,nfij = ", rad.nfc, rad.nfij), "they must be > 0");
    }
    if (*std::min_element(rad.nxyz.begin(), rad.nxyz.end()) < 1) {
        return report(list_record("nxyz = ", rad.nxyz[0], rad.nxyz[1], rad.nxyz[2]),
                      "they must be > 0");
    }
    if (!(std::min({rad.dxyz[0], rad.dxyz[1], rad.dxyz[2]}) > 0.0)) {
        return report(list_record("dxyz = ", rad.dxyz[0], rad.dxyz[1], rad.dxyz[2]),
                      "they must be > 0");
    }
    if (!(rad.epsw > 0.0 && rad.epsw <= 1.0)) {
        return report(list_record("epsw = ", rad.epsw), "it must be > 0 and <= 1");
    }
    if (!(rad.tsrf0 > 0.0)) {
        return report(list_record("tsrf0 = ", rad.tsrf0), "it must be > 0");
    }
    if (!(rad.epsrdo > 0.0)) {
        return report(list_record("epsrdo = ", rad.epsrdo), "it must be > 0");
    }
    if (rad.loprdo < 1) {
        return report(list_record("loprdo =", rad.loprdo), "it must be > 0");
    }
    if (rad.icalrad < 1) {
        return report(list_record("icalrad =", rad.icalrad), "it must be > 0");
    }
    if (rad.nepsbd > max_epsbd) {
        input_failed(iunmsg, ierr, list_record("nepsbd =", rad.nepsbd),
                     list_record("it must be <=", max_epsbd));
        return false;
    }
    return true;
}

// Rounds the emissivity boxes 1..nepsbd and checks each; false after reporting a failure.
bool set_boxes(RadData& rad, int iunmsg, int& ierr) {
    for (int n = 1; n <= rad.nepsbd; ++n) {
        std::array<int, 6> box{};
        for (int m = 1; m <= 6; ++m) {
            rad.iepsbd(m, n) = nearest_int(rad.epsbd(m, n));
            box[m - 1] = rad.iepsbd(m, n);
        }
        rad.repsbd(n) = rad.epsbd(7, n);
        const bool ordered = box[0] <= box[1] && box[2] <= box[3] && box[4] <= box[5];
        const bool inside = box[0] >= 0 && box[2] >= 0 && box[4] >= 0 && box[1] <= rad.nxyz[0] &&
                            box[3] <= rad.nxyz[1] && box[5] <= rad.nxyz[2];
        if (!is_face_box(box) || !ordered || !inside) {
            input_failed(
                iunmsg, ierr,
                list_record("epsbd(1:6,n) =", box[0], box[1], box[2], box[3], box[4], box[5]),
                list_record("invalid index range"));
            return false;
        }
        if (!(rad.repsbd(n) >= 0.0 && rad.repsbd(n) <= 1.0)) {
            input_failed(iunmsg, ierr, list_record("epsbd(7,n) = ", rad.repsbd(n)),
                         list_record("it must be >= 0 and <= 1"));
            return false;
        }
    }
    return true;
}

// "### error : config file", the reason lines and the trailer of read_config.
template <typename... Lines> void config_failed(int iunmsg, int& ierr, const Lines&... lines) {
    list_write(iunmsg, "### error : config file");
    (put_line(iunmsg, lines), ...);
    failed(iunmsg, "(read_config)", ierr);
}

// The reason of a record that could not be read: its end of file or a damaged record.
const char* read_failure(int status) {
    return status < 0 ? "end of file" : "read error happened";
}

} // namespace

int nearest_int(double v) {
    const double r = std::round(v);
    if (!(r > static_cast<double>(INT_MIN))) {
        return INT_MIN;
    }
    if (!(r < static_cast<double>(INT_MAX))) {
        return INT_MAX;
    }
    return static_cast<int>(r);
}

void inputdata(int iunin, int iunlog, int iunmsg, RadData& rad, int& ierr) {
    ierr = 0;
    rad.epsbd.fill(-1.0);
    rad.nxyz = {-1, -1, -1};
    rad.dxyz = {-1.0, -1.0, -1.0};
    rad.xyz0 = {0.0, 0.0, 0.0};

    Namelist nml("RADIATION");
    nml.item("NFC", rad.nfc)
        .item("NFIJ", rad.nfij)
        .item("NXYZ", std::span<int>(rad.nxyz))
        .item("DXYZ", std::span<double>(rad.dxyz))
        .item("XYZ0", std::span<double>(rad.xyz0))
        .item("TSRF0", rad.tsrf0)
        .item("NEPSBD", rad.nepsbd)
        .item("EPSBD", rad.epsbd.flat(), {1, 1}, {7, max_epsbd})
        .item("EPSW", rad.epsw)
        .item("EPSRDO", rad.epsrdo)
        .item("LOPRDO", rad.loprdo)
        .item("ICALRAD", rad.icalrad);
    const int status = read_group(nml, iunin, iunlog);
    if (status < 0) {
        return; // no group: the model stays off
    }
    k3d_nml_errmsg0(iunmsg, status, "radiation", ierr);
    if (ierr != 0) {
        return failed(iunmsg, "(inputdata)", ierr);
    }
    rad.nfcdm = std::max(1, rad.nfc);
    rad.nfijdm = std::max(1, rad.nfij);
    if (!check_settings(rad, iunmsg, ierr) || !set_boxes(rad, iunmsg, ierr)) {
        return;
    }

    const auto nfcdm = static_cast<std::uint64_t>(rad.nfcdm);
    const auto nfijdm = static_cast<std::uint64_t>(rad.nfijdm);
    const std::uint64_t bytes = nfijdm * (2 * 4 + 4) + nfcdm * (7 * 4 + 5 * 8);
    const bool allocated = allocate_storage(iunmsg, "radiation faces and view factors", bytes, [&] {
        const Extent faces{1, rad.nfcdm};
        const Extent entries{1, rad.nfijdm};
        rad.ijfij.resize({Extent{1, 2}, entries}, 1);
        rad.fij.resize({entries}, 0.0F);
        rad.indfc.resize({Extent{1, 7}, faces}, 0);
        rad.area.resize({faces}, 1.0);
        rad.epsfc.resize({faces}, epsfc_preset);
        rad.radj.resize({faces}, 0.0);
        rad.radh.resize({faces}, 0.0);
        rad.vfcorr.resize({faces}, 1.0);
    });
    if (!allocated) {
        return failed(iunmsg, "(inputdata)", ierr);
    }
}

void read_config(int iun, int iunmsg, RadData& rad, int& ierr) {
    ierr = 0;
    io().at(iun).rewind();
    RecordIn rec;
    std::string why;

    // Record 1: the face count.
    int status = read_record(iun, rec, why);
    std::int32_t count = 0;
    if (status == 0 && !rec.i4(count)) {
        status = 1;
    }
    if (status != 0) {
        return config_failed(iunmsg, ierr, list_record(read_failure(status)));
    }
    if (count != rad.nfc) {
        return config_failed(iunmsg, ierr, list_record("size not consistent"),
                             list_record("nfc(config file)=", count),
                             list_record("nfc(specified)  =", rad.nfc));
    }

    // Record 2: the areas, each > 0. A record too short for them is a read error rather than a
    // silently zero area.
    status = read_record(iun, rec, why);
    if (status == 0 &&
        !rec.r8(std::span<double>(rad.area.data(), static_cast<std::size_t>(rad.nfc)))) {
        status = 1;
    }
    if (status != 0) {
        return config_failed(iunmsg, ierr, list_record(read_failure(status)));
    }
    for (int n = 1; n <= rad.nfc; ++n) {
        const double a = rad.area(n);
        if (!(a > 0.0 && std::isfinite(a))) {
            return config_failed(iunmsg, ierr, list_record("area(n) = ", a),
                                 list_record("it must be > 0"), list_record("n =", n));
        }
    }

    // The entries, one record each, up to the end of the file.
    int c = 0;
    int smallest = 1;
    int largest = 0;
    for (;;) {
        status = read_record(iun, rec, why);
        if (status < 0) {
            break;
        }
        std::int32_t i = 0;
        std::int32_t j = 0;
        float f = 0.0F;
        if (status != 0 || !rec.i4(i) || !rec.i4(j) || !rec.r4(f)) {
            return config_failed(iunmsg, ierr, list_record("read error happened"));
        }
        ++c;
        const int slot = std::min(c, rad.nfijdm);
        rad.ijfij(1, slot) = i;
        rad.ijfij(2, slot) = j;
        rad.fij(slot) = f;
        smallest = std::min({smallest, i, j});
        largest = std::max({largest, i, j});
        if (!(f >= 0.0F && f <= 1.0F)) {
            return config_failed(iunmsg, ierr, list_record("fij = ", f),
                                 list_record("it must be >=0 .and. <=1"));
        }
    }
    if (c != rad.nfij) {
        return config_failed(iunmsg, ierr, list_record("size not consistent"),
                             list_record("nfij(config file)=", c),
                             list_record("nfij(specified)  =", rad.nfij));
    }
    if (smallest < 1 || largest > rad.nfc) {
        return config_failed(iunmsg, ierr, list_record("face no. is out of range"),
                             list_record("min. & max. face no. =", smallest, largest));
    }
}

void read_facindx(int iun, int iunmsg, RadData& rad, int& ierr) {
    ierr = 0;
    Unit& src = io().at(iun);
    src.rewind();
    const auto fail = [&](const char* head, const auto&... lines) {
        list_write(iunmsg, head);
        (put_line(iunmsg, lines), ...);
        failed(iunmsg, "(read_facindx)", ierr);
    };
    int c = 0;
    for (;;) {
        std::array<int, 7> v{};
        {
            ListInput in(src, OnError::report);
            in >> std::span<int>(v);
            in.finish();
            if (in.iostat() < 0) {
                break;
            }
            if (in.iostat() > 0) {
                // The exact place of the fault, beside the run log's report.
                write_text(unit_stderr, in.message());
                return fail("### error : face index file", list_record("read error happened"));
            }
        }
        const int slot = std::min(c + 1, rad.nfcdm);
        for (int m = 1; m <= 7; ++m) {
            rad.indfc(m, slot) = v[m - 1];
        }
        const std::string index = list_record("index =", v[0], v[1], v[2], v[3], v[4], v[5]);
        const std::string record = list_record("record no. =", c + 1);
        if (v[0] < 0 || v[1] > rad.nxyz[0] || v[2] < 0 || v[3] > rad.nxyz[1] || v[4] < 0 ||
            v[5] > rad.nxyz[2]) {
            return fail("### error : face index file", index, list_record("it is out of range"),
                        record);
        }
        if (v[0] > v[1] || v[2] > v[3] || v[4] > v[5]) {
            return fail("### error : data error", index, list_record("it is disordered"), record);
        }
        const std::array<int, 6> box{v[0], v[1], v[2], v[3], v[4], v[5]};
        if (!is_face_box(box)) {
            return fail("### error : data error", index, list_record("it is not 2D range"), record);
        }
        ++c;
        if (v[6] != 1 && v[6] != -1) {
            return fail("### error : data error", list_record("face direction =", v[6]),
                        list_record("it must 1 or -1"), record);
        }
    }
    if (c != rad.nfc) {
        fail("### error : face index file", list_record("size not consistent"),
             list_record("nfc(face index file)=", c),
             list_record("nfc(specified)      =", rad.nfc));
    }
}

void storebsrf(int iunmsg, int count, View<const int, 3> range_table,
               std::span<const std::array<int, 3>> list, RadData& rad, int& ierr) {
    ierr = 0;
    const int nbsrfdm = std::max(1, count);
    const auto bytes = static_cast<std::uint64_t>(nbsrfdm) * (3 * 4 + 8);
    const bool allocated = allocate_storage(iunmsg, "radiative wall faces", bytes, [&] {
        rad.ijkbsrf.resize({Extent{1, 3}, Extent{1, nbsrfdm}}, 0);
        rad.tbsrf.resize({Extent{1, nbsrfdm}}, rad.tsrf0);
    });
    if (!allocated) {
        return failed(iunmsg, "(storebsrf)", ierr);
    }
    rad.nbsrf = count;
    rad.nbsrfdm = nbsrfdm;
    for (int d = 1; d <= 3; ++d) {
        for (int s = 1; s <= 2; ++s) {
            for (int m = 1; m <= 3; ++m) {
                rad.ipbsrf(m, s, d) = range_table(m, s, d);
            }
        }
    }
    for (int n = 1; n <= count; ++n) {
        for (int m = 1; m <= 3; ++m) {
            rad.ijkbsrf(m, n) =
                list[static_cast<std::size_t>(n - 1)][static_cast<std::size_t>(m - 1)];
        }
    }
}

std::uint64_t face_map_bytes(const RadData& rad) {
    double entries = 0.0;
    for (int d = 1; d <= 3; ++d) {
        double faces = 2.0;
        for (int e = 1; e <= 3; ++e) {
            const double n = std::max(0, rad.nxyz[static_cast<std::size_t>(e - 1)]);
            faces *= e == d ? n + 1.0 : n;
        }
        entries += faces;
    }
    // Beyond any memory: the caller refuses it before anything is allocated.
    return 4.0 * entries < 1.0e18 ? static_cast<std::uint64_t>(4.0 * entries) : UINT64_MAX;
}

void set_face_map(RadData& rad) {
    for (int d = 1; d <= 3; ++d) {
        std::array<Extent, 4> ext{Extent{1, 0}, Extent{1, 0}, Extent{1, 0}, Extent{1, 2}};
        for (int e = 1; e <= 3; ++e) {
            ext[static_cast<std::size_t>(e - 1)] =
                Extent{e == d ? 0 : 1, rad.nxyz[static_cast<std::size_t>(e - 1)]};
        }
        Array<int, 4>& map = rad.fcmap[static_cast<std::size_t>(d - 1)];
        map.resize(ext, 0);
        for (int n = 1; n <= rad.nfc; ++n) {
            const std::array<int, 6> box = face_box(rad, n);
            if (degenerate_direction(box) != d) {
                continue;
            }
            const int s = rad.indfc(7, n) > 0 ? 2 : 1;
            for_each_grid_face(box, d, [&](int i, int j, int k) { map(i, j, k, s) = n; });
        }
    }
}

void cal_radiosity(int count, std::span<const double> t4, RadData& rad) {
    if (count != rad.nfcdm || t4.size() < static_cast<std::size_t>(rad.nfcdm)) {
        list_write(unit_stdout, "### program error -1- ", "(rad_module_data)", "(cal_radiosity)");
        stop_code(999);
    }
    rad.radh.fill(0.0);
    for (int e = 1; e <= rad.nfij; ++e) {
        rad.radh(rad.ijfij(2, e)) += static_cast<double>(rad.fij(e)) * rad.radj(rad.ijfij(1, e));
    }
    for (int n = 1; n <= rad.nfc; ++n) {
        rad.radh(n) = rad.radh(n) * rad.vfcorr(n);
        rad.radj(n) = (1.0 - rad.epsfc(n)) * rad.radh(n) +
                      rad.epsfc(n) * sigma_sb * rad.area(n) * t4[static_cast<std::size_t>(n - 1)];
    }
}

void rad_store_tbsrf(int count, std::span<const double> temperatures, RadData& rad) {
    if (rad.tbsrf.size() != static_cast<std::size_t>(count)) {
        rad.tbsrf.resize({Extent{1, count}}, 0.0);
    }
    std::copy_n(temperatures.begin(), count, rad.tbsrf.flat().begin());
}

void rad_get_tbsrf(int d, View<double, 4> tw, const RadData& rad) {
    std::fill(tw.flat().begin(), tw.flat().end(), no_surface_temperature);
    for_each_listed_face(rad, d, faces_all, [&](int n, int s) {
        tw(rad.ijkbsrf(1, n), rad.ijkbsrf(2, n), rad.ijkbsrf(3, n), s) = rad.tbsrf(n);
    });
}

void radrsrtio(int mode, int unit, int iunmsg, int nfc_file, int nbsrf_file, RadData& rad,
               int& ierr) {
    ierr = 0;
    if (nfc_file < 1) {
        return;
    }
    const int nbsrf = std::max(0, rad.nbsrf);
    const int nfc = std::max(0, rad.nfc);
    if (mode < 1) {
        RecordOut rec;
        for (int n = 1; n <= nbsrf; ++n) {
            rec.r8(rad.tbsrf(n));
        }
        for (int n = 1; n <= nfc; ++n) {
            rec.r8(rad.radj(n));
        }
        rec.write_to(unit);
        return;
    }
    const auto refuse = [&](const std::string& why) {
        list_write(iunmsg, "### error : restart file");
        list_write(iunmsg, "nfc,nbsrf(restart file)=", nfc_file, nbsrf_file);
        list_write(iunmsg, "nfc,nbsrf(specified)   =", rad.nfc, rad.nbsrf);
        if (!why.empty()) {
            list_write(iunmsg, "unreadable record : radiation (tbsrf,radj)");
            list_write(iunmsg, why);
        }
        failed(iunmsg, "(radrsrtio)", ierr);
    };
    if (nfc_file != rad.nfc || nbsrf_file != rad.nbsrf) {
        return refuse("");
    }
    // The record is taken whole or not at all: a cut or foreign record leaves the surface
    // temperatures and radiosities of the set-up or the earlier dump in place.
    RecordIn rec;
    std::string why;
    if (read_record(unit, rec, why, 8LL * (nbsrf + nfc)) != 0) {
        return refuse(why.empty() ? std::string("damaged record") : why);
    }
    for (int n = 1; n <= nbsrf; ++n) {
        rec.r8(rad.tbsrf(n));
    }
    for (int n = 1; n <= nfc; ++n) {
        rec.r8(rad.radj(n));
    }
}

void rad_out_field(int mode, View<double, 4> field, const RadData& rad) {
    std::fill(field.flat().begin(), field.flat().end(), 0.0);
    if (mode != 1) {
        return;
    }
    for (int d = 1; d <= 3; ++d) {
        for_each_listed_face(rad, d, faces_all, [&](int n, int) {
            field(rad.ijkbsrf(1, n), rad.ijkbsrf(2, n), rad.ijkbsrf(3, n), d) = rad.tbsrf(n);
        });
    }
}

} // namespace ut::rad_module_data
