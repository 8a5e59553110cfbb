/*
 * Builds the layer structure of each patch. Land and water patches get one element from a ground
 * set: land uses the depth and first-layer thickness of the settings with geometric growth, and
 * water uses one 1 m layer. Building patches get the elements of their material row, each split
 * into sub-layers of about DZW. Both setters share lyrstrct_alloc, which sizes the table only
 * once, so they fill one table in either order. lyrstrct_max_layers, run after them, gives the
 * node extent that allocdata02 needs.
 */
#include "surface/data/tsrf_module_lyrstrct.hpp"

#include "common/listout.hpp"
#include "common/messages.hpp"
#include "common/stop.hpp"
#include "surface/data/tsrf_utl.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ut::tsrf_module_lyrstrct {

namespace {

// The elements of one type's ground set.
struct GroundSet {
    double thick;
    int nsub;
    double dz1;
    double ratio;
};

void fail(int iunmsg, const char* routine, int& ierr) {
    list_write(iunmsg, "(tsrf_module_lyrstrct)", routine);
    ierr = 1;
}

// Sizes the element arrays of a structure; false when the memory is not there.
bool make_elements(LayerStructure& s, int nele, int src_kind) {
    // nele and src_kind are set only after all element arrays were sized. A failed allocation
    // therefore leaves them unchanged.
    if (!allocated([&] {
            const std::array<Extent, 1> e{Extent{1, nele}};
            s.ele_code.resize(e, 1);
            s.ele_thick.resize(e, 0.0);
            s.ele_nsub.resize(e, 1);
            s.ele_dz1.resize(e, -1.0);
            s.ele_ratio.resize(e, 1.0);
        })) {
        return false;
    }
    s.nele = nele;
    s.src_kind = src_kind;
    return true;
}

// Material row of every key of the material table.
IdIndex material_rows(const tsrf_module_matprp::MaterialTable& mat) {
    // The index maps material keys to table rows. Callers treat a row of 0 from it as a key that
    // is not in the table.
    IdIndex rows;
    for (int j = 1; j <= mat.nmatprp; ++j) {
        rows.insert(mat.surfid(j), j);
    }
    return rows;
}

// The report of a patch (row m) whose material is not in the material table.
void material_missing(int iunmsg, const tsrf_module_patch::PatchTable& patch, int m) {
    const int surfid = patch.SurfID(m);
    write_where(iunmsg, patch.file_of(m), patch.line_of(m), "PID", patch.PID(m),
                ": SurfID =", surfid, "is no material of MatEleProp");
    list_write(iunmsg, "### error : data error");
    list_write(iunmsg, "SurfID in Patch data =", surfid);
    list_write(iunmsg, "it is not defined in MatEleProp data");
}

// Nearest whole number, halves away from zero.
int nint(double x) {
    // std::lround rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3.
    return static_cast<int>(std::lround(x));
}

} // namespace

int LayerStructure::layers() const {
    // The layer count of a patch is the sum of the sub-layers of its elements.
    int n = 0;
    for (int e = 1; e <= nele; ++e) {
        n += ele_nsub(e);
    }
    return n;
}

void lyrstrct_alloc(int mpatch, LyrStrct& ls) {
    // Once the table is sized, later calls return at once and keep the existing entries; their
    // mpatch is ignored.
    if (ls.lyrstrct.size() > 0) {
        return;
    }
    const std::array<Extent, 1> rows{Extent{1, mpatch}};
    ls.lyrstrct.resize(rows);
    ls.lyr_mat.resize(rows, 0);
    ls.lyr_bldidx.resize(rows, 0);
}

void lyrstrct_free(LyrStrct& ls) {
    ls = LyrStrct{};
}

std::string lyrstrct_kind_name(int src_kind) {
    switch (src_kind) {
    case src_patch:
        return "Patch";
    case src_bldsurf:
        return "BldSurf";
    case src_mateleprop:
        return "MatEleProp";
    default:
        return "???";
    }
}

