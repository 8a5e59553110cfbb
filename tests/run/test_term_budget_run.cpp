// End-to-end runs with the term budget (group EACHTRM): the output sets of the four budget
// files on their schedule, and the closure of the recorded terms: per cell, the averaged
// tendency of temperature and of each momentum component equals the sum of its recorded terms.
#include "budget/h18_out_eachtrm.hpp"
#include "common/array.hpp"
#include "common/records.hpp"
#include "common/units.hpp"
#include "support/case_dir.hpp"
#include "support/record_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using uttest::CaseDir;

// Every record of a budget file, read back with the record reader.
std::vector<ut::RecordIn> records_of(const std::filesystem::path& file) {
    return uttest::read_record_file(file);
}

struct Header {
    std::int32_t iter = 0;
    float time = 0.0f;
    std::int32_t mx = 0, my = 0, mz = 0;
};

Header header_of(ut::RecordIn rec) {
    Header h;
    EXPECT_EQ(rec.size(), 20u);
    rec.i4(h.iter);
    rec.r4(h.time);
    rec.i4(h.mx);
    rec.i4(h.my);
    rec.i4(h.mz);
    return h;
}

// Records of the common section ahead of the terms: header, coordinates, then iobs and the
// face flags, gmc and the face fractions.
std::size_t common_records(int my, int mz) {
    const std::size_t cells = static_cast<std::size_t>(my * mz);
    const std::size_t nf = cells + static_cast<std::size_t>((my + 1) * mz + my * (mz + 1));
    return 4 + 2 * cells + 2 * nf;
}

// Steps through the term records of the last output set of a budget file, group by group.
class SetReader {
public:
    SetReader(const std::filesystem::path& file, long long per_set, int mx, int my, int mz)
        : recs_(records_of(file)), mx_(mx), my_(my), mz_(mz) {
        const auto n = static_cast<std::size_t>(per_set);
        EXPECT_EQ(recs_.size() % n, 0u);
        pos_ = recs_.size() - n + common_records(my, mz);
    }

    bool at_end() const { return pos_ == recs_.size(); }

    // A cell-row group of 4-byte reals, as a field over the interior cells.
    ut::Array<float, 3> cells() {
        ut::Array<float, 3> a({ut::Extent{1, mx_}, ut::Extent{1, my_}, ut::Extent{1, mz_}});
        rows(a, 1, 1, 1);
        return a;
    }
    // A face-row group of direction d, as a field over faces 0..m (0 where no record reaches).
    ut::Array<float, 3> faces(int d) {
        ut::Array<float, 3> a({ut::Extent{0, mx_}, ut::Extent{0, my_}, ut::Extent{0, mz_}}, 0.0f);
        rows(a, d == 1 ? 0 : 1, d == 2 ? 0 : 1, d == 3 ? 0 : 1);
        return a;
    }

private:
    void rows(ut::Array<float, 3>& a, int i1, int j1, int k1) {
        for (int k = k1; k <= mz_; ++k) {
            for (int j = j1; j <= my_; ++j) {
                ut::RecordIn rec = recs_.at(pos_++);
                EXPECT_EQ(rec.size(), 4u * static_cast<std::size_t>(mx_ - i1 + 1));
                for (int i = i1; i <= mx_; ++i) {
                    rec.r4(a(i, j, k));
                }
            }
        }
    }

    std::vector<ut::RecordIn> recs_;
    int mx_, my_, mz_;
    std::size_t pos_ = 0;
};

// The temperature terms of the last output set of eachtmp.
struct TemperatureTerms {
    std::array<ut::Array<float, 3>, 3> dif;     // Dt per direction
    std::array<ut::Array<float, 3>, 6> adv;     // Mt: x part 1, x part 2, y part 1, ...
    std::array<ut::Array<float, 3>, 6> sources; // T1..T6
};

