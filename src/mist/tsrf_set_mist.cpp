/*
 * Moves water between the mist and the surface patches: tsrf_set_mist does nothing while the mist
 * is off and otherwise, by mode, runs mist2srf, which spreads the deposit store's release over the
 * non-tree patches of each cell, or srf2mist, which sums the patches' evaporation per cell into
 * the vapour exchange. Both reuse the arrays of mst.patch_work, fitted to the block and cleared on
 * every call.
 */
#include "mist/tsrf_set_mist.hpp"

#include "mist/mst_moist_air.hpp"
#include "common/array.hpp"

namespace ut {

namespace {

template <typename T, std::size_t R>
void sized_zero(Array<T, R>& a, const std::array<Extent, R>& box) {
    fit_extents(a, box);
    a.fill(T{});
}

constexpr int tree_patch = 2;

// The deposit store to the patches.
void mist2srf(BlockExtents blk, double dt, const MstPatchTable& patches, MistData& mst,
              MstPatchWork& work) {
    sized_zero(work.release, blk.extended_box());
    sized_zero(work.area, blk.extended_box());
    mst_deposit_release(blk, dt, mst.data.drop.DELT_ADHES, work.release.view(), mst.exch);
    const auto& cell = patches.ptch_ijk_loc;
    for (int p = 1; p <= patches.npatch; ++p) {
        if (patches.type(p) != tree_patch) {
            // Sums only the non-tree patch areas of each cell, so the cell's release is later
            // shared among those patches alone.
            work.area(cell(1, p), cell(2, p), cell(3, p)) += patches.area(p);
        }
    }
    // Clears both columns, so a tree patch, and any patch that gets no share below, ends with zero
    // release.
    for (double& v : patches.ptch_r8x2.flat()) {
        v = 0.0;
    }
    for (int p = 1; p <= patches.npatch; ++p) {
        const int i = cell(1, p);
        const int j = cell(2, p);
        const int k = cell(3, p);
        if (patches.type(p) != tree_patch && work.area(i, j, k) > 0.0) {
            // Dividing the cell's release by its summed non-tree area gives every such patch of
            // the cell the same flux: 2 kg/s over patches of 3 and 1 m^2 gives 0.5 kg/(m^2 s), so
            // 1.5 and 0.5 kg/s.
            patches.ptch_r8x2(p, 1) = work.release(i, j, k) / work.area(i, j, k);
        }
    }
}

// The patches to the vapour exchange.
void srf2mist(BlockExtents blk, const MstPatchTable& patches, MistData& mst, MstPatchWork& work) {
    sized_zero(work.vapour, blk.extended_box(2));
    const auto& cell = patches.ptch_ijk_loc;
    for (int p = 1; p <= patches.npatch; ++p) {
        if (patches.type(p) == tree_patch) {
            continue;
        }
        const int i = cell(1, p);
        const int j = cell(2, p);
        const int k = cell(3, p);
        const double qs = mst_qsat(patches.ptch_r8x4(1, p), patches.tsrf_tlyr(p, 0));
        const double m = patches.ptch_r8x2(p, 2) * patches.area(p);
        work.vapour(i, j, k, 1) += m;
        work.vapour(i, j, k, 2) += m * qs;
    }
    mst_exch_add(blk, work.vapour.cview(), mst.exch);
}

} // namespace

void tsrf_set_mist(int mode, BlockExtents blk, double dt, const MstPatchTable& patches,
                   MistData& mst) {
    if (!mst.data.mst_on) {
        return;
    }
    if (mode < 1) {
        mist2srf(blk, dt, patches, mst, mst.patch_work);
    } else {
        srf2mist(blk, patches, mst, mst.patch_work);
    }
}

} // namespace ut
