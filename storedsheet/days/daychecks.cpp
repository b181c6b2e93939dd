/*
 * Plain checks over a month's cells, dates and numbers, with no state kept between calls. The
 * scans go from the 1st upward and clamp the caller's `count` to the list's size, so a count
 * beyond the list is harmless. treatedSpan yields day numbers counted from 1, with 0 for an
 * untreated month; checkFirstVisit, beforeConsentStart and beyondConsentEnd take such numbers and
 * let 0 pass. The searches for a single day return an index counted from 0 instead.
 */
#include "storedsheet/days/daychecks.h"

#include "common/storedentry.h"

namespace kb::days {

namespace {

// A month as one number that orders months; an invalid date gives 0.
int monthNumber(const QDate &d) { return d.isValid() ? d.year() * 12 + d.month() : 0; }

} // namespace

TreatedSpan treatedSpan(const QList<DayCell> &cells, int count)
{
    TreatedSpan span;
    const int n = std::min(int(cells.size()), count);
    for (int i = 0; i < n; ++i) {
        if (cells.at(i).treated()) {
            // No day has the number 0, so 0 here means no treated day met yet; later ones move
            // only `last`.
            if (span.first == 0)
                span.first = i + 1;
            span.last = i + 1;
        }
    }
    return span;
}

namespace {

// The first kept code (each day's `unlisted`) of the first `count` days.
template <typename Days>
std::optional<UnlistedDayCode> firstUnlistedDayCode(const Days &days, int count)
{
    const int n = std::min(int(days.size()), count);
    for (int i = 0; i < n; ++i) {
        const UnlistedCodes &codes = days[i].unlisted;
        if (!codes.isEmpty())
            return UnlistedDayCode{i, codes.first()};
    }
    return std::nullopt;
}

} // namespace

QString UnlistedDayCode::text() const
{
    return QStringLiteral("[%1]を確認してください。（%2日）").arg(code.box).arg(day + 1) + QStringLiteral("\r\n")
           + outOfRangeNote(code.value);
}

QString UnlistedDayCode::control() const
{
    const DayCodeColumn *column = dayCodeColumn(code.box);
    // `day` stays the index here, while text() adds 1: the 3rd is _2 in the control name but 3日 in
    // the message.
    return (column ? column->control : code.box) + u'_' + QString::number(day);
}

void dropWithFirstMark(UnlistedCodes &codes, const std::function<bool(const QString &control)> &shown)
{
    codes.removeIf([&shown](const UnlistedCode &code) {
        const DayCodeColumn *column = dayCodeColumn(code.box);
        // A code stays only if its column is known, is not the first and has its box showing. The
        // null test must come first, because `shown` is asked with column->control.
        return !column || column == &dayCodeColumns().first() || !shown(column->control);
    });
}

std::optional<UnlistedDayCode> unlistedDayCode(const QList<DayCell> &cells, int count)
{
    return firstUnlistedDayCode(cells, count);
}

std::optional<UnlistedDayCode> unlistedDayCode(const StoredMonth &days, int count)
{
    return firstUnlistedDayCode(days, count);
}

bool validSubmissionCount(double count) { return count >= 1 && count <= 999; }

FirstVisitCheck checkFirstVisit(const QDate &firstVisit, const QDate &month, int firstTreatedDay)
{
    // Past this line both days lie in the same month, so their day numbers alone can be compared.
    if (!firstVisit.isValid() || monthNumber(firstVisit) != monthNumber(month) || firstTreatedDay <= 0)
        return FirstVisitCheck::Fine;
    if (firstVisit.day() > firstTreatedDay)
        return FirstVisitCheck::TreatedBefore;
    if (firstVisit.day() < firstTreatedDay)
        return FirstVisitCheck::FirstDayDiffers;
    return FirstVisitCheck::Fine;
}

int monthsAhead(const QDate &month, const QDate &tallyMonth)
{
    // The day of the month plays no part: October 2024 to June 2025 is 12 + 6 - 10 = 8.
    return (tallyMonth.year() - month.year()) * 12 + tallyMonth.month() - month.month();
}

TallyCheck checkTallyMonth(int monthsAhead)
{
    if (monthsAhead < 0)
        return TallyCheck::Past;
    if (monthsAhead > TallyMonthsAhead)
        return TallyCheck::TooFarAhead;
    return TallyCheck::Fine;
}

std::optional<int> deformityWithoutMassage(const QList<DayCell> &cells, int count)
{
    const int n = std::min(int(cells.size()), count);
    for (int i = 0; i < n; ++i) {
        if (cells.at(i).施術B && !cells.at(i).施術A)
            return i;
    }
    return std::nullopt;
}

bool practitionerKnown(const QString &number, const std::array<QString, 9> &names)
{
    if (number.isEmpty() || number == QLatin1String("9"))
        return true;
    // Any number but 0-8 has no name: a loaded 往療順 of 10 or more, or one
    // no person types (「１」, 1.5), is refused like an unregistered
    // practitioner.
    if (number.size() != 1 || number.at(0) < u'0' || number.at(0) > u'8')
        return false;
    // The tests above leave one character from 0 to 8, which keeps the index inside the nine
    // names.
    return !names[size_t(number.at(0).unicode() - u'0')].isEmpty();
}

bool beforeConsentStart(const QDate &month, const QDate &start, int firstTreatedDay)
{
    if (firstTreatedDay <= 0 || !start.isValid())
        return false;
    const int now = monthNumber(month), from = monthNumber(start);
    // The start day itself passes: with a start on the 10th, a first treatment on the 9th is
    // refused and one on the 10th is not.
    return now < from || (now == from && start.day() > firstTreatedDay);
}

bool beyondConsentEnd(const QDate &month, const QDate &end, int lastTreatedDay)
{
    if (lastTreatedDay <= 0)
        return false;
    // An invalid end is not filtered out as an invalid start is: it becomes 0, below a month such
    // as October 2024 (24298), so the treated month is refused.
    const int now = monthNumber(month), to = monthNumber(end);
    return now > to || (now == to && end.day() < lastTreatedDay);
}

} // namespace kb::days
