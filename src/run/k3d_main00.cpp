#include "run/k3d_main00.hpp"

#include "common/block_extents.hpp"
#include "common/fpmode.hpp"
#include "common/limits.hpp"
#include "common/listin.hpp"
#include "common/listout.hpp"
#include "common/messages.hpp"
#include "common/stop.hpp"
#include "common/units.hpp"
#include "coupling/kpc_write_stamp.hpp"
#include "run/k3d_main01.hpp"

#include <climits>
#include <new>
#include <stdexcept>
#include <string>

namespace ut {

void k3d_prep_debug(DebugTables& dbg, int /*unit*/, const std::string& /*dirname*/,
                    int /*length*/) {
    dbg.idbgsw.fill(0);
    dbg.idbgsw_aux.fill(0);
}

void k3d_end_progress(const RunContext& ctx, int unit) {
    kpc_write_stamp(unit, -1, -1, ctx.clock);
}

void k3d_end_mpi() {
    k3d_m_final();
}

namespace {

// Where the first two records of the control data were read: the file, the line of the cell
// counts and the line of the species count.
struct SizeLines {
    std::string file;
    long counts = 0;
    long species = 0;
};

// The checks of the global sizes and the species count, in order; the first that fails
// writes its message, after a line naming the control-data file, the line and the values, and
// returns false.
bool check_sizes(const MainData& m, const ProcessData& pd, const SizeLines& at) {
    const int u = m.log.iunmsg;
    const auto where_counts = [&] {
        write_where(u, at.file, at.counts, "mx,my,mz =", pd.mxglb, pd.myglb, pd.mzglb);
    };
    const auto where_species = [&] { write_where(u, at.file, at.species, "ns =", m.ns); };
    const struct {
        int value;
        const char* label;
    } counts[] = {{pd.mxglb, "global mx(="}, {pd.myglb, "global my(="}, {pd.mzglb, "global mz(="}};
    for (const auto& c : counts) {
        if (c.value < 1) {
            where_counts();
            list_write(u, "### data error (k3d_main00)");
            list_write(u, c.label, c.value, ") < 1");
            return false;
        }
    }
    if (m.ns < 1) {
        where_species();
        list_write(u, "### data error (k3d_main00)");
        list_write(u, "ns(=", m.ns, ") < 1");
        return false;
    }
    if (m.ns > ms) {
        where_species();
        list_write(u, "### data error (k3d_main00)");
        list_write(u, "ns(=", m.ns, ") > ms(=", ms, ")");
        return false;
    }
    // Counts whose numbering in the pressure-correction solvers would overflow cannot be
    // sized and are refused before anything is allocated.
    if (!grid_counts_fit(pd.mxglb, pd.myglb, pd.mzglb)) {
        where_counts();
        list_write(m.log.iunmsg, "### data error (k3d_main00)");
        list_write(m.log.iunmsg, "global mx,my,mz(=", pd.mxglb, pd.myglb, pd.mzglb,
                   ") too large : 5*(mx+2)*(my+2)*(mz+2) >", INT_MAX);
        return false;
    }
    return true;
}

[[noreturn]] void abnormal_end(const RunContext& ctx) {
    const MainData& m = ctx.main;
    // The run is ending: a write that fails from here on is named, not thrown.
    io().begin_ending();
    // The log is closed only when its own close at the normal end failed: standard error then
    // holds the reason alone.
    if (io().connected(m.log.iunmsg)) {
        list_write(m.log.iunmsg, "(k3d_main00)");
        list_write(m.log.iunmsg, "### abnormaly terminated");
        io().at(m.log.iunmsg).flush();
        io().at(m.log.iunlog).flush();
    }
    // The log has its last line: the console lines of the abort that follows stay there.
    io().set_run_log(-1);
    if (m.log.iunmsg != unit_stdout) {
        list_write(unit_stdout, "### abnormaly terminated");
    }
    k3d_m_abort(ctx.proc);
}

// The program from its start to its end; every path ends the process.
[[noreturn]] void run_program(RunContext& ctx) {
    MainData& m = ctx.main;

    set_flush_denormals();
    ignore_file_size_signal();

    k3d_m_init();
    k3d_m_size(ctx.proc.nprocs);
    k3d_m_rank(ctx.proc.myrank);

    m.cprcs = "    ";
    m.log.iunlog = unit_stdout;
    if (ctx.proc.nprocs >= 1) {
        m.log.iunlog = 9;
        OpenSpec log;
        log.name = "log" + m.cprcs;
        log.form = Form::formatted;
        log.status = Status::unknown;
        log.action = Action::readwrite;
        io().open_or_stop(m.log.iunlog, log);
        // Opened without being emptied: a second run in this folder ends here, before it empties
        // or writes any file of the run that works in it.
        io().hold_or_stop(m.log.iunlog);
        io().set_run_log(m.log.iunlog);
    }
    m.log.iunmsg = m.log.iunlog;

    file_io::file_io_init(ctx.fio, m.log.iunmsg, m.log.iunlog, m.cprcs);

    m.dirnam = ".";
    k3d_prep_debug(ctx.debug, 10, m.dirnam + "/debug", 260);

    OpenSpec list;
    list.name = m.dirnam + "/file_name";
    list.form = Form::formatted;
    list.status = Status::old;
    list.action = Action::read;
    io().open_or_stop(10, list);

    for (int k = 1; k <= 100; ++k) {
        m.iunit[k] = k;
    }

    k3d_open_files(ctx.files, m.iunit, m.cprcs, m.log.iunlog);
    file_io::file_io_read_fname(ctx.fio, 10, ctx.fnames);
    io().close(10);

    SizeLines size_lines;
    {
        Unit& cntl = io().at(m.iunit[11]);
        size_lines.file = cntl.source_name();
        ListInput(cntl) >> ctx.proc.mxglb >> ctx.proc.myglb >> ctx.proc.mzglb;
        size_lines.counts = cntl.current_line();
        ListInput(cntl) >> m.ns;
        size_lines.species = cntl.current_line();
    }
    if (!check_sizes(m, ctx.proc, size_lines)) {
        abnormal_end(ctx);
    }

    ctx.proc.ista = ctx.proc.jsta = ctx.proc.ksta = 1;
    const int mx = ctx.proc.mxglb;
    const int my = ctx.proc.myglb;
    const int mz = ctx.proc.mzglb;
    m.ngx = ghost_width(mx);
    m.ngy = ghost_width(my);
    m.ngz = ghost_width(mz);

    CaseUnits units;
    const auto& u = m.iunit;
    units = {u[11], u[13], u[14], u[15], u[16], u[17], u[18], u[19],
             u[20], u[21], u[22], u[23], u[24], u[25], u[26]};
    int ierr = 0;
    k3d_main01(ctx, BlockExtents{mx, my, mz, m.ngx, m.ngy, m.ngz}, m.ns, units, ierr);
    if (ierr != 0) {
        abnormal_end(ctx);
    }

    k3d_end_mpi();
    // The progress file's end record and the log's "%%% normaly terminated" are written once
    // every other output is complete and closed, the console's line once they are in their files
    // and those are closed: a write that fails on the way ends the run abnormally instead and
    // takes them back.
    const int last_units[] = {26, m.log.iunlog};
    normal_end(
        last_units,
        [&] {
            k3d_end_progress(ctx, 26);
            list_write(m.log.iunlog, "%%% normaly terminated");
        },
        m.log.iunlog != unit_stdout ? list_record("%%% normaly terminated") : "");
}

} // namespace

void k3d_report_exception(int iunmsg, std::exception_ptr failure) {
    report_escaped_exception(iunmsg, failure, "the flow run");
}

void k3d_main00() {
    RunContext ctx;
    try {
        run_program(ctx);
    } catch (...) {
        // Whatever escapes the run (storage that cannot be had, an output that cannot be
        // written, a programming error) ends it as every failure does: its line, the abnormal
        // end, every unit flushed and closed.
        io().begin_ending();
        if (io().connected(ctx.main.log.iunmsg)) {
            k3d_report_exception(ctx.main.log.iunmsg, std::current_exception());
        }
        abnormal_end(ctx);
    }
}

} // namespace ut
