/*
 * Turns the institution's database row into the program-wide values that printing and fee
 * calculation read, and derives a month number and the starting list of visit places from them.
 * The row has to be taken first, since the other functions read the month and address it sets.
 */
#include "sheet/screen/programvalues.h"

#include "common/monthdb.h"
#include "storedsheet/visitplacerules.h"

#include <QDate>

namespace kb::sheet {

namespace {

// A missing column yields an invalid QVariant, which counts as null, so it gives an empty string
// just as a null value does.
QString textOf(const QVariantMap &row, const char *column)
{
    const QVariant v = row.value(QString::fromUtf8(column));
    return v.isNull() ? QString() : v.toString();
}

int shortOf(const QVariantMap &row, const char *column)
{
    return shortIntegerOf(row.value(QString::fromUtf8(column)));
}

} // namespace

void takeInstitutionRow(const QVariantMap &row)
{
    InstitutionRecord &r = CurrentInstitution;
    // Cleared first so that no field of an earlier institution survives.
    r = InstitutionRecord{};
    r.機関ｺｰﾄﾞ = textOf(row, "機関ｺｰﾄﾞ");
    r.登録記号番号 = textOf(row, "登録記号番号");
    r.免許番号（鍼） = textOf(row, "免許番号（鍼）");
    r.免許番号（灸） = textOf(row, "免許番号（灸）");
    r.免許番号（ﾏｯｻｰｼﾞ） = textOf(row, "免許番号（ﾏｯｻｰｼﾞ）");
    r.会社名1 = textOf(row, "会社名1");
    r.会社名2 = textOf(row, "会社名2");
    r.郵便番号 = textOf(row, "郵便番号");
    r.所在地 = textOf(row, "所在地");
    r.電話番号 = textOf(row, "電話番号");
    r.施術所名 = textOf(row, "施術所名");
    r.施術者名 = textOf(row, "施術者名");
    r.最大距離 = controlWholeKm(row.value(QStringLiteral("最大距離")));
    r.保健所登録区分 = shortOf(row, "保健所登録区分");
    r.年号ｺｰﾄﾞ = shortOf(row, "年号ｺｰﾄﾞ");

    CurrentInstitutionId = textOf(row, "機関ID");
    // When the value does not convert to a date, the first ten characters of its text are tried:
    // "2024-05-01 x" is cut to "2024-05-01" and kept as "2024/05/01". If that fails too, the month
    // becomes empty.
    const QDate month = row.value(QStringLiteral("月度")).toDate().isValid()
                            ? row.value(QStringLiteral("月度")).toDate()
                            : QDate::fromString(textOf(row, "月度").left(10), QStringLiteral("yyyy-MM-dd"));
    CurrentMonth = month.isValid() ? month.toString(QStringLiteral("yyyy/MM/dd")) : QString();

    PractitionerNames[0] = r.施術者名;
    HasVisitPractitioners = 0;
    // Names keep their column number as index, with 施術者名 at 0, so empty ones leave gaps. One
    // non-empty name among the eight sets the flag.
    for (int i = 1; i <= 8; ++i) {
        PractitionerNames[size_t(i)] = textOf(row, QStringLiteral("往療施術者名%1").arg(i).toUtf8().constData());
        if (HasVisitPractitioners == 0 && !PractitionerNames[size_t(i)].isEmpty())
            HasVisitPractitioners = 1;
    }

    FeeCalc.往療基準距離 = controlWholeKm(row.value(QStringLiteral("往療基準距離")));
    const QVariant fee = row.value(QStringLiteral("施術報告書交付料"));
    // A null fee and a text that does not parse both end as a default Money.
    FeeCalc.ReportFeeUnit = fee.isNull() ? Money() : Money::parse(fee.toString()).value_or(Money());
    FeeCalc.CurrentMonth = CurrentMonth;
}

// "2024/05/01" becomes 20240501; an empty month gives 0, because toInt() returns 0 on failure.
int currentMonthNumber()
{
    QString digits = CurrentMonth;
    digits.remove(QLatin1Char('/'));
    return digits.toInt();
}

void resetHomeVisitPlaces(Distance clinicDistance, int clinicSpecialArea)
{
    // Drops the places of the previous sheet; entry 0 is then always the clinic itself, with the
    // address from the institution row.
    HomeVisitPlaces.fill(HomeVisitPlace{});
    HomeVisitPlace &clinic = HomeVisitPlaces[0];
    clinic.前患家名 = ClinicPlaceName.toString();
    clinic.住所 = CurrentInstitution.所在地;
    clinic.距離 = clinicDistance;
    clinic.特別地域FLG = clinicSpecialArea;
}

} // namespace kb::sheet
