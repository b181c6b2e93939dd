// One stored sheet priced in every place that prices it: printing from the
// stored rows (the print data), the sheet program (its load, then the print
// window's fee inputs from its windows), E_来院暦 (its load, then the amount
// check's inputs) and the tally (R_月計帳's row of the sheet). The programs
// write only some of the values a column can hold; older data and migrations
// hold others, and for those too all four must charge the same total,
// co-payment, claim and own share; what every print refuses of such a sheet
// (a code no choice of its box stands for) the tally refuses too, in the
// same words. The printed claim and front page, from the stored rows and from
// the sheet program alike, must say what is charged: the report flag, the
// welfare kind and numbers, the burden, the treatment flags and limb marks;
// and E_来院暦 must offer the marks the amount check charges.
#include "calendar/amountcheck.h"
#include "calendar/calendarwindow.h"
#include "calendar/sheetloader.h"
#include "fees/feecalc.h"
#include "platform/messageservice.h"
#include "printdata/claimdata.h"
#include "printdata/patientcalcstate.h"
#include "printdata/printdatacontext.h"
#include "printdata/recordfrontdata.h"
#include "printdata/sheetvaluecheck.h"
#include "sheet/pages/sheetwindows.h"
#include "sheet/print/screenbuilders.h"
#include "sheet/print/sheetonscreen.h"
#include "sheet/screen/meinfrm.h"
#include "sheet/screen/pageowner.h"
#include "sheet/screen/printhost.h"
#include "sheet/screen/savesheet.h"
#include "sheet/screen/tests/screenfixture.h"
#include "storedsheet/save/sheetparse.h"
#include "storedsheet/save/sheetsave.h"
#include "tally/tallyrun.h"
#include "testsupport/programenv.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>

namespace kb::sheet::test {
namespace {

// A day line of the back page (R_施術録（裏面）M) as a place wrote it: the
// day, the day's fees and the report fee charged on it.
using DayLines = QList<QStringList>;

// What a place charges, the claim's electric treatments and the day lines.
struct Figures
{
    Money total;
    Money coPayment;
    Money claim;    // the insurer's part
    Money ownShare; // what the patient pays after the welfare subsidy
    std::array<int, 3> electro{};
    DayLines days{};

