// Text of RmHeat files for the building tests: one line per hour and room key with the hour as
// the only date element, the key (BldCD, Strct), the six room values and the air-conditioning
// schedule items (flag, ACSEMin, ACPrT, heating and cooling set-points).
#pragma once

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace uttest {

struct RoomKey {
    int bldcd = 1;
    int strct = 1;
};

struct RoomHour {
    double gain_s = 10.0; // sensible internal gain [W/m2]
    double gain_l = 2.0;  // latent internal gain [W/m2]
    double rmtmp = 25.0;  // [deg C]
    double rmhum = 50.0;  // [%]
    double vent = 0.5;    // [1/h]
    double sixth = 0.0;
    int flag = 0;       // 1 start, 2 end
    int minute = 0;     // ACSEMin
    int prerun = 0;     // ACPrT [min]
    double heat = 20.0; // [deg C]
    double cool = 26.0; // [deg C]
};

inline std::string rmheat_line(int hour, const RoomKey& k, const RoomHour& r) {
    std::ostringstream out;
    out << hour << ' ' << k.bldcd << ' ' << k.strct << ' ' << r.gain_s << ' ' << r.gain_l << ' '
        << r.rmtmp << ' ' << r.rmhum << ' ' << r.vent << ' ' << r.sixth << ' ' << r.flag << ' '
        << r.minute << ' ' << r.prerun << ' ' << r.heat << ' ' << r.cool << '\n';
    return out.str();
}

// A day of 24 hourly blocks (hours 1..24) of the keys, each line from `hour_of`.
inline std::string rmheat_day(const std::vector<RoomKey>& keys,
                              const std::function<RoomHour(int hour, const RoomKey&)>& hour_of) {
    std::string text = "hour BldCD Strct gs gl rmtmp rmhum vent x flag min prt heat cool\n";
    for (int h = 1; h <= 24; ++h) {
        for (const RoomKey& k : keys) {
            text += rmheat_line(h, k, hour_of(h, k));
        }
    }
    return text;
}

// The office day of the building tests: the air conditioning starts at 8:30 with a start-up
// (pre-run) of 60 minutes and ends at 18:00, holding 20..26 deg C.
inline RoomHour office_hour(int hour, const RoomKey& /*key*/) {
    RoomHour r;
    if (hour == 8) {
        r.flag = 1;
        r.minute = 30;
        r.prerun = 60;
    } else if (hour == 18) {
        r.flag = 2;
    }
    return r;
}

} // namespace uttest
