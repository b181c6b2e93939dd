#pragma once

#include "launcher/launcherstate.h"

#include <QList>
#include <QStringList>

#include <functional>

namespace kb::launcher {

// A month old enough to be deleted: the listed folder and its database's month.
struct OldMonth
{
    QDate month;        // M_管理.月度 of the folder's database
    QString folderName; // the folder as listed under Data
    QString folderPath; // its full path
    QString label;      // the dialog's label
};

// Refills W_月度切替 with the months more than five years (61 months) before
// the current month and returns them oldest first. A folder whose database
// cannot be opened or has no control row is not offered. Throws DbError when
// the work database fails.
QList<OldMonth> buildDeleteMonthList(const LauncherState &state, Database &workDb);

// Moves a path to the trash; false with the reason in *error when it could not.
using TrashMover = std::function<bool(const QString &path, QString *error)>;

struct DeleteOutcome
{
    int moved = 0;         // folders really moved to the trash
    QStringList failed;    // folders left in place
    QString firstError;    // the reason given for the first failure
};

// Moves to the trash the folder of the month labelled `label` and of every
// older month of `months`, each the listed folder itself. A folder that cannot
// be moved stays where it is and is not counted; the others are still moved.
DeleteOutcome deleteMonthsUpTo(const QList<OldMonth> &months, const QString &label, const TrashMover &mover);

// The completion text: the count of folders moved and, when some could not be
// moved, how many stayed.
QString deleteCompletionText(const DeleteOutcome &outcome);

} // namespace kb::launcher
