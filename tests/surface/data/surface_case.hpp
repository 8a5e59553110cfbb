// A small surface-model case for the data tests: a 4 x 3 x 5 grid with land, water, a wall of
// two elements and a roof of one building, a panel, a far-boundary patch, a reflecting patch
// and one tree face, their materials and surface properties. set_up() runs the set-up of the
// data in the model's order and stops at the first failure, so that a test can change one
// file or one control group and see what the readers make of it.
#pragma once

#include "surface/data/tsrf_layer_thermal.hpp"
#include "surface/data/tsrf_module_data.hpp"
#include "surface/data/tsrf_module_fixtmp.hpp"
#include "surface/data/tsrf_module_grdindx.hpp"
#include "surface/data/tsrf_module_lyrstrct.hpp"
#include "surface/data/tsrf_module_matprp.hpp"
#include "surface/data/tsrf_module_patch.hpp"
#include "surface/data/tsrf_module_srfprp.hpp"

#include "surface/surface_files.hpp"

#include <string>
#include <vector>

namespace uttest {

class SurfaceCase : public SurfaceFiles {
public:
    static constexpr int patch_unit = 41;
    static constexpr int treepatch_unit = 42;
    static constexpr int mat_unit = 43;
    static constexpr int srfprp_unit = 44;
    static constexpr int lad_unit = 45;

    // Patch rows: seq PID i j k area nx ny nz type SurfID owner.
    std::string control_text = "&TSRF_DATA LTRSMPL=T /\n";
    std::string patch_text = "seq PID i j k area nx ny nz type SurfID BldID\n"
                             "1 101 1 1 0 1.0 0 0 1 3 10 0\n"  // land
                             "2 102 2 1 0 1.0 0 0 1 4 20 0\n"  // water
                             "3 103 3 1 1 2.0 1 0 0 1 30 7\n"  // wall of building 7
                             "4 104 3 1 2 2.0 0 0 1 1 40 7\n"  // roof of building 7
                             "5 105 4 1 0 1.0 0 0 1 5 0 0\n"   // panel
                             "6 106 4 2 0 1.0 0 0 1 7 0 0\n"   // far boundary
                             "7 107 4 3 0 1.0 0 0 1 6 0 0\n"   // reflecting surface
                             "8 108 1 2 0 3.0 0 0 1 3 10 0\n"; // land under a leaf layer
    std::string treepatch_text = "seq PID i j k area nx ny nz type BndC TreeID\n"
                                 "1 201 2 2 1 0.5 1 0 0 2 2 1\n"; // +x face of a crown cell
    // surfid pos strct - - nolyr thick SurfCD
    std::string mat_text = "surfid pos strct a b nolyr thick SurfCD\n"
                           "10 1 1 0 0 1 0.30 1\n"
                           "20 1 1 0 0 1 0.50 2\n"
                           "30 1 1 0 0 2 0.10 3\n"
                           "30 1 1 0 0 2 0.05 4\n"
                           "40 2 1 0 0 1 0.20 3\n";
    // SurfCD alb ems beta rho cp alf wext
    std::string srfprp_text = "SurfCD alb ems beta rho cp alf wext\n"
                              "1 0.2 0.95 0.1 2000 1000 5e-7 0\n"  // rho cp 2e6, lambda 1.0
                              "2 0.06 0.97 1.0 1000 4000 1e-7 1\n" // rho cp 4e6, lambda 0.4
                              "3 0.3 0.9 0 2000 800 1e-6 0\n"      // rho cp 1.6e6, lambda 1.6
                              "4 0.3 0.9 0 100 1000 4e-7 0\n";     // rho cp 1e5, lambda 0.04
    std::string lad_text = "i j lad thickness\n"
                           "1 2 1.5 4.0\n";
    std::vector<int> building_ids{7};
    double hback = 8.0; // room-side coefficient of the building surfaces

    int mx = 4, my = 3, mz = 5, ndiv = 1;
    ut::ProcessData pd{0, 1, 4, 3, 5, 1, 1, 1};

