/*
 * Reads and checks the RADIATION control group, the view-factor configuration file and the face
 * index file, and sizes the radiation arrays. It also serves the radiosity update, the storage of
 * wall-face surface temperatures, the restart record and an output field. inputdata must come
 * first: it fixes nfc and nfij and their array sizes nfcdm and nfijdm, which read_config and
 * read_facindx fill and check against. storebsrf later takes the wall-face list and its
 * per-direction ranges, and set_face_map builds the grid-face-to-radiation-face map of each
 * direction from the radiation faces. A refused input writes its lines to the message unit, ends
 * with the procedure's trailer and sets ierr = 1.
 */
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
// The deleted overload makes a bare string literal passed as a line a compile error, because it
// wins over the implicit conversion to std::string; every line must therefore be built by
// list_record.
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

// The settings checks in their order; false after reporting the first failure. Each report
// starts with the line that places the value in the control-data file: the group's line, the
// key and the value as given.
bool check_settings(const RadData& rad, int iunmsg, int& ierr) {
    // report writes the group's position with the key and values as given, then the error block,
    // and returns false, so that each check below can end check_settings in one statement.
    const auto report = [&](const std::string& label_and_values, const char* rule,
                            const auto&... given) {
        write_where(iunmsg, rad.group_at, given...);
        input_failed(iunmsg, ierr, label_and_values, list_record(rule));
        return false;
    };
    // Taking the smaller of the two counts refuses either one at zero or below; for example, nfc =
    // 5 with nfij = 0 fails here.
    if (std::min(rad.nfc, rad.nfij) < 1) {
        return report(list_record("nfc,nfij = ", rad.nfc, rad.nfij), "they must be > 0",
                      "NFC,NFIJ =", rad.nfc, rad.nfij);
    }
    if (*std::min_element(rad.nxyz.begin(), rad.nxyz.end()) < 1) {
        return report(list_record("nxyz = ", rad.nxyz[0], rad.nxyz[1], rad.nxyz[2]),
                      "they must be > 0", "NXYZ =", rad.nxyz[0], rad.nxyz[1], rad.nxyz[2]);
    }
    // The smallest of the three cell sizes decides, so every one of them must be positive.
    if (!(std::min({rad.dxyz[0], rad.dxyz[1], rad.dxyz[2]}) > 0.0)) {
        return report(list_record("dxyz = ", rad.dxyz[0], rad.dxyz[1], rad.dxyz[2]),
                      "they must be > 0", "DXYZ =", rad.dxyz[0], rad.dxyz[1], rad.dxyz[2]);
    }
    // The negated form also refuses a NaN emissivity, which fails both comparisons; the same holds
    // for the two checks that follow.
    if (!(rad.epsw > 0.0 && rad.epsw <= 1.0)) {
        return report(list_record("epsw = ", rad.epsw), "it must be > 0 and <= 1",
                      "EPSW =", rad.epsw);
    }
    if (!(rad.tsrf0 > 0.0)) {
        return report(list_record("tsrf0 = ", rad.tsrf0), "it must be > 0", "TSRF0 =", rad.tsrf0);
    }
    if (!(rad.epsrdo > 0.0)) {
        return report(list_record("epsrdo = ", rad.epsrdo), "it must be > 0",
                      "EPSRDO =", rad.epsrdo);
    }
    if (rad.loprdo < 1) {
        return report(list_record("loprdo =", rad.loprdo), "it must be > 0",
                      "LOPRDO =", rad.loprdo);
    }
    if (rad.icalrad < 1) {
        return report(list_record("icalrad =", rad.icalrad), "it must be > 0",
                      "ICALRAD =", rad.icalrad);
    }
    // The EPSBD item holds only 7 x max_epsbd values. A zero or negative nepsbd passes this check,
    // and set_boxes then has no boxes to check.
    if (rad.nepsbd > max_epsbd) {
        write_where(iunmsg, rad.group_at, "NEPSBD =", rad.nepsbd);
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
            // Each of the six bounds is rounded by nearest_int, so 2.6 becomes 3 and 2.5 becomes
            // 3.
            rad.iepsbd(m, n) = nearest_int(rad.epsbd(m, n));
            box[m - 1] = rad.iepsbd(m, n);
        }
        // The seventh entry is kept unrounded and must lie in 0..1, as the check below requires.
        rad.repsbd(n) = rad.epsbd(7, n);
        // Each lower bound must not exceed its upper bound, and the box must lie within nodes
        // 0..nxyz; for example, with nxyz(1) = 10, i bounds 0..10 are accepted. A box left at the
        // -1 preset fails the inside test.
        const bool ordered = box[0] <= box[1] && box[2] <= box[3] && box[4] <= box[5];
        const bool inside = box[0] >= 0 && box[2] >= 0 && box[4] >= 0 && box[1] <= rad.nxyz[0] &&
                            box[3] <= rad.nxyz[1] && box[5] <= rad.nxyz[2];
        const std::string given = "EPSBD(1:7," + std::to_string(n) + ") =";
        // is_face_box is the same test that read_facindx reports as "not 2D range".
        if (!is_face_box(box) || !ordered || !inside) {
            // Both refusals quote the seven values as the group gave them, before rounding.
            write_where(iunmsg, rad.group_at, given, rad.epsbd(1, n), rad.epsbd(2, n),
                        rad.epsbd(3, n), rad.epsbd(4, n), rad.epsbd(5, n), rad.epsbd(6, n),
                        rad.epsbd(7, n));
            input_failed(
                iunmsg, ierr,
                list_record("epsbd(1:6,n) =", box[0], box[1], box[2], box[3], box[4], box[5]),
                list_record("invalid index range"));
            return false;
        }
        if (!(rad.repsbd(n) >= 0.0 && rad.repsbd(n) <= 1.0)) {
            write_where(iunmsg, rad.group_at, given, rad.epsbd(1, n), rad.epsbd(2, n),
                        rad.epsbd(3, n), rad.epsbd(4, n), rad.epsbd(5, n), rad.epsbd(6, n),
                        rad.epsbd(7, n));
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
    // A negative status is the end of the file, and any other nonzero status is a damaged record.
    // Callers pass 1 for a record that was read but is too short.
    return status < 0 ? "end of file" : "read error happened";
}

} // namespace

