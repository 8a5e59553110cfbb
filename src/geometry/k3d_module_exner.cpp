/*
 * Reads the pressure and temperature options, checks them, forms the Exner factor
 * (100000/p)^(Rmix/cpmix) per cell, converts between temperature and potential temperature, and
 * builds a hydrostatic start. exner_input must run first: it fills the ExnerData that every other
 * routine reads, folding the given codes into idrdp 1 or 2, itmpt 1 or 2 and ifcro 0 or 1. With
 * idrdp other than 2 the factor is 1 everywhere and the hydrostatic start does nothing; with itmpt
 * other than 2 the conversion leaves both fields alone.
 */
#include "geometry/k3d_module_exner.hpp"

#include "boundary/base/k3d_bcg.hpp"
#include "common/block_extents.hpp"
#include "common/limits.hpp"
#include "common/listin.hpp"
#include "common/listout.hpp"
#include "common/messages.hpp"
#include "common/stop.hpp"
#include "common/units.hpp"
#include "geometry/k3d_set_molprp.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace ut::k3d_module_exner {

namespace {

// Gas constant of each species, 8.314/wm(n) [J/(kg K)], formed once per call.
std::array<double, ms> species_gas_constants(int ns, const SpeciesData& spc) {
    std::array<double, ms> rgas{};
    for (int n = 1; n <= ns; ++n) {
        // For example, wm = 0.029 gives a species gas constant of about 286.7.
        rgas[n - 1] = 8.314 * (1.0 / spc.wm(n));
    }
    return rgas;
}

// The Exner factor (100000/p)^(Rmix/cpmix) of cell (i, j, k) at temperature `temp` and
// pressure `p`, with the pressure-field option.
inline double exner_factor_of_cell(int ns, const SpeciesData& spc,
                                   const std::array<double, ms>& rgas, View<const double, 4> ys,
                                   int i, int j, int k, double temp, double p) {
    // Rmix and cpmix are mass-fraction weighted sums, with cp taken at the cell temperature. If
    // Rmix is 287 and cpmix is 1005, the exponent is about 0.286, and p = 90000 gives a factor of
    // about 1.031.
    double rmix = 0.0;
    double cpmix = 0.0;
    for (int n = 1; n <= ns; ++n) {
        const double y = ys(i, j, k, n);
        rmix = rmix + y * rgas[n - 1];
        cpmix = cpmix + species_heat_capacity(spc, n, temp) * y;
    }
    return std::pow(100000.0 / p, rmix / cpmix);
}

} // namespace

void exner_input(int iun, int iunlog, ExnerData& exner) {
    Unit& cntl = io().at(iun);
    // Three integers are read in list form from unit iun. The source name and line are saved
    // afterwards so that later messages can point at this input line.
    ListInput(cntl) >> exner.idrdp >> exner.itmpt >> exner.ifcro;
    exner.source_file = cntl.source_name();
    exner.line = cntl.current_line();
    // The codes are kept as given, for messages, before folding: any idrdp or itmpt other than 1
    // becomes 2 (so 0 becomes 2), and any positive ifcro becomes 1.
    exner.given = {exner.idrdp, exner.itmpt, exner.ifcro};
    exner.idrdp = exner.idrdp == 1 ? 1 : 2;
    exner.itmpt = exner.itmpt == 1 ? 1 : 2;
    exner.ifcro = exner.ifcro > 0 ? 1 : 0;
    list_write(iunlog, "idrdp,itmpt,ifcro=", exner.idrdp, exner.itmpt, exner.ifcro);
}

