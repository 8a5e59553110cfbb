#include "run/k3d_read_spcies.hpp"

#include "common/limits.hpp"
#include "common/listin.hpp"
#include "common/listout.hpp"
#include "common/units.hpp"

namespace ut {

namespace {

constexpr const char* routine = "k3d_read_spcies";

// Writes the data-error block of a failed check and sets ierr = 1.
template <typename... Items> void refuse(int iunmsg, int& ierr, const Items&... item) {
    data_error_header(iunmsg, routine);
    list_write(iunmsg, item...);
    trail(ierr, iunmsg, routine);
}

void check_viscosity(const LogUnits& log, const SpeciesData& sp, int& ierr) {
    const int u = log.iunlog;
    list_write(u);
    if (sp.lsuth >= 1) {
        list_write(u, "Sutherland formula is applied for viscosity");
        list_write(u, "  viscosity       : mu = ", sp.amu0);
        list_write(u, "  reference temp. : T  = ", sp.tsuth);
        list_write(u, "  coeffcient      : C  = ", sp.csuth);
        if (sp.tsuth <= 0.0) {
            return refuse(log.iunmsg, ierr, "T <= 0");
        }
        if (sp.csuth <= 0.0) {
            return refuse(log.iunmsg, ierr, "C <= 0");
        }
    } else {
        // The Sutherland values stay stored but are not used.
        list_write(u, "Constant viscosity : mu = ", sp.amu0);
    }
    if (sp.amu0 < 0.0) {
        refuse(log.iunmsg, ierr, "mu < 0");
    }
}

void check_laminar_numbers(const LogUnits& log, const SpeciesData& sp, int& ierr) {
    list_write(log.iunlog);
    list_write(log.iunlog, "Prandtl no. : prlmnr = ", sp.prlmnr);
    list_write(log.iunlog, "Schmidt no. : sclmnr = ", sp.sclmnr);
    if (sp.prlmnr <= 0.0) {
        return refuse(log.iunmsg, ierr, "prlmnr <= 0");
    }
    if (sp.sclmnr <= 0.0) {
        refuse(log.iunmsg, ierr, "sclmnr <= 0");
    }
}

void check_species_count(const LogUnits& log, int nsx, int ns, int& ierr) {
    list_write(log.iunlog);
    list_write(log.iunlog, "no. of species : nsx = ", nsx);
    if (nsx != ns) {
        return refuse(log.iunmsg, ierr, "nsx != ns(=", ns, ")");
    }
    // The count sizes the reads into the tables of ms species; a larger one would write past
    // them.
    if (nsx > ms) {
        refuse(log.iunmsg, ierr, "nsx(=", nsx, ") > ms(=", ms, ")");
    }
}

// Reads the groups of the nsx species one after the other; a molar mass of 0 or less is
// refused at once and the later species are not read.
void read_species_groups(Unit& in, int nsx, const LogUnits& log, SpeciesData& sp, int& ierr) {
    list_write(log.iunlog, "molecular weight [kg/mol] & ", "Cp [J/kg/K] ; wm, acpk(1-5)");
    for (int n = 1; n <= nsx; ++n) {
        ListInput(in) >> sp.wm(n) >> sp.acpk(1, n) >> sp.acpk(2, n) >> sp.acpk(3, n) >>
            sp.acpk(4, n) >> sp.acpk(5, n);
        list_write(log.iunlog, "no. of component : n = ", n);
        list_write(log.iunlog, sp.wm(n), sp.acpk(1, n), sp.acpk(2, n), sp.acpk(3, n), sp.acpk(4, n),
                   sp.acpk(5, n));
        if (sp.wm(n) <= 0.0) {
            return refuse(log.iunmsg, ierr, "wm <= 0");
        }
    }
}

} // namespace

void k3d_read_spcies(int unit, int ns, const LogUnits& log, SpeciesData& species, int& ierr) {
    ierr = 0;
    Unit& in = io().at(unit);

    ListInput(in) >> species.lsuth;
    ListInput(in) >> species.amu0 >> species.tsuth >> species.csuth;
    check_viscosity(log, species, ierr);
    if (ierr != 0) {
        return;
    }

    ListInput(in) >> species.prlmnr >> species.sclmnr;
    check_laminar_numbers(log, species, ierr);
    if (ierr != 0) {
        return;
    }

    int nsx = 0;
    ListInput(in) >> nsx;
    check_species_count(log, nsx, ns, ierr);
    if (ierr != 0) {
        return;
    }

    read_species_groups(in, nsx, log, species, ierr);
}

} // namespace ut
