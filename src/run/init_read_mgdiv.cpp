#include "run/init_read_mgdiv.hpp"

#include "common/listin.hpp"
#include "common/listout.hpp"
#include "common/units.hpp"

#include <initializer_list>

namespace ut::kkk_module_init {

void init_read_mgdiv(int iun, const LogUnits& log, const ProcessData& pd, bool coarse_start,
                     InitData& init, int& ierr) {
    ierr = 0;
    Unit& cntl = io().at(iun);
    ListInput(cntl) >> init.ndv >> init.ipr2 >> init.jpr2;
    init.source_file = cntl.source_name();
    init.line = cntl.current_line();
    // A value below 2 stands for 1: no coarsening, or a single coarse process in that direction.
    for (int* v : {&init.ndv, &init.ipr2, &init.jpr2}) {
        if (*v < 2) {
            *v = 1;
        }
    }
    list_write(log.iunlog, "ndv,ipr2,jpr2=", init.ndv, init.ipr2, init.jpr2);
    if (!coarse_start) {
        return;
    }
    // The coarse run's blocks tile this grid: their counts multiply, and a product beyond the
    // cell count describes no coarse run (in 32 bits it could even wrap to a divisor of 0).
    const long long x_blocks = static_cast<long long>(init.ndv) * init.ipr2;
    const long long y_blocks = static_cast<long long>(init.ndv) * init.jpr2;
    if (x_blocks <= pd.mxglb && y_blocks <= pd.myglb) {
        return;
    }
    write_where(log.iunmsg, init.source_file, init.line, "ndv,ipr2,jpr2 =", init.ndv, init.ipr2,
                init.jpr2);
    data_error_header(log.iunmsg, "init_read_mgdiv");
    list_write(log.iunmsg, "ndv*ipr2 > mx(=", pd.mxglb, ") or ndv*jpr2 > my(=", pd.myglb, ")");
    list_write(log.iunmsg, "(kkk_module_init)", "(init_read_mgdiv)");
    ierr = 1;
}

} // namespace ut::kkk_module_init
