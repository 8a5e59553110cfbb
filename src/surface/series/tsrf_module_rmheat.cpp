/*
 * Serves the RmHeat room values as a keyed dated series. inputdata takes the namelist keys.
 * read_rmheat learns the keys from the first time block in a counting pass and a storing pass, and
 * builds the pair-to-key map and key ranges. set_rmheat evaluates a time: through RoomBlocks,
 * locate validates the file with check_data and sizes the buffer on first use, reads blocks into
 * strval columns in stored form, and the columns around the time are interpolated into rmh_val.
 * rmheat_reset hands back NSTRDT as read, so the next evaluation starts over.
 */
#include "surface/series/tsrf_module_rmheat.hpp"

#include "bookkeeping/k3d_nml_errmsg0.hpp"
#include "common/listout.hpp"
#include "common/messages.hpp"
#include "common/namelist.hpp"

#include <algorithm>
#include <span>
#include <vector>

namespace ut::tsrf_module_rmheat {

namespace {

using namespace tsrf_dated_series;
using tsrf_module_calendar::Calendar;

const SeriesNames names{"tsrf_module_rmheat", "set_rmheat", "rmheat", "RmHeat", "RmHeat"};

// Items of a line besides the date elements: the key pair and eleven values.
constexpr int other_items = 13;
constexpr double absolute_zero_celsius = -273.15;

void fail(int iunmsg, const char* routine, int& ierr) {
    list_write(iunmsg, "(tsrf_module_rmheat)", routine);
    ierr = 1;
}

struct RoomRecord {
    IntDateRecord date;
    int bldcd = 0;
    int strct = 0;
    std::array<double, nvalue> value{};
};

// Reads the date elements and then the pair; the six values are not read, since key learning needs
// only key and date.
void read_key_items(DataLine& line, const DatedSeries& s, RoomRecord& rec) {
    read_date_items(line, s, rec.date);
    line >> rec.bldcd >> rec.strct;
}

void read_room_record(DataLine& line, const DatedSeries& s, RoomRecord& rec) {
    read_key_items(line, s, rec);
    for (double& v : rec.value) {
        line >> v;
    }
}

// The stored form of value i (1..6).
double stored(int i, double v) {
    // Value 3, the temperature, is kept in kelvin and floored at 0, so 20 deg C becomes 293.15.
    // Value 4, the humidity, is clipped to 0..100, so a checked 100.05 is stored as 100. Other
    // values are kept as read.
    switch (i) {
    case 3:
        return std::max(0.0, v - absolute_zero_celsius);
    case 4:
        return std::max(0.0, std::min(v, 100.0));
    default:
        return v;
    }
}

// Row of value i of key n in the value store.
int store_row(int n, int i) {
    // A key's values occupy consecutive rows: key 3, value 2 is row (3 - 1) * 6 + 2 = 14.
    return (n - 1) * nvalue + i;
}

// Adapts the RmHeat data to locate's buffer filling. set_up validates the whole file and sizes
// strval to nvalue * rmh_nkey rows; read_block stores one time block in a column; copy_column
// duplicates a column; fill_attempts is NCYCL.
class RoomBlocks final : public SeriesBlocks {
public:
    RoomBlocks(Unit& unit, int iunmsg, Calendar& cal, RmHeat& rm)
        : unit_(unit), iunmsg_(iunmsg), cal_(cal), rm_(rm) {}

