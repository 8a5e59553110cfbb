/*
 * Prescribes water-surface temperatures from a keyed, dated WaterTemp series. inputdata reads the
 * TSRF_WTRTMP keys and remembers NSTRDT for resets. read_wtrtmp then learns the keys, which are
 * the PIDs of the first block, and sizes the per-key arrays. set_wtrtmp locates and interpolates
 * the buffered blocks; on first use it validates the file through check_data and allocates the
 * store. tsrf_set_wtrtmp copies each key's temperature into every layer node of its patch. Each
 * step after inputdata does nothing when there are no keys, so a missing or empty file leaves
 * water patches to the energy balance.
 */
#include "surface/series/tsrf_module_wtrtmp.hpp"

#include "bookkeeping/k3d_nml_errmsg0.hpp"
#include "common/listout.hpp"
#include "common/messages.hpp"
#include "common/namelist.hpp"
#include "common/text.hpp"
#include "surface/data/tsrf_module_patch.hpp"

#include <span>

namespace ut::tsrf_module_wtrtmp {

namespace {

using namespace tsrf_dated_series;
using tsrf_module_calendar::Calendar;

// Labels passed to locate for this series' messages.
const SeriesNames names{"tsrf_module_wtrtmp", "set_wtrtmp", "WaterTemp", "WaterTemp", "WaterTemp"};

// Writes the module tag and then the routine tag, and sets ierr = 1.
void fail(int iunmsg, const char* routine, int& ierr) {
    list_write(iunmsg, "(tsrf_module_wtrtmp)", routine);
    ierr = 1;
}

// Predicate in the rules that marks a temperature as invalid; -273.15 itself is refused.
bool below_absolute_zero(double celsius) {
    return celsius <= -273.15;
}

// Passed to KeyedBlocks as the value converter, so strval and wtr_temp hold kelvin.
double kelvin(double celsius) {
    return celsius + 273.15;
}

// The rules keep a pointer to wtr_key and a view of wtr_pid, so they must not outlive wt and must
// be built after read_wtrtmp.
KeyedRules rules_of(const WtrTmp& wt) {
    return {"WaterTemp",
            wt.wtr_nkey,
            &wt.wtr_key,
            wt.wtr_pid.cview(),
            false,
            BlockNumbering::first_record,
            "temp. in WaterTemp data =",
            "it must be > -273.15",
            below_absolute_zero};
}

// The keyed reading comes from KeyedBlocks; only set_up is added here, to validate the file and
// size the store.
class WaterBlocks final : public KeyedBlocks<double> {
public:
    WaterBlocks(Unit& unit, int iunmsg, Calendar& cal, WtrTmp& wt, const KeyedRules& rules)
        : KeyedBlocks<double>(unit, iunmsg, wt.series, names, rules, wt.strval, kelvin),
          unit_(unit), iunmsg_(iunmsg), cal_(cal), wt_(wt) {}