void chk_bc_exnr(int iunmsg, int /*mx*/, int /*my*/, int /*mz*/, const ExnerData& exner,
                 double& ramb, int& ierr) {
    ierr = 0;
    if (exner.idrdp == 1 && exner.itmpt == 2) {
        // A potential temperature needs the Exner factor of the pressure field, which the
        // reference-pressure option sets to 1. The run log names the line that asks for both.
        write_where(iunmsg, exner.source_file, exner.line, "idrdp,itmpt,ifcro =", exner.given[0],
                    exner.given[1], exner.given[2],
                    ": a potential temperature (itmpt other than 1) needs the pressure field "
                    "(idrdp other than 1)");
        list_write(unit_stdout, "### program error -1- ", "(k3d_module_exner)", "(chk_bc_exnr)");
        stop_code(999);
    }
    // With the pressure field ramb is set to 0 for the caller; with idrdp 1 it stays as passed.
    if (exner.idrdp == 2) {
        ramb = 0.0;
    }
}

void exner_calc(BlockExtents blk, int ns, View<const double, 3> t, View<const double, 4> ys,
                View<const double, 3> pr, View<double, 3> factor, const ExnerData& exner,
                const SpeciesData& spc) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    // Without the pressure field every factor of the extended grid is 1, and t, ys and pr are not
    // read.
    if (exner.idrdp != 2) {
        for (int k = 1 - ngz; k <= mz + ngz; ++k) {
            for (int j = 1 - ngy; j <= my + ngy; ++j) {
                for (int i = 1 - ngx; i <= mx + ngx; ++i) {
                    factor(i, j, k) = 1.0;
                }
            }
        }
        return;
    }
    const auto rgas = species_gas_constants(ns, spc);
    for (int k = 1 - ngz; k <= mz + ngz; ++k) {
        for (int j = 1 - ngy; j <= my + ngy; ++j) {
            for (int i = 1 - ngx; i <= mx + ngx; ++i) {
                factor(i, j, k) =
                    exner_factor_of_cell(ns, spc, rgas, ys, i, j, k, t(i, j, k), pr(i, j, k));
            }
        }
    }
}

void k3d_cnv_ptmp(int mode, BlockExtents blk, int ns, View<const double, 3> pr,
                  View<const double, 4> ys, View<double, 3> t, View<double, 3> pt,
                  const ExnerData& exner, const SpeciesData& spc) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    // The conversion runs only for itmpt 2; otherwise t and pt are left untouched.
    if (exner.itmpt != 2) {
        return;
    }
    // The factor of a cell depends on that cell alone, so it is formed cell by cell from the
    // temperature before the cell is written, as a whole factor field would give it.
    const bool pressure_field = exner.idrdp == 2;
    const auto rgas = species_gas_constants(ns, spc);
    for (int k = 1 - ngz; k <= mz + ngz; ++k) {
        for (int j = 1 - ngy; j <= my + ngy; ++j) {
            for (int i = 1 - ngx; i <= mx + ngx; ++i) {
                const double factor =
                    pressure_field
                        ? exner_factor_of_cell(ns, spc, rgas, ys, i, j, k, t(i, j, k), pr(i, j, k))
                        : 1.0;
                // A mode of 1 or above forms pt = t*factor; a lower mode recovers t = pt/factor.
                // For example, pt = 300 with a factor of 1.03 gives t of about 291.3.
                if (mode >= 1) {
                    pt(i, j, k) = t(i, j, k) * factor;
                } else {
                    t(i, j, k) = pt(i, j, k) / factor;
                }
            }
        }
    }
}

