#include "run/k3d_prep_init.hpp"

#include "boundary/base/k3d_bcg.hpp"
#include "canopy/core/jmkrsrtio.hpp"
#include "common/block_extents.hpp"
#include "common/listout.hpp"
#include "common/records.hpp"
#include "common/units.hpp"
#include "geometry/k3d_cldens.hpp"
#include "run/k3d_out_rstrt.hpp"
#include "run/k3d_read_cntdat.hpp"
#include "run/read_init.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

namespace ut {

namespace {

constexpr const char* routine = "k3d_prep_init";
constexpr const char* restart_error = "### error : restart file (k3d_prep_init)";

// What the reals of a dump record must be: finite, and the turbulence fields also above 0.
enum class DumpReals { finite, positive };

// Writes the report of a value of dump record `number` that is not finite, or not above 0,
// with the file and the value's number within the record (or model values).
void refuse_dump_value(int unit, int iunmsg, int number, const char* content, std::size_t at,
                       double value, int& ierr) {
    list_write(iunmsg, restart_error);
    list_write(iunmsg, std::isfinite(value) ? "value <= 0 in record" : "value not finite in record",
               number, ": ", content);
    list_write(iunmsg, "file = ", io().at(unit).name());
    list_write(iunmsg, "value no.", static_cast<long long>(at), "=", value);
    trail(ierr, iunmsg, routine);
}

// Reads the next record of a dump, which must hold exactly `expected` bytes, its reals from
// byte `reals_from` on. A record that is missing, damaged or of another length is reported by
// its number and content, so that a cut or foreign file ends the start instead of leaving a
// field half read; so is a real that is not finite (or, for the turbulence fields, not above
// 0), which would otherwise spread through the first step (the floors of k and epsilon keep a
// NaN) and end the run far from its cause.
bool read_dump_record(int unit, int iunmsg, RecordIn& rec, long long expected, int number,
                      const char* content, int& ierr, std::size_t reals_from = 0,
                      DumpReals rule = DumpReals::finite) {
    std::string why;
    if (read_record(unit, rec, why, expected) != 0) {
        list_write(iunmsg, restart_error);
        list_write(iunmsg, "unreadable record", number, ": ", content);
        list_write(iunmsg, why);
        trail(ierr, iunmsg, routine);
        return false;
    }
    double value = 0.0;
    const std::size_t at =
        rule == DumpReals::positive
            ? rec.find_r8([](double v) { return !(v > 0.0 && std::isfinite(v)); }, value,
                          reals_from)
            : rec.find_r8([](double v) { return !std::isfinite(v); }, value, reals_from);
    if (at > 0) {
        refuse_dump_value(unit, iunmsg, number, content, at, value, ierr);
        return false;
    }
    return true;
}

// The values 1..count that a model's own reader took from its dump record, the first of them
// the record's value number `first`, must be finite.
bool model_values_finite(int unit, int iunmsg, const Array<double, 1>& values, int count,
                         std::size_t first, int number, const char* content, int& ierr) {
    for (int n = 1; n <= count; ++n) {
        if (!std::isfinite(values(n))) {
            refuse_dump_value(unit, iunmsg, number, content,
                              first + static_cast<std::size_t>(n - 1), values(n), ierr);
            return false;
        }
    }
    return true;
}

// Takes the interior cells of one component from the record (its length is already checked).
void take_interior(RecordIn& rec, View<double, 3> q, int mx, int my, int mz) {
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                rec.r8(q(i, j, k));
            }
        }
    }
}

// Takes a face field over faces 0..m of its own direction (`axis` 0, 1, 2) and the interior
// rows across; the face-0 value of a direction without ghost layers, which the field does not
// have, is passed over.
void take_faces(RecordIn& rec, View<double, 3> q, int axis, int mx, int my, int mz,
                bool has_face0) {
    const int i0 = axis == 0 ? 0 : 1;
    const int j0 = axis == 1 ? 0 : 1;
    const int k0 = axis == 2 ? 0 : 1;
    double skipped = 0.0;
    for (int k = k0; k <= mz; ++k) {
        for (int j = j0; j <= my; ++j) {
            for (int i = i0; i <= mx; ++i) {
                const bool on_face0 =
                    (axis == 0 && i == 0) || (axis == 1 && j == 0) || (axis == 2 && k == 0);
                rec.r8(on_face0 && !has_face0 ? skipped : q(i, j, k));
            }
        }
    }
}

