#pragma once

#include "platform/database.h"
#include "platform/money.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <array>
#include <optional>

namespace kb::calendar {

// The values the calendar's start-up reads once for the whole run: one
// program, one window, one month.
struct CalendarSettings
{
    QString CurrentMonth;          // 月度 of Q_施術者 as "yyyy/MM/dd"
    QDate currentMonthDate;        // the same as a date
    QString CurrentInstitutionId;  // 機関ID of Q_施術者 as text
    QVariantMap CurrentInstitution; // the Q_施術者 row (its 年号ｺｰﾄﾞ is the current era code)
    QString ClinicAddress;
    int 往療基準距離 = 0;
    Money ReportFeeUnit;           // 施術報告書交付料
    std::array<QString, 9> PractitionerNames; // 0 施術者名, 1..8 往療施術者名1..8
    int HasVisitPractitioners = 0; // 1 when any of PractitionerNames 1..8 is set
    int MonthRoundingMode = 1;     // [保険請求端数処理] MONTH

    int currentEraCode() const { return CurrentInstitution.value(QStringLiteral("年号ｺｰﾄﾞ")).toInt(); }
};

// The values of a Q_施術者 row (as selectCurrentInstitution returns it).
// nullopt when its 月度 is not a date: the control row is then unusable.
std::optional<CalendarSettings> settingsFromInstitution(const QVariantMap &row);

// The address printed for the clinic: 所在地 from the character after its
// first "県" (the whole text without one), at most 50 characters.
QString clinicAddressOf(const QString &所在地);

// The practitioner legend: empty without further practitioners; otherwise a
// heading, the main practitioner's line without a digit, one numbered line
// per named further practitioner and "9：印字しない", lines joined by CR LF.
QString practitionerLegend(const std::array<QString, 9> &names);

// The era names offered for tally months: M_年号 rows with 集計FLG other
// than 0, in 集計FLG order. Throws DbError.
QStringList readTallyEras(Database &db);

} // namespace kb::calendar