void lyrstrct_max_layers(const LyrStrct& ls, int& mzg) {
    // With no structures, mzg is 2: one layer plus the back-side node. Because most starts at 1, a
    // table whose patches have no layers also gives 2.
    if (ls.lyrstrct.size() == 0) {
        mzg = 2;
        return;
    }
    int most = 1;
    for (int m = ls.lyrstrct.lbound(0); m <= ls.lyrstrct.ubound(0); ++m) {
        most = std::max(most, ls.lyrstrct(m).layers());
    }
    mzg = most + 1;
}

// Uses Newton's method to solve p(1 + r + ... + r^(n-1)) = q for r. The start is
// (q/p/n)^(1/(n-1)). flag is 1 for n < 2 (r untouched), 0 on convergence and 2 after 100 steps.
// Example: p = 0.05, q = 0.75, n = 4 gives r = 2, so the layers are 0.05, 0.1, 0.2 and 0.4.
void tsrf_geom_ratio(double& r, double p, double q, int n, int& flag) {
    flag = 1;
    if (n < 2) {
        return;
    }
    flag = 0;
    const double a = q / p;
    r = std::pow(a / n, 1.0 / (n - 1));
    // A start this close to 1 means equal layers already fill the depth, and the division by r - 1
    // in the iteration would blow up, so it returns here.
    if ((r - 1.0) * (r - 1.0) < 1e-12) {
        return;
    }
    for (int step = 1; step <= 100; ++step) {
        const double rn = std::pow(r, n);
        const double f = (rn - 1.0) / (r - 1.0) - a;
        const double dr =
            f * (r - 1.0) * (r - 1.0) / (n * std::pow(r, n - 1) * (r - 1.0) - (rn - 1.0));
        r -= dr;
        if (std::abs(dr) <= 1e-12 * r) {
            return;
        }
    }
    flag = 2;
}

void cal_gemtrc(int nmin, double dz1, double zl, double& ratio, int& n) {
    ratio = 1.0;
    // The geometric branch is taken only when nmin layers of dz1 fall short of zl. n is at least
    // nmin, and the ratio comes from tsrf_geom_ratio. Any nonzero flag stops the run. In the
    // uniform branch the ratio stays 1.
    if (nmin * dz1 < zl) {
        n = std::max(nmin, nint(std::log(1.0 + 0.1 * zl / dz1) / std::log(ground_series_ratio)));
        int flag = 0;
        tsrf_geom_ratio(ratio, dz1, zl, n, flag);
        if (flag != 0) {
            list_write(unit_stdout, "### program error -1- ", "(tsrf_module_lyrstrct)(cal_gemtrc)");
            stop_plain();
        }
    } else {
        // Uniform layers of dz1. A depth below half a layer would round to no layer at all and
        // leave the ground without a node to conduct through: it keeps one layer.
        n = std::max(1, nint(zl / dz1));
    }
}

void lyrstrct_set_land(int iunmsg, double DZG, double ZLG,
                       const tsrf_module_patch::PatchTable& patch,
                       const tsrf_module_matprp::MaterialTable& mat, LyrStrct& ls, int& ierr) {
    ierr = 0;
    lyrstrct_alloc(patch.mpatch, ls);
    const IdIndex materials = material_rows(mat);

    double ratio = 1.0;
    int n = 0;
    cal_gemtrc(min_ground_layers, DZG, ZLG, ratio, n);
    list_write(iunmsg, "%%% nz,dz,zl in land =", n, DZG, ZLG);
    // All land patches share one ground set. Water always has a single 1 m layer.
    const GroundSet land{ZLG, n, DZG, ratio};
    const GroundSet water{1.0, 1, 1.0, 1.0};

    for (int m = 1; m <= patch.npatch; ++m) {
        const int type = patch.type(m);
        if (type != tsrf_module_patch::type_land && type != tsrf_module_patch::type_water) {
            continue;
        }
        const int j = materials.row(patch.SurfID(m));
        if (j == 0) {
            material_missing(iunmsg, patch, m);
            return fail(iunmsg, "(lyrstrct_set_land)", ierr);
        }
        ls.lyr_mat(m) = j;
        LayerStructure& s = ls.lyrstrct(m);
        if (!make_elements(s, 1, src_patch)) {
            list_write(iunmsg, "### error : allocation failed");
            return fail(iunmsg, "(lyrstrct_set_land)", ierr);
        }
        const GroundSet& set = type == tsrf_module_patch::type_land ? land : water;
        // The element code is taken from the first element of the material row only.
        s.ele_code(1) = mat.ele_surfcd(1, j);
        s.ele_thick(1) = set.thick;
        s.ele_nsub(1) = set.nsub;
        s.ele_dz1(1) = set.dz1;
        s.ele_ratio(1) = set.ratio;
    }
}

