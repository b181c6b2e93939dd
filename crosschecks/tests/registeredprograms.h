#pragma once

// The programs of this system that register under a caption, each by its
// executable and caption, written out here rather than taken from the code
// under test, so that a program dropped from the code's lists is noticed.

#include <array>
#include <cstddef>
#include <iterator>

namespace kb::test {

struct Program
{
    const char *file;
    const char *caption;
};

// Every program the launcher starts and asks to quit, in its menu's order.
inline constexpr Program SubPrograms[] = {
    {"E_受療者票", "受療者票"},
    {"E_来院暦", "来院暦"},
    {"R_一括出力", "出力（一括・単票）"},
    {"R_月計帳", "集計表"},
    {"Z_書式切替", "書式切替"},
    {"M_施設届出", "施設届出"},
    {"M_主治者", "同意医師"},
    {"M_単価表（出張）", "単価表（出張）"},
    {"M_単価表（手技）", "単価表（手技）"},
    {"M_単価表（刺針）", "単価表（刺針）"},
    {"R_印字位置", "印字位置"},
    {"M_受療者複写", "受療者データ複写"},
    {"Z_期末繰越", "期末繰越"},
};
inline constexpr Program Launcher = {"ケルボラ", "ケルボラ"};
inline constexpr Program Updater = {"ケルボラ改版", "ケルボラ 更新プログラム"};

// The launcher, every program it starts, and the updater.
inline constexpr auto RegisteredPrograms = [] {
    std::array<Program, std::size(SubPrograms) + 2> all{};
    std::size_t n = 0;
    all[n++] = Launcher;
    for (const Program &p : SubPrograms)
        all[n++] = p;
    all[n++] = Updater;
    return all;
}();

} // namespace kb::test