    friend bool operator==(const Figures &, const Figures &) = default;
};

void PrintTo(const Figures &f, std::ostream *os)
{
    *os << "total " << f.total.toString().toStdString() << ", co-payment " << f.coPayment.toString().toStdString()
        << ", claim " << f.claim.toString().toStdString() << ", own share " << f.ownShare.toString().toStdString()
        << ", electro " << f.electro[0] << f.electro[1] << f.electro[2] << ", days";
    for (const QStringList &line : f.days)
        *os << " [" << line.join(QLatin1Char(' ')).toStdString() << "]";
}

Figures figuresOf(const FeeCalcState &s)
{
    return {s.施術総料金, s.一部負担額, s.施術総料金 - s.一部負担額, s.自己負担額,
            {s.電気針FLG, s.電気温灸器FLG, s.電気光線器具FLG}};
}

// A work table's row of the patient, by column name.
QVariantMap patientRow(Database &work, const QString &table, const QString &id)
{
    Statement st = work.prepare(QStringLiteral("SELECT * FROM [%1] WHERE 患者ID=?").arg(table));
    st.bind(1, id);
    QVariantMap row;
    if (st.step()) {
        for (int i = 0; i < st.columnCount(); ++i)
            row.insert(st.columnName(i), st.value(i));
    }
    return row;
}

// One stored day: day number, 施術, 施術B, 温罨, place and 同一算定.
struct Day
{
    int day;
    int 施術 = 1;
    int 施術B = 0;
    int 温罨 = 0;
    const char *place = "";
    int group = 0;
};

// The stored sheet of a case: a massage sheet of 3 regions, 1割, with home
// visits from 北の家 (2 km) and 南の家 (no distance) and the clinic 10 km
// away (no place may lie farther from the patient), the first visit in the
// month before and no report, then the case's own columns and days.
struct Stored
{
    QVariantMap sheet;
    QVariantMap illness;
    QList<Day> days;
    bool unnamedPlace = false; // a stored place without a name heads the places
    double northKm = 2.0;      // 北の家's 距離
    int northSpecial = 0;      // 北の家's 特別地域FLG
};

struct Case
{
    const char *name;
    Stored stored;
    bool calendarOwnShare = true; // E_来院暦 has no welfare kind: its own share is the co-payment
    QDate month = QDate(2024, 10, 1); // the month the programs work in
    // The same sheet with its distances stored as the tenths they are
    // charged as: printing from it charges what every place charges.
    std::optional<Stored> chargedAs = std::nullopt;
    // Typed in turn into 北の家's and the clinic's distance box of the
    // sheet program over what they show ("" clears); the sheet is saved
    // with F12 then, and the other places price what it saved.
    QStringList typedNorth = {};
    QStringList typedClinic = {};
    // A place lies beyond 施術所距離 or 最大距離: the sheet program names it
    // on load (a 距離 不正 box) and keeps it as stored.
    bool beyondLimits = false;
    // 最大距離 as the control row stores it; none: the demo's 16.
    std::optional<double> maxKm = std::nullopt;
    // The day whose line carries the report fee (0: no report, or a line
    // that names no day).
    int reportOn = 0;
    // The tally takes the sheets with a treatment day only.
    bool tallied = true;
    // A day's column holding a code no choice of its box stands for: nothing
    // charges it, every print path and the tally refuse it naming the column.
    const char *refusedDay = nullptr;
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

QVariantMap plainSheet()
{
    return {{QStringLiteral("施術種別"), 0},           {QStringLiteral("ﾏｯｻｰｼﾞ部位数"), 3},
            {QStringLiteral("ﾏｯｻｰｼﾞ部位数2"), 0},       {QStringLiteral("変形徒手肢数"), 0},
            {QStringLiteral("変形徒手（右上肢）"), 0}, {QStringLiteral("変形徒手（左上肢）"), 0},
            {QStringLiteral("変形徒手（右下肢）"), 0}, {QStringLiteral("変形徒手（左下肢）"), 0},
            {QStringLiteral("温罨法等"), 0},           {QStringLiteral("鍼灸施術内容ｺｰﾄﾞ"), 0},
            {QStringLiteral("鍼灸電療"), QStringLiteral("000")},
            {QStringLiteral("往療種別"), 1},           {QStringLiteral("施術所距離"), 10.0},
            {QStringLiteral("施術所特別地域FLG"), 0},  {QStringLiteral("負担割合"), 0},
            {QStringLiteral("まる福種別"), 0},         {QStringLiteral("（まる福）自己負担"), 0},
            {QStringLiteral("初検料FLG"), 0}};
}

QVariantMap plainIllness()
{
    return {{QStringLiteral("施術報告書FLG"), 0},      {QStringLiteral("初療年月日（年号）"), 5},
            {QStringLiteral("初療年月日（年）"), 6},   {QStringLiteral("初療年月日（月）"), 9},
            {QStringLiteral("初療年月日（日）"), 2},   {QStringLiteral("交付日（日）"), 0}};
}

QVariantMap with(QVariantMap row, const QVariantMap &more)
{
    for (auto it = more.cbegin(); it != more.cend(); ++it)
        row.insert(it.key(), it.value());
    return row;
}

const QList<Day> PlainDays = {{3}, {10, 1, 0, 0, "北の家"}, {17}};

Stored massage(const QVariantMap &sheet, const QList<Day> &days = PlainDays, const QVariantMap &illness = {})
{
    return {with(plainSheet(), sheet), with(plainIllness(), illness), days};
}

Stored acupuncture(const QVariantMap &sheet, const QList<Day> &days = PlainDays)
{
    return massage(with({{QStringLiteral("施術種別"), 1}, {QStringLiteral("ﾏｯｻｰｼﾞ部位数"), 0},
                         {QStringLiteral("鍼灸施術内容ｺｰﾄﾞ"), 3}},
                        sheet),
                   days);
}

const QString 負担 = QStringLiteral("負担割合");

Stored withUnnamedPlace(Stored s)
{
    s.unnamedPlace = true;
    return s;
}

Stored withNorth(Stored s, double km, int special)
{
    s.northKm = km;
    s.northSpecial = special;
    return s;
}

// The clinic's distance as stored: a number, or a text such as a hand-edited
// or migrated column may hold.
Stored withClinic(Stored s, const QVariant &km)
{
    s.sheet.insert(QStringLiteral("施術所距離"), km);
    return s;
}

// A report issued on the stored day `issued`, charged on the line of day `line`.
Case reportOn(const char *name, const QVariant &issued, int line)
{
    Case c{name, massage({}, PlainDays,
                         {{QStringLiteral("施術報告書FLG"), 1}, {QStringLiteral("交付日（日）"), issued}})};
    c.reportOn = line;
    return c;
}

Case refusedDay(const char *name, Stored stored, const char *column)
{
    Case c{name, std::move(stored)};
    c.refusedDay = column;
    return c;
}

// A report issued on the stored day `issued`, not a day of the month, on a
// sheet without a treatment day: its line names no day (read as day 0).
Case reportWithoutATreatmentDay(const char *name, const QVariant &issued)
{
    Case c = reportOn(name, issued, 0);
    c.stored.days.clear();
    c.tallied = false;
    return c;
}

// A distance case: the sheet as stored, and as stored with its tenths.
Case distances(const char *name, const Stored &stored, const Stored &tenths)
{
    Case c{name, stored};
    c.chargedAs = tenths;
    return c;
}

Case typedOver(const char *name, const Stored &stored, const Stored &tenths, const QStringList &north,
               const QStringList &clinic = {})
{
    Case c = distances(name, stored, tenths);
    c.typedNorth = north;
    c.typedClinic = clinic;
    return c;
}

// A stored place beyond a limit, which the sheet program keeps and charges as stored.
Case beyondLimits(const char *name, const Stored &stored)
{
    Case c{name, stored};
    c.beyondLimits = true;
    return c;
}

// The clinic beyond 最大距離 but inside a fee band: the sheet program shows
// it as stored, names it on load and charges it as every other place does.
Case clinicBeyondMax(const char *name, const Stored &stored, double maxKm)
{
    Case c = beyondLimits(name, stored);
    c.maxKm = maxKm;
    return c;
}

const QList<Day> NorthDays = {{3, 1, 0, 0, "北の家"}, {4, 1, 0, 0, "北の家"}};

// Visits from 北の家 at km, the clinic 6 km away.
Stored north(double km)
{
    return withClinic(withNorth(massage({}, NorthDays), km, 0), 6.0);
}
const QList<Day> ClinicDays = {{3, 1, 0, 0, "施術所"}, {4, 1, 0, 0, "施術所"}};
const QList<Day> ClinicAndNorthDays = {{3, 1, 0, 0, "施術所"}, {4, 1, 0, 0, "北の家"}, {5, 1, 0, 0, "北の家"}};

QVariantMap welfareNumbers(const QVariant &kind)
{
    return {{QStringLiteral("まる福種別"), kind},
            {QStringLiteral("（まる福）自己負担"), 1},
            {QStringLiteral("（まる福）福祉番号"), QStringLiteral("81390099")},
            {QStringLiteral("（まる福）受給者番号"), QStringLiteral("1234567")}};
}

QVariantMap limbs(int count, std::array<int, 4> ticked)
{
    return {{QStringLiteral("変形徒手肢数"), count},
            {QStringLiteral("変形徒手（右上肢）"), ticked[0]},
            {QStringLiteral("変形徒手（左上肢）"), ticked[1]},
            {QStringLiteral("変形徒手（右下肢）"), ticked[2]},
            {QStringLiteral("変形徒手（左下肢）"), ticked[3]}};
}

const Case Cases[] = {
    {"the plain sheet", massage({})},
    {"施術 2 without a second set of regions", massage({}, {{3, 2}, {4, 2}, {10, 1}})},
    {"施術 2 with a second set", massage({{QStringLiteral("ﾏｯｻｰｼﾞ部位数2"), 2}}, {{3, 2}, {4, 2}, {10, 1}})},
    refusedDay("同一算定 5 at a place with a distance", massage({}, {{3, 1, 0, 0, "北の家", 5}, {4, 1, 0, 0, "北の家", 2}}), "同一算定"),
    {"訪問 groups at a place without a distance", massage({}, {{3, 1, 0, 0, "南の家", 1}, {4, 1, 0, 0, "南の家", 2}})},
    {"a place on a sheet without home visits", massage({{QStringLiteral("往療種別"), 0}}, {{3, 1, 0, 0, "北の家"}})},
    {"a place that is not among the places", massage({}, {{3, 1, 0, 0, "どこか"}, {4}})},
    refusedDay("施術B 2 and 温罨 2",
               massage({{QStringLiteral("変形徒手肢数"), 1}, {QStringLiteral("変形徒手（右上肢）"), 1}, {QStringLiteral("温罨法等"), 1}},
                       {{3, 1, 2, 2}, {4, 1, 1, 1}, {5, 0, 2, 0}}),
               "施術B"),
    {"温罨 without a treatment", massage({{QStringLiteral("温罨法等"), 1}}, {{3, 0, 0, 1}, {4, 1, 0, 1}})},
    {"a limb count the limbs do not give", massage({{QStringLiteral("変形徒手肢数"), 3}, {QStringLiteral("変形徒手（右上肢）"), 1},
                                                    {QStringLiteral("変形徒手（左下肢）"), 2}},
                                                   {{3, 1, 1}, {4, 1, 1}})},
    {"温罨法等 3", massage({{QStringLiteral("温罨法等"), 3}}, {{3, 1, 0, 1}})},
    {"初検料FLG 2 on the first visit", massage({{QStringLiteral("初検料FLG"), 2}}, PlainDays,
                                              {{QStringLiteral("初療年月日（月）"), 10}, {QStringLiteral("初療年月日（日）"), 3}})},
    {"初検料FLG 1 on the first visit", massage({{QStringLiteral("初検料FLG"), 1}}, PlainDays,
                                              {{QStringLiteral("初療年月日（月）"), 10}, {QStringLiteral("初療年月日（日）"), 3}})},
    {"施術報告書FLG 2", massage({}, PlainDays, {{QStringLiteral("施術報告書FLG"), 2}, {QStringLiteral("交付日（日）"), 10}})},
    reportOn("施術報告書FLG 1", 10, 10),
    {"負担割合 Null", massage({{負担, QVariant()}})},
    {"負担割合 empty", massage({{負担, QString()}})},
    {"負担割合 7", massage({{負担, 7}})},
    {"負担割合 2 (三割)", massage({{負担, 2}})},
    {"まる福種別 beyond the list", massage({{QStringLiteral("まる福種別"), 6}, {QStringLiteral("（まる福）自己負担"), 1}}), false},
    {"まる福 with 自己負担 3", massage({{QStringLiteral("まる福種別"), 2}, {QStringLiteral("（まる福）自己負担"), 3}}), false},
    {"鍼灸電療 \"1\"", acupuncture({{QStringLiteral("鍼灸電療"), QStringLiteral("1")}}, {{3, 1, 1, 1}, {4, 0, 1, 1}})},
    {"鍼灸電療 \"020\"", acupuncture({{QStringLiteral("鍼灸電療"), QStringLiteral("020")}}, {{3, 1, 1, 1}})},
    {"acupuncture 施術 2 and needle-only days", acupuncture({}, {{3, 2}, {4, 1, 1}, {5, 0, 1}})},
    refusedDay("施術 3", massage({}, {{3, 3}, {4, 3, 0, 0, "北の家"}, {10, 1}}), "施術"),
    refusedDay("施術 3 with a second set", massage({{QStringLiteral("ﾏｯｻｰｼﾞ部位数2"), 2}}, {{3, 3}, {4, 1}}), "施術"),
    {"負担割合 'abc' on a 労災 sheet", massage({{負担, QStringLiteral("abc")}, {QStringLiteral("保険種別ｺｰﾄﾞ"), 8}})},
    {"負担割合 Null on a 労災 sheet", massage({{負担, QVariant()}, {QStringLiteral("保険種別ｺｰﾄﾞ"), 8}})},
    {"まる福種別 6 with welfare numbers", massage(welfareNumbers(6)), false},
    {"まる福種別 -1 with welfare numbers", massage(welfareNumbers(-1)), false},
    {"まる福種別 2 with welfare numbers", massage(welfareNumbers(2)), false},
    {"施術報告書FLG 3", massage({}, PlainDays, {{QStringLiteral("施術報告書FLG"), 3}, {QStringLiteral("交付日（日）"), 10}})},
    {"limb count 2 without a limb ticked", massage(limbs(2, {0, 0, 0, 0}), {{3, 1, 1}, {4, 1, 1}, {5}})},
    {"limb count 0 with two limbs ticked", massage(limbs(0, {1, 0, 0, 1}), {{3, 1, 1}, {4, 1, 1}, {5}})},
    {"鍼灸施術内容ｺｰﾄﾞ 0 with 鍼灸電療 \"100\"",
     acupuncture({{QStringLiteral("鍼灸施術内容ｺｰﾄﾞ"), 0}, {QStringLiteral("鍼灸電療"), QStringLiteral("100")}},
                 {{3, 1, 1, 1}, {4, 1, 0, 1}})},
    {"day 31 stored in a month of 30 days", massage({}, {{3}, {30, 1, 0, 0, "北の家"}, {31, 1, 0, 0, "北の家"}}), true,
     QDate(2024, 9, 1)},
    {"a place without a name before the named ones",
     withUnnamedPlace(massage({}, {{3, 1, 0, 0, "北の家", 1}, {4, 1, 0, 0, "南の家"}, {5}}))},
    // A distance is charged as its tenth (bands 0.1-4.0 and 4.1-16.0): a
    // stored 4.05 as 4.1, in the band from 4.1, and 0.04 as no distance.
    distances("a place 4.05 km away", withNorth(massage({}, NorthDays), 4.05, 0), withNorth(massage({}, NorthDays), 4.1, 0)),
    distances("a place 4.15 km away", withNorth(massage({}, {{3, 1, 0, 0, "北の家"}, {4}}), 4.15, 0),
              withNorth(massage({}, {{3, 1, 0, 0, "北の家"}, {4}}), 4.2, 0)),
    distances("a place 4.049 km away", withNorth(massage({}, NorthDays), 4.049, 0), withNorth(massage({}, NorthDays), 4.0, 0)),
    distances("a place 16.04 km away, 最大距離 16", withClinic(withNorth(massage({}, NorthDays), 16.04, 0), 16.04),
              withClinic(withNorth(massage({}, NorthDays), 16.0, 0), 16.0)),
    distances("a place 0.05 km away", withNorth(massage({}, NorthDays), 0.05, 0), withNorth(massage({}, NorthDays), 0.1, 0)),
    distances("a place 0.04 km away in a visit group", withNorth(massage({}, {{3, 1, 0, 0, "北の家", 1}, {4}}), 0.04, 0),
              withNorth(massage({}, {{3, 1, 0, 0, "北の家", 1}, {4}}), 0.0, 0)),
    // The sheet program charges and saves what its boxes show, typed over or not.
    typedOver("4.1 typed over a place stored 4.05", north(4.05), north(4.1), {QStringLiteral("4.1")}),
    typedOver("4.12 typed over a place stored 4.05", north(4.05), north(4.1), {QStringLiteral("4.12")}),
    typedOver("a place cleared, then 4.1 typed", north(4.05), north(4.1), {QString(), QStringLiteral("4.1")}),
    typedOver("4.2, then 4.1 typed over a place", north(4.05), north(4.1), {QStringLiteral("4.2"), QStringLiteral("4.1")}),
    typedOver("4.05 typed over a place stored 2", north(2.0), north(4.1), {QStringLiteral("4.05")}),
    // The clinic at two decimals, with days at the clinic.
    distances("施術所距離 4.05 with days at the clinic", withClinic(massage({}, ClinicDays), 4.05),
              withClinic(massage({}, ClinicDays), 4.1)),
    distances("施術所距離 4.05 and 施術所特別地域FLG 1 with days at the clinic",
              withClinic(massage({{QStringLiteral("施術所特別地域FLG"), 1}}, ClinicDays), 4.05),
              withClinic(massage({{QStringLiteral("施術所特別地域FLG"), 1}}, ClinicDays), 4.1)),
    distances("施術所距離 0.05 with days at the clinic", withClinic(withNorth(massage({}, ClinicDays), 0, 0), 0.05),
              withClinic(withNorth(massage({}, ClinicDays), 0, 0), 0.1)),
    distances("施術所距離 6.05 beside a place 6.1, days at both",
              withClinic(withNorth(massage({}, ClinicAndNorthDays), 6.1, 0), 6.05),
              withClinic(withNorth(massage({}, ClinicAndNorthDays), 6.1, 0), 6.1)),
    distances("施術所距離 4.05 beside a place 4.08, days at both",
              withClinic(withNorth(massage({}, ClinicAndNorthDays), 4.08, 0), 4.05),
              withClinic(withNorth(massage({}, ClinicAndNorthDays), 4.1, 0), 4.1)),
    typedOver("6.1 typed over a place beside 施術所距離 6.05, days at both",
              withClinic(withNorth(massage({}, ClinicAndNorthDays), 2.0, 0), 6.05),
              withClinic(withNorth(massage({}, ClinicAndNorthDays), 6.1, 0), 6.1), {QStringLiteral("6.1")}),
    typedOver("3.9 typed over 施術所距離 4.05, days at the clinic", withClinic(massage({}, ClinicDays), 4.05),
              withClinic(massage({}, ClinicDays), 3.9), {}, {QStringLiteral("3.9")}),
    // A place beyond its clinic or 最大距離 (16) is charged as stored by every program.
    beyondLimits("a place 6.2 beside 施術所距離 6.05", withClinic(withNorth(massage({}, NorthDays), 6.2, 0), 6.05)),
    beyondLimits("a place 7.0 beside 施術所距離 6.0", withClinic(withNorth(massage({}, NorthDays), 7.0, 0), 6.0)),
    beyondLimits("施術所距離 0 beside a place 2 km away", withClinic(massage({}, NorthDays), 0)),
    beyondLimits("施術所距離 20, above 最大距離, beside a place 5 km away",
                 withClinic(withNorth(massage({}, NorthDays), 5.0, 0), 20)),
    beyondLimits("a place 16.1 km away, beyond 最大距離", withClinic(withNorth(massage({}, NorthDays), 16.1, 0), 16)),
    // A text in the clinic's columns reads as the database reads it, in
    // every place: its leading number, and 施術所特別地域FLG '1x' as 1.
    distances("施術所距離 '4.05km' with days at the clinic", withClinic(massage({}, ClinicDays), QStringLiteral("4.05km")),
              withClinic(massage({}, ClinicDays), 4.1)),
    distances("施術所距離 '4.1.5' with days at the clinic", withClinic(massage({}, ClinicDays), QStringLiteral("4.1.5")),
              withClinic(massage({}, ClinicDays), 4.1)),
    distances("施術所距離 '5,5' with days at the clinic", withClinic(massage({}, ClinicDays), QStringLiteral("5,5")),
              withClinic(massage({}, ClinicDays), 5.0)),
    distances("施術所距離 ' 6.1 ' beside a place, days at both",
              withClinic(withNorth(massage({}, ClinicAndNorthDays), 2.0, 0), QStringLiteral(" 6.1 ")),
              withClinic(withNorth(massage({}, ClinicAndNorthDays), 2.0, 0), 6.1)),
    distances("施術所特別地域FLG '1x' with days at the clinic",
              massage({{QStringLiteral("施術所特別地域FLG"), QStringLiteral("1x")}}, ClinicDays),
              massage({{QStringLiteral("施術所特別地域FLG"), 1}}, ClinicDays)),
    // A report is charged on its day, treated or not (the 10th, a treatment
    // day, above); one without a day of the month is charged all the same,
    // on the first treatment day's line (the 3rd), never on a day the patient
    // was not seen.
    reportOn("施術報告書FLG 1 with 交付日 5, a day without treatment", 5, 5),
    reportOn("施術報告書FLG 1 with 交付日 Null", QVariant(), 3),
    reportOn("施術報告書FLG 1 with 交付日 0", 0, 3),
    reportOn("施術報告書FLG 1 with 交付日 40", 40, 3),
    reportOn("施術報告書FLG 1 with 交付日 -3", -3, 3),
    // Without a treatment day either, it stands on a line that names no day.
    reportWithoutATreatmentDay("施術報告書FLG 1 with 交付日 Null, no treatment day", QVariant()),
    reportWithoutATreatmentDay("施術報告書FLG 1 with 交付日 0, no treatment day", 0),
    reportWithoutATreatmentDay("施術報告書FLG 1 with 交付日 40, no treatment day", 40),
    reportWithoutATreatmentDay("施術報告書FLG 1 with 交付日 -3, no treatment day", -3),
    clinicBeyondMax("施術所距離 11 above 最大距離 10, days at the clinic", withClinic(massage({}, ClinicDays), 11), 10),
    clinicBeyondMax("施術所距離 11 above 最大距離 10, days at the clinic and a place",
                    withClinic(massage({}, ClinicAndNorthDays), 11), 10),
    clinicBeyondMax("施術所距離 15.5 above 最大距離 15.49", withClinic(massage({}, ClinicDays), 15.5), 15.49),
    clinicBeyondMax("施術所距離 16.0 above 最大距離 15.49", withClinic(massage({}, ClinicDays), 16.0), 15.49),
    clinicBeyondMax("施術所距離 16.05 above 最大距離 15.49", withClinic(massage({}, ClinicDays), 16.05), 15.49),
    {"特別地域FLG 2 at a place", withNorth(massage({}, {{3, 1, 0, 0, "北の家"}, {4, 1, 0, 0, "北の家"}}), 2.0, 2)},
    {"特別地域FLG 1 at a place", withNorth(massage({}, {{3, 1, 0, 0, "北の家"}, {4}}), 2.0, 1)},
    {"施術所特別地域FLG 2", massage({{QStringLiteral("施術所特別地域FLG"), 2}})},
    // 昭和 ended on 1/7: the stored rows read 昭和64/1/8 as 1989/01/08.
    {"a first visit on 昭和64/1/8", massage({}, PlainDays,
                                           {{QStringLiteral("初療年月日（年号）"), 3}, {QStringLiteral("初療年月日（年）"), 64},
                                            {QStringLiteral("初療年月日（月）"), 1}, {QStringLiteral("初療年月日（日）"), 8}})},
    {"a first visit under 昭和, which the era lists do not offer",
     massage({}, PlainDays,
             {{QStringLiteral("初療年月日（年号）"), 3}, {QStringLiteral("初療年月日（年）"), 60},
              {QStringLiteral("初療年月日（月）"), 4}, {QStringLiteral("初療年月日（日）"), 1}})},
};

class FeeAgreementTest : public ::testing::TestWithParam<Case>
{
protected:
    void SetUp() override
    {
        if (const std::optional<double> max = GetParam().maxKm)
            env.exec(QStringLiteral("UPDATE [M_管理] SET [最大距離]=?"), {*max});
        ASSERT_TRUE(env.start());
        id = env.month.scalar(QStringLiteral("SELECT MIN(患者ID) FROM [E_受療者票] WHERE 往療種別=1"))
                 .value_or(QVariant())
                 .toString();
        ASSERT_FALSE(id.isEmpty());
        store(GetParam().stored);
    }

