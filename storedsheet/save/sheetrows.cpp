/*
 * Turns the typed sheet value into the rows that the save inserts, without touching the database
 * or changing the sheet. The builders share small helpers that fix how a text, whole number,
 * amount or tick becomes a QVariant, so a column's stored type is decided by the helper its entry
 * uses. Main, card and body-chart lists are inserted by position and the illness list beside
 * illnessColumns(), so the order of the entries is the contract with the tables. Parts that depend
 * on a choice elsewhere on the sheet are still emitted, as 0 or an empty text, which keeps the
 * lists at a fixed length.
 */
#include "storedsheet/save/sheetrows.h"

#include "common/age.h"
#include "common/eradate.h"
#include "platform/database.h"
#include "storedsheet/storedsheet.h"
#include "storedsheet/valueforms.h"
#include "storedsheet/visitplacerules.h"

#include <algorithm>

namespace kb::sheet {

namespace {

// The qint64 parameter widens int and bool arguments before they are wrapped, so the bound type
// does not depend on the member's own type.
QVariant whole(qint64 value)
{
    return QVariant(value);
}

// Money is a type of this program, which QVariant has no constructor for, so it goes in through
// fromValue.
QVariant money(const Money &amount)
{
    return QVariant::fromValue(amount);
}

QVariant trimmed(const SheetText &text)
{
    return QVariant(text.trimmed);
}

// Keeps surrounding blanks, unlike trimmed(). Called with a null QString it also fills text
// columns that the sheet has no value for.
QVariant shown(const QString &text)
{
    // A null text is still a text: it is stored as '' (never NULL).
    return QVariant(text.isNull() ? QString(QLatin1String("")) : text);
}

QVariant tick(bool ticked)
{
    return QVariant(box(ticked));
}

// Limb ticks can remain set on a sheet that is not for massage; they are counted as 0 there
// instead of being stored.
qint64 limbCount(const SheetMain &m)
{
    return m.massage() ? m.limbCount() : 0;
}

// Joins the three box values as text instead of adding them, so the order 電気針, 電気温灸器, 電気光線器具 is
// part of the stored value and must not change.
QString electroDigits(const SheetMain &m)
{
    return QString::number(box(m.Chk_電気針)) + QString::number(box(m.Chk_電気温灸器))
           + QString::number(box(m.Chk_電気光線器具));
}

// Shifts a list position so that 0 can mean no selection: -1 becomes 0, the first item (0) becomes
// 1 and position 3 becomes 4.
qint64 listCode(int position)
{
    return position < 0 ? 0 : position + 1;
}

} // namespace

// Converts the era date to a calendar date and leaves the counting to kb::ageOn. Whatever prevents
// the conversion gives 0, the same result as for a child under one year, so callers cannot tell
// the two apart.
qint64 ageOn(const QDate &monthStart, const SheetDate &birthDate)
{
    if (!birthDate.entered)
        return 0;
    // An era code outside the era table gives no era, and the offset below cannot be read without
    // one.
    const Era *era = eraByNumber(int(birthDate.eraCode));
    if (!era || !monthStart.isValid())
        return 0;
    // The era's offset plus the era year is the calendar year: offset 2018 and year 6 give 2024.
    // QDate accepts impossible parts such as 30 February but is then invalid, which the next check
    // catches.
    const QDate birth(era->offset + int(birthDate.year), int(birthDate.month), int(birthDate.day));
    if (!birth.isValid())
        return 0;
    // The qualifier is needed: the bare name would stop at this namespace's own ageOn, which takes
    // a SheetDate.
    return kb::ageOn(birth, monthStart);
}

// The list is bound to the table's columns by position, so an entry added, dropped or moved shifts
// the values after it into the wrong columns. A column without a value keeps its place with a
// constant.
QVariantList buildMainRow(const SheetValue &sheet)
{
    const SheetMain &m = sheet.main;
    const SheetTechnique &t = sheet.technique;
    const SheetReceipt &p = sheet.receipt;
    // Missing choices are not coded alike: no selection in まる福 stays -1 and its first item 0,
    // while 転帰 goes through listCode() and starts at 1. Absent region counts become 0. The age is
    // taken on the working month's date, not on sheet.today, so saving again on a later day does
    // not change it.
    return {
        shown(m.患者ID.shown),
        QVariant(m.患者名),
        trimmed(m.カナ),
        whole(m.massage() ? 0 : 1),
        whole(m.sex == Sex::Female ? 1 : 0),
        whole(m.生年月日.eraCode),
        whole(m.生年月日.year),
        whole(m.生年月日.month),
        whole(m.生年月日.day),
        trimmed(m.続柄),
        whole(m.保険種別CD),
        whole(burdenCode(m.burden)),
        trimmed(m.都道府県名),
        shown(QString()),
        trimmed(m.市町村名),
        shown(QString()),
        whole(m.まる福 < 0 ? -1 : m.まる福),
        trimmed(m.福祉番号),
        trimmed(m.福祉番号_市町村名),
        trimmed(m.まる福_受給者番号),
        whole(selfPayCode(m.selfPay)),
        money(m.自己負担額),
        whole(m.マッサージ部位数.value_or(0)),
        whole(limbCount(m)),
        whole(m.鍼灸施術内容CD),
        whole(listCode(t.転帰)),
        whole(hotCompressCode(m.hot)),
        QVariant(electroDigits(m)),
        whole(0),                       // 予備数値1
        tick(m.homeVisit == HomeVisit::Yes),
        trimmed(m.往療理由),
        QVariant(m.距離_施術所.km()),
        QVariant(ClinicPlaceName.toString()),
        whole(0),                       // 往療理由ｺｰﾄﾞ: the single reason of old sheets, not written any more
        QVariant(t.集計月度),
        QVariant(sheet.today),
        whole(t.提出回数),
        tick(m.一括出力FLG),
        whole(sheet.institutionId),
        whole(p.eraCode),
        trimmed(p.年),
        trimmed(p.月),
        trimmed(p.日),
        money(p.材料代),
        money(p.その他),
        tick(t.Chk_返戻),
        whole(m.マッサージ部位数2.value_or(0)),
        whole(ageOn(dateFromStored(sheet.monthText), m.生年月日)),
        tick(m.Chk_世帯主でない本人),
        p.形式,
        trimmed(p.備考),
        whole(0),                       // 同意区別: read by the loader, never written
        tick(m.往療理由Chk[0]),
        tick(m.往療理由Chk[1]),
        tick(m.往療理由Chk[2]),
        shown(m.要介護度),
        tick(t.Chk_初検料),
        tick(m.変形徒手[0]),
        tick(m.変形徒手[1]),
        tick(m.変形徒手[2]),
        tick(m.変形徒手[3]),
        whole(p.委任欄氏名FLG),
        tick(m.Chk_特地_施術所),
        shown(p.その他名.shown),
        whole(p.福祉施術所名FLG),
    };
}

// Works on copies, so the sheet's own rows keep their numbers. Named rows with 行 5 and 2, and an
// unnamed one with 3, come out as 2 then 5, renumbered 1 and 2.
QList<VisitWorkRow> buildVisitPlaceRows(const SheetValue &sheet)
{
    QList<VisitWorkRow> rows;
    // Unnamed rows must go before the numbering, or they would leave gaps. A name made of blanks
    // is not empty and keeps its row.
    for (const VisitWorkRow &row : sheet.visitRows) {
        if (!row.前患家名.isEmpty())
            rows << row;
    }
    // Rows with the same 行 keep the order they had in the sheet, so the same input gives the same
    // numbering.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const VisitWorkRow &a, const VisitWorkRow &b) { return a.行 < b.行; });
    int number = 1;
    for (VisitWorkRow &row : rows)
        row.行 = number++;
    return rows;
}

// Entry n here names entry n of buildIllnessRow(), so the two lists must be changed together. The
// names must match the table's spelling, half-width kana included: the column is ﾚｾﾌﾟﾄ摘要 although
// the member is レセプト摘要.
const QStringList &illnessColumns()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QStringList columns = {
        QStringLiteral("患者ID"), QStringLiteral("傷病名"), QStringLiteral("傷病名（その他）"),
        QStringLiteral("主要症状"), QStringLiteral("その経過"), QStringLiteral("発病原因"),
        QStringLiteral("業務上その他"), QStringLiteral("発病原因理由"), QStringLiteral("ﾚｾﾌﾟﾄ摘要"),
        QStringLiteral("既往症"), QStringLiteral("症状"), QStringLiteral("経過等1"), QStringLiteral("施術経過所見"),
        QStringLiteral("施術録備考"), QStringLiteral("発病年月日（年号）"), QStringLiteral("発病年月日（年）"),
        QStringLiteral("発病年月日（月）"), QStringLiteral("発病年月日（日）"), QStringLiteral("初療年月日（年号）"),
        QStringLiteral("初療年月日（年）"), QStringLiteral("初療年月日（月）"), QStringLiteral("初療年月日（日）"),
        QStringLiteral("同意医師名"), QStringLiteral("同意医師ｶﾅ"), QStringLiteral("同意医師病院名"),
        QStringLiteral("同意医師所在地"), QStringLiteral("同意医師電話番号"), QStringLiteral("同意年月日（年号）"),
        QStringLiteral("同意年月日（年）"), QStringLiteral("同意年月日（月）"), QStringLiteral("同意年月日（日）"),
        QStringLiteral("同意要加療期間年月日_自（年号）"), QStringLiteral("同意要加療期間年月日_自（年）"),
        QStringLiteral("同意要加療期間年月日_自（月）"), QStringLiteral("同意要加療期間年月日_自（日）"),
        QStringLiteral("同意要加療期間年月日_至（年号）"), QStringLiteral("同意要加療期間年月日_至（年）"),
        QStringLiteral("同意要加療期間年月日_至（月）"), QStringLiteral("同意要加療期間年月日_至（日）"),
        QStringLiteral("傷病名（付記）"), QStringLiteral("施術報告書FLG"), QStringLiteral("交付日（年号）"),
        QStringLiteral("交付日（年）"), QStringLiteral("交付日（月）"), QStringLiteral("交付日（日）"),
        QStringLiteral("前回交付日（年号）"), QStringLiteral("前回交付日（年）"), QStringLiteral("前回交付日（月）"),
        QStringLiteral("施術報告書（内容）"), QStringLiteral("施術報告書（経過）"), QStringLiteral("施術報告書（特記）"),
        QStringLiteral("状態記入書（必要な理由）"), QStringLiteral("施術報告書（平均）"),
    };
    return columns;
}

