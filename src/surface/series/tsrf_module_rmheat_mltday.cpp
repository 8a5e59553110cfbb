/*
 * Serves two room values per key from RmHeat data in one of two modes, chosen by rmm_multiday. In
 * one-day mode the file is a keyed dated series, read through OneDayBlocks and locate, with values
 * kept as read. In multiday mode each selected day file holds one day's course. The first load
 * checks every file and records the largest block count; move_window then loads the days around
 * the time into rmm_day stores through RoomDay. set_rmheat_mltday interpolates within each day,
 * then between the two days. In both modes read_rmheat learns the keys from the first block.
 */
#include "surface/series/tsrf_module_rmheat_mltday.hpp"

#include "bookkeeping/k3d_nml_errmsg0.hpp"
#include "common/listout.hpp"
#include "common/messages.hpp"
#include "common/namelist.hpp"
#include "common/stop.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <vector>

namespace ut::tsrf_module_rmheat_mltday {

namespace {

using namespace tsrf_dated_series;
using tsrf_module_calendar::Calendar;

// Two name sets let messages name the routine that read the block: the one-day buffer or the
// day-file reader.
const SeriesNames oneday_names{"tsrf_module_rmheat", "set_rmheat_oneday", "rmheat", "RmHeat",
                               "RmHeat"};
const SeriesNames mltday_names{"tsrf_module_rmheat", "read_mltday", "rmheat", "RmHeat", "RmHeat"};

// Two values per key here; every store and buffer row count is sized with it.
constexpr int nvalue = 2;

void fail(int iunmsg, const char* routine, int& ierr) {
    list_write(iunmsg, "(tsrf_module_rmheat)", routine);
    ierr = 1;
}

[[noreturn]] void program_error(const char* number, const char* routine) {
    list_write(unit_stdout, std::string("### program error ") + number + " (tsrf_module_rmheat)(" +
                                routine + ")");
    stop_plain();
}

struct Record {
    int key = 0;
    IntDateRecord date;
    double value[nvalue] = {};
};

// In these records the key comes before the date elements.
void read_key_and_date(DataLine& line, const DatedSeries& s, Record& rec) {
    line >> rec.key;
    read_date_items(line, s, rec.date);
}

void read_record(DataLine& line, const DatedSeries& s, Record& rec) {
    read_key_and_date(line, s, rec);
    line >> rec.value[0] >> rec.value[1];
}

// The full date of a block: 1, 1, 1, 0, 0, 0 with the elements of LDATE from the record.
IntDateRecord full_date(const DatedSeries& s, const IntDateRecord& d) {
    // Elements outside LDATE default to year, month and day 1 and zero time; e.g. LDATE (4, 6)
    // with a record 13 30 0 gives 1, 1, 1, 13, 30, 0.
    IntDateRecord f{{1, 1, 1, 0, 0, 0}};
    for (int k = s.LDATE[0]; k <= s.LDATE[1]; ++k) {
        f(k) = d(k);
    }
    return f;
}

// Adapts the one-day series to locate. set_up validates the file and sizes strval to 2 * rmm_nkey
// rows; read_block stores each key's two values unconverted at rows (key - 1) * 2 + 1 and + 2.
class OneDayBlocks final : public SeriesBlocks {
public:
    OneDayBlocks(Unit& unit, int iunmsg, Calendar& cal, RmHeatMltday& rm)
        : unit_(unit), iunmsg_(iunmsg), cal_(cal), rm_(rm) {}

