#include "run/init_read_mgdiv.hpp"

#include "common/listin.hpp"
#include "common/listout.hpp"
#include "common/units.hpp"

#include <initializer_list>

namespace ut::kkk_module_init {

void init_read_mgdiv(int iun, int iunlog, InitData& init) {
    ListInput(io().at(iun)) >> init.ndv >> init.ipr2 >> init.jpr2;
    // A value below 2 stands for 1: no coarsening, or a single coarse process in that direction.
    for (int* v : {&init.ndv, &init.ipr2, &init.jpr2}) {
        if (*v < 2) {
            *v = 1;
        }
    }
    list_write(iunlog, "ndv,ipr2,jpr2=", init.ndv, init.ipr2, init.jpr2);
}

} // namespace ut::kkk_module_init
