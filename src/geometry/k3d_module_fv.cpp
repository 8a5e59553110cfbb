#include "geometry/k3d_module_fv.hpp"

#include "common/listin.hpp"
#include "common/listout.hpp"
#include "common/units.hpp"

namespace ut::k3d_module_fv {

void fv_input_clim(int iun, int iunlog, FvData& fv) {
    ListInput(io().at(iun)) >> fv.clim >> fv.xlim;
    list_write(iunlog, "clim,xlim=", fv.clim, fv.xlim);
}

} // namespace ut::k3d_module_fv