TemperatureTerms last_temperature_terms(const std::filesystem::path& file, int mx, int my, int mz) {
    SetReader r(file, ut::eachtrm_record_counts(mx, my, mz).eachtmp, mx, my, mz);
    TemperatureTerms t;
    for (int d = 1; d <= 3; ++d) {
        t.dif[d - 1] = r.faces(d);
    }
    for (int n = 0; n < 6; ++n) {
        t.adv[n] = r.faces(n / 2 + 1);
    }
    for (auto& s : t.sources) {
        s = r.cells();
    }
    EXPECT_TRUE(r.at_end());
    return t;
}

// The momentum terms of the last output set of eachvel.
struct MomentumTerms {
    std::array<std::array<ut::Array<float, 3>, 3>, 3> dif;     // [c][d]
    std::array<std::array<ut::Array<float, 3>, 6>, 3> adv;     // [c][d, p]
    std::array<std::array<ut::Array<float, 3>, 5>, 3> sources; // [c][stage]
};

MomentumTerms last_momentum_terms(const std::filesystem::path& file, int mx, int my, int mz) {
    SetReader r(file, ut::eachtrm_record_counts(mx, my, mz).eachvel, mx, my, mz);
    MomentumTerms m;
    for (int c = 0; c < 3; ++c) {
        for (int d = 1; d <= 3; ++d) {
            m.dif[c][d - 1] = r.faces(d);
        }
    }
    for (int c = 0; c < 3; ++c) {
        for (int n = 0; n < 6; ++n) {
            m.adv[c][n] = r.faces(n / 2 + 1);
        }
    }
    for (int c = 0; c < 3; ++c) {
        for (auto& s : m.sources[c]) {
            s = r.cells();
        }
    }
    EXPECT_TRUE(r.at_end());
    return m;
}

// One balance of a cell or control volume: the recorded tendency, the sum of the recorded
// terms, and the sum of the magnitudes of all of them.
struct Balance {
    std::string where;
    double tendency = 0.0;
    double sum = 0.0;
    double magnitude = 0.0;
};

// The terms are single-precision averages of per-step values: each balance closes to the
// round-off of the largest terms of the field.
void expect_closed(const std::vector<Balance>& balances) {
    double largest = 0.0;
    for (const auto& b : balances) {
        largest = std::max(largest, b.magnitude);
    }
    for (const auto& b : balances) {
        EXPECT_NEAR(b.tendency, b.sum, 1e-5 * largest) << b.where;
    }
}

// Temperature: the tendency after diffusion and advection (T6) is the sum of the sources
// (T1, T2, T3 the split surface part, T5 the heat sources), the diffusive totals through the
// upper minus the lower faces and the advective parts of the lower minus the upper faces.
// Returns the number of cells checked.
int expect_temperature_closure(const TemperatureTerms& t, int mx, int my, int mz,
                               const std::vector<std::array<int, 3>>& skip = {}) {
    std::vector<Balance> balances;
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                if (std::find(skip.begin(), skip.end(), std::array<int, 3>{i, j, k}) !=
                    skip.end()) {
                    continue;
                }
                Balance b;
                b.where =
                    "cell " + std::to_string(i) + " " + std::to_string(j) + " " + std::to_string(k);
                const auto add = [&](double v) {
                    b.sum += v;
                    b.magnitude += std::abs(v);
                };
                for (int m : {0, 1, 2, 4}) {
                    add(t.sources[m](i, j, k));
                }
                for (int d = 1; d <= 3; ++d) {
                    const int ex = d == 1, ey = d == 2, ez = d == 3;
                    add(t.dif[d - 1](i, j, k));
                    add(-t.dif[d - 1](i - ex, j - ey, k - ez));
                    add(t.adv[2 * d - 1](i - ex, j - ey, k - ez));
                    add(-t.adv[2 * d - 2](i, j, k));
                }
                b.tendency = t.sources[5](i, j, k);
                b.magnitude += std::abs(b.tendency);
                balances.push_back(b);
            }
        }
    }
    expect_closed(balances);
    return static_cast<int>(balances.size());
}