    bool set_up(int& ierr) override {
        check_data(iunmsg_, unit_.number(), cal_, rm_, ierr);
        if (ierr != 0) {
            return false;
        }
        return set_up_buffers(iunmsg_, nvalue * rm_.rmh_nkey, rm_.series, rm_.strval, ierr);
    }
    long long fill_attempts() const override { return rm_.series.NCYCL; }
    BlockRead read_block(int column, IntDateRecord& date, int& ierr) override;
    void copy_column(int from, int to) override {
        for (int i = 1; i <= rm_.strval.ubound(0); ++i) {
            rm_.strval(i, to) = rm_.strval(i, from);
        }
    }

private:
    Unit& unit_;
    int iunmsg_;
    Calendar& cal_;
    RmHeat& rm_;
};

// Each record's pair is looked up with key_of, and its six values go, converted by stored(), into
// that key's rows of the column.
BlockRead RoomBlocks::read_block(int column, IntDateRecord& date, int& ierr) {
    DatedSeries& s = rm_.series;
    return read_room_block<RoomRecord>(
        iunmsg_, unit_, s, names, rm_.rmh_nkey,
        [&](DataLine& line, RoomRecord& rec) { read_room_record(line, s, rec); },
        [&](const RoomRecord& rec) { return rm_.key_of(rec.bldcd, rec.strct); },
        [&](int key, const RoomRecord& rec) {
            for (int i = 1; i <= nvalue; ++i) {
                rm_.strval(store_row(key, i), column) =
                    stored(i, rec.value[static_cast<std::size_t>(i - 1)]);
            }
        },
        date, ierr);
}

} // namespace

int RmHeat::key_of(int bldcd, int strct) const {
    const auto it = key_number.find({bldcd, strct});
    return it == key_number.end() ? 0 : it->second;
}

void inputdata(int ctl_unit, int iunlog, int iunmsg, bool buildings, RmHeat& rm, int& ierr) {
    ierr = 0;
    DatedSeries& s = rm.series;
    std::array<int, 2> ldate = s.LDATE;
    Namelist nml("TSRF_RMHEAT");
    nml.item("NSTRDT", s.NSTRDT).item("NCYCL", s.NCYCL).item("LDATE", std::span<int>(ldate));
    const int status = read_group(nml, ctl_unit, iunlog);
    if (status < 0) {
        // Set even without the group, so a reset restores the default NSTRDT.
        rm.rmh_nstrdt0 = s.NSTRDT; // no group: the defaults stand
        return;
    }
    k3d_nml_errmsg0(iunmsg, status, "tsrf_rmheat", ierr);
    if (ierr != 0) {
        return fail(iunmsg, "(inputdata)", ierr);
    }
    // The || chain stops at the first failure, so LDATE is stored and checked only when the buffer
    // keys passed.
    if (report_bad_buffer_keys(iunmsg, nml.where(), s) ||
        store_and_check_ldate(iunmsg, nml.where(), ldate, true, s)) {
        return fail(iunmsg, "(inputdata)", ierr);
    }
    // The air-conditioning schedule of the same lines is read with the hour as the only date
    // element: any other layout would give every building a misread schedule.
    if (buildings && (s.LDATE[0] != 4 || s.LDATE[1] != 4)) {
        write_where(iunmsg, nml.where(), "LDATE =", s.LDATE[0], s.LDATE[1]);
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "ldate =", s.LDATE[0], s.LDATE[1]);
        list_write(iunmsg, "it must be = 4 with the building model");
        return fail(iunmsg, "(inputdata)", ierr);
    }
    // Saved only after every check has passed; rmheat_reset gives it back to the series.
    rm.rmh_nstrdt0 = s.NSTRDT;
}

void read_rmheat(int iunmsg, int rmheat_unit, RmHeat& rm, int& ierr) {
    ierr = 0;
    const DatedSeries& s = rm.series;
    Unit& unit = io().at(rmheat_unit);

    // The records that carry the first record's date, counted (store false) or kept.
    auto first_block = [&](int limit, bool store) {
        return read_first_block<RoomRecord>(
            iunmsg, unit, s, "### read error : RmHeat file", limit,
            [&](DataLine& line, RoomRecord& rec) { read_key_items(line, s, rec); },
            [&](int n, const RoomRecord& rec) {
                if (store) {
                    rm.rmh_key(1, n) = rec.bldcd;
                    rm.rmh_key(2, n) = rec.strct;
                } else {
                    // With store false every call overwrites rmh_nkey, which therefore ends as the
                    // last n passed.
                    rm.rmh_nkey = n;
                }
            });
    };

    rm.rmh_nkey = 0;
    // The first pass, with limit 0 and store false, only counts; rmh_key can be sized only after
    // it, and the second pass, limited to rmh_nkey, fills it.
    if (!first_block(0, false)) {
        return fail(iunmsg, "(read_rmheat)", ierr);
    }
    if (rm.rmh_nkey < 1) {
        write_where(iunmsg, unit.name(), 0, "no data line");
        list_write(iunmsg, "### error : lack of RmHeat data");
        return fail(iunmsg, "(read_rmheat)", ierr);
    }
    if (!allocated([&] {
            rm.rmh_key.resize({Extent{1, 2}, Extent{1, rm.rmh_nkey}}, 0);
            rm.rmh_val.resize({Extent{1, nvalue}, Extent{1, rm.rmh_nkey}}, 0.0);
        })) {
        list_write(iunmsg, "### error : allocation failed");
        return fail(iunmsg, "(read_rmheat)", ierr);
    }
    if (!first_block(rm.rmh_nkey, true)) {
        return fail(iunmsg, "(read_rmheat)", ierr);
    }
    rm.key_number.clear();
    auto& r = rm.rmh_keyrange;
    // The ranges start at the first pair and widen over all pairs; e.g. (5, 1) and (3, 2) give
    // BldCD 3..5 and Strct 1..2. A repeated pair maps to its last position in key_number.
    r = {rm.rmh_key(1, 1), rm.rmh_key(1, 1), rm.rmh_key(2, 1), rm.rmh_key(2, 1)};
    for (int n = 1; n <= rm.rmh_nkey; ++n) {
        rm.key_number[{rm.rmh_key(1, n), rm.rmh_key(2, n)}] = n;
        r[0] = std::min(r[0], rm.rmh_key(1, n));
        r[1] = std::max(r[1], rm.rmh_key(1, n));
        r[2] = std::min(r[2], rm.rmh_key(2, n));
        r[3] = std::max(r[3], rm.rmh_key(2, n));
    }
}