    void store(const Stored &s)
    {
        update(QStringLiteral("E_受療者票"), s.sheet);
        update(QStringLiteral("E_受療者票（傷病等）"), s.illness);
        env.exec(QStringLiteral("DELETE FROM [E_往療] WHERE 患者ID=?"), {id});
        const int firstRow = s.unnamedPlace ? 2 : 1;
        if (s.unnamedPlace)
            env.insertPlace(id, 1, QString(), 5.0, 1);
        env.insertPlace(id, firstRow, QStringLiteral("北の家"), s.northKm, s.northSpecial);
        env.insertPlace(id, firstRow + 1, QStringLiteral("南の家"), 0);
        QVariantMap first, second;
        for (int n = 1; n <= 31; ++n) {
            const QString d = QString::number(n);
            for (const char *c : {"施術", "施術B", "温罨"})
                first.insert(QString::fromUtf8(c) + d, 0);
            first.insert(QStringLiteral("前患家名") + d, QString());
            second.insert(QStringLiteral("往療順") + d, 0);
            second.insert(QStringLiteral("同一算定") + d, 0);
        }
        for (const Day &day : s.days) {
            const QString d = QString::number(day.day);
            first.insert(QStringLiteral("施術") + d, day.施術);
            first.insert(QStringLiteral("施術B") + d, day.施術B);
            first.insert(QStringLiteral("温罨") + d, day.温罨);
            first.insert(QStringLiteral("前患家名") + d, QString::fromUtf8(day.place));
            second.insert(QStringLiteral("同一算定") + d, day.group);
        }
        update(QStringLiteral("E_受療者票（施術）"), first);
        update(QStringLiteral("E_受療者票（往療順）"), second);
    }