// std::round takes halves away from zero (2.5 gives 3, -2.5 gives -3). The negated comparisons
// send NaN to INT_MIN and clamp anything at or beyond the int limits, so the cast only ever sees a
// value inside int range.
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
    // Preset to -1 so that values the group leaves out fail check_settings or set_boxes; xyz0
    // defaults to the origin.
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
    // The group's position is kept even when there is no group, because later reports in
    // read_config, read_facindx and the allocation quote it.
    rad.group_at = nml.where();
    if (status < 0) {
        return; // no group: the model stays off
    }
    if (status > 0) {
        // The file, the line, the key and the value the read stopped at.
        write_text(iunmsg, " " + nml.message());
    }
    k3d_nml_errmsg0(iunmsg, status, "radiation", ierr);
    if (ierr != 0) {
        return failed(iunmsg, "(inputdata)", ierr);
    }
    // The array sizes are at least 1 even for a count of 0. They are set before the checks, so
    // they exist even when a check refuses.
    rad.nfcdm = std::max(1, rad.nfc);
    rad.nfijdm = std::max(1, rad.nfij);
    if (!check_settings(rad, iunmsg, ierr) || !set_boxes(rad, iunmsg, ierr)) {
        return;
    }

    const auto nfcdm = static_cast<std::uint64_t>(rad.nfcdm);
    const auto nfijdm = static_cast<std::uint64_t>(rad.nfijdm);
    // Per view-factor entry: two 4-byte face numbers and a 4-byte factor, 12 bytes. Per face:
    // seven 4-byte indices plus seven 8-byte numbers, 84 bytes. For example, nfc = 100 and nfij =
    // 1000 ask for 12000 + 8400 = 20400 bytes.
    const std::uint64_t bytes = nfijdm * (2 * 4 + 4) + nfcdm * (7 * 4 + 5 * 8 + 8 + 8);
    const bool allocated = allocate_storage(
        iunmsg, "radiation faces and view factors", bytes,
        [&] {
            const Extent faces{1, rad.nfcdm};
            const Extent entries{1, rad.nfijdm};
            rad.ijfij.resize({Extent{1, 2}, entries}, 1);
            rad.fij.resize({entries}, 0.0F);
            rad.indfc.resize({Extent{1, 7}, faces}, 0);
            rad.area.resize({faces}, 1.0);
            rad.epsfc.resize({faces}, epsfc_preset);
            rad.radj.resize({faces}, 0.0);
            rad.radh.resize({faces}, 0.0);
            // Starting values: areas 1, radiosities 0, and vfcorr 1, which leaves radh unscaled in
            // cal_radiosity.
            rad.vfcorr.resize({faces}, 1.0);
            rad.facindx_line.assign(static_cast<std::size_t>(rad.nfcdm), 0);
            rad.area_in_file.assign(static_cast<std::size_t>(rad.nfcdm), 0.0);
        },
        [&] { write_where(iunmsg, rad.group_at, "NFC,NFIJ =", rad.nfc, rad.nfij); });
    if (!allocated) {
        return failed(iunmsg, "(inputdata)", ierr);
    }
}

