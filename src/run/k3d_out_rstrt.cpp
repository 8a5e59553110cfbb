#include "run/k3d_out_rstrt.hpp"

#include "canopy/core/jmkrsrtio.hpp"
#include "common/block_extents.hpp"
#include "common/listout.hpp"
#include "common/units.hpp"
#include "run/output_schedule.hpp"

#include <cstdint>

namespace ut {

namespace {

// Appends the interior cells of one component to the record.
void put_interior(RecordOut& rec, View<const double, 3> q, int mx, int my, int mz) {
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                rec.r8(q(i, j, k));
            }
        }
    }
}

// Appends a face field over faces lo..m of its own direction (`axis` 0, 1, 2) and the interior
// rows across. lo is 0; the face-0 plane of a direction without ghost layers, which the field
// does not have, is written as zeros.
void put_faces(RecordOut& rec, View<const double, 3> q, int axis, int mx, int my, int mz,
               bool has_face0) {
    const int i0 = axis == 0 ? 0 : 1;
    const int j0 = axis == 1 ? 0 : 1;
    const int k0 = axis == 2 ? 0 : 1;
    for (int k = k0; k <= mz; ++k) {
        for (int j = j0; j <= my; ++j) {
            for (int i = i0; i <= mx; ++i) {
                const bool on_face0 =
                    (axis == 0 && i == 0) || (axis == 1 && j == 0) || (axis == 2 && k == 0);
                rec.r8(on_face0 && !has_face0 ? 0.0 : q(i, j, k));
            }
        }
    }
}

bool restart_due(RestartOutData& rst, RunControl& rc, bool lstop, double dt, double time,
                 int iter) {
    if (schedule_nint(rc.trstps) == -999 && schedule_nint(rc.trstpe) == -999) {
        return false; // no dump at all, not even after the last step
    }
    if (lstop) {
        return true; // the last step always writes; the schedule is left as it is
    }
    return scheduled_output_due(rc.trstps, rc.trstpd, rc.trstpe, rc.ltrst, rst.schedule_aligned, dt,
                                time, iter);
}

} // namespace

void k3d_out_rstrt(RestartOutData& rst, RunControl& rc, jmk_module_data::JmkData& jmk,
                   rad_module_data::RadData& rad, sld_module_data::SldData& sld,
                   const LogUnits& log, int unit, BlockExtents blk, int ns, int iter, bool lstop,
                   double dt, double time, double ppref, View<const double, 3> pr,
                   View<const double, 3> t, View<const double, 4> ys, View<const double, 3> ru,
                   View<const double, 3> rv, View<const double, 3> rw, View<const double, 4> ak) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    if (!restart_due(rst, rc, lstop, dt, time, iter)) {
        return;
    }
    list_write(log.iunlog, "output restart file : iter,time = ", iter, time);

    const int lturb = rc.lturb == 1 ? 1 : 0;
    // The radiosity model's counts (0 and 0 while it is off) and the solid flag.
    const int nfc = rad.nfc;
    const int nbsrf = rad.nbsrf;
    const int isolid = sld.calsld ? 1 : 0;
    RecordOut& rec = rst.rec;

    rec.clear();
    rec.i4(mx)
        .i4(my)
        .i4(mz)
        .i4(ns)
        .i4(lturb)
        .i4(jmk.njmk)
        .i4(jmk.njmkdm)
        .i4(nfc)
        .i4(nbsrf)
        .i4(isolid);
    rec.write_to(unit);

    rec.clear();
    rec.i4(iter).r8(time);
    rec.write_to(unit);

    rec.clear();
    rec.r8(ppref);
    put_interior(rec, pr, mx, my, mz);
    rec.write_to(unit);

    rec.clear();
    put_interior(rec, t, mx, my, mz);
    rec.write_to(unit);

    rec.clear();
    for (int n = 1; n <= ns; ++n) {
        put_interior(rec, component(ys, n), mx, my, mz);
    }
    rec.write_to(unit);

    rec.clear();
    put_faces(rec, ru, 0, mx, my, mz, ngx > 0);
    rec.write_to(unit);
    rec.clear();
    put_faces(rec, rv, 1, mx, my, mz, ngy > 0);
    rec.write_to(unit);
    rec.clear();
    put_faces(rec, rw, 2, mx, my, mz, ngz > 0);
    rec.write_to(unit);

    if (lturb == 1) {
        rec.clear();
        for (int c = 1; c <= 3; ++c) {
            put_interior(rec, component(ak, c), mx, my, mz);
        }
        rec.write_to(unit);
    }

    // Writing cannot fail the count check, so the flag is not looked at.
    int ierr_model = 0;
    jmk_module_data::jmkrsrtio(jmk, -1, unit, log.iunmsg, jmk.njmk, jmk.njmkdm, ierr_model);
    rad_module_data::radrsrtio(-1, unit, log.iunmsg, nfc, nbsrf, rad, ierr_model);
    if (sld.calsld) {
        sld_module_data::sld_io_restart(-1, unit, log.iunmsg, mx, my, mz, sld, ierr_model);
    }

    io().at(unit).flush();
}

} // namespace ut