// The solid temperatures of the interior cells, taken from the solid record, must be finite.
bool solid_values_finite(int unit, int iunmsg, BlockExtents blk,
                         const sld_module_data::SldData& sld, int& ierr) {
    std::size_t at = 0;
    for (int k = 1; k <= blk.mz; ++k) {
        for (int j = 1; j <= blk.my; ++j) {
            for (int i = 1; i <= blk.mx; ++i) {
                ++at;
                if (!std::isfinite(sld.tsld(i, j, k))) {
                    refuse_dump_value(unit, iunmsg, 12, "solid (tsld)", at, sld.tsld(i, j, k),
                                      ierr);
                    return false;
                }
            }
        }
    }
    return true;
}

// Reads the dumps of the restart file one after the other up to the one of step `iters`.
bool restart_start(const LogUnits& log, int unit, BlockExtents blk, int ns, int iters, double& time,
                   double& ppref, View<double, 3> pr, View<double, 3> t, View<double, 4> ys,
                   View<double, 3> ru, View<double, 3> rv, View<double, 3> rw, View<double, 4> ak,
                   jmk_module_data::JmkData& jmk, rad_module_data::RadData& rad,
                   sld_module_data::SldData& sld, bool& turbulence_read, int& ierr) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    const int iunmsg = log.iunmsg;
    const long long ncell = static_cast<long long>(mx) * my * mz;
    RecordIn rec;
    int previous = -999;
    while (true) {
        std::string why;
        const int status = read_record(unit, rec, why, 4LL * restart_header_items);
        if (status < 0) {
            list_write(iunmsg, restart_error);
            list_write(iunmsg, "end of file detected");
            trail(ierr, iunmsg, routine);
            return false;
        }
        if (status > 0) {
            list_write(iunmsg, restart_error);
            list_write(iunmsg, "unreadable record", 1, ": ", "header");
            list_write(iunmsg, why);
            trail(ierr, iunmsg, routine);
            return false;
        }
        std::array<std::int32_t, restart_header_items> head{};
        rec.i4(std::span<std::int32_t>(head));
        if (head[0] != mx || head[1] != my || head[2] != mz || head[3] != ns) {
            list_write(iunmsg, restart_error);
            list_write(iunmsg, "size not consistent");
            list_write(iunmsg, "mx,my,mz,ns(restart file)=", head[0], head[1], head[2], head[3]);
            list_write(iunmsg, "mx,my,mz,ns(specified)   =", mx, my, mz, ns);
            trail(ierr, iunmsg, routine);
            return false;
        }

        if (!read_dump_record(unit, iunmsg, rec, 12, 2, "iter,time", ierr, 4)) {
            return false;
        }
        std::int32_t step = 0;
        rec.i4(step);
        rec.r8(time);

        if (!read_dump_record(unit, iunmsg, rec, 8 * (1 + ncell), 3, "ppref,pr", ierr)) {
            return false;
        }
        rec.r8(ppref);
        take_interior(rec, pr, mx, my, mz);

        if (!read_dump_record(unit, iunmsg, rec, 8 * ncell, 4, "t", ierr)) {
            return false;
        }
        take_interior(rec, t, mx, my, mz);

        if (!read_dump_record(unit, iunmsg, rec, 8 * ncell * ns, 5, "ys", ierr)) {
            return false;
        }
        for (int n = 1; n <= ns; ++n) {
            take_interior(rec, component(ys, n), mx, my, mz);
        }

        const long long nru = 8LL * (mx + 1) * my * mz;
        const long long nrv = 8LL * mx * (my + 1) * mz;
        const long long nrw = 8LL * mx * my * (mz + 1);
        if (!read_dump_record(unit, iunmsg, rec, nru, 6, "ru", ierr)) {
            return false;
        }
        take_faces(rec, ru, 0, mx, my, mz, ngx > 0);
        if (!read_dump_record(unit, iunmsg, rec, nrv, 7, "rv", ierr)) {
            return false;
        }
        take_faces(rec, rv, 1, mx, my, mz, ngy > 0);
        if (!read_dump_record(unit, iunmsg, rec, nrw, 8, "rw", ierr)) {
            return false;
        }
        take_faces(rec, rw, 2, mx, my, mz, ngz > 0);

        turbulence_read = head[4] > 0;
        if (turbulence_read) {
            if (!read_dump_record(unit, iunmsg, rec, 24 * ncell, 9, "ak", ierr, 0,
                                  DumpReals::positive)) {
                return false;
            }
            for (int c = 1; c <= 3; ++c) {
                take_interior(rec, component(ak, c), mx, my, mz);
            }
        }

        jmk_module_data::jmkrsrtio(jmk, 1, unit, iunmsg, head[5], head[6], ierr);
        if (ierr != 0) {
            trail(ierr, iunmsg, routine);
            return false;
        }
        rad_module_data::radrsrtio(1, unit, iunmsg, head[7], head[8], rad, ierr);
        if (ierr != 0) {
            trail(ierr, iunmsg, routine);
            return false;
        }
        const int nbsrf = std::max(rad.nbsrf, 0);
        if (head[7] >= 1 && !(model_values_finite(unit, iunmsg, rad.tbsrf, nbsrf, 1, 11,
                                                  "radiation (tbsrf)", ierr) &&
                              model_values_finite(unit, iunmsg, rad.radj, rad.nfc,
                                                  static_cast<std::size_t>(nbsrf) + 1, 11,
                                                  "radiation (radj)", ierr))) {
            return false;
        }
        if (head[9] > 0) {
            sld_module_data::sld_io_restart(1, unit, iunmsg, mx, my, mz, sld, ierr);
            if (ierr != 0) {
                trail(ierr, iunmsg, routine);
                return false;
            }
            if (sld.calsld && !solid_values_finite(unit, iunmsg, blk, sld, ierr)) {
                return false;
            }
        }

        if (step == iters) {
            return true;
        }
        if (step > iters) {
            list_write(iunmsg, restart_error);
            list_write(iunmsg, "specified iteration counts not found");
            list_write(iunmsg, "iteration (restart file)=", previous, " & ", step);
            list_write(iunmsg, "iteration (specified)   =", iters);
            trail(ierr, iunmsg, routine);
            return false;
        }
        previous = step;
    }
}