void read_config(int iun, int iunmsg, RadData& rad, int& ierr) {
    ierr = 0;
    // Rewinding makes every call start at record 1.
    io().at(iun).rewind();
    rad.config_file = io().at(iun).name();
    RecordIn rec;
    std::string why;
    // The line that places a refusal: the file, the record (from 1) and what is wrong there.
    const auto where = [&](long long record, const auto&... items) {
        list_write(iunmsg, record_where_text(rad.config_file, record) + ": ", items...);
    };
    // What a record that cannot be read is: missing, damaged (what the markers show) or too
    // short for what it must hold.
    const auto unreadable = [&](int status, std::size_t needed) {
        return status < 0   ? std::string("missing, the file ends before it")
               : status > 0 ? why
                            : "record of " + std::to_string(rec.size()) + " bytes, " +
                                  std::to_string(needed) + " needed";
    };
    const std::string group_place = where_text(rad.group_at.file, rad.group_at.line);

    // Record 1: the face count.
    int status = read_record(iun, rec, why);
    std::int32_t count = 0;
    // A record that was read but holds fewer than 4 bytes fails rec.i4 and is reported as a read
    // error (status 1).
    if (status != 0 || !rec.i4(count)) {
        where(1, "face count : ", unreadable(status, 4));
        return config_failed(iunmsg, ierr, list_record(read_failure(status == 0 ? 1 : status)));
    }
    // The count must equal NFC exactly; otherwise no areas are read.
    if (count != rad.nfc) {
        where(1, "face count", count,
              "where RADIATION in " + group_place + " gives NFC =", rad.nfc);
        return config_failed(iunmsg, ierr, list_record("size not consistent"),
                             list_record("nfc(config file)=", count),
                             list_record("nfc(specified)  =", rad.nfc));
    }

    // Record 2: the areas, each > 0. A record too short for them is a read error rather than a
    // silently zero area.
    status = read_record(iun, rec, why);
    // Four bytes are needed per face; for example, nfc = 3 needs 24 bytes.
    const std::size_t area_bytes = 8 * static_cast<std::size_t>(rad.nfc);
    if (status != 0 ||
        !rec.r8(std::span<double>(rad.area.data(), static_cast<std::size_t>(rad.nfc)))) {
        where(2, "areas of the", rad.nfc, "faces : ", unreadable(status, area_bytes));
        return config_failed(iunmsg, ierr, list_record(read_failure(status == 0 ? 1 : status)));
    }
    for (int n = 1; n <= rad.nfc; ++n) {
        const double a = rad.area(n);
        // The negated test refuses 0, negative values, infinities and NaN.
        if (!(a > 0.0 && std::isfinite(a))) {
            where(2, "area of face", n, "=", a);
            return config_failed(iunmsg, ierr, list_record("area(n) = ", a),
                                 list_record("it must be > 0"), list_record("n =", n));
        }
    }
    // Kept as the file holds them: the set-up turns area into m^2, and a report on a face's
    // area quotes the number that the file holds as well.
    rad.area_in_file.assign(rad.area.data(), rad.area.data() + rad.nfc);

    // The entries, one record each, up to the end of the file. The first entry with a face
    // number outside 1..nfc is kept for the report at the end of the file.
    int c = 0;
    // These start values can only move outward: an entry below 1 lowers smallest, and any positive
    // entry raises largest.
    int smallest = 1;
    int largest = 0;
    // 0 means no out-of-range entry has been seen yet; entries start at record 3, so 0 is never a
    // real record.
    long long outside_record = 0;
    std::array<std::int32_t, 2> outside{};
    for (;;) {
        status = read_record(iun, rec, why);
        if (status < 0) {
            break;
        }
        // Entry c + 1 sits in record c + 3, after the count and the areas.
        const long long record = 3LL + c;
        std::int32_t i = 0;
        std::int32_t j = 0;
        float f = 0.0F;
        // Each entry needs 12 bytes: two 4-byte face numbers followed by a 4-byte factor.
        if (status != 0 || !rec.i4(i) || !rec.i4(j) || !rec.r4(f)) {
            where(record, "view-factor entry", c + 1, ": ", unreadable(status, 12));
            return config_failed(iunmsg, ierr, list_record("read error happened"));
        }
        ++c;
        // Entries beyond nfijdm all land in the last slot. A file longer than NFIJ is thus still
        // read and counted to its end, then refused by the count check.
        const int slot = std::min(c, rad.nfijdm);
        rad.ijfij(1, slot) = i;
        rad.ijfij(2, slot) = j;
        rad.fij(slot) = f;
        smallest = std::min({smallest, i, j});
        largest = std::max({largest, i, j});
        // Only the first out-of-range entry is recorded. Its report waits until after the count
        // check, so a count mismatch is reported first.
        if (outside_record == 0 && (std::min(i, j) < 1 || std::max(i, j) > rad.nfc)) {
            outside_record = record;
            outside = {i, j};
        }
        // The negated test also refuses a NaN factor.
        if (!(f >= 0.0F && f <= 1.0F)) {
            where(record, "view-factor entry", c, ": i,j,fij =", i, j, f);
            return config_failed(iunmsg, ierr, list_record("fij = ", f),
                                 list_record("it must be >=0 .and. <=1"));
        }
    }
    if (c != rad.nfij) {
        const std::string given = "where RADIATION in " + group_place + " gives NFIJ =";
        if (c == 0) {
            write_where(iunmsg, rad.config_file, 0, "no view-factor entry after record 2, " + given,
                        rad.nfij);
        } else {
            list_write(iunmsg, where_text(rad.config_file, 0) + ":", c,
                       "view-factor entries in records 3 to", 2 + c, given, rad.nfij);
        }
        return config_failed(iunmsg, ierr, list_record("size not consistent"),
                             list_record("nfij(config file)=", c),
                             list_record("nfij(specified)  =", rad.nfij));
    }
    // outside_record - 2 gives the entry number of the first out-of-range entry; for example,
    // record 7 holds entry 5.
    if (smallest < 1 || largest > rad.nfc) {
        where(outside_record, "view-factor entry", outside_record - 2, ": i,j =", outside[0],
              outside[1], "where the faces are 1 to NFC =", rad.nfc);
        return config_failed(iunmsg, ierr, list_record("face no. is out of range"),
                             list_record("min. & max. face no. =", smallest, largest));
    }
}

