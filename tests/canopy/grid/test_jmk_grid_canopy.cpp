// The grid canopy: set-up, lower boundary, sky radiation from the flux file and heat balance,
// on a 4 x 4 x 3 grid with a 2 x 2 x 2 canopy block standing on the ground.
#include "canopy/grid/jmk_cal_canopy.hpp"
#include "canopy/grid/jmk_prep_init.hpp"
#include "canopy/grid/jmk_prep_radsky.hpp"
#include "canopy/grid/jmk_sundir_grid.hpp"
#include "common/records.hpp"
#include "common/units.hpp"

#include "canopy/core/canopy_test_support.hpp"
#include "support/case_dir.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using ut::Array;
using ut::Extent;
using Lines = std::vector<std::string>;
using Vec3 = std::array<double, 3>;

Lines tail_of(const Lines& lines, std::size_t n) {
    return Lines(lines.end() - static_cast<long>(std::min(n, lines.size())), lines.end());
}

bool has_line_starting(const Lines& lines, const std::string& head) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.rfind(head, 0) == 0; });
}

class GridCanopyCase : public ::testing::Test {
protected:
    static constexpr int ctl_unit = 30;
    static constexpr int log_unit = 31;
    static constexpr int flux_unit = 32;
    static constexpr int mx = 4, my = 4, mz = 3, ng = 2;

