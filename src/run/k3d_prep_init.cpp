#include "run/k3d_prep_init.hpp"

#include "boundary/base/k3d_bcg.hpp"
#include "canopy/core/jmkrsrtio.hpp"
#include "common/block_extents.hpp"
#include "common/listout.hpp"
#include "common/records.hpp"
#include "common/units.hpp"
#include "geometry/k3d_cldens.hpp"
#include "run/dump_values.hpp"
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

// The dump being read and the record last read: where a refusal says it stands.
struct DumpCursor {
    DumpPlace at;
    long long records = 0; // records of the file read so far
};

// Reads the next record of the dump as its record `number`, which must hold exactly `expected`
// bytes. A record that is missing, damaged or of another length is refused with its place, so
// that a cut or foreign file ends the start instead of leaving a field half read.
bool read_dump_record(int unit, int iunmsg, RecordIn& rec, long long expected, DumpCursor& cur,
                      int number, const char* content, int& ierr) {
    cur.at.record = number;
    cur.at.file_record = cur.records + 1;
    std::string why;
    if (read_record(unit, rec, why, expected) != 0) {
        list_write(iunmsg, restart_error);
        list_write(iunmsg, "unreadable record", number, ": ", content);
        list_write(iunmsg, dump_place_text(cur.at));
        list_write(iunmsg, why);
        trail(ierr, iunmsg, routine);
        return false;
    }
    ++cur.records;
    return true;
}

// The values of `block` of the record just read must lie in `range`: a value that no state can
// have (not finite; a temperature, k or epsilon not above 0; a mass fraction outside [0, 1])
// would spread through the first step (the floors of k and epsilon keep a NaN, the restart
// takes the mass fractions as they are) and end the run far from its cause.
bool refuse_value(int iunmsg, const DumpPlace& at, const char* content, const DumpBlock& block,
                  DumpRange range, const DumpFault& fault, int& ierr) {
    list_write(iunmsg, restart_error);
    write_dump_fault(iunmsg, at, content, block, range, fault);
    trail(ierr, iunmsg, routine);
    return false;
}

bool dump_values_usable(int iunmsg, const RecordIn& rec, const DumpCursor& cur, const char* content,
                        const DumpBlock& block, DumpRange range, int& ierr) {
    DumpFault fault;
    if (!find_dump_fault(rec, block, range, fault)) {
        return true;
    }
    return refuse_value(iunmsg, cur.at, content, block, range, fault, ierr);
}