    // The buffers get one row per key, so a store column holds every water patch of one block.
    bool set_up(int& ierr) override {
        check_data(iunmsg_, unit_.number(), cal_, wt_, ierr);
        if (ierr != 0) {
            return false;
        }
        return set_up_buffers(iunmsg_, wt_.wtr_nkey, wt_.series, wt_.strval, ierr);
    }

private:
    Unit& unit_;
    int iunmsg_;
    Calendar& cal_;
    WtrTmp& wt_;
};

} // namespace

// wtr_nstrdt0 is recorded when the group is absent and after all checks pass, so wtrtmp_reset
// restores the value actually in force.
void inputdata(int ctl_unit, int iunlog, int iunmsg, WtrTmp& wt, int& ierr) {
    ierr = 0;
    DatedSeries& s = wt.series;
    std::array<int, 2> ldate = s.LDATE;
    Namelist nml("TSRF_WTRTMP");
    nml.item("NSTRDT", s.NSTRDT)
        .item("NCYCL", s.NCYCL)
        .item("NITEM", wt.NITEM)
        .item("LDATE", std::span<int>(ldate));
    const int status = read_group(nml, ctl_unit, iunlog);
    if (status < 0) {
        wt.wtr_nstrdt0 = s.NSTRDT; // no group: the defaults stand
        return;
    }
    k3d_nml_errmsg0(iunmsg, status, "tsrf_wtrtmp", ierr);
    if (ierr != 0) {
        return fail(iunmsg, "(inputdata)", ierr);
    }
    // The checks run in order: buffer keys, then NITEM, then LDATE; the first failure stops.
    if (report_bad_buffer_keys(iunmsg, nml.where(), s)) {
        return fail(iunmsg, "(inputdata)", ierr);
    }
    if (wt.NITEM <= 0) {
        write_where(iunmsg, nml.where(), "NITEM =", wt.NITEM);
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "nitem =", wt.NITEM);
        list_write(iunmsg, "it must be > 0");
        return fail(iunmsg, "(inputdata)", ierr);
    }
    // The true flag adds the LDATE(1) <= 4 <= LDATE(2) condition described in the header.
    if (store_and_check_ldate(iunmsg, nml.where(), ldate, true, s)) {
        return fail(iunmsg, "(inputdata)", ierr);
    }
    wt.wtr_nstrdt0 = s.NSTRDT;
}

// The keys are cleared first, so a repeat call starts from none.
void read_wtrtmp(int iunmsg, int wtrtmp_unit, WtrTmp& wt, int& ierr) {
    ierr = 0;
    wt.wtr_nkey = 0;
    wt.wtr_key.clear();
    Unit& unit = io().at(wtrtmp_unit);
    // A false result means nothing follows the header, so there is no data and no error.
    if (!skip_header(unit)) {
        return; // an empty file: no WaterTemp data
    }

    // The records of the first block: those that carry the first record's date.
    const DatedSeries& s = wt.series;
    struct KeyRecord {
        IntDateRecord date;
        int bid = 0;
        int pid = 0;
    };
    // Reads the first block twice. With store false, each record overwrites wtr_nkey with its
    // ordinal, so it ends as the block's record count; for example, three records on the first
    // date give 3. With store true, the limit is wtr_nkey and each PID is placed at its ordinal
    // and indexed.
    auto read_keys = [&](int limit, bool store) {
        return read_first_block<KeyRecord>(
            iunmsg, unit, s, "### read error : WaterTemp file", limit,
            [&](DataLine& line, KeyRecord& rec) {
                read_date_items(line, s, rec.date);
                line >> rec.bid >> rec.pid;
            },
            [&](int n, const KeyRecord& rec) {
                if (store) {
                    wt.wtr_pid(n) = rec.pid;
                    wt.wtr_key.insert(rec.pid, n);
                } else {
                    wt.wtr_nkey = n;
                }
            });
    };
    if (!read_keys(0, false)) {
        return fail(iunmsg, "(read_wtrtmp)", ierr);
    }
    // With no keys, every later step returns early.
    if (wt.wtr_nkey < 1) {
        return;
    }
    // Temperatures start at 300 K and keep it until the first set_wtrtmp.
    if (!allocated([&] {
            wt.wtr_pid.resize({Extent{1, wt.wtr_nkey}}, 0);
            wt.wtr_temp.resize({Extent{1, wt.wtr_nkey}}, 300.0);
        })) {
        list_write(iunmsg, "### error : allocation failed");
        return fail(iunmsg, "(read_wtrtmp)", ierr);
    }
    // The second pass needs the arrays sized by the first.
    if (!read_keys(wt.wtr_nkey, true)) {
        return fail(iunmsg, "(read_wtrtmp)", ierr);
    }
}