    GridCanopyCase() {
        const auto box = ut::BlockExtents{mx, my, mz, ng, ng, ng}.extended_box();
        xgrd = table({1.0, 1.0, 1.0, 1.0});
        ygrd = table({1.0, 1.0, 1.0, 1.0});
        zgrd = table({1.0, 1.5, 2.0});
        lad.resize(box, 0.0);
        for (int k = 1; k <= 2; ++k) {
            for (int j = 2; j <= 3; ++j) {
                for (int i = 2; i <= 3; ++i) {
                    lad(i, j, k) = 1.5;
                }
            }
        }
        for (Array<double, 3>* f : {&gmx, &gmy, &gmz}) {
            f->resize(box, 1.0);
        }
        r.resize(box, 1.2);
        ru.resize(box, 0.6);
        rv.resize(box, 0.6);
        rw.resize(box, 0.0);
        t.resize(box, 300.0);
        pr.resize(box, 101325.0);
        const auto box2 = ut::BlockExtents{mx, my, mz, ng, ng, ng}.extended_box(2);
        acps.resize(box2, 1005.0);
        ys.resize(box2, 0.99);
        for (int k = 1 - ng; k <= mz + ng; ++k) {
            for (int j = 1 - ng; j <= my + ng; ++j) {
                for (int i = 1 - ng; i <= mx + ng; ++i) {
                    acps(i, j, k, 2) = 1850.0;
                    ys(i, j, k, 2) = 0.01;
                }
            }
        }
        tdrg.resize(ut::BlockExtents{mx, my, mz, ng, ng, ng}.extended_box(4), 0.0);
        swlr.resize(ut::BlockExtents{mx, my, mz, ng, ng, ng}.extended_box(3), 0.0);
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                ground(i, j, 300.0);
            }
        }
    }
    void TearDown() override { ut::io().close_all(); }

    static Array<double, 2> table(const std::vector<double>& w) { return uttest::grid_table(w); }
    // Ground surface data of column (i, j) at temperature ts (none with ts <= 0).
    void ground(int i, int j, double ts) {
        tdrg(i, j, 1, 1) = ts > 0.0 ? 2.0 : 0.0;
        tdrg(i, j, 1, 2) = 2.0 * ts;
        swlr(i, j, 1, 2) = 1.0;
    }

    void open_units(const std::string& control) {
        uttest::write_file(dir / "cntl.dat", control);
        ut::io().open_or_stop(ctl_unit, {(dir / "cntl.dat").string(), ut::Form::formatted,
                                         ut::Status::old, ut::Action::read});
        ut::io().open_or_stop(log_unit, {(dir / "log").string(), ut::Form::formatted,
                                         ut::Status::replace, ut::Action::write});
    }
    Lines log_lines() {
        ut::io().close(log_unit);
        return uttest::read_lines(dir / "log");
    }

    // The canopy flux file of the sun ray direction `sun` for this grid: the beam of both bands
    // swept through the grid with the canopy cells as item cells. Only the first `records`
    // records are written; `dims` replaces the grid counts of record 1 when given.
    void write_flux_file(const Vec3& sun, int records = 13,
                         std::array<int, 4> dims = {mx, my, mz, 2}) {
        ut::io().open_or_stop(flux_unit, {(dir / "flux.bin").string(), ut::Form::unformatted,
                                          ut::Status::replace, ut::Action::write});
        ut::RecordOut rec;
        rec.i4(std::span<const std::int32_t>(dims.data(), 4)).r8(std::span<const double>(sun));
        if (records >= 1) {
            rec.write_to(flux_unit);
        }
        const std::array<Extent, 3> faces{Extent{0, mx}, Extent{0, my}, Extent{0, mz}};
        Array<int, 3> item(faces, 0);
        Array<int, 2> cells({Extent{1, 3}, Extent{1, 8}});
        Array<double, 1> lads({Extent{1, 8}});
        int n = 0;
        for (int k = 1; k <= mz; ++k) {
            for (int j = 1; j <= my; ++j) {
                for (int i = 1; i <= mx; ++i) {
                    if (lad(i, j, k) > 0.0) {
                        item(i, j, k) = ++n;
                        cells(1, n) = i;
                        cells(2, n) = j;
                        cells(3, n) = k;
                        lads(n) = lad(i, j, k);
                    }
                }
            }
        }
        const Array<double, 3> open(faces, 1.0);
        const Array<double, 1> dx = widths(xgrd, mx), dy = widths(ygrd, my), dz = widths(zgrd, mz);
        const std::array<int, 3> sign{sun[0] < 0 ? -1 : 1, sun[1] < 0 ? -1 : 1,
                                      sun[2] < 0 ? -1 : 1};
        int written = 1;
        for (int band = 1; band <= 2; ++band) {
            ut::SundirSweep sw;
            sw.resize(mx, my, mz, 1, n);
            for (int k = 1; k <= mz; ++k) {
                for (int j = 1; j <= my; ++j) {
                    sw.xstrip(1, j, k) = std::abs(sun[0]) * dy(j) * dz(k);
                }
                for (int i = 1; i <= mx; ++i) {
                    sw.ystrip(1, i, k) = std::abs(sun[1]) * dx(i) * dz(k);
                }
            }
            for (int j = 1; j <= my; ++j) {
                for (int i = 1; i <= mx; ++i) {
                    sw.zstrip(1, 1, i, j) = std::abs(sun[2]) * dx(i) * dy(j);
                }
            }
            const Array<int, 2> none({Extent{1, 4}, Extent{1, 1}}, 0);
            const Array<double, 1> weights({Extent{1, 1}}, 0.0);
            ut::BoxKernelWork work;
            ut::jmk_sundir_grid(mx, my, mz, band, sign, sun, dx.cview(), dy.cview(), dz.cview(),
                                open.cview(), open.cview(), open.cview(), open.cview(), n,
                                cells.cview(), lads.cview(), 0, none.cview(), weights.cview(), 1, n,
                                item.cview(), sw, work);
            auto face_record = [&](const Array<double, 3>& b, int i0, int j0, int k0) {
                rec.clear();
                for (int k = k0; k <= mz; ++k) {
                    for (int j = j0; j <= my; ++j) {
                        for (int i = i0; i <= mx; ++i) {
                            rec.r8(b(i, j, k));
                        }
                    }
                }
                if (++written <= records) {
                    rec.write_to(flux_unit);
                }
            };
            face_record(sw.bx, 0, 1, 1);
            face_record(sw.by, 1, 0, 1);
            face_record(sw.bz, 1, 1, 0);
            for (const Array<double, 4>* sub : {&sw.subsctx, &sw.subscty, &sw.subsctz}) {
                rec.clear();
                for (int d = 1; d <= 2; ++d) {
                    for (int k = 1; k <= mz; ++k) {
                        for (int j = 1; j <= my; ++j) {
                            for (int i = 1; i <= mx; ++i) {
                                rec.r8(item(i, j, k) > 0 ? (*sub)(1, 1, item(i, j, k), d) : 0.0);
                            }
                        }
                    }
                }
                if (++written <= records) {
                    rec.write_to(flux_unit);
                }
            }
        }
        ut::io().close(flux_unit);
        open_flux_file();
    }
    // Set-up and sky step of the control text with an empty flux file: no sun, only the
    // atmosphere's radiation.
    void sky_without_sun(const std::string& control_text) {
        open_units(control_text);
        ut::io().open_or_stop(flux_unit, {(dir / "flux.bin").string(), ut::Form::unformatted,
                                          ut::Status::replace, ut::Action::readwrite});
        int ierr = -1;
        prep(ierr);
        ASSERT_EQ(ierr, 0);
        radsky(ierr);
        ASSERT_EQ(ierr, 0);
    }
    void open_flux_file() {
        ut::io().open_or_stop(flux_unit, {(dir / "flux.bin").string(), ut::Form::unformatted,
                                          ut::Status::old, ut::Action::read});
    }
    static Array<double, 1> widths(const Array<double, 2>& grd, int n) {
        return ut::jmk_cell_widths(grd.cview(), n);
    }

    void prep(int& ierr) {
        const double wm[2] = {0.028964, 0.018015};
        ut::jmk_prep_init(cnp, bnd, ctl_unit, {log_unit, log_unit}, bcdom, wm,
                          ut::BlockExtents{mx, my, mz, ng, ng, ng}, lad.cview(), ierr);
    }
    void radsky(int& ierr) {
        ut::jmk_prep_radsky(cnp, bnd, pd, indcmm, ctl_unit, flux_unit,
                            ut::BlockExtents{mx, my, mz, ng, ng, ng}, xgrd.cview(), ygrd.cview(),
                            zgrd.cview(), ierr);
    }
    ut::GridCanopyFlow flow() const {
        return {gmx.cview(), gmy.cview(),  gmz.cview(), acps.cview(), r.cview(),
                ru.cview(),  rv.cview(),   rw.cview(),  t.cview(),    pr.cview(),
                ys.cview(),  tdrg.cview(), swlr.cview()};
    }
    void balance(int& ierr) {
        ut::jmk_cal_canopy(cnp, bnd, pd, indcmm, ut::BlockExtents{mx, my, mz, ng, ng, ng}, 2,
                           xgrd.cview(), ygrd.cview(), zgrd.cview(), flow(), ierr);
    }
    int element(int i, int j, int k) const { return uttest::canopy_element(cnp.data, i, j, k); }

    uttest::CaseDir dir{""};
    Array<double, 2> xgrd, ygrd, zgrd;
    Array<double, 3> lad, gmx, gmy, gmz, r, ru, rv, rw, t, pr;
    Array<double, 4> acps, ys, tdrg, swlr;
    std::array<int, 6> bcdom{2, 2, 2, 2, 2, 2};
    ut::GridCanopy cnp;
    ut::JmkBndtyp bnd;
    ut::ProcessData pd;
    ut::k3d_module_indcmm::ExchangeBoxes indcmm;
};