    void update(const QString &table, const QVariantMap &columns)
    {
        QStringList sets;
        for (auto it = columns.cbegin(); it != columns.cend(); ++it)
            sets << QStringLiteral("[%1]=?").arg(it.key());
        QVariantList values = columns.values();
        values << id;
        env.exec(QStringLiteral("UPDATE [%1] SET %2 WHERE 患者ID=?").arg(table, sets.join(QLatin1Char(','))), values);
    }

    // The patient's day lines of a work database, emptied before a place prices.
    void clearDayLines(Database &work)
    {
        work.exec(QStringLiteral("DELETE FROM [R_施術録（裏面）M] WHERE 患者ID=?"), id);
    }
    DayLines dayLines(Database &work)
    {
        Statement st = work.prepare(QStringLiteral(
            "SELECT 日, 合計金額, 施術報告書交付料 FROM [R_施術録（裏面）M] WHERE 患者ID=? ORDER BY 行"));
        st.bind(1, id);
        DayLines lines;
        while (st.step())
            lines.append({st.text(0), st.money(1).toString(), st.money(2).toString()});
        return lines;
    }
    Figures withDays(Figures f, Database &work)
    {
        f.days = dayLines(work);
        return f;
    }

    // Printing from the stored rows, as the batch and the documents of one patient do.
    Figures fromStoredRows()
    {
        PrintDataContext ctx = sheetPrintContext(env.window());
        clearDayLines(env.window().workDb());
        runPrintBuild(ctx, [this](PrintBuild &b) { PatientCalcStateLoader(b).load(id); });
        return withDays(figuresOf(ctx.FeeState), env.window().workDb());
    }