// Runs only when there are no keys. The file notice is written once, before the first water patch,
// and is not written at all if there is no water patch.
void report_water_without_data(int iunlog, const WtrTmp& wt, const std::string& file,
                               const tsrf_module_patch::PatchTable& patch) {
    if (wt.wtr_nkey > 0) {
        return;
    }
    bool file_named = false;
    for (int m = 1; m <= patch.npatch; ++m) {
        if (patch.type(m) != tsrf_module_patch::type_water) {
            continue;
        }
        if (!file_named) {
            write_where(iunlog, file, 0,
                        "no water temperature (no record after the header): the water patches "
                        "(type 4) follow the energy balance");
            file_named = true;
        }
        write_where(iunlog, patch.file_of(m), patch.line_of(m), "PID", patch.PID(m),
                    "is a water patch without water temperature; it follows the energy balance");
    }
}

// The shared keyed check validates the file against the current keys and NITEM.
void check_data(int iunmsg, int wtrtmp_unit, Calendar& cal, WtrTmp& wt, int& ierr) {
    ierr = 0;
    const KeyedRules rules = rules_of(wt);
    if (!check_keyed_data(iunmsg, io().at(wtrtmp_unit), cal, wt.NITEM, rules, wt.series)) {
        return fail(iunmsg, "(check_data)", ierr);
    }
}

// Each key row is blended between the two bracketing block columns.
void set_wtrtmp(int iunmsg, int wtrtmp_unit, double time, Calendar& cal, WtrTmp& wt, int& ierr) {
    ierr = 0;
    if (wt.wtr_nkey < 1) {
        return;
    }
    Unit& unit = io().at(wtrtmp_unit);
    const KeyedRules rules = rules_of(wt);
    WaterBlocks blocks(unit, iunmsg, cal, wt, rules);
    int k = 0;
    if (!locate(cal, unit, iunmsg, time, names, blocks, wt.series, k, ierr)) {
        return fail(iunmsg, "(set_wtrtmp)", ierr);
    }
    const Bracket br = bracket_at(wt.series, k, time);
    for (int i = 1; i <= wt.wtr_nkey; ++i) {
        wt.wtr_temp(i) = interpolated(wt.strval, i, br);
    }
}

// Restores NSTRDT as read and drops the buffer; wtr_key and wtr_pid are untouched.
void wtrtmp_reset(WtrTmp& wt) {
    reset_buffer(wt.series, wt.wtr_nstrdt0);
}

} // namespace ut::tsrf_module_wtrtmp

namespace ut {

// Every patch whose PID is a key gets its key's temperature in every node 0..mzg. The last patch
// of each mismatch kind is kept, and 0 means none because patches start at 1. Only one message is
// written, and a key on a non-water patch takes precedence.
void tsrf_set_wtrtmp(int iunmsg, int npatch, int mzg, View<const int, 1> pid,
                     View<const int, 1> type, const tsrf_module_wtrtmp::WtrTmp& wt,
                     View<double, 2> tsrf_tlyr, int& ierr) {
    ierr = 0;
    if (wt.wtr_nkey < 1) {
        return;
    }
    int keyed_not_water = 0;
    int water_without_key = 0;
    for (int m = 1; m <= npatch; ++m) {
        const int key = wt.wtr_key.row(pid(m));
        const bool water = type(m) == tsrf_module_patch::type_water;
        if (key > 0) {
            for (int n = 0; n <= mzg; ++n) {
                tsrf_tlyr(m, n) = wt.wtr_temp(key);
            }
            if (!water) {
                keyed_not_water = m;
            }
        } else if (water) {
            water_without_key = m;
        }
    }
    if (keyed_not_water > 0 || water_without_key > 0) {
        list_write(iunmsg, "### error : data error");
        if (keyed_not_water > 0) {
            list_write(iunmsg,
                       "not Water patch has Water Temp. data: patchID=", pid(keyed_not_water));
        } else {
            list_write(iunmsg,
                       "Water patch has no Water Temp. data: patchID=", pid(water_without_key));
        }
        list_write(iunmsg, "(tsrf_set_wtrtmp)");
        ierr = 1;
    }
}

} // namespace ut
