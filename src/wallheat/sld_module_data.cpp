/*
 * Reads and checks the settings of the solid-conduction model, creates its four fields, takes over
 * the temperatures of a finished step, and writes or reads the solid record of a restart dump.
 * sld_prep_init runs inputdata first, and iniset_solidat only after a clean read with calsld on,
 * because the fields are filled from the checked settings. Every failure path ends in failed,
 * which writes the procedure's name and sets ierr = 1. sld_update_tsld and sld_io_restart work on
 * tsld only, whose interior is what the restart record holds.
 */
#include "wallheat/sld_module_data.hpp"

#include "bookkeeping/k3d_nml_errmsg0.hpp"
#include "common/listout.hpp"
#include "common/namelist.hpp"
#include "common/records.hpp"
#include "common/storage.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

namespace ut::sld_module_data {

namespace {

// Returns void so that callers can end with `return failed(...)`; the two names are written
// together after the message lines of the failure.
void failed(int iunmsg, const char* procedure, int& ierr) {
    list_write(iunmsg, "(sld_module_data)", procedure);
    ierr = 1;
}

} // namespace

void inputdata(int iunin, int iunlog, int iunmsg, SldData& sld, int& ierr) {
    ierr = 0;
    Namelist nml("SOLID");
    nml.item("CALSLD", sld.calsld)
        .item("TMP", sld.tmp)
        .item("RHO", sld.rho)
        .item("CP", sld.cp)
        .item("RMD", sld.rmd);
    const int status = read_group(nml, iunin, iunlog);
    if (status < 0) {
        return; // no group: the model stays off
    }
    // A read that failed with a nonnegative status is turned into a message and ierr by
    // k3d_nml_errmsg0.
    k3d_nml_errmsg0(iunmsg, status, "solid", ierr);
    if (ierr != 0) {
        return failed(iunmsg, "(inputdata)", ierr);
    }
    // The pairs copy the four settings; the first value that fails ends the check, so at most one
    // data error is reported.
    const std::array<std::pair<const char*, double>, 4> values{
        {{"tmp", sld.tmp}, {"rho", sld.rho}, {"cp", sld.cp}, {"rmd", sld.rmd}}};
    for (const auto& [name, value] : values) {
        // not_given is the largest double and the default of SldData, so an exact compare finds a
        // setting the group left out.
        if (value == not_given) {
            list_write(iunmsg, "### error : data error");
            list_write(iunmsg, std::string("lack of ") + name);
            return failed(iunmsg, "(inputdata)", ierr);
        }
        // A value that is not a number fails as well: it would spread into every solid cell.
        if (!(value > 0.0)) {
            list_write(iunmsg, "### error : data error");
            list_write(iunmsg, std::string(name) + " = ", value);
            list_write(iunmsg, "it must be > 0");
            return failed(iunmsg, "(inputdata)", ierr);
        }
    }
}

void iniset_solidat(int iunmsg, BlockExtents blk, SldData& sld, int& ierr) {
    ierr = 0;
    const auto box = blk.extended_box();
    // Four fields of 8-byte reals per extended cell; for example, 1000 extended cells ask for 4 *
    // 8 * 1000 = 32000 bytes.
    const std::uint64_t bytes = 4 * 8 * static_cast<std::uint64_t>(blk.extended_cells());
    const bool allocated = allocate_storage(iunmsg, "solid fields", bytes, [&] {
        sld.tsld.resize(box, sld.tmp);
        sld.rhosld.resize(box, sld.rho);
        sld.cpsld.resize(box, sld.cp);
        sld.rmdsld.resize(box, sld.rmd);
    });
    if (!allocated) {
        return failed(iunmsg, "(iniset_solidat)", ierr);
    }
}

void sld_prep_init(int iunin, BlockExtents blk, const LogUnits& log, SldData& sld, int& ierr) {
    inputdata(iunin, log.iunlog, log.iunmsg, sld, ierr);
    // With the model off, no solid storage is taken at all.
    if (ierr == 0 && sld.calsld) {
        iniset_solidat(log.iunmsg, blk, sld, ierr);
    }
    if (ierr != 0) {
        return trail(ierr, log.iunmsg, "sld_prep_init");
    }
}

void sld_update_tsld(View<const double, 3> temperatures, SldData& sld) {
    // Sizes alone can match with shifted bounds, so each of the three lower and upper bounds is
    // compared too.
    bool same_shape = sld.tsld.size() == temperatures.size();
    for (std::size_t e = 0; e < 3 && same_shape; ++e) {
        same_shape = sld.tsld.lbound(e) == temperatures.lbound(e) &&
                     sld.tsld.ubound(e) == temperatures.ubound(e);
    }
    if (!same_shape) {
        sld.tsld.resize({Extent{temperatures.lbound(0), temperatures.ubound(0)},
                         Extent{temperatures.lbound(1), temperatures.ubound(1)},
                         Extent{temperatures.lbound(2), temperatures.ubound(2)}},
                        0.0);
    }
    // The flat copy needs tsld's shape to equal that of temperatures, which the resize above
    // ensures.
    std::copy(temperatures.flat().begin(), temperatures.flat().end(), sld.tsld.flat().begin());
}

void sld_io_restart(int mode, int unit, int iunmsg, int nx, int ny, int nz, SldData& sld,
                    int& ierr) {
    ierr = 0;
    // Negative counts are clamped so that the loops run zero times and the expected length is 0,
    // not negative.
    nx = std::max(0, nx);
    ny = std::max(0, ny);
    nz = std::max(0, nz);
    if (mode < 1) {
        RecordOut rec;
        for (int k = 1; k <= nz; ++k) {
            for (int j = 1; j <= ny; ++j) {
                for (int i = 1; i <= nx; ++i) {
                    rec.r8(sld.tsld(i, j, k));
                }
            }
        }
        rec.write_to(unit);
        return;
    }
    RecordIn rec;
    std::string why;
    // The length is formed as long long, so 1000 x 1000 x 1000 cells give 8e9 bytes without int
    // overflow.
    if (read_record(unit, rec, why, 8LL * nx * ny * nz) != 0) {
        // Refused whole: the solid temperatures never hold a mix of two dumps.
        list_write(iunmsg, "### error : restart file");
        list_write(iunmsg, "unreadable record : solid (tsld)");
        list_write(iunmsg, why.empty() ? std::string("end of file") : why);
        list_write(iunmsg, "mx,my,mz(specified)   =", nx, ny, nz);
        return failed(iunmsg, "(sld_io_restart)", ierr);
    }
    // The record has already been read at this point, so the unit is positioned past it even with
    // the model off.
    if (!sld.calsld) {
        return; // the model is off: the record is read past
    }
    // Only the interior 1..n is filled; ghost cells keep their values.
    for (int k = 1; k <= nz; ++k) {
        for (int j = 1; j <= ny; ++j) {
            for (int i = 1; i <= nx; ++i) {
                rec.r8(sld.tsld(i, j, k));
            }
        }
    }
}

} // namespace ut::sld_module_data