    // The sheet program: the sheet loaded into its windows, the case's
    // distances typed, and priced as its print window does.
    Figures fromSheetProgram()
    {
        env.chooseMode(2);
        env.enterId(id);
        MeinFrm &w = env.window();
        typeOver(env.edit(QStringLiteral("距離_施術所")), GetParam().typedClinic);
        typeOver(env.edit(QStringLiteral("距離_0")), GetParam().typedNorth);
        // The print command writes the visible place rows back first.
        w.SaveVisitRows();
        PageOwner &p = w.pages();
        const SheetOnScreen sheet =
            readSheetOnScreen(SheetWindows{&w, p.technique(), p.sick(), p.insurance()}, w.workDb());
        EXPECT_EQ(sheet.main.患者ID.trimmed, id);
        PrintDataContext ctx = sheetPrintContext(w);
        clearDayLines(w.workDb());
        runPrintBuild(ctx, [&sheet](PrintBuild &b) { BuildBackPageInputs(b, sheet); });
        return withDays(figuresOf(ctx.FeeState), w.workDb());
    }

    // No box but the 距離 不正 ones of a case beyond a limit, and those only then.
    void expectNoBoxBeyondTheCase()
    {
        QStringList others;
        bool named = false;
        for (const MessageRequest &r : MessageService::shown()) {
            if (GetParam().beyondLimits && r.title == QStringLiteral("距離 不正"))
                named = true;
            else
                others << r.text;
        }
        EXPECT_EQ(others, QStringList());
        EXPECT_EQ(named, GetParam().beyondLimits);
        MessageService::clearShown();
    }

