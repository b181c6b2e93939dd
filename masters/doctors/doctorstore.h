#pragma once

#include "platform/database.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kb::doctors {

// One row of M_主治者, in the table's column order.
struct DoctorRow
{
    QString 医師ID, 医師名, ﾌﾘｶﾞﾅ, 病院名, 住所, 電話番号;
};

using Progress = std::function<void(const QString &)>;

// The ID the window shows for a typed one: trimmed, a number written with at
// least three digits ("7" gives "007"); a text that is no number stays trimmed.
QString formatTypedId(const QString &typed);

// The doctor of an ID; nullopt when there is none. Throws DbError.
std::optional<DoctorRow> loadDoctor(Database &db, const QString &id);

// An era date as the grid shows it: the era name, a blank, then year, month
// and day each followed by 年, 月, 日 and padded with a blank below 10
// ("令和  6年 4月 1日"). A missing era name adds nothing.
QString eraDateText(const QString &era, int year, int month, int day);

// The patients whose sheets name the doctor and hospital, ordered by consent
// date and patient ID; each row holds the grid's cells after the running
// number: 患者名, consent date, end of the consent period, 患者ID. Throws DbError.
QList<QStringList> consentingPatients(Database &db, const QString &name, const QString &hospital);

// Saves a doctor in one transaction; the five texts are trimmed. A new doctor
// (replace false) never removes a row: when its ID has been taken meanwhile it
// goes in under the next free ID. A changed doctor replaces the row of its ID.
// Returns the ID written, or the database's error text (the table unchanged).
struct SaveResult
{
    QString id;
    std::optional<QString> error;
};
SaveResult saveDoctor(Database &db, const DoctorRow &row, bool replace, const Progress &progress);

// Deletes the doctor of an ID in one transaction; the error text on failure.
std::optional<QString> deleteDoctor(Database &db, const QString &id, const Progress &progress);

// Fills R_M主治者 of the work database afresh: every doctor (allDoctors), or
// once each doctor named on a sheet whose consent period ends on or after the
// working month. Ends that are no valid full date do not count. Returns the
// number of rows written. Throws DbError.
int fillDoctorList(Database &month, Database &work, bool allDoctors, const QDate &workingMonth);

} // namespace kb::doctors
