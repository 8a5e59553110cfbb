#include "pressure/k3d_module_amg.hpp"

#include "common/listin.hpp"
#include "common/listout.hpp"
#include "common/units.hpp"

#include <algorithm>

namespace ut::k3d_module_amg {


void k3d_amg_input(int iun, int iunlog, AmgData& amg) {
    Unit& src = io().at(iun);
    // A line without its first value leaves the switch as it stands.
    int iamg_read = amg.iamg ? 1 : 0;
    {
        ListInput in(src, OnError::report);
        in >> iamg_read >> amg.dumpp >> amg.veldmp;
        in.finish();
        if (in.iostat() < 0) {
            // No control line: the switch and the values stay as they are, nothing is echoed.
            return;
        }
        if (in.iostat() > 0) {
            in.stop_with_report();
        }
    }
    if (iamg_read <= 0) {
        amg.iamg = false;
    }
    // std::max with the bound first also turns a value that is not a number into the bound.
    amg.dumpp = std::max(0.0, amg.dumpp);
    amg.veldmp = std::max(1.0e-20, amg.veldmp);
    list_write(iunlog, "iamg,dumpp,veldmp=", iamg_read, amg.dumpp, amg.veldmp);
}

} // namespace ut::k3d_module_amg