    void typeOver(QLineEdit *box, const QStringList &texts)
    {
        if (texts.isEmpty())
            return;
        box->setFocus();
        for (const QString &text : texts) {
            box->selectAll();
            QTest::keyClick(box, Qt::Key_Backspace);
            QTest::keyClicks(box, text);
        }
        env.edit(QStringLiteral("往療ID_1"))->setFocus();
    }

    // The sheet on screen saved as the save command stores it (its place
    // rows written back first); the cases' sheets need not pass its checks.
    void saveSheet()
    {
        MeinFrm &w = env.window();
        w.SaveVisitRows();
        SheetSnapshot sheet = readSheetSnapshot(w);
        sheet.technique.集計月度 = w.loadedSheet().technique.集計月度;
        EXPECT_EQ(saveSheetRows(env.month, parseSheet(sheet)).result, 0);
        env.key(QStringLiteral("患者名"), Qt::Key_Escape);
    }

    // E_来院暦: the month loaded into its window and priced as its amount check does.
    Figures fromCalendar()
    {
        calendar::CalendarWindow *w = kb::test::startWindow(calendars);
        if (!w)
            return {};
        auto *edit = w->findChild<QLineEdit *>(QStringLiteral("患者ID"));
        edit->setText(id);
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_TRUE(w->isLoaded());
        const calendar::AmountCheckInput in = w->amountCheckInput();
        FeeCalcState state;
        calendar::prepareFeeState(state, in, calendar::feeSetOf(w->monthDb(), in.sheet.insuranceCode));
        clearDayLines(w->workDb());
        CalcMonthFees(state, w->monthDb(), w->workDb(), id, state.CurrentMonth);
        return withDays(figuresOf(state), w->workDb());
    }

    // The tally: the month tallied as R_月計帳 does (every sheet of the
    // institution), the patient's row of W_集計表 read back.
    Figures fromTally()
    {
        PrintDataContext ctx = sheetPrintContext(env.window());
        tally::TallySettings settings;
        settings.機関ID = env.month.scalar(QStringLiteral("SELECT 機関ID FROM [E_受療者票] WHERE 患者ID=?"), id)
                               .value_or(QVariant())
                               .toLongLong();
        settings.CurrentMonth = GetParam().month;
        settings.MonthRoundingMode = ctx.FeeState.MonthRoundingMode;
        Database work = env.install->openWork();
        work.execScript(QStringLiteral("DELETE FROM [W_集計表]"));
        tally::TallyRun run(settings, work);
        run.PrepareTally(env.month, 2, GetParam().month.toString(QStringLiteral("yyyyMM")));
        Statement st = work.prepare(
            QStringLiteral("SELECT 施術総料金, 一部負担額, 自己負担額 FROM [W_集計表] WHERE 患者ID=?"));
        st.bind(1, id);
        if (!st.step()) {
            if (GetParam().tallied)
                ADD_FAILURE() << "no tally row";
            return {};
        }
        return {st.money(0), st.money(1), st.money(0) - st.money(1), st.money(2), {}, dayLines(work)};
    }

    QVariantMap workRow(Database &work, const QString &table) { return patientRow(work, table, id); }

    // The printed claim and front page of the stored rows, with the fees they were built with.
    struct Printed
    {
        QVariantMap claim;
        QVariantMap front;
        FeeCalcState fees;
    };
    Printed printedFromStoredRows()
    {
        PrintDataContext ctx = sheetPrintContext(env.window());
        BuildClaimData(ctx, id);
        BuildRecordFrontData(ctx, id);
        Database &work = env.window().workDb();
        return {workRow(work, QStringLiteral("R_レセプト")), workRow(work, QStringLiteral("R_施術録（表面）")),
                ctx.FeeState};
    }
    // The sheet program's claim and front page of the sheet it loaded (fromSheetProgram first).
    Printed printedFromSheetProgram()
    {
        MeinFrm &w = env.window();
        PageOwner &p = w.pages();
        const SheetOnScreen sheet =
            readSheetOnScreen(SheetWindows{&w, p.technique(), p.sick(), p.insurance()}, w.workDb());
        PrintDataContext ctx = sheetPrintContext(w);
        const QString system = env.month
                                   .scalar(QStringLiteral("SELECT 保険制度 FROM [M_保険種別] WHERE 保険種別ｺｰﾄﾞ=?"),
                                           sheet.main.保険種別CD)
                                   .value_or(QVariant())
                                   .toString();
        runPrintBuild(ctx, [&](PrintBuild &b) {
            BuildBackPageInputs(b, sheet); // the fees, as the print window prices its claim
            BuildClaimRow(b, sheet, PrintWindowValues{system, false, false});
            BuildFrontPage(b, sheet, system);
        });
        return {workRow(w.workDb(), QStringLiteral("R_レセプト")), workRow(w.workDb(), QStringLiteral("R_施術録（表面）")),
                ctx.FeeState};
    }