void read_facindx(int iun, int iunmsg, RadData& rad, int& ierr) {
    ierr = 0;
    Unit& src = io().at(iun);
    // Rewinding makes a repeated call read from the first record again.
    src.rewind();
    rad.facindx_file = src.name();
    const auto fail = [&](const char* head, const auto&... lines) {
        list_write(iunmsg, head);
        (put_line(iunmsg, lines), ...);
        failed(iunmsg, "(read_facindx)", ierr);
    };
    int c = 0;
    for (;;) {
        std::array<int, 7> v{};
        long line = 0; // where the record starts
        {
            ListInput in(src, OnError::report);
            in >> v[0];
            line = src.current_line();
            in >> std::span<int>(v).subspan(1);
            in.finish();
            // A negative iostat means the file has ended; the count check below then decides.
            if (in.iostat() < 0) {
                break;
            }
            if (in.iostat() > 0) {
                // The exact place of the fault, beside the run log's report.
                write_text(unit_stderr, in.message());
                write_where(iunmsg, rad.facindx_file, in.fail_line(), "record", c + 1,
                            ": i1 i2 j1 j2 k1 k2 dir : ", in.fail_what());
                return fail("### error : face index file", list_record("read error happened"));
            }
        }
        // Records beyond nfcdm overwrite the last slot, so every record is still checked and
        // counted.
        const int slot = std::min(c + 1, rad.nfcdm);
        for (int m = 1; m <= 7; ++m) {
            rad.indfc(m, slot) = v[m - 1];
        }
        if (static_cast<std::size_t>(slot) <= rad.facindx_line.size()) {
            rad.facindx_line[static_cast<std::size_t>(slot - 1)] = line;
        }
        const std::string index = list_record("index =", v[0], v[1], v[2], v[3], v[4], v[5]);
        const std::string record = list_record("record no. =", c + 1);
        // The line that places a refused box: the file, the line, the record and its box.
        const auto where_box = [&](const auto&... more) {
            write_where(iunmsg, rad.facindx_file, line, "record", c + 1,
                        ": i1,i2,j1,j2,k1,k2 =", v[0], v[1], v[2], v[3], v[4], v[5], more...);
        };
        // Lower bounds are tested against node 0 and upper bounds against nxyz; the bounds' order
        // is tested next.
        if (v[0] < 0 || v[1] > rad.nxyz[0] || v[2] < 0 || v[3] > rad.nxyz[1] || v[4] < 0 ||
            v[5] > rad.nxyz[2]) {
            where_box("outside the radiation grid's nodes 0 to NXYZ =", rad.nxyz[0], rad.nxyz[1],
                      rad.nxyz[2]);
            return fail("### error : face index file", index, list_record("it is out of range"),
                        record);
        }
        if (v[0] > v[1] || v[2] > v[3] || v[4] > v[5]) {
            where_box();
            return fail("### error : data error", index, list_record("it is disordered"), record);
        }
        const std::array<int, 6> box{v[0], v[1], v[2], v[3], v[4], v[5]};
        if (!is_face_box(box)) {
            where_box();
            return fail("### error : data error", index, list_record("it is not 2D range"), record);
        }
        // c is counted before the direction check, so that message's record number c is the same
        // record as c + 1 in the earlier messages.
        ++c;
        // The seventh value is the face direction and must be 1 or -1; set_face_map uses its sign
        // to choose side 2 for > 0 and side 1 otherwise.
        if (v[6] != 1 && v[6] != -1) {
            write_where(iunmsg, rad.facindx_file, line, "record", c, ": dir =", v[6]);
            return fail("### error : data error", list_record("face direction =", v[6]),
                        list_record("it must 1 or -1"), record);
        }
    }
    // Too few or too many records are refused only after the whole file has been read.
    if (c != rad.nfc) {
        list_write(iunmsg, where_text(rad.facindx_file, 0) + ":", c,
                   "face records where RADIATION in " +
                       where_text(rad.group_at.file, rad.group_at.line) + " gives NFC =",
                   rad.nfc);
        fail("### error : face index file", list_record("size not consistent"),
             list_record("nfc(face index file)=", c),
             list_record("nfc(specified)      =", rad.nfc));
    }
}