void lyrstrct_set_bldng(int iunmsg, double DZW, const tsrf_module_patch::PatchTable& patch,
                        const tsrf_module_matprp::MaterialTable& mat, int nbld,
                        View<const int, 1> bldid, LyrStrct& ls, int& ierr) {
    ierr = 0;
    lyrstrct_alloc(patch.mpatch, ls);
    const IdIndex materials = material_rows(mat);
    IdIndex buildings;
    for (int b = 1; b <= nbld; ++b) {
        buildings.insert(bldid(b), b);
    }

    for (int m = 1; m <= patch.npatch; ++m) {
        if (patch.type(m) != tsrf_module_patch::type_building) {
            continue;
        }
        const int j = materials.row(patch.SurfID(m));
        if (j == 0) {
            material_missing(iunmsg, patch, m);
            return fail(iunmsg, "(lyrstrct_set_bldng)", ierr);
        }
        const int b = buildings.row(patch.ptch_owner(m));
        if (b == 0) {
            write_where(iunmsg, patch.file_of(m), patch.line_of(m), "PID", patch.PID(m),
                        ": BldID =", patch.ptch_owner(m), "is no building of the Building data");
            list_write(iunmsg, "### error : data error");
            list_write(iunmsg, "BldID in BldSurf data =", patch.ptch_owner(m));
            list_write(iunmsg, "it is not defined in Building data");
            return fail(iunmsg, "(lyrstrct_set_bldng)", ierr);
        }
        ls.lyr_mat(m) = j;
        ls.lyr_bldidx(m) = b;
        LayerStructure& s = ls.lyrstrct(m);
        if (!make_elements(s, mat.nolyr(j), src_mateleprop)) {
            list_write(iunmsg, "### error : allocation failed");
            return fail(iunmsg, "(lyrstrct_set_bldng)", ierr);
        }
        for (int e = 1; e <= s.nele; ++e) {
            s.ele_code(e) = mat.ele_surfcd(e, j);
            s.ele_thick(e) = mat.thick(e, j);
            // Example: thickness 0.2 with DZW 0.05 gives 4 sub-layers. Thickness 0.06 gives
            // nint(1.2) = 1. The default DZW of 1e10 gives 0, which becomes 1, so each element is
            // one layer.
            const int nsub = nint(mat.thick(e, j) / DZW);
            s.ele_nsub(e) = nsub < 2 ? 1 : nsub;
            s.ele_dz1(e) = -1.0;
            s.ele_ratio(e) = 1.0;
        }
    }

    // Index 0 is unused. Every building patch reaching this point has lyr_bldidx of at least 1,
    // because a missing building returned earlier. A building with no patch is then a data error.
    std::vector<bool> owns(static_cast<std::size_t>(std::max(nbld, 0)) + 1, false);
    for (int m = 1; m <= patch.npatch; ++m) {
        if (patch.type(m) == tsrf_module_patch::type_building) {
            owns[static_cast<std::size_t>(ls.lyr_bldidx(m))] = true;
        }
    }
    for (int b = 1; b <= nbld; ++b) {
        if (!owns[static_cast<std::size_t>(b)]) {
            list_write(iunmsg, "### error : data error");
            list_write(iunmsg, "BldID in Building data =", bldid(b));
            list_write(iunmsg, "it has no Patch");
            return fail(iunmsg, "(lyrstrct_set_bldng)", ierr);
        }
    }
}

} // namespace ut::tsrf_module_lyrstrct