const std::string control = "&JMK_DATA CALJMK=.true. /\n"
                            "&JMK_RADSKY PPA=0.7, EVAP=1500.0, TA=298.0 /\n"
                            "&JMK_HTRANS AEPSHB=1e-10, REPSHB=1e-12 /\n"
                            "&JMK_RADIAT AEPSRD2=1e-12, REPSRD2=1e-13 /\n";

// The whole grid canopy: the sky step logs its three irradiances, the heat balance converges
// and keeps the leaf temperatures; at convergence every cell's gains add up to zero, and the
// canopy, the grid and the sun being symmetric under the exchange of x and y, so are the leaf
// temperatures.
TEST_F(GridCanopyCase, SkyAndHeatBalanceOfACanopyBlock) {
    open_units(control);
    const double sz = std::sqrt(1.0 - 2.0 * 0.4 * 0.4);
    write_flux_file({0.4, 0.4, -sz});
    int ierr = -1;
    prep(ierr);
    ASSERT_EQ(ierr, 0);
    EXPECT_EQ(cnp.data.njmk, 8);
    EXPECT_EQ(bnd.jmk_bndtyp[3], 2);
    radsky(ierr);
    ASSERT_EQ(ierr, 0);
    // Short-wave and the atmosphere's radiation stored; the leaves' long-wave not yet.
    for (int c : {1, 2, 4}) {
        double sum = 0.0;
        for (int m = 1; m <= cnp.data.njmkdm; ++m) {
            sum += cnp.data.jmk_faceflux(m, 1, 3, c) + cnp.data.jmk_faceflux(m, 2, 3, c);
        }
        EXPECT_GT(sum, 0.0) << c;
    }
    balance(ierr);
    ASSERT_EQ(ierr, 0);
    const Lines log = log_lines();
    const double h = std::asin(sz);
    const double sdir = 1365.0 * std::pow(0.7, 1.0 / std::sin(h));
    EXPECT_TRUE(has_line_starting(log, " %%% direct solar radiation = "));
    EXPECT_TRUE(has_line_starting(log, " %%% sky solar radiation = "));
    EXPECT_TRUE(has_line_starting(log, " %%% atmosphere radiation = "));
    EXPECT_TRUE(has_line_starting(log, " %%% loop of heat balance in tree-canopy ="));
    EXPECT_TRUE(has_line_starting(log, " min.&max. leaf-temp."));
    for (const std::string& l : log) {
        if (l.rfind(" %%% direct solar radiation = ", 0) == 0) {
            EXPECT_NEAR(std::stod(l.substr(31)), sdir, 1e-9 * sdir) << l;
        }
    }

    const ut::jmk_module_debug::JmkDebug& dbg = cnp.debug;
    for (int n = 1; n <= 8; ++n) {
        const double tl = cnp.data.jmk_tleaf(n);
        EXPECT_GT(tl, 280.0);
        EXPECT_LT(tl, 340.0);
        EXPECT_NE(tl, 300.0);
        // Absorbed short-wave and atmospheric radiation are gains.
        EXPECT_GE(dbg.jmk_dbgstore(n, 1), 0.0);
        EXPECT_GE(dbg.jmk_dbgstore(n, 3), 0.0);
        double sum = 0.0, scale = 0.0;
        for (int c = 1; c <= 6; ++c) {
            sum += dbg.jmk_dbgstore(n, c);
            scale = std::max(scale, std::abs(dbg.jmk_dbgstore(n, c)));
        }
        EXPECT_LT(std::abs(sum), 1e-8 * scale) << n;
        const int i = cnp.data.jmk_cell(1, n), j = cnp.data.jmk_cell(2, n);
        EXPECT_NEAR(tl, cnp.data.jmk_tleaf(element(j, i, cnp.data.jmk_cell(3, n))), 1e-8);
        // The leaf exchange kept: sensible gain = coefficient x (air - leaf temperature).
        EXPECT_NEAR(cnp.data.jmk_leafflx(n, 1, 1), cnp.data.jmk_leafflx(n, 2, 1) * (300.0 - tl),
                    0.05 * cnp.data.jmk_leafflx(n, 2, 1));
    }
    // The sunlit corner on top is warmer than the shaded corner at the bottom.
    EXPECT_GT(cnp.data.jmk_tleaf(element(2, 2, 2)), cnp.data.jmk_tleaf(element(3, 3, 1)));
    double lw = 0.0;
    for (int m = 1; m <= cnp.data.njmkdm; ++m) {
        lw += cnp.data.jmk_faceflux(m, 1, 3, 3);
    }
    EXPECT_GT(lw, 0.0);
}

