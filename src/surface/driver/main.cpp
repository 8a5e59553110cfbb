// The surface model's executable: no arguments; works in the current directory.
#include "surface/driver/tsrf_main00.hpp"

int main() {
    ut::tsrf_main00();
}