void check_data(int iunmsg, int rmheat_unit, Calendar& cal, RmHeat& rm, int& ierr) {
    ierr = 0;
    DatedSeries& s = rm.series;
    Unit& unit = io().at(rmheat_unit);
    // Besides the date elements a line needs 13 items: the pair and eleven values, of which this
    // reader uses six.
    if (!check_item_count(iunmsg, unit, s, other_items, "RmHeat")) {
        return fail(iunmsg, "(check_data)", ierr);
    }
    auto values_ok = [&](const RoomRecord& rec, long record, const DataLine& line) {
        // Indices 2, 3 and 4 are values 3, 4 and 5: temperature, humidity and ventilation, checked
        // as read, before stored() converts them.
        const double rmtmp = rec.value[2];
        const double rmhum = rec.value[3];
        const double vent = rec.value[4];
        auto bad = [&](const char* label, double value, auto&&... rule) {
            write_where(iunmsg, line.file_name(), line.line_number(), label, value);
            list_write(iunmsg, "### error : data error");
            list_write(iunmsg, label, value);
            list_write(iunmsg, rule...);
            list_write(iunmsg, "line no. =", record);
            return false;
        };
        if (rmtmp < absolute_zero_celsius) {
            return bad("rmtmp in RmHeat data =", rmtmp, "it must be >= ", absolute_zero_celsius);
        }
        // Humidity may exceed 100 by up to 0.1 here; stored() later clips it to 100.
        if (rmhum < 0.0 || rmhum > 100.1) {
            return bad("rmhum in RmHeat data =", rmhum, "it must be >= 0 and <= 100");
        }
        if (vent < 0.0) {
            return bad("vent in RmHeat data =", vent, "it must be >= 0");
        }
        return true;
    };
    const bool checked = check_room_blocks<RoomRecord>(
        iunmsg, unit, cal, s, rm.rmh_nkey, false,
        [&](DataLine& line, RoomRecord& rec) { read_room_record(line, s, rec); },
        [&](const RoomRecord& rec) { return rm.key_of(rec.bldcd, rec.strct); },
        [](const RoomRecord& rec) { return rec.bldcd; }, values_ok,
        [&](int k) {
            list_write(iunmsg, "BCD in RmHeat data =", rm.rmh_key(1, k), rm.rmh_key(2, k));
        });
    if (!checked) {
        return fail(iunmsg, "(check_data)", ierr);
    }
}

void set_rmheat(int iunmsg, int rmheat_unit, double time, Calendar& cal, RmHeat& rm, int& ierr) {
    ierr = 0;
    Unit& unit = io().at(rmheat_unit);
    RoomBlocks blocks(unit, iunmsg, cal, rm);
    int k = 0;
    if (!locate(cal, unit, iunmsg, time, names, blocks, rm.series, k, ierr)) {
        return fail(iunmsg, "(set_rmheat)", ierr);
    }
    // bracket_at takes the buffered columns around time from k, and every key's six values are
    // interpolated from them, still in stored form.
    const Bracket br = bracket_at(rm.series, k, time);
    for (int n = 1; n <= rm.rmh_nkey; ++n) {
        for (int i = 1; i <= nvalue; ++i) {
            rm.rmh_val(i, n) = interpolated(rm.strval, store_row(n, i), br);
        }
    }
}

void rmheat_reset(RmHeat& rm) {
    reset_buffer(rm.series, rm.rmh_nstrdt0);
}

} // namespace ut::tsrf_module_rmheat
