// Set-ups and steps of the models that this build of the flow run does not contain yet (the
// radiosity wall temperatures and the solid conduction). Their input
// groups are treated as absent, so each model stays off: its set-up succeeds and its step does
// nothing. Each is one call at its place in the run, replaced when the model is built.
#pragma once

namespace ut::models_off {

inline void sld_prep_init(int& ierr) {
    ierr = 0;
}
inline void sld_prep_step() {}
inline void rad_cal_srftmp(int& ierr) {
    ierr = 0;
}
inline void sld_cltsld(int& ierr) {
    ierr = 0;
}

} // namespace ut::models_off
