/*
 * Keeps the boundary table of the hourly unsteady mode in step with the simulated time. On the
 * first call check_alldata reads every listed hour and compares its regions with the first hour's.
 * Later calls let kkk_module_unstdy choose the two listed hours around the hour of the cycle and
 * read an hour into the live table only when no snapshot holds it, saving it into a free snapshot.
 * They then blend the two snapshots region by region and rebuild the scalar kinds with
 * reset_kndbnd. The snapshots, the bracket and the file name live in BndcndData, shared by every
 * call of the run.
 */
#include "coupling/kkk_module_bndcnd.hpp"

#include "boundary/k3d_read_bndcnd.hpp"
#include "common/listout.hpp"
#include "common/stop.hpp"
#include "common/units.hpp"

#include <algorithm>
#include <optional>

namespace ut::kkk_module_bndcnd {

namespace {

// Trailers written after an error message, naming the routine the failure passed through.
constexpr const char* set_bndcnd_name = "(kkk_module_bndcnd)(set_bndcnd)";
constexpr const char* check_alldata_name = "(kkk_module_bndcnd)(check_alldata)";

// Kinds of region r of a kind array as one row ip, iv, it, iy, ik.
std::array<int, 5> kinds(const Array<int, 2>& knd, int r) {
    return {knd(1, r), knd(2, r), knd(3, r), knd(4, r), knd(5, r)};
}

// The region's box: the seven entries of column r of indbnd, compared as a whole against the first
// hour's in check_alldata.
std::array<int, 7> box(const Array<int, 2>& ind, int r) {
    std::array<int, 7> b{};
    for (int m = 0; m < 7; ++m) {
        b[m] = ind(m + 1, r);
    }
    return b;
}

// Opens and reads the file of listed hour `hour` into the live table. Returns 0, 1 when the
// file cannot be named or opened (reported, ierr = 1), 2 when the reader failed (its messages
// and "hourly file = " with the file's name written).
int read_hour(int iun, BlockExtents blk, int ns, int hour, const BndcndContext& ctx,
              BoundaryTable& tb, BndcndData& data, int& ierr) {
    [[maybe_unused]] const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    // set_fname reports its own errors and sets ierr, so ierr must be 0 on entry: any nonzero
    // value is taken here as a naming failure.
    set_fname(hour, ctx, data, ierr);
    if (ierr != 0) {
        return 1;
    }
    if (!kkk_module_unstdy::open_hourly_file(ctx.log.iunmsg, iun, data.fname, ierr)) {
        return 1;
    }
    list_write(ctx.log.iunmsg, "%%% open file = " + data.fname);
    io().at(iun).rewind();
    // The reader fills the live table tb itself, so after a successful read tb holds this hour;
    // after a failed one it may hold part of it, which set_bndcnd undoes from its copy.
    k3d_read_bndcnd(iun, blk, ns, ctx.wm, ctx.aklw, ctx.aelw, ctx.lturb, ctx.pd, ctx.log, tb, ierr);
    if (ierr != 0) {
        list_write(ctx.log.iunmsg, "hourly file = " + data.fname);
        return 2;
    }
    return 0;
}

// Value arrays of one region: live = a w + b (1 - w), component by component.
void blend(Array<double, 2>& live, const Array<double, 2>& a, const Array<double, 2>& b, int r,
           double w) {
    // Runs over the live array's whole first dimension, so every component of the region is
    // blended; e.g. with w = 0.25, a = 10 and b = 20 the value becomes 2.5 + 15 = 17.5.
    for (int c = live.lbound(0); c <= live.ubound(0); ++c) {
        live(c, r) = a(c, r) * w + b(c, r) * (1.0 - w);
    }
}

void blend(Array<double, 1>& live, const Array<double, 1>& a, const Array<double, 1>& b, int r,
           double w) {
    live(r) = a(r) * w + b(r) * (1.0 - w);
}

} // namespace

void set_fname(int hour, const BndcndContext& ctx, BndcndData& data, int& ierr) {
    kkk_module_unstdy::hourly_file_name(ctx.log.iunmsg, ctx.unstdy, hour, ctx.bc_file, data.fname,
                                        ierr);
}

void save_bndcnd(int slot, const BoundaryTable& tb, BndcndData& data) {
    // slot is 1-based as in the bracket's islot, so slot 1 is bndslot[0]; whole arrays are
    // assigned, not just regions 1..nbnd.
    BndSnapshot& s = data.bndslot[slot - 1];
    s.kndbnd = tb.kndbnd;
    s.vbnd = tb.vbnd;
    s.tbnd = tb.tbnd;
    s.ysbnd = tb.ysbnd;
    s.xsbnd = tb.xsbnd;
    s.akbnd = tb.akbnd;
    s.rgbnd = tb.rgbnd;
    s.pbnd = tb.pbnd;
    s.hbnd = tb.hbnd;
    s.rbnd = tb.rbnd;
}

void reset_kndbnd(int ngx, int ngy, int ngz, int slot1, int slot2, BoundaryTable& tb,
                  const BndcndData& data) {
    const BndSnapshot& s1 = data.bndslot[slot1 - 1];
    const BndSnapshot& s2 = data.bndslot[slot2 - 1];
    // Starting point is every kind as in bracket end 1; only the scalar kinds of regions whose
    // rows differ are rewritten below, so an ip or iv that differs keeps end 1's value.
    tb.kndbnd = s1.kndbnd;
    for (int r = 1; r <= tb.nbnd; ++r) {
        if (kinds(s1.kndbnd, r) == kinds(s2.kndbnd, r)) {
            continue;
        }
        // A region is a plane in a direction when its low and high index there coincide and the
        // block has ghost layers in that direction; the flow through that plane decides the kind.
        const bool on_x = tb.indbnd(1, r) == tb.indbnd(2, r) && ngx > 0;
        const bool on_y = tb.indbnd(3, r) == tb.indbnd(4, r) && ngy > 0;
        const bool on_z = tb.indbnd(5, r) == tb.indbnd(6, r) && ngz > 0;
        if (int{on_x} + int{on_y} + int{on_z} != 1) {
            list_write(unit_stdout, "### program error -1- (kkk_module_bndcnd)(reset_kndbnd)");
            stop_plain();
        }
        const int dir = on_x ? 1 : (on_y ? 2 : 3);
        for (int m = 3; m <= 5; ++m) {
            const int k1 = tb.kndbnd(m, r);
            const int k2 = s2.kndbnd(m, r);
            if (k1 == k2) {
                continue;
            }
            // Only a 1/2 pair may differ: k1 + k2 = 3 with one of them 1, so pairs such as 1 and 3
            // or 0 and 3 stop the run.
            if ((k1 != 1 && k2 != 1) || k1 + k2 != 3) {
                list_write(unit_stdout, "### program error -2- (kkk_module_bndcnd)(reset_kndbnd)");
                stop_plain();
            }
            // u is the velocity across the plane in the snapshot whose kind was 1, v the blended
            // live one; kind 1 for the same sign, 2 otherwise, v = 0 included. Example: end 1 kind
            // 1 with velocity 2, end 2 kind 2 with -1, w = 0.25: v = 0.5 - 0.75 = -0.25, u = 2,
            // product negative, kind 2.
            const double u = k1 == 1 ? s1.vbnd(dir, r) : s2.vbnd(dir, r);
            const double v = tb.vbnd(dir, r);
            tb.kndbnd(m, r) = v * u > 0.0 ? 1 : 2;
        }
    }
}

void check_alldata(int iun, BlockExtents blk, int ns, const BndcndContext& ctx, BoundaryTable& tb,
                   BndcndData& data, int& ierr) {
    const int iunmsg = ctx.log.iunmsg;
    // Cleared before any check, so the live table starts empty even when CHECK_DATA is off or no
    // hour is listed.
    for (Array<int, 2>* a : {&tb.indbnd, &tb.kndbnd}) {
        a->fill(0);
    }
    for (Array<double, 2>* a : {&tb.vbnd, &tb.ysbnd, &tb.xsbnd, &tb.akbnd}) {
        a->fill(0.0);
    }
    for (Array<double, 1>* a : {&tb.tbnd, &tb.rgbnd, &tb.pbnd, &tb.hbnd, &tb.rbnd}) {
        a->fill(0.0);
    }
    const auto& u = ctx.unstdy;
    if (u.check_data < 1 || u.nhours < 1) {
        return;
    }
    // A row with ip = 2 and iv = 1 and scalar kinds 2 throughout counts as scalar kinds 1.
    const auto adjusted = [](std::array<int, 5> k) {
        // Only this exact row is mapped: (2, 1, 2, 2, 2) against (2, 1, 1, 1, 1) passes, (2, 1, 2,
        // 1, 1) against (2, 1, 1, 1, 1) does not.
        if (k == std::array<int, 5>{2, 1, 2, 2, 2}) {
            k = {2, 1, 1, 1, 1};
        }
        return k;
    };
    const auto inconsistent = [&](const char* what) {
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, what);
    };
    for (int n = 1; n <= u.nhours; ++n) {
        // read_hour treats any nonzero ierr after naming or reading as failure, so it is cleared
        // before each hour.
        ierr = 0;
        // Each hour is read into the live table itself; after the loop tb holds the last listed
        // hour.
        if (read_hour(iun, blk, ns, u.hours(n), ctx, tb, data, ierr) != 0) {
            return kkk_module_unstdy::module_trail(ierr, iunmsg, check_alldata_name);
        }
        // The first hour is its own reference, so it always passes the tests below; regions are
        // compared only up to its nbnd.
        if (n == 1) {
            data.nbnd_ref = tb.nbnd;
            data.bcdom_ref = tb.bcdom;
            data.indbnd_ref = tb.indbnd;
            data.kndbnd_ref = tb.kndbnd;
        }
        if (tb.nbnd != data.nbnd_ref || tb.bcdom != data.bcdom_ref) {
            inconsistent("index of boundary condition data not consistent");
            return kkk_module_unstdy::module_trail(ierr, iunmsg, check_alldata_name);
        }
        for (int j = 1; j <= tb.nbnd; ++j) {
            const auto ref_box = box(data.indbnd_ref, j);
            const auto new_box = box(tb.indbnd, j);
            if (ref_box != new_box) {
                inconsistent("indbnd of boundary condition data not consistent");
                list_write(iunmsg, "sequential no. =", j);
                list_write(iunmsg, std::vector<int>(ref_box.begin(), ref_box.end()));
                list_write(iunmsg, std::vector<int>(new_box.begin(), new_box.end()));
                return kkk_module_unstdy::module_trail(ierr, iunmsg, check_alldata_name);
            }
            const auto ref_knd = kinds(data.kndbnd_ref, j);
            const auto new_knd = kinds(tb.kndbnd, j);
            if (adjusted(ref_knd) != adjusted(new_knd)) {
                inconsistent("kndbnd of boundary condition data not consistent");
                list_write(iunmsg, "sequential no. =", j);
                list_write(iunmsg, std::vector<int>(ref_knd.begin(), ref_knd.end()));
                list_write(iunmsg, std::vector<int>(new_knd.begin(), new_knd.end()));
                return kkk_module_unstdy::module_trail(ierr, iunmsg, check_alldata_name);
            }
        }
    }
}

