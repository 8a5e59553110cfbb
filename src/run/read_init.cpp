#include "run/read_init.hpp"

#include "common/block_extents.hpp"
#include "common/listout.hpp"
#include "common/messages.hpp"
#include "common/records.hpp"
#include "common/stop.hpp"
#include "common/units.hpp"
#include "run/dump_values.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <new>
#include <span>
#include <string>

namespace ut::kkk_module_init {

std::string coarse_file_name(const std::string& base, long long p) {
    std::array<char, 24> digits{};
    std::snprintf(digits.data(), digits.size(), "%04lld", p);
    return base + digits.data();
}

namespace {

// Writes the closing line of a failed coarse read and sets the error flag.
void read_init_failed(int iunmsg, int& ierr) {
    list_write(iunmsg, "(kkk_module_init)", "(read_init)");
    ierr = 1;
}

// Nearest integer, halves away from zero.
int nint(double x) {
    return static_cast<int>(std::lround(x));
}

// Reads record `number` of the dump at the start of a coarse file with its length checked. A
// damaged, short or missing record ends the program through the input layer, naming the file
// and the record, so that a truncated or foreign file never leaves fields half read.
void read_coarse_record(int unit, RecordIn& rec, long long expected_bytes, DumpPlace& at,
                        int number, const char* what) {
    at.record = number;
    at.file_record = number;
    std::string why;
    if (read_record(unit, rec, why, expected_bytes) != 0) {
        input_error(io().at(unit).name(), 0, std::string("restart ") + what + ": " + why);
    }
}

// The values of `block` of the record just read must lie in `range`; a value that no state
// can have would spread through the interpolation into the fine fields. Otherwise the value is
// reported with the file, the record and the coarse block's cell, and the read returns false.
bool coarse_values_usable(int iunmsg, const RecordIn& rec, const DumpPlace& at, const char* what,
                          const DumpBlock& block, DumpRange range) {
    DumpFault fault;
    if (!find_dump_fault(rec, block, range, fault)) {
        return true;
    }
    list_write(iunmsg, "### error : restart file");
    write_dump_fault(iunmsg, at, what, block, range, fault);
    return false;
}

// The coarse geometry, the window of coarse cells that this block needs (one more on each
// side) and the window arrays, shared by the procedures of the coarse read. In x the window
// index is the global coarse cell index for cell-centred fields and the global coarse face
// index for x-face fields; y likewise.
struct CoarseWindow {
    int ndv = 1;
    int mx2 = 0, my2 = 0, mz = 0, ns = 0;
    int c1x = 1, c2x = 1, c1y = 1, c2y = 1;
    int mx = 0, my = 0, ista = 1, jsta = 1;
    int bx = 0, by = 0; // offsets of the coarse block being read

    Array<double, 4> staging; // one coarse process's field: 0..mx2, 0..my2, 0..mz, 2+
    Array<double, 4> pr, t, ys, ru, rv, rw, ak;

    void create() {
        const Extent wx{c1x - 1, c2x + 1};
        const Extent wy{c1y - 1, c2y + 1};
        const Extent wz{0, mz};
        staging.resize({Extent{0, mx2}, Extent{0, my2}, wz, Extent{1, std::max(2, ns)}}, 0.0);
        pr.resize({wx, wy, wz, Extent{1, 1}}, 0.0);
        t.resize({wx, wy, wz, Extent{1, 1}}, 0.0);
        ys.resize({wx, wy, wz, Extent{1, ns}}, 0.0);
        for (double& v : component(ys.view(), 1).flat()) {
            v = 1.0;
        }
        ru.resize({wx, wy, wz, Extent{1, 1}}, 0.0);
        rv.resize({wx, wy, wz, Extent{1, 1}}, 0.0);
        rw.resize({wx, wy, wz, Extent{1, 1}}, 0.0);
        ak.resize({wx, wy, wz, Extent{1, 2}}, 0.0);
    }

    // Takes values of a record, x fastest, into component c of the staging block.
    void take(RecordIn& rec, int i0, int i1, int j0, int j1, int k0, int k1, int c) {
        for (int k = k0; k <= k1; ++k) {
            for (int j = j0; j <= j1; ++j) {
                for (int i = i0; i <= i1; ++i) {
                    rec.r8(staging(i, j, k, c));
                }
            }
        }
    }