    bool set_up(int& ierr) override {
        check_data(iunmsg_, unit_.number(), cal_, rm_, ierr);
        if (ierr != 0) {
            return false;
        }
        return set_up_buffers(iunmsg_, nvalue * rm_.rmm_nkey, rm_.series, rm_.strval, ierr);
    }
    long long fill_attempts() const override { return rm_.series.NCYCL; }
    BlockRead read_block(int column, IntDateRecord& date, int& ierr) override {
        DatedSeries& s = rm_.series;
        return read_room_block<Record>(
            iunmsg_, unit_, s, oneday_names, rm_.rmm_nkey,
            [&](DataLine& line, Record& rec) { read_record(line, s, rec); },
            [&](const Record& rec) { return rm_.key_of(rec.key); },
            [&](int key, const Record& rec) {
                for (int i = 1; i <= nvalue; ++i) {
                    rm_.strval((key - 1) * nvalue + i, column) = rec.value[i - 1];
                }
            },
            date, ierr);
    }
    void copy_column(int from, int to) override {
        for (int i = 1; i <= rm_.strval.ubound(0); ++i) {
            rm_.strval(i, to) = rm_.strval(i, from);
        }
    }

private:
    Unit& unit_;
    int iunmsg_;
    Calendar& cal_;
    RmHeatMltday& rm_;
};

void set_rmheat_oneday(int iunmsg, int unit_no, double time, Calendar& cal, RmHeatMltday& rm,
                       int& ierr) {
    ierr = 0;
    Unit& unit = io().at(unit_no);
    OneDayBlocks blocks(unit, iunmsg, cal, rm);
    int k = 0;
    // locate validates and fills the buffer on first use and leaves k for bracket_at; each key's
    // two values are then interpolated into rmm_val.
    if (!locate(cal, unit, iunmsg, time, oneday_names, blocks, rm.series, k, ierr)) {
        return fail(iunmsg, "(set_rmheat_oneday)", ierr);
    }
    const Bracket br = bracket_at(rm.series, k, time);
    for (int n = 1; n <= rm.rmm_nkey; ++n) {
        for (int i = 1; i <= nvalue; ++i) {
            rm.rmm_val(i, n) = interpolated(rm.strval, (n - 1) * nvalue + i, br);
        }
    }
}

// The room values of a day file, block after block, 2 per key, and the blocks' dates.
class RoomDay {
public:
    // Collects a day file for read_day_file in local vectors and writes to the store only in
    // finish, so the store is untouched until the whole file has been taken.
    RoomDay(RmHeatMltday& rm, RmHeatMltday::DayStore& store) : rm_(rm), store_(store) {}