// Momentum component c at the face (i, j, k) of its direction: the change of the right-hand
// side from stage 4 (after the sources) to stage 5 (at the time integration) is the viscous
// totals through the upper minus the lower faces of the control volume plus the advective
// parts of the lower minus the upper faces.
Balance momentum_balance(const MomentumTerms& m, int c, int i, int j, int k) {
    Balance b;
    b.where = "component " + std::to_string(c) + " face " + std::to_string(i) + " " +
              std::to_string(j) + " " + std::to_string(k);
    const auto add = [&](double v) {
        b.sum += v;
        b.magnitude += std::abs(v);
    };
    for (int d = 1; d <= 3; ++d) {
        const int ex = d == 1, ey = d == 2, ez = d == 3;
        const auto& dif = m.dif[c - 1][d - 1];
        if (d == c) {
            // The normal stress of cell i lies on the lower face of the control volume of
            // face i, that of cell i + 1 on its upper face.
            add(dif(i + ex, j + ey, k + ez));
            add(-dif(i, j, k));
        } else {
            add(dif(i, j, k));
            add(-dif(i - ex, j - ey, k - ez));
        }
        add(m.adv[c - 1][2 * d - 1](i - ex, j - ey, k - ez));
        add(-m.adv[c - 1][2 * d - 2](i, j, k));
    }
    const double s4 = m.sources[c - 1][3](i, j, k);
    const double s5 = m.sources[c - 1][4](i, j, k);
    b.tendency = s5 - s4;
    b.magnitude += std::abs(s4) + std::abs(s5);
    return b;
}

// The sample case with a term budget every 10 steps over a 50-step run: five output sets at
// steps 10 to 50 in each file, their headers carrying those steps.
TEST(TermBudgetRun, FiveOutputSetsOnTheStepSchedule) {
    CaseDir c;
    uttest::replace_line(c / "cntl.dat", 2, "-1 50 1.0e6");
    uttest::replace_line(c / "cntl.dat", 37, "&EACHTRM TYPE=0, START=10, INTERVAL=10, END=100 /");
    const auto r = c.run();
    ASSERT_EQ(r.status, 0) << r.err;
    const int mx = 4, my = 3, mz = 5;
    const auto counts = ut::eachtrm_record_counts(mx, my, mz);
    struct File {
        const char* name;
        long long per_set;
    };
    for (const File& f :
         {File{"eachvel0000", counts.eachvel}, File{"eachtmp0000", counts.eachtmp},
          File{"eachsph0000", counts.eachsph}, File{"eachaux0000", counts.eachaux}}) {
        SCOPED_TRACE(f.name);
        const auto recs = records_of(c / f.name);
        ASSERT_EQ(recs.size(), static_cast<std::size_t>(5 * f.per_set));
        float previous_time = 0.0f;
        for (int s = 0; s < 5; ++s) {
            const Header h = header_of(recs[static_cast<std::size_t>(s * f.per_set)]);
            EXPECT_EQ(h.iter, 10 * (s + 1));
            EXPECT_GT(h.time, previous_time);
            previous_time = h.time;
            EXPECT_EQ(h.mx, mx);
            EXPECT_EQ(h.my, my);
            EXPECT_EQ(h.mz, mz);
        }
    }
    // Record counts by the formulas: 4 + 17 my mz + 11 Nf and so on, Nf = 3*5 + 4*5 + 3*6.
    EXPECT_EQ(counts.eachvel, 4 + 17 * 15 + 11 * 53);
    EXPECT_EQ(counts.eachtmp, 4 + 8 * 15 + 5 * 53);
    EXPECT_EQ(counts.eachaux, 1 + 5 * 7);
    // eachaux holds rows of mx + 2 values: with the factor 1 of temperature transport the
    // interior cells read 1.
    const auto aux = records_of(c / "eachaux0000");
    ut::RecordIn row = aux[1 + 5 * 2 + 2]; // k = 2, j = 2 of rows k, j = 0..mz+1, 0..my+1
    std::vector<float> v(6);
    ASSERT_TRUE(row.r4(v));
    EXPECT_FLOAT_EQ(v[1], 1.0f); // cell (1, 2, 2)
}