void set_bndcnd(int iun, BlockExtents blk, int ns, double time, int& ierr, const BndcndContext& ctx,
                BoundaryTable& tb, BndcndData& data) {
    const int iunmsg = ctx.log.iunmsg;
    // Cleared here so that check_alldata and read_hour see 0 on entry.
    ierr = 0;
    const auto& u = ctx.unstdy;
    if (u.nhours < 1) {
        return;
    }
    if (!data.first_call_done) {
        check_alldata(iun, blk, ns, ctx, tb, data, ierr);
        if (ierr != 0) {
            return kkk_module_unstdy::module_trail(ierr, iunmsg, set_bndcnd_name);
        }
        // Set only after a passing check, so a failed check is made again at the next call.
        data.first_call_done = true;
    }

    const double h = kkk_module_unstdy::hour_of_cycle(u, time);
    kkk_module_unstdy::NewBracket nb;
    // True only when h left the current bracket, also after a shift by one cycle; nb then names
    // both ends and the slots that already hold them, 0 for an end to be read.
    if (kkk_module_unstdy::bracket_hour(u, h, data.bracket, nb)) {
        // The live table as the call found it: a load reads an hourly file into it.
        std::optional<BoundaryTable> before;
        for (int e = 0; e < 2; ++e) {
            if (nb.slot[e] != 0) {
                continue;
            }
            if (!before) {
                // Copied once, before the first load, so a failure at end 2 still restores the
                // table as the call found it rather than end 1's new hour.
                before.emplace(tb);
            }
            const int got = read_hour(iun, blk, ns, u.hours(nb.k[e]), ctx, tb, data, ierr);
            if (got != 0) {
                // The live table back as it was, so that no region of a half-read file
                // reaches the boundary kernels.
                tb = *before;
                // The bracket is dropped because a slot may already hold end 1's new hour while
                // the old bracket names it otherwise.
                return kkk_module_unstdy::hourly_load_failed(iunmsg, iun, set_bndcnd_name,
                                                             data.bracket, ierr);
            }
            // The unit is freed after each hour so the next read_hour can open it again.
            io().close(iun);
            // Recorded at once so end 2's load_slot sees end 1's choice: two new ends get slots 1
            // and then 2.
            const int s = kkk_module_unstdy::load_slot(nb, e);
            nb.slot[e] = s;
            save_bndcnd(s, tb, data);
        }
        // Committed only after every needed load succeeded.
        kkk_module_unstdy::commit_bracket(nb, data.bracket);
    }

    // w is 1 at end 1's time and 0 at end 2's; e.g. ends at 6 h and 9 h with h = 7 give w = 2/3.
    const double w =
        kkk_module_unstdy::bracket_weight(data.bracket, h, kkk_module_unstdy::WeightForm::quotient);
    const BndSnapshot& a = data.bndslot[data.bracket.islot[0] - 1];
    const BndSnapshot& b = data.bndslot[data.bracket.islot[1] - 1];
    // Only regions 1..nbnd are blended; entries beyond keep what the live table held.
    for (int r = 1; r <= tb.nbnd; ++r) {
        blend(tb.vbnd, a.vbnd, b.vbnd, r, w);
        blend(tb.tbnd, a.tbnd, b.tbnd, r, w);
        blend(tb.ysbnd, a.ysbnd, b.ysbnd, r, w);
        blend(tb.xsbnd, a.xsbnd, b.xsbnd, r, w);
        blend(tb.akbnd, a.akbnd, b.akbnd, r, w);
        blend(tb.rgbnd, a.rgbnd, b.rgbnd, r, w);
        blend(tb.pbnd, a.pbnd, b.pbnd, r, w);
        blend(tb.hbnd, a.hbnd, b.hbnd, r, w);
        blend(tb.rbnd, a.rbnd, b.rbnd, r, w);
    }
    // Must follow the blending, because reset_kndbnd reads the blended velocities from tb.vbnd.
    reset_kndbnd(blk.ngx, blk.ngy, blk.ngz, data.bracket.islot[0], data.bracket.islot[1], tb, data);
}

} // namespace ut::kkk_module_bndcnd
