// Fixture of the tree-canopy tests: a block of 3 x 1 x 4 cells (2 m wide, 2 m deep, 1 m high)
// over three ground patches, with two trees:
//   tree 1 (TreeID 7), an ordinary crown box of 2 x 2 x 1 m in cell (2, 1, 4), with tree
//     patches on every face but its lower y face (cut there, at the domain edge);
//   tree 2 (TreeID 9), a thin layer of 2 x 2 x 0.2 m under the top of cell (1, 1, 2), with tree
//     patches on its lower and upper face only.
// With the sun in the east (x) at 53 degrees the beam leaving tree 1 through its bottom falls in
// part on tree 2 and on the ground; the third ground patch lies in full sun. The view-factor
// files pair every group with the groups it sees and the sky; TreeData holds a third tree that
// no patch names, TreeProp the two tree kinds.
#pragma once

#include "canopy/trees/jmk3_module_trcnpy.hpp"
#include "surface/series/viewfactor_files.hpp"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

namespace uttest {

// A grid table (rows -1..n+2): face coordinate, cell centre and width of the faces given.
inline ut::Array<double, 2> face_table(const std::vector<double>& faces) {
    const int n = static_cast<int>(faces.size()) - 1;
    ut::Array<double, 2> g({ut::Extent{-1, n + 2}, ut::Extent{1, 4}}, 0.0);
    for (int i = 0; i <= n; ++i) {
        g(i, 1) = faces[static_cast<std::size_t>(i)];
    }
    const double w0 = faces[1] - faces[0];
    const double wn = faces[static_cast<std::size_t>(n)] - faces[static_cast<std::size_t>(n - 1)];
    g(-1, 1) = g(0, 1) - w0;
    g(n + 1, 1) = g(n, 1) + wn;
    g(n + 2, 1) = g(n + 1, 1) + wn;
    for (int i = 0; i <= n + 2; ++i) {
        const double lower = i == 0 ? g(0, 1) - w0 : g(i - 1, 1);
        g(i, 2) = 0.5 * (lower + g(i, 1));
        g(i, 3) = g(i, 1) - lower;
    }
    return g;
}

// One patch of the case: id, type, the cell its line names (file indices, k from 0), area,
// outward normal, face code or surface key, owner (TreeID of a tree patch).
struct CasePatch {
    int pid;
    int type;
    std::array<int, 3> ijk;
    double area;
    std::array<double, 3> normal;
    int surfid;
    int owner;
};

inline std::array<double, 3> face_normal(int f) {
    std::array<double, 3> n{0.0, 0.0, 0.0};
    n[static_cast<std::size_t>((f - 1) / 2)] = f % 2 == 1 ? -1.0 : 1.0;
    return n;
}

class TreeCase : public ViewFactorFiles {
public:
    static constexpr int treedat_unit = 49;
    static constexpr int mx = 3;
    static constexpr int my = 1;
    static constexpr int mz = 4;

    ut::jmk_module_data::JmkData jmk;
    ut::jmk_module_htrans::JmkHtrans ht;
    ut::jmk_module_debug::JmkDebug dbg;
    ut::tsrf_module_jumoku::TsrfJumoku jumoku;
    ut::tsrf_module_grdindx::GrdIndx grd;
    ut::tsrf_module_bldcmm::Bldcmm bundles;
    ut::kkk_module_gthrsctr::GatherLists gthr;
    ut::file_io::FileIo fio;
    ut::jmk3_module_trcnpy::TreeCanopy trees;
    ut::Array<double, 2> xgrd = face_table({0.0, 2.0, 4.0, 6.0});
    ut::Array<double, 2> ygrd = face_table({0.0, 2.0});
    ut::Array<double, 2> zgrd = face_table({0.0, 1.0, 2.0, 3.0, 4.0});
    ut::PatchComm comm{pd, rd.lists, bundles, msg_unit};
    std::string treeprop_name;

    std::vector<CasePatch> patches{
        {1, 3, {1, 1, 0}, 4.0, {0.0, 0.0, 1.0}, 10, 0},
        {2, 3, {2, 1, 0}, 4.0, {0.0, 0.0, 1.0}, 10, 0},
        {3, 3, {3, 1, 0}, 4.0, {0.0, 0.0, 1.0}, 10, 0},
        {11, 2, {2, 1, 3}, 2.0, face_normal(1), 1, 7},
        {12, 2, {2, 1, 3}, 2.0, face_normal(2), 2, 7},
        {14, 2, {2, 1, 3}, 2.0, face_normal(4), 4, 7},
        {15, 2, {2, 1, 3}, 4.0, face_normal(5), 5, 7},
        {16, 2, {2, 1, 3}, 4.0, face_normal(6), 6, 7},
        {25, 2, {1, 1, 1}, 4.0, face_normal(5), 5, 9},
        {26, 2, {1, 1, 1}, 4.0, face_normal(6), 6, 9},
    };
    // PatchIndex groups: PgID = 100 + PID.
    std::vector<FormLine> form{
        {111, 126, 0.25}, {111, 101, 0.15}, {111, 0, 0.5},    {112, 103, 0.2}, {112, 0, 0.6},
        {114, 0, 0.7},    {114, 102, 0.1},  {115, 126, 0.3},  {115, 101, 0.2}, {115, 102, 0.3},
        {115, 103, 0.1},  {115, 0, 0.1},    {116, 0, 1.0},    {125, 101, 0.8}, {125, 0, 0.1},
        {126, 115, 0.3},  {126, 0, 0.6},    {101, 125, 0.5},  {101, 0, 0.4},   {102, 115, 0.2},
        {102, 0, 0.7},    {103, 112, 0.05}, {103, 115, 0.05}, {103, 0, 0.85},
    };
    // Patch group (PgID) of a patch when not 100 + PID.
    std::map<int, int> group_of;
    std::string control = "&JMK_DATA CALJMK=.true. /\n";
    std::string treedata = "TreeID lad a b c afact TreeCD\n"
                           "7 1.5 2.0 2.0 1.0 1.0 1\n"
                           "8 2.0 1.0 1.0 1.0 1.0 1\n"
                           "9 3.0 2.0 2.0 0.2 0.8 5\n";
    std::string treeprop = "TreeCD thinlyr trs1 trs2 trs3 ref1 ref2 ref3 ems1 ems2 ems3 beta\n"
                           "1 0 0.1 0.4 0.0 0.1 0.5 0.1 0.0 0.0 0.9 -5.0\n"
                           "5 1 0.2 0.3 0.05 0.1 0.4 0.05 0.0 0.0 0.95 0.3\n";

