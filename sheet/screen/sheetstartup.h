#pragma once

#include "platform/database.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

namespace kb::sheet {

// The caption of the main window; the launcher closes the program by it.
QString sheetCaption();
// The box that refuses a second copy.
QString sheetRunningText();

// One item of a list and its hidden code.
using CodedItem = std::pair<QString, QString>; // name, code

// The masters the main window's lists show, in their order.
struct MasterLists
{
    QList<CodedItem> eras;           // 年号 / 年号CD
    QStringList relations;           // 続柄 (without the closing empty item)
    QList<CodedItem> insuranceKinds; // 保険種別 / 保険種別CD
    QStringList visitReasons;        // 往療理由 (without the closing empty item)
    QList<CodedItem> contents;       // 鍼灸施術内容 / 鍼灸施術内容CD (without the leading empty item)
    QStringList regionCounts;        // マッサージ部位数, マッサージ部位数2 (without the leading empty item)
};

struct SheetStartup
{
    Database month;
    Database work;
    MasterLists lists;
};

// The start-up of the patient-sheet program up to the filling of the window,
// once its caption is announced: the install folder, the INI keys, both
// databases, the current institution and the program-wide values, the masters and the rounding modes.
// Each step's progress text goes to status first. On a failure it shows its
// box, ends the program through fatalExit() and returns nullopt.
std::optional<SheetStartup> runSheetStartup(const std::function<void(const QString &)> &status);

} // namespace kb::sheet
