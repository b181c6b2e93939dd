#pragma once

#include "calendar/loadedsheet.h"
#include "platform/database.h"
#include "storedsheet/daymarks.h"
#include "storedsheet/save/dayrows.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <array>
#include <optional>

namespace kb::calendar {

// One home-visit place of the loaded sheet. Entry 0 of the table is the
// clinic; entry k is item k of every day's place list.
struct VisitPlace
{
    int row = 0;          // 行 of the E_往療 row (0 for the clinic)
    QString name;         // 前患家名
    QString address;      // 住所
    Distance distance;
    int count = 0;        // treated days that came from this place
    int specialArea = 0;  // 特別地域FLG
};

// VisitPlaces: the clinic and at most 99 places.
inline constexpr int VisitPlaceEntries = 100;
using VisitPlaceTable = std::array<VisitPlace, VisitPlaceEntries>;

// The table of a sheet: entry 0 the clinic, then the stored places by their
// position in 行 order (the k-th place read is entry k, whatever its 行; 行
// stays the entry's row number). Places beyond the 99th are left out.
VisitPlaceTable visitPlaceTable(const VisitPlace &clinic, const QList<VisitPlace> &places);
// How many of `places` the table holds (the last entry with a place).
int placesInTable(const QList<VisitPlace> &places);

// The stored calendar days are read as the sheet program reads them.
using sheet::readStoredDays;
using sheet::StoredDay;
using sheet::StoredMonth;

// The sheet's main row of Q_受療者票 as a load reads it.
struct SheetRow
{
    QVariantMap values;
    // The clinic's entry of the places, read from the row by the column
    // readers every other reader of a stored sheet uses (the sheet program,
    // printing, the tally): a stored text reads here as it does there.
    Distance clinicDistance;
    int clinicSpecialArea = 0; // 施術所特別地域FLG
};

// The reads of a load; the patient ID is bound. Each throws DbError.
// The sheet's main row; nullopt when there is none.
std::optional<SheetRow> readSheetRow(Database &db, const QString &patientId);
// The named places of E_往療 in 行 order.
QList<VisitPlace> readStoredPlaces(Database &db, const QString &patientId);
// The row of Q_来院暦（傷病等）, with the report's day 交付日（日） of the sheet's
// illness row beside its columns.
std::optional<QVariantMap> readIllnessRow(Database &db, const QString &patientId);
// The row of E_受療者票（人体図）.
std::optional<QVariantMap> readBodyChart(Database &db, const QString &patientId);

// The values of a sheet's main row, its codes read by the sheet's decoders;
// the burden (which may need the insurance kind: sheet::storedBurden), the
// illness and the body-chart values stay empty. Null numbers read as 0.
LoadedSheet sheetValues(const QVariantMap &sheet);

// The kind as the label beside the patient ID shows it.
QString kindCaption(TreatmentKind kind);

// Captions of the three marks for the sheet; an empty caption leaves the
// mark hidden.
using MarkCaptions = sheet::DayMarks;
MarkCaptions markCaptions(const LoadedSheet &sheet);

// Takes the illness row: the joined illness names, the report flag and day,
// the first-visit and consent dates (null when a stored date is not a date).
void takeIllness(LoadedSheet &sheet, const QVariantMap &row);

// Takes the boxes of a body-chart row: the first set always, the second
// only with a second set of massage regions.
void takeBodyChart(LoadedSheet &sheet, const QVariantMap &chart);

using sheet::massageRegionsOf;

// The tally month as the header fields show it: era name, era year and month
// without leading zeros.
struct TallyMonth
{
    QString era;
    QString year;
    QString month;
};
TallyMonth tallyMonthFields(const QDate &集計月度);

// The day of the first visit when it lies in the month of `currentMonth`;
// nullopt otherwise.
std::optional<int> firstVisitDayInMonth(const QDate &firstVisit, const QDate &currentMonth);
// "初療" CR LF "（d日）".
QString firstVisitCaption(int day);

// The patient-ID text of a load: trimmed; a number gets at least four digits.
QString normalizedPatientId(const QString &typed);

} // namespace kb::calendar
