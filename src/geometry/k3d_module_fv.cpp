#include "geometry/k3d_module_fv.hpp"

#include "bookkeeping/k3d_nml_errmsg0.hpp"
#include "common/block_extents.hpp"
#include "common/listin.hpp"
#include "common/listout.hpp"
#include "common/messages.hpp"
#include "common/namelist.hpp"
#include "common/units.hpp"
#include "parallel/zeros_everywhere.hpp"

#include <new>
#include <stdexcept>
#include <type_traits>

namespace ut::k3d_module_fv {

namespace {

// Runs the allocations of `make`; false when the memory is not there, so that the caller
// reports the failure instead of the program ending without a message.
template <typename Make> bool allocated(Make&& make) {
    try {
        make();
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

} // namespace

void fv_input_clim(int iun, int iunlog, int iunmsg, FvData& fv, int& ierr) {
    ierr = 0;
    Unit& cntl = io().at(iun);
    ListInput(cntl) >> fv.clim >> fv.xlim;
    list_write(iunlog, "clim,xlim=", fv.clim, fv.xlim);
    // Every open fraction is at most 1: a larger limit closes every cell or face, and the run
    // would stop later at its grouping of cells without a word of the cause.
    if (fv.clim > 1.0 || fv.xlim > 1.0) {
        write_where(iunmsg, cntl.source_name(), cntl.current_line(), "clim,xlim =", fv.clim,
                    fv.xlim, ": a limit above 1 closes every cell or face");
        data_error_header(iunmsg, "fv_input_clim");
        list_write(iunmsg, "clim,xlim must be <= 1");
        trail(ierr, iunmsg, "fv_input_clim");
    }
}

void inputdata(int iun, int iunlog, int iunmsg, FvData& fv, int& ierr) {
    ierr = 0;
    Namelist nml("VFRAC");
    nml.item("LVFRAC", fv.lvfrac);
    const int status = read_group(nml, iun, iunlog);
    if (status < 0) {
        return; // no group: the default stands
    }
    k3d_nml_errmsg0(iunmsg, status, "vfrac", ierr);
    if (ierr != 0) {
        list_write(iunmsg, "(k3d_module_fv)   (inputdata)");
        ierr = 1;
    }
}

bool allocate_fields(FvData& fv, BlockExtents blk) {
    if (fv.gmc.size() > 0) {
        return false; // built once per run: a second build would discard the fractions
    }
    const auto cells = blk.extended_box();
    const auto comp = [&](int nc) { return blk.extended_box(nc); };
    return allocated([&] {
        fv.gmc.resize(cells, 1.0);
        fv.gmx.resize(cells, 1.0);
        fv.gmy.resize(cells, 1.0);
        fv.gmz.resize(cells, 1.0);
        fv.adrg.resize(cells, 0.0);
        fv.tdrg.resize(comp(4), 0.0);
        fv.swlr.resize(comp(3), 0.0);
        fv.heat.resize(comp(2), 0.0);
    });
}

bool keep_face_copies(FvData& fv) {
    return allocated([&] {
        fv.gmx0 = fv.gmx;
        fv.gmy0 = fv.gmy;
        fv.gmz0 = fv.gmz;
        fv.igrp.resize({Extent{fv.gmc.lbound(0), fv.gmc.ubound(0)},
                        Extent{fv.gmc.lbound(1), fv.gmc.ubound(1)},
                        Extent{fv.gmc.lbound(2), fv.gmc.ubound(2)}},
                       0);
    });
}

bool keep_input_copies(FvData& fv) {
    return keep_face_copies(fv) && allocated([&] { fv.swlr0 = fv.swlr; });
}

void release_face_copies(FvData& fv) {
    fv.gmx0 = Array<double, 3>();
    fv.gmy0 = Array<double, 3>();
    fv.gmz0 = Array<double, 3>();
}

void release_zero_inputs(FvData& fv, const ProcessData& pd, InputsInUse in_use) {
    const auto release = [&pd](auto& a, bool used) {
        if (!used && zeros_on_every_process(pd, {a.flat()})) {
            a = std::remove_reference_t<decltype(a)>();
        }
    };
    release(fv.adrg, in_use.adrg);
    release(fv.tdrg, in_use.tdrg);
    release(fv.swlr, in_use.swlr);
    release(fv.heat, in_use.heat);
}

bool allocate_unsteady_heat(FvData& fv) {
    if (fv.heat0.size() > 0 || fv.heat1.size() > 0) {
        return false;
    }
    return allocated([&] {
        fv.heat0 = fv.heat;
        fv.heat1.resize({Extent{fv.heat.lbound(0), fv.heat.ubound(0)},
                         Extent{fv.heat.lbound(1), fv.heat.ubound(1)},
                         Extent{fv.heat.lbound(2), fv.heat.ubound(2)},
                         Extent{fv.heat.lbound(3), fv.heat.ubound(3)}},
                        0.0);
    });
}

} // namespace ut::k3d_module_fv
