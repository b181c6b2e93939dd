/*
 * Turns typed era dates into western ones, works out where a consent period ends, and decides what
 * Enter in the two day boxes leads to. Both Enter rules read their boxes through eraFieldsDate and
 * return at the first date that fails, with its message and the box to focus. When a rule proposes
 * a period it fills baseDate along with propose, and these name the start that
 * ProposeConsentPeriod takes.
 */
#include "storedsheet/save/consentperiod.h"

#include "common/eradate.h"
#include "common/rulemonths.h"
#include "storedsheet/valueforms.h"

namespace kb::sheet {

namespace {

// Has the shape of the first seven characters of currentMonthText, so the two compare as plain
// strings.
QString monthKey(const QDate &date) { return date.toString(QStringLiteral("yyyy/MM")); }

} // namespace

QString ComposeEraDate(const EraDateFields &fields)
{
    return fields.era + QString::number(wholeNumberOf(fields.year)) + QLatin1Char('/')
           + QStringLiteral("%1").arg(wholeNumberOf(fields.month), 2, 10, QLatin1Char('0')) + QLatin1Char('/')
           + QStringLiteral("%1").arg(wholeNumberOf(fields.day), 2, 10, QLatin1Char('0'));
}

std::optional<QDate> eraFieldsDate(const EraDateFields &fields, bool strict)
{
    const QString text = ComposeEraDate(fields);
    if (!IsEraDate(text))
        return std::nullopt;
    const std::optional<QDate> date = ParseEraDate(text, strict);
    if (!date || !date->isValid())
        return std::nullopt;
    return date;
}

QDate ConsentPeriodEnd(const QDate &start, int startDay)
{
    const bool early = !isOnOrAfter(start, RuleMonth::October2018);
    // k reaches the first day of the month after the end, and the step back of one day then lands
    // on the month's last day whatever its length. A start on 2024/05/16 has k = 7: 2024/05/01
    // becomes 2024/12/01, then 2024/11/30. With day 15, k is 6 and the end 2024/10/31.
    const int k = early ? (startDay <= 15 ? 3 : 4) : (startDay <= 15 ? 6 : 7);
    return QDate(start.year(), start.month(), 1).addMonths(k).addDays(-1);
}

ConsentPeriodProposal ProposeConsentPeriod(int baseEraIndex, const EraDateFields &base, const QDate &baseDate,
                                           const QStringList &toEras)
{
    ConsentPeriodProposal p;
    p.fromEraIndex = baseEraIndex;
    p.fromYear = base.year;
    p.fromMonth = base.month;
    p.fromDay = base.day;
    const QDate end = ConsentPeriodEnd(baseDate, int(wholeNumberOf(base.day)));
    // An end without an era name is looked up as an empty string, which gives -1 unless toEras has
    // an empty entry.
    p.toEraIndex = int(toEras.indexOf(FormatEra(end, QStringLiteral("ggg")).value_or(QString())));
    p.toYear = FormatEra(end, QStringLiteral("e")).value_or(QString());
    p.toMonth = QString::number(end.month());
    p.toDay = QString::number(end.day());
    return p;
}

ConsentRuleOutcome firstVisitDayEnter(const EraDateFields &firstVisit, const EraDateFields &consent,
                                      const QString &currentMonthText)
{
    ConsentRuleOutcome out;
    // The date is read loosely first and strictly after, so that one which reads but lies outside
    // its era gets the message about the era.
    if (!eraFieldsDate(firstVisit)) {
        out.message = ConsentMessage::FirstVisit;
        out.focus = ConsentFocus::FirstVisitYear;
        return out;
    }
    const std::optional<QDate> b1 = eraFieldsDate(firstVisit, true);
    if (!b1) {
        out.message = ConsentMessage::FirstVisitEra;
        out.focus = ConsentFocus::FirstVisitYear;
        return out;
    }
    std::optional<QDate> b2;
    // The consent date is optional in this rule: with any of its three boxes empty b2 stays unset
    // and no message is given.
    if (!consent.year.isEmpty() && !consent.month.isEmpty() && !consent.day.isEmpty()) {
        b2 = eraFieldsDate(consent);
        if (!b2) {
            out.message = ConsentMessage::Consent;
            out.focus = ConsentFocus::ConsentYear;
            return out;
        }
    }
    // A consent a month or more before the first visit blocks the proposal. For a visit on
    // 2024/05/20, consent on 2024/04/20 blocks it and 2024/04/21 does not.
    if (monthKey(*b1) == currentMonthText.left(7) && !(b2 && b2->addMonths(1) <= *b1)) {
        out.propose = ConsentBase::FirstVisit;
        out.baseDate = *b1;
    }
    out.focus = ConsentFocus::DoctorName;
    return out;
}

ConsentRuleOutcome consentDayEnter(const EraDateFields &firstVisit, const EraDateFields &consent,
                                   const QString &currentMonthText)
{
    ConsentRuleOutcome out;
    // No era-range check on the first visit here: only that it reads as a date.
    const std::optional<QDate> b1 = eraFieldsDate(firstVisit);
    if (!b1) {
        out.message = ConsentMessage::FirstVisit;
        out.focus = ConsentFocus::FirstVisitYear;
        return out;
    }
    const std::optional<QDate> b2 = eraFieldsDate(consent);
    if (!b2) {
        out.message = ConsentMessage::Consent;
        out.focus = ConsentFocus::ConsentYear;
        return out;
    }
    // The exact opposite of the condition in firstVisitDayEnter when both dates are read, so for
    // the same dates just one of the two rules proposes a period. Change them together.
    if (monthKey(*b1) != currentMonthText.left(7) || b2->addMonths(1) <= *b1) {
        out.propose = ConsentBase::Consent;
        out.baseDate = *b2;
    }
    out.focus = ConsentFocus::PeriodFromYear;
    return out;
}

QString consentMessageText(ConsentMessage message)
{
    switch (message) {
    case ConsentMessage::FirstVisit: return QStringLiteral("[初療年月日]を確認してください。");
    case ConsentMessage::FirstVisitEra:
        return QStringLiteral("[初療年月日]を確認してください。\r\n（元号を確認してください）");
    case ConsentMessage::Consent: return QStringLiteral("[同意年月日]を確認してください。");
    case ConsentMessage::None: break;
    }
    return {};
}

QString consentMessageTitle(ConsentMessage message)
{
    // Both first-visit messages share a title; only the text tells them apart.
    switch (message) {
    case ConsentMessage::FirstVisit:
    case ConsentMessage::FirstVisitEra: return QStringLiteral("初療年月日　不正");
    case ConsentMessage::Consent: return QStringLiteral("同意年月日　不正");
    case ConsentMessage::None: break;
    }
    return {};
}

} // namespace kb::sheet