// The atmosphere's long-wave on the canopy block that stands on the mirror face below the grid:
// it enters through the top faces fully and through the side faces by half; what the block
// sends down into the mirror comes back, so that what the leaves absorb is what enters less
// what leaves to the open air.
TEST_F(GridCanopyCase, AtmosphereLongWaveBalanceOverTheMirrorFace) {
    sky_without_sun(control);
    const ut::BlockExtents blk{mx, my, mz, ng, ng, ng};
    Array<double, 4> fx(blk.extended_box(2), 0.0), fy = fx, fz = fx;
    ut::jmk_module_data::jmk_data_put_faceflux(cnp.data, 4, blk, fx.view(), fy.view(), fz.view());
    Array<double, 1> net({Extent{1, cnp.data.njmkal}}, 0.0);
    ut::jmk_cal_canopy_netflux(cnp.data, ng, ng, ng, fx.cview(), fy.cview(), fz.cview(),
                               net.view());
    double absorbed = 0.0, in = 0.0, out = 0.0;
    const Array<double, 4>* f[3] = {&fx, &fy, &fz};
    for (int n = 1; n <= cnp.data.njmk; ++n) {
        absorbed += net(n);
        const std::array<int, 3> c{cnp.data.jmk_cell(1, n), cnp.data.jmk_cell(2, n),
                                   cnp.data.jmk_cell(3, n)};
        for (int a = 0; a < 3; ++a) {
            for (const int side : {-1, 1}) {
                std::array<int, 3> o = c;
                o[a] += side;
                // Open air: an interior cell without leaves (the ghost below the block is the
                // block's mirror image).
                if (o[2] < 1 || element(o[0], o[1], o[2]) > 0) {
                    continue;
                }
                in += (*f[a])(o[0], o[1], o[2], side < 0 ? 1 : 2);
                out += (*f[a])(c[0], c[1], c[2], side < 0 ? 2 : 1);
            }
        }
    }
    // Four top faces of 1 m2, eight side faces of 1 m2 and eight of 1.5 m2.
    const double latm = ut::jmk_module_radiat::jmk_radiat_brunt(298.0, 1500.0);
    EXPECT_NEAR(in, (4.0 + 0.5 * 20.0) * latm, 1e-9 * in);
    EXPECT_GT(absorbed, 0.5 * in);
    EXPECT_NEAR(absorbed, in - out, 1e-9 * in);
}

