#pragma once

#include <QList>
#include <QString>

namespace kb::launcher {

struct MonthFolder
{
    QString name;      // the folder's own name under Data
    QString path;      // its full path
    qint64 number = 0; // the leading number of the name (0 without leading digits)
};

// The folders under dataFolder, hidden and system ones included, in listing
// (name) order; files are left out. Empty when the folder cannot be read.
QList<MonthFolder> listMonthFolders(const QString &dataFolder);

} // namespace kb::launcher
