// Options that decide how pressure enters the thermodynamics of the flow: the pressure of the
// equation of state, the potential-temperature treatment and the Coriolis term.
#pragma once

namespace ut::k3d_module_exner {

// The Exner options, set once by exner_input and fixed afterwards. Accepted combinations of
// (idrdp, itmpt): (1, 1), (2, 1) and (2, 2).
struct ExnerData {
    // 2: the equation of state and the Exner factor follow the pressure field, the hydrostatic
    // start is built and the ambient density is cleared; 1: the reference pressure is used
    // and the Exner factor is 1.
    int idrdp = 2;
    // 2: the temperature is treated as a potential temperature; 1: no conversion.
    int itmpt = 2;
    // Factor of the Coriolis term of the momentum predictor: 1 with, 0 without.
    int ifcro = 1;
};

// Reads the control line "idrdp,itmpt,ifcro=" from the control-data unit `iun` at its current
// position; values not given on the line (a null value or an early slash) keep what they
// hold. idrdp and itmpt become 1 when they are 1, else 2; ifcro becomes 1 when positive,
// else 0. The line is echoed on `iunlog`. It is required: a missing line or a value that
// cannot be read ends the program through the input layer.
void exner_input(int iun, int iunlog, ExnerData& exner);

// Checks the combination of the options once the boundary conditions are read: idrdp = 1
// with itmpt = 2 is an internal inconsistency that stops the program with code 999 after a
// program-error line on standard output. With idrdp = 2 the ambient density `ramb` is
// cleared, so that the buoyancy term of the momentum predictor weighs the full density.
// The message unit and the cell counts are not used. ierr is 0 on return.
void chk_bc_exnr(int iunmsg, int mx, int my, int mz, const ExnerData& exner, double& ramb,
                 int& ierr);

} // namespace ut::k3d_module_exner