// A sun below the horizon and an empty flux file: no solar radiation, only the atmosphere's.
TEST_F(GridCanopyCase, EmptyFluxFileMeansNoSun) {
    open_units(control);
    ut::io().open_or_stop(flux_unit, {(dir / "flux.bin").string(), ut::Form::unformatted,
                                      ut::Status::replace, ut::Action::readwrite});
    int ierr = -1;
    prep(ierr);
    radsky(ierr);
    ASSERT_EQ(ierr, 0);
    double solar = 0.0, atmosphere = 0.0;
    for (int m = 1; m <= cnp.data.njmkdm; ++m) {
        for (int a = 1; a <= 3; ++a) {
            for (int d = 1; d <= 2; ++d) {
                solar += cnp.data.jmk_faceflux(m, d, a, 1) + cnp.data.jmk_faceflux(m, d, a, 2);
                atmosphere += cnp.data.jmk_faceflux(m, d, a, 4);
            }
        }
    }
    EXPECT_EQ(solar, 0.0);
    EXPECT_GT(atmosphere, 0.0);
    const Lines log = log_lines();
    EXPECT_TRUE(has_line_starting(log, " %%% direct solar radiation =  0.0"));
    EXPECT_TRUE(has_line_starting(log, " %%% sky solar radiation =  0.0"));
}