    // Copies the part of the staging block that lies in the window, components 1..nc. An
    // offset 0 takes in the face below the block's first cell (face 0 of the block).
    void copy_block(Array<double, 4>& window, int ox, int oy, int nc) {
        const int ilo = std::max(bx + 1, c1x) + ox - 1;
        const int ihi = std::min(c2x, bx + mx2);
        const int jlo = std::max(by + 1, c1y) + oy - 1;
        const int jhi = std::min(c2y, by + my2);
        for (int c = 1; c <= nc; ++c) {
            for (int k = 0; k <= mz; ++k) {
                for (int jw = jlo; jw <= jhi; ++jw) {
                    for (int iw = ilo; iw <= ihi; ++iw) {
                        window(iw, jw, k, c) = staging(iw - bx, jw - by, k, c);
                    }
                }
            }
        }
    }

    // Coarse cell containing the fine cell of global index g.
    int coarse_cell(int g) const { return (g - 1) / ndv + 1; }

    // Each fine cell (layers 0..mz) takes the value of the coarse cell that contains it.
    void interp_cc(View<double, 3> fine, const Array<double, 4>& window, int c) const {
        for (int k = 0; k <= mz; ++k) {
            for (int j = 1; j <= my; ++j) {
                const int jc = coarse_cell(jsta + j - 1);
                for (int i = 1; i <= mx; ++i) {
                    fine(i, j, k) = window(coarse_cell(ista + i - 1), jc, k, c);
                }
            }
        }
    }

    // x faces i = 0..mx: linear in x between the coarse faces, the containing coarse row in y.
    void interp_xf(View<double, 3> fine, const Array<double, 4>& window) const {
        for (int k = 1; k <= mz; ++k) {
            for (int j = 1; j <= my; ++j) {
                const int jc = coarse_cell(jsta + j - 1);
                for (int i = 0; i <= mx; ++i) {
                    const int f = ista + i - 1;
                    const int cf = f / ndv;
                    const int wt = (cf + 1) * ndv - f;
                    // A fine face on a coarse face takes that face's value exactly.
                    fine(i, j, k) =
                        wt == ndv
                            ? window(cf, jc, k, 1)
                            : (wt * window(cf, jc, k, 1) + (ndv - wt) * window(cf + 1, jc, k, 1)) /
                                  ndv;
                }
            }
        }
    }

    // y faces j = 0..my: the same with x and y exchanged.
    void interp_yf(View<double, 3> fine, const Array<double, 4>& window) const {
        for (int k = 1; k <= mz; ++k) {
            for (int j = 0; j <= my; ++j) {
                const int f = jsta + j - 1;
                const int cf = f / ndv;
                const int wt = (cf + 1) * ndv - f;
                for (int i = 1; i <= mx; ++i) {
                    const int ic = coarse_cell(ista + i - 1);
                    fine(i, j, k) =
                        wt == ndv
                            ? window(ic, cf, k, 1)
                            : (wt * window(ic, cf, k, 1) + (ndv - wt) * window(ic, cf + 1, k, 1)) /
                                  ndv;
                }
            }
        }
    }
};

bool positive_finite(double v) {
    return v > 0.0 && std::isfinite(v);
}

// The coarse file from which fine cell (i, j) of the block took its values, and the cell's
// indices in that coarse process's block (the sizes are those read_init accepted).
struct CoarseOrigin {
    std::string file;
    int i = 0, j = 0;
};

CoarseOrigin coarse_origin(const ProcessData& pd, const InitData& init, const std::string& base,
                           int i, int j) {
    const int mx2 = static_cast<int>(pd.mxglb / (static_cast<long long>(init.ipr2) * init.ndv));
    const int my2 = static_cast<int>(pd.myglb / (static_cast<long long>(init.jpr2) * init.ndv));
    const int ic = (pd.ista + i - 2) / init.ndv + 1;
    const int jc = (pd.jsta + j - 2) / init.ndv + 1;
    const int ip = (ic - 1) / mx2;
    const int jp = (jc - 1) / my2;
    return {coarse_file_name(base, ip + static_cast<long long>(init.ipr2) * jp), ic - ip * mx2,
            jc - jp * my2};
}

// The mass fractions ys0 that the reset cells take: none below 0, their sum above 0, as the
// uniform start requires of them.
bool reset_fractions_usable(int iunmsg, int ns, const RunControl& rc, int& ierr) {
    double sum = 0.0;
    bool negative = false;
    for (int n = 1; n <= ns; ++n) {
        negative = negative || !(rc.ys0(n) >= 0.0);
        sum += rc.ys0(n);
    }
    if (!negative && sum > 0.0) {
        return true;
    }
    if (!rc.source_file.empty()) {
        write_where(iunmsg, rc.source_file, rc.group_line[13],
                    "ys0 =", std::span<const double>(&rc.ys0(1), static_cast<std::size_t>(ns)));
    }
    list_write(iunmsg, "### error : data error");
    list_write(iunmsg, negative ? "ys0 < 0" : "summation of ys0 <= 0");
    list_write(iunmsg, "(kkk_module_init)", "(rstmgini)");
    ierr = 1;
    return false;
}

} // namespace

void read_init(int unit, const LogUnits& log, const ProcessData& pd, const InitData& init,
               const std::string& restart_name, BlockExtents blk, int ns, bool absolute_pressure,
               View<double, 3> pr, View<double, 3> t, View<double, 4> ys, View<double, 3> ru,
               View<double, 3> rv, View<double, 3> rw, View<double, 4> ak, int& iters, double& time,
               double& ppref, int& turbulence_fill, int& ierr) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    const int iunmsg = log.iunmsg;
    ierr = 0;
    turbulence_fill = 0;

