#pragma once

#include "storedsheet/daycell.h"

#include <QDate>
#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <optional>

// The conditions the save of a calendar checks on its day cells. Both
// calendars ask them; each words its own messages.
namespace kb::days {

// The first and last treated day numbers among the first `count` cells; 0
// when no day is treated.
struct TreatedSpan
{
    int first = 0;
    int last = 0;
};
TreatedSpan treatedSpan(const QList<DayCell> &cells, int count);

// A submission count the save takes: 1 to 999.
bool validSubmissionCount(double count);

// The places a person types into the boxes both calendars share: the
// submission count, the tally month's year and month, and a day's
// practitioner number. A stored value may be longer (storedentry.h).
inline constexpr int SubmissionCountPlaces = 3;
inline constexpr int TallyYearPlaces = 2;
inline constexpr int TallyMonthPlaces = 2;
inline constexpr int PractitionerNumberPlaces = 1;

// The first treated day against a first visit (an invalid date: none) in the
// working month.
enum class FirstVisitCheck {
    Fine,
    TreatedBefore,  // a day before the first visit is treated: refused
    FirstDayDiffers // the first treated day is later than the first visit: asked
};
FirstVisitCheck checkFirstVisit(const QDate &firstVisit, const QDate &month, int firstTreatedDay);

// Months from the working month to the tally month (negative: before it).
int monthsAhead(const QDate &month, const QDate &tallyMonth);
inline constexpr int TallyMonthsAhead = 8; // the furthest a tally month may lie ahead
enum class TallyCheck { Fine, Past, TooFarAhead };
TallyCheck checkTallyMonth(int monthsAhead);

// A return (返戻) is refused for the working month itself.
inline bool returnToCurrentMonth(bool returned, int monthsAhead) { return returned && monthsAhead == 0; }

// The first day (index) with the second treatment ticked without the first:
// on a massage sheet the deformity correction needs the massage.
std::optional<int> deformityWithoutMassage(const QList<DayCell> &cells, int count);

// A day's stored code that no choice of its box stands for (DayCell::unlisted,
// StoredDay::unlisted): saved, the day would store the choice its box shows
// or 0 in its place, and a print would charge and print it so.
struct UnlistedDayCode
{
    int day = 0;        // the index of the day (0 the 1st)
    UnlistedCode code;  // its column (施術B) and the code as stored
    // The refusal, as both calendars and every print word it:
    // "[施術B]を確認してください。（3日）" and the line naming the code as stored.
    QString text() const;
    QString title() const { return code.box + QStringLiteral("　不正"); } // 施術B　不正
    // The day's box that shows the column (dayCodeColumns): 施術C_2.
    QString control() const;
};
// The codes of a day left once a choice is made in its first mark: its 施術
// goes, and so do the codes of the day's boxes that do not show on this sheet
// (`shown`, asked by the box's control name without its index: 施術B), which
// no other choice of the person reaches.
void dropWithFirstMark(UnlistedCodes &codes, const std::function<bool(const QString &control)> &shown);
// The first such code among the first `count` days, days in order and each
// day's columns in the order of dayCodeColumns; nullopt when there is none.
std::optional<UnlistedDayCode> unlistedDayCode(const QList<DayCell> &cells, int count);
std::optional<UnlistedDayCode> unlistedDayCode(const StoredMonth &days, int count);

// A practitioner number the save takes: none, 9 (not printed), or 0-8 with a
// named practitioner (`names` 0 the institution's, 1-8 the home-visit ones).
bool practitionerKnown(const QString &number, const std::array<QString, 9> &names);

// A treated day before the consent period's start (an invalid date: none).
bool beforeConsentStart(const QDate &month, const QDate &start, int firstTreatedDay);
// A treated day after the consent period's end; an invalid end lies before
// every month.
bool beyondConsentEnd(const QDate &month, const QDate &end, int lastTreatedDay);

} // namespace kb::days