    void start_block(int) {}
    void read(DataLine& line, Record& rec) const { read_record(line, rm_.series, rec); }
    const char* first_record(const Record&, int blocks, long) {
        // rmm_maxblk is the most blocks found when the day files were checked; a block beyond it
        // is refused with this message.
        if (blocks >= rm_.rmm_maxblk) {
            return "more blocks than the file was checked with";
        }
        // base_ marks where this block's values begin in values_; the block is appended as nvalue
        // * rmm_nkey zeros, filled by keep.
        base_ = values_.size();
        values_.resize(base_ + static_cast<std::size_t>(nvalue * rm_.rmm_nkey), 0.0F);
        return nullptr;
    }
    bool keep(const Record& rec, const Record& first) {
        const int k = rm_.key_of(rec.key);
        // A record with an unknown key, or with a date other than the block's first record, is not
        // kept.
        if (k == 0 || !same_date(rm_.series, rec.date, first.date)) {
            return false;
        }
        for (int i = 0; i < nvalue; ++i) {
            // values_ runs value fastest, then key, then block; with 3 keys the second value of
            // key 2 in block 2 sits at 6 + 2 + 1 = 9. finish's flat copy relies on val(i, k, j)
            // having this element order.
            values_[base_ + static_cast<std::size_t>((k - 1) * nvalue + i)] =
                static_cast<float>(rec.value[i]);
        }
        return true;
    }
    const char* end_block(const Record& first, int, long) {
        // The block's date is its first record's date, widened to six elements by full_date.
        dates_.push_back(full_date(rm_.series, first.date));
        return nullptr;
    }
    bool finish(int nblk) {
        if (!allocated([&] {
                store_.date.resize({Extent{1, 6}, Extent{1, nblk}}, 0);
                store_.val.resize({Extent{1, nvalue}, Extent{1, rm_.rmm_nkey}, Extent{1, nblk}},
                                  0.0F);
            })) {
            return false;
        }
        for (int j = 1; j <= nblk; ++j) {
            for (int k = 1; k <= 6; ++k) {
                store_.date(k, j) = dates_[static_cast<std::size_t>(j - 1)](k);
            }
        }
        std::copy(values_.begin(), values_.end(), store_.val.flat().begin());
        store_.nblk = nblk;
        return true;
    }

private:
    RmHeatMltday& rm_;
    RmHeatMltday::DayStore& store_;
    std::vector<IntDateRecord> dates_;
    std::vector<float> values_;
    std::size_t base_ = 0;
};

void set_rmheat_mltday(int iunmsg, int iunlog, int unit_no, double time, Calendar& cal,
                       const tsrf_multiday::DayFileOpener& open_day, RmHeatMltday& rm, int& ierr) {
    ierr = 0;
    // A time outside the half-open window of the loaded days triggers a load. A reversed window,
    // as before the first load, fails this test for every time.
    if (time < rm.rmm_window[0] || time >= rm.rmm_window[1]) {
        read_mltday(iunmsg, iunlog, unit_no, time, cal, open_day, rm, ierr);
        if (ierr != 0) {
            return fail(iunmsg, "(set_rmheat_mltday)", ierr);
        }
    }
    std::array<tsrf_multiday::DayBracket, 2> br;
    // rmm_dayidx names, 1-based, the store of the earlier day (side 0) and of the later day (side
    // 1).
    auto store_of = [&](std::size_t side) -> RmHeatMltday::DayStore& {
        return rm.rmm_day[static_cast<std::size_t>(rm.rmm_dayidx[side] - 1)];
    };
    for (std::size_t side = 0; side < 2; ++side) {
        const RmHeatMltday::DayStore& st = store_of(side);
        auto time_of = [&](int j) {
            return std::array<int, 3>{st.date(4, j), st.date(5, j), st.date(6, j)};
        };
        // Within each day, the hour, minute and second of its blocks bracket time, giving j_lo,
        // j_hi and weight w; failing after a load is a program error.
        if (!tsrf_multiday::bracket_in_day(cal, time, st.nblk, time_of, br[side])) {
            program_error("-1-", "set_rmheat_mltday");
        }
    }
    // d weighs the later day against the earlier one across the window; all three weights must be
    // in range, or the run stops.
    const double d = tsrf_multiday::day_weight(cal, time, rm.rmm_window[0], rm.rmm_window[1]);
    if (!tsrf_multiday::weights_in_range({d, br[0].w, br[1].w})) {
        program_error("-2-", "set_rmheat_mltday");
    }
    const RmHeatMltday::DayStore& e = store_of(0);
    const RmHeatMltday::DayStore& l = store_of(1);
    for (int k = 1; k <= rm.rmm_nkey; ++k) {
        for (int i = 1; i <= nvalue; ++i) {
            const double a =
                (1.0 - br[0].w) * e.val(i, k, br[0].j_lo) + br[0].w * e.val(i, k, br[0].j_hi);
            const double b =
                (1.0 - br[1].w) * l.val(i, k, br[1].j_lo) + br[1].w * l.val(i, k, br[1].j_hi);
            // Example: earlier-day blocks 10 and 14 with w = 0.25 give a = 11; with b = 15 and d =
            // 0.5 the result is 13.
            rm.rmm_val(i, k) = a + (b - a) * d;
        }
    }
}

} // namespace

int RmHeatMltday::key_of(int key) const {
    const auto it = key_row.find(key);
    return it == key_row.end() ? 0 : it->second;
}

void inputdata(int ctl_unit, int iunlog, int iunmsg, RmHeatMltday& rm, int& ierr) {
    ierr = 0;
    DatedSeries& s = rm.series;
    // Cleared first, so entries not given in the group stay 0 and count as not selected.
    rm.MONTHS.fill(0);
    rm.DAYS.fill(0);
    std::array<int, 2> ldate = s.LDATE;
    Namelist nml("TSRF_RMHEAT");
    nml.item("NSTRDT", s.NSTRDT)
        .item("NCYCL", s.NCYCL)
        .item("LDATE", std::span<int>(ldate))
        .item("MONTHS", std::span<int>(rm.MONTHS))
        .item("DAYS", std::span<int>(rm.DAYS));
    const int status = read_group(nml, ctl_unit, iunlog);
    if (status < 0) {
        return;
    }
    k3d_nml_errmsg0(iunmsg, status, "tsrf_rmheat", ierr);
    if (ierr != 0) {
        return fail(iunmsg, "(inputdata)", ierr);
    }
    // select_days sets rmm_multiday; through the || chain it runs only if the earlier checks
    // passed.
    if (report_bad_buffer_keys(iunmsg, nml.where(), s) ||
        store_and_check_ldate(iunmsg, nml.where(), ldate, true, s) ||
        tsrf_multiday::select_days(iunmsg, nml.where(), rm.MONTHS, rm.DAYS, rm.rmm_multiday)) {
        return fail(iunmsg, "(inputdata)", ierr);
    }
    // The day files hold the course of a day: their records carry the time of day only.
    if (rm.rmm_multiday == 1 && s.LDATE[0] != 4) {
        write_where(iunmsg, nml.where(), "LDATE =", s.LDATE[0], s.LDATE[1]);
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "ldate(1) =", s.LDATE[0]);
        list_write(iunmsg, "it must be = 4");
        return fail(iunmsg, "(inputdata)", ierr);
    }
}

