#pragma once

#include "platform/database.h"
#include "tally/tallysettings.h"
#include "testsupport/testsupport.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

#include <map>
#include <utility>

namespace kb::tally::test {

// One treatment day of a sheet built by hand.
struct Day
{
    int 施術 = 1;
    int 施術B = 0;
    int 温罨 = 0;
    QString place = QStringLiteral("－"); // 前患家名
    int group = 0;                        // 同一算定
    int order = 0;                        // 往療順
};

struct Place
{
    QString name;
    double km = 0;
    int special = 0;
};

// A patient sheet as the sheet program saves it; the defaults are a massage
// sheet of institution 1, 3割, national health insurance, claimed in `claimMonth`.
struct Sheet
{
    QString id;
    QString name = QStringLiteral("岬野　太郎");
    QString relation = QStringLiteral("本人");
    int kind = 2;       // 保険種別ｺｰﾄﾞ: 1 late-elderly, 2 NHI, 3 retirees, 5 協会, 8 労災 ...
    int treatment = 0;  // 施術種別
    int burden = 2;     // 負担割合 code
    int welfare = 0;    // まる福種別
    int selfPayKind = 0;
    int selfPayAmount = 0;
    int regions = 2;    // ﾏｯｻｰｼﾞ部位数
    int regions2 = 0;
    int limbs = 0;      // 変形徒手肢数, and that many of the limbs ticked
    int artCode = 1;    // 鍼灸施術内容ｺｰﾄﾞ
    int hotCompress = 0; // 温罨法等
    int visits = 0;     // 往療種別
    double clinicKm = 0;
    QDate claimMonth;   // 集計月度
    int institution = 1;
    int returned = 0;
    int notHeadSelf = 0;
    int noFirstVisitFee = 0;
    int outcome = 0;    // 転帰
    int claimCount = 1; // レセプト回数
    QString insurer = QStringLiteral("390013");
    QString insurerName = QStringLiteral("岬野市");
    int firstEra = 5, firstYear = 0, firstMonth = 0, firstDay = 0; // 初療年月日
    int report = 0;     // 施術報告書FLG
    int reportDay = 0;  // 交付日（日）
    std::map<int, Day> days;
    QList<Place> places;
    // Columns to store as Null (the fault cases).
    QStringList nullColumns;
};

// Writes the sheet's rows into the seven sheet tables of a month database.
void addSheet(Database &month, const Sheet &sheet);

// Adds an institution (M_機関) to a month database.
void addInstitution(Database &month, int id, const QString &practitioner);

// An installation whose current month is October 2024 with the months before
// it as given, each with institutions 1 and 2, the install paths set for the
// program-wide readers, and the tally settings start-up would read.
struct TallyInstall
{
    explicit TallyInstall(const QList<QDate> &earlierMonths = {});

    // The settings of institution 1 in the current month (lists from its database).
    TallySettings settings() const;

    kb::test::TestInstall install;
    QDate current = QDate(2024, 10, 1);
};

// A practice's year for the benchmarks: an installation whose current month
// is `lastMonth`, with the eleven months before it as copies of the first
// month (as the roll-over makes them, sharing their salt), each filled with
// the same `patients` sheets claimed in `lastMonth`: every second one
// acupuncture, home visits from three places in several visit groups with
// further practitioners, treated on most days.
struct PracticeYear
{
    PracticeYear(int patients, const QDate &lastMonth);

    // Patient n of the year.
    static Sheet patient(int n, const QDate &claimMonth);

    kb::test::TestInstall install;
    TallySettings settings; // institution 1 in the last month; 年月 is the last month alone
    QStringList months;     // oldest first, as the annual tally visits them
};

// Copies every template of the tally program into the installation's Reports.
// False when one could not be copied.
bool copyTallyTemplates(const kb::test::TestInstall &install);

// Reads every W_集計表 row, by column name, in stored order.
QList<QVariantMap> tallyRows(Database &work);
// Reads every row of a work table, by column name, in the given order.
QList<QVariantMap> tableRows(Database &work, const QString &table, const QString &order = QStringLiteral("rowid"));

// The work tables the last tally run filled, kept for the test where
// PrintWorkTables::keepCopiesIn was given a folder.
Database printedWork();

// Adds a W_集計表 row with only the named columns set.
void addTallyRow(Database &work, const QVariantMap &values);

} // namespace kb::tally::test
