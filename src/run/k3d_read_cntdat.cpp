#include "run/k3d_read_cntdat.hpp"

#include "common/limits.hpp"
#include "common/listin.hpp"
#include "common/listout.hpp"
#include "common/messages.hpp"
#include "common/units.hpp"
#include "run/output_schedule.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <span>
#include <string>

namespace ut {

namespace {

constexpr const char* routine = "k3d_read_cntdat";

// A pair-2 value this close to -999 stands for the pair-1 value.
constexpr double same_as_pair1 = -999.0;
constexpr double same_as_pair1_tolerance = 1e-5;

// The group of the control data that a refused value belongs to, and the value as the where
// line shows it ("iters,itere = 5 4").
struct At {
    int group;
    std::string values;
};

// Writes the data-error block of a failed check: the line naming the control-data file, the
// line of the group and the value (when the values were read from a file), the header, the
// item line when there is one, the trailer; ierr = 1.
template <typename... Items>
void refuse(int iunmsg, const RunControl& rc, const At& at, int& ierr, const Items&... item) {
    if (!rc.source_file.empty()) {
        write_where(iunmsg, rc.source_file, rc.group_line[static_cast<std::size_t>(at.group)],
                    at.values);
    }
    data_error_header(iunmsg, routine);
    if constexpr (sizeof...(Items) > 0) {
        list_write(iunmsg, item...);
    }
    trail(ierr, iunmsg, routine);
}

// The species count of groups 12 and 17 sizes the read of the next group into a table of ms
// entries: a larger count is refused before anything is read into the table.
void refuse_species_count(int nsx, int group, const RunControl& rc, int iunmsg, int& ierr) {
    if (nsx > ms) {
        refuse(iunmsg, rc, {group, list_items("nsx =", nsx)}, ierr, "nsx(=", nsx, ") > ms(=", ms,
               ")");
    }
}

// Notes the line on which the read of `group` ended.
void note_line(const Unit& in, int group, RunControl& rc) {
    rc.group_line[static_cast<std::size_t>(group)] = in.current_line();
}

void read_run_groups(Unit& in, RunControl& rc) {
    ListInput(in) >> rc.iters >> rc.itere >> rc.timee;
    note_line(in, 3, rc);
    ListInput(in) >> rc.trstps >> rc.trstpd >> rc.trstpe >> rc.ltrst;
    note_line(in, 4, rc);
    ListInput(in) >> rc.dtpair(1, 1) >> rc.dtpair(2, 1) >> rc.dtpair(1, 2) >> rc.dtpair(2, 2);
    note_line(in, 5, rc);
    ListInput(in) >> rc.ltemp >> rc.lturb;
    note_line(in, 6, rc);
    ListInput(in) >> rc.lvisc >> rc.ldift >> rc.ldifk;
    note_line(in, 7, rc);
    ListInput(in) >> rc.intstp >> rc.intacr >> rc.intprs;
    note_line(in, 8, rc);
    ListInput(in) >> rc.acrkv >> rc.acrkt >> rc.acrky >> rc.acrke;
    note_line(in, 9, rc);
    ListInput(in) >> rc.itercg >> rc.epscg >> rc.gsfcg;
    note_line(in, 10, rc);
    ListInput(in) >> rc.itrbcg >> rc.epsbcg;
    note_line(in, 11, rc);
}

void check_run_limits(const LogUnits& log, const RunControl& rc, int& ierr) {
    list_write(log.iunlog);
    list_write(log.iunlog, "iteration no. start & end : iters,itere = ", rc.iters, rc.itere);
    list_write(log.iunlog, "end time : timee = ", rc.timee);
    const At at{3, list_items("iters,itere =", rc.iters, rc.itere)};
    if (rc.itere < rc.iters) {
        return refuse(log.iunmsg, rc, at, ierr, "iters > itere");
    }
    // Every step of the run takes the next step number: a restart from the largest number
    // there is would have none to take.
    if (rc.iters == INT_MAX) {
        refuse(log.iunmsg, rc, at, ierr, "iters(=", rc.iters, ") leaves no step number to run");
    }
}

void check_restart_schedule(const LogUnits& log, const RunControl& rc, int& ierr) {
    list_write(log.iunlog);
    const char* phrase = "start, end & interval : trstps,trstpe,trstpd = ";
    if (rc.ltrst < 1) {
        // Step numbers held as reals: echoed rounded (halves away from zero) as the schedule
        // rounds them, kept as read; an end of "never" (1e30) is echoed as the schedule's bound.
        list_write(log.iunlog, "iteration no. when output restart file");
        list_write(log.iunlog, phrase, schedule_nint(rc.trstps), schedule_nint(rc.trstpe),
                   schedule_nint(rc.trstpd));
    } else {
        list_write(log.iunlog, "time no. when output restart file");
        list_write(log.iunlog, phrase, rc.trstps, rc.trstpe, rc.trstpd);
    }
    if (rc.trstps > rc.trstpe) {
        refuse(log.iunmsg, rc, {4, list_items("trstps,trstpe =", rc.trstps, rc.trstpe)}, ierr,
               "trstps > trstpe");
        return;
    }
    if (rc.trstpd <= 0.0) {
        refuse(log.iunmsg, rc, {4, list_items("trstpd =", rc.trstpd)}, ierr);
    }
}

// Checks one time-step pair (dtsafe, dtmax); a safety factor above 1 is allowed only for the
// implicit operator.
void check_time_step_pair(int k, const RunControl& rc, int iunmsg, int& ierr) {
    const double dtsafe = rc.dtpair(1, k);
    const double dtmax = rc.dtpair(2, k);
    const At at{5, list_items("dtsafe,dtmax of pair", k, "=", dtsafe, dtmax)};
    if (dtsafe > 1.0 && rc.intstp != -1) {
        refuse(iunmsg, rc, at, ierr, "dtsafe > 1");
    } else if (dtsafe <= 0.0) {
        refuse(iunmsg, rc, at, ierr, "dtsafe <= 0");
    } else if (dtmax <= 0.0) {
        refuse(iunmsg, rc, at, ierr, "dtmax <= 0");
    }
}

void set_time_step_pairs(const LogUnits& log, const kkk_module_unstdy::UnstdyData& unstdy,
                         RunControl& rc, int& ierr) {
    auto& dt = rc.dtpair;
    list_write(log.iunlog);
    list_write(log.iunlog, "safety factor of delta-t : dtsafe = ", dt(1, 1), dt(1, 2));
    list_write(log.iunlog, "maximal delta-t : dtmax = ", dt(2, 1), dt(2, 2));

    // Only the implicit operator steps temperature and species with a pair of their own.
    if (rc.intstp != -1) {
        dt(1, 2) = dt(1, 1);
        dt(2, 2) = dt(2, 1);
    }
    for (int v = 1; v <= 2; ++v) {
        if (std::fabs(dt(v, 2) - same_as_pair1) <= same_as_pair1_tolerance) {
            dt(v, 2) = dt(v, 1);
        }
    }
    for (int k = 1; k <= 2; ++k) {
        check_time_step_pair(k, rc, log.iunmsg, ierr);
        if (ierr != 0) {
            return;
        }
    }

    kkk_module_unstdy::unst_chk_deltt(log.iunmsg, dt.cview(), unstdy, ierr);
    if (ierr != 0) {
        return trail(ierr, log.iunmsg, routine);
    }

    auto& lim = rc.dtlim;
    for (int v = 1; v <= 2; ++v) {
        lim(v, 0) = std::min(dt(v, 1), dt(v, 2));
        lim(v, 2) = dt(v, 1); // momentum
        lim(v, 3) = dt(v, 2); // temperature
        lim(v, 4) = dt(v, 2); // species
        lim(v, 5) = dt(v, 1); // k-epsilon
    }
}

void echo_switches(const LogUnits& log, RunControl& rc, int& ierr) {
    const int u = log.iunlog;
    list_write(u);
    list_write(u, rc.ltemp > 0 ? "calculate temp. & conc." : "not calculate temp. & conc.");
    if (rc.lturb == 1) {
        list_write(u, "calculate k-eps. turbulent model");
    } else if (rc.lturb == 2) {
        list_write(u, "calculate LES turbulent model");
        // The time step computes no large-eddy viscosity: a run with this switch would go on
        // with no turbulence model at all under a log that names one.
        return refuse(log.iunmsg, rc, {6, list_items("lturb =", rc.lturb)}, ierr,
                      "lturb = 2 : this build has no large-eddy model (lturb must be 0 or 1)");
    } else {
        list_write(u, "calculate no turbulent model");
        rc.ldifk = 0;
    }
    list_write(u);
    list_write(u, rc.lvisc > 0 ? "calculate viscous term of momentum"
                               : "not calculate viscous term of momentum");
    list_write(u, rc.ldift > 0 ? "calculate diffusion term of temp. & conc."
                               : "not calculate diffusion term of temp. & conc.");
    list_write(u, rc.ldifk > 0 ? "calculate diffusion term of k-eps"
                               : "not calculate diffusion term of k-eps");
}

void check_method(const LogUnits& log, const RunControl& rc, int& ierr) {
    const int u = log.iunlog;
    list_write(u);
    list_write(u, "method of time integration : intstp = ", rc.intstp);
    switch (rc.intstp) {
    case 2:
        list_write(u, "predictor-corrector method");
        break;
    case 1:
        list_write(u, "SMAC method");
        break;
    case -1:
        list_write(u, "implicit operator");
        break;
    default:
        return refuse(log.iunmsg, rc, {8, list_items("intstp =", rc.intstp)}, ierr,
                      "intstp must be 1, 2, or -1");
    }
    list_write(u, "accuracy of time integration : intacr = ", rc.intacr);
    switch (rc.intacr) {
    case 1:
        list_write(u, "accuracy is Euler explicit");
        break;
    case 2:
        list_write(u, "accuracy is Abams-Bashforth");
        break;
    default:
        return refuse(log.iunmsg, rc, {8, list_items("intacr =", rc.intacr)}, ierr,
                      "intacr < 1 or intacr > 2");
    }
    list_write(u, "flag of pressure integration : intprs = ", rc.intprs);
    list_write(u, rc.intprs < 1 ? "clear pressure field at every time level"
                                : "accumulate pressure field");
}

void echo_advection_accuracies(const LogUnits& log, const RunControl& rc) {
    const int u = log.iunlog;
    const char* lead = "accuracy of spacial descritization of";
    list_write(u);
    list_write(u, lead);
    list_write(u, "advective term in momentum eq. : acrkv = ", rc.acrkv);
    if (rc.ltemp > 0) {
        list_write(u, lead);
        list_write(u, "advective term in temp. eq. : acrkt = ", rc.acrkt);
        list_write(u, lead);
        list_write(u, "advective term in conc. eq. : acrky = ", rc.acrky);
    }
    if (rc.lturb > 0) {
        list_write(u, lead);
        list_write(u, "advective term in k-eps eq. : acrke = ", rc.acrke);
    }
}

void check_solver_limits(const LogUnits& log, const RunControl& rc, int& ierr) {
    const int u = log.iunlog;
    list_write(u);
    list_write(u, "max. iteration counts of iccg : itercg = ", rc.itercg);
    list_write(u, "tolerance of convergence for iccg : epscg = ", rc.epscg);
    if (rc.gsfcg <= 0.0) {
        list_write(u, "not apply Gustafsson modification");
    } else {
        list_write(u, "parameter of Gustafsson modification : gsfcg = ", rc.gsfcg);
    }
    if (rc.itercg < 1) {
        return refuse(log.iunmsg, rc, {10, list_items("itercg =", rc.itercg)}, ierr, "itercg < 1");
    }
    if (rc.epscg <= 0.0) {
        return refuse(log.iunmsg, rc, {10, list_items("epscg =", rc.epscg)}, ierr, "epscg <= 0");
    }
    list_write(u, "max. iteration counts of bi-cgstab : itrbcg = ", rc.itrbcg);
    list_write(u, "tolerance of convergence for bi-cgstab : epsbcg = ", rc.epsbcg);
    if (rc.itrbcg < 1) {
        return refuse(log.iunmsg, rc, {11, list_items("itrbcg =", rc.itrbcg)}, ierr, "itrbcg < 1");
    }
    if (rc.epsbcg <= 0.0) {
        return refuse(log.iunmsg, rc, {11, list_items("epsbcg =", rc.epsbcg)}, ierr, "epsbcg <= 0");
    }
}

// Echoes the mass fractions of `nsx` species, one line each, and checks them: a negative one
// is refused at once, then a sum of 0 or less.
// `name` is the fractions' name in the where line, `group` their group.
void check_mass_fractions(const LogUnits& log, const RunControl& rc, int group, const char* name,
                          int nsx, View<const double, 1> ys, const char* negative,
                          const char* nonpositive_sum, int& ierr) {
    double sum = 0.0;
    for (int i = 1; i <= nsx; ++i) {
        list_write(log.iunlog, i, ys(i));
        if (ys(i) < 0.0) {
            return refuse(
                log.iunmsg, rc,
                {group, list_items(std::string(name) + "(" + std::to_string(i) + ") =", ys(i))},
                ierr, negative);
        }
        sum += ys(i);
    }
    if (sum <= 0.0) {
        refuse(log.iunmsg, rc,
               {group, list_items(std::string(name) + " =",
                                  std::span<const double>(&ys(1), static_cast<std::size_t>(nsx)))},
               ierr, nonpositive_sum);
    }
}

void check_species_count(const LogUnits& log, const RunControl& rc, int group, int nsx, int ns,
                         int& ierr) {
    list_write(log.iunlog, "  no. of species : nsx = ", nsx);
    if (nsx != ns) {
        refuse(log.iunmsg, rc, {group, list_items("nsx =", nsx)}, ierr, "nsx != ns(=", ns, ")");
    }
}

// Reads the species count of `group` and, when it fits the table, that many mass fractions of
// the next group into `ys` (two reads); a count beyond the table is refused before anything is
// stored.
int read_species_fractions(Unit& in, const LogUnits& log, int group, Array<double, 1>& ys,
                           RunControl& rc, int& ierr) {
    int nsx = 0;
    ListInput(in) >> nsx;
    note_line(in, group, rc);
    refuse_species_count(nsx, group, rc, log.iunmsg, ierr);
    if (ierr != 0) {
        return nsx;
    }
    {
        ListInput values(in);
        for (int i = 1; i <= nsx; ++i) {
            values >> ys(i);
        }
    }
    note_line(in, group + 1, rc);
    return nsx;
}

void read_initial_state(Unit& in, int ns, const LogUnits& log, double cmu, RunControl& rc,
                        int& ierr) {
    const int nsx = read_species_fractions(in, log, 12, rc.ys0, rc, ierr);
    if (ierr != 0) {
        return;
    }
    ListInput(in) >> rc.t0 >> rc.pp0;
    note_line(in, 14, rc);
    ListInput(in) >> rc.uini >> rc.vini >> rc.wini;
    note_line(in, 15, rc);
    ListInput(in) >> rc.akini >> rc.aeini;
    note_line(in, 16, rc);

    const int u = log.iunlog;
    list_write(u);
    if (rc.iters >= 0) {
        // The state comes from a coarser mesh or a restart dump: the uniform state is unused.
        list_write(u, "initial condition : restart file, iter = ", rc.iters);
        return;
    }
    list_write(u, "initial condition : uniform flow field");
    check_species_count(log, rc, 12, nsx, ns, ierr);
    if (ierr != 0) {
        return;
    }
    list_write(u, "  mass fraciton ; ys0");
    check_mass_fractions(log, rc, 13, "ys0", nsx, rc.ys0.cview(), "ys0 < 0",
                         "summation of ys0 <= 0", ierr);
    if (ierr != 0) {
        return;
    }
    if (rc.t0 <= 0.0) {
        return refuse(log.iunmsg, rc, {14, list_items("t0 =", rc.t0)}, ierr, "t0 <= 0");
    }
    if (rc.pp0 <= 0.0) {
        return refuse(log.iunmsg, rc, {14, list_items("pp0 =", rc.pp0)}, ierr, "pp0 <= 0");
    }
    list_write(u, "  temperature [K]  = ", rc.t0);
    list_write(u, "  pressure [Pa]    = ", rc.pp0);
    list_write(u, "  x-velocity [m/s] = ", rc.uini);
    list_write(u, "  y-velocity [m/s] = ", rc.vini);
    list_write(u, "  z-velocity [m/s] = ", rc.wini);
    if (rc.lturb > 0) {
        list_write(u, "  turb. energy [m^2/s^2]     = ", rc.akini);
        list_write(u, "  dissipation of k [m^2/s^3] = ", rc.aeini);
    }
    k3d_chk_keini(log.iunmsg, rc, cmu, routine, ierr);
}

void read_ambient_state(Unit& in, int ns, const LogUnits& log, RunControl& rc, int& ierr) {
    const int nsx = read_species_fractions(in, log, 17, rc.ysamb, rc, ierr);
    if (ierr != 0) {
        return;
    }
    ListInput(in) >> rc.tamb;
    note_line(in, 19, rc);
    ListInput(in) >> rc.gx >> rc.gy >> rc.gz;
    note_line(in, 20, rc);
    ListInput(in) >> rc.prturb >> rc.scturb;
    note_line(in, 21, rc);

    const int u = log.iunlog;
    list_write(u);
    list_write(u, "ambient condition");
    check_species_count(log, rc, 17, nsx, ns, ierr);
    if (ierr != 0) {
        return;
    }
    list_write(u, "  mass fraciton ; ysamb");
    check_mass_fractions(log, rc, 18, "ysamb", nsx, rc.ysamb.cview(), "ysamb < 0",
                         "summation of ysamb <= 0", ierr);
    if (ierr != 0) {
        return;
    }
    if (rc.tamb <= 0.0) {
        return refuse(log.iunmsg, rc, {19, list_items("tamb =", rc.tamb)}, ierr, "tamb <= 0");
    }
    list_write(u, "  temperature [K]  = ", rc.tamb);
    list_write(u, "gravity component [m/s^2] : gx,gy,gz = ", rc.gx, rc.gy, rc.gz);
    list_write(u, "turbulent Prandtl no. : prturb = ", rc.prturb);
    list_write(u, "turbulent Schmidt no. : scturb = ", rc.scturb);
}

} // namespace

void k3d_read_cntdat(int unit, int ns, const LogUnits& log,
                     const kkk_module_unstdy::UnstdyData& unstdy, const KeConstants& ke,
                     RunControl& rc, int& ierr) {
    ierr = 0;
    Unit& in = io().at(unit);
    rc.source_file = in.source_name();

    read_run_groups(in, rc);
    rc.inrmcg = 1;
    rc.inrmbcg = 1;

    check_run_limits(log, rc, ierr);
    if (ierr != 0) {
        return;
    }
    check_restart_schedule(log, rc, ierr);
    if (ierr != 0) {
        return;
    }
    set_time_step_pairs(log, unstdy, rc, ierr);
    if (ierr != 0) {
        return;
    }
    echo_switches(log, rc, ierr);
    if (ierr != 0) {
        return;
    }
    check_method(log, rc, ierr);
    if (ierr != 0) {
        return;
    }
    echo_advection_accuracies(log, rc);
    check_solver_limits(log, rc, ierr);
    if (ierr != 0) {
        return;
    }
    read_initial_state(in, ns, log, ke.cmu, rc, ierr);
    if (ierr != 0) {
        return;
    }
    read_ambient_state(in, ns, log, rc, ierr);
}

void k3d_chk_keini(int iunmsg, const RunControl& rc, double cmu, const char* routine_name,
                   int& ierr) {
    ierr = 0;
    if (rc.lturb != 1) {
        return;
    }
    // The eddy viscosity of the start, formed as the model forms it.
    const double nut = cmu * rc.akini * rc.akini / rc.aeini;
    if (rc.akini > 0.0 && rc.aeini > 0.0 && std::isnormal(nut)) {
        return;
    }
    if (!rc.source_file.empty()) {
        write_where(iunmsg, rc.source_file, rc.group_line[16], "akini,aeini =", rc.akini, rc.aeini,
                    "give the eddy viscosity cmu*k**2/eps =", nut);
    }
    data_error_header(iunmsg, routine_name);
    list_write(iunmsg, "akini,aeini = ", rc.akini, rc.aeini);
    trail(ierr, iunmsg, routine_name);
}

void k3d_prep_ambient(int ns, const LogUnits& log, const SpeciesData& species,
                      const KeConstants& ke, RunControl& rc, int& ierr) {
    ierr = 0;
    double s = 0.0;
    double q = 0.0;
    for (int i = 1; i <= ns; ++i) {
        s += rc.ysamb(i);
        q += rc.ysamb(i) / species.wm(i);
    }
    for (int i = 1; i <= ns; ++i) {
        rc.ysamb(i) = rc.ysamb(i) / s;
    }
    // Gas constant of the ambient mixture [J/(kg K)] from the universal gas constant.
    const double rgas = 8.314 * q / s;
    rc.ramb = rc.pp0 / (rgas * rc.tamb);
    rc.aklw = species.amu0 / 30.0 / (ke.cmu * rc.ramb);
    rc.aelw = rc.aklw;

    list_write(log.iunlog);
    list_write(log.iunlog, "ambient density [kg/m^3] : ramb = ", rc.ramb);
    list_write(log.iunlog);
    list_write(log.iunlog, "lower limit of k [m^2/s^2] : aklw = ", rc.aklw);
    list_write(log.iunlog, "lower limit of eps. [m^2/s^3] : aelw = ", rc.aelw);
    // Finite inputs can still overflow here (an ambient temperature of 1e308 gives a density
    // of 0 and infinite floors of k and epsilon), which would spoil every later step.
    if (!(rc.ramb > 0.0 && std::isfinite(rc.ramb) && std::isfinite(rc.aklw))) {
        if (!rc.source_file.empty()) {
            write_where(log.iunmsg, rc.source_file, rc.group_line[19], "tamb =", rc.tamb,
                        "with pp0 =", rc.pp0, "of line", rc.group_line[14]);
        }
        data_error_header(log.iunmsg, "k3d_prep_ambient");
        list_write(log.iunmsg, "pp0,tamb = ", rc.pp0, rc.tamb);
        list_write(log.iunmsg, "ramb,aklw = ", rc.ramb, rc.aklw);
        trail(ierr, log.iunmsg, "k3d_prep_ambient");
    }
}

} // namespace ut
