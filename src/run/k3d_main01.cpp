#include "run/k3d_main01.hpp"

namespace ut {

void k3d_main01(RunContext& /*ctx*/, int /*mx*/, int /*my*/, int /*mz*/, int /*ngx*/, int /*ngy*/,
                int /*ngz*/, int /*ns*/, const CaseUnits& /*units*/, int& ierr) {
    ierr = 0;
}

} // namespace ut
