/*
 * Sets up the tree canopy at start, reading and building everything in a fixed order. Each stage
 * needs the ones before it: the constructor takes the tree count from the tree data, the structure
 * uses the kinds and the communication lists, and the kind check runs last. With CALJMK off, the
 * setup stops right after the control data, with ierr 0. Every failure logs the jmk3_prep_init
 * trailer and leaves ierr at 1.
 */
#include "canopy/trees/jmk3_module_trcnpy.hpp"

#include "common/listout.hpp"
#include "surface/data/tsrf_module_bldcmm.hpp"

namespace ut::jmk3_module_trcnpy {

namespace {

void prep_failed(int iunmsg, int& ierr) {
    list_write(iunmsg, "(jmk3_prep_init)");
    ierr = 1;
}

} // namespace

void jmk3_set_units(jmk_module_data::JmkData& jmk, int msgunit, int logunit) {
    jmk.jmk_msgunit = msgunit;
    jmk.jmk_logunit = logunit;
}

void jmk3_prep_init(TreeCanopy& tc, jmk_module_data::JmkData& jmk, jmk_module_htrans::JmkHtrans& ht,
                    jmk_module_debug::JmkDebug& dbg, const TreeSetUp& su, int ctl_unit,
                    int treedat_unit, const StepGrid& grid, int& ierr) {
    ierr = 0;
    const int iunlog = su.log.iunlog;
    const int iunmsg = su.log.iunmsg;
    // Logs the trailer and sets ierr to 1 only when the previous call left a nonzero ierr, and
    // then tells the caller to stop.
    auto failed = [&] {
        if (ierr != 0) {
            prep_failed(iunmsg, ierr);
            return true;
        }
        return false;
    };

    jmk_module_data::inputdata(jmk, ctl_unit, iunlog, iunmsg, ierr);
    if (failed() || !jmk.CALJMK) {
        return;
    }
    jmk3_set_units(jmk, iunmsg, iunlog);
    dbg.log_unit = iunmsg;

    jmk_module_radiat::inputdata(tc.radiat, ctl_unit, iunlog, iunmsg, ierr);
    if (failed()) {
        return;
    }
    jmk_module_htrans::inputdata(ht, ctl_unit, iunlog, iunmsg, ierr);
    if (failed()) {
        return;
    }

    auto& td = tc.treedat;
    jmk3_module_treedat::read_treedat(td, jmk, su.patch, iunmsg, treedat_unit, ierr);
    if (failed()) {
        return;
    }
    // Needs the tree count from read_treedat, and set_treedata then needs the storage this call
    // made.
    jmk_module_data::jmk3_cnstrctr(jmk, iunmsg, td.ntree, ierr);
    if (failed()) {
        return;
    }
    jmk3_module_treedat::set_treedata(td, jmk);

    tsrf_module_treeprp::read_treeprp(tc.treeprp, su.fio, su.treeprop, iunmsg, ierr);
    if (failed()) {
        return;
    }

    // The communication lists are built for trees only: the building table is empty with count 0.
    const tsrf_module_bldcmm::ObjectTables tables{View<const int, 1>(), 0, td.TreeID.cview(),
                                                  td.ntree};
    tsrf_module_bldcmm::bldcmm_set_list(iunmsg, tsrf_module_bldcmm::kind_tree, su.patch, tables,
                                        su.comm.pd, su.gthr, su.comm.bldcmm, ierr);
    if (failed()) {
        return;
    }

    const jmk3_module_strct::StrctInput in{td, tc.treeprp, su.patch, su.grd, su.comm, su.NDIV};
    jmk3_module_strct::make_strct(tc.strct, in, iunmsg, grid.mx, grid.my, grid.mz, grid.xgrd,
                                  grid.ygrd, grid.zgrd, ierr);
    if (failed()) {
        return;
    }

    tsrf_module_treeprp::trp_check_treedat(tc.treeprp, iunmsg, td, ierr);
    if (failed()) {
        return;
    }
    // Notices are written only after every check has passed.
    tsrf_module_treeprp::treeprp_write_notices(tc.treeprp, iunlog, td);
}

void jmk3_chk_treecd(const TreeCanopy& tc, int msgunit, int& ierr) {
    ierr = 0;
    const auto& td = tc.treedat;
    tsrf_module_treeprp::trp_check_treedat(tc.treeprp, msgunit, td, ierr);
}

// Gives every layer 0 to mzg of each tree patch the leaf temperature of its tree. Patches with no
// tree are left as they are. mpatch is not used.
void jmk3_set_srftmp(const TreeCanopy& tc, const jmk_module_data::JmkData& jmk, int /*mpatch*/,
                     int npatch, int mzg, View<double, 2> tsrf_tlyr) {
    if (!jmk.CALJMK || npatch < 1 || mzg < 0) {
        return;
    }
    const auto& patch2tree = tc.strct.jmk_patch2tree;
    for (int i = 1; i <= npatch; ++i) {
        const int k = patch2tree(i);
        if (k <= 0) {
            continue;
        }
        for (int n = 0; n <= mzg; ++n) {
            tsrf_tlyr(i, n) = jmk.jmk_tleaf(k);
        }
    }
}

} // namespace ut::jmk3_module_trcnpy