    kb::test::ScreenEnv env{GetParam().month};
    std::vector<std::unique_ptr<calendar::CalendarWindow>> calendars;
    QString id;
};

TEST_P(FeeAgreementTest, EveryPlaceChargesTheSame)
{
    MessageService::clearShown();
    if (const char *column = GetParam().refusedDay) {
        // Refused alike by 個別印刷 and the batch (the sheet's print window
        // and both saves by their own tests) and by the tally.
        const QString named = QStringLiteral("[%1]を確認してください。").arg(QString::fromUtf8(column));
        for (const bool wholeMonth : {false, true}) {
            const std::optional<PrintMessage> refused = StoredSheetCheck(env.month, wholeMonth).refusal(id);
            ASSERT_TRUE(refused.has_value());
            EXPECT_TRUE(refused->text.contains(named)) << qPrintable(refused->text);
        }
        try {
            fromTally();
            ADD_FAILURE() << "the tally took the sheet";
        } catch (const tally::TallyError &e) {
            EXPECT_TRUE(e.message().contains(named)) << qPrintable(e.message());
        }
        return;
    }
    const bool typed = !GetParam().typedNorth.isEmpty() || !GetParam().typedClinic.isEmpty();
    Figures sheet;
    if (typed) {
        // What the sheet program charges is what it saves, and the others read.
        sheet = fromSheetProgram();
        EXPECT_TRUE(MessageService::shown().isEmpty()) << qPrintable(MessageService::lastShown().text);
        saveSheet();
        MessageService::clearShown();
    }
    const Figures stored = fromStoredRows();
    if (!typed) {
        sheet = fromSheetProgram();
        expectNoBoxBeyondTheCase();
    }
    Figures calendar = fromCalendar();
    // What every print refuses of the stored sheet, the tally refuses too,
    // named alike, rather than tally it as the choice its box shows.
    const std::optional<PrintMessage> printRefusal = StoredSheetCheck(env.month, false).refusal(id);
    std::optional<QString> tallyRefusal;
    Figures tally;
    try {
        tally = fromTally();
    } catch (const tally::TallyError &e) {
        tallyRefusal = e.message();
    }
    EXPECT_EQ(tallyRefusal.value_or(QString()), printRefusal ? printRefusal->text : QString());
    EXPECT_TRUE(MessageService::shown().isEmpty()) << qPrintable(MessageService::lastShown().text);
    if (const std::optional<Stored> &tenths = GetParam().chargedAs) {
        store(*tenths);
        EXPECT_EQ(fromStoredRows(), stored) << "charged otherwise than its tenths";
    }

    EXPECT_GT(stored.total, Money());
    // Every day line is a treatment day's, or the report's own day's.
    for (const QStringList &line : stored.days) {
        const int day = line[0].toInt();
        const bool treated = std::any_of(GetParam().stored.days.cbegin(), GetParam().stored.days.cend(),
                                         [day](const Day &d) { return d.day == day && d.施術 + d.施術B > 0; });
        EXPECT_TRUE(treated || day == GetParam().reportOn) << "a line for day " << day;
        EXPECT_EQ(Money::parse(line[2]).value_or(Money()) > Money(), day == GetParam().reportOn) << "the report on day " << day;
    }
    // An issued report stands on one line; one without a day on a line whose day is empty, not 0.
    const bool reported = GetParam().stored.illness.value(QStringLiteral("施術報告書FLG")).toInt() == 1;
    const auto reportLines = std::count_if(stored.days.cbegin(), stored.days.cend(), [](const QStringList &line) {
        return Money::parse(line[2]).value_or(Money()) > Money();
    });
    EXPECT_EQ(reportLines, reported ? 1 : 0);
    for (const QStringList &line : stored.days)
        EXPECT_NE(line[0], QStringLiteral("0"));
    EXPECT_EQ(sheet, stored);
    if (!GetParam().calendarOwnShare)
        calendar.ownShare = stored.ownShare;
    EXPECT_EQ(calendar, stored);
    if (GetParam().tallied && !printRefusal) {
        tally.electro = stored.electro; // the tally's row has no electric treatments of the sheet
        EXPECT_EQ(tally, stored);
    } else {
        EXPECT_EQ(tally, Figures()) << "a tally row";
    }
}

TEST_P(FeeAgreementTest, PrintedFlagsSayWhatIsCharged)
{
    MessageService::clearShown();
    const Printed stored = printedFromStoredRows();
    fromSheetProgram();
    const Printed sheet = printedFromSheetProgram();
    expectNoBoxBeyondTheCase();

    for (const Printed *p : {&stored, &sheet}) {
        const char *const where = p == &stored ? "stored rows" : "sheet program";
        const FeeCalcState &f = p->fees;
        const auto claim = [p](const char *column) { return p->claim.value(QString::fromUtf8(column)); };
        const auto front = [p](const char *column) { return p->front.value(QString::fromUtf8(column)).toInt(); };
        ASSERT_FALSE(p->claim.isEmpty()) << where;
        ASSERT_FALSE(p->front.isEmpty()) << where;
        EXPECT_EQ(claim("施術報告書交付FLG").toInt(), f.ReportFee > Money() ? 1 : 0) << where;
        EXPECT_EQ(claim("まる福種別").toInt(), f.まる福種別) << where;
        EXPECT_EQ(claim("負担割合").toInt(), f.BurdenTenths) << where;
        EXPECT_EQ(front("負担割数"), f.BurdenTenths) << where;
        EXPECT_EQ(front("まる福種別"), f.まる福種別) << where;
        if (f.まる福種別 == 0) {
            EXPECT_EQ(claim("（まる福）福祉番号").toString(), QString()) << where;
            EXPECT_EQ(p->front.value(QStringLiteral("（まる福）福祉番号")).toString(), QString()) << where;
        }
        EXPECT_EQ(front("変形徒手FLG"), f.変形徒手肢数 > 0 ? 1 : 0) << where;
        EXPECT_EQ(front("変形徒手（右上肢）") + front("変形徒手（左上肢）") + front("変形徒手（右下肢）")
                      + front("変形徒手（左下肢）"),
                  f.変形徒手肢数)
            << where;
        EXPECT_EQ(front("電気針FLG"), f.電気針FLG) << where;
        EXPECT_EQ(front("電気温灸器FLG"), f.電気温灸器FLG) << where;
        EXPECT_EQ(front("電気光線器具FLG"), f.電気光線器具FLG) << where;
    }
    // Both documents print the same codes of the one sheet.
    for (const char *column : {"施術報告書交付FLG", "まる福種別", "（まる福）福祉番号", "（まる福）受給者番号",
                               "負担割合", "本人家族区分", "初療年月日（表示）", "初療年月日（西暦）", "今月初療日"})
        EXPECT_EQ(stored.claim.value(QString::fromUtf8(column)).toString(),
                  sheet.claim.value(QString::fromUtf8(column)).toString())
            << column;
    for (const char *column : {"負担割数", "まる福種別", "（まる福）福祉番号", "鍼FLG", "灸FLG", "ﾏｯｻｰｼﾞFLG",
                               "温罨法等", "電気針FLG", "電気温灸器FLG", "電気光線器具FLG", "変形徒手FLG",
                               "変形徒手（右上肢）", "変形徒手（左上肢）", "変形徒手（右下肢）", "変形徒手（左下肢）"})
        EXPECT_EQ(stored.front.value(QString::fromUtf8(column)), sheet.front.value(QString::fromUtf8(column)))
            << column;
}

// E_来院暦 offers a mark exactly when the amount check can charge it.
TEST_P(FeeAgreementTest, TheCalendarOffersWhatItCharges)
{
    calendar::CalendarWindow *w = kb::test::startWindow(calendars);
    ASSERT_NE(w, nullptr);
    auto *edit = w->findChild<QLineEdit *>(QStringLiteral("患者ID"));
    edit->setText(id);
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_TRUE(w->isLoaded());
    const calendar::AmountCheckInput in = w->amountCheckInput();
    FeeCalcState state;
    calendar::prepareFeeState(state, in, calendar::feeSetOf(w->monthDb(), in.sheet.insuranceCode));
    const calendar::MarkCaptions marks = calendar::markCaptions(w->loadedSheet());
    if (in.sheet.massage()) {
        EXPECT_EQ(!marks.b.isEmpty(), state.変形徒手肢数 > 0);
        EXPECT_EQ(!marks.c.isEmpty(), state.温罨法等 != 0);
    } else {
        EXPECT_EQ(!marks.c.isEmpty(), state.電気針FLG + state.電気温灸器FLG + state.電気光線器具FLG > 0);
    }
}

INSTANTIATE_TEST_SUITE_P(StoredValues, FeeAgreementTest, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<Case> &info) { return "case" + std::to_string(info.index); });

} // namespace
} // namespace kb::sheet::test