    // The transfer writes the layer k = 0 and the faces i = 0 and j = 0, which a direction
    // without ghost layers (a single cell) does not have: such grids are refused.
    if (ngx == 0 || ngy == 0 || ngz == 0) {
        data_error_header(iunmsg, "read_init");
        list_write(iunmsg, "no start from a coarser mesh with a single cell in a direction");
        list_write(iunmsg, "mx,my,mz=", mx, my, mz);
        return read_init_failed(iunmsg, ierr);
    }

    CoarseWindow w;
    w.ndv = init.ndv;
    const int ipr2 = init.ipr2;
    const int jpr2 = init.jpr2;
    const int mxc = pd.mxglb / w.ndv;
    const int myc = pd.myglb / w.ndv;
    // The counts of the control line multiply: in 64 bits no product of two of them can wrap.
    const long long x_blocks = static_cast<long long>(ipr2) * w.ndv;
    const long long y_blocks = static_cast<long long>(jpr2) * w.ndv;
    w.mx2 = static_cast<int>(pd.mxglb / x_blocks);
    w.my2 = static_cast<int>(pd.myglb / y_blocks);
    w.mz = mz;
    w.ns = ns;
    w.mx = mx;
    w.my = my;
    w.ista = pd.ista;
    w.jsta = pd.jsta;
    if (w.mx2 * x_blocks != pd.mxglb || w.my2 * y_blocks != pd.myglb) {
        if (!init.source_file.empty()) {
            write_where(iunmsg, init.source_file, init.line, "ndv,ipr2,jpr2 =", w.ndv, ipr2, jpr2);
        }
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "grid size of coarse grid not consistent");
        list_write(iunmsg, "ipr2,jpr2,mx2,my2,ndv=", ipr2, jpr2, w.mx2, w.my2, w.ndv);
        return read_init_failed(iunmsg, ierr);
    }

    const double two_ndv = 2.0 * w.ndv;
    w.c1x = std::max(1, std::min(mxc, nint((2.0 * pd.ista - 1.0) / two_ndv)));
    w.c2x = std::max(1, std::min(mxc, nint((2.0 * (pd.ista + mx) - 3.0) / two_ndv) + 1));
    w.c1y = std::max(1, std::min(myc, nint((2.0 * pd.jsta - 1.0) / two_ndv)));
    w.c2y = std::max(1, std::min(myc, nint((2.0 * (pd.jsta + my) - 3.0) / two_ndv) + 1));
    try {
        w.create();
    } catch (const std::bad_alloc&) {
        list_write(iunmsg, "### error : allocation failed");
        return read_init_failed(iunmsg, ierr);
    }

    const int mx2 = w.mx2;
    const int my2 = w.my2;
    const long long cells = static_cast<long long>(mx2) * my2 * mz;
    RecordIn rec;
    for (int jp = (w.c1y - 1) / my2; jp <= (w.c2y - 1) / my2; ++jp) {
        for (int ip = (w.c1x - 1) / mx2; ip <= (w.c2x - 1) / mx2; ++ip) {
            const long long p = ip + static_cast<long long>(ipr2) * jp;
            io().open_or_stop(unit, {coarse_file_name(restart_name, p), Form::unformatted,
                                     Status::old, Action::read});
            w.bx = ip * mx2;
            w.by = jp * my2;
            DumpPlace at;
            at.file = io().at(unit).name();

            // Header: the first five items. Only the end of the file has an error branch; a
            // header shorter than five items leaves the rest at 0 and fails the size check.
            std::string why;
            const int st = read_record(unit, rec, why);
            if (st < 0) {
                list_write(iunmsg, "### error : restart file");
                list_write(iunmsg, "end of file detected");
                list_write(iunmsg, where_text(at.file, 0) + ": no dump");
                return read_init_failed(iunmsg, ierr);
            }
            if (st > 0) {
                input_error(io().at(unit).name(), 0, "restart record 1 (header): " + why);
            }
            std::array<std::int32_t, 5> head{};
            for (auto& h : head) {
                rec.i4(h);
            }
            if (head[0] != mx2 || head[1] != my2 || head[2] != mz || head[3] != ns) {
                list_write(iunmsg, "### error : restart file (k3d_prep_init)");
                list_write(iunmsg, "size not consistent");
                list_write(iunmsg, "mx,my,mz,ns(restart file)=", head[0], head[1], head[2],
                           head[3]);
                list_write(iunmsg, "mx,my,mz,ns(specified)   =", mx2, my2, mz, ns);
                list_write(iunmsg, dump_place_text(at));
                return read_init_failed(iunmsg, ierr);
            }

            // The step and the time are not used: the fine run starts at step 1, time 0.
            read_coarse_record(unit, rec, 12, at, 2, "record 2 (step and time)");
            std::int32_t coarse_step = 0;
            rec.i4(coarse_step);
            at.step_known = true;
            at.step = coarse_step;

            // The reference pressure is absolute; so is the pressure field where the equation
            // of state takes it.
            read_coarse_record(unit, rec, 8 * (1 + cells), at, 3, "record 3 (pressure)");
            if (!coarse_values_usable(iunmsg, rec, at, "pressure", dump_value("ppref"),
                                      DumpRange::positive) ||
                !coarse_values_usable(
                    iunmsg, rec, at, "pressure", dump_block(2, 1, mx2, 1, my2, 1, mz, 1, "pr"),
                    absolute_pressure ? DumpRange::positive : DumpRange::finite)) {
                return read_init_failed(iunmsg, ierr);
            }
            rec.r8(ppref);
            w.take(rec, 1, mx2, 1, my2, 1, mz, 1);
            w.copy_block(w.pr, 1, 1, 1);

            read_coarse_record(unit, rec, 8 * cells, at, 4, "record 4 (temperature)");
            if (!coarse_values_usable(iunmsg, rec, at, "temperature",
                                      dump_block(1, 1, mx2, 1, my2, 1, mz, 1, "t"),
                                      DumpRange::positive)) {
                return read_init_failed(iunmsg, ierr);
            }
            w.take(rec, 1, mx2, 1, my2, 1, mz, 1);
            w.copy_block(w.t, 1, 1, 1);

            read_coarse_record(unit, rec, 8 * cells * ns, at, 5, "record 5 (mass fractions)");
            const DumpBlock ys_block = dump_block(1, 1, mx2, 1, my2, 1, mz, ns, "ys");
            if (!coarse_values_usable(iunmsg, rec, at, "mass fractions", ys_block,
                                      DumpRange::fraction)) {
                return read_init_failed(iunmsg, ierr);
            }
            // Fractions that are all 0 in a cell: the normalisation would make up a mixture.
            DumpFault empty;
            if (find_empty_mixture(rec, ys_block, empty)) {
                list_write(iunmsg, "### error : restart file");
                write_empty_mixture(iunmsg, at, "mass fractions", ys_block, empty);
                return read_init_failed(iunmsg, ierr);
            }
            for (int n = 1; n <= ns; ++n) {
                w.take(rec, 1, mx2, 1, my2, 1, mz, n);
            }
            w.copy_block(w.ys, 1, 1, ns);

            read_coarse_record(unit, rec, 8LL * (mx2 + 1) * my2 * mz, at, 6,
                               "record 6 (x-face momentum)");
            if (!coarse_values_usable(iunmsg, rec, at, "x-face momentum",
                                      dump_block(1, 0, mx2, 1, my2, 1, mz, 1, "ru"),
                                      DumpRange::finite)) {
                return read_init_failed(iunmsg, ierr);
            }
            w.take(rec, 0, mx2, 1, my2, 1, mz, 1);
            w.copy_block(w.ru, 0, 1, 1);

            read_coarse_record(unit, rec, 8LL * mx2 * (my2 + 1) * mz, at, 7,
                               "record 7 (y-face momentum)");
            if (!coarse_values_usable(iunmsg, rec, at, "y-face momentum",
                                      dump_block(1, 1, mx2, 0, my2, 1, mz, 1, "rv"),
                                      DumpRange::finite)) {
                return read_init_failed(iunmsg, ierr);
            }
            w.take(rec, 1, mx2, 0, my2, 1, mz, 1);
            w.copy_block(w.rv, 1, 0, 1);

            read_coarse_record(unit, rec, 8LL * mx2 * my2 * (mz + 1), at, 8,
                               "record 8 (z-face momentum)");
            if (!coarse_values_usable(iunmsg, rec, at, "z-face momentum",
                                      dump_block(1, 1, mx2, 1, my2, 0, mz, 1, "rw"),
                                      DumpRange::finite)) {
                return read_init_failed(iunmsg, ierr);
            }
            w.take(rec, 1, mx2, 1, my2, 0, mz, 1);
            w.copy_block(w.rw, 1, 1, 1);

            // k and epsilon only; the third component and the later records are not read.
            if (head[4] > 0) {
                read_coarse_record(unit, rec, 24 * cells, at, 9, "record 9 (turbulence)");
                if (!coarse_values_usable(iunmsg, rec, at, "turbulence",
                                          dump_block(1, 1, mx2, 1, my2, 1, mz, 2, "ak"),
                                          DumpRange::positive)) {
                    return read_init_failed(iunmsg, ierr);
                }
                for (int n = 1; n <= 2; ++n) {
                    w.take(rec, 1, mx2, 1, my2, 1, mz, n);
                }
                w.copy_block(w.ak, 1, 1, 2);
            }
        }
    }

    // The fine run starts at step 1 and time 0 whatever the coarse dumps said.
    iters = 1;
    time = 0.0;

    std::fill(pr.flat().begin(), pr.flat().end(), 1.0);
    std::fill(t.flat().begin(), t.flat().end(), 1.0);
    for (int n = 1; n <= ns; ++n) {
        const auto c = component(ys, n).flat();
        std::fill(c.begin(), c.end(), n == 1 ? 1.0 : 0.0);
    }
    for (int n = 1; n <= 2; ++n) {
        const auto c = component(ak, n).flat();
        std::fill(c.begin(), c.end(), 0.0);
    }
    for (View<double, 3> f : {ru, rv, rw}) {
        std::fill(f.flat().begin(), f.flat().end(), 0.0);
    }

    w.interp_cc(pr, w.pr, 1);
    w.interp_cc(t, w.t, 1);
    for (int n = 1; n <= ns; ++n) {
        w.interp_cc(component(ys, n), w.ys, n);
    }
    for (int n = 1; n <= 2; ++n) {
        w.interp_cc(component(ak, n), w.ak, n);
    }
    w.interp_cc(rw, w.rw, 1);
    w.interp_xf(ru, w.ru);
    w.interp_yf(rv, w.rv);
}