// Flux files that do not fit: another grid, a file cut short (its data records are read with
// their status), and values that are no finite numbers (a sun vector that is no number would be
// no sun); the canopy's face radiation stays as it was.
TEST_F(GridCanopyCase, FluxFileThatDoesNotFit) {
    const Vec3 sun{0.3, -0.4, -0.866};
    // Where the values of a record begin: the records before it, each framed by two 4-byte
    // markers, and the record's own first marker.
    auto values_of = [](int record) {
        const std::size_t bytes[13] = {40,  480, 480, 512, 768, 768, 768,
                                       480, 480, 512, 768, 768, 768};
        std::size_t at = 4;
        for (int q = 1; q < record; ++q) {
            at += bytes[q - 1] + 8;
        }
        return at;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Lines not_finite{" ### error : flux file", " value not finite"};
    struct Case {
        int records;
        std::array<int, 4> dims;
        Lines report;
        std::size_t offset = 0; // a value put into the file there, when not 0
        double value = 0.0;
    };
    auto lines = [](Lines head, const Lines& tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        head.insert(head.end(), {" (jmk_difrad_sky)", " (jmk_prep_radsky)"});
        return head;
    };
    const Case cases[] = {
        {13,
         {5, 4, 3, 2},
         lines({" ### error : flux file", " size not consistent"},
               {" mx,my,mz,mrad(flux file)= 5 4 3 2", " mx,my,mz,mrad(specified)= 4 4 3 2"})},
        {9, {4, 4, 3, 2}, lines({" ### error : flux file", " read error happened"}, {})},
        {13,
         {4, 4, 3, 2},
         lines(not_finite, {" record no. = 1", " sun vector = 0.3 -0.4 NaN"}),
         values_of(1) + 16 + 16,
         nan},
        // r(i, j, k, d), i fastest: (2, 3, 1, 2) is value 1 + 8 + 48.
        {13,
         {4, 4, 3, 2},
         lines(not_finite, {" record no. = 5", " i,j,k,d,value = 2 3 1 2 NaN"}),
         values_of(5) + 8 * 57,
         nan},
        // Band 2 through the z faces, k = 0..3: (4, 4, 0) is value 3 + 12.
        {13,
         {4, 4, 3, 2},
         lines(not_finite, {" record no. = 10", " i,j,k,value = 4 4 0 -Infinity"}),
         values_of(10) + 8 * 15,
         -std::numeric_limits<double>::infinity()},
    };
    for (const Case& c : cases) {
        cnp = ut::GridCanopy{};
        open_units(control);
        write_flux_file(sun, c.records, c.dims);
        if (c.offset > 0) {
            ut::io().close(flux_unit);
            std::string bytes = uttest::read_file(dir / "flux.bin");
            ASSERT_LE(c.offset + 8, bytes.size());
            std::memcpy(bytes.data() + c.offset, &c.value, 8);
            uttest::write_file(dir / "flux.bin", bytes);
            open_flux_file();
        }
        int ierr = -1;
        prep(ierr);
        cnp.data.jmk_faceflux.fill(0.125);
        radsky(ierr);
        EXPECT_EQ(ierr, 1);
        for (double v : cnp.data.jmk_faceflux.flat()) {
            ASSERT_EQ(v, 0.125);
        }
        const Lines log = log_lines();
        ASSERT_GE(log.size(), c.report.size());
        EXPECT_EQ(tail_of(log, c.report.size()), c.report);
        ut::io().close_all();
    }
}

// Each refusal is named first with the file, the group's line and the key with its value.
TEST_F(GridCanopyCase, SkyGroupChecks) {
    const struct {
        std::string group;
        Lines report;
    } cases[] = {
        {"PPA=1.5, EVAP=1500.0, TA=298.0",
         {"PPA = 1.5", " ### error : data error", " ppa =  1.5", " it must be >= 0 & <=1"}},
        {"PPA=0.7, EVAP=1500.0",
         {"TA is not given", " ### error : data error", " lack of data : ta"}},
        {"EVAP=-1.0, PPA=0.5",
         {"EVAP = -1.0", " ### error : data error", " evap =  -1.0", " it must be >= 0"}},
    };
    for (const auto& c : cases) {
        cnp = ut::GridCanopy{};
        open_units("&JMK_DATA CALJMK=T /\n&JMK_RADSKY " + c.group + " /\n");
        int ierr = -1;
        prep(ierr);
        radsky(ierr);
        EXPECT_EQ(ierr, 1);
        Lines expected = c.report;
        expected.front() = " file \"" + (dir / "cntl.dat").string() +
                           "\" line 2: JMK_RADSKY : " + expected.front();
        expected.push_back(" (jmk_prep_radsky)");
        const Lines log = log_lines();
        EXPECT_EQ(Lines(log.end() - static_cast<long>(expected.size()), log.end()), expected);
        ut::io().close_all();
    }
}

// A group that cannot be read is named with its file and line on standard error, as the
// common reader names one, before its read error in the log.
TEST_F(GridCanopyCase, UnreadableSkyGroupNamesWhere) {
    open_units("&JMK_DATA CALJMK=T /\n&JMK_RADSKY PPA=0.5, TAU=1 /\n");
    int ierr = -1;
    prep(ierr);
    ::testing::internal::CaptureStderr();
    radsky(ierr);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(err, "input error: file \"" + (dir / "cntl.dat").string() +
                       "\" line 2: unknown name \"TAU\" in group &JMK_RADSKY\n");
    const Lines log = log_lines();
    ASSERT_GE(log.size(), 2U);
    EXPECT_EQ(log.back(), " (jmk_prep_radsky)");
    ut::io().close_all();
}

// With the canopy off the set-up reads JMK_DATA only and the later steps do nothing.
TEST_F(GridCanopyCase, CanopyOff) {
    open_units("&JMK_DATA CALJMK=F /\n&JMK_RADIAT LOPRAD=0 /\n");
    int ierr = -1;
    prep(ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(bnd.jmk_bndtyp[0], 0);
    EXPECT_EQ(cnp.data.jmk_logunit, ut::unit_stdout);
    radsky(ierr);
    EXPECT_EQ(ierr, 0);
    balance(ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(cnp.data.jmk_tleaf.size(), 0U);
}

// Long-wave from the ground below the canopy: a side face carries half the emission of the open
// cell's column times its area, a bottom face all of it; an open cell over a column without
// ground data sends nothing.
TEST_F(GridCanopyCase, GroundBelowTheCanopy) {
    xgrd = table({1.2, 1.2, 1.2, 1.2});
    ygrd = table({2.02, 2.02, 2.02, 2.02});
    lad.fill(0.0);
    lad(2, 2, 2) = 1.0;
    ground(1, 2, 290.0);
    ground(3, 2, -1.0);
    open_units("&JMK_DATA CALJMK=T /\n");
    int ierr = -1;
    prep(ierr);
    ASSERT_EQ(ierr, 0);
    Array<double, 4> fx(ut::BlockExtents{mx, my, mz, ng, ng, ng}.extended_box(2), -7.0), fy = fx,
                                                                                         fz = fx;
    ut::jmk_set_lwrbnd(cnp.data, bnd, pd, indcmm, ut::BlockExtents{mx, my, mz, ng, ng, ng},
                       xgrd.cview(), ygrd.cview(), zgrd.cview(), tdrg.cview(), swlr.cview(),
                       fx.view(), fy.view(), fz.view(), ierr);
    ASSERT_EQ(ierr, 0);
    const double e300 = 5.10336e-8 * std::pow(300.0, 4);
    EXPECT_NEAR(fz(2, 2, 1, 1), 1002.0141, 5e-5);
    EXPECT_NEAR(fz(2, 2, 1, 1), 1.2 * 2.02 * e300, 1e-9);
    EXPECT_NEAR(fx(1, 2, 2, 1), 0.5 * 2.02 * 1.5 * 5.10336e-8 * std::pow(290.0, 4), 1e-9);
    EXPECT_EQ(fx(3, 2, 2, 2), 0.0);
    EXPECT_NEAR(fy(2, 1, 2, 1), 0.5 * 1.2 * 1.5 * e300, 1e-9);
    EXPECT_EQ(fz(2, 2, 3, 2), -7.0); // nothing from above
    EXPECT_EQ(fz(2, 2, 2, 1), -7.0); // nor into it from the canopy cell itself
}

TEST_F(GridCanopyCase, CanopyOverAColumnWithoutGround) {
    lad(4, 4, 3) = 2.0; // a canopy cell in the top layer of column (4, 4)
    ground(2, 3, -1.0);
    ground(4, 4, -1.0);
    open_units(control);
    int ierr = -1;
    prep(ierr);
    ASSERT_EQ(ierr, 0);
    balance(ierr);
    EXPECT_EQ(ierr, 1);
    for (int n = 1; n <= cnp.data.njmk; ++n) {
        EXPECT_EQ(cnp.data.jmk_tleaf(n), 300.0);
    }
    const Lines log = log_lines();
    EXPECT_EQ(
        Lines(log.end() - 6, log.end()),
        (Lines{" ### error : data error", " no land found ; (i,j)= 2 3", " ### error : data error",
               " no land found ; (i,j)= 4 4", " (jmk_set_lwrbnd)", " (jmk_cal_canopy)"}));
}

// Air whose temperature is no number around one canopy cell: the balance fails there, naming
// the cell, instead of converging on leaf temperatures that are no numbers; the canopy state
// stays as it was.
TEST_F(GridCanopyCase, AirTemperatureThatIsNoNumberFailsTheBalance) {
    t(3, 2, 1) = std::numeric_limits<double>::quiet_NaN();
    sky_without_sun(control);
    const Array<double, 4> faceflux = cnp.data.jmk_faceflux;
    int ierr = -1;
    balance(ierr);
    EXPECT_EQ(ierr, 1);
    for (int n = 1; n <= cnp.data.njmk; ++n) {
        EXPECT_EQ(cnp.data.jmk_tleaf(n), 300.0);
    }
    EXPECT_EQ(cnp.data.jmk_faceflux.flat().size(), faceflux.flat().size());
    EXPECT_TRUE(std::equal(faceflux.flat().begin(), faceflux.flat().end(),
                           cnp.data.jmk_faceflux.flat().begin()));
    const Lines log = log_lines();
    EXPECT_FALSE(has_line_starting(log, " %%% loop of heat balance in tree-canopy ="));
    const Lines tail = tail_of(log, 5);
    EXPECT_EQ(tail[0], " ### error : heat balance in tree-canopy");
    EXPECT_EQ(tail[1], " leaf temperature not finite : iteration,element,(i,j,k) = 1 " +
                           std::to_string(element(3, 2, 1)) + " 3 2 1");
    EXPECT_EQ(tail[2].rfind(" leaf-temp.,step = 300.0 NaN", 0), 0U) << tail[2];
    EXPECT_EQ(tail[3].rfind(" pressure,air-temp.,humidity,wind = 101325.0 NaN ", 0), 0U) << tail[3];
    EXPECT_EQ(tail[4], " (jmk_cal_canopy)");
}

// Without canopy cells the balance converges at once with no change, and the extremes keep
// their start values.
TEST_F(GridCanopyCase, BalanceWithoutCanopyCells) {
    lad.fill(0.0);
    open_units(control);
    ut::io().open_or_stop(flux_unit, {(dir / "flux.bin").string(), ut::Form::unformatted,
                                      ut::Status::replace, ut::Action::readwrite});
    int ierr = -1;
    prep(ierr);
    radsky(ierr);
    balance(ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(tail_of(log_lines(), 2),
              (Lines{" %%% loop of heat balance in tree-canopy = 1 0.0 -1.0",
                     " min.&max. leaf-temp. 1.0E+20 -1.0E+20"}));
}

// A heat balance that cannot converge within its iterations stops the program.
TEST_F(GridCanopyCase, NoConvergenceStops) {
    open_units("&JMK_DATA CALJMK=T /\n&JMK_HTRANS LOPHBL=1 /\n");
    int ierr = -1;
    prep(ierr);
    ut::io().open_or_stop(flux_unit, {(dir / "flux.bin").string(), ut::Form::unformatted,
                                      ut::Status::replace, ut::Action::readwrite});
    EXPECT_EXIT(
        {
            ::dup2(2, 1);
            int e = 0;
            balance(e);
        },
        ::testing::ExitedWithCode(231), "### program error -1- \\(jmk_cal_canopy\\)\nSTOP 999");
}

} // namespace