// The uniform start: the control values in the interior cells, the velocities still as
// velocities (the completion turns them into momenta), then the hydrostatic state where it
// applies.
void uniform_start(const LogUnits& log, BlockExtents blk, int ns, View<const double, 2> zgrd,
                   int& iters, double& time, double& ppref, View<double, 3> pr, View<double, 3> t,
                   View<double, 4> ys, View<double, 3> ru, View<double, 3> rv, View<double, 3> rw,
                   View<double, 4> ak, const RunControl& rc, const SpeciesData& spc,
                   const k3d_module_exner::ExnerData& exner, const BoundaryTable& tb,
                   const ProcessData& pd, const k3d_module_indcmm::ExchangeBoxes& indcmm,
                   int& ifill_turb) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    iters = 0;
    time = 0.0;
    ppref = rc.pp0;
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                t(i, j, k) = rc.t0;
                for (int n = 1; n <= ns; ++n) {
                    ys(i, j, k, n) = rc.ys0(n);
                }
                ru(i, j, k) = rc.uini;
                rv(i, j, k) = rc.vini;
                rw(i, j, k) = rc.wini;
            }
        }
    }
    k3d_module_exner::k3d_init_exner(blk, ns, ifill_turb, zgrd, pr, t, ys, ru, rv, rw, ak, exner,
                                     rc, spc, tb, log.iunmsg, pd, indcmm);
    const auto k_field = component(ak, 1).flat();
    const auto third = component(ak, 3).flat();
    std::copy(k_field.begin(), k_field.end(), third.begin());
}