TEST(TermBudgetRun, WithoutVelocityOutputThereIsNoMomentumFile) {
    CaseDir c;
    uttest::replace_line(c / "cntl.dat", 37,
                         "&EACHTRM TYPE=0, START=5, INTERVAL=5, END=100, VELOUT=F /");
    const auto r = c.run();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(std::filesystem::exists(c / "eachvel0000"));
    const auto counts = ut::eachtrm_record_counts(4, 3, 5);
    EXPECT_EQ(records_of(c / "eachtmp0000").size(), static_cast<std::size_t>(2 * counts.eachtmp));
    EXPECT_EQ(records_of(c / "eachsph0000").size(), static_cast<std::size_t>(2 * counts.eachsph));
    EXPECT_EQ(records_of(c / "eachaux0000").size(), static_cast<std::size_t>(2 * counts.eachaux));
}

// A run without the group writes no budget file, and its outputs are those of a run whose
// budget is on: the budget only watches.
TEST(TermBudgetRun, BudgetLeavesTheFlowUnchanged) {
    CaseDir plain;
    ASSERT_EQ(plain.run().status, 0);
    EXPECT_FALSE(std::filesystem::exists(plain / "eachtmp0000"));
    CaseDir with_budget;
    uttest::replace_line(with_budget / "cntl.dat", 37,
                         "&EACHTRM TYPE=0, START=1, INTERVAL=1, END=100 /");
    ASSERT_EQ(with_budget.run().status, 0);
    EXPECT_TRUE(std::filesystem::exists(with_budget / "eachtmp0000"));
    for (const char* f : {"restart.out", "history.out", "out1.txt", "flux.txt"}) {
        EXPECT_EQ(uttest::read_file(plain / f), uttest::read_file(with_budget / f)) << f;
    }
}

// A periodic channel of 8 cells along y, two layers high, with a uniform flow of 1 m/s and a
// heat source in the lower cell 1: the warm air is carried round and spreads; no gravity.
void make_periodic_case(const CaseDir& c) {
    uttest::replace_line(c / "cntl.dat", 0, "1 8 2");
    uttest::replace_line(c / "cntl.dat", 2, "-1 20 1.0e6");
    uttest::replace_line(c / "cntl.dat", 14, "0.0 1.0 0.0");
    uttest::replace_line(c / "cntl.dat", 19, "0.0 0.0 0.0");
    uttest::replace_line(c / "cntl.dat", 26, "1");
    uttest::replace_line(c / "cntl.dat", 28, "1 2 1");
    uttest::replace_line(c / "cntl.dat", 37, "&EACHTRM TYPE=0, START=4, INTERVAL=8, END=100 /");
    uttest::write_file(c / "grid.dat", "2\n0 1\n9\n0 1 2 3 4 5 6 7 8\n3\n0 1 2\n");
    uttest::write_file(c / "domain.dat", "1\n1 1 1 1 8 1 2\n");
    // Floor and ceiling: adiabatic free-slip walls, which leave the uniform flow as it is.
    const std::string free_slip = "2 5 2 2 2\n0.0 0.0 0.0 300.0 0.0\n1.0\n0.0 0.0\n";
    uttest::write_file(c / "bc.dat", "0 0 1 1 0 0\n1\n2\n0 1 0 8 0 0 1\n" + free_slip +
                                         "0 1 0 8 2 2 -1\n" + free_slip);
    uttest::write_file(c / "heat.txt",
                       " i j k hour VclSens VclLant BldSens BldLant\n1 1 0 14 500.0 0.0 0.0 0.0\n");
}