namespace kb::sheet::test {
namespace {

// A stored body chart and the region counts it belongs to, and what the front
// page prints of its 後腰 and 前右腕2 boxes, or that every path refuses it.
struct ChartCase
{
    const char *name;
    int kind;          // 施術種別
    int regions2;      // ﾏｯｻｰｼﾞ部位数2
    QVariant 前右腕2;  // as stored
    int printed前右腕2; // on every path
    bool refused = false; // by every path, naming 前右腕2 and its code
};

void PrintTo(const ChartCase &c, std::ostream *os) { *os << c.name; }

const ChartCase ChartCases[] = {
    // Without a second region count the second chart holds nothing.
    {"a second-set tick without a second count", 0, 0, 1, 0},
    {"a second-set code 3 without a second count", 0, 0, 3, 0},
    {"a second-set tick with a second count", 0, 2, 1, 1},
    // With one, a code no choice stands for would print as the box shows it.
    {"a second-set code 3 with a second count", 0, 2, 3, 0, true},
    // An acupuncture sheet has no region counts: its count is never chosen.
    {"a second-set tick on an acupuncture sheet with a stored second count", 1, 2, 1, 0},
};

// The sheet's print window, 個別印刷 and the batch print the one stored body
// chart alike: the first set as stored, the second only where the sheet has
// a second region count, as the save stores it; a code of it no choice stands
// for is refused by all three only then (the print windows and the save by
// their own tests too).
class ChartAgreementTest : public ::testing::TestWithParam<ChartCase>
{
protected:
    QVariantMap chartRow(Database &work) { return patientRow(work, QStringLiteral("R_施術録（人体図）"), id); }

    kb::test::ScreenEnv env{QDate(2024, 10, 1)};
    QString id;
};

TEST_P(ChartAgreementTest, EveryPathPrintsTheSameChart)
{
    const ChartCase &c = GetParam();
    ASSERT_TRUE(env.start());
    id = env.month.scalar(QStringLiteral("SELECT MIN(患者ID) FROM [E_受療者票]")).value_or(QVariant()).toString();
    ASSERT_FALSE(id.isEmpty());
    // Marked for the batch, treated on the 3rd, regions counted 3 (and the case's second count).
    env.exec(QStringLiteral("UPDATE [E_受療者票] SET 施術種別=?, ﾏｯｻｰｼﾞ部位数=?, ﾏｯｻｰｼﾞ部位数2=?, 鍼灸施術内容ｺｰﾄﾞ=?, "
                            "一括出力FLG=1 WHERE 患者ID=?"),
             {c.kind, c.kind == 0 ? 3 : 0, c.regions2, c.kind == 0 ? 0 : 3, id});
    env.exec(QStringLiteral("UPDATE [E_受療者票（施術）] SET 施術3=1 WHERE 患者ID=?"), {id});
    QStringList zero;
    for (const QString &suffix : {QString(), QStringLiteral("2")}) {
        for (const QString &region : bodyRegionNames())
            zero << QStringLiteral("[%1%2]=0").arg(region, suffix);
    }
    env.exec(QStringLiteral("UPDATE [E_受療者票（人体図）] SET %1 WHERE 患者ID=?").arg(zero.join(u',')), {id});
    env.exec(QStringLiteral("UPDATE [E_受療者票（人体図）] SET 後腰=1, 前右腕2=? WHERE 患者ID=?"), {c.前右腕2, id});

    // 個別印刷 and the batch ask the stored sheet, the print window the sheet on screen.
    const auto refusedAlike = [&](const std::optional<PrintMessage> &refusal, const char *path) {
        SCOPED_TRACE(path);
        const QString text = refusal ? refusal->text : QString();
        EXPECT_EQ(refusal.has_value(), c.refused) << qPrintable(text);
        if (c.refused) {
            EXPECT_TRUE(text.contains(QStringLiteral("[前右腕2]を確認してください。"))) << qPrintable(text);
            EXPECT_TRUE(text.contains(QStringLiteral("「%1」").arg(c.前右腕2.toString()))) << qPrintable(text);
        }
    };
    refusedAlike(StoredSheetCheck(env.month, false).refusal(id), "個別印刷");
    refusedAlike(StoredSheetCheck(env.month, true).refusal(id), "the batch");

    QList<std::pair<const char *, QVariantMap>> printed;
    {
        PrintDataContext ctx = sheetPrintContext(env.window());
        BuildRecordFrontData(ctx, id);
        printed.append({"個別印刷", chartRow(env.window().workDb())});
        BuildRecordFrontData(ctx, QString());
        printed.append({"the batch", chartRow(env.window().workDb())});
    }
    env.chooseMode(2);
    env.enterId(id);
    MeinFrm &w = env.window();
    PageOwner &p = w.pages();
    const SheetOnScreen sheet = readSheetOnScreen(SheetWindows{&w, p.technique(), p.sick(), p.insurance()}, w.workDb());
    refusedAlike(chargedValueRefusal(sheet.main, sheet.visitRows), "the sheet's print window");
    if (c.refused)
        return;
    PrintDataContext ctx = sheetPrintContext(w);
    runPrintBuild(ctx, [&](PrintBuild &b) { BuildFrontPage(b, sheet, QString()); });
    printed.append({"the sheet's print window", chartRow(w.workDb())});

    for (const auto &[path, row] : printed) {
        SCOPED_TRACE(path);
        ASSERT_FALSE(row.isEmpty());
        EXPECT_EQ(row.value(QStringLiteral("後腰")).toInt(), 1);
        EXPECT_EQ(row.value(QStringLiteral("前右腕2")).toInt(), c.printed前右腕2);
        EXPECT_EQ(row, printed.first().second);
    }
}

INSTANTIATE_TEST_SUITE_P(StoredCharts, ChartAgreementTest, ::testing::ValuesIn(ChartCases),
                         [](const ::testing::TestParamInfo<ChartCase> &info) { return "case" + std::to_string(info.index); });

} // namespace
} // namespace kb::sheet::test
