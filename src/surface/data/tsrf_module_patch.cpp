#include "surface/data/tsrf_module_patch.hpp"

#include "common/listout.hpp"
#include "common/messages.hpp"
#include "common/text.hpp"
#include "common/units.hpp"
#include "surface/data/tsrf_utl.hpp"

#include <array>
#include <cmath>
#include <optional>
#include <string>

namespace ut::tsrf_module_patch {

namespace {

void fail(int iunmsg, int& ierr) {
    list_write(iunmsg, "(tsrf_module_patch)", "(read_patch)");
    ierr = 1;
}

void data_error(int iunmsg) {
    list_write(iunmsg, "### error : data error");
}

// Index limits of one kind of patch: offsets of the local cell, local and core limits in x
// and y. Tree patches use the canopy grid, which divides every cell by ndiv in x and y.
struct IndexLimits {
    long long xoff, yoff;
    long long xloc, yloc;
    long long xcore, ycore;
};

// Largest number of area warnings written (the area of every such line is replaced).
constexpr int max_area_warnings = 10;

// Expected outward normal of a tree face: component (BndC + 1) / 2 is -1 for an odd code
// (a face towards minus) and +1 for an even one; a code outside 1..6 matches no face.
std::array<double, 3> tree_face_normal(int bndc) {
    std::array<double, 3> e{0.0, 0.0, 0.0};
    if (bndc >= 1 && bndc <= 6) {
        e[static_cast<std::size_t>((bndc + 1) / 2 - 1)] = bndc % 2 == 1 ? -1.0 : 1.0;
    }
    return e;
}

bool allocate(PatchTable& p, int mpatch) {
    return allocated([&] {
        const Extent rows{1, mpatch};
        p.PID.resize({rows}, 1);
        p.ptch_ijk.resize({Extent{1, 3}, rows}, 1);
        p.ptch_ijk_loc.resize({Extent{1, 3}, rows}, 1);
        p.area.resize({rows}, 1.0);
        p.ptch_nvec.resize({Extent{1, 3}, rows}, 1.0);
        p.type.resize({rows}, 1);
        p.SurfID.resize({rows}, 1);
        p.ptch_owner.resize({rows}, 1);
        p.line.resize({rows}, 0);
    });
}

// Reads the data lines of one file into rows first..first+nlines-1; false after an error.
bool read_file(int iunmsg, Unit& unit, const char* caption, int first, int nlines,
               const std::array<IndexLimits, 2>& limits, long long mz, int& area_warnings,
               PatchTable& p) {
    skip_header(unit);
    for (int m = first; m < first + nlines; ++m) {
        int seq = 0, pid = 0, i = 0, j = 0, k = 0, type = 0, surfid = 0, owner = 0;
        double area = 0.0, nx = 0.0, ny = 0.0, nz = 0.0;
        // The records are the lines after the header: a blank one is a record that cannot be
        // read.
        std::optional<DataLine> line;
        next_data_line(unit, line, BlankLines::record);
        *line >> seq >> pid >> i >> j >> k >> area >> nx >> ny >> nz >> type >> surfid >> owner;
        if (!line->ok()) {
            report_unreadable_line(iunmsg, caption, *line);
            return false;
        }
        p.line(m) = static_cast<int>(line->line_number());
        p.PID(m) = pid;
        p.ptch_ijk(1, m) = i;
        p.ptch_ijk(2, m) = j;
        p.ptch_ijk(3, m) = k;
        p.area(m) = area;
        p.ptch_nvec(1, m) = nx;
        p.ptch_nvec(2, m) = ny;
        p.ptch_nvec(3, m) = nz;
        p.type(m) = type;
        p.SurfID(m) = surfid;
        p.ptch_owner(m) = owner;

        // Every per-type table of the model has the codes 1..7 only.
        if (type < 1 || type > ntype) {
            write_where(iunmsg, line->file_name(), line->line_number(), "PID", pid,
                        ": type =", type);
            data_error(iunmsg);
            list_write(iunmsg, std::string("type in ") + caption + " data =", type);
            list_write(iunmsg, "it must be >= 1 and <= 7");
            list_write(iunmsg, "pid =", pid);
            return false;
        }
        const IndexLimits& lim = limits[type == type_tree ? 1 : 0];
        const long long iloc = lim.xoff + i;
        const long long jloc = lim.yoff + j;
        if (iloc < 1 || iloc > lim.xloc || jloc < 1 || jloc > lim.yloc || k < 0 || k >= mz ||
            i < 1 || i > lim.xcore || j < 1 || j > lim.ycore) {
            write_where(iunmsg, line->file_name(), line->line_number(), "PID", pid, ": i,j,k =", i,
                        j, k);
            data_error(iunmsg);
            list_write(iunmsg, std::string("i,j,k in ") + caption + " data =", i, j, k);
            list_write(iunmsg, "they are out of range");
            list_write(iunmsg, "pid =", pid);
            return false;
        }
        p.ptch_ijk_loc(1, m) = static_cast<int>(iloc);
        p.ptch_ijk_loc(2, m) = static_cast<int>(jloc);
        p.ptch_ijk_loc(3, m) = k + 1;

        if (!(area > 0.0)) {
            if (area_warnings < max_area_warnings) {
                write_where(iunmsg, line->file_name(), line->line_number(), "PID", pid,
                            ": area =", area);
                list_write(iunmsg, "%%% warning : invalid data");
                list_write(iunmsg, std::string("area in ") + caption + " data = ", area);
                list_write(iunmsg, "it must be > 0");
                list_write(iunmsg, "pid =", pid);
            }
            ++area_warnings;
            p.area(m) = 1e-20;
        }
    }
    return true;
}

// Checks the face code of every tree patch against its normal and moves its cell across the
// face; false after an error.
bool place_tree_faces(int iunmsg, PatchTable& p) {
    for (int m = 1; m <= p.mpatch; ++m) {
        if (p.type(m) != type_tree) {
            continue;
        }
        const int bndc = p.SurfID(m);
        const auto e = tree_face_normal(bndc);
        const double dev = std::abs(p.ptch_nvec(1, m) - e[0]) + std::abs(p.ptch_nvec(2, m) - e[1]) +
                           std::abs(p.ptch_nvec(3, m) - e[2]);
        // A code outside 1..6 names no face: refused even with a zero normal, which would
        // otherwise pass the test and move the cell along a fourth axis.
        if (bndc < 1 || bndc > 6 || !(dev <= 1e-6)) {
            write_where(iunmsg, p.file_of(m), p.line_of(m), "PID", p.PID(m), ": BndC =", bndc,
                        "with nx,ny,nz =", p.ptch_nvec(1, m), p.ptch_nvec(2, m), p.ptch_nvec(3, m));
            data_error(iunmsg);
            list_write(iunmsg, "BndC in TreePatch data =", bndc);
            list_write(iunmsg, "nx,ny,nz in TreePatch data =", p.ptch_nvec(1, m), p.ptch_nvec(2, m),
                       p.ptch_nvec(3, m));
            list_write(iunmsg, "they are not consistent");
            return false;
        }
        const int c = (bndc + 1) / 2;
        p.ptch_ijk_loc(c, m) += bndc % 2 == 1 ? -1 : 1;
    }
    return true;
}

} // namespace

void read_patch(int iunmsg, int patch_unit, int treepatch_unit, int mx, int my, int mz,
                const ProcessData& pd, const tsrf_module_grdindx::GrdIndx& grd, int ndiv,
                PatchTable& patch, int& ierr) {
    ierr = 0;
    int np = 0;
    int nt = 0;
    tsrf_utl_count_records(patch_unit, np);
    tsrf_utl_count_records(treepatch_unit, nt);
    if (np < 1) {
        write_where(iunmsg, io().at(patch_unit).name(), 0, "no data line");
        list_write(iunmsg, "### error : lack of Patch data");
        return fail(iunmsg, ierr);
    }

    patch.mpatch = np + nt;
    patch.npatch = patch.mpatch;
    if (!allocate(patch, patch.mpatch)) {
        list_write(iunmsg, "### error : allocation failed");
        return fail(iunmsg, ierr);
    }

    const long long d = ndiv;
    const IndexLimits plain{grd.nxf_loc,
                            grd.nyf_loc,
                            mx,
                            my,
                            static_cast<long long>(grd.nx_core(pd)),
                            static_cast<long long>(grd.ny_core(pd))};
    const std::array<IndexLimits, 2> limits{plain, IndexLimits{plain.xoff * d, plain.yoff * d,
                                                               plain.xloc * d, plain.yloc * d,
                                                               plain.xcore * d, plain.ycore * d}};

    patch.patch_file_rows = np;
    patch.patch_file = io().at(patch_unit).name();
    patch.treepatch_file = io().at(treepatch_unit).name();
    int area_warnings = 0;
    if (!read_file(iunmsg, io().at(patch_unit), "Patch", 1, np, limits, mz, area_warnings, patch)) {
        return fail(iunmsg, ierr);
    }
    if (nt >= 1 && !read_file(iunmsg, io().at(treepatch_unit), "TreePatch", np + 1, nt, limits, mz,
                              area_warnings, patch)) {
        return fail(iunmsg, ierr);
    }

    if (!place_tree_faces(iunmsg, patch)) {
        return fail(iunmsg, ierr);
    }

    // With TreePatch lines, tree patches come from TreePatch only.
    if (nt >= 1) {
        for (int m = 1; m <= patch.mpatch; ++m) {
            const bool from_patch = m <= np;
            if (from_patch == (patch.type(m) == type_tree)) {
                write_where(iunmsg, patch.file_of(m), patch.line_of(m), "PID", patch.PID(m),
                            ": type =", patch.type(m));
                data_error(iunmsg);
                list_write(iunmsg, "m,type(m) in Patch data = ", m, patch.type(m));
                list_write(iunmsg, from_patch ? "it must be /=" : "it must be =", 2);
                return fail(iunmsg, ierr);
            }
        }
    }

    tsrf_utl_minmax_int(patch.PID.cview(), patch.mpatch, patch.pid_min, patch.pid_max);
    int n1 = 0, n2 = 0;
    if (find_repeated_key(patch.PID.cview(), patch.mpatch, n1, n2)) {
        write_where(iunmsg, patch.file_of(n2), patch.line_of(n2), "PID", patch.PID(n2),
                    "given before in " + where_text(patch.file_of(n1), patch.line_of(n1)));
        data_error(iunmsg);
        list_write(iunmsg, "PID in Patch data =", patch.PID(n2));
        list_write(iunmsg, "it is specified redundantly in line no. n1 & n2");
        list_write(iunmsg, "n1,n2 =", n1, n2);
        return fail(iunmsg, ierr);
    }
}

} // namespace ut::tsrf_module_patch
