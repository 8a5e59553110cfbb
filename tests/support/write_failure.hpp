// Death tests of outputs that cannot be written: the child process reports by its exit status
// whether a WriteFailure was thrown to it.
#pragma once

#include "common/units.hpp"

#include <cstdlib>

namespace uttest {

// For a death test's child: runs `body` and ends the child, with status 3 when it throws
// WriteFailure (after the files are closed as the program's abnormal end closes them: a
// replacement still open is removed) and with status 0 when it returns.
template <typename Body> [[noreturn]] void exit_by_write_failure(Body&& body) {
    try {
        body();
    } catch (const ut::WriteFailure&) {
        ut::io().begin_ending();
        ut::io().close_all();
        std::_Exit(3);
    }
    std::_Exit(0);
}

} // namespace uttest
