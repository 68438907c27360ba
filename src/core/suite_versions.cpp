/*
 * Keeps the fixed table of suite versions and gives it out whole or one row at a time by label.
 * Both ways refer to the same static array, so the results stay valid for the whole run.
 */
#include "core/suite_versions.h"

#include <array>
#include <stdexcept>
#include <string>

namespace qhkj::core {

namespace {

// The size is written by hand: a ninth row fails to compile until it is raised.
constexpr std::array<SuiteVersion, 8> kVersions{{
    {"V2025", "qpx2025.exe", "V2025计价软件正在运行，请保存并退出！", "RL_25", "L_t25", "V2025软件安装路径：",
     "Rb_op25"},
    {"V2020", "qpx2020.exe", "V2020计价软件正在运行，请保存并退出！", "RL_20", "L_t20", "V2020软件安装路径：",
     "Rb_op20"},
    {"V2016", "qpx2016.exe", "V2016计价软件正在运行，请保存并退出！", "RL_16", "L_t16", "V2016软件安装路径：",
     "Rb_op16"},
    {"Ver2012", "qpx2012.exe", "Ver2012计价软件正在运行，请保存并退出！", "RL_12", "L_t12", "Ver2012软件安装路径：",
     "Rb_op12"},
    {"Ver2008", "qpx2008.exe", "", "RL_08", "L_t08", "Ver2008软件安装路径：", "Rb_op08"},
    {"Ver2004", "qpx2004.exe", "", "RL_04", "L_t04", "Ver2004软件安装路径：", "Rb_op04"},
    {"Ver2000建筑", "", "", "", "", "", ""},
    {"Ver2000安装", "", "", "", "", "", ""},
}};

} // namespace

std::span<const SuiteVersion> suiteVersions() {
    return kVersions;
}

// The match is exact, case included: "V2025" finds the first row, "v2025" throws.
const SuiteVersion& suiteVersion(std::string_view label) {
    for (const auto& v : kVersions)
        if (v.label == label) return v;
    throw std::out_of_range("unknown suite version " + std::string(label));
}

} // namespace qhkj::core
