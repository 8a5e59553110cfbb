#include "coupling/input/kcp_module_data.hpp"

#include "bookkeeping/k3d_nml_errmsg0.hpp"
#include "common/messages.hpp"
#include "common/namelist.hpp"
#include "common/units.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <span>
#include <string>

namespace ut::kcp_module_data {

namespace {

// Value of a required site key that the group did not give.
constexpr double not_given = -std::numeric_limits<double>::max();

void echo(int unit, const Namelist& nml) {
    for (const auto& line : nml.echo()) {
        write_text(unit, line);
    }
}

void fail(int unit, int& ierr) {
    list_write(unit, "(kcp_module_data)", "(inputdata)");
    ierr = 1;
}

// Days of the months of the calendar that both programs keep (no leap years).
constexpr std::array<int, 12> days_of_month{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// A date (year, month, day, hour) of the calendar; the year is not limited, hour 24 is the end
// of the day. The hour picks the rows of the Heat and SurfTemp files: with an hour off the
// calendar (a negative one keeps its sign in the remainder) no row would match and every row
// would be dropped without a word.
bool calendar_date(const std::array<int, 4>& date) {
    const int month = date[1];
    return month >= 1 && month <= 12 && date[2] >= 1 &&
           date[2] <= days_of_month[static_cast<std::size_t>(month - 1)] && date[3] >= 0 &&
           date[3] <= 24;
}

} // namespace

void inputdata(const LogUnits& log, int control_unit, const ProcessData& pd, CouplingSetup& kcp,
               int& ierr) {
    ierr = 0;
    Unit& control = io().at(control_unit);

    control.rewind();
    Namelist dummygrid("DUMMYGRID");
    dummygrid.item("NXF", kcp.nxf).item("NYF", kcp.nyf).item("DXF", kcp.dxf);
    const int grid_status = dummygrid.read(control);
    report_faulty_group(dummygrid, grid_status);
    echo(log.iunlog, dummygrid);
    // The group is required: an absent one is reported as end of file, after the file it is
    // missing from.
    if (grid_status < 0) {
        write_where(log.iunmsg, dummygrid.where(), "the group is not given");
    }
    k3d_nml_errmsg0(log.iunmsg, grid_status, "dummygrid", ierr);
    if (ierr != 0) {
        return fail(log.iunmsg, ierr);
    }
    if (std::min(kcp.nxf, kcp.nyf) < 0) {
        write_where(log.iunmsg, dummygrid.where(), "NXF,NYF =", kcp.nxf, kcp.nyf);
        list_write(log.iunmsg, "### error : data error");
        list_write(log.iunmsg, "nxf,nyf =", kcp.nxf, kcp.nyf);
        list_write(log.iunmsg, "they must be >= 0");
        return fail(log.iunmsg, ierr);
    }
    // The margins are offsets of every coupling cell and bound the surface model's area: at
    // least one cell must stay between them (formed in 64 bits, any margin may be given).
    if (2LL * kcp.nxf >= pd.mxglb || 2LL * kcp.nyf >= pd.myglb) {
        write_where(log.iunmsg, control.source_name(), dummygrid.line(), "NXF,NYF =", kcp.nxf,
                    kcp.nyf, "leave no cell of the surface model's area in the", pd.mxglb, "x",
                    pd.myglb, "cells of the grid");
        list_write(log.iunmsg, "### error : data error");
        list_write(log.iunmsg, "nxf,nyf =", kcp.nxf, kcp.nyf);
        list_write(log.iunmsg, "they must be < mx/2 and < my/2 : mx,my =", pd.mxglb, pd.myglb);
        return fail(log.iunmsg, ierr);
    }
    if (kcp.dxf <= 0.0) {
        write_where(log.iunmsg, dummygrid.where(), "DXF =", kcp.dxf);
        list_write(log.iunmsg, "### error : data error");
        list_write(log.iunmsg, "dxf =", kcp.dxf);
        list_write(log.iunmsg, "it must be > 0");
        return fail(log.iunmsg, ierr);
    }

    double lat = not_given;
    double lng = not_given;
    double rangle = not_given;
    double sdecl = not_given;
    double shangle = 0.0; // accepted for the surface model's sake; the flow run ignores it
    control.rewind();
    Namelist date_and_place("DATE_AND_PLACE");
    date_and_place.item("DATE", std::span<int>(kcp.date))
        .item("LAT", lat)
        .item("LNG", lng)
        .item("RANGLE", rangle)
        .item("SDECL", sdecl)
        .item("SHANGLE", shangle);
    const int site_status = date_and_place.read(control);
    report_faulty_group(date_and_place, site_status);
    echo(log.iunlog, date_and_place);
    if (site_status < 0) {
        write_where(log.iunmsg, date_and_place.where(), "the group is not given");
    }
    k3d_nml_errmsg0(log.iunmsg, site_status, "date_and_place", ierr);
    if (ierr != 0) {
        return fail(log.iunmsg, ierr);
    }
    struct Required {
        double value;
        const char* key;
        const char* lack;
    };
    for (const Required& r :
         {Required{sdecl, "SDECL", "lack of data : sdecl"},
          Required{lat, "LAT", "lack of data : lat"}, Required{lng, "LNG", "lack of data : lng"},
          Required{rangle, "RANGLE", "lack of data : rangle"}}) {
        if (r.value == not_given) {
            write_where(log.iunmsg, date_and_place.where(), std::string(r.key) + " is not given");
            list_write(log.iunmsg, "### error : data error");
            list_write(log.iunmsg, r.lack);
            return fail(log.iunmsg, ierr);
        }
    }
    if (!calendar_date(kcp.date)) {
        write_where(log.iunmsg, control.source_name(), date_and_place.line(), "DATE =", kcp.date[0],
                    kcp.date[1], kcp.date[2], kcp.date[3],
                    "is not a date of the calendar (year, month 1..12, day of the month, "
                    "February 28 days, hour 0..24)");
        list_write(log.iunmsg, "### error : data error");
        list_write(log.iunmsg, "date =", std::span<const int>(kcp.date));
        list_write(log.iunmsg, "it must be a date of the calendar");
        return fail(log.iunmsg, ierr);
    }
    kcp.sdecl = sdecl;
    kcp.lat = lat;
    kcp.lng = lng - 135.0;
    kcp.rangle = rangle;
}

} // namespace ut::kcp_module_data