    TreeCase() {
        pd.mxglb = mx;
        pd.myglb = my;
        pd.mzglb = mz;
        grd.NXB = 0;
        grd.NYB = 0;
        fio.msg_unit = msg_unit;
        fio.echo_unit = log_unit;
        rd.LCRADL = 1;
        rd.LCRADS = 1;
    }

    // Builds the patch table (local cells as the Patch reader sets them: k + 1, a tree patch
    // moved across its face), reads the view-factor files, writes the TreeData and TreeProp files
    // and runs the canopy's set-up; returns its ierr.
    int set_up() {
        make_patches();
        std::vector<std::pair<int, int>> index;
        for (const CasePatch& p : patches) {
            const auto g = group_of.find(p.pid);
            index.push_back({p.pid, g != group_of.end() ? g->second : 100 + p.pid});
        }
        const int read_ierr = read(patch_index_text(index), "a b\n", form_factor_text(form));
        EXPECT_EQ(read_ierr, 0);
        open_text(treedat_unit, "TreeData", treedata);
        if (treeprop_name.empty() && !treeprop.empty()) {
            write_file(dir / "TreeProp", treeprop);
            treeprop_name = (dir / "TreeProp").string();
        }
        open_control(control);
        const ut::jmk3_module_trcnpy::TreeSetUp su{
            {log_unit, msg_unit}, fio, treeprop_name, patch, grd, comm, gthr, jumoku.NDIV};
        const ut::jmk3_module_trcnpy::StepGrid grid{mx,           my,           mz,
                                                    xgrd.cview(), ygrd.cview(), zgrd.cview()};
        int ierr = 0;
        ut::jmk3_module_trcnpy::jmk3_prep_init(trees, jmk, ht, dbg, su, ctl_unit, treedat_unit,
                                               grid, ierr);
        return ierr;
    }

    ut::jmk3_module_trcnpy::TreeLinks links() { return {jmk, ht, dbg, jumoku, patch, rd, comm}; }
    ut::jmk3_module_trcnpy::StepGrid grid() const {
        return {mx, my, mz, xgrd.cview(), ygrd.cview(), zgrd.cview()};
    }

    // The air around every tree: 101325 Pa, `t` K, `q` kg/kg, `wind` m/s.
    void store_air(double t = 300.0, double q = 0.01, double wind = 1.0) {
        ut::Array<double, 2> tq({ut::Extent{1, 4}, ut::Extent{1, jmk.njmkal}}, 0.0);
        for (int k = 1; k <= jmk.njmkal; ++k) {
            tq(1, k) = 101325.0;
            tq(2, k) = t;
            tq(3, k) = q;
            tq(4, k) = wind;
        }
        int ierr = 0;
        ut::tsrf_module_jumoku::storetqair(jumoku, msg_unit, jmk.njmkal, jmk.njmk, tq.cview(),
                                           ierr);
        EXPECT_EQ(ierr, 0);
    }

    // Row of the patch of id `pid`.
    int row(int pid) const {
        for (int m = 1; m <= patch.mpatch; ++m) {
            if (patch.PID(m) == pid) {
                return m;
            }
        }
        return 0;
    }

private:
    void make_patches() {
        std::vector<PatchSpec> specs;
        for (const CasePatch& p : patches) {
            specs.push_back({p.pid, p.area, p.normal, p.type});
        }
        set_patches(specs);
        // Where the rows were read: the patches before the first tree patch from the Patch file,
        // the others from the TreePatch file, one line each after the header.
        patch.patch_file = "Patch.txt";
        patch.treepatch_file = "TreePatch.txt";
        patch.patch_file_rows = 0;
        while (patch.patch_file_rows < patch.mpatch &&
               patches[static_cast<std::size_t>(patch.patch_file_rows)].type != 2) {
            ++patch.patch_file_rows;
        }
        patch.line.resize({ut::Extent{1, patch.mpatch}}, 0);
        for (int m = 1; m <= patch.mpatch; ++m) {
            patch.line(m) = (m > patch.patch_file_rows ? m - patch.patch_file_rows : m) + 1;
        }
        for (int m = 1; m <= patch.mpatch; ++m) {
            const CasePatch& p = patches[static_cast<std::size_t>(m - 1)];
            patch.SurfID(m) = p.surfid;
            patch.ptch_owner(m) = p.owner;
            for (int c = 1; c <= 3; ++c) {
                patch.ptch_ijk(c, m) = p.ijk[static_cast<std::size_t>(c - 1)];
                patch.ptch_ijk_loc(c, m) = p.ijk[static_cast<std::size_t>(c - 1)];
            }
            patch.ptch_ijk_loc(3, m) += 1;
            if (p.type == 2) {
                const int f = p.surfid;
                patch.ptch_ijk_loc((f + 1) / 2, m) += f % 2 == 1 ? -1 : 1;
            }
        }
    }
};

} // namespace uttest
