#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

// The consent period of a sheet (同意要加療期間): reading the era dates typed on
// the illness page, the end of a period from its start, and the proposal the
// Enter rules of the first-visit day and the consent day make. No widgets here:
// the page hands in its texts and applies what comes back.
namespace kb::sheet {

// The four fields of an era date as typed: the era selector's shown text
// (empty when nothing is selected) and the year, month and day boxes.
struct EraDateFields
{
    QString era;
    QString year;
    QString month;
    QString day;
};

// era + year + "/" + two-digit month + "/" + two-digit day, each box read as its
// leading number (令和, "6", "5", "12" give 令和6/05/12; empty boxes 令和0/00/00).
QString ComposeEraDate(const EraDateFields &fields);
// The western date of the fields, nullopt when the composed text is no date.
// With strict, a date outside the range of its era is refused too.
std::optional<QDate> eraFieldsDate(const EraDateFields &fields, bool strict = false);

// The last day of a consent period that starts on `start`, whose start-day box
// reads startDay: the month 2 (day <= 15) or 3 months after the start month for
// starts before 2018/10/01, 5 or 6 months after from then on.
QDate ConsentPeriodEnd(const QDate &start, int startDay);
inline QDate ConsentPeriodEnd(const QDate &start) { return ConsentPeriodEnd(start, start.day()); }

// The eight period fields a proposal writes. The from-era takes the base
// selector's list position; the to-era the position of the end's era name in
// toEras, -1 when the list lacks it. Years, months and days of the end carry no
// leading zeros; the from-boxes are the base texts unchanged.
struct ConsentPeriodProposal
{
    int fromEraIndex = -1;
    QString fromYear;
    QString fromMonth;
    QString fromDay;
    int toEraIndex = -1;
    QString toYear;
    QString toMonth;
    QString toDay;
};
ConsentPeriodProposal ProposeConsentPeriod(int baseEraIndex, const EraDateFields &base, const QDate &baseDate,
                                           const QStringList &toEras);

// What Enter in the first-visit day or in the consent day does.
enum class ConsentMessage { None, FirstVisit, FirstVisitEra, Consent };
enum class ConsentFocus { FirstVisitYear, ConsentYear, DoctorName, PeriodFromYear };
enum class ConsentBase { None, FirstVisit, Consent };
struct ConsentRuleOutcome
{
    ConsentMessage message = ConsentMessage::None;
    ConsentBase propose = ConsentBase::None; // whose fields start the proposed period
    QDate baseDate;
    ConsentFocus focus = ConsentFocus::DoctorName;
};
// currentMonthText is the working month as "yyyy/mm/dd".
ConsentRuleOutcome firstVisitDayEnter(const EraDateFields &firstVisit, const EraDateFields &consent,
                                      const QString &currentMonthText);
ConsentRuleOutcome consentDayEnter(const EraDateFields &firstVisit, const EraDateFields &consent,
                                   const QString &currentMonthText);

// The message texts and titles of the two rules.
QString consentMessageText(ConsentMessage message);
QString consentMessageTitle(ConsentMessage message);

} // namespace kb::sheet
