#include "budget/h18_eachtrm_add.hpp"
#include "budget/h18_out_eachtrm.hpp"

#include "support/case_dir.hpp"
#include "support/restart_dump.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace eachtrm = ut::h18_module_eachtrm;

// Inputs of the entry points on a 3 x 2 x 1 grid (ghost layers in x and y only).
struct StepArrays {
    static constexpr int mx = 3, my = 2, mz = 1, ngx = 2, ngy = 2, ngz = 0, ns = 2;
    ut::Array<double, 3> cell{ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}.extended_box(), 1.0};
    ut::Array<double, 4> six{ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}.extended_box(6), 1.0};
    ut::Array<double, 3> work{{ut::Extent{0, mx + 1}, ut::Extent{0, my + 1}, ut::Extent{0, mz + 1}},
                              1.0};
    ut::Array<double, 4> work2{
        {ut::Extent{0, mx + 1}, ut::Extent{0, my + 1}, ut::Extent{0, mz + 1}, ut::Extent{1, 2}},
        1.0};
    ut::Array<double, 2> xgrd{{ut::Extent{-1, mx + 2}, ut::Extent{1, 4}}, 1.0};
    ut::Array<double, 2> ygrd{{ut::Extent{-1, my + 2}, ut::Extent{1, 4}}, 1.0};
    ut::Array<double, 2> zgrd{{ut::Extent{-1, mz + 2}, ut::Extent{1, 4}}, 1.0};
    ut::Array<int, 3> iobs{ut::BlockExtents{mx, my, mz, ngx, ngy, ngz}.extended_box(), 1};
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
            eachtrm::h18_eachtrm_add_sdif(tb, d, blk, ns, iobs.cview(), s, s);
            eachtrm::h18_eachtrm_add_difv(tb, d, blk, iobs.cview(), s, w, w2, w2, w, w2, w2, w, w2,
                                          w2);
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

namespace {

// One output set written for a 3 x 2 x 1 block (no ghost layers in z) with a symmetric x-min
// domain face, a slit on the upper x face of cell (2, 1, 1) and chosen accumulator values,
// read back record by record.
class EachtrmFiles : public ::testing::Test {
protected:
    static constexpr ut::BlockExtents blk{3, 2, 1, 2, 2, 0};
    static constexpr int ns = 1;
    uttest::CaseDir dir{""};
    std::filesystem::path previous = std::filesystem::current_path();
    eachtrm::TermBudget tb;
    ut::k3d_module_fv::FvData fv;
    std::array<int, 6> bcdom{2, 0, 0, 0, 0, 0};
    ut::k3d_module_slits::SlitsData slits;
    ut::Array<int, 3> iobs{blk.extended_box(), 1};
    ut::Array<double, 2> xgrd{{ut::Extent{-1, 5}, ut::Extent{1, 4}}, 1.0};
    ut::Array<double, 2> ygrd{{ut::Extent{-1, 4}, ut::Extent{1, 4}}, 1.0};
    ut::Array<double, 2> zgrd{{ut::Extent{-1, 3}, ut::Extent{1, 4}}, 1.0};

