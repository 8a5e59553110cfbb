/*
 * Builds and orders the lists that choose which patch groups and view-factor pairs take part in
 * sunlight transfer from tree crowns. init_suntrn runs once and, when either radiation flag is
 * set, calls make_list. make_list marks groups holding tree patches on any process, lists the
 * pairs leaving them in ltrvf and every group those pairs touch in lgrp, and the arrays are then
 * trimmed. jmk3_suntrn_inverse_index maps a group number back to its place in lgrp.
 * reordr_ltrvf_quick drops pairs that touch a group without area and sorts the rest by falling
 * view factor.
 */
#include "canopy/trees/jmk3_module_suntrn.hpp"
#include "common/listout.hpp"
#include "common/stop.hpp"
#include "surface/data/tsrf_utl.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace ut::jmk3_module_suntrn {

namespace {

void failed(int& ierr, int msgunit, const char* trailer) {
    list_write(msgunit, trailer);
    ierr = 1;
}

// The ltrvf entries kept by the filter: pair index and view factor (single precision, as the
// view-factor data hold it).
struct Kept {
    std::vector<int> pair;
    std::vector<float> key;
};

// Entries of ltrvf whose source and destination groups both have area, in ltrvf order.
Kept filter_entries(const Suntrn& st, const SuntrnInput& in, const Array<int, 1>& pos) {
    Kept kept;
    const auto& rd = in.rd;
    // Groups missing from lgrp have position 0 and count as having no area.
    auto area_of = [&](int g) {
        const int k = pos(g);
        return k > 0 ? st.grp_area(k) : 0.0;
    };
    for (int j = 1; j <= st.nltrvf; ++j) {
        const int m = st.ltrvf(j);
        if (std::min(area_of(rd.vf_pair(1, m)), area_of(rd.vf_pair(2, m))) > 0.0) {
            kept.pair.push_back(m);
            kept.key.push_back(rd.vf_val(m));
        }
    }
    return kept;
}

Array<int, 1> group_positions(const Suntrn& st, const SuntrnInput& in) {
    Array<int, 1> pos({Extent{1, npg_len(in.rd)}});
    jmk3_suntrn_inverse_index(st, pos.view());
    return pos;
}

// Callers pass no more pairs than ltrvf already holds, so no resize is needed; slots past the new
// count are zeroed.
void store_order(Suntrn& st, const std::vector<int>& pairs) {
    st.nltrvf = static_cast<int>(pairs.size());
    st.ltrvf.fill(0);
    for (int j = 1; j <= st.nltrvf; ++j) {
        st.ltrvf(j) = pairs[static_cast<std::size_t>(j - 1)];
    }
}

// Reports the range count and the failing range, 1-based, then stops the program.
[[noreturn]] void partition_failed(int msgunit, std::size_t ranges, int nn, int i1, int i2) {
    list_write(msgunit, "### error : m2,nn,i1,i2=", static_cast<int>(ranges), nn, i1, i2);
    list_write(msgunit, "(jmk3_module_suntrn)(reordr_ltrvf_quick)");
    stop_plain();
}

} // namespace

void init_suntrn(Suntrn& st, const SuntrnInput& in, int& ierr) {
    ierr = 0;
    if (st.lists_made) {
        return;
    }
    // Noted before the work: a set-up that failed is not tried again.
    st.lists_made = true;
    // The transfer is on when LCRADL or LCRADS is 1 or more.
    st.lsuntrn = std::max(in.rd.LCRADL, in.rd.LCRADS) >= 1 ? 1 : 0;
    if (st.lsuntrn != 1) {
        return;
    }
    make_list(st, in, ierr);
    if (ierr != 0) {
        return failed(ierr, in.msgunit, "(jmk3_module_suntrn)(init_suntrn)");
    }
    jmk3_suntrn_shrink_lists(st);
}