void storebsrf(int iunmsg, int count, View<const int, 3> range_table,
               std::span<const std::array<int, 3>> list, std::string_view regions_file,
               RadData& rad, int& ierr) {
    ierr = 0;
    // At least one slot, so a count of 0 still gets arrays; nbsrf keeps the true count.
    const int nbsrfdm = std::max(1, count);
    // Per wall face: three 4-byte indices and one 8-byte temperature; for example, 500 faces ask
    // for 10000 bytes.
    const auto bytes = static_cast<std::uint64_t>(nbsrfdm) * (3 * 4 + 8);
    const bool allocated = allocate_storage(
        iunmsg, "radiative wall faces", bytes,
        [&] {
            rad.ijkbsrf.resize({Extent{1, 3}, Extent{1, nbsrfdm}}, 0);
            rad.tbsrf.resize({Extent{1, nbsrfdm}}, rad.tsrf0);
        },
        [&] {
            write_where(iunmsg, regions_file, 0, "its regions give", count, "radiative wall faces");
        });
    if (!allocated) {
        return failed(iunmsg, "(storebsrf)", ierr);
    }
    // The counts change only once the storage is in place; a refused allocation leaves the earlier
    // counts.
    rad.nbsrf = count;
    rad.nbsrfdm = nbsrfdm;
    for (int d = 1; d <= 3; ++d) {
        for (int s = 1; s <= 2; ++s) {
            for (int m = 1; m <= 3; ++m) {
                // range_table is copied unchanged: three entries for each side and direction.
                rad.ipbsrf(m, s, d) = range_table(m, s, d);
            }
        }
    }
    for (int n = 1; n <= count; ++n) {
        for (int m = 1; m <= 3; ++m) {
            // Entry n of list becomes column n of ijkbsrf.
            rad.ijkbsrf(m, n) =
                list[static_cast<std::size_t>(n - 1)][static_cast<std::size_t>(m - 1)];
        }
    }
}

