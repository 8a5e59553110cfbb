#include "run/k3d_read_spcies.hpp"

#include "common/limits.hpp"
#include "common/listin.hpp"
#include "common/listout.hpp"
#include "common/messages.hpp"
#include "common/units.hpp"

#include <string>

namespace ut {

namespace {

constexpr const char* routine = "k3d_read_spcies";

// Writes the data-error block of a failed check and sets ierr = 1. Every check follows the read
// of its group, so the line the unit stands on is the group's: the block begins with a line
// naming the file, that line and `value` (the value as read, "mu = -1.0E-05").
template <typename... Items>
void refuse(const Unit& in, int iunmsg, const std::string& value, int& ierr, const Items&... item) {
    write_where(iunmsg, in.source_name(), in.current_line(), value);
    data_error_header(iunmsg, routine);
    list_write(iunmsg, item...);
    trail(ierr, iunmsg, routine);
}

void check_viscosity(const Unit& in, const LogUnits& log, const SpeciesData& sp, int& ierr) {
    const int u = log.iunlog;
    list_write(u);
    if (sp.lsuth >= 1) {
        list_write(u, "Sutherland formula is applied for viscosity");
        list_write(u, "  viscosity       : mu = ", sp.amu0);
        list_write(u, "  reference temp. : T  = ", sp.tsuth);
        list_write(u, "  coeffcient      : C  = ", sp.csuth);
        if (sp.tsuth <= 0.0) {
            return refuse(in, log.iunmsg, list_items("T =", sp.tsuth), ierr, "T <= 0");
        }
        if (sp.csuth <= 0.0) {
            return refuse(in, log.iunmsg, list_items("C =", sp.csuth), ierr, "C <= 0");
        }
    } else {
        // The Sutherland values stay stored but are not used.
        list_write(u, "Constant viscosity : mu = ", sp.amu0);
    }
    if (sp.amu0 < 0.0) {
        refuse(in, log.iunmsg, list_items("mu =", sp.amu0), ierr, "mu < 0");
    }
}

void check_laminar_numbers(const Unit& in, const LogUnits& log, const SpeciesData& sp, int& ierr) {
    list_write(log.iunlog);
    list_write(log.iunlog, "Prandtl no. : prlmnr = ", sp.prlmnr);
    list_write(log.iunlog, "Schmidt no. : sclmnr = ", sp.sclmnr);
    if (sp.prlmnr <= 0.0) {
        return refuse(in, log.iunmsg, list_items("prlmnr =", sp.prlmnr), ierr, "prlmnr <= 0");
    }
    if (sp.sclmnr <= 0.0) {
        refuse(in, log.iunmsg, list_items("sclmnr =", sp.sclmnr), ierr, "sclmnr <= 0");
    }
}

void check_species_count(const Unit& in, const LogUnits& log, int nsx, int ns, int& ierr) {
    list_write(log.iunlog);
    list_write(log.iunlog, "no. of species : nsx = ", nsx);
    if (nsx != ns) {
        return refuse(in, log.iunmsg, list_items("nsx =", nsx), ierr, "nsx != ns(=", ns, ")");
    }
    // The count sizes the reads into the tables of ms species; a larger one would write past
    // them.
    if (nsx > ms) {
        refuse(in, log.iunmsg, list_items("nsx =", nsx), ierr, "nsx(=", nsx, ") > ms(=", ms, ")");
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
            return refuse(in, log.iunmsg, list_items("wm =", sp.wm(n)), ierr, "wm <= 0");
        }
    }
}

} // namespace

void k3d_read_spcies(int unit, int ns, const LogUnits& log, SpeciesData& species, int& ierr) {
    ierr = 0;
    Unit& in = io().at(unit);

    ListInput(in) >> species.lsuth;
    ListInput(in) >> species.amu0 >> species.tsuth >> species.csuth;
    check_viscosity(in, log, species, ierr);
    if (ierr != 0) {
        return;
    }

    ListInput(in) >> species.prlmnr >> species.sclmnr;
    check_laminar_numbers(in, log, species, ierr);
    if (ierr != 0) {
        return;
    }

    int nsx = 0;
    ListInput(in) >> nsx;
    check_species_count(in, log, nsx, ns, ierr);
    if (ierr != 0) {
        return;
    }

    read_species_groups(in, nsx, log, species, ierr);
}

} // namespace ut