void make_list(Suntrn& st, const SuntrnInput& in, int& ierr) {
    ierr = 0;
    constexpr const char* trailer = "(jmk3_module_suntrn)(make_list)";
    const auto& rd = in.rd;
    const int len = npg_len(rd);
    Array<double, 1> grp_mark;
    Array<int, 1> grp_imark;
    if (!allocated([&] {
            grp_mark.resize({Extent{1, len}}, 0.0);
            grp_imark.resize({Extent{1, len}}, 0);
        })) {
        list_write(in.msgunit, "### error : allocation failed");
        return failed(ierr, in.msgunit, trailer);
    }
    const View<double, 2> marks = as_matrix(grp_mark.data(), len, 1);

    // Groups of tree patches, marked wherever one process marks them.
    for (int p = 1; p <= in.patch.npatch; ++p) {
        if (in.jmk_patch2tree(p) > 0) {
            grp_mark(rd.ptch_pg(p)) = 1.0;
        }
    }
    // Combines the marks over the processes, so a group marked by one process is marked on all of
    // them.
    tsrf_comm_reduce2(in.comm, comm_groups, 0, 1, len, marks, ierr);
    if (ierr != 0) {
        return failed(ierr, in.msgunit, trailer);
    }
    for (int g = 1; g <= len; ++g) {
        grp_imark(g) = static_cast<int>(std::lround(grp_mark(g)));
    }

    // Pairs from those groups; their destinations join the marks.
    st.nltrvf = 0;
    // Counted with grp_imark, which still holds only tree-patch groups. A pair joins ltrvf only
    // through its source; the destinations marked below add groups but no pairs.
    for (int m = 1; m <= rd.vf_npair; ++m) {
        if (grp_imark(rd.vf_pair(1, m)) > 0) {
            ++st.nltrvf;
        }
    }
    // At least one slot, so the list can be allocated even when no pair qualifies.
    st.mltrvf = std::max(st.nltrvf, 1);
    st.ltrvf.resize({Extent{1, st.mltrvf}}, 0);
    int j = 0;
    for (int m = 1; m <= rd.vf_npair; ++m) {
        if (grp_imark(rd.vf_pair(1, m)) > 0) {
            st.ltrvf(++j) = m;
            grp_mark(rd.vf_pair(1, m)) = 1.0;
            grp_mark(rd.vf_pair(2, m)) = 1.0;
        }
    }
    tsrf_comm_gsrf2(in.comm, 1, len, marks, ierr);
    if (ierr == 0) {
        tsrf_comm_reduce2(in.comm, comm_groups, 1, 1, len, marks, ierr);
    }
    if (ierr != 0) {
        return failed(ierr, in.msgunit, trailer);
    }

    st.ngrp = 0;
    for (int g = 1; g <= len; ++g) {
        // Capped at 1 so each marked group counts once in ngrp.
        grp_imark(g) = std::min(static_cast<int>(std::lround(grp_mark(g))), 1);
        st.ngrp += grp_imark(g);
    }
    st.mgrp = std::max(st.ngrp, 1);
    st.lgrp.resize({Extent{1, st.mgrp}}, 0);
    int k = 0;
    for (int g = 1; g <= npg_all(rd); ++g) {
        if (grp_imark(g) > 0) {
            st.lgrp(++k) = g;
        }
    }
}

void jmk3_suntrn_shrink_lists(Suntrn& st) {
    // Copies the first length entries into an array of exactly that length, padding with zeros
    // when the list is shorter.
    auto keep = [](Array<int, 1>& list, int length) {
        Array<int, 1> kept({Extent{1, length}}, 0);
        for (int i = 1; i <= std::min(length, static_cast<int>(list.size())); ++i) {
            kept(i) = list(i);
        }
        list = std::move(kept);
    };
    keep(st.ltrvf, st.mltrvf);
    keep(st.lgrp, st.mgrp);
}

// pos must cover every group number in lgrp; any group not listed gets 0.
void jmk3_suntrn_inverse_index(const Suntrn& st, View<int, 1> pos) {
    std::ranges::fill(pos.flat(), 0);
    for (int k = 1; k <= st.ngrp; ++k) {
        pos(st.lgrp(k)) = k;
    }
}