void read_rmheat(int iunmsg, int unit_no, const tsrf_multiday::DayFileOpener& open_day,
                 RmHeatMltday& rm, int& ierr) {
    ierr = 0;
    if (rm.rmm_multiday == 1) {
        // The first selected day of every selected month in turn: the last one stays open.
        for (int m = 1; m <= 12; ++m) {
            if (rm.MONTHS[static_cast<std::size_t>(m - 1)] != 1) {
                continue;
            }
            // Looks up the first day whose DAYS entry is 1, used for every selected month. The
            // keys are then read from unit_no, so the last file left open supplies them for all
            // days.
            const auto day = std::ranges::find(rm.DAYS, 1);
            std::string name;
            if (!open_day(m, static_cast<int>(day - rm.DAYS.begin()) + 1, name)) {
                return fail(iunmsg, "(read_rmheat)", ierr);
            }
        }
    }
    const DatedSeries& s = rm.series;
    Unit& unit = io().at(unit_no);
    // The records that carry the first record's date, counted (store false) or kept.
    auto first_block = [&](int limit, bool store) {
        return read_first_block<Record>(
            iunmsg, unit, s, "### read error : RmHeat data", limit,
            [&](DataLine& line, Record& rec) { read_key_and_date(line, s, rec); },
            [&](int n, const Record& rec) {
                if (store) {
                    rm.rmm_key(n) = rec.key;
                } else {
                    rm.rmm_nkey = n;
                }
            });
    };
    rm.rmm_nkey = 0;
    if (!first_block(0, false)) {
        return fail(iunmsg, "(read_rmheat)", ierr);
    }
    if (rm.rmm_nkey < 1) {
        write_where(iunmsg, unit.name(), 0, "no data line");
        list_write(iunmsg, "### error : lack of RmHeat data");
        return fail(iunmsg, "(read_rmheat)", ierr);
    }
    if (!allocated([&] {
            rm.rmm_key.resize({Extent{1, rm.rmm_nkey}}, 0);
            rm.rmm_val.resize({Extent{1, nvalue}, Extent{1, rm.rmm_nkey}}, 0.0);
        })) {
        list_write(iunmsg, "### error : allocation failed");
        return fail(iunmsg, "(read_rmheat)", ierr);
    }
    if (!first_block(rm.rmm_nkey, true)) {
        return fail(iunmsg, "(read_rmheat)", ierr);
    }
    rm.key_row.clear();
    rm.rmm_keyrange = {rm.rmm_key(1), rm.rmm_key(1)};
    for (int n = 1; n <= rm.rmm_nkey; ++n) {
        rm.key_row[rm.rmm_key(n)] = n;
        rm.rmm_keyrange[0] = std::min(rm.rmm_keyrange[0], rm.rmm_key(n));
        rm.rmm_keyrange[1] = std::max(rm.rmm_keyrange[1], rm.rmm_key(n));
    }
    // Closed once the keys are learnt; the day files are reached later through open_day when they
    // are checked and loaded.
    if (rm.rmm_multiday == 1) {
        io().close(unit_no);
    }
}

