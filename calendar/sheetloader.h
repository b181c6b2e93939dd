#pragma once

#include "platform/database.h"
#include "sheet/save/dayrows.h"

#include <QDate>
#include <QList>
#include <QMap>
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
    double distance = 0;  // km
    int count = 0;        // treated days that came from this place
    int specialArea = 0;  // 特別地域FLG
};

// VisitPlaces: the clinic and at most 99 places.
inline constexpr int VisitPlaceEntries = 100;
using VisitPlaceTable = std::array<VisitPlace, VisitPlaceEntries>;

inline constexpr char16_t ClinicPlaceName[] = u"施術所";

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

// The reads of a load; the patient ID is bound. Each throws DbError.
// The sheet's main row of Q_受療者票; nullopt when there is none.
std::optional<QVariantMap> readSheetRow(Database &db, const QString &patientId);
// The named places of E_往療 in 行 order.
QList<VisitPlace> readStoredPlaces(Database &db, const QString &patientId);
// The row of Q_来院暦（傷病等）.
std::optional<QVariantMap> readIllnessRow(Database &db, const QString &patientId);
// The row of E_受療者票（人体図）.
std::optional<QVariantMap> readBodyChart(Database &db, const QString &patientId);

// Captions of the window's hidden and patient labels by objectName.
using LabelValues = QMap<QString, QString>;

// What every change of the patient-ID text puts into the patient labels.
LabelValues patientIdDefaults();

// The labels a sheet's main row sets (患者名, lbl_施術別, db施術別, the
// treatment settings, 保険種別CD, 保険種別, 負担割合, db往療); labels a kind
// does not use are left out, so they keep their defaults.
LabelValues sheetLabels(const QVariantMap &sheet);

// Captions of the three marks for the sheet's labels; an empty caption
// leaves the mark hidden.
struct MarkCaptions
{
    QString a, b, c;
};
MarkCaptions markCaptions(const LabelValues &labels);

// The region labels from a body-chart row: the first set always, the second
// (suffix 2) only with a second set of massage regions.
LabelValues bodyChartLabels(const QVariantMap &chart, bool secondSet);

// What the illness row gives: the joined illness names, the report flag and
// the first-visit and consent dates as "yyyy/MM/dd" (empty when not a date).
struct IllnessValues
{
    QString 傷病名;
    QString 施術報告書FLG;
    QString 初療年月日;
    QString ConsentFrom;
    QString ConsentTo;
};
IllnessValues illnessValues(const QVariantMap &row);

// The tally month as the header fields show it: era name, era year and month
// without leading zeros.
struct TallyMonth
{
    QString era;
    QString year;
    QString month;
};
TallyMonth tallyMonthFields(const QDate &集計月度);

// The day of the first visit when 初療年月日 ("yyyy/MM/dd") lies in the month
// of `currentMonth`, compared as dates; nullopt otherwise.
std::optional<int> firstVisitDayInMonth(const QString &初療年月日, const QDate &currentMonth);
// "初療" CR LF "（d日）".
QString firstVisitCaption(int day);

// The patient-ID text of a load: trimmed; a number gets at least four digits.
QString normalizedPatientId(const QString &typed);

} // namespace kb::calendar
