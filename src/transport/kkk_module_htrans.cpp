#include "transport/kkk_module_htrans.hpp"

#include "bookkeeping/k3d_nml_errmsg0.hpp"
#include "boundary/base/k3d_bcg.hpp"
#include "common/block_extents.hpp"
#include "common/listout.hpp"
#include "common/messages.hpp"
#include "common/namelist.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace ut::kkk_module_htrans {

namespace {

// Closes a failed read with the module's trailer.
void input_failed(int iunmsg, int& ierr) {
    list_write(iunmsg, "(kkk_module_htrans)", "(inputdata)");
    ierr = 1;
}

// Cell-centre velocity component along one direction from the momenta of the faces below
// (lower) and above (upper) the cell; two closed faces give 0 through the floor.
double centre_velocity(double g_lower, double m_lower, double g_upper, double m_upper, double floor,
                       double density) {
    return (g_lower * m_lower + g_upper * m_upper) / (std::max(floor, g_lower + g_upper) * density);
}

} // namespace

void inputdata(int iunin, int iunlog, int iunmsg, double prturb, HtransData& htrans, int& ierr) {
    ierr = 0;
    Namelist nml("HTRANS");
    nml.item("LHTRA", htrans.LHTRA)
        .item("HTRAC", htrans.HTRAC)
        .item("HTRA0", htrans.HTRA0)
        .item("HTRA1", htrans.HTRA1)
        .item("HTRA2", htrans.HTRA2);
    const int status = read_group(nml, iunin, iunlog);
    if (status < 0) {
        return; // no group: the defaults stand
    }
    if (status > 0) {
        // The file, the line, the key and the value the read stopped at.
        write_text(iunmsg, " " + nml.message());
    }
    k3d_nml_errmsg0(iunmsg, status, "htrans", ierr);
    if (ierr != 0) {
        return input_failed(iunmsg, ierr);
    }
    // Each refusal of a value starts with the line that places it: the control-data file, the
    // group's line, the key and the value.
    const GroupWhere at = nml.where();
    if (htrans.LHTRA < 1 || htrans.LHTRA > 3) {
        write_where(iunmsg, at, "LHTRA =", htrans.LHTRA);
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "lhtra =", htrans.LHTRA);
        list_write(iunmsg, "it must be >=1 and <=3");
        return input_failed(iunmsg, ierr);
    }
    const std::array<std::pair<const char*, double>, 4> limited{{{"htrac = ", htrans.HTRAC},
                                                                 {"htra0 = ", htrans.HTRA0},
                                                                 {"htra1 = ", htrans.HTRA1},
                                                                 {"htra2 = ", htrans.HTRA2}}};
    for (const auto& [label, value] : limited) {
        if (value < 0.0) {
            write_where(iunmsg, at, group_key_of_label(label), value);
            list_write(iunmsg, "### error : data error");
            list_write(iunmsg, label, value);
            list_write(iunmsg, "it must be >=0");
            return input_failed(iunmsg, ierr);
        }
    }
    // Form 3 divides by prturb / kappa: without a positive turbulent Prandtl number every
    // coefficient would be infinite or negative.
    if (htrans.LHTRA == 3 && !(prturb > 0.0)) {
        write_where(iunmsg, at, "LHTRA =", htrans.LHTRA,
                    "with the turbulent Prandtl number of the control data prturb =", prturb);
        list_write(iunmsg, "### error : data error");
        list_write(iunmsg, "prturb = ", prturb);
        list_write(iunmsg, "it must be > 0 with lhtra = 3");
        return input_failed(iunmsg, ierr);
    }
}

void set_htrans(BlockExtents blk, double floor, View<const double, 2> xgrd,
                View<const double, 2> ygrd, View<const double, 2> zgrd, View<const double, 3> gmx,
                View<const double, 3> gmy, View<const double, 3> gmz, View<const double, 3> r,
                View<const double, 3> ru, View<const double, 3> rv, View<const double, 3> rw,
                View<const double, 3> cp, View<const double, 3> amu, View<const double, 4> ak,
                const KeConstants& ke, double prturb, const HtransData& htrans,
                View<double, 4> htra, const std::array<int, 6>& bcdom, const ProcessData& pd,
                const k3d_module_indcmm::ExchangeBoxes& indcmm) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    if (htrans.LHTRA == 3) {
        const double sqrt_cmu = std::sqrt(ke.cmu);
        for (int k = 1; k <= mz; ++k) {
            for (int j = 1; j <= my; ++j) {
                for (int i = 1; i <= mx; ++i) {
                    // A negative k (undershoot of the k-epsilon step) counts as no turbulence
                    // rather than giving the root of a negative number.
                    const double kin = std::max(0.0, ak(i, j, k, 1));
                    const double ustar = std::sqrt(sqrt_cmu * kin);
                    const double base = r(i, j, k) * cp(i, j, k) * ustar;
                    const std::array<double, 3> width{xgrd(i, 3), ygrd(j, 3), zgrd(k, 3)};
                    for (int d = 0; d < 3; ++d) {
                        const double yplus = 0.5 * width[d] * ustar * r(i, j, k) / amu(i, j, k);
                        htra(i, j, k, d + 1) =
                            base / ((prturb / ke.vkappa) *
                                    std::log(htra_log_factor * std::max(1.0, yplus)));
                    }
                }
            }
        }
    } else if (htrans.LHTRA == 2) {
        // Faces below the cell; in a direction of one cell the face above stands in for it.
        const int fx = std::min(ngx, 1);
        const int fy = std::min(ngy, 1);
        const int fz = std::min(ngz, 1);
        for (int k = 1; k <= mz; ++k) {
            for (int j = 1; j <= my; ++j) {
                for (int i = 1; i <= mx; ++i) {
                    const double rc = r(i, j, k);
                    const double u = centre_velocity(gmx(i - fx, j, k), ru(i - fx, j, k),
                                                     gmx(i, j, k), ru(i, j, k), floor, rc);
                    const double v = centre_velocity(gmy(i, j - fy, k), rv(i, j - fy, k),
                                                     gmy(i, j, k), rv(i, j, k), floor, rc);
                    const double w = centre_velocity(gmz(i, j, k - fz), rw(i, j, k - fz),
                                                     gmz(i, j, k), rw(i, j, k), floor, rc);
                    const double speed = std::sqrt(u * u + v * v + w * w);
                    const double h = std::min(htrans.HTRA2, htrans.HTRA0 + htrans.HTRA1 * speed);
                    htra(i, j, k, 1) = h;
                    htra(i, j, k, 2) = h;
                    htra(i, j, k, 3) = h;
                }
            }
        }
    } else {
        // Form 1: the constant coefficient, whatever the flow.
        for (int c = 1; c <= 3; ++c) {
            for (int k = 1; k <= mz; ++k) {
                for (int j = 1; j <= my; ++j) {
                    for (int i = 1; i <= mx; ++i) {
                        htra(i, j, k, c) = htrans.HTRAC;
                    }
                }
            }
        }
    }
    k3d_bcg_scalar(blk, 3, htra, bcdom, pd, indcmm);
}

} // namespace ut::kkk_module_htrans