// Velocities of the faces 0..m of one direction (`axis` 0, 1, 2; interior rows across) become
// momenta: each is multiplied by the density interpolated linearly to the face from the two
// cells beside it, weighted with the cell widths `width` (column 3 of the grid table).
void velocity_to_momentum(View<double, 3> q, int axis, int mx, int my, int mz,
                          View<const double, 3> r, View<const double, 2> width_table) {
    const int i0 = axis == 0 ? 0 : 1;
    const int j0 = axis == 1 ? 0 : 1;
    const int k0 = axis == 2 ? 0 : 1;
    const int di = axis == 0 ? 1 : 0;
    const int dj = axis == 1 ? 1 : 0;
    const int dk = axis == 2 ? 1 : 0;
    for (int k = k0; k <= mz; ++k) {
        for (int j = j0; j <= my; ++j) {
            for (int i = i0; i <= mx; ++i) {
                const int l = axis == 0 ? i : (axis == 1 ? j : k);
                const double d0 = width_table(l, 3);
                const double d1 = width_table(l + 1, 3);
                const double r0 = r(i, j, k);
                const double r1 = r(i + di, j + dj, k + dk);
                q(i, j, k) = q(i, j, k) * (r0 * d1 + r1 * d0) / (d0 + d1);
            }
        }
    }
}

} // namespace