QVariantList buildIllnessRow(const SheetValue &sheet)
{
    const SheetIllness &s = sheet.illness;
    const bool issued = s.Chk_交付;
    // With Chk_交付 clear, the four parts of the issue date are stored as 0 even if the boxes still
    // hold a date. The previous issue date does not pass through here and is stored either way.
    auto issuedPart = [issued](qint64 value) { return whole(issued ? value : 0); };
    // 業務上その他 is kept while 発病原因 is at position 0, which listCode() stores as 1; with another
    // choice its text is dropped. The onset date is stored as four texts, the other dates as
    // numbers.
    return {
        shown(sheet.main.患者ID.shown),
        trimmed(s.傷病名),
        trimmed(s.傷病名その他),
        trimmed(s.主要症状),
        trimmed(s.その経過),
        whole(listCode(s.発病原因)),
        s.発病原因 == 0 ? trimmed(s.業務上その他) : shown(QString()),
        trimmed(s.発病原因理由),
        trimmed(s.レセプト摘要),
        trimmed(s.既往症),
        trimmed(s.症状),
        trimmed(s.経過等1),
        trimmed(s.施術経過所見),
        trimmed(s.施術録備考),
        trimmed(s.発病年号),
        trimmed(s.発病年),
        trimmed(s.発病月),
        trimmed(s.発病日),
        whole(s.初療.eraCode),
        whole(s.初療.year),
        whole(s.初療.month),
        whole(s.初療.day),
        trimmed(s.同意医師名),
        trimmed(s.同意医師カナ),
        trimmed(s.同意医師病院名),
        trimmed(s.同意医師所在地),
        trimmed(s.同意医師電話番号),
        whole(s.同意.eraCode),
        whole(s.同意.year),
        whole(s.同意.month),
        whole(s.同意.day),
        whole(s.同意加療期間_自.eraCode),
        whole(s.同意加療期間_自.year),
        whole(s.同意加療期間_自.month),
        whole(s.同意加療期間_自.day),
        whole(s.同意加療期間_至.eraCode),
        whole(s.同意加療期間_至.year),
        whole(s.同意加療期間_至.month),
        whole(s.同意加療期間_至.day),
        trimmed(s.傷病名付記),
        tick(issued),
        issuedPart(s.交付.eraCode),
        issuedPart(s.交付.year),
        issuedPart(s.交付.month),
        issuedPart(s.交付.day),
        whole(s.前回交付.eraCode),
        whole(s.前回交付.year),
        whole(s.前回交付.month),
        trimmed(s.施術報告書内容),
        trimmed(s.施術報告書経過),
        trimmed(s.施術報告書特記),
        trimmed(s.状態記入書),
        shown(s.施術報告書平均),
    };
}