// Sorts the kept pairs by view factor, largest first. Each pass splits every range at once, moving
// data between two buffers instead of recursing.
void reordr_ltrvf_quick(Suntrn& st, const SuntrnInput& in) {
    const Kept kept = filter_entries(st, in, group_positions(st, in));
    const int nn = static_cast<int>(kept.pair.size());
    if (nn == 0) {
        st.nltrvf = 0;
        return;
    }
    // Two slots of (pair, key); each pass reads one and writes the other.
    struct Slot {
        std::vector<int> pair;
        std::vector<float> key;
    };
    std::array<Slot, 2> slot;
    slot[0].pair = kept.pair;
    slot[0].key = kept.key;
    slot[1].pair.assign(static_cast<std::size_t>(nn), 0);
    slot[1].key.assign(static_cast<std::size_t>(nn), 0.0F);
    using Range = std::pair<int, int>; // first and last position, 0-based
    // The ranges always tile 0..nn-1 in order, and every pass copies each range, so the slot just
    // written holds the whole sequence.
    std::vector<Range> level{{0, nn - 1}};
    std::size_t r = 0;
    std::size_t w = 1;
    std::size_t written = 0;
    // Each splitting pass adds at least one range, and there can be at most nn, so nn passes are
    // enough; the extra five are a margin.
    for (int pass = 0; pass < nn + 5; ++pass) {
        std::vector<Range> next;
        const Slot& from = slot[r];
        Slot& to = slot[w];
        for (const auto& [lo, hi] : level) {
            const auto first = from.key.begin() + lo;
            const auto last = from.key.begin() + hi + 1;
            const float gmax = *std::max_element(first, last);
            const float gmin = *std::min_element(first, last);
            // All keys are equal, so the range is final and is copied across unchanged.
            if (!(gmax > gmin)) {
                for (int i = lo; i <= hi; ++i) {
                    to.pair[static_cast<std::size_t>(i)] = from.pair[static_cast<std::size_t>(i)];
                    to.key[static_cast<std::size_t>(i)] = from.key[static_cast<std::size_t>(i)];
                }
                if (static_cast<int>(next.size()) >= nn) {
                    partition_failed(in.msgunit, next.size(), nn, lo + 1, hi + 1);
                }
                next.push_back({lo, hi});
                continue;
            }
            float pivot = (gmax + gmin) * 0.5F;
            // When gmax and gmin are adjacent floats, the midpoint can round to gmax. Using gmin
            // as the pivot still sends the gmax keys to the front and the gmin keys to the back.
            if (!(pivot < gmax)) {
                pivot = gmin;
            }
            int front = lo;
            int back = hi;
            for (int i = lo; i <= hi; ++i) {
                // Keys above the pivot fill from lo upward and the rest from hi downward. Example:
                // keys 3,1,2 give pivot 2, order 3,2,1 and ranges [0,0],[1,2]. The next pass
                // splits [1,2] at 1.5, and the pass after that splits nothing.
                const int dest = from.key[static_cast<std::size_t>(i)] > pivot ? front++ : back--;
                to.pair[static_cast<std::size_t>(dest)] = from.pair[static_cast<std::size_t>(i)];
                to.key[static_cast<std::size_t>(dest)] = from.key[static_cast<std::size_t>(i)];
            }
            // An empty side, or more ranges than entries, means partitioning cannot progress, so
            // the program stops.
            if (front == lo || front > hi || static_cast<int>(next.size()) + 2 > nn) {
                partition_failed(in.msgunit, next.size(), nn, front, back + 2);
            }
            next.push_back({lo, front - 1});
            next.push_back({front, hi});
        }
        written = w;
        // Unsplit ranges are carried over unchanged, so an equal count means no range was split.
        if (next.size() <= level.size()) {
            break; // nothing was split
        }
        level = std::move(next);
        std::swap(r, w);
    }
    store_order(st, slot[written].pair);
}

void jmk3_suntrn_reorder_simple(Suntrn& st, const SuntrnInput& in) {
    Kept kept = filter_entries(st, in, group_positions(st, in));
    const std::size_t n = kept.pair.size();
    if (n == 0) {
        st.nltrvf = 0;
        return;
    }
    // Swaps whenever a later key is larger, leaving the largest remaining key at position v. This
    // gives the same descending order at quadratic cost.
    for (std::size_t v = 0; v + 1 < n; ++v) {
        for (std::size_t w = v + 1; w < n; ++w) {
            if (kept.key[w] > kept.key[v]) {
                std::swap(kept.key[w], kept.key[v]);
                std::swap(kept.pair[w], kept.pair[v]);
            }
        }
    }
    store_order(st, kept.pair);
}

} // namespace ut::jmk3_module_suntrn
