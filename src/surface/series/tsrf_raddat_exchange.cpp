/*
 * Fills the per-process exchange records, numbers their distinct PgIDs across the whole set, and
 * turns those numbers into offset tables. number_records must run after all add_entry calls and
 * before record_offsets.
 */
#include "surface/series/tsrf_raddat_exchange.hpp"

#include <algorithm>

namespace ut::tsrf_module_raddat {

ExchangeRecord make_record(int capacity, int low, int high) {
    ExchangeRecord rec;
    rec.capacity = std::max(capacity, 1);
    rec.low = low;
    rec.high = high;
    rec.entry_pgid.reserve(static_cast<std::size_t>(rec.capacity));
    return rec;
}

bool add_entry(ExchangeRecord& rec, int pgid, int slot) {
    if (rec.count >= rec.capacity || pgid < rec.low || pgid > rec.high) {
        return false;
    }
    ++rec.count;
    rec.entry_pgid.push_back(pgid);
    rec.entry_slot.push_back(slot);
    // A repeated PgID still adds an entry but stays one map key, so numbering counts it once.
    rec.numbers[pgid] = 1;
    return true;
}

void number_records(RecordSet& set, int& running) {
    for (ExchangeRecord& rec : set) {
        rec.first = running;
        for (auto& [pgid, number] : rec.numbers) {
            // The map runs in increasing PgID order; with running 5 and PgIDs {3, 7}, they get 6
            // and 7, first 5, last 7.
            number = ++running;
        }
        rec.last = running;
    }
}

void record_offsets(const RecordSet& set, int base, Array<int, 1>& ptr) {
    const int nprocs = static_cast<int>(set.size());
    ptr.resize({Extent{0, nprocs}}, 0);
    ptr(0) = base;
    for (int p = 0; p < nprocs; ++p) {
        const ExchangeRecord& rec = set[static_cast<std::size_t>(p)];
        // last - first is the record's count of distinct PgIDs.
        ptr(p + 1) = ptr(p) + (rec.last - rec.first);
    }
}

} // namespace ut::tsrf_module_raddat
