// The storage that the input phase of a run leaves behind: models the case switches off have
// none. Runs the input phase in this process on a copy of the sample case, as the program does.
#include "bookkeeping/file_io.hpp"
#include "common/block_extents.hpp"
#include "common/listin.hpp"
#include "common/units.hpp"
#include "run/k3d_main00.hpp"
#include "run/k3d_main01.hpp"
#include "run/k3d_open_files.hpp"
#include "support/case_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

// Runs the input phase in `dir` with the program's unit set-up; the working directory is
// restored afterwards.
void run_input_phase(const std::filesystem::path& dir, ut::RunContext& ctx, ut::FlowRunState& st,
                     int& ierr) {
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    ut::MainData& m = ctx.main;
    m.log.iunlog = 9;
    m.log.iunmsg = 9;
    ut::io().open_or_stop(9,
                          {"log", ut::Form::formatted, ut::Status::unknown, ut::Action::readwrite});
    ut::file_io::file_io_init(ctx.fio, m.log.iunmsg, m.log.iunlog, m.cprcs);
    ut::k3d_prep_debug(ctx.debug, 10, "./debug", 260);
    ut::io().open_or_stop(10,
                          {"./file_name", ut::Form::formatted, ut::Status::old, ut::Action::read});
    for (int k = 1; k <= 100; ++k) {
        m.iunit[k] = k;
    }
    ut::k3d_open_files(ctx.files, m.iunit, m.cprcs, m.log.iunlog);
    ut::file_io::file_io_read_fname(ctx.fio, 10, ctx.fnames);
    ut::io().close(10);
    {
        ut::ListInput cntl(ut::io().at(11));
        cntl >> ctx.proc.mxglb >> ctx.proc.myglb >> ctx.proc.mzglb;
    }
    ut::ListInput(ut::io().at(11)) >> m.ns;
    const int mx = ctx.proc.mxglb, my = ctx.proc.myglb, mz = ctx.proc.mzglb;
    const auto& u = m.iunit;
    const ut::CaseUnits units{u[11], u[13], u[14], u[15], u[16], u[17], u[18], u[19],
                              u[20], u[21], u[22], u[23], u[24], u[25], u[26]};
    ut::k3d_main01_input(
        ctx, st,
        ut::BlockExtents{mx, my, mz, ut::ghost_width(mx), ut::ghost_width(my), ut::ghost_width(mz)},
        m.ns, units, ierr);
    ut::io().close_all();
    std::filesystem::current_path(cwd);
}

// The sample case is laminar and explicit, without trees, mist, wall heat, term budgets or
// hourly inputs; its leaf-area and surface files hold no rows, its heat file has sources.
TEST(InputStorage, SwitchedOffModelsHaveNoStorageAfterTheInputPhase) {
    uttest::CaseDir c;
    ut::RunContext ctx;
    auto st = std::make_unique<ut::FlowRunState>();
    int ierr = -1;
    run_input_phase(c.path(), ctx, *st, ierr);
    ASSERT_EQ(ierr, 0);
    ASSERT_EQ(st->rc.lturb, 0);
    ASSERT_EQ(st->rc.intstp, 1);
    ASSERT_GT(st->f.t.size(), 0u);

    const ut::FlowRunState& s = *st;
    const struct {
        const char* what;
        std::size_t size;
    } storage[] = {
        // k-epsilon, its nonlinear stress factor and the "mkc" factors
        {"k-epsilon work", s.clkeps.adfk.size() + s.clkeps.dkdt.size() + s.clkeps.gs.size()},
        {"eddy viscosity", s.f.rmut.size()},
        {"eddy-viscosity factor of the nonlinear model", s.nlk.fnlk.size()},
        {"nonlinear stress work", s.nlkwork.g.size() + s.nlkwork.f.size()},
        {"mkc factors", s.mkc.fbv.size() + s.mkc.fbt.size() + s.mkcwork.f.size()},
        // the implicit method
        {"implicit operator", s.imd.a.size() + s.imd.d.size()},
        // trees
        {"canopy cells",
         s.jmk.jmk_tleaf.size() + s.jmk.jmk_cell.size() + s.jmk.jmk_faceflux.size()},
        // wall heat: radiosity, surface temperatures, solid conduction
        {"radiosity faces", s.rad.area.size() + s.rad.fij.size() + s.rad.tbsrf.size()},
        {"surface temperature work", s.srftmp.w.size() + s.srftmp.htra.size()},
        {"wall faces of the surface temperatures",
         s.tbsrf_faces[0].size() + s.tbsrf_faces[1].size() + s.tbsrf_faces[2].size()},
        {"solid conduction", s.sld.tsld.size() + s.sld.rhosld.size() + s.sldwork.a.size()},
        // term budgets
        {"term budgets", s.budget.eachtrm_adv.size() + s.budget.eachtrm_ssrc1.size()},
        // hourly inputs and the fractions as read, which only the hourly distributions use
        {"hourly heat levels", s.fv.heat0.size() + s.fv.heat1.size()},
        {"face fractions as read", s.fv.gmx0.size() + s.fv.gmy0.size() + s.fv.gmz0.size()},
        {"surface data as read", s.fv.swlr0.size()},
        // inputs without rows (the sample has heat sources), which no model in use writes or
        // reads later
        {"leaf-area densities, surface data and areas",
         s.fv.adrg.size() + s.fv.tdrg.size() + s.fv.swlr.size()},
        // diffusion factors that are 1.0 on every face (no face of the sample is partly open)
        {"diffusion factors of partly open faces",
         s.gvfc.rgmx.size() + s.gvfc.rgmy.size() + s.gvfc.rgmz.size()},
        // the face fractions as one field, which only the term budget takes
        {"face fractions of the predictor", s.cldvdt.gmv.size()},
    };
    for (const auto& a : storage) {
        EXPECT_EQ(a.size, 0u) << a.what;
    }
}

} // namespace