    void SetUp() override {
        std::filesystem::current_path(dir.path());
        tb.eachtrm_on = true;
        tb.eachtrm_intrvl = 1.0;
        tb.eachtrm_next = 1.0;
        tb.eachtrm_end = 100.0;
        tb.eachtrm_type = 0;
        const auto cells = blk.extended_box();
        const auto box = [&](std::initializer_list<int> n) {
            std::vector<ut::Extent> e(cells.begin(), cells.end());
            for (int c : n) {
                e.push_back(ut::Extent{1, c});
            }
            return e;
        };
        const auto e4 = box({3});
        const auto e5 = box({3, 5});
        const auto e6 = box({3, 2, 5});
        const std::array<ut::Extent, 4> b4{e4[0], e4[1], e4[2], e4[3]};
        tb.eachtrm_adv.resize({e6[0], e6[1], e6[2], e6[3], e6[4], e6[5]}, 0.0f);
        tb.eachtrm_difv.resize({e5[0], e5[1], e5[2], e5[3], ut::Extent{1, 3}}, 0.0f);
        tb.eachtrm_vsrc.resize({e5[0], e5[1], e5[2], e5[3], e5[4]}, 1.0f);
        for (auto* a :
             {&tb.eachtrm_sdif1, &tb.eachtrm_sdif2, &tb.eachtrm_sflx, &tb.eachtrm_sflx2}) {
            a->resize(b4, 0.0f);
        }
        tb.eachtrm_ssrc1.resize(cells, 1.0f);
        tb.eachtrm_ssrc2.resize(cells, 0.5f);
        fv.gmc.resize(cells, 1.0);
        for (auto* g : {&fv.gmx, &fv.gmy, &fv.gmz}) {
            g->resize(cells, 0.5);
        }
        fv.heat.resize(blk.extended_box(2), 0.0);
        fv.swlr.resize(blk.extended_box(3), 0.0);
        for (auto* s : {&slits.islt, &slits.jslt, &slits.kslt}) {
            s->resize(cells, 1);
        }
        slits.islt(2, 1, 1) = 0;
        for (int p = -1; p <= 5; ++p) {
            xgrd(p, 1) = p;
        }
    }
    void TearDown() override {
        ut::io().close_all();
        std::filesystem::current_path(previous);
    }

    int out(int iter, bool lstop) {
        int ierr = -1;
        ut::h18_out_eachtrm(tb, blk, ns, iter, 0.5 * iter, 0.5, lstop, iobs.cview(), xgrd.cview(),
                            ygrd.cview(), zgrd.cview(), {fv, bcdom, slits, 0, 6}, ierr);
        return ierr;
    }

