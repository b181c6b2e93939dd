/*
 * Turns stored rows into the typed values of a sheet. Rows arrive in two shapes: the main row as a
 * struct with typed fields, the other tables as a hash from column name to value, where a missing
 * column and a Null read alike. Small functions translate single codes, and the larger ones fill a
 * whole page with them, with dates of both shapes going through storedDate. No state is kept
 * between calls, but the main row must arrive with its burden already decided, since that depends
 * on the insurance kind. Codes that no choice stands for are read as a fallback here, while their
 * stored form travels beside them in the main row's unlisted list.
 */
#include "storedsheet/storedsheet.h"

#include "platform/database.h"
#include "platform/textforms.h"
#include "storedsheet/valueforms.h"

#include <cmath>

namespace kb::sheet {

namespace {

// The hash gives an invalid value for a missing column and a null one for a stored Null; both
// tests together turn either into an empty text.
QString textOf(const StoredColumns &row, const QString &column)
{
    const QVariant v = row.value(column);
    return v.isValid() && !v.isNull() ? v.toString() : QString();
}

// A text that is no number also gives 0, so 0 here does not prove that the column held 0.
qint64 numberOf(const StoredColumns &row, const QString &column)
{
    const QVariant v = row.value(column);
    return v.isValid() && !v.isNull() ? v.toLongLong() : 0;
}

SheetText sheetTextOf(const StoredColumns &row, const QString &column)
{
    return sheetText(textOf(row, column));
}

// A date part as its box shows it: as stored, a 0 a blank box.
QString partShown(const QVariant &stored)
{
    const QString shown = storedNumberText(stored);
    // Trimming serves the comparison only: a 0 with blanks around it empties the box, while any
    // other text is returned with its blanks.
    return shown.trimmed() == QLatin1String("0") ? QString() : shown;
}

// An era date as its stored columns hold it: the numbers (0 is a blank box)
// and each part as its box shows it.
SheetDate storedDate(qint64 era, const std::array<QVariant, 3> &parts)
{
    // The numbers and the shown texts are kept side by side because a part can read as number 0
    // and still show something in its box.
    SheetDate d;
    d.eraCode = era;
    const auto number = [](const QVariant &v) { return v.isValid() && !v.isNull() ? v.toLongLong() : 0; };
    d.year = number(parts[0]);
    d.month = number(parts[1]);
    d.day = number(parts[2]);
    d.yearShown = partShown(parts[0]);
    d.monthShown = partShown(parts[1]);
    d.dayShown = partShown(parts[2]);
    // Judged by the shown texts, not the numbers, so an unreadable part still counts as entered.
    // The era does not count: an era code with three blank parts is no entered date.
    d.entered = !d.yearShown.isEmpty() || !d.monthShown.isEmpty() || !d.dayShown.isEmpty();
    return d;
}

SheetDate dateOf(const StoredColumns &row, const QString &column)
{
    // Builds the four column names from one stem: 初療年月日 gives 初療年月日（年号）, （年）, （月） and （日）. The
    // parts must stay in the order year, month, day, because storedDate reads them by index.
    return storedDate(numberOf(row, column + QStringLiteral("（年号）")),
                      {row.value(column + QStringLiteral("（年）")), row.value(column + QStringLiteral("（月）")),
                       row.value(column + QStringLiteral("（日）"))});
}

} // namespace

// The codes do not follow the size of the burden: 1 and 2 are both three tenths, 3 and 4 both two
// tenths. Burden::None marks an unknown code, and burdenOfStored relies on it.
Burden burdenOfCode(qint64 code)
{
    switch (code) {
    case 0: return Burden::OneTenth;
    case 1: return Burden::ElderlyThreeTenths;
    case 2: return Burden::ThreeTenths;
    case 3: return Burden::TwoTenths;
    case 4: return Burden::ElderlyTwoTenths;
    case 9: return Burden::NoBurden;
    default: return Burden::None;
    }
}

std::optional<Burden> burdenOfStored(const QVariant &stored)
{
    if (!stored.isValid() || stored.isNull())
        return std::nullopt;
    bool whole = false;
    // Parsing the trimmed text accepts " 2 " as code 2 but refuses 1.5 as a whole, so a fraction
    // is never converted to a neighbouring code.
    const qint64 code = stored.toString().trimmed().toLongLong(&whole);
    const Burden burden = whole ? burdenOfCode(code) : Burden::None;
    return burden == Burden::None ? std::nullopt : std::optional<Burden>(burden);
}

// The order of the tests matters: a kind with both flags set is without burden, not one tenth.
Burden kindBurden(const std::optional<InsuranceKindFlags> &kind)
{
    if (!kind)
        return Burden::OneTenth;
    if (kind->noBurden)
        return Burden::NoBurden;
    return kind->lateElderly ? Burden::OneTenth : Burden::ThreeTenths;
}

// A known code wins over the kind: 3 is two tenths whatever the kind. An unknown code such as 7
// gives the kind's burden, one tenth for a late-elderly kind.
Burden storedBurden(const QVariant &stored, Burden kindBurden)
{
    const std::optional<Burden> burden = burdenOfStored(stored);
    return burden ? *burden : kindBurden;
}

// Reverses burdenOfCode for the five codes 0 to 4. NoBurden and None share 9, so a None that is
// written and read again comes back as NoBurden.
qint64 burdenCode(Burden burden)
{
    switch (burden) {
    case Burden::OneTenth: return 0;
    case Burden::ElderlyTwoTenths: return 4;
    case Burden::ElderlyThreeTenths: return 1;
    case Burden::ThreeTenths: return 2;
    case Burden::TwoTenths: return 3;
    case Burden::NoBurden:
    case Burden::None: break;
    }
    return 9;
}

// The elderly and the ordinary form of a burden give the same tenths. A result of 0 stands for no
// burden and for no choice alike, so a caller that must tell them apart needs the Burden itself.
int burdenTenths(Burden burden)
{
    switch (burden) {
    case Burden::OneTenth: return 1;
    case Burden::ElderlyTwoTenths:
    case Burden::TwoTenths: return 2;
    case Burden::ElderlyThreeTenths:
    case Burden::ThreeTenths: return 3;
    case Burden::NoBurden:
    case Burden::None: break;
    }
    return 0;
}

// NoSelfPay and None both become 0, and selfPayOfCode reads 0 back as NoSelfPay.
qint64 selfPayCode(WelfareSelfPay selfPay)
{
    switch (selfPay) {
    case WelfareSelfPay::OneTenth: return 1;
    case WelfareSelfPay::Amount: return 2;
    case WelfareSelfPay::NoSelfPay:
    case WelfareSelfPay::None: break;
    }
    return 0;
}

// An unknown code such as 3 becomes Without, the same as a stored 0. Only the unlisted list of the
// main row still tells the two apart.
HotCompress hotCompressOfCode(qint64 code)
{
    return code == 1 ? HotCompress::HotPack : code == 2 ? HotCompress::HotPackWithLight : HotCompress::Without;
}

qint64 hotCompressCode(HotCompress hot)
{
    switch (hot) {
    case HotCompress::HotPack: return 1;
    case HotCompress::HotPackWithLight: return 2;
    case HotCompress::Without:
    case HotCompress::None: break;
    }
    return 0;
}

HomeVisit homeVisitOfCode(qint64 code)
{
    return code == 1 ? HomeVisit::Yes : HomeVisit::No;
}

// The range is tested before the cast, so a large 64-bit value cannot wrap into a valid position.
// 0 is a choice of its own and differs from -1, no choice.
int welfareKindOfCode(qint64 code)
{
    return code >= 0 && code <= 5 ? int(code) : -1;
}

WelfareSelfPay selfPayOfCode(qint64 code)
{
    return code == 1 ? WelfareSelfPay::OneTenth : code == 2 ? WelfareSelfPay::Amount : WelfareSelfPay::NoSelfPay;
}

ElectroTreatments electroOfStored(const QString &stored)
{
    QString digits = stored;
    // Only a number from 0 to below 1000 is rewritten: 10 becomes "010" and ticks the moxa heater
    // alone. Any other text is kept and read by its first three characters.
    if (const std::optional<double> n = numericText(stored); n && *n >= 0 && *n < 1000)
        digits = QStringLiteral("%1").arg(qint64(std::llround(*n)), 3, 10, QLatin1Char('0'));
    // The length test covers a text shorter than three characters, whose missing positions count
    // as not ticked.
    const auto ticks = [&digits](int i) { return i < digits.size() && digits.at(i) == QLatin1Char('1'); };
    return {ticks(0), ticks(1), ticks(2)};
}

// Copies plain values and sends coded ones through the functions above. Fields that the row cannot
// fill keep the defaults of SheetMain.
SheetMain storedMain(const MainRow &r)
{
    SheetMain m;
    m.患者名 = r.患者名;
    m.カナ = sheetText(r.ﾌﾘｶﾞﾅ);
    m.kind = r.施術種別 == 0 ? TreatmentKind::Massage : TreatmentKind::Acupuncture;
    m.sex = r.性別 == 1 ? Sex::Female : Sex::Male;
    m.生年月日 = storedDate(r.生年月日（年号）, r.生年月日);
    m.続柄 = sheetText(r.続柄);
    m.保険種別CD = r.保険種別ｺｰﾄﾞ;
    // Tells only that a code is stored, not that the master holds it.
    m.hasKind = r.保険種別ｺｰﾄﾞ != 0;
    m.burden = r.burden;
    m.都道府県名 = sheetText(r.老保都道府県名);
    m.市町村名 = sheetText(r.老保市町村名);
    m.まる福 = welfareKindOfCode(r.まる福種別);
    // Must travel with the sheet: the fallbacks chosen here hide an unknown code, and this list is
    // what lets a save or print refuse it.
    m.unlisted = r.unlisted;
    m.福祉番号 = sheetText(r.福祉番号);
    m.福祉番号_市町村名 = sheetText(r.福祉市町村名);
    m.まる福_受給者番号 = sheetText(r.受給者番号);
    m.selfPay = selfPayOfCode(r.自己負担);
    // The text is kept beside the number so that the box can show the amount exactly as stored.
    m.自己負担額Shown = r.自己負担額;
    m.自己負担額 = numberOf(r.自己負担額);
    m.鍼灸施術内容CD = r.鍼灸施術内容ｺｰﾄﾞ;
    // On a massage sheet the three ticks stay at their defaults, even if the column holds digits.
    if (m.kind == TreatmentKind::Acupuncture) {
        const ElectroTreatments electro = electroOfStored(r.鍼灸電療);
        m.Chk_電気針 = electro.needle;
        m.Chk_電気温灸器 = electro.moxaHeater;
        m.Chk_電気光線器具 = electro.light;
    }
    if (r.ﾏｯｻｰｼﾞ部位数 != 0)
        m.マッサージ部位数 = r.ﾏｯｻｰｼﾞ部位数;
    if (r.ﾏｯｻｰｼﾞ部位数2 != 0)
        m.マッサージ部位数2 = r.ﾏｯｻｰｼﾞ部位数2;
    m.hot = hotCompressOfCode(r.温罨法等);
    // Filled by position: right arm, left arm, right leg, left leg.
    m.変形徒手 = {flagOfCode(r.変形徒手右上肢), flagOfCode(r.変形徒手左上肢), flagOfCode(r.変形徒手右下肢),
                  flagOfCode(r.変形徒手左下肢)};
    m.homeVisit = homeVisitOfCode(r.往療種別);
    m.往療理由 = sheetText(r.往療理由);
    m.往療理由Chk = {flagOfCode(r.往療理由1), flagOfCode(r.往療理由2), flagOfCode(r.往療理由3)};
    m.要介護度 = r.要介護度;
    m.距離_施術所 = r.施術所距離;
    m.距離_施術所Shown = r.施術所距離Shown.isEmpty() ? r.施術所距離.text() : r.施術所距離Shown;
    m.Chk_特地_施術所 = flagOfCode(r.施術所特別地域FLG);
    m.一括出力FLG = flagOfCode(r.一括出力FLG);
    return m;
}

SheetTechnique storedTechnique(const MainRow &r)
{
    SheetTechnique t;
    // Shifts the code to a list position: 1 becomes 0 and 4 becomes 3, while 0 and 5 both give -1.
    t.転帰 = r.転帰 >= 1 && r.転帰 <= 4 ? r.転帰 - 1 : -1;
    t.集計月度 = r.集計月度;
    // A count of 0 or less is taken as 1. For a stored -1 the count is 1, but its text differs
    // from "1", so the shown text keeps "-1".
    t.提出回数 = r.レセプト回数 > 0 ? r.レセプト回数 : 1;
    t.提出回数Number = double(t.提出回数);
    // A stored count no person types (「１」, 1.5, -1) is shown as stored;
    // a blank or 0 is the first submission.
    if (const QString shown = r.レセプト回数Shown.trimmed(); !shown.isEmpty() && shown != QLatin1String("0")
                                                          && shown != QString::number(t.提出回数))
        t.提出回数Shown = r.レセプト回数Shown;
    t.Chk_返戻 = flagOfCode(r.返戻FLG);
    t.Chk_初検料 = flagOfCode(r.初検料FLG);
    return t;
}

SheetIllness storedIllness(const StoredColumns &row)
{
    const auto text = [&row](const char16_t *column) { return sheetTextOf(row, QString::fromUtf16(column)); };
    SheetIllness s;
    s.傷病名 = text(u"傷病名");
    s.傷病名その他 = text(u"傷病名（その他）");
    s.主要症状 = text(u"主要症状");
    s.その経過 = text(u"その経過");
    const qint64 cause = numberOf(row, QStringLiteral("発病原因"));
    // The range test comes before the shift, so 0 and 4 both give -1 and 3 gives position 2.
    s.発病原因 = cause >= 1 && cause <= 3 ? int(cause) - 1 : -1;
    s.業務上その他 = text(u"業務上その他");
    s.発病原因理由 = text(u"発病原因理由");
    s.レセプト摘要 = text(u"ﾚｾﾌﾟﾄ摘要");
    s.既往症 = text(u"既往症");
    s.症状 = text(u"症状");
    s.経過等1 = text(u"経過等1");
    s.施術経過所見 = text(u"施術経過所見");
    s.施術録備考 = text(u"施術録備考");
    // The four onset parts, the era included, stay texts and skip dateOf, so this date has no
    // numbers and no entered flag.
    s.発病年号 = text(u"発病年月日（年号）");
    s.発病年 = text(u"発病年月日（年）");
    s.発病月 = text(u"発病年月日（月）");
    s.発病日 = text(u"発病年月日（日）");
    s.初療 = dateOf(row, QStringLiteral("初療年月日"));
    s.同意医師名 = text(u"同意医師名");
    s.同意医師カナ = text(u"同意医師ｶﾅ");
    s.同意医師病院名 = text(u"同意医師病院名");
    s.同意医師所在地 = text(u"同意医師所在地");
    s.同意医師電話番号 = text(u"同意医師電話番号");
    s.同意 = dateOf(row, QStringLiteral("同意年月日"));
    s.同意加療期間_自 = dateOf(row, QStringLiteral("同意要加療期間年月日_自"));
    s.同意加療期間_至 = dateOf(row, QStringLiteral("同意要加療期間年月日_至"));
    s.傷病名付記 = text(u"傷病名（付記）");
    s.Chk_交付 = flagOfCode(numberOf(row, QStringLiteral("施術報告書FLG")));
    s.交付 = dateOf(row, QStringLiteral("交付日"));
    s.前回交付 = dateOf(row, QStringLiteral("前回交付日"));
    s.施術報告書内容 = text(u"施術報告書（内容）");
    s.施術報告書経過 = text(u"施術報告書（経過）");
    s.施術報告書特記 = text(u"施術報告書（特記）");
    s.状態記入書 = text(u"状態記入書（必要な理由）");
    // Taken with textOf and not through sheetText, unlike the texts above, so it stays a plain
    // string.
    s.施術報告書平均 = textOf(row, QStringLiteral("施術報告書（平均）"));
    return s;
}

SheetCard storedCard(const StoredColumns &row)
{
    const auto text = [&row](const char16_t *column) { return sheetTextOf(row, QString::fromUtf16(column)); };
    SheetCard c;
    c.被保険者証記号 = text(u"被保険者証記号");
    c.被保険者証番号 = text(u"被保険者証番号");
    c.被保険者名 = textOf(row, QStringLiteral("被保険者名"));
    c.被保険者カナ = text(u"被保険者ｶﾅ");
    // 性別 is also a column of the main row. The row passed in must come from the card's table, or
    // the patient's sex would be read as the insured's.
    c.sex = numberOf(row, QStringLiteral("性別")) == 1 ? Sex::Female : Sex::Male;
    c.生年月日 = dateOf(row, QStringLiteral("生年月日"));
    c.郵便番号 = text(u"郵便番号");
    c.住所 = text(u"住所");
    c.住所カナ = text(u"住所ｶﾅ");
    c.電話番号 = text(u"電話番号");
    c.資格取得 = dateOf(row, QStringLiteral("資格取得"));
    c.有効期限 = dateOf(row, QStringLiteral("有効期限"));
    c.事業所の名称 = text(u"事業所の名称");
    c.事業所の所在地 = text(u"事業所の所在地");
    c.保険者番号 = text(u"保険者番号");
    c.保険者名 = text(u"保険者名");
    c.保険者所在地 = text(u"保険者所在地");
    c.患者住所 = text(u"患者住所");
    c.患者住所カナ = text(u"患者住所ｶﾅ");
    c.患者電話番号 = text(u"患者電話番号");
    c.患者郵便番号 = text(u"患者郵便番号");
    return c;
}

StoredChart storedChart(const StoredColumns &row)
{
    StoredChart chart;
    const auto &names = bodyRegionNames();
    // One index joins a name to its place in both arrays, which have one element per region. A
    // missing column reads 0 and leaves its region without a tick, so a row without the second set
    // gives an empty second chart.
    for (size_t i = 0; i < names.size(); ++i) {
        chart.人体図[i] = flagOfCode(numberOf(row, names[i]));
        chart.人体図2[i] = flagOfCode(numberOf(row, names[i] + QStringLiteral("2")));
    }
    return chart;
}

} // namespace kb::sheet
