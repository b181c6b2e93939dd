/*
 * Turns the DbError thrown by the database openers into a false result, closing the database on
 * failure and passing on the message when the caller wants it.
 */
#include "launcher/launcherstate.h"

#include "common/monthdb.h"

namespace kb::launcher {

bool openMonthFolder(Database &db, const LauncherState &state, const QString &folderName, QString *error)
{
    // The folder name alone selects the database; the state has no influence.
    Q_UNUSED(state);
    try {
        openMonthDatabase(db, folderName);
        return true;
    } catch (const DbError &e) {
        db.close();
        if (error)
            *error = e.message();
        return false;
    }
}

bool openLauncherWorkDatabase(Database &db, QString *error)
{
    try {
        openWorkDatabase(db);
        return true;
    } catch (const DbError &e) {
        db.close();
        if (error)
            *error = e.message();
        return false;
    }
}

} // namespace kb::launcher
