#include "mist/mst_update.hpp"

namespace ut {

void mst_update(BlockExtents /*blk*/, int /*ns*/, double /*dt*/, View<const double, 2> /*xgrd*/,
                View<const double, 2> /*ygrd*/, View<const double, 2> /*zgrd*/,
                View<const double, 4> /*r*/, View<const double, 3> /*t*/,
                View<const double, 4> /*ys*/, View<const double, 3> /*pr*/,
                View<const double, 3> /*ru*/, View<const double, 3> /*rv*/,
                View<const double, 3> /*rw*/, View<const double, 3> /*amu*/,
                View<const double, 3> /*alam*/, const MstGeometry& /*geo*/, const LogUnits& /*log*/,
                MistData& /*mst*/, int& ierr) {
    ierr = 0;
}

} // namespace ut