void rstmgini(const LogUnits& log, const ProcessData& pd, const InitData& init,
              const std::string& restart_name, BlockExtents blk, int ns, const RunControl& rc,
              View<const int, 3> iobs, View<const double, 2> zgrd, View<double, 3> pr,
              View<double, 3> t, View<double, 4> ys, View<double, 4> ak, int& ierr) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    const int iunlog = log.iunlog;
    const int iunmsg = log.iunmsg;
    ierr = 0;
    // A cell below 100 K received no fluid data (a coarse obstacle cell holds 1.0, and so
    // does a cell nothing was read for).
    Array<int, 2> kt({Extent{1, mx}, Extent{1, my}}, 0);
    Array<unsigned char, 3> reset({Extent{1, mx}, Extent{1, my}, Extent{1, mz}}, 0);
    long long count = 0;
    for (int k = 1; k <= mz; ++k) {
        for (int j = 1; j <= my; ++j) {
            for (int i = 1; i <= mx; ++i) {
                if (t(i, j, k) < 100.0) {
                    kt(i, j) = std::max(kt(i, j), k);
                    if (iobs(i, j, k) >= 1) {
                        reset(i, j, k) = 1;
                        ++count;
                    }
                }
            }
        }
    }
    list_write(iunlog, "no. of reset point in MG restart =", count);
    if (count == 0) {
        return;
    }
    for (int j = 1; j <= my; ++j) {
        for (int i = 1; i <= mx; ++i) {
            if (kt(i, j) >= mz) {
                list_write(unit_stdout, "### program error -1- ", "(kkk_module_init)",
                           "(rstmgini)");
                stop_code(999);
            }
        }
    }

    // The reset cells take the mass fractions of the uniform start, which a start from a
    // coarser mesh reads without the checks of that start: they must be usable.
    if (!reset_fractions_usable(iunmsg, ns, rc, ierr)) {
        return;
    }

    constexpr double kappa = 0.2856178986300372;              // R / cp of air
    constexpr double p0_kappa_over_cp = 0.026663885234993013; // 100000^kappa / 1005
    constexpr double inv_kappa = 3.5011811402453694;          // 1 / kappa
    const double abs_gz = std::abs(rc.gz);
    for (int j = 1; j <= my; ++j) {
        for (int i = 1; i <= mx; ++i) {
            const int ktop = kt(i, j);
            if (ktop == 0) {
                continue;
            }
            // The cell above the highest unreached cell carries the state the column continues.
            // Its pressure is taken as an absolute pressure: one of 0 or below (a gauge pressure
            // of the coarse run) has no potential temperature, and the column would be NaN.
            const double p1 = pr(i, j, ktop + 1);
            const double theta = t(i, j, ktop + 1) * std::pow(100000.0 / p1, kappa);
            const double ztop = zgrd(ktop + 1, 2);
            for (int k = 1; k <= ktop; ++k) {
                if (reset(i, j, k) == 0) {
                    continue;
                }
                const double p = std::pow(std::pow(p1, kappa) + abs_gz * p0_kappa_over_cp *
                                                                    (ztop - zgrd(k, 2)) / theta,
                                          inv_kappa);
                const double tk = theta * std::pow(p * 1e-5, kappa);
                if (!(positive_finite(p1) && positive_finite(theta) && positive_finite(p) &&
                      positive_finite(tk))) {
                    const CoarseOrigin from = coarse_origin(pd, init, restart_name, i, j);
                    write_where(iunmsg, from.file, 0, "record 3 (pressure), i,j,k =", from.i,
                                from.j, ktop + 1, ": pr =", p1);
                    list_write(iunmsg, "### error : data error");
                    list_write(iunmsg, "no hydrostatic reset from the cell above: "
                                       "its pressure is taken as absolute");
                    list_write(iunmsg, "i,j,k(cell above)=", i, j, ktop + 1, "p,t=", p1,
                               t(i, j, ktop + 1));
                    list_write(iunmsg, "i,j,k(reset)     =", i, j, k, "p,t=", p, tk);
                    list_write(iunmsg, "(kkk_module_init)", "(rstmgini)");
                    ierr = 1;
                    return;
                }
                t(i, j, k) = tk;
                pr(i, j, k) = p;
                for (int n = 1; n <= ns; ++n) {
                    ys(i, j, k, n) = rc.ys0(n);
                }
                ak(i, j, k, 1) = rc.akini;
                ak(i, j, k, 2) = rc.aeini;
            }
        }
    }
}

} // namespace ut::kkk_module_init
