/*
 * Moves the canopy's restart record between the state and a record file. The entry skips empty
 * dumps and writes without checks. On a read it first compares the header counts with the state
 * and only then takes the record. Writer and reader walk the same nested loop order, so the two
 * loop nests must stay identical.
 */
#include "canopy/core/jmkrsrtio.hpp"

#include "common/listout.hpp"
#include "common/records.hpp"

#include <string>

namespace ut::jmk_module_data {

namespace {

constexpr const char* trailer = "(jmk_module_data)(jmkrsrtio)";

void write_record(const JmkData& jmk, int unit) {
    RecordOut rec;
    for (int n = 1; n <= jmk.njmk; ++n) {
        rec.r8(jmk.jmk_tleaf(n));
    }
    for (int c = 1; c <= 4; ++c) {
        for (int a = 1; a <= 3; ++a) {
            for (int d = 1; d <= 2; ++d) {
                for (int m = 1; m <= jmk.njmkdm; ++m) {
                    rec.r8(jmk.jmk_faceflux(m, d, a, c));
                }
            }
        }
    }
    rec.write_to(unit);
}

void read_record_into(JmkData& jmk, int unit, int msg_unit, int& ierr) {
    // Payload size in bytes: njmk leaf temperatures plus 24 (4 x 3 x 2) flux values per domain
    // cell, 8 bytes each; e.g. njmk 10, njmkdm 5 gives 8 x (10 + 120) = 1040.
    const long long expected =
        8LL * (static_cast<long long>(jmk.njmk) + 24LL * static_cast<long long>(jmk.njmkdm));
    RecordIn rec;
    std::string why;
    if (read_record(unit, rec, why, expected) != 0) {
        // A damaged record is refused before anything is taken from it, so the state never
        // holds a mix of old and misread values.
        list_write(msg_unit, "### error : restart file");
        list_write(msg_unit, "unreadable record : canopy (jmk_tleaf,jmk_faceflux)");
        list_write(msg_unit, why);
        list_write(msg_unit, trailer);
        ierr = 1;
        return;
    }
    for (int n = 1; n <= jmk.njmk; ++n) {
        rec.r8(jmk.jmk_tleaf(n));
    }
    for (int c = 1; c <= 4; ++c) {
        for (int a = 1; a <= 3; ++a) {
            for (int d = 1; d <= 2; ++d) {
                for (int m = 1; m <= jmk.njmkdm; ++m) {
                    rec.r8(jmk.jmk_faceflux(m, d, a, c));
                }
            }
        }
    }
}

} // namespace

void jmkrsrtio(JmkData& jmk, int mode, int unit, int msg_unit, int n_file, int nd_file, int& ierr) {
    // Cleared first, so a skipped or written record reports success.
    ierr = 0;
    if (n_file < 1) {
        return;
    }
    if (mode < 1) {
        write_record(jmk, unit);
        return;
    }
    // A count mismatch refuses the read before the record is touched, so the state stays
    // unchanged.
    if (n_file != jmk.njmk || nd_file != jmk.njmkdm) {
        list_write(msg_unit, "### error : restart file");
        list_write(msg_unit, "njmk,njmkdm(restart file)=", n_file, nd_file);
        list_write(msg_unit, "njmk,njmkdm(specified)   =", jmk.njmk, jmk.njmkdm);
        list_write(msg_unit, trailer);
        ierr = 1;
        return;
    }
    read_record_into(jmk, unit, msg_unit, ierr);
}

} // namespace ut::jmk_module_data