std::uint64_t face_map_bytes(const RadData& rad) {
    // The count is kept in double so that the product of three large grid sizes cannot overflow an
    // integer.
    double entries = 0.0;
    for (int d = 1; d <= 3; ++d) {
        // The count starts at 2 for the two sides. Along d there are n + 1 node planes, across it
        // n cells. For example, nxyz = (10, 20, 30) and d = 1 give 2 * 11 * 20 * 30 = 13200
        // entries.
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
        // The loop below replaces all three grid extents: nodes 0..n along d, and cells 1..n in
        // the other two directions.
        std::array<Extent, 4> ext{Extent{1, 0}, Extent{1, 0}, Extent{1, 0}, Extent{1, 2}};
        for (int e = 1; e <= 3; ++e) {
            ext[static_cast<std::size_t>(e - 1)] =
                Extent{e == d ? 0 : 1, rad.nxyz[static_cast<std::size_t>(e - 1)]};
        }
        Array<int, 4>& map = rad.fcmap[static_cast<std::size_t>(d - 1)];
        // Grid faces that no radiation face covers stay 0, and rad_flw2face skips them.
        map.resize(ext, 0);
        for (int n = 1; n <= rad.nfc; ++n) {
            const std::array<int, 6> box = face_box(rad, n);
            // Face n goes into map d only when degenerate_direction of its box gives d.
            if (degenerate_direction(box) != d) {
                continue;
            }
            const int s = rad.indfc(7, n) > 0 ? 2 : 1;
            // A later face covering the same grid face and side overwrites an earlier one.
            for_each_grid_face(box, d, [&](int i, int j, int k) { map(i, j, k, s) = n; });
        }
    }
}

