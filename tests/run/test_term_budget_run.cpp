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
#include <type_traits>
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

// Steps through the records of the last output set of a budget file, group by group, from its
// record `skip` on (by default the first term record).
class SetReader {
public:
    SetReader(const std::filesystem::path& file, long long per_set, int mx, int my, int mz)
        : SetReader(file, per_set, mx, my, mz, common_records(my, mz)) {}
    SetReader(const std::filesystem::path& file, long long per_set, int mx, int my, int mz,
              std::size_t skip)
        : recs_(records_of(file)), mx_(mx), my_(my), mz_(mz) {
        const auto n = static_cast<std::size_t>(per_set);
        EXPECT_EQ(recs_.size() % n, 0u);
        pos_ = recs_.size() - n + skip;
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

    // A face-row group of 4-byte integers (the face-open flags of the common section).
    ut::Array<std::int32_t, 3> int_faces(int d) {
        ut::Array<std::int32_t, 3> a({ut::Extent{0, mx_}, ut::Extent{0, my_}, ut::Extent{0, mz_}},
                                     0);
        rows(a, d == 1 ? 0 : 1, d == 2 ? 0 : 1, d == 3 ? 0 : 1);
        return a;
    }

private:
    template <typename T> void rows(ut::Array<T, 3>& a, int i1, int j1, int k1) {
        for (int k = k1; k <= mz_; ++k) {
            for (int j = j1; j <= my_; ++j) {
                ut::RecordIn rec = recs_.at(pos_++);
                EXPECT_EQ(rec.size(), 4u * static_cast<std::size_t>(mx_ - i1 + 1));
                for (int i = i1; i <= mx_; ++i) {
                    if constexpr (std::is_same_v<T, float>) {
                        rec.r4(a(i, j, k));
                    } else {
                        rec.i4(a(i, j, k));
                    }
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

// The momentum terms of the last output set of eachvel, with the face-open flags of its common
// section (0 on a face the step closes: a symmetric domain face or a slit).
struct MomentumTerms {
    std::array<std::array<ut::Array<float, 3>, 3>, 3> dif;     // [c][d]
    std::array<std::array<ut::Array<float, 3>, 6>, 3> adv;     // [c][d, p]
    std::array<std::array<ut::Array<float, 3>, 5>, 3> sources; // [c][stage]
    std::array<ut::Array<std::int32_t, 3>, 3> open;            // [d]
};

MomentumTerms last_momentum_terms(const std::filesystem::path& file, int mx, int my, int mz) {
    const long long per_set = ut::eachtrm_record_counts(mx, my, mz).eachvel;
    MomentumTerms m;
    // The flags follow the header, the coordinates and the cell flags.
    SetReader flags(file, per_set, mx, my, mz, 4 + static_cast<std::size_t>(my * mz));
    for (int d = 1; d <= 3; ++d) {
        m.open[d - 1] = flags.int_faces(d);
    }
    SetReader r(file, per_set, mx, my, mz);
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

// The balance of every momentum control volume that the step updates (its face open: not a
// symmetric domain face nor a slit, whose right-hand side the step clears), faces 1..m - 1
// along the component's own direction.
std::vector<Balance> open_momentum_balances(const MomentumTerms& m, int mx, int my, int mz) {
    std::vector<Balance> balances;
    for (int c = 1; c <= 3; ++c) {
        const int ex = c == 1, ey = c == 2, ez = c == 3;
        for (int k = 1; k <= mz - ez; ++k) {
            for (int j = 1; j <= my - ey; ++j) {
                for (int i = 1; i <= mx - ex; ++i) {
                    if (m.open[c - 1](i, j, k) == 1) {
                        balances.push_back(momentum_balance(m, c, i, j, k));
                    }
                }
            }
        }
    }
    return balances;
}

// Each balance closes to the round-off of its own terms (single-precision averages of the
// per-step values), wherever it lies.
void expect_each_closed(const std::vector<Balance>& balances) {
    for (const auto& b : balances) {
        EXPECT_LE(std::abs(b.tendency - b.sum), 1e-5 * b.magnitude)
            << b.where << ": tendency " << b.tendency << ", sum of the terms " << b.sum;
    }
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

// The sample building case: closed room, walls, a building and heat sources, explicit and
// implicit. Temperature closes in every fluid cell, momentum in every control volume that the
// step updates, those beside and above the building included. Both with the building's faces
// open (LVFRAC = .false., as the sample has it) and closed (.true.): an open face between the
// building and the air carries the region's flux in the air cell's entry and a flux towards
// the building's held temperature in the building cell's entry, and the budget keeps the air
// cell's; likewise the wall stress of the building's no-slip walls, which the step applies to
// the air's control volume beside or above them. The building's walls pass no heat (it = 2),
// so every diffusive total on its faces is 0 either way.
TEST(TermBudgetRun, SampleBuildingCaseBudgetsClose) {
    for (const bool lvfrac : {false, true}) {
        for (const char* intstp : {"1", "-1"}) {
            SCOPED_TRACE(std::string(lvfrac ? "LVFRAC = .true." : "LVFRAC = .false.") +
                         ", intstp " + intstp);
            CaseDir c;
            if (lvfrac) {
                uttest::replace_line(c / "cntl.dat", 33, "&VFRAC LVFRAC=.true. /");
            }
            uttest::replace_line(c / "cntl.dat", 7, std::string(intstp) + " 1 1");
            uttest::replace_line(c / "cntl.dat", 37,
                                 "&EACHTRM TYPE=0, START=5, INTERVAL=5, END=100 /");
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
            // The faces of the building: x faces 1 and 3, y faces 1 and 2, z face 2.
            for (int k = 1; k <= 2; ++k) {
                EXPECT_EQ(t.dif[0](1, 2, k), 0.0f) << "x face 1 2 " << k;
                EXPECT_EQ(t.dif[0](3, 2, k), 0.0f) << "x face 3 2 " << k;
                for (int i = 2; i <= 3; ++i) {
                    EXPECT_EQ(t.dif[1](i, 1, k), 0.0f) << "y face " << i << " 1 " << k;
                    EXPECT_EQ(t.dif[1](i, 2, k), 0.0f) << "y face " << i << " 2 " << k;
                }
            }
            for (int i = 2; i <= 3; ++i) {
                EXPECT_EQ(t.dif[2](i, 2, 2), 0.0f) << "z face " << i << " 2 2";
            }

            const auto m = last_momentum_terms(c / "eachvel0000", mx, my, mz);
            const auto balances = open_momentum_balances(m, mx, my, mz);
            expect_each_closed(balances);
            EXPECT_EQ(balances.size(), 115u);
        }
    }
}

// The k-epsilon case with two buildings given as volume regions with log-law walls (a flow
// past them from an inflow to a fixed-pressure outlet), its faces open as it has them and
// closed, explicit and implicit: every momentum control volume that the step updates closes.
TEST(TermBudgetRun, BuildingsCaseMomentumBudgetCloses) {
    const struct {
        bool lvfrac;
        const char* intstp;
    } cases[] = {{false, "1"}, {false, "-1"}, {true, "1"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.lvfrac ? "LVFRAC = .true." : "LVFRAC = .false.") + ", intstp " +
                     k.intstp);
        CaseDir c("buildings", uttest::test_cases_dir);
        if (k.lvfrac) {
            uttest::replace_line(c / "cntl.dat", 42, "  LVFRAC = .true. /");
        }
        uttest::replace_line(c / "cntl.dat", 2, "-1 6 1.0e6");
        uttest::replace_line(c / "cntl.dat", 7, std::string(k.intstp) + " 1 1");
        // One output set, at the last step, of the terms of all 6 steps.
        uttest::replace_line(c / "cntl.dat", 43, "&EACHTRM TYPE=0, START=1000, END=1000 /");
        const auto r = c.run();
        ASSERT_EQ(r.status, 0) << r.err;
        const int mx = 12, my = 6, mz = 6;
        const auto m = last_momentum_terms(c / "eachvel0000", mx, my, mz);
        const auto balances = open_momentum_balances(m, mx, my, mz);
        expect_each_closed(balances);
        EXPECT_GT(balances.size(), 1000u);
    }
}

// The building of the sample case with free-slip walls: the step applies no viscous stress on
// its faces, so the recorded viscous totals of every face of the building that bounds a
// momentum control volume the step updates are 0, whether the air lies below or above the
// face (the entry of the air's control volume).
TEST(TermBudgetRun, FreeSlipBuildingFacesCarryNoViscousTerm) {
    CaseDir c;
    uttest::replace_line(c / "bc.dat", 34, "2 2 2 2 2");
    uttest::replace_line(c / "cntl.dat", 37, "&EACHTRM TYPE=0, START=1000, END=1000 /");
    const auto r = c.run();
    ASSERT_EQ(r.status, 0) << r.err;
    const int mx = 4, my = 3, mz = 5;
    const std::array<int, 3> m_of{mx, my, mz};
    const auto m = last_momentum_terms(c / "eachvel0000", mx, my, mz);
    expect_each_closed(open_momentum_balances(m, mx, my, mz));
    // The building: cells 2..3 x 2 x 1..2; its faces along d at lo - 1 and hi (not the floor).
    const std::array<int, 3> lo{2, 2, 1};
    const std::array<int, 3> hi{3, 2, 2};
    int faces = 0;
    double moving = 0.0;
    for (int cc = 1; cc <= 3; ++cc) {
        for (int d = 1; d <= 3; ++d) {
            if (d == cc) {
                continue;
            }
            const int e = 6 - cc - d; // the third direction
            const auto& dif = m.dif[cc - 1][d - 1];
            const auto& open = m.open[cc - 1];
            for (const int fd : {lo[d - 1] - 1, hi[d - 1]}) {
                if (fd < 1) {
                    continue;
                }
                // Along c the faces from the building's lower to its upper end, inside the
                // domain; across, its cells.
                for (int fc = std::max(lo[cc - 1] - 1, 1);
                     fc <= std::min(hi[cc - 1], m_of[cc - 1] - 1); ++fc) {
                    for (int ce = lo[e - 1]; ce <= hi[e - 1]; ++ce) {
                        std::array<int, 3> p{};
                        p[cc - 1] = fc;
                        p[d - 1] = fd;
                        p[e - 1] = ce;
                        std::array<int, 3> q = p;
                        ++q[d - 1];
                        if (open(p[0], p[1], p[2]) != 1 && open(q[0], q[1], q[2]) != 1) {
                            continue;
                        }
                        ++faces;
                        EXPECT_EQ(dif(p[0], p[1], p[2]), 0.0f)
                            << "component " << cc << " direction " << d << " at " << p[0] << " "
                            << p[1] << " " << p[2];
                    }
                }
            }
        }
    }
    EXPECT_GT(faces, 20);
    // The air beside the building moves: its control volumes have viscous terms of their own.
    for (int k = 1; k <= mz; ++k) {
        moving += std::abs(m.dif[0][2](1, 1, k)) + std::abs(m.dif[2][0](1, 1, k));
    }
    EXPECT_GT(moving, 0.0);
}

} // namespace
