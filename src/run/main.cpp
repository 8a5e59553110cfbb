// The flow run's executable: no arguments; works in the current directory.
#include "run/k3d_main00.hpp"

int main() {
    ut::k3d_main00();
}
