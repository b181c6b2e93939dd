#pragma once

#include "platform/database.h"
#include "tally/tallyrun.h"
#include "tally/tallysettings.h"

#include <optional>

namespace kb::tally {

// The caption by which the launcher finds and closes the tally window.
inline constexpr char16_t TallyCaption[] = u"集計表";
// The box that refuses a second copy.
inline constexpr char16_t TallyRunningText[] = u"『集計表』は既に開かれています。";

// What start-up leaves for the window.
struct TallyStartup
{
    TallySettings settings;
    Database workDb; // open until the program ends
};

// The tally program's start-up after its window is shown (and its caption
// announced), in order: the install folder, the month folder and institution
// of 環境設定.INI, the month and work databases, the institution written into M_管理 and read back through Q_施術者,
// the claim-target table and the two insurer lists, the monthly rounding mode;
// then the month database is closed and the two month lists are built. Each
// step writes its status text through progress, and the last clears it.
//
// On a failure it shows its box, ends the program through fatalExit() and
// returns nullopt.
std::optional<TallyStartup> runTallyStartup(const ProgressFn &progress);

// Reads the claim-target table and the two insurer lists of a month database
// into settings, each up to its limit and to its first empty entry. Throws DbError.
void readTallyLists(Database &monthDb, TallySettings &settings);

} // namespace kb::tally
