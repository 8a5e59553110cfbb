#include "mist/mst_exchange.hpp"

namespace ut {

void mst_alloc_deposit(BlockExtents blk, MstExchange& ex) {
    if (ex.mst_deposit.size() == 0) {
        ex.mst_deposit.resize(blk.extended_box(), 0.0);
    }
}

} // namespace ut
