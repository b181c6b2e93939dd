/*
 * Turns the institution's database row into the settings the calendar keeps for its whole run, and
 * builds the texts derived from them. A row without a usable month yields no settings at all,
 * which the start-up treats as fatal.
 */
#include "calendar/calendarsettings.h"

#include "common/monthdb.h"

namespace kb::calendar {

std::optional<CalendarSettings> settingsFromInstitution(const QVariantMap &row)
{
    const QDate month = dateFromStored(row.value(QStringLiteral("月度")).toString());
    if (!month.isValid())
        return std::nullopt;
    CalendarSettings s;
    // Whatever day is stored, the month is held as its first day, in both the date and the text.
    s.currentMonthDate = QDate(month.year(), month.month(), 1);
    s.CurrentMonth = s.currentMonthDate.toString(QStringLiteral("yyyy/MM/dd"));
    s.CurrentInstitutionId = row.value(QStringLiteral("機関ID")).toString();
    s.CurrentInstitution = row;
    s.ClinicAddress = clinicAddressOf(row.value(QStringLiteral("所在地")).toString());
    s.往療基準距離 = controlWholeKm(row.value(QStringLiteral("往療基準距離")));
    // A fee that cannot be parsed counts as zero.
    s.ReportFeeUnit = Money::parse(row.value(QStringLiteral("施術報告書交付料")).toString()).value_or(Money());
    s.PractitionerNames[0] = row.value(QStringLiteral("施術者名")).toString();
    // Slot 0, the main practitioner, does not set HasVisitPractitioners; one name in slots 1 to 8
    // is enough.
    for (int i = 1; i <= 8; ++i) {
        s.PractitionerNames[std::size_t(i)] = row.value(QStringLiteral("往療施術者名%1").arg(i)).toString();
        if (!s.PractitionerNames[std::size_t(i)].isEmpty())
            s.HasVisitPractitioners = 1;
    }
    return s;
}

QString clinicAddressOf(const QString &所在地)
{
    // "A県B市" gives "B市".
    const int at = 所在地.indexOf(QStringLiteral("県"));
    return (at < 0 ? 所在地 : 所在地.mid(at + 1)).left(50);
}

QString practitionerLegend(const std::array<QString, 9> &names)
{
    bool any = false;
    for (int i = 1; i <= 8; ++i)
        any = any || !names[std::size_t(i)].isEmpty();
    if (!any)
        return QString();
    const QString crlf = QStringLiteral("\r\n");
    QString text = QStringLiteral("◆従事施術者◆") + crlf + QStringLiteral("  ：") + names[0] + crlf;
    for (int i = 1; i <= 8; ++i) {
        // Empty slots are skipped but the numbers stay: with names in 1 and 3, the lines read 1
        // and 3.
        if (!names[std::size_t(i)].isEmpty())
            text += QString::number(i) + QStringLiteral("：") + names[std::size_t(i)] + crlf;
    }
    return text + QStringLiteral("9：印字しない");
}

QStringList readTallyEras(Database &db)
{
    return db.firstColumnTexts(QStringLiteral("SELECT 年号名 FROM [M_年号] WHERE 集計FLG<>0 ORDER BY 集計FLG"));
}

} // namespace kb::calendar