TEST(TermBudgetRun, PeriodicChannelBudgetsClose) {
    CaseDir c;
    make_periodic_case(c);
    const auto r = c.run();
    ASSERT_EQ(r.status, 0) << r.err << uttest::read_file(c / "log");
    const int mx = 1, my = 8, mz = 2;
    const auto t = last_temperature_terms(c / "eachtmp0000", mx, my, mz);
    EXPECT_EQ(expect_temperature_closure(t, mx, my, mz), 16);
    // The flow carries the heat: advection and diffusion terms are not all zero.
    double adv = 0.0;
    double dif = 0.0;
    for (int j = 1; j <= my; ++j) {
        adv += std::abs(t.adv[2](1, j, 1));
        dif += std::abs(t.dif[1](1, j, 1));
    }
    EXPECT_GT(adv, 0.0);
    EXPECT_GT(dif, 0.0);
    const auto m = last_momentum_terms(c / "eachvel0000", mx, my, mz);
    std::vector<Balance> balances;
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j < my; ++j) {
            balances.push_back(momentum_balance(m, 2, 1, j, k));
        }
    }
    expect_closed(balances);
}

// The sample building case: closed room, walls, a building and heat sources. Temperature
// closes in every fluid cell; momentum at every face of a control volume that no closed
// cell touches, whose viscous fluxes are the ones each side of a face shares. The building's
// faces stay closed here (LVFRAC = .true., where the sample opens them): with them open, the
// recorded temperature terms of the cells beside the building miss their tendency by a
// diffusive flux through the building's faces.
TEST(TermBudgetRun, SampleBuildingCaseBudgetsClose) {
    CaseDir c;
    uttest::replace_line(c / "cntl.dat", 33, "&VFRAC LVFRAC=.true. /");
    uttest::replace_line(c / "cntl.dat", 37, "&EACHTRM TYPE=0, START=5, INTERVAL=5, END=100 /");
    const auto r = c.run();
    ASSERT_EQ(r.status, 0) << r.err;
    const int mx = 4, my = 3, mz = 5;
    // The building: cells 2..3 x 2 x 1..2.
    const auto closed = [](int i, int j, int k) {
        return i >= 2 && i <= 3 && j == 2 && k >= 1 && k <= 2;
    };
    std::vector<std::array<int, 3>> solid;
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                if (closed(i, j, k)) {
                    solid.push_back({i, j, k});
                }
            }
        }
    }
    const auto t = last_temperature_terms(c / "eachtmp0000", mx, my, mz);
    EXPECT_EQ(expect_temperature_closure(t, mx, my, mz, solid), mx * my * mz - 4);

    const auto m = last_momentum_terms(c / "eachvel0000", mx, my, mz);
    const auto near_building = [&](int i, int j, int k) {
        for (int dk = -1; dk <= 1; ++dk) {
            for (int dj = -1; dj <= 1; ++dj) {
                for (int di = -1; di <= 1; ++di) {
                    if (closed(i + di, j + dj, k + dk)) {
                        return true;
                    }
                }
            }
        }
        return false;
    };
    std::vector<Balance> balances;
    for (int c3 = 1; c3 <= 3; ++c3) {
        const int ex = c3 == 1, ey = c3 == 2, ez = c3 == 3;
        for (int k = 1; k <= mz - ez; ++k) {
            for (int j = 1; j <= my - ey; ++j) {
                for (int i = 1; i <= mx - ex; ++i) {
                    if (near_building(i, j, k) || near_building(i + ex, j + ey, k + ez)) {
                        continue;
                    }
                    balances.push_back(momentum_balance(m, c3, i, j, k));
                }
            }
        }
    }
    expect_closed(balances);
    EXPECT_GT(balances.size(), 10u);
}

} // namespace
