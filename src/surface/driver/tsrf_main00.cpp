#include "surface/driver/tsrf_main00.hpp"

#include "common/block_extents.hpp"
#include "common/fpmode.hpp"
#include "common/limits.hpp"
#include "common/listin.hpp"
#include "common/listout.hpp"
#include "common/messages.hpp"
#include "common/stop.hpp"
#include "common/units.hpp"
#include "surface/data/tsrf_utl.hpp"
#include "surface/driver/files/k3d_open_files_tsrf.hpp"
#include "surface/driver/tsrf_main01.hpp"
#include "surface/driver/tsrf_model.hpp"

#include <memory>
#include <string>

namespace ut {

namespace {

// The checks of the global counts (control data line `counts_line`) and the species count
// (line `ns_line`); the first that fails writes its message and returns false.
bool check_sizes(int iunmsg, const ProcessData& pd, int ns, const std::string& file,
                 long counts_line, long ns_line) {
    const struct {
        int value;
        const char* label;
    } counts[] = {{pd.mxglb, "global mx(="}, {pd.myglb, "global my(="}, {pd.mzglb, "global mz(="}};
    for (const auto& c : counts) {
        if (c.value < 1) {
            list_write(iunmsg, "### data error (tsrf_main00)");
            list_write(iunmsg, c.label, c.value, ") < 1");
            write_data_place(iunmsg, "control", counts_line, file);
            return false;
        }
    }
    // The model works on the flow run's grid and writes its rows for it: counts that the flow
    // run cannot size are refused by its rule, before the grid tables (two rows beyond each
    // count) and the fields of the block are sized from them.
    if (!grid_counts_fit(pd.mxglb, pd.myglb, pd.mzglb)) {
        list_write(iunmsg, "### data error (tsrf_main00)");
        list_write(iunmsg, "global mx,my,mz(=", pd.mxglb, pd.myglb, pd.mzglb,
                   ") too large : 5*(mx+2)*(my+2)*(mz+2) >", 2147483647);
        write_data_place(iunmsg, "control", counts_line, file);
        return false;
    }
    if (ns < 1) {
        list_write(iunmsg, "### data error (tsrf_main00)");
        list_write(iunmsg, "ns(=", ns, ") < 1");
        write_data_place(iunmsg, "control", ns_line, file);
        return false;
    }
    if (ns > ms) {
        list_write(iunmsg, "### data error (tsrf_main00)");
        list_write(iunmsg, "ns(=", ns, ") > ms(=", ms, ")");
        write_data_place(iunmsg, "control", ns_line, file);
        return false;
    }
    return true;
}

[[noreturn]] void abnormal_end(const TsrfContext& ctx) {
    // The run is ending: a write that fails from here on is named, not thrown.
    io().begin_ending();
    const int iunmsg = ctx.log.iunmsg;
    // The log is closed only when its own close at the normal end failed: standard error then
    // holds the reason alone.
    if (io().connected(iunmsg)) {
        list_write(iunmsg, "(tsrf_main00)");
        list_write(iunmsg, "### abnormaly terminated");
        io().at(iunmsg).flush();
        io().at(ctx.log.iunlog).flush();
    }
    // The log has its last line: the console lines of the abort that follows stay there.
    io().set_run_log(-1);
    if (iunmsg != unit_stdout) {
        list_write(unit_stdout, "### abnormaly terminated");
    }
    k3d_m_abort(ctx.pd);
}

[[noreturn]] void run_program(TsrfContext& ctx, SurfaceModel& m) {
    set_flush_denormals();
    ignore_file_size_signal();
    k3d_m_init();
    k3d_m_size(ctx.pd.nprocs);
    k3d_m_rank(ctx.pd.myrank);

    const std::string cprcs = "    ";
    ctx.log.iunlog = 9;
    io().open_or_stop(ctx.log.iunlog,
                      {"log" + cprcs, Form::formatted, Status::unknown, Action::readwrite});
    // Opened without being emptied: a second run in this folder ends here, before it empties or
    // writes any file of the run that works in it.
    io().hold_or_stop(ctx.log.iunlog);
    io().set_run_log(ctx.log.iunlog);
    ctx.log.iunmsg = ctx.log.iunlog;
    file_io::file_io_init(ctx.fio, ctx.log.iunmsg, ctx.log.iunlog, cprcs);

    io().open_or_stop(10, {"./file_name", Form::formatted, Status::old, Action::read});
    TsrfFileTable table;
    int ierr = 0;
    k3d_open_files_tsrf(ctx.log, cprcs, table, m.filnam, ierr);
    if (ierr != 0) {
        abnormal_end(ctx);
    }
    file_io::file_io_read_fname(ctx.fio, 10, ctx.fnames);
    io().close(10);

    const TsrfUnits units = tsrf_units(table);
    int ns = 0;
    Unit& cntl = io().at(units.control);
    cntl.rewind();
    ListInput(cntl) >> ctx.pd.mxglb >> ctx.pd.myglb >> ctx.pd.mzglb;
    const long counts_line = cntl.current_line();
    ListInput(cntl) >> ns;
    const long ns_line = cntl.current_line();
    if (!check_sizes(ctx.log.iunmsg, ctx.pd, ns, cntl.name(), counts_line, ns_line)) {
        abnormal_end(ctx);
    }
    ctx.pd.ista = ctx.pd.jsta = ctx.pd.ksta = 1;
    const int mx = ctx.pd.mxglb;
    const int my = ctx.pd.myglb;
    const int mz = ctx.pd.mzglb;
    tsrf_main01(ctx, m, BlockExtents{mx, my, mz, ghost_width(mx), ghost_width(my), ghost_width(mz)},
                ns, units, ierr);
    if (ierr != 0) {
        abnormal_end(ctx);
    }

    k3d_m_final();
    // The log's "%%% normaly terminated" is written once every output is complete and closed,
    // the console's line once it is in the log and the log is closed: a write that fails on the
    // way ends the run abnormally instead and takes it back.
    const int last_units[] = {ctx.log.iunlog};
    normal_end(
        last_units, [&] { list_write(ctx.log.iunlog, "%%% normaly terminated"); },
        ctx.log.iunlog != unit_stdout ? list_record("%%% normaly terminated") : "");
}

} // namespace

void tsrf_main00() {
    TsrfContext ctx;
    // The model's tables can be large: they live on the heap for the whole run.
    auto model = std::make_unique<SurfaceModel>();
    try {
        run_program(ctx, *model);
    } catch (...) {
        // Whatever escapes the run (an output that cannot be written among others) ends it as
        // every failure does: its line, the abnormal end, every unit flushed and closed.
        io().begin_ending();
        if (io().connected(ctx.log.iunmsg)) {
            report_escaped_exception(ctx.log.iunmsg, std::current_exception(), "the surface model");
        }
        abnormal_end(ctx);
    }
}

} // namespace ut
