#include "turbulence/base/nlk_module_data.hpp"

#include "bookkeeping/k3d_nml_errmsg0.hpp"
#include "common/block_extents.hpp"
#include "common/listout.hpp"
#include "common/namelist.hpp"
#include "common/units.hpp"

#include <new>
#include <stdexcept>

namespace ut::nlk_module_data {

namespace {

constexpr int stress_components = 6;

void trailer(int iunmsg, int& ierr) {
    list_write(iunmsg, "(nlk_module_data)", "(inputdata)");
    ierr = 1;
}

} // namespace

void inputdata(int iun, int iunlog, int iunmsg, BlockExtents blk, NlkData& nlk, int& ierr) {
    try {
        nlk.snlk.resize(blk.extended_box(stress_components), 0.0);
        nlk.fnlk.resize(blk.extended_box(), 1.0);
    } catch (const std::bad_alloc&) {
        return trailer(iunmsg, ierr);
    } catch (const std::length_error&) {
        return trailer(iunmsg, ierr);
    }
    ierr = 0;

    Namelist nml("NONLNRKE");
    nml.item("NLKMDL", nlk.NLKMDL);
    const int status = read_group(nml, iun, iunlog);
    if (status < 0) {
        return; // no group: the model stays off
    }
    k3d_nml_errmsg0(iunmsg, status, "nonlnrke", ierr);
    if (ierr != 0) {
        return trailer(iunmsg, ierr);
    }
    if (nlk.NLKMDL < 0 || nlk.NLKMDL > 2) {
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "nlkmdl = ", nlk.NLKMDL);
        list_write(iunmsg, "it must be >= 0 & <=2");
        return trailer(iunmsg, ierr);
    }
    // Model 2 has no stress of its own: the stress step would hand the velocity gradients to
    // the shear production and the viscous term as if they were a stress, a wrong flow without
    // any sign of it.
    if (nlk.NLKMDL == 2) {
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "nlkmdl = ", nlk.NLKMDL);
        list_write(iunmsg, "model 2 computes no stress : it must be 0 or 1");
        return trailer(iunmsg, ierr);
    }
}

} // namespace ut::nlk_module_data
