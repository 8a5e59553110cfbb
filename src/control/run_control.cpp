/*
 * Sets fixed k-epsilon and Smagorinsky constants, overwriting each of the nine KeConstants fields.
 */
#include "control/run_control.hpp"

namespace ut {

void k3d_prep_kecnst(KeConstants& ke) {
    ke.vkappa = 0.42;
    ke.logb = 5.5;
    ke.ce1 = 1.44;
    ke.ce2 = 1.92;
    ke.ce3 = 1.44;
    ke.cmu = 0.09;
    ke.sigk = 1.0;
    ke.sige = 1.3;
    ke.csmag = 0.1;
}

} // namespace ut