void k3d_prep_init(const LogUnits& log, int unit, BlockExtents blk, int ns,
                   View<const double, 2> xgrd, View<const double, 2> ygrd,
                   View<const double, 2> zgrd, [[maybe_unused]] View<const int, 3> iobs, int& iters,
                   double& time, double& ppref, View<double, 3> pr, View<double, 4> r,
                   View<double, 3> t, View<double, 4> ys, View<double, 3> ru, View<double, 3> rv,
                   View<double, 3> rw, View<double, 4> ak, const RunControl& rc,
                   const SpeciesData& spc, const k3d_module_exner::ExnerData& exner,
                   BoundaryTable& tb, jmk_module_data::JmkData& jmk, rad_module_data::RadData& rad,
                   sld_module_data::SldData& sld,
                   [[maybe_unused]] const kkk_module_init::InitData& init,
                   [[maybe_unused]] const std::string& restart_name, const ProcessData& pd,
                   const k3d_module_indcmm::ExchangeBoxes& indcmm,
                   const RegionMomentumStep& set_region_momenta, DebugSwitches dbg, int& ierr) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    ierr = 0;
    const int iunmsg = log.iunmsg;
    // Stays 1 only while no start has supplied the turbulence fields.
    int ifill_turb = rc.lturb;

    if (iters < 0) {
        uniform_start(log, blk, ns, zgrd, iters, time, ppref, pr, t, ys, ru, rv, rw, ak, rc, spc,
                      exner, tb, pd, indcmm, ifill_turb);
    } else if (iters == 0) {
        // Start from a coarser mesh: its reader fills pr, t, ys, ru, rv, rw and the turbulence
        // fields, sets the step number, the time and ppref, and says whether the turbulence
        // fields still need their start values; the cells its data did not reach are reset,
        // with the initial k and epsilon.
        k3d_chk_keini(iunmsg, rc, routine, ierr);
        if (ierr != 0) {
            return;
        }
        kkk_module_init::read_init(unit, log, pd, init, restart_name, blk, ns, pr, t, ys, ru, rv,
                                   rw, ak, iters, time, ppref, ifill_turb, ierr);
        if (ierr != 0) {
            return trail(ierr, iunmsg, routine);
        }
        kkk_module_init::rstmgini(log.iunlog, blk, ns, rc, iobs, zgrd, pr, t, ys, ak);
        const auto k_field = component(ak, 1).flat();
        const auto third = component(ak, 3).flat();
        std::copy(k_field.begin(), k_field.end(), third.begin());
    } else {
        bool turbulence_read = false;
        if (!restart_start(log, unit, blk, ns, iters, time, ppref, pr, t, ys, ru, rv, rw, ak, jmk,
                           rad, sld, turbulence_read, ierr)) {
            return;
        }
        if (rc.lturb == 1 && turbulence_read) {
            ifill_turb = 0;
        }
        // A dump without turbulence fields: the initial k and epsilon fill them.
        if (ifill_turb == 1) {
            k3d_chk_keini(iunmsg, rc, routine, ierr);
            if (ierr != 0) {
                return;
            }
        }
    }

    // Turbulence fields of the interior cells.
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                if (ifill_turb == 1) {
                    ak(i, j, k, 1) = rc.akini;
                    ak(i, j, k, 2) = rc.aeini;
                    ak(i, j, k, 3) = rc.akini;
                } else {
                    ak(i, j, k, 1) = std::max(ak(i, j, k, 1), rc.aklw);
                    ak(i, j, k, 2) = std::max(ak(i, j, k, 2), rc.aelw);
                    ak(i, j, k, 3) = std::max(ak(i, j, k, 3), rc.aklw);
                }
            }
        }
    }
    if (rc.lturb != 1) {
        const auto all = ak.flat();
        std::fill(all.begin(), all.end(), 1.0e-20);
    }

    // Mass fractions: positive and summing to one in every interior cell.
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                double sum = 0.0;
                for (int n = 1; n <= ns; ++n) {
                    ys(i, j, k, n) = std::max(ys(i, j, k, n), 1.0e-20);
                    sum += ys(i, j, k, n);
                }
                for (int n = 1; n <= ns; ++n) {
                    ys(i, j, k, n) /= sum;
                }
            }
        }
    }

    k3d_bcg_scalar(blk, pr, tb.bcdom, pd, indcmm);
    k3d_bcg_scalar(blk, t, tb.bcdom, pd, indcmm);
    k3d_bcg_scalar(blk, ns, ys, tb.bcdom, pd, indcmm);
    k3d_bcg_scalar(blk, 3, ak, tb.bcdom, pd, indcmm);

    const View<double, 3> rho = component(r, 1);
    k3d_cldens(blk, ns, ppref, pr, t, ys, rho, spc, exner, tb);

    if (iters < 1) {
        // After the uniform start the face values are still velocities.
        if (ngx > 0) {
            velocity_to_momentum(ru, 0, mx, my, mz, rho, xgrd);
        }
        if (ngy > 0) {
            velocity_to_momentum(rv, 1, mx, my, mz, rho, ygrd);
        }
        if (ngz > 0) {
            velocity_to_momentum(rw, 2, mx, my, mz, rho, zgrd);
        }
        // The boundary-region momenta; a caller without that step of the boundary conditions
        // passes none, and the faces keep the uniform momenta.
        if (set_region_momenta) {
            Array<double, 4> work1(blk.extended_box(3), 0.0);
            Array<double, 4> work2(blk.extended_box(3), 0.0);
            set_region_momenta(blk, work1.view(), work2.view(), rho, ru, rv, rw);
        }
    }

    k3d_bcg_velstg(blk, 1, ru, rv, rw, tb.bcdom, pd, indcmm);

    // A direction without ghost layers has no faces that carry flow.
    for (const auto& [ng, q] : {std::pair{ngx, ru}, std::pair{ngy, rv}, std::pair{ngz, rw}}) {
        if (ng == 0) {
            const auto all = q.flat();
            std::fill(all.begin(), all.end(), 0.0);
        }
    }
    if (dbg.on(2)) {
        const ListingStamp& at = dbg.at();
        prt_array_real(at, "r/k3d_prep_init", blk, rho);
        prt_array_real(at, "t/k3d_prep_init", blk, t);
        prt_array_real(at, "ys/k3d_prep_init", blk, ys, ns);
        prt_array_real(at, "ru/k3d_prep_init", blk, ru);
        prt_array_real(at, "rv/k3d_prep_init", blk, rv);
        prt_array_real(at, "rw/k3d_prep_init", blk, rw);
        prt_array_real(at, "ak/k3d_prep_init", blk, ak, 3);
    }
}

} // namespace ut