    ut::tsrf_module_grdindx::GrdIndx grd;
    ut::tsrf_module_data::TsrfData data;
    ut::tsrf_module_fixtmp::FixTmp fix;
    ut::tsrf_module_patch::PatchTable patch;
    ut::tsrf_module_srfprp::SurfPropTable srfprp;
    ut::tsrf_module_matprp::MaterialTable mat;
    ut::tsrf_module_lyrstrct::LyrStrct lyr;

    // Writes the files and runs the set-up of the data; returns the first nonzero ierr.
    int set_up() {
        open_control(control_text);
        open_text(patch_unit, "Patch", patch_text);
        open_text(treepatch_unit, "TreePatch", treepatch_text);
        open_text(mat_unit, "MatEleProp", mat_text);
        open_text(srfprp_unit, "SurfProp", srfprp_text);
        open_text(lad_unit, "simple-LAD", lad_text);
        int ierr = 0;
        namespace d = ut::tsrf_module_data;
        namespace l = ut::tsrf_module_lyrstrct;
        ut::tsrf_module_grdindx::inputdata(ctl_unit, log_unit, msg_unit, pd, grd, ierr);
        if (ierr == 0) {
            d::inputdata(ctl_unit, log_unit, msg_unit, data, ierr);
        }
        if (ierr == 0) {
            ut::tsrf_module_fixtmp::inputdata(ctl_unit, log_unit, msg_unit, fix, ierr);
        }
        if (ierr == 0) {
            ut::tsrf_module_patch::read_patch(msg_unit, patch_unit, treepatch_unit, mx, my, mz, pd,
                                              grd, ndiv, patch, ierr);
        }
        if (ierr == 0) {
            ut::tsrf_module_srfprp::read_srfprp(msg_unit, srfprp_unit, srfprp, ierr);
        }
        if (ierr == 0) {
            ut::tsrf_module_matprp::read_matprp(msg_unit, mat_unit, mat, ierr);
        }
        if (ierr == 0) {
            l::lyrstrct_set_land(msg_unit, data.DZG, data.ZLG, patch, mat, lyr, ierr);
        }
        ut::Array<int, 1> ids({ut::Extent{1, static_cast<int>(building_ids.size())}}, 0);
        for (std::size_t b = 0; b < building_ids.size(); ++b) {
            ids(static_cast<int>(b) + 1) = building_ids[b];
        }
        if (ierr == 0) {
            l::lyrstrct_set_bldng(msg_unit, data.DZW, patch, mat,
                                  static_cast<int>(building_ids.size()), ids.cview(), lyr, ierr);
        }
        if (ierr == 0) {
            d::allocdata01(msg_unit, patch.mpatch, data, ierr);
        }
        int mzg = 0;
        l::lyrstrct_max_layers(lyr, mzg);
        if (ierr == 0) {
            d::allocdata02(msg_unit, patch.mpatch, mzg, data, ierr);
        }
        if (ierr == 0 && data.LTRSMPL) {
            d::read_lai_simpl(msg_unit, lad_unit, mx, my, patch.npatch, patch.ptch_ijk_loc.cview(),
                              patch.type.cview(), pd, grd, data, ierr);
        }
        if (ierr == 0) {
            ut::tsrf_module_fixtmp::read_fixtmp(msg_unit, patch.mpatch, fix, ierr);
        }
        if (ierr != 0) {
            return ierr;
        }
        for (int m = 1; m <= patch.npatch; ++m) {
            if (patch.type(m) == ut::tsrf_module_patch::type_building) {
                data.ptch_hback(m) = hback;
            }
        }
        ut::tsrf_set_gdata(msg_unit, patch, lyr, srfprp, data, ierr);
        if (ierr == 0) {
            ut::tsrf_layer_conduct(log_unit, data);
            ut::tsrf_layer_uvalue(data);
        }
        return ierr;
    }
};

} // namespace uttest
