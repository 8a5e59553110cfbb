/*
 * Builds the progress line from the current date and time, the step and the end step through a
 * Fortran-style edit descriptor. It then writes the line to the unit and flushes it.
 */
#include "coupling/kpc_write_stamp.hpp"

#include "common/edit_format.hpp"
#include "common/units.hpp"

namespace ut {

std::string kpc_stamp_line(const DateTime& now, int step, int end_step) {
    return format_line(
        "(i4,'/',i2.2,'/',i2.2,', ',i2.2,':',i2.2,':',i2.2,', ',i10,', ',i10)",
        {now.year, now.month, now.day, now.hour, now.minute, now.second, step, end_step});
}

void kpc_write_stamp(int unit, int step, int end_step, const WallClock& clock) {
    Unit& u = io().at(unit);
    u.write_line(kpc_stamp_line(clock.now(), step, end_step));
    u.flush();
}

} // namespace ut
