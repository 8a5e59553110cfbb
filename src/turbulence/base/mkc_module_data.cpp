/*
 * Reads the MKC model switch and manages the two per-step factor fields fbv and fbt. setfmkc fills
 * both from the model's output, allocfmkc supplies a field of 1.0 when the model is off, and
 * deallocfmkc marks a field absent again. make_field reallocates only when a field's bounds differ
 * from the extended grid, so the present flags, not the storage, carry the per-step state. Calls
 * out of order stop the program with code 999; allocation failures are reported and returned as
 * ierr = 1.
 */
#include "turbulence/base/mkc_module_data.hpp"

#include "bookkeeping/k3d_nml_errmsg0.hpp"
#include "common/block_extents.hpp"
#include "common/listout.hpp"
#include "common/namelist.hpp"
#include "common/stop.hpp"
#include "common/units.hpp"

#include <new>
#include <stdexcept>

namespace ut::mkc_module_data {

namespace {

// Sizes a factor field over the extended grid on its first creation; later creations reuse
// the storage. False when the memory is not there.
bool make_field(Array<double, 3>& f, BlockExtents blk) {
    const auto box = blk.extended_box();
    // All three dimensions must match, so a field sized for a different block is resized; a field
    // never sized (size 0) always is.
    const bool same_box = f.size() > 0 && f.lbound(0) == box[0].lo && f.ubound(0) == box[0].hi &&
                          f.lbound(1) == box[1].lo && f.ubound(1) == box[1].hi &&
                          f.lbound(2) == box[2].lo && f.ubound(2) == box[2].hi;
    if (same_box) {
        return true;
    }
    // Both out-of-memory and an impossible size become a false return, and the caller reports
    // them.
    try {
        f.resize(box);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

void allocation_failed(int iunmsg, const char* routine, int& ierr) {
    list_write(iunmsg, "### error : allocation failed");
    list_write(iunmsg, "(mkc_module_data)", routine);
    ierr = 1;
}

[[noreturn]] void protocol_broken(const char* routine) {
    list_write(unit_stdout, "### program error -1- ", "(mkc_module_data)", routine);
    stop_code(999);
}

} // namespace

void inputdata(int iun, int iunlog, int iunmsg, MkcData& mkc, int& ierr) {
    ierr = 0;
    Namelist nml("MKCMODEL");
    nml.item("MKCMDL", mkc.MKCMDL);
    const int status = read_group(nml, iun, iunlog);
    if (status < 0) {
        return; // no group: the model stays off
    }
    k3d_nml_errmsg0(iunmsg, status, "mkcmodel", ierr);
    if (ierr != 0) {
        list_write(iunmsg, "(mkc_module_data)", "(inputdata)");
        ierr = 1;
    }
}

void setfmkc(int iunmsg, BlockExtents blk, View<const double, 4> f, MkcData& mkc, int& ierr) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    // Both flags are tested because setfmkc creates both fields at once; a flag still set means
    // the previous step's consumer never released that field.
    if (mkc.fbv_present || mkc.fbt_present) {
        list_write(unit_stdout, "### proagram error -1-", "(mkc_module_data)", "(setfmkc)");
        stop_code(999);
    }
    if (!make_field(mkc.fbv, blk) || !make_field(mkc.fbt, blk)) {
        return allocation_failed(iunmsg, "(setfmkc)", ierr);
    }
    ierr = 0;
    mkc.fbv_present = true;
    mkc.fbt_present = true;
    // The loops run from 1 - ng to m + ng in each direction, so the copy covers the whole extended
    // box that make_field sized.
    for (int k = 1 - ngz; k <= mz + ngz; ++k) {
        for (int j = 1 - ngy; j <= my + ngy; ++j) {
            for (int i = 1 - ngx; i <= mx + ngx; ++i) {
                mkc.fbv(i, j, k) = f(i, j, k, 1);
                mkc.fbt(i, j, k) = f(i, j, k, 2);
            }
        }
    }
}

void allocfmkc(int index, int iunmsg, BlockExtents blk, MkcData& mkc, int& ierr) {
    ierr = 0;
    const bool is_fbv = index == index_fbv;
    // Any index other than index_fbv picks fbt, so an unexpected index is treated as fbt.
    bool& present = is_fbv ? mkc.fbv_present : mkc.fbt_present;
    if (present) {
        return;
    }
    if (mkc.MKCMDL >= 1) {
        protocol_broken("(allocfmkc)"); // the model did not produce the field this step
    }
    Array<double, 3>& field = is_fbv ? mkc.fbv : mkc.fbt;
    if (!make_field(field, blk)) {
        return allocation_failed(iunmsg, "(allocfmkc)", ierr);
    }
    // The field is filled on every creation because reused storage still holds the previous step's
    // values.
    field.fill(1.0);
    present = true;
}

void deallocfmkc(int index, MkcData& mkc) {
    bool& present = index == index_fbv ? mkc.fbv_present : mkc.fbt_present;
    if (!present) {
        protocol_broken("(deallocfmkc)");
    }
    // Only the flag is cleared; the storage stays allocated for the next creation to reuse.
    present = false;
}

} // namespace ut::mkc_module_data