void cal_radiosity(int count, std::span<const double> t4, RadData& rad) {
    // count and the size of t4 must match nfcdm; any mismatch stops the run with code 999.
    if (count != rad.nfcdm || t4.size() < static_cast<std::size_t>(rad.nfcdm)) {
        list_write(unit_stdout, "### program error -1- ", "(rad_module_data)", "(cal_radiosity)");
        stop_code(999);
    }
    rad.radh.fill(0.0);
    // Each entry (i, j, f) adds f times the radiosity of face i to face j. For example, entries
    // (1,2,0.3) and (3,2,0.5) with radj 10 and 20 give radh(2) = 3 + 10 = 13.
    for (int e = 1; e <= rad.nfij; ++e) {
        rad.radh(rad.ijfij(2, e)) += static_cast<double>(rad.fij(e)) * rad.radj(rad.ijfij(1, e));
    }
    // All radh values are summed from the previous radj before any radj changes, so each call is
    // one sweep on old values. radj is the reflected part (1 - e) radh plus the emission e sigma
    // area T^4.
    for (int n = 1; n <= rad.nfc; ++n) {
        rad.radh(n) = rad.radh(n) * rad.vfcorr(n);
        rad.radj(n) = (1.0 - rad.epsfc(n)) * rad.radh(n) +
                      rad.epsfc(n) * sigma_sb * rad.area(n) * t4[static_cast<std::size_t>(n - 1)];
    }
}

void rad_store_tbsrf(int count, std::span<const double> temperatures, RadData& rad) {
    // tbsrf is resized to count only when its size differs; temperatures must then hold at least
    // count values.
    if (rad.tbsrf.size() != static_cast<std::size_t>(count)) {
        rad.tbsrf.resize({Extent{1, count}}, 0.0);
    }
    std::copy_n(temperatures.begin(), count, rad.tbsrf.flat().begin());
}

void rad_get_tbsrf(int d, View<double, 4> tw, const RadData& rad) {
    // Faces that are not listed for direction d keep no_surface_temperature.
    std::fill(tw.flat().begin(), tw.flat().end(), no_surface_temperature);
    for_each_listed_face(rad, d, faces_all, [&](int n, int s) {
        tw(rad.ijkbsrf(1, n), rad.ijkbsrf(2, n), rad.ijkbsrf(3, n), s) = rad.tbsrf(n);
    });
}

void radrsrtio(int mode, int unit, int iunmsg, int nfc_file, int nbsrf_file, RadData& rad,
               int& ierr) {
    ierr = 0;
    // With no radiation faces in the dump, nothing is read or written.
    if (nfc_file < 1) {
        return;
    }
    const int nbsrf = std::max(0, rad.nbsrf);
    const int nfc = std::max(0, rad.nfc);
    // Writing, mode < 1: one record with nbsrf surface temperatures and then nfc radiosities;
    // reading expects them in the same order.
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
    // The dump's counts must match the run's; an empty reason prints only the two count lines.
    if (nfc_file != rad.nfc || nbsrf_file != rad.nbsrf) {
        return refuse("");
    }
    // The record is taken whole or not at all: a cut or foreign record leaves the surface
    // temperatures and radiosities of the set-up or the earlier dump in place.
    RecordIn rec;
    std::string why;
    // The expected length is 8 (nbsrf + nfc) bytes; for example, 100 wall faces and 50 radiation
    // faces give 1200 bytes.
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
    // The field is zeroed for every mode. For mode 1, each listed face of direction d writes
    // component d at its index. Both sides write the same entry, so the side listed later wins.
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