void check_data(int iunmsg, int unit_no, Calendar& cal, RmHeatMltday& rm, int& ierr) {
    ierr = 0;
    DatedSeries& s = rm.series;
    Unit& unit = io().at(unit_no);
    // Besides the date elements a line holds 3 items: the key and the two values.
    if (!check_item_count(iunmsg, unit, s, 3, "RmHeat")) {
        return fail(iunmsg, "(check_data)", ierr);
    }
    // The values are kept as read: no checks of their own.
    const bool checked = check_room_blocks<Record>(
        iunmsg, unit, cal, s, rm.rmm_nkey, true,
        [&](DataLine& line, Record& rec) { read_key_and_date(line, s, rec); },
        [&](const Record& rec) { return rm.key_of(rec.key); },
        [](const Record& rec) { return rec.key; },
        [](const Record&, long, const DataLine&) { return true; },
        [&](int k) { list_write(iunmsg, "BCD in RmHeat data =", rm.rmm_key(k)); });
    if (!checked) {
        return fail(iunmsg, "(check_data)", ierr);
    }
}

void read_mltday(int iunmsg, int iunlog, int unit_no, double time, Calendar& cal,
                 const tsrf_multiday::DayFileOpener& open_day, RmHeatMltday& rm, int& ierr) {
    ierr = 0;
    // inputdata refuses any other LDATE(1) in multiday mode, so reaching here otherwise is a
    // program error.
    if (rm.series.LDATE[0] != 4) {
        program_error("-1-", "read_mltday");
    }
    // A window ending before it starts means no day is loaded yet. Every selected file is then
    // validated, and rmm_maxblk becomes the largest series.nblock among them, the limit RoomDay
    // enforces.
    if (rm.rmm_window[1] < rm.rmm_window[0]) {
        // The first load: every selected day file is checked once.
        const bool checked =
            tsrf_multiday::check_day_files(rm.MONTHS, rm.DAYS, unit_no, open_day, [&] {
                check_data(iunmsg, unit_no, cal, rm, ierr);
                if (ierr != 0) {
                    return false;
                }
                rm.rmm_maxblk = std::max(rm.rmm_maxblk, rm.series.nblock);
                return true;
            });
        if (!checked) {
            return fail(iunmsg, "(read_mltday)", ierr);
        }
    }
    const auto move = tsrf_multiday::move_window(
        cal, time, rm.MONTHS, rm.DAYS, rm.rmm_window, rm.rmm_dayidx,
        [&](int store, const tsrf_multiday::SelectedDay& day) {
            // Each load fills the rmm_day store that move_window names, through a fresh RoomDay,
            // so no values of another day are carried over.
            RoomDay room(rm, rm.rmm_day[static_cast<std::size_t>(store - 1)]);
            return tsrf_multiday::read_day_file<Record>(iunmsg, iunlog, unit_no, day.month, day.day,
                                                        open_day, mltday_names, rm.rmm_nkey, room);
        });
    // no_window stops the run; read_failed returns ierr = 1 with this routine's tag.
    if (move == tsrf_multiday::WindowMove::no_window) {
        program_error("-2-", "read_mltday");
    }
    if (move == tsrf_multiday::WindowMove::read_failed) {
        return fail(iunmsg, "(read_mltday)", ierr);
    }
}

void set_rmheat(int iunmsg, int iunlog, int unit, double time, Calendar& cal,
                const tsrf_multiday::DayFileOpener& open_day, RmHeatMltday& rm, int& ierr) {
    ierr = 0;
    // The chosen routine writes its own tag on failure, and this one adds a line naming
    // set_rmheat.
    if (rm.rmm_multiday == 1) {
        set_rmheat_mltday(iunmsg, iunlog, unit, time, cal, open_day, rm, ierr);
    } else {
        set_rmheat_oneday(iunmsg, unit, time, cal, rm, ierr);
    }
    if (ierr != 0) {
        list_write(iunmsg, "(tsrf_module_rmheat)", "(set_rmheat)");
    }
}

} // namespace ut::tsrf_module_rmheat_mltday
