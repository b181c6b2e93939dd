/*
 * Turns a snapshot of the sheet's windows into the value lists that a save stores. The small
 * helpers at the top fix how each kind of entry is stored (number, amount, trimmed text, tick),
 * and the code functions reduce a group of option buttons to one number. The row builders then
 * list their values by position and without column names, so the order of the entries is what ties
 * a value to its column. The builders read the snapshot and leave it unchanged. The main, illness,
 * card and body chart rows all begin with the patient ID from the main page.
 */
#include "sheet/save/sheetrows.h"

#include "common/age.h"
#include "common/eradate.h"
#include "platform/database.h"
#include "sheet/save/valueforms.h"

#include <algorithm>

namespace kb::sheet {

namespace {

// Uses the same parse as ageOn(), so the stored parts of a birth date and the age worked out from
// them rest on the same numbers.
QVariant whole(const QString &text)
{
    return QVariant(wholeNumberOf(text));
}

// Takes codes that are already numbers. An int such as whole(0) lands here too, because an integer
// conversion is preferred to building a QString.
QVariant whole(qint64 value)
{
    return QVariant(value);
}

// fromValue() keeps the type that numberOf() returns, so amounts are not forced through the
// whole-number path.
QVariant money(const QString &text)
{
    return QVariant::fromValue(numberOf(text));
}

QVariant trimmed(const QString &text)
{
    return QVariant(trimmedText(text));
}

QVariant shown(const QString &text)
{
    // A null text is still a text: it is stored as '' (never NULL).
    return QVariant(text.isNull() ? QString(QLatin1String("")) : text);
}

// Stores the number box() gives for a tick, the same one limbCount() adds up and electroDigits()
// writes out.
QVariant tick(bool ticked)
{
    return QVariant(box(ticked));
}

// The first ticked option wins, and 9 stands for none ticked. The codes do not follow the size of
// the share: 1割 is 0, 2割 is 3 and 3割 is 2, while the two 老 options have 4 and 1.
qint64 burdenCode(const MainValues &m)
{
    if (m.Opt_負担1割)
        return 0;
    if (m.Opt_負担老2割)
        return 4;
    if (m.Opt_負担老3割)
        return 1;
    if (m.Opt_負担3割)
        return 2;
    if (m.Opt_負担2割)
        return 3;
    return 9;
}

// 0 means neither option is ticked. The amount itself has its own entry in the main row and is
// stored whatever this code says.
qint64 selfPayCode(const MainValues &m)
{
    if (m.Opt_自己負担1割)
        return 1;
    if (m.Opt_自己負担額)
        return 2;
    return 0;
}

qint64 hotCompressCode(const MainValues &m)
{
    if (m.Opt_温罨法)
        return 1;
    if (m.Opt_温罨電光器)
        return 2;
    return 0;
}

// Without the massage option the count is 0 even if limb boxes are still ticked; the main row
// stores those four ticks as they stand all the same.
qint64 limbCount(const MainValues &m)
{
    if (!m.Opt_マッサージ)
        return 0;
    return box(m.Chk_変右上肢) + box(m.Chk_変左上肢) + box(m.Chk_変右下肢) + box(m.Chk_変左下肢);
}

// The numbers are joined as text, not added: the position tells which device is meant, and a zero
// in front is not lost.
QString electroDigits(const MainValues &m)
{
    return QString::number(box(m.Chk_電気針)) + QString::number(box(m.Chk_電気温灸器))
           + QString::number(box(m.Chk_電気光線器具));
}

// List positions count from 0 and stored codes from 1, which leaves 0 free for "nothing chosen":
// -1 gives 0, position 0 gives 1, position 2 gives 3.
qint64 listCode(int position)
{
    return position < 0 ? 0 : position + 1;
}

} // namespace

// Five front regions, then nine back ones. The array is sized by BodyRegionCount: more names than
// that would not compile, and fewer would leave empty names at the end.
const std::array<QString, BodyRegionCount> &bodyRegionNames()
{
    static const std::array<QString, BodyRegionCount> names = {
        QStringLiteral("前右腕"), QStringLiteral("前右足"), QStringLiteral("前体幹"), QStringLiteral("前左腕"),
        QStringLiteral("前左足"), QStringLiteral("後右肩"), QStringLiteral("後右腕"), QStringLiteral("後右足"),
        QStringLiteral("後首"),   QStringLiteral("後体幹"), QStringLiteral("後腰"),   QStringLiteral("後左肩"),
        QStringLiteral("後左腕"), QStringLiteral("後左足"),
    };
    return names;
}

// The age on the date held in currentMonth, not on today's date. A blank birth date, an unknown
// era or an invalid date gives 0, so a caller cannot tell these cases from a real age of 0.
qint64 ageOn(const QString &currentMonth, const QString &eraCode, const QString &year, const QString &month,
             const QString &day)
{
    // Only a wholly blank date ends here; a partly filled one goes on to the validity check below.
    if (trimmedText(year).isEmpty() && trimmedText(month).isEmpty() && trimmedText(day).isEmpty())
        return 0;
    const Era *era = eraByNumber(int(wholeNumberOf(eraCode)));
    const QDate monthStart = dateFromStored(currentMonth);
    if (!era || !monthStart.isValid())
        return 0;
    // The era's offset turns its year into a calendar year: offset 1925 and year 35 give 1960.
    const QDate birth(era->offset + int(wholeNumberOf(year)), int(wholeNumberOf(month)), int(wholeNumberOf(day)));
    if (!birth.isValid())
        return 0;
    // The qualifier is needed: inside this namespace a bare ageOn finds the five-parameter
    // function above, which hides the one in kb.
    return kb::ageOn(birth, monthStart);
}

QVariantList buildMainRow(const SheetSnapshot &sheet)
{
    const MainValues &m = sheet.main;
    const TechniqueValues &t = sheet.technique;
    const SheetPrintOptions &p = sheet.printOptions;
    // The fixed '' and 0 entries hold the places of columns that get no value from the screen;
    // dropping one would shift every value after it. The patient's name loses only its trailing
    // blanks, any negative まる福 is stored as -1, and the age is worked out afresh from the birth
    // date.
    return {
        shown(m.患者ID),
        QVariant(rightTrimmedText(m.患者名)),
        trimmed(m.カナ),
        whole(m.Opt_マッサージ ? 0 : 1),
        whole(m.Opt_女性 ? 1 : 0),
        whole(m.年号CD),
        whole(m.年),
        whole(m.月),
        whole(m.日),
        trimmed(m.続柄),
        whole(m.保険種別CD),
        whole(burdenCode(m)),
        trimmed(m.都道府県名),
        shown(QString()),
        trimmed(m.市町村名),
        shown(QString()),
        whole(m.まる福 < 0 ? -1 : m.まる福),
        trimmed(m.福祉番号),
        trimmed(m.福祉番号_市町村名),
        trimmed(m.まる福_受給者番号),
        whole(selfPayCode(m)),
        money(m.自己負担額),
        whole(m.マッサージ部位数),
        whole(limbCount(m)),
        whole(m.鍼灸施術内容CD),
        whole(listCode(t.転帰)),
        whole(hotCompressCode(m)),
        QVariant(electroDigits(m)),
        whole(0),                       // 予備数値1
        tick(m.Opt_往療あり),
        trimmed(m.往療理由),
        QVariant(decimalNumberOf(m.距離_施術所)),
        QVariant(QStringLiteral("施術所")),
        whole(0),                       // 往療理由ｺｰﾄﾞ: the single reason of old sheets, not written any more
        QVariant(t.集計月度),
        QVariant(sheet.today),
        whole(t.提出回数),
        tick(m.一括出力FLG),
        whole(sheet.CurrentInstitutionId),
        whole(p.領収書（年号）),
        trimmed(p.領収書（年）),
        trimmed(p.領収書（月）),
        trimmed(p.領収書（日）),
        money(p.領収書（材料代）),
        money(p.領収書（その他）),
        tick(t.Chk_返戻),
        whole(m.マッサージ部位数2),
        whole(ageOn(sheet.CurrentMonth, m.年号CD, m.年, m.月, m.日)),
        tick(m.Chk_世帯主でない本人),
        whole(p.領収書（形式）),
        trimmed(p.領収書（備考）),
        whole(0),                       // 同意区別: read by the loader, never written
        tick(m.Chk_往療理由1),
        tick(m.Chk_往療理由2),
        tick(m.Chk_往療理由3),
        shown(m.要介護度),
        tick(t.Chk_初検料),
        tick(m.Chk_変右上肢),
        tick(m.Chk_変左上肢),
        tick(m.Chk_変右下肢),
        tick(m.Chk_変左下肢),
        whole(p.委任欄氏名FLG),
        tick(m.Chk_特地_施術所),
        shown(p.領収書（その他名）),
        whole(p.福祉施術所名FLG),
    };
}

// Works on copies of the named rows. Rows 5 "B", 2 without a name and 3 "A" come out as 1 "A" and
// 2 "B".
QList<VisitWorkRow> buildVisitPlaceRows(const SheetSnapshot &sheet)
{
    QList<VisitWorkRow> rows;
    for (const VisitWorkRow &row : sheet.visitRows) {
        if (!row.前患家名.isEmpty())
            rows << row;
    }
    // The stable sort keeps rows with the same number in the order the snapshot had them.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const VisitWorkRow &a, const VisitWorkRow &b) { return a.行 < b.行; });
    // Numbering follows the sort, so gaps left by unnamed rows close and duplicate numbers become
    // distinct.
    int number = 1;
    for (VisitWorkRow &row : rows)
        row.行 = number++;
    return rows;
}

// The names stand in the same order as the values of buildIllnessRow(), 53 of each. A column
// added, moved or removed here needs the same change there.
const QStringList &illnessColumns()
{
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

QVariantList buildIllnessRow(const SheetSnapshot &sheet)
{
    const SickValues &s = sheet.sick;
    const bool issued = s.Chk_交付;
    // Without the 交付 tick all four parts of the issue date are stored as 0, whatever the boxes
    // still show. The date of the previous issue does not depend on the tick.
    auto issuedPart = [issued](const QString &text) { return issued ? whole(text) : whole(0); };
    // 業務上その他 is kept only with the first cause in the list, position 0, which is stored as code 1;
    // any other choice stores ''. The onset date is stored as trimmed text, whereas the first
    // visit and consent dates are stored as numbers.
    return {
        shown(sheet.main.患者ID),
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
        whole(s.初療年号CD),
        whole(s.初療年),
        whole(s.初療月),
        whole(s.初療日),
        trimmed(s.同意医師名),
        trimmed(s.同意医師カナ),
        trimmed(s.同意医師病院名),
        trimmed(s.同意医師所在地),
        trimmed(s.同意医師電話番号),
        whole(s.同意年号CD),
        whole(s.同意年),
        whole(s.同意月),
        whole(s.同意日),
        whole(s.同意加療期間_自年号CD),
        whole(s.同意加療期間_自年),
        whole(s.同意加療期間_自月),
        whole(s.同意加療期間_自日),
        whole(s.同意加療期間_至年号CD),
        whole(s.同意加療期間_至年),
        whole(s.同意加療期間_至月),
        whole(s.同意加療期間_至日),
        trimmed(s.傷病名付記),
        tick(issued),
        issuedPart(s.交付年号CD),
        issuedPart(s.交付年),
        issuedPart(s.交付月),
        issuedPart(s.交付日),
        whole(s.前回交付年号CD),
        whole(s.前回交付年),
        whole(s.前回交付月),
        trimmed(s.施術報告書内容),
        trimmed(s.施術報告書経過),
        trimmed(s.施術報告書特記),
        trimmed(s.状態記入書),
        shown(s.施術報告書平均),
    };
}

// The insured person's name loses only its trailing blanks, like the patient's name in the main
// row; the other texts of the card are trimmed.
QVariantList buildCardRow(const SheetSnapshot &sheet)
{
    const InsuranceValues &c = sheet.insurance;
    return {
        shown(sheet.main.患者ID),
        trimmed(c.被保険者証記号),
        trimmed(c.被保険者証番号),
        QVariant(rightTrimmedText(c.被保険者名)),
        trimmed(c.被保険者カナ),
        whole(c.Opt_女性 ? 1 : 0),
        whole(c.年号CD),
        whole(c.年),
        whole(c.月),
        whole(c.日),
        trimmed(c.郵便番号),
        trimmed(c.住所),
        trimmed(c.住所カナ),
        trimmed(c.電話番号),
        whole(c.資格取得年号CD),
        whole(c.資格取得年),
        whole(c.資格取得月),
        whole(c.資格取得日),
        whole(c.有効期限年号CD),
        whole(c.有効期限年),
        whole(c.有効期限月),
        whole(c.有効期限日),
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

QVariantList buildBodyChartRow(const SheetSnapshot &sheet)
{
    const InsuranceValues &c = sheet.insurance;
    // Without a second region count the second set is not part of the sheet,
    // whatever its boxes still show.
    const bool secondSet = !sheet.main.マッサージ部位数2.isEmpty();
    QVariantList row {shown(sheet.main.患者ID)};
    for (bool ticked : c.人体図)
        row << tick(ticked);
    // An unused second set is written as unticked and not left out, so the row has the same length
    // with or without it.
    for (bool ticked : c.人体図2)
        row << tick(secondSet && ticked);
    return row;
}

DayRows buildSheetDayRows(const SheetSnapshot &sheet)
{
    return buildDayRows(sheet.main.患者ID, sheet.technique.days, sheet.technique.w_INDEX);
}

} // namespace kb::sheet
