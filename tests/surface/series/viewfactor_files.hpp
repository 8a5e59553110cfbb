// Fixture of the view-factor tests: a patch table of given ids, areas and normals, the
// PatchIndex, PgidPrd and FormFactor files, and the readers run in the set-up's order.
#pragma once

#include "surface/data/tsrf_module_patch.hpp"
#include "surface/series/tsrf_module_raddat.hpp"

#include "surface/surface_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

namespace uttest {

// One patch of the fixture.
struct PatchSpec {
    int pid;
    double area = 1.0;
    std::array<double, 3> normal{0.0, 0.0, 1.0};
    int type = 3; // land
};

// One FormFactor line.
struct FormLine {
    int src;
    int dst; // 0: the sky
    double f;
    int rank_src = 0;
    int rank_dst = 0;
};

inline std::string form_factor_text(const std::vector<FormLine>& lines) {
    std::ostringstream out;
    out << "rankSrc SrcPgID rankDst DstPgID FormFct\n" << std::setprecision(9);
    for (const FormLine& l : lines) {
        out << l.rank_src << ' ' << l.src << ' ' << l.rank_dst << ' ' << l.dst << ' ' << l.f
            << '\n';
    }
    return out.str();
}

// PatchIndex lines "rank PID PgID" of the patches in order.
inline std::string patch_index_text(const std::vector<std::pair<int, int>>& pid_pgid,
                                    int rank = 0) {
    std::ostringstream out;
    out << "rank PID PgID\n";
    for (const auto& [pid, pgid] : pid_pgid) {
        out << rank << ' ' << pid << ' ' << pgid << '\n';
    }
    return out.str();
}

class ViewFactorFiles : public SurfaceFiles {
public:
    static constexpr int index_unit = 46;
    static constexpr int prd_unit = 47;
    static constexpr int form_unit = 48;

    ut::tsrf_module_patch::PatchTable patch;
    ut::tsrf_module_raddat::Raddat rd;
    ut::Array<double, 1> wsky;
    ut::ProcessData pd;

    void set_patches(const std::vector<PatchSpec>& specs) {
        auto& t = patch;
        t.mpatch = t.npatch = static_cast<int>(specs.size());
        const std::array<ut::Extent, 1> rows{ut::Extent{1, t.mpatch}};
        t.PID.resize(rows, 0);
        t.area.resize(rows, 1.0);
        t.type.resize(rows, 3);
        t.SurfID.resize(rows, 0);
        t.ptch_owner.resize(rows, 0);
        t.ptch_nvec.resize({ut::Extent{1, 3}, ut::Extent{1, t.mpatch}}, 0.0);
        t.ptch_ijk.resize({ut::Extent{1, 3}, ut::Extent{1, t.mpatch}}, 1);
        t.ptch_ijk_loc.resize({ut::Extent{1, 3}, ut::Extent{1, t.mpatch}}, 1);
        // As if read from a Patch file of one patch a line.
        t.patch_file = "Patch";
        t.patch_file_rows = t.mpatch;
        t.line.resize(rows, 0);
        for (int m = 1; m <= t.mpatch; ++m) {
            const PatchSpec& s = specs[static_cast<std::size_t>(m - 1)];
            t.PID(m) = s.pid;
            t.line(m) = m + 1;
            t.area(m) = s.area;
            t.type(m) = s.type;
            for (int c = 1; c <= 3; ++c) {
                t.ptch_nvec(c, m) = s.normal[static_cast<std::size_t>(c - 1)];
            }
        }
        t.pid_min = t.PID(1);
        t.pid_max = t.PID(1);
        for (int m = 1; m <= t.mpatch; ++m) {
            t.pid_min = std::min(t.pid_min, t.PID(m));
            t.pid_max = std::max(t.pid_max, t.PID(m));
        }
        wsky.resize(rows, 1.0);
    }

    // Starts the message file afresh (open or closed before).
    void fresh_messages() {
        ut::io().close(msg_unit);
        ut::io().open_or_stop(msg_unit, {(dir / "msg").string(), ut::Form::formatted,
                                         ut::Status::replace, ut::Action::write});
    }

    // Writes the three files (their names ending in `tag`) and runs read_lf2fr, read_pgidprd,
    // read_viewfactor and allocdata01; returns the first nonzero ierr.
    int read(const std::string& index, const std::string& prd, const std::string& form,
             const std::string& tag = "") {
        for (const int u : {index_unit, prd_unit, form_unit}) {
            ut::io().close(u);
        }
        open_text(index_unit, "PatchIndex" + tag, index);
        open_text(prd_unit, "PgidPrd" + tag, prd);
        open_text(form_unit, "FormFactor" + tag, form);
        namespace r = ut::tsrf_module_raddat;
        int ierr = 0;
        r::read_lf2fr(msg_unit, index_unit, patch, pd, rd, ierr);
        if (ierr == 0) {
            r::read_pgidprd(msg_unit, prd_unit, rd, ierr);
        }
        if (ierr == 0) {
            r::read_viewfactor(msg_unit, form_unit, patch.mpatch, patch.npatch, pd, wsky.view(), rd,
                               ierr);
        }
        if (ierr == 0) {
            r::allocdata01(msg_unit, patch.mpatch, rd, ierr);
        }
        return ierr;
    }
};

} // namespace uttest