void k3d_init_exner(BlockExtents blk, int ns, int& ifill_turb, View<const double, 2> zgrd,
                    View<double, 3> pr, View<double, 3> t, View<const double, 4> ys,
                    View<double, 3> ru, View<double, 3> rv, View<double, 3> rw, View<double, 4> ak,
                    const ExnerData& exner, const RunControl& rc, const SpeciesData& spc,
                    const BoundaryTable& tb, int iunmsg, const ProcessData& pd,
                    const k3d_module_indcmm::ExchangeBoxes& indcmm) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    // Only the pressure-field option builds the start; otherwise every field and ifill_turb stay
    // as passed.
    if (exner.idrdp != 2) {
        return;
    }
    const auto box = blk.extended_box();

    // Top region of every column: the last region of the table with iv = 4 on the top face
    // that spans the column; 0 for none.
    Array<int, 2> top_region({box[0], box[1]}, 0);
    for (int n = 1; n <= tb.nbnd; ++n) {
        const int i1 = tb.indbnd(1, n);
        const int i2 = tb.indbnd(2, n);
        const int j1 = tb.indbnd(3, n);
        const int j2 = tb.indbnd(4, n);
        const int k1 = tb.indbnd(5, n);
        // A region qualifies only if kndbnd(2) is 4, z has ghost layers, its lower k bound is at
        // mz or above, and it spans at least one cell in i and in j.
        if (tb.kndbnd(2, n) != 4 || ngz <= 0 || k1 < mz || j1 >= j2 || i1 >= i2) {
            continue;
        }
        // A box clipped to the block may reach one face beyond the ghost layers of a
        // direction without them; only the columns of the plane are marked.
        for (int j = std::max(j1 + 1, box[1].lo); j <= std::min(j2, box[1].hi); ++j) {
            // The cells i1+1..i2 and j1+1..j2 lie between the face bounds of the region.
            for (int i = std::max(i1 + 1, box[0].lo); i <= std::min(i2, box[0].hi); ++i) {
                top_region(i, j) = n;
            }
        }
    }

    for (int k = box[2].lo; k <= box[2].hi; ++k) {
        for (int j = box[1].lo; j <= box[1].hi; ++j) {
            for (int i = box[0].lo; i <= box[0].hi; ++i) {
                // Every cell starts at 101325 Pa; ghost cells keep this value, since only interior
                // cells are overwritten below.
                pr(i, j, k) = 101325.0;
            }
        }
    }
    // The incoming temperature is saved before the column loop overwrites t, because it is still
    // needed when no temperature equation is solved.
    Array<double, 3> t_saved(box, 0.0);
    for (int k = box[2].lo; k <= box[2].hi; ++k) {
        for (int j = box[1].lo; j <= box[1].hi; ++j) {
            for (int i = box[0].lo; i <= box[0].hi; ++i) {
                t_saved(i, j, k) = t(i, j, k);
            }
        }
    }
    // The cell-centred velocity stays zero outside the interior until the ghost fill below, and is
    // then averaged onto the faces.
    Array<double, 4> vel(blk.extended_box(3), 0.0);
    // ifill_turb is reset to 0 whenever the hydrostatic start runs.
    ifill_turb = 0;

    const double gravity = std::abs(rc.gz);
    for (int j = 1; j <= my; ++j) {
        for (int i = 1; i <= mx; ++i) {
            const int n = top_region(i, j);
            if (n < 1) {
                // The hydrostatic start that the options ask for takes every column's values
                // from a top region: the run log names the options and the column.
                write_where(iunmsg, exner.source_file, exner.line,
                            "idrdp,itmpt,ifcro =", exner.given[0], exner.given[1], exner.given[2],
                            ": idrdp other than 1 builds the hydrostatic start, but no region of " +
                                where_text(tb.source_file, 0) +
                                " with iv = 4 on the top face covers column i,j =",
                            i + pd.ista - 1, j + pd.jsta - 1);
                list_write(iunmsg, "### program error -1- (k3d_init_exner)");
                stop_code(999);
            }
            // The top values of u, v, pressure and the two turbulence quantities come from the
            // column's top region.
            const double u_top = tb.vbnd(1, n);
            const double v_top = tb.vbnd(2, n);
            const double p_top = tb.pbnd(n);
            const double k_top = tb.akbnd(1, n);
            const double e_top = tb.akbnd(2, n);
            // With itmpt 2 the region temperature is already the potential temperature; otherwise
            // it is converted with the dry-air exponent at the region pressure.
            const double theta_top = exner.itmpt == 2
                                         ? tb.tbnd(n)
                                         : tb.tbnd(n) * std::pow(100000.0 / p_top, kappa_dry_air);
            const double rtheta = 1.0 / theta_top;
            const double z_top = zgrd(mz, 1);
            const double rz_top = 1.0 / z_top;
            const double a_top = std::pow(p_top, kappa_dry_air);
            for (int k = 1; k <= mz; ++k) {
                const double z = zgrd(k, 2);
                // The pressure at height zgrd(k,2) comes from adding (z_top -
                // z)*g*hydrostatic_factor/theta_top to p_top^kappa_dry_air and raising the sum to
                // rkappa_dry_air; z_top is row mz of column 1.
                const double p = std::pow(
                    a_top + (z_top - z) * rtheta * (gravity * hydrostatic_factor), rkappa_dry_air);
                pr(i, j, k) = p;
                // The temperature follows from theta_top and the local pressure relative to 100000
                // Pa, which is why p is scaled by 1e-5.
                t(i, j, k) = theta_top * std::pow(p * 1.0e-5, kappa_dry_air);
                // The velocity follows the profile (z/z_top)^profile_exponent of the top velocity.
                // Flooring z at 0.01 keeps a centre at or below 0 from giving a zero or negative
                // base.
                const double s = std::pow(std::max(z, 0.01) * rz_top, profile_exponent);
                vel(i, j, k, 1) = s * u_top;
                vel(i, j, k, 2) = s * v_top;
                ak(i, j, k, 1) = k_top;
                ak(i, j, k, 2) = e_top;
            }
        }
    }

    // Without a temperature equation the caller's temperature stays: as a potential
    // temperature it is brought to the hydrostatic pressure.
    if (rc.ltemp <= 0) {
        if (exner.itmpt == 2) {
            Array<double, 3> factor(box, 1.0);
            // The factor uses the hydrostatic pressure and the current t, which by now holds the
            // hydrostatic temperature in interior cells. The saved temperature is then divided by
            // it.
            exner_calc(blk, ns, t, ys, pr, factor.view(), exner, spc);
            for (int k = box[2].lo; k <= box[2].hi; ++k) {
                for (int j = box[1].lo; j <= box[1].hi; ++j) {
                    for (int i = box[0].lo; i <= box[0].hi; ++i) {
                        t(i, j, k) = t_saved(i, j, k) / factor(i, j, k);
                    }
                }
            }
        } else {
            for (int k = box[2].lo; k <= box[2].hi; ++k) {
                for (int j = box[1].lo; j <= box[1].hi; ++j) {
                    for (int i = box[0].lo; i <= box[0].hi; ++i) {
                        t(i, j, k) = t_saved(i, j, k);
                    }
                }
            }
        }
    }

    // The ghost values of the cell velocity are filled here, before the face averages read cells 0
    // and m+1.
    k3d_bcg_vec3(blk, vel.view(), tb.bcdom, pd, indcmm);

    // The u faces 0..mx (and the v faces below) take the mean of the two neighbouring cell
    // velocities; for example, 2 and 4 give 3.
    if (ngx > 0) {
        for (int k = 1; k <= mz; ++k) {
            for (int j = 1; j <= my; ++j) {
                for (int i = 0; i <= mx; ++i) {
                    ru(i, j, k) = 0.5 * (vel(i, j, k, 1) + vel(i + 1, j, k, 1));
                }
            }
        }
    }
    if (ngy > 0) {
        for (int k = 1; k <= mz; ++k) {
            for (int j = 0; j <= my; ++j) {
                for (int i = 1; i <= mx; ++i) {
                    rv(i, j, k) = 0.5 * (vel(i, j, k, 2) + vel(i, j + 1, k, 2));
                }
            }
        }
    }
    // The vertical component is set to zero over the whole extended grid, whatever ngz is.
    for (int k = box[2].lo; k <= box[2].hi; ++k) {
        for (int j = box[1].lo; j <= box[1].hi; ++j) {
            for (int i = box[0].lo; i <= box[0].hi; ++i) {
                rw(i, j, k) = 0.0;
            }
        }
    }
}

} // namespace ut::k3d_module_exner
