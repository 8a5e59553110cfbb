#include "mist/mst_module_data.hpp"

#include "common/listout.hpp"
#include "common/namelist.hpp"
#include "common/stop.hpp"
#include "common/storage.hpp"
#include "common/units.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <string>

namespace ut::mst_module_data {

namespace {

// Value of a required key before the read: a key that still holds it was not given.
constexpr double not_given = std::numeric_limits<double>::max();

constexpr double degree = 0.017453292519943295; // pi/180

// Largest start value of the random numbers: the generator's state has 23 bits.
constexpr int largest_seed = 8388607;

// The keys of one MST_NOZZLE group, as read.
struct NozzleKeys {
    std::array<double, 3> pos{not_given, not_given, not_given};
    double tht = not_given;
    double phi = not_given;
    double angle = not_given;
    double flux = not_given;
    double rad = not_given;
    double vel = not_given;
    double tmp = not_given;
    int no_drops = 1;
    bool random_dt = true;
    bool pos_center = false;
};

Namelist nozzle_group(NozzleKeys& keys) {
    Namelist nml("MST_NOZZLE");
    nml.item("POS", std::span<double>(keys.pos))
        .item("THT", keys.tht)
        .item("PHI", keys.phi)
        .item("ANGLE", keys.angle)
        .item("FLUX", keys.flux)
        .item("RAD", keys.rad)
        .item("VEL", keys.vel)
        .item("TMP", keys.tmp)
        .item("NO_DROPS", keys.no_drops)
        .item("RANDOM_DT", keys.random_dt)
        .item("POS_CENTER", keys.pos_center);
    return nml;
}

void echo(int unit, const Namelist& nml) {
    for (const auto& line : nml.echo()) {
        write_text(unit, line);
    }
}

// The report of a group that is missing (status < 0) or cannot be read (status > 0), after
// the reader's own line naming the file and the line, ending with the routine's trailer.
void group_error(int iunmsg, const Namelist& nml, int status, const char* group,
                 const char* routine, int& ierr) {
    write_text(iunmsg, " " + nml.message());
    list_write(iunmsg, status > 0 ? "### error : read error" : "### error : end of file");
    list_write(iunmsg, "namelist = ", group);
    list_write(iunmsg, "(mst_module_data)", routine);
    ierr = 1;
}

// A data error: a line naming where the value stands (`at`: the file, the line and the
// group), "### error : data error", the item line, the rule line (when there is one) and the
// routine's trailer.
template <typename... Item>
void data_error(int iunmsg, const GroupWhere& at, const char* routine, const char* rule, int& ierr,
                const Item&... item) {
    write_where(iunmsg, at, item...);
    list_write(iunmsg, "### error : data error");
    list_write(iunmsg, item...);
    if (rule[0] != '\0') {
        list_write(iunmsg, rule);
    }
    list_write(iunmsg, "(mst_module_data)", routine);
    ierr = 1;
}

// The checks of one nozzle group, in order, stopping at the first failure. `where` names the
// group in the file.
void check_nozzle(int iunmsg, const GroupWhere& where, const NozzleKeys& k, int& ierr) {
    constexpr const char* routine = "(nmlst_nozzle)";
    ierr = 0;
    struct Range {
        double value;
        const char* lack;
        const char* item;
        const char* rule;
        bool bad;
    };
    if (k.pos[2] == not_given) {
        return data_error(iunmsg, where, routine, "", ierr, "lack of data : pos(3)");
    }
    const Range checks[] = {
        {k.tht, "lack of data : tht", "tht = ", "it must be >= 0 and <= 180",
         k.tht < 0.0 || k.tht > 180.0},
        {k.phi, "lack of data : phi", "", "", false},
        {k.angle, "lack of data : angle", "angle = ", "it must be >= 0 and <= 90",
         k.angle < 0.0 || k.angle > 90.0},
        {k.flux, "lack of data : flux", "flux = ", "it must be >= 0", k.flux < 0.0},
        {k.rad, "lack of data : rad", "rad = ", "it must be > 0", k.rad <= 0.0},
        {k.vel, "lack of data : vel", "vel = ", "it must be >= 0", k.vel < 0.0},
        {k.tmp, "lack of data : tmp", "tmp = ", "it must be > 0", k.tmp <= 0.0},
    };
    for (const Range& c : checks) {
        if (c.value == not_given) {
            return data_error(iunmsg, where, routine, "", ierr, c.lack);
        }
        if (c.bad) {
            return data_error(iunmsg, where, routine, c.rule, ierr, c.item, c.value);
        }
    }
    if (k.no_drops <= 0) {
        data_error(iunmsg, where, routine, "it must be > 0", ierr, "no_drops =", k.no_drops);
    }
}

MstNozzle make_nozzle(const NozzleKeys& k) {
    MstNozzle n;
    n.pos = k.pos;
    n.tht = k.tht * degree;
    n.phi = std::fmod(k.phi, 360.0) * degree; // the remainder keeps the sign of PHI
    n.angle = k.angle * degree;
    n.flux = k.flux;
    n.rad = k.rad;
    n.vel = k.vel;
    n.tmp = k.tmp;
    n.no_drops = static_cast<double>(k.no_drops);
    n.random_dt = k.random_dt;
    n.pos_center = k.pos_center;
    return n;
}

// The smallest index n in 1..m whose face coordinate exceeds c (0 when there is none).
int cell_of(double c, View<const double, 2> grd, int m) {
    for (int n = 1; n <= m; ++n) {
        if (c < grd(n, 1)) {
            return n;
        }
    }
    return 0;
}

} // namespace

void inputdata(int unit, const LogUnits& log, MstData& md, int& ierr) {
    md.mst_on = true;
    nmlst_nozzle(unit, log, md, ierr);
    if (ierr == 0) {
        nmlst_drop(unit, log, md, ierr);
    }
    if (ierr != 0) {
        list_write(log.iunmsg, "(mst_module_data)", "(inputdata)");
        ierr = 1;
    }
}

void nmlst_nozzle(int unit, const LogUnits& log, MstData& md, int& ierr) {
    ierr = 0;
    Unit& in = io().at(unit);

    // Counting pass: the groups one after the other; a group that cannot be read is counted
    // and ends the count (it is reported when it is read for storing).
    in.rewind();
    int count = 0;
    for (;;) {
        NozzleKeys scratch;
        Namelist nml = nozzle_group(scratch);
        const int status = nml.read(in);
        if (status < 0) {
            if (count == 0) {
                return group_error(log.iunmsg, nml, status, "mst_nozzle", "(nmlst_nozzle)", ierr);
            }
            break;
        }
        ++count;
        if (status > 0) {
            break;
        }
    }
    md.nozzles.clear();
    md.nozzles.reserve(static_cast<std::size_t>(count));
    md.nnozzle = 0;
    md.control_file = in.source_name();

    // Storing pass: the marks and defaults are set once, so that a group inherits the keys it
    // does not give; only POS is cleared before each group.
    NozzleKeys keys;
    Namelist nml = nozzle_group(keys);
    in.rewind();
    for (int n = 1; n <= count; ++n) {
        keys.pos = {not_given, not_given, not_given};
        const int status = nml.read(in);
        if (status != 0) {
            // A group that cannot be read is reported here rather than ending the program.
            report_faulty_group(nml, status);
            if (status > 0) {
                echo(log.iunlog, nml);
            }
            return group_error(log.iunmsg, nml, status, "mst_nozzle", "(nmlst_nozzle)", ierr);
        }
        echo(log.iunlog, nml);
        check_nozzle(log.iunmsg,
                     GroupWhere{in.source_name(), nml.line(), "nozzle " + std::to_string(n)}, keys,
                     ierr);
        if (ierr != 0) {
            return;
        }
        md.nozzles.push_back(make_nozzle(keys));
        md.nozzles.back().number = n;
        md.nozzles.back().line = nml.line();
        md.nnozzle = n;
    }
}

void nmlst_drop(int unit, const LogUnits& log, MstData& md, int& ierr) {
    constexpr const char* routine = "(nmlst_drop)";
    ierr = 0;
    if (md.nnozzle < 1) {
        return;
    }
    DropletValues& d = md.drop;
    Namelist nml("MST_DROPLET");
    nml.item("MAX_PARCELS", d.MAX_PARCELS)
        .item("RLIM", d.RLIM)
        .item("DS_MAX", d.DS_MAX)
        .item("MAX_LOOP", d.MAX_LOOP)
        .item("DELT_ADHES", d.DELT_ADHES)
        .item("TURB", d.TURB)
        .item("EXPLICIT", d.EXPLICIT)
        .item("R2_RATE", d.R2_RATE)
        .item("CALC_TEMP", d.CALC_TEMP)
        .item("VERBOSE", d.VERBOSE)
        .item("SEED", d.SEED);
    // The group is required: a missing or unreadable one is reported here rather than ending
    // the program.
    const int status = read_group(nml, unit, log.iunlog);
    if (status != 0) {
        return group_error(log.iunmsg, nml, status, "mst_droplet", routine, ierr);
    }
    const GroupWhere where = nml.where();
    const char* rule = "it must be > 0";
    if (d.MAX_PARCELS < 1) {
        return data_error(log.iunmsg, where, routine, rule, ierr, "max_parcels =", d.MAX_PARCELS);
    }
    if (d.RLIM <= 0.0) {
        return data_error(log.iunmsg, where, routine, rule, ierr, "rlim = ", d.RLIM);
    }
    if (d.DS_MAX <= 0.0) {
        return data_error(log.iunmsg, where, routine, rule, ierr, "ds_max = ", d.DS_MAX);
    }
    if (d.MAX_LOOP < 1) {
        return data_error(log.iunmsg, where, routine, rule, ierr, "max_loop =", d.MAX_LOOP);
    }
    if (d.R2_RATE <= 0.0) {
        return data_error(log.iunmsg, where, routine, rule, ierr, "r2_rate = ", d.R2_RATE);
    }
    // An even start value would shorten the period of the random numbers (2^22 stays there
    // for ever), and 0 would give nothing but zeros.
    if (d.SEED < 1 || d.SEED > largest_seed || d.SEED % 2 == 0) {
        return data_error(log.iunmsg, where, routine, "it must be odd, >= 1 and <= 8388607", ierr,
                          "seed =", d.SEED);
    }
    // The store is created once for the run; one that cannot be had is reported, not a crash.
    const auto bytes = static_cast<std::uint64_t>(d.MAX_PARCELS) * sizeof(MstParcel);
    if (!allocate_storage(log.iunmsg, "parcels of the water mist", bytes, [&] {
            md.parcels.resize({Extent{1, d.MAX_PARCELS}});
        })) {
        list_write(log.iunmsg, "(mst_module_data)", routine);
        ierr = 1;
        return;
    }
    d.R2_RATE = d.CALC_TEMP ? std::min(1.0, d.R2_RATE) : 1.0;
}

void chk_nzl_pos(const LogUnits& log, BlockExtents blk, View<const double, 2> xgrd,
                 View<const double, 2> ygrd, View<const double, 2> zgrd, const ProcessData& pd,
                 MstData& md, int& ierr) {
    const auto [mx, my, mz, ngx, ngy, ngz] = blk;
    ierr = 0;
    if (md.nnozzle < 1) {
        return;
    }
    const std::array<double, 3> lo{xgrd(0, 1), ygrd(0, 1), zgrd(0, 1)};
    const std::array<double, 3> hi{xgrd(mx, 1), ygrd(my, 1), zgrd(mz, 1)};
    std::array<double, 3> dom_lo = lo;
    std::array<double, 3> dom_hi = hi;
    k3d_m_minr(pd, dom_lo);
    k3d_m_maxr(pd, dom_hi);

    std::array<std::int32_t, 1> nlocal{0};
    for (MstNozzle& n : md.nozzles) {
        const auto& p = n.pos;
        bool inside = true;
        for (int d = 0; d < 3; ++d) {
            if (p[d] <= dom_lo[d] || p[d] >= dom_hi[d]) {
                inside = false;
            }
        }
        if (!inside) {
            write_where(log.iunmsg, md.control_file, n.line, "nozzle", n.number, ": POS =", p[0],
                        p[1], p[2], "is not strictly inside the domain");
            list_write(log.iunmsg, "### error : data error");
            list_write(log.iunmsg, "pos = ", p[0], p[1], p[2]);
            list_write(log.iunmsg, "out of domain = ", dom_lo[0], dom_lo[1], dom_lo[2], dom_hi[0],
                       dom_hi[1], dom_hi[2]);
            list_write(log.iunmsg, "(mst_module_data)", "(chknzlpos)");
            ierr = 1;
            return;
        }
        n.ipos = {0, 0, 0};
        if (lo[0] <= p[0] && p[0] < hi[0] && lo[1] <= p[1] && p[1] < hi[1] && lo[2] <= p[2] &&
            p[2] < hi[2]) {
            n.ipos = {cell_of(p[0], xgrd, mx), cell_of(p[1], ygrd, my), cell_of(p[2], zgrd, mz)};
            if (n.ipos[0] < 1 || n.ipos[1] < 1 || n.ipos[2] < 1) {
                list_write(unit_stdout, "### program error -1- (mst_module_data)(chk_nzl_pos)");
                stop_plain();
            }
            // A drop larger than its cell is not a drop: its settling speed would cut every
            // parcel's step into thousands of sub-steps.
            const auto [i, j, k] = n.ipos;
            const double narrowest =
                std::min({xgrd(i, 1) - xgrd(i - 1, 1), ygrd(j, 1) - ygrd(j - 1, 1),
                          zgrd(k, 1) - zgrd(k - 1, 1)});
            if (!(2.0 * n.rad <= narrowest)) {
                write_where(log.iunmsg, md.control_file, n.line, "nozzle", n.number,
                            ": RAD =", n.rad,
                            ": its drops are wider than the nozzle's cell i,j,k =", i, j, k,
                            ", whose smallest width is", narrowest);
                list_write(log.iunmsg, "### error : data error");
                list_write(log.iunmsg, "rad = ", n.rad);
                list_write(log.iunmsg,
                           "it must be <= half the smallest width of the nozzle's cell");
                list_write(log.iunmsg, "(mst_module_data)", "(chknzlpos)");
                ierr = 1;
                return;
            }
            ++nlocal[0];
        }
    }
    std::array<std::int32_t, 1> nsum = nlocal;
    k3d_m_sumi(pd, nsum);
    if (nsum[0] != md.nnozzle) {
        list_write(unit_stdout, "### program error -2- (mst_module_data)(chk_nzl_pos)");
        stop_plain();
    }
    std::erase_if(md.nozzles, [](const MstNozzle& n) { return n.ipos[0] < 1; });
    md.nnozzle = static_cast<int>(md.nozzles.size());
    mst_print_nozzles(log.iunlog, md);
}

void mst_print_nozzles(int iunlog, const MstData& md) {
    for (const MstNozzle& n : md.nozzles) {
        list_write(iunlog, "$$$ nzl%pos=", n.pos[0], n.pos[1], n.pos[2]);
        list_write(iunlog, "$$$ nzl%ipos=", n.ipos[0], n.ipos[1], n.ipos[2]);
    }
}

void mst_print_nparcel(int iunlog, const MstData& md) {
    list_write(iunlog, "%%% ndrop=", md.ndrop);
}

} // namespace ut::mst_module_data
