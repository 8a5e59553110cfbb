// The building model's settings (group TSRF_BLDNG of the surface model's control file). With
// LCBLD > 0 the model would read the Building and RmHeat data and run the rooms' heat balance
// and air conditioning; this build does not have the building model, so a case that switches it
// on is refused when the group is read, and the model keeps no building (nbld = 0, and one row
// of start values, mbld = 1, where a per-building array is sized).
#pragma once

namespace ut::tsrf_module_bldng {

struct Bldng {
    // Group TSRF_BLDNG.
    int LCBLD = 0;       // > 0: the building model
    double BETA = 0.6;   // factor on the air density of the ventilation flow, > 0
    double HTRNS = 8.0;  // room-side heat-transfer coefficient [W/(m2 K)], > 0
    double HEIGHT = 3.0; // storey height [m], > 0
    double BHRED = 0.0;  // 0..1, read and checked only
    double DHRED = 0.0;  // 0..1, read and checked only

    int nbld = 0; // buildings
    int mbld = 1; // max(nbld, 1): extent of the per-building arrays
};

// Reads TSRF_BLDNG from the control unit after a rewind. An absent group keeps the defaults
// (the building model off) and echoes nothing; a present one is echoed on `iunlog`, its read
// status reported ("tsrf_bldng"), and checked in order: BETA, HTRNS, HEIGHT > 0, 0 <= BHRED,
// DHRED <= 1; then LCBLD > 0 is refused ("lcbld =", "the building model is not available in
// this build"). A failure ends with "(tsrf_module_bldng)(read_nmlst_bldng)" and ierr = 1.
void read_nmlst_bldng(int ctl_unit, int iunlog, int iunmsg, Bldng& b, int& ierr);

} // namespace ut::tsrf_module_bldng