// The mass fractions of every cell of `block` must not all be 0: the restart takes them as
// they are, and the equation of state would give such a cell an infinite density.
bool mixture_present(int iunmsg, RecordIn& rec, const DumpCursor& cur, const char* content,
                     const DumpBlock& block, int& ierr) {
    DumpFault fault;
    if (!find_empty_mixture(rec, block, fault)) {
        return true;
    }
    list_write(iunmsg, restart_error);
    write_empty_mixture(iunmsg, cur.at, content, block, fault);
    trail(ierr, iunmsg, routine);
    return false;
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

// Where the radiation or the solid part of the state came from: the place of the last record
// of that part that was read (the part of an earlier dump stays when the chosen dump has none).
struct ModelRecordRead {
    bool read = false;
    DumpPlace at;
};

// The surface temperatures and radiosities, and the solid temperatures, that the restart leaves
// in the models: surface and solid temperatures finite and above 0, radiosities finite.
bool model_values_usable(int iunmsg, BlockExtents blk, const rad_module_data::RadData& rad,
                         const ModelRecordRead& rad_read, const sld_module_data::SldData& sld,
                         const ModelRecordRead& sld_read, int& ierr) {
    const auto refuse = [&](const DumpPlace& at, const char* content, const DumpBlock& block,
                            DumpRange range, const DumpFault& fault) {
        return refuse_value(iunmsg, at, content, block, range, fault, ierr);
    };
    // The first of values 1..count of a model's list that leaves `range`, refused as
    // name(n) of the radiation record.
    const auto list_usable = [&](const Array<double, 1>& values, int count, const char* name,
                                 const char* content, DumpRange range) {
        for (int n = 1; n <= count; ++n) {
            if (!in_dump_range(values(n), range)) {
                DumpFault f;
                f.value = values(n);
                const std::string item = std::string(name) + "(" + std::to_string(n) + ")";
                return refuse(rad_read.at, content, dump_value(item.c_str()), range, f);
            }
        }
        return true;
    };
    if (rad_read.read &&
        !(list_usable(rad.tbsrf, std::max(rad.nbsrf, 0), "tbsrf", "radiation (tbsrf)",
                      DumpRange::positive) &&
          list_usable(rad.radj, rad.nfc, "radj", "radiation (radj)", DumpRange::finite))) {
        return false;
    }
    if (sld_read.read) {
        for (int k = 1; k <= blk.mz; ++k) {
            for (int j = 1; j <= blk.my; ++j) {
                for (int i = 1; i <= blk.mx; ++i) {
                    if (!in_dump_range(sld.tsld(i, j, k), DumpRange::positive)) {
                        DumpFault f;
                        f.cell = true;
                        f.i = i;
                        f.j = j;
                        f.k = k;
                        f.value = sld.tsld(i, j, k);
                        return refuse(sld_read.at, "solid (tsld)",
                                      dump_block(1, 1, blk.mx, 1, blk.my, 1, blk.mz, 1, "tsld"),
                                      DumpRange::positive, f);
                    }
                }
            }
        }
    }
    return true;
}

// What the start takes from the chosen dump beyond the fields every run has: the turbulence
// fields (the k-epsilon model runs) and the pressure field as an absolute pressure (the
// equation of state takes it).
struct RestartUse {
    bool turbulence = false;
    bool absolute_pressure = false;
};

// Reads the dumps of the restart file one after the other up to the one of step `iters`. Each
// dump before it is read in full, its records checked for their lengths; the values are
// checked in the dump that the start takes (`takes` says which of them it uses).
bool restart_start(const LogUnits& log, int unit, BlockExtents blk, int ns, int iters,
                   const RestartUse& takes, double& time, double& ppref, View<double, 3> pr,
                   View<double, 3> t, View<double, 4> ys, View<double, 3> ru, View<double, 3> rv,
                   View<double, 3> rw, View<double, 4> ak, jmk_module_data::JmkData& jmk,
                   rad_module_data::RadData& rad, sld_module_data::SldData& sld,
                   bool& turbulence_read, int& ierr) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    const int iunmsg = log.iunmsg;
    const long long ncell = static_cast<long long>(mx) * my * mz;
    RecordIn rec;
    DumpCursor cur;
    cur.at.file = io().at(unit).name();
    cur.at.dump = 0;
    ModelRecordRead rad_read;
    ModelRecordRead sld_read;
    int previous = -999;
    // Adds the place of a record read by another model's reader to its refusal.
    const auto model_refused = [&](int number) {
        cur.at.record = number;
        cur.at.file_record = cur.records + 1;
        list_write(iunmsg, dump_place_text(cur.at));
        trail(ierr, iunmsg, routine);
        return false;
    };
    while (true) {
        ++cur.at.dump;
        cur.at.step_known = false;
        cur.at.record = 1;
        cur.at.file_record = cur.records + 1;
        std::string why;
        const int status = read_record(unit, rec, why, 4LL * restart_header_items);
        if (status < 0) {
            list_write(iunmsg, restart_error);
            list_write(iunmsg, "end of file detected");
            list_write(iunmsg, where_text(cur.at.file, 0) + ": no dump of step", iters, "in",
                       cur.at.dump - 1, "dumps");
            trail(ierr, iunmsg, routine);
            return false;
        }
        if (status > 0) {
            list_write(iunmsg, restart_error);
            list_write(iunmsg, "unreadable record", 1, ": ", "header");
            list_write(iunmsg, dump_place_text(cur.at));
            list_write(iunmsg, why);
            trail(ierr, iunmsg, routine);
            return false;
        }
        ++cur.records;
        std::array<std::int32_t, restart_header_items> head{};
        rec.i4(std::span<std::int32_t>(head));
        if (head[0] != mx || head[1] != my || head[2] != mz || head[3] != ns) {
            list_write(iunmsg, restart_error);
            list_write(iunmsg, "size not consistent");
            list_write(iunmsg, "mx,my,mz,ns(restart file)=", head[0], head[1], head[2], head[3]);
            list_write(iunmsg, "mx,my,mz,ns(specified)   =", mx, my, mz, ns);
            list_write(iunmsg, dump_place_text(cur.at));
            trail(ierr, iunmsg, routine);
            return false;
        }

        if (!read_dump_record(unit, iunmsg, rec, 12, cur, 2, "iter,time", ierr)) {
            return false;
        }
        std::int32_t step = 0;
        rec.i4(step);
        rec.r8(time);
        cur.at.step_known = true;
        cur.at.step = step;
        // Only the dump the start takes hands its values on; the dumps before it are passed.
        const bool taken = step == iters;
        if (taken && !std::isfinite(time)) {
            DumpFault f;
            f.value = time;
            return refuse_value(iunmsg, cur.at, "iter,time", dump_value("time"), DumpRange::finite,
                                f, ierr);
        }

        if (!read_dump_record(unit, iunmsg, rec, 8 * (1 + ncell), cur, 3, "ppref,pr", ierr)) {
            return false;
        }
        // The reference pressure is absolute; so is the pressure field where the equation of
        // state takes it.
        if (taken &&
            !(dump_values_usable(iunmsg, rec, cur, "ppref,pr", dump_value("ppref"),
                                 DumpRange::positive, ierr) &&
              dump_values_usable(
                  iunmsg, rec, cur, "ppref,pr", dump_block(2, 1, mx, 1, my, 1, mz, 1, "pr"),
                  takes.absolute_pressure ? DumpRange::positive : DumpRange::finite, ierr))) {
            return false;
        }
        rec.r8(ppref);
        take_interior(rec, pr, mx, my, mz);

        if (!read_dump_record(unit, iunmsg, rec, 8 * ncell, cur, 4, "t", ierr)) {
            return false;
        }
        if (taken &&
            !dump_values_usable(iunmsg, rec, cur, "t", dump_block(1, 1, mx, 1, my, 1, mz, 1, "t"),
                                DumpRange::positive, ierr)) {
            return false;
        }
        take_interior(rec, t, mx, my, mz);

        if (!read_dump_record(unit, iunmsg, rec, 8 * ncell * ns, cur, 5, "ys", ierr)) {
            return false;
        }
        const DumpBlock ys_block = dump_block(1, 1, mx, 1, my, 1, mz, ns, "ys");
        if (taken &&
            !(dump_values_usable(iunmsg, rec, cur, "ys", ys_block, DumpRange::fraction, ierr) &&
              mixture_present(iunmsg, rec, cur, "ys", ys_block, ierr))) {
            return false;
        }
        for (int n = 1; n <= ns; ++n) {
            take_interior(rec, component(ys, n), mx, my, mz);
        }

        const struct {
            long long bytes;
            const char* name;
            View<double, 3> q;
            bool has_face0;
        } faces[3] = {{8LL * (mx + 1) * my * mz, "ru", ru, ngx > 0},
                      {8LL * mx * (my + 1) * mz, "rv", rv, ngy > 0},
                      {8LL * mx * my * (mz + 1), "rw", rw, ngz > 0}};
        for (int axis = 0; axis < 3; ++axis) {
            const auto& f = faces[axis];
            if (!read_dump_record(unit, iunmsg, rec, f.bytes, cur, 6 + axis, f.name, ierr)) {
                return false;
            }
            if (taken && !dump_values_usable(iunmsg, rec, cur, f.name,
                                             dump_block(1, axis == 0 ? 0 : 1, mx, axis == 1 ? 0 : 1,
                                                        my, axis == 2 ? 0 : 1, mz, 1, f.name),
                                             DumpRange::finite, ierr)) {
                return false;
            }
            take_faces(rec, f.q, axis, mx, my, mz, f.has_face0);
        }

        // The records that follow are numbered as the dump holds them: a record that the
        // header leaves out takes no number.
        int number = 8;
        turbulence_read = head[4] > 0;
        if (turbulence_read) {
            if (!read_dump_record(unit, iunmsg, rec, 24 * ncell, cur, ++number, "ak", ierr)) {
                return false;
            }
            // k, epsilon and the third value are used only by the k-epsilon model.
            if (taken && takes.turbulence &&
                !dump_values_usable(iunmsg, rec, cur, "ak",
                                    dump_block(1, 1, mx, 1, my, 1, mz, 3, "ak"),
                                    DumpRange::positive, ierr)) {
                return false;
            }
            for (int c = 1; c <= 3; ++c) {
                take_interior(rec, component(ak, c), mx, my, mz);
            }
        }

        if (head[5] >= 1) {
            ++number;
        }
        jmk_module_data::jmkrsrtio(jmk, 1, unit, iunmsg, head[5], head[6], ierr);
        if (ierr != 0) {
            return model_refused(number);
        }
        if (head[5] >= 1) {
            ++cur.records;
        }
        if (head[7] >= 1) {
            ++number;
        }
        rad_module_data::radrsrtio(1, unit, iunmsg, head[7], head[8], rad, ierr);
        if (ierr != 0) {
            return model_refused(number);
        }
        if (head[7] >= 1) {
            cur.at.record = number;
            cur.at.file_record = ++cur.records;
            rad_read = {true, cur.at};
        }
        if (head[9] > 0) {
            ++number;
            sld_module_data::sld_io_restart(1, unit, iunmsg, mx, my, mz, sld, ierr);
            if (ierr != 0) {
                return model_refused(number);
            }
            cur.at.record = number;
            cur.at.file_record = ++cur.records;
            if (sld.calsld) {
                sld_read = {true, cur.at};
            }
        }

        if (taken) {
            return model_values_usable(iunmsg, blk, rad, rad_read, sld, sld_read, ierr);
        }
        if (step > iters) {
            list_write(iunmsg, restart_error);
            list_write(iunmsg, "specified iteration counts not found");
            list_write(iunmsg, "iteration (restart file)=", previous, " & ", step);
            list_write(iunmsg, "iteration (specified)   =", iters);
            cur.at.record = 2;
            cur.at.file_record = cur.records - number + 2;
            list_write(iunmsg, dump_place_text(cur.at));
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
                   const KeConstants& ke, const SpeciesData& spc,
                   const k3d_module_exner::ExnerData& exner, BoundaryTable& tb,
                   jmk_module_data::JmkData& jmk, rad_module_data::RadData& rad,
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
    const bool restart = iters > 0;

    if (iters < 0) {
        uniform_start(log, blk, ns, zgrd, iters, time, ppref, pr, t, ys, ru, rv, rw, ak, rc, spc,
                      exner, tb, pd, indcmm, ifill_turb);
    } else if (iters == 0) {
        // Start from a coarser mesh: its reader fills pr, t, ys, ru, rv, rw and the turbulence
        // fields, sets the step number, the time and ppref, and says whether the turbulence
        // fields still need their start values; the cells its data did not reach are reset,
        // with the initial k and epsilon.
        k3d_chk_keini(iunmsg, rc, ke.cmu, routine, ierr);
        if (ierr != 0) {
            return;
        }
        kkk_module_init::read_init(unit, log, pd, init, restart_name, blk, ns, exner.idrdp == 2, pr,
                                   t, ys, ru, rv, rw, ak, iters, time, ppref, ifill_turb, ierr);
        if (ierr != 0) {
            return trail(ierr, iunmsg, routine);
        }
        kkk_module_init::rstmgini(log, pd, init, restart_name, blk, ns, rc, iobs, zgrd, pr, t, ys,
                                  ak, ierr);
        if (ierr != 0) {
            return trail(ierr, iunmsg, routine);
        }
        const auto k_field = component(ak, 1).flat();
        const auto third = component(ak, 3).flat();
        std::copy(k_field.begin(), k_field.end(), third.begin());
    } else {
        bool turbulence_read = false;
        const RestartUse takes{rc.lturb == 1, exner.idrdp == 2};
        if (!restart_start(log, unit, blk, ns, iters, takes, time, ppref, pr, t, ys, ru, rv, rw, ak,
                           jmk, rad, sld, turbulence_read, ierr)) {
            return;
        }
        if (rc.lturb == 1 && turbulence_read) {
            ifill_turb = 0;
        }
        // A dump without turbulence fields: the initial k and epsilon fill them.
        if (ifill_turb == 1) {
            k3d_chk_keini(iunmsg, rc, ke.cmu, routine, ierr);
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

    // Mass fractions of the uniform and the coarse-mesh start: positive and summing to one in
    // every interior cell. A restart takes the dumped fractions as they are, the state from
    // which the run that wrote them went on (its temperature and species step normalises them
    // at its end): a second division would move them by an ulp wherever a normalised mixture
    // does not sum to exactly 1 in floating point, and the restarted run would leave the run it
    // continues.
    if (!restart) {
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