// The key comes from the main window's 患者ID and the rest from the card page, whose sex and birth
// date are the insured person's and separate from the patient's in the main row.
QVariantList buildCardRow(const SheetValue &sheet)
{
    const SheetCard &c = sheet.card;
    return {
        shown(sheet.main.患者ID.shown),
        trimmed(c.被保険者証記号),
        trimmed(c.被保険者証番号),
        QVariant(c.被保険者名),
        trimmed(c.被保険者カナ),
        whole(c.sex == Sex::Female ? 1 : 0),
        whole(c.生年月日.eraCode),
        whole(c.生年月日.year),
        whole(c.生年月日.month),
        whole(c.生年月日.day),
        trimmed(c.郵便番号),
        trimmed(c.住所),
        trimmed(c.住所カナ),
        trimmed(c.電話番号),
        whole(c.資格取得.eraCode),
        whole(c.資格取得.year),
        whole(c.資格取得.month),
        whole(c.資格取得.day),
        whole(c.有効期限.eraCode),
        whole(c.有効期限.year),
        whole(c.有効期限.month),
        whole(c.有効期限.day),
        trimmed(c.事業所の名称),
        trimmed(c.事業所の所在地),
        trimmed(c.保険者番号),
        trimmed(c.保険者名),
        trimmed(c.保険者所在地),
        trimmed(c.患者住所),
        trimmed(c.患者住所カナ),
        trimmed(c.患者電話番号),
        trimmed(c.患者郵便番号),
    };
}

QVariantList buildBodyChartRow(const SheetValue &sheet)
{
    const SheetCard &c = sheet.card;
    // Without a second region count the second set is not part of the sheet,
    // whatever its boxes still show.
    const bool secondSet = sheet.main.マッサージ部位数2.has_value();
    // One key and two equally long sets of regions make up the 29 values, so a set has 14.
    QVariantList row {shown(sheet.main.患者ID.shown)};
    for (bool ticked : c.人体図)
        row << tick(ticked);
    // The second set is appended even when it does not count, because the positional insert needs
    // the full width.
    for (bool ticked : c.人体図2)
        row << tick(secondSet && ticked);
    return row;
}

// Passes the 患者ID in the shown form, as the other builders do, so the calendar rows get the same
// key text as the rest of the sheet.
DayRows buildSheetDayRows(const SheetValue &sheet)
{
    return buildDayRows(sheet.main.患者ID.shown, sheet.technique.days, sheet.technique.w_INDEX);
}

} // namespace kb::sheet
