#include "budget/h18_eachtrm_add.hpp"
#include "budget/h18_out_eachtrm.hpp"

#include <gtest/gtest.h>

namespace {

namespace eachtrm = ut::h18_module_eachtrm;

// Inputs of the entry points on a 3 x 2 x 1 grid (ghost layers in x and y only).
struct StepArrays {
    static constexpr int mx = 3, my = 2, mz = 1, ngx = 2, ngy = 2, ngz = 0, ns = 2;
    ut::Array<double, 3> cell{ut::extended_box(mx, my, mz, ngx, ngy, ngz), 1.0};
    ut::Array<double, 4> six{ut::extended_box(mx, my, mz, ngx, ngy, ngz, 6), 1.0};
    ut::Array<double, 3> work{{ut::Extent{0, mx + 1}, ut::Extent{0, my + 1}, ut::Extent{0, mz + 1}},
                              1.0};
    ut::Array<double, 4> work2{
        {ut::Extent{0, mx + 1}, ut::Extent{0, my + 1}, ut::Extent{0, mz + 1}, ut::Extent{1, 2}},
        1.0};
    ut::Array<double, 2> xgrd{{ut::Extent{-1, mx + 2}, ut::Extent{1, 4}}, 1.0};
    ut::Array<double, 2> ygrd{{ut::Extent{-1, my + 2}, ut::Extent{1, 4}}, 1.0};
    ut::Array<double, 2> zgrd{{ut::Extent{-1, mz + 2}, ut::Extent{1, 4}}, 1.0};
    ut::Array<int, 3> iobs{ut::extended_box(mx, my, mz, ngx, ngy, ngz), 1};
    static constexpr ut::BlockExtents blk{mx, my, mz, ngx, ngy, ngz};
    ut::k3d_module_fv::FvData fv;
    std::array<int, 6> bcdom{};
    ut::k3d_module_slits::SlitsData slits;

    // Every entry point of the transport steps, as a step calls them.
    void call_all_entries(eachtrm::TermBudget& tb) const {
        const auto c = cell.cview();
        const auto s = six.cview();
        const auto w = work.cview();
        const auto w2 = work2.cview();
        for (int d = 1; d <= 3; ++d) {
            eachtrm::h18_eachtrm_add_adv(tb, 3, 1, d, blk, 2, 1, s, s, s);
            eachtrm::h18_eachtrm_add_sdif(tb, d, blk, ns, s, s);
            eachtrm::h18_eachtrm_add_difv(tb, d, blk, s, w, w2, w2, w, w2, w2, w, w2, w2);
        }
        eachtrm::h18_eachtrm_add_vsrc1(tb, blk, xgrd.cview(), ygrd.cview(), zgrd.cview(), s, s);
        for (int n = 2; n <= 5; ++n) {
            eachtrm::h18_eachtrm_add_vsrc2(tb, n, blk, s);
        }
        eachtrm::h18_eachtrm_add_sflx(tb, 1, blk, c);
        eachtrm::h18_eachtrm_add_sflx2(tb, 2, blk, ns, s);
        eachtrm::h18_eachtrm_add_ssrc(tb, 2, blk, c);
        eachtrm::h18_eachtrm_add_ssrc(tb, 1, blk, c);
    }

    int out(eachtrm::TermBudget& tb, int iter, double time, bool lstop) const {
        int ierr = -1;
        ut::h18_out_eachtrm(tb, blk, ns, iter, time, 0.5, lstop, iobs.cview(), xgrd.cview(),
                            ygrd.cview(), zgrd.cview(), {fv, bcdom, slits, 0, 6}, ierr);
        return ierr;
    }
};

void expect_untouched(const eachtrm::TermBudget& tb) {
    const eachtrm::TermBudget fresh;
    EXPECT_FALSE(tb.eachtrm_on);
    EXPECT_EQ(tb.eachtrm_nsmpl, fresh.eachtrm_nsmpl);
    EXPECT_EQ(tb.eachtrm_itlast, fresh.eachtrm_itlast);
    EXPECT_EQ(tb.eachtrm_next, fresh.eachtrm_next);
    EXPECT_EQ(tb.eachtrm_intrvl, fresh.eachtrm_intrvl);
    EXPECT_FALSE(tb.eachtrm_aligned);
    EXPECT_EQ(tb.eachtrm_adv.size(), 0u);
    EXPECT_EQ(tb.eachtrm_ssrc1.size(), 0u);
}

TEST(EachtrmBudgetOff, EntryPointsAndOutputChangeNothing) {
    const StepArrays a;
    eachtrm::TermBudget tb;
    for (int iter = 1; iter <= 3; ++iter) {
        a.call_all_entries(tb);
        EXPECT_EQ(a.out(tb, iter, 0.5 * iter, iter == 3), 0);
    }
    expect_untouched(tb);
}

TEST(EachtrmBudgetOn, OutputCallCountsEachStepOnce) {
    const StepArrays a;
    eachtrm::TermBudget tb;
    tb.eachtrm_on = true;
    EXPECT_EQ(a.out(tb, 7, 3.5, false), 0);
    EXPECT_EQ(a.out(tb, 7, 3.5, false), 0);
    EXPECT_EQ(a.out(tb, 8, 4.0, false), 0);
    EXPECT_EQ(tb.eachtrm_nsmpl, 2);
    EXPECT_EQ(tb.eachtrm_itlast, 8);
}

} // namespace
