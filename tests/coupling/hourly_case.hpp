// Helpers of the hourly-mode tests: hourly settings, a temporary directory holding one
// subdirectory per listed hour, a message file, and the fields of the fractions for an open box.
#pragma once

#include "common/array.hpp"
#include "common/block_extents.hpp"
#include "common/units.hpp"
#include "coupling/input/kcp_module_data.hpp"
#include "coupling/kkk_module_unstdy.hpp"
#include "geometry/k3d_module_fv.hpp"
#include "parallel/k3d_list_cmmbnd.hpp"
#include "parallel/k3d_mpi.hpp"
#include "support/case_dir.hpp"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace hourly {

using Lines = std::vector<std::string>;

// Hourly settings with the mode on and the given hours (ascending).
inline ut::kkk_module_unstdy::UnstdyData settings(std::initializer_list<int> hours,
                                                  int cyclehr = 24, const std::string& dir = "h",
                                                  int check_data = 0) {
    ut::kkk_module_unstdy::UnstdyData u;
    u.lunstdy = 1;
    u.check_data = check_data;
    u.dir_input = dir;
    u.cyclehr = cyclehr;
    int n = 0;
    for (int h : hours) {
        u.hours(++n) = h;
    }
    u.nhours = n;
    return u;
}

// Seconds of an hour of the simulated time.
inline double at_hour(double h) {
    return h * 3600.0;
}

// Lines of `lines` that begin (after the leading blank) with `prefix`.
inline Lines starting_with(const Lines& lines, const std::string& prefix) {
    Lines out;
    for (const auto& l : lines) {
        if (l.rfind(" " + prefix, 0) == 0) {
            out.push_back(l.substr(1));
        }
    }
    return out;
}

// A temporary case directory with a message file on unit 42.
class HourlyTest : public ::testing::Test {
protected:
    static constexpr int msg_unit = 42;

    void SetUp() override { open_messages(); }
    void TearDown() override { ut::io().close_all(); }

    void open_messages() {
        ut::io().open_or_stop(msg_unit, {(dir / "msg").string(), ut::Form::formatted,
                                         ut::Status::replace, ut::Action::write});
    }

    // The lines written to the message file so far (the unit is flushed, not closed).
    Lines messages() {
        ut::io().at(msg_unit).flush();
        return uttest::read_lines(dir / "msg");
    }

    // Writes `text` as file `name` of the hourly directory <dir>/h<HH> of hour `hour`.
    void hour_file(int hour, const std::string& name, const std::string& text, int digits = 2) {
        std::string h = std::to_string(hour);
        h.insert(0, digits - static_cast<int>(h.size()), '0');
        const auto d = dir / ("h" + h);
        std::filesystem::create_directories(d);
        uttest::write_file(d / name, text);
    }

    std::string prefix() const { return (dir / "h").string(); }

    uttest::CaseDir dir{""};
};

// The fractions of an all-open, all-fluid box as the start-up leaves them with the mode on.
inline ut::k3d_module_fv::FvData open_fractions(ut::BlockExtents b) {
    ut::k3d_module_fv::FvData fv;
    fv.gmc.resize(b.extended_box(), 1.0);
    fv.gmx0.resize(b.extended_box(), 1.0);
    fv.gmy0.resize(b.extended_box(), 1.0);
    fv.gmz0.resize(b.extended_box(), 1.0);
    fv.igrp.resize(b.extended_box(), 0);
    fv.tdrg.resize(b.extended_box(4), 0.0);
    fv.swlr.resize(b.extended_box(3), 0.0);
    fv.heat.resize(b.extended_box(2), 0.0);
    fv.heat0.resize(b.extended_box(2), 0.0);
    fv.heat1.resize(b.extended_box(2), 0.0);
    return fv;
}

// One process holding an open, all-fluid block, with what the coupling readers, the ghost
// fill and the distributions read.
struct OpenBox {
    ut::BlockExtents blk;
    ut::ProcessData pd;
    ut::kcp_module_data::CouplingSetup kcp{};
    std::array<int, 6> bcdom{0, 0, 0, 0, 0, 0};
    ut::k3d_module_indcmm::ExchangeBoxes indcmm{};
    ut::Array<int, 3> iobs;
    ut::k3d_module_fv::FvData fv;

    explicit OpenBox(ut::BlockExtents b)
        : blk(b), pd{0, 1, b.mx, b.my, b.mz, 1, 1, 1}, iobs(b.extended_box(), 1),
          fv(open_fractions(b)) {}
};

} // namespace hourly
