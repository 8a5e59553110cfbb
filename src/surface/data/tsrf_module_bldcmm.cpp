/*
 * Builds, for buildings or trees, the lists that tell each process which of its objects other
 * processes also hold. Every process's distinct owner ids are gathered on rank 0, which finds the
 * ranks holding each id and sends each process one record of the ids it shares. Each process
 * decodes its record into two per-rank lists and renumbers the ids into rows of the building or
 * tree table. It then keeps a copy as the bundle of that kind. The lowest rank holding an id acts
 * as its owner, and reset_bndl later selects which bundle current_lists returns.
 */
#include "surface/data/tsrf_module_bldcmm.hpp"

#include "common/listout.hpp"
#include "common/stop.hpp"
#include "common/units.hpp"
#include "surface/data/tsrf_utl.hpp"

#include <algorithm>
#include <cstdint>
#include <map>

namespace ut::tsrf_module_bldcmm {

namespace {

void fail(int iunmsg, int& ierr) {
    list_write(iunmsg, "(tsrf_module_bldcmm)", "(bldcmm_set_list)");
    ierr = 1;
}

[[noreturn]] void program_error(const char* number, const char* routine) {
    list_write(unit_stdout, std::string("### program error ") + number + " (tsrf_module_bldcmm)",
               routine);
    stop_plain();
}

void check_kind(int kind, const char* routine) {
    if (kind != kind_building && kind != kind_tree) {
        program_error("-1-", routine);
    }
}

// Empty lists over the processes: zero counts, offsets all 0, one zero entry in each list.
void clear_lists(Bundle& lists, int nprocs) {
    // Offsets run 0..nprocs. The one-entry lists keep lst1 and lst2 indexable even when they are
    // empty.
    lists.n_id = 0;
    lists.n_lst1 = 0;
    lists.n_lst2 = 0;
    lists.dsp1.resize({Extent{0, nprocs}}, 0);
    lists.dsp2.resize({Extent{0, nprocs}}, 0);
    lists.lst1.resize({Extent{1, 1}}, 0);
    lists.lst2.resize({Extent{1, 1}}, 0);
}

// The distinct owner ids of the patches of type `kind`, ascending.
std::vector<std::int32_t> local_ids(int kind, const tsrf_module_patch::PatchTable& patch) {
    std::vector<std::int32_t> ids;
    for (int m = 1; m <= patch.npatch; ++m) {
        if (patch.type(m) == kind) {
            ids.push_back(patch.ptch_owner(m));
        }
    }
    // Sorting makes each rank's ids ascend, which fixes the entry order in its record and lists.
    // unique keeps each id once, so a rank appears at most once among an id's holders.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

} // namespace

const Bundle& current_lists(const Bldcmm& b) {
    // current 0 selects the freshly built lists, and kind k selects bndl[k - 1].
    return b.current == 0 ? b.lists : b.bndl[static_cast<std::size_t>(b.current - 1)];
}

void bldcmm_init_bndl(Bldcmm& b) {
    // The table is cleared only on the first call, so a bundle stored for one kind survives a
    // later build for the other kind.
    if (!b.table_made) {
        b.bndl = {};
        b.table_made = true;
    }
}

std::vector<int> bldcmm_make_records(int nprocs, std::span<const int> gathered,
                                     std::span<const int> counts, std::vector<int>& lengths) {
    // The holders of every id, in process order (so the first is the owner).
    std::map<int, std::vector<int>> holders;
    std::vector<std::size_t> start(static_cast<std::size_t>(nprocs) + 1, 0);
    for (int q = 0; q < nprocs; ++q) {
        const auto uq = static_cast<std::size_t>(q);
        // start[q] is the offset of rank q's ids in gathered. A negative count is taken as 0.
        start[uq + 1] = start[uq] + static_cast<std::size_t>(std::max(counts[uq], 0));
        for (std::size_t k = start[uq]; k < start[uq + 1]; ++k) {
            // q ascends, so each holder vector is in rank order and its first entry is the lowest
            // rank holding the id.
            holders[gathered[k]].push_back(q);
        }
    }
    // Record lengths first, then the records one after the other.
    lengths.assign(static_cast<std::size_t>(nprocs), 1);
    for (int q = 0; q < nprocs; ++q) {
        const auto uq = static_cast<std::size_t>(q);
        for (std::size_t k = start[uq]; k < start[uq + 1]; ++k) {
            const std::size_t c = holders[gathered[k]].size();
            if (c >= 2) {
                lengths[uq] += 2 + static_cast<int>(c);
            }
        }
    }
    std::vector<int> records;
    for (int q = 0; q < nprocs; ++q) {
        const auto uq = static_cast<std::size_t>(q);
        const std::size_t head = records.size();
        records.push_back(0);
        for (std::size_t k = start[uq]; k < start[uq + 1]; ++k) {
            const std::vector<int>& h = holders[gathered[k]];
            if (h.size() >= 2) {
                ++records[head];
                records.push_back(gathered[k]);
                records.push_back(static_cast<int>(h.size()));
                records.insert(records.end(), h.begin(), h.end());
            }
        }
        // The record written must match the length computed above, because the lengths are passed
        // with the records to scatter_i4.
        if (static_cast<int>(records.size() - head) != lengths[uq]) {
            program_error("-1-", "(bldcmm_set_list)");
        }
    }
    return records;
}

void bldcmm_decode_record(std::span<const int> record, int myrank, int nprocs, Bundle& lists) {
    clear_lists(lists, nprocs);
    // An empty record or a count below 1 leaves the lists cleared.
    lists.n_id = record.empty() ? 0 : record[0];
    if (lists.n_id < 1) {
        return;
    }
    // Decoded entries: id and its holders.
    struct Shared {
        int id;
        std::span<const int> holders;
    };
    std::vector<Shared> shared;
    std::size_t at = 1;
    for (int e = 0; e < lists.n_id; ++e) {
        // Each entry needs an id and a count, followed by that many holders. An overrun or a
        // leftover word stops the run.
        if (at + 2 > record.size()) {
            program_error("-2-", "(bldcmm_set_list)");
        }
        const int id = record[at];
        const auto c = static_cast<std::size_t>(std::max(record[at + 1], 0));
        if (at + 2 + c > record.size()) {
            program_error("-2-", "(bldcmm_set_list)");
        }
        shared.push_back({id, record.subspan(at + 2, c)});
        at += 2 + c;
    }
    if (at != record.size()) {
        program_error("-2-", "(bldcmm_set_list)");
    }

    // Counts per process, offsets, then the entries in id order within each block.
    std::vector<int> n1(static_cast<std::size_t>(nprocs), 0);
    std::vector<int> n2(static_cast<std::size_t>(nprocs), 0);
    for (const Shared& s : shared) {
        // lst2 groups the ids this rank owns by the other ranks that hold them, and lst1 groups
        // ids held here by their owner. In the example, rank 0 gets dsp2 = 0, 0, 1 with lst2(1) =
        // 7, and rank 1 gets dsp1 = 0, 1, 1 with lst1(1) = 7.
        if (s.holders[0] == myrank) {
            for (std::size_t h = 1; h < s.holders.size(); ++h) {
                ++n2[static_cast<std::size_t>(s.holders[h])];
            }
        } else {
            ++n1[static_cast<std::size_t>(s.holders[0])];
        }
    }
    // Prefix sums: rank d's block in lst1 is dsp1(d)+1..dsp1(d+1), and likewise for lst2.
    for (int d = 0; d < nprocs; ++d) {
        lists.dsp1(d + 1) = lists.dsp1(d) + n1[static_cast<std::size_t>(d)];
        lists.dsp2(d + 1) = lists.dsp2(d) + n2[static_cast<std::size_t>(d)];
    }
    lists.n_lst1 = lists.dsp1(nprocs);
    lists.n_lst2 = lists.dsp2(nprocs);
    lists.lst1.resize({Extent{1, std::max(1, lists.n_lst1)}}, 0);
    lists.lst2.resize({Extent{1, std::max(1, lists.n_lst2)}}, 0);
    std::vector<int> next1(static_cast<std::size_t>(nprocs), 0);
    std::vector<int> next2(static_cast<std::size_t>(nprocs), 0);
    for (const Shared& s : shared) {
        if (s.holders[0] == myrank) {
            for (std::size_t h = 1; h < s.holders.size(); ++h) {
                const int d = s.holders[h];
                // The pre-increment makes positions 1-based within each block. Record order keeps
                // ids ascending inside a block.
                lists.lst2(lists.dsp2(d) + ++next2[static_cast<std::size_t>(d)]) = s.id;
            }
        } else {
            const int d = s.holders[0];
            lists.lst1(lists.dsp1(d) + ++next1[static_cast<std::size_t>(d)]) = s.id;
        }
    }
}

void bldcmm_set_list(int iunmsg, int kind, const tsrf_module_patch::PatchTable& patch,
                     const ObjectTables& tables, const ProcessData& pd,
                     kkk_module_gthrsctr::GatherLists& g, Bldcmm& b, int& ierr) {
    ierr = 0;
    bldcmm_init_bndl(b);
    std::vector<std::int32_t> ids;
    std::vector<int> records;
    std::vector<int> lengths;
    if (!allocated([&] { ids = local_ids(kind, patch); })) {
        list_write(iunmsg, "### error : allocation failed");
        return fail(iunmsg, ierr);
    }

    // After the gather, rank 0 holds every rank's ids in g.ilist and the per-rank counts in
    // g.nsizs.
    kkk_module_gthrsctr::gather_i4(g, pd.myrank, pd.nprocs, static_cast<int>(ids.size()), ids,
                                   ierr);
    if (ierr != 0) {
        list_write(iunmsg, "### error : mpi error");
        return fail(iunmsg, ierr);
    }
    if (pd.myrank == 0) {
        const std::span<const int> gathered(g.ilist.data(), static_cast<std::size_t>(g.ntotal));
        const std::span<const int> counts(g.nsizs.data(), static_cast<std::size_t>(pd.nprocs));
        if (!allocated(
                [&] { records = bldcmm_make_records(pd.nprocs, gathered, counts, lengths); })) {
            list_write(iunmsg, "### error : allocation failed");
            return fail(iunmsg, ierr);
        }
    }
    // Other ranks pass empty lengths and records. Each rank receives its own record in g.ilist,
    // which is read just below.
    kkk_module_gthrsctr::scatter_i4(g, pd.myrank, pd.nprocs, lengths, records, ierr);
    if (ierr != 0) {
        list_write(iunmsg, "### error : allocation failed");
        return fail(iunmsg, ierr);
    }

    const std::span<const int> own(g.ilist.data(), static_cast<std::size_t>(g.ntotal));
    if (!allocated([&] { bldcmm_decode_record(own, pd.myrank, pd.nprocs, b.lists); })) {
        list_write(iunmsg, "### error : allocation failed");
        return fail(iunmsg, ierr);
    }
    // current must be 0 here so that set_bndl copies the lists just built.
    b.current = 0;
    if (b.lists.n_id >= 1) {
        bldcmm_renum_id(iunmsg, kind, tables, b.lists.n_lst1, b.lists.lst1.view(), ierr);
        if (ierr == 0) {
            bldcmm_renum_id(iunmsg, kind, tables, b.lists.n_lst2, b.lists.lst2.view(), ierr);
        }
        if (ierr != 0) {
            return fail(iunmsg, ierr);
        }
    }
    set_bndl(b, kind);
    kkk_module_gthrsctr::free_gthrsctr(g);
}

void set_bndl(Bldcmm& b, int kind) {
    check_kind(kind, "(set_bndl)");
    bldcmm_init_bndl(b);
    // The bundle gets arrays of its own, so that no later build shares its storage.
    b.bndl[static_cast<std::size_t>(kind - 1)] = current_lists(b);
}

void reset_bndl(Bldcmm& b, int kind) {
    check_kind(kind, "(reset_bndl)");
    // This only selects the bundle. current_lists then returns whatever set_bndl last stored for
    // that kind.
    b.current = kind;
}

void bldcmm_renum_id(int iunmsg, int kind, const ObjectTables& tables, int n, View<int, 1> list,
                     int& ierr) {
    ierr = 0;
    // Any other kind leaves the list unchanged with ierr = 0.
    if (kind == kind_building) {
        renum_id_0(iunmsg, tables.nbld, tables.BldID, n, list, ierr);
    } else if (kind == kind_tree) {
        renum_id_0(iunmsg, tables.ntree, tables.TreeID, n, list, ierr);
    }
}

void renum_id_0(int iunmsg, int count, View<const int, 1> id_table, int n, View<int, 1> list,
                int& ierr) {
    ierr = 0;
    IdIndex number; // ids are unique within their table
    if (!allocated([&] {
            for (int k = 1; k <= count; ++k) {
                number.insert(id_table(k), k);
            }
        })) {
        list_write(iunmsg, "### error : allocation failed");
        list_write(iunmsg, "(tsrf_module_bldcmm)", "(renum_id_0)");
        ierr = 1;
        return;
    }
    for (int e = 1; e <= n; ++e) {
        // Each id is replaced by its 1-based position in the table: BldID = 40, 12 turns 12 into
        // 2. An id that is not in the table stops the run.
        const int k = number.row(list(e));
        if (k < 1) {
            list_write(iunmsg, "### program error -1- (tsrf_module_bldcmm)(renum_id_0)");
            stop_plain();
        }
        list(e) = k;
    }
}

} // namespace ut::tsrf_module_bldcmm