    // The records of a file, its units closed first (a file is connected to one unit).
    static std::vector<std::vector<float>> records(const std::string& name) {
        for (int unit : {95, 96, 97, 98}) {
            if (ut::io().connected(unit)) {
                ut::io().close(unit);
            }
        }
        const auto recs = uttest::read_records(name);
        std::vector<std::vector<float>> out;
        for (const auto& r : recs) {
            std::vector<float> v(r.size() / 4);
            std::memcpy(v.data(), r.data(), r.size());
            out.push_back(v);
        }
        return out;
    }
    static std::vector<std::int32_t> ints(const std::vector<float>& rec) {
        std::vector<std::int32_t> v(rec.size());
        std::memcpy(v.data(), rec.data(), rec.size() * 4);
        return v;
    }
};

TEST_F(EachtrmFiles, OneOutputSetInItsLayout) {
    // An earlier, longer file of the same name is written over from its start.
    uttest::write_file("eachtmp0000", std::string(100000, 'x'));
    tb.eachtrm_sflx(1, 1, 1, 1) = 8.0f;
    fv.swlr(1, 1, 1, 1) = 1.0;
    fv.swlr(1, 1, 1, 2) = 1.0;
    fv.swlr(1, 1, 1, 3) = 2.0;
    tb.eachtrm_sdif1(2, 1, 1, 1) = 3.0f;
    tb.eachtrm_sdif1(2, 1, 1, 3) = 5.0f; // z has no ghost layers: never written
    ASSERT_EQ(out(1, false), 0);

    const auto counts = ut::eachtrm_record_counts(3, 2, 1);
    const auto tmp = records("eachtmp0000");
    const auto vel = records("eachvel0000");
    const auto aux = records("eachaux0000");
    ASSERT_EQ(tmp.size(), static_cast<std::size_t>(counts.eachtmp));
    ASSERT_EQ(vel.size(), static_cast<std::size_t>(counts.eachvel));
    ASSERT_EQ(aux.size(), static_cast<std::size_t>(counts.eachaux));
    ASSERT_EQ(records("eachsph0000").size(), static_cast<std::size_t>(counts.eachsph));

    // Header and coordinates.
    EXPECT_EQ(ints(tmp[0])[0], 1);
    EXPECT_EQ(tmp[0][1], 0.5f);
    EXPECT_EQ(tmp[1], (std::vector<float>{-1.0f, 0.0f, 1.0f, 2.0f, 3.0f, 4.0f}));
    // Face-open flags, x group, row (j, k) = (1, 1): 0 on the symmetric face, 0 on the slit.
    const std::size_t flags = 4 + 2;
    EXPECT_EQ(ints(tmp[flags]), (std::vector<std::int32_t>{0, 1, 0, 1}));
    EXPECT_EQ(ints(tmp[flags + 1]), (std::vector<std::int32_t>{0, 1, 1, 1}));
    // Face fractions, x group, index 0 included.
    const std::size_t nf = 2 + 3 + 4;
    const std::size_t fractions = flags + nf + 2;
    EXPECT_EQ(tmp[fractions], (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f}));
    // Diffusion totals: flux x fraction x area; the z group stays 0 without ghost layers.
    const std::size_t terms = fractions + nf;
    EXPECT_EQ(tmp[terms], (std::vector<float>{0.0f, 0.0f, 1.5f, 0.0f}));
    for (std::size_t r = terms + 2 + 3; r < terms + nf; ++r) {
        EXPECT_EQ(tmp[r], (std::vector<float>(3, 0.0f)));
    }
    // Sources: T1 = (8 - 0) x 0.5 x 1 split 1 : 1 : 2 over the surface weights; T4 = -4;
    // T6 = 0.
    const std::size_t sources = terms + 3 * nf;
    EXPECT_EQ(tmp[sources][0], 1.0f);
    EXPECT_EQ(tmp[sources + 2][0], 1.0f);
    EXPECT_EQ(tmp[sources + 4][0], 2.0f);
    EXPECT_EQ(tmp[sources + 6][0], -4.0f);
    EXPECT_EQ(tmp[sources + 8][0], 0.0f);
    // eachaux: 1 / 0.5 at the cells of the block and one layer around it in x and y, 1.0 in
    // the layers k = 0 and 2 that a direction without ghost layers does not have.
    EXPECT_EQ(aux[1], (std::vector<float>(5, 1.0f)));
    EXPECT_EQ(aux[1 + 4 + 1], (std::vector<float>(5, 2.0f)));
    EXPECT_EQ(aux[1 + 4 * 2], (std::vector<float>(5, 1.0f)));
    // Momentum sources: stage n of u at (i, 1, 1) is 1 x the masked control volume, 0 behind
    // the slit at i = 2.
    const std::size_t vel_sources = 4 + 2 * 2 + 2 * nf + 9 * nf;
    for (int n = 0; n < 5; ++n) {
        EXPECT_EQ(vel[vel_sources + 2 * static_cast<std::size_t>(n)],
                  (std::vector<float>{1.0f, 0.0f, 1.0f}));
    }
    // After the output the accumulators are cleared.
    EXPECT_EQ(tb.eachtrm_sflx(1, 1, 1, 1), 0.0f);
    EXPECT_EQ(tb.eachtrm_ssrc2(1, 1, 1), 1.0e-20f);
    EXPECT_EQ(tb.eachtrm_nsmpl, 0);
}

TEST_F(EachtrmFiles, OnlyTheEnabledFilesAreWritten) {
    tb.velout = false;
    tb.sphout = false;
    ASSERT_EQ(out(1, false), 0);
    ASSERT_EQ(out(2, false), 0);
    EXPECT_FALSE(std::filesystem::exists("eachvel0000"));
    EXPECT_FALSE(std::filesystem::exists("eachsph0000"));
    const auto counts = ut::eachtrm_record_counts(3, 2, 1);
    EXPECT_EQ(records("eachtmp0000").size(), static_cast<std::size_t>(2 * counts.eachtmp));
    EXPECT_EQ(records("eachaux0000").size(), static_cast<std::size_t>(2 * counts.eachaux));
}

} // namespace
