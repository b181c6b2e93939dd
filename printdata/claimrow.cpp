/*
 * Composes one claim row from values already read, and holds the readers that fill those values
 * from the sheet and practice views. claimSheetFromView and claimPracticeFromView copy the view
 * columns, takeChargedCodes then overrides three of the sheet's codes, and composeClaimRow turns
 * sheet, kind, practice, print setting and fee state into the finished columns. It writes them by
 * name through RowWriter, which finds the position in claimColumnNames, the one list that fixes
 * the column order. Texts that stand in for another value are also noted in the row's held list.
 * Composing reads no database, so the same input and options give the same row.
 */
#include "printdata/claimrow.h"

#include "common/eradate.h"
#include "common/rulemonths.h"
#include "common/textentry.h"
#include "fees/feecalc.h"
#include "platform/database.h"
#include "platform/textforms.h"
#include "printdata/patientcalcstate.h"
#include "printdata/printdatacontext.h"

#include <QDate>
#include <QHash>
#include <QTextBoundaryFinder>

#include <cmath>

namespace kb {

// The order is the contract: a name's index plus one is its position in ClaimRow and the parameter
// BuildClaimData binds. A name added or moved here shifts all that follow. Too many names fail to
// compile, but too few would leave empty names at the end without an error.
const std::array<QString, ClaimColumnCount> &claimColumnNames()
{
    static const std::array<QString, ClaimColumnCount> names = {
    QStringLiteral("患者ID"), QStringLiteral("患者名"), QStringLiteral("ﾌﾘｶﾞﾅ"), QStringLiteral("施術種別"),
    QStringLiteral("性別"), QStringLiteral("生年月日（年号）"), QStringLiteral("生年年号名"),
    QStringLiteral("生年月日（表示）"), QStringLiteral("生年月日（西暦）"), QStringLiteral("続柄名"),
    QStringLiteral("世帯主でない本人FLG"), QStringLiteral("保険制度"), QStringLiteral("制度FLG"),
    QStringLiteral("家族FLG"), QStringLiteral("本人家族区分"), QStringLiteral("負担割合"),
    QStringLiteral("（老保）都道府県名"), QStringLiteral("（老保）市町村名"), QStringLiteral("まる福種別"),
    QStringLiteral("（まる福）福祉番号"), QStringLiteral("（まる福）市町村名"), QStringLiteral("（まる福）受給者番号"),
    QStringLiteral("往療理由"), QStringLiteral("往療理由1"), QStringLiteral("往療理由2"),
    QStringLiteral("往療理由3"), QStringLiteral("保険者番号"), QStringLiteral("保険者名"),
    QStringLiteral("保険者名（表示）"), QStringLiteral("被保険者証記号"), QStringLiteral("被保険者証番号"),
    QStringLiteral("被保険者名（表示）"), QStringLiteral("被保険者ｶﾅ（表示）"), QStringLiteral("被保険者生年月日（年号）"),
    QStringLiteral("被保険者生年月日（表示）"), QStringLiteral("被保険者性別"), QStringLiteral("郵便番号（数字）"),
    QStringLiteral("住所"), QStringLiteral("住所ｶﾅ"), QStringLiteral("電話番号"), QStringLiteral("事業所の名称"),
    QStringLiteral("事業所の所在地"), QStringLiteral("郵便番号"), QStringLiteral("住所２"),
    QStringLiteral("被保険者名"), QStringLiteral("電話番号２"), QStringLiteral("患者郵便番号"),
    QStringLiteral("患者住所"), QStringLiteral("患者電話番号"), QStringLiteral("傷病名（表示）"),
    QStringLiteral("神経痛FLG"), QStringLiteral("リウマチFLG"), QStringLiteral("頸腕症候群FLG"),
    QStringLiteral("五十肩FLG"), QStringLiteral("腰痛症FLG"), QStringLiteral("頸椎捻挫後遺症FLG"),
    QStringLiteral("その他FLG"), QStringLiteral("傷病名（その他）"), QStringLiteral("傷病名（付記）"),
    QStringLiteral("主要症状"), QStringLiteral("ﾚｾﾌﾟﾄ摘要"), QStringLiteral("ﾚｾﾌﾟﾄ摘要（前段）"),
    QStringLiteral("往療施術者別施術日"), QStringLiteral("発病年月日（年号）"), QStringLiteral("発病年月日（年）"),
    QStringLiteral("発病年月日（月）"), QStringLiteral("発病年月日（日）"), QStringLiteral("初療年月日（表示）"),
    QStringLiteral("初療年月日（西暦）"), QStringLiteral("発病原因"), QStringLiteral("業務上その他"),
    QStringLiteral("発病原因理由"), QStringLiteral("その経過"), QStringLiteral("同意医師名"),
    QStringLiteral("同意医師病院名"), QStringLiteral("同意医師所在地"), QStringLiteral("傷病名２"),
    QStringLiteral("同意年月日（年号名）"), QStringLiteral("同意年月日（表示）"), QStringLiteral("同意要加療期間年月日_自（年号名）"),
    QStringLiteral("同意要加療期間年月日_自（表示）"), QStringLiteral("同意要加療期間年月日_至（年号名）"),
    QStringLiteral("同意要加療期間年月日_至（表示）"), QStringLiteral("今月初療日"), QStringLiteral("転帰"),
    QStringLiteral("施術日数"), QStringLiteral("施術開始日（年号）"), QStringLiteral("施術開始日"),
    QStringLiteral("施術終了日（年号）"), QStringLiteral("施術終了日"), QStringLiteral("施術報告書交付料"),
    QStringLiteral("施術総料金"), QStringLiteral("一部負担額"), QStringLiteral("（まる福）負担額"),
    QStringLiteral("自己負担額"), QStringLiteral("委任区分"), QStringLiteral("償還FLG"),
    QStringLiteral("終了日（年号）"), QStringLiteral("終了日（和暦）"), QStringLiteral("施術所名"),
    QStringLiteral("施術者名"), QStringLiteral("施術者ﾌﾘｶﾞﾅ"), QStringLiteral("施術者記号番号２"),
    QStringLiteral("施術者記号番号"), QStringLiteral("施術所郵便番号"), QStringLiteral("施術所住所"),
    QStringLiteral("施術所電話番号"), QStringLiteral("施術所FAX番号"), QStringLiteral("保健所登録区分"),
    QStringLiteral("口座印字FLG"), QStringLiteral("預金種別"), QStringLiteral("金融機関名"),
    QStringLiteral("金融機関種別"), QStringLiteral("支店名"), QStringLiteral("支店種別"),
    QStringLiteral("口座名義人"), QStringLiteral("口座名義人ﾌﾘｶﾞﾅ"), QStringLiteral("口座番号"),
    QStringLiteral("はりのみ日数"), QStringLiteral("きゅうのみ日数"), QStringLiteral("ﾏｯｻｰｼﾞFLG"),
    QStringLiteral("温罨法FLG"), QStringLiteral("電療日数"), QStringLiteral("変形徒手FLG"),
    QStringLiteral("処理年月"), QStringLiteral("委任欄住所"), QStringLiteral("委任欄氏名"),
    QStringLiteral("委任先名"), QStringLiteral("委任先郵便番号"), QStringLiteral("委任先住所"),
    QStringLiteral("レセプト回数"), QStringLiteral("汐見市FLG"), QStringLiteral("口座（表示）"),
    QStringLiteral("番号欄１"), QStringLiteral("番号欄２"), QStringLiteral("番号欄FLG"),
    QStringLiteral("償還FLG２"), QStringLiteral("施術報告書交付FLG"), QStringLiteral("前回交付日（年）"),
    QStringLiteral("前回交付日（月）"), QStringLiteral("交付年号名"), QStringLiteral("交付日（年）"),
    QStringLiteral("交付日（月）"), QStringLiteral("交付日（日）"), QStringLiteral("施術報告書（内容）"),
    QStringLiteral("施術報告書（経過）"), QStringLiteral("施術報告書（特記）"), QStringLiteral("施術報告書（平均）"),
    QStringLiteral("集計用保険者番号"), QStringLiteral("負担区分"), QStringLiteral("福祉施術所名FLG"),
    QStringLiteral("保険種別名"), QStringLiteral("前回交付年号名"),
    };
    return names;
}

// Counts from 1, which leaves 0 free to mean an unknown name. The hash is built once, at the first
// call, and relies on the names being distinct: of two equal ones only the later position would be
// found.
int claimColumnPosition(const QString &name)
{
    static const QHash<QString, int> positions = [] {
        QHash<QString, int> h;
        const auto &names = claimColumnNames();
        for (int i = 0; i < ClaimColumnCount; ++i)
            h.insert(names[std::size_t(i)], i + 1);
        return h;
    }();
    return positions.value(name, 0);
}

// An unknown name gives an invalid QVariant here, whereas RowWriter::set asserts on it.
QVariant ClaimRow::operator[](const QString &column) const
{
    const int position = claimColumnPosition(column);
    return position > 0 ? at(position) : QVariant();
}

namespace {

QVariant num(qint64 n)
{
    return QVariant(qlonglong(n));
}

QVariant cur(Money m)
{
    return QVariant::fromValue(m);
}

// Pads only: 7 becomes 07, and a longer number is not cut.
QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// A value FormatEra cannot format gives a null text, which RowWriter::text stores as an empty one.
QString eraFormat(const QVariant &value, const QString &format)
{
    return FormatEra(value, format).value_or(QString());
}

// Format(text, "00000000"): a number padded with zeros to eight digits; any
// other text as it is.
QString eightDigits(const QString &text)
{
    const std::optional<double> n = numericText(text);
    // Below 1e15 a double still holds every whole number exactly, so the conversion loses no
    // digit. A text read as 138057 comes out as 00138057.
    if (!n || *n < 0 || *n >= 1e15)
        return text;
    return QStringLiteral("%1").arg(qint64(std::llround(*n)), 8, 10, QLatin1Char('0'));
}

// Gives 本人家族区分. Only burden code 2 tells the insured person from the family: 2 for himself, 6 for
// a family member; the other codes give the same result for both.
int familyCode(int burden, bool insuredHimself)
{
    switch (burden) {
    case 2: return insuredHimself ? 2 : 6; // 3割
    case 1: return 0;                      // 老3割
    case 0:                                // 1割
    case 4: return 8;                      // 老2割
    case 3: return 4;                      // 2割
    default: return 0;                     // 9 なし and anything else
    }
}

// Gives 負担区分, a numbering of its own: by the shares named in familyCode, codes 0, 4, 1, 2 and 3
// become 1 to 5 in that order. It is not the sheet::burdenCode that takeChargedCodes calls, which
// makes the code passed in here.
int burdenCode(int burden)
{
    switch (burden) {
    case 0: return 1;
    case 1: return 3;
    case 2: return 4;
    case 3: return 5;
    case 4: return 2;
    case 9: return 9;
    default: return 0;
    }
}

// Has to return the same object at each call, as composeClaimRow compares addresses to tell
// whether an account was chosen.
const BankAccount &blankAccount()
{
    static const BankAccount blank;
    return blank;
}

// The claim row under construction, written by column name.
class RowWriter
{
public:
    explicit RowWriter(ClaimRow &row) : m_row(row) {}
    void set(const char *column, const QVariant &value)
    {
        // The column must be spelled exactly as in claimColumnNames, including half-width kana and
        // full-width brackets; the assertion checks this in debug builds.
        const int position = claimColumnPosition(QString::fromUtf8(column));
        Q_ASSERT(position > 0);
        m_row.at(position) = value;
    }
    // Callers pass QString() for a blank column; the row then holds an empty text, not a null one.
    void text(const char *column, const QString &value) { set(column, value.isNull() ? QStringLiteral("") : value); }
    // A text that holds either the sheet's value of its own name or, where
    // `own` is false, the value named `other`, which the row then records.
    void either(const char *column, bool own, const QString &value, const QString &otherValue, const char *other)
    {
        text(column, own ? value : otherValue);
        // Only a substitution is recorded, as the pair of the column written and the column its
        // value came from.
        if (!own)
            m_row.held.append({QString::fromUtf8(column), QString::fromUtf8(other)});
    }
    void number(const char *column, qint64 value) { set(column, num(value)); }
    void money(const char *column, Money value) { set(column, cur(value)); }

private:
    ClaimRow &m_row;
};

// The second spelling is optional and serves names written with either 頚 or 頸. The bool goes
// through RowWriter::number as 0 or 1.
bool containsEither(const QString &text, const char *a, const char *b = nullptr)
{
    return text.contains(QString::fromUtf8(a)) || (b && text.contains(QString::fromUtf8(b)));
}

} // namespace

namespace claimtext {

// Widens the name, puts a space between its characters and sets it in brackets: 汐見市 becomes ( 汐 見
// 市 ) before the last widening, which also covers the brackets and spaces added here. An empty
// name gives no brackets.
QString insurerDisplay(const QString &insurerName)
{
    const QString s = toFullWidth(insurerName);
    if (s.isEmpty())
        return QString();
    // Spaced by the characters a reader sees: a kanji beyond the basic
    // plane (𠮷) or a letter with its combining mark is never cut apart.
    QStringList characters;
    QTextBoundaryFinder at(QTextBoundaryFinder::Grapheme, s);
    // At the end of the text toNextBoundary returns -1, which is below from and ends the loop.
    for (qsizetype from = 0, to = at.toNextBoundary(); to > from; from = to, to = at.toNextBoundary())
        characters << s.mid(from, to - from);
    QString out = QStringLiteral("( ");
    // Up to 16 characters are spaced, which makes at most 31 with the spaces; a longer name stays
    // unspaced. The count is of visible characters, not of UTF-16 units.
    out += characters.size() <= 16 ? characters.join(u' ') : s;
    out += QStringLiteral(" )");
    return toFullWidth(out);
}

// A single missing part prints as one space, and only a date with all three missing is blank. With
// the units of the patient's birthday, 35, 0, 12 gives "35年  月 12日生". Numbers are not padded,
// unlike in paddedDate.
QString birthText(int year, int month, int day, const QString &yearUnit, const QString &monthUnit,
                  const QString &dayUnit)
{
    if (year == 0 && month == 0 && day == 0)
        return QString();
    const auto part = [](int n) { return n == 0 ? QStringLiteral(" ") : QString::number(n); };
    return part(year) + yearUnit + part(month) + monthUnit + part(day) + dayUnit;
}

// Numbers below ten get a leading space so the parts line up: 5, 4, 1 gives " 5年 4月 1日". A single
// zero part prints as " 0"; only three zeros give a blank.
QString paddedDate(int year, int month, int day)
{
    if (year == 0 && month == 0 && day == 0)
        return QString();
    const auto part = [](int n) { return (n < 10 ? QStringLiteral(" ") : QString()) + QString::number(n); };
    return part(year) + QStringLiteral("年") + part(month) + QStringLiteral("月") + part(day)
        + QStringLiteral("日");
}

// Joins era and numbers into a text such as 昭和35/4/12, checks it, and formats it as 1960/04/12. A
// text IsEraDate refuses gives a blank, so a partly filled date does not reach the formatting
// unchecked.
QString westernDate(const QString &eraName, int year, int month, int day)
{
    if (year == 0 && month == 0 && day == 0)
        return QString();
    const QString text = eraName + QString::number(year) + QLatin1Char('/') + QString::number(month)
        + QLatin1Char('/') + QString::number(day);
    if (!IsEraDate(text))
        return QString();
    return eraFormat(text, QStringLiteral("yyyy/mm/dd"));
}

// Two lines parted by CR LF: bank, branch, deposit kind and number, then the holder and the
// reading of the name. The kind codes count from 1 and index the word lists at code - 1; a code
// outside 1 to 4 adds no word. The caller sets the number of blanks between bank and branch.
QString accountText(const BankAccount &a, int bankBranchBlanks)
{
    const auto word = [](int code, const char *const words[4]) {
        return code >= 1 && code <= 4 ? QString::fromUtf8(words[code - 1]) : QString();
    };
    static const char *const bankWords[4] = {"銀行", "金庫", "農協", "信用組合"};
    static const char *const branchWords[4] = {"本店", "支店", "出張所", "営業部"};
    static const char *const depositWords[4] = {"普通", "当座", "通知", "別段"};
    return a.金融機関名 + word(a.金融機関種別, bankWords) + QString(bankBranchBlanks, QLatin1Char(' '))
        + a.支店名 + word(a.支店種別, branchWords) + QStringLiteral("  ") + word(a.預金種別, depositWords)
        + QLatin1Char(' ') + a.口座番号 + QStringLiteral("\r\n") + a.口座名義人 + QStringLiteral("  ")
        + a.口座名義人ﾌﾘｶﾞﾅ;
}

// Takes the third and fourth of eight digits. A six-digit number is padded first, so its leading
// pair lands there: 138057 becomes 00138057 and gives 13. A text that is no number is cut as it
// stands.
QString prefectureOfInsurer(const QString &insurerNumber)
{
    return eightDigits(insurerNumber).mid(2, 2);
}

} // namespace claimtext

// Expects a sheet that has already been through takeChargedCodes when the charged codes are to
// count. The order of the writes does not matter to the row, as each goes to a fixed position, but
// several local values chosen early, such as payer, delegation and endDate, steer columns far
// below.
ComposedClaim composeClaimRow(const ClaimRowInput &in, const ClaimRowOptions &options)
{
    using namespace claimtext;
    // Stands in when the input has no fee state, so the fee columns get the default values of
    // FeeCalcState and the rest of the row is composed as usual.
    static const FeeCalcState noFees;
    const ClaimSheetValues &v = in.sheet;
    const ClaimKindValues &k = in.kind;
    const ClaimPracticeValues &p = in.practice;
    const FeeCalcState &f = in.fees ? *in.fees : noFees;
    const QDate month = dateFromStored(in.currentMonth);

    ComposedClaim out;
    RowWriter w(out.row);

    // Patient (1-26).
    w.text("患者ID", v.患者ID);
    w.text("患者名", v.患者名);
    w.text("ﾌﾘｶﾞﾅ", v.ﾌﾘｶﾞﾅ);
    w.number("施術種別", v.施術種別);
    w.number("性別", v.性別);
    w.number("生年月日（年号）", v.生年月日年号);
    w.text("生年年号名", v.生年年号名);
    w.text("生年月日（表示）", birthText(v.生年月日年, v.生年月日月, v.生年月日日, QStringLiteral("年 "),
                                         QStringLiteral("月 "), QStringLiteral("日生")));
    w.text("生年月日（西暦）", westernDate(v.生年年号名, v.生年月日年, v.生年月日月, v.生年月日日));
    // Changes the printed relation only. insuredHimself below still goes by the sheet's own 続柄, so
    // such a patient can count as family in 本人家族区分.
    w.text("続柄名", k.老人保健FLG == 1 ? QStringLiteral("本人") : v.続柄);
    w.number("世帯主でない本人FLG", v.世帯主でない本人FLG);
    w.text("保険制度", k.保険制度);
    w.number("制度FLG", k.制度FLG);
    const bool insuredHimself = v.続柄 == QStringLiteral("本人") || v.世帯主でない本人FLG == 1;
    // The option picks which test exempts a patient from the family flag. An exempt patient gets 0
    // whatever the relation; others get 1 unless they are the insured person.
    const bool familyExempt = options.familyRule == ClaimRowOptions::FamilyRule::SystemFlag3
        ? k.制度FLG == 3
        : k.老人保健FLG == 1;
    w.number("家族FLG", familyExempt || insuredHimself ? 0 : 1);
    w.number("本人家族区分", familyCode(v.負担割合, insuredHimself));
    // Comes from the fee state, while 本人家族区分 above comes from the sheet's burden code;
    // takeChargedCodes is what brings the two to the same source.
    w.number("負担割合", f.BurdenTenths);
    // Decides only the two （老保） columns. The names of the insured person further down go by
    // oldAgeKind, which tests the flag whatever the option says, so the two can differ.
    const bool oldAge = options.oldAgeBlock == ClaimRowOptions::OldAgeBlock::InsuranceSystemName
        ? k.保険制度 == QStringLiteral("老人保健")
        : k.老人保健FLG == 1;
    w.text("（老保）都道府県名", oldAge ? v.老保都道府県名 : QString());
    w.either("（老保）市町村名", oldAge, v.老保市町村名, v.保険者名, "保険者名");
    w.number("まる福種別", v.まる福種別);
    // Kind 0 means no welfare: the three texts are then blanked even if the sheet still holds
    // values.
    const bool welfare = v.まる福種別 != 0;
    w.text("（まる福）福祉番号", welfare ? v.まる福福祉番号 : QString());
    w.text("（まる福）市町村名", welfare ? v.まる福市町村名 : QString());
    w.text("（まる福）受給者番号", welfare ? v.まる福受給者番号 : QString());
    const bool visits = v.往療種別 == 1;
    // Without 往療種別 1 the text and its three codes are cleared together. With the option set, the
    // text also needs 往療理由3 to be 1.
    w.text("往療理由", visits && (!options.reasonTextNeedsReason3 || v.往療理由3 == 1) ? v.往療理由 : QString());
    w.number("往療理由1", visits ? v.往療理由1 : 0);
    w.number("往療理由2", visits ? v.往療理由2 : 0);
    w.number("往療理由3", visits ? v.往療理由3 : 0);

    // Insurer and insured person (27-49).
    const bool oldAgeKind = k.老人保健FLG == 1;
    w.text("保険者番号", v.保険者番号);
    w.text("保険者名", v.保険者名);
    w.text("保険者名（表示）", insurerDisplay(v.保険者名));
    w.text("被保険者証記号", v.被保険者証記号);
    w.text("被保険者証番号", v.被保険者証番号);
    // For an old-age kind the patient's own name and reading take the place of the insured
    // person's, and the row records that they did.
    w.either("被保険者名（表示）", !oldAgeKind, v.被保険者名, v.患者名, "患者名");
    w.either("被保険者ｶﾅ（表示）", !oldAgeKind, v.被保険者ｶﾅ, v.ﾌﾘｶﾞﾅ, "ﾌﾘｶﾞﾅ");
    w.number("被保険者生年月日（年号）", v.被保険者生年月日年号);
    w.text("被保険者生年月日（表示）",
           birthText(v.被保険者生年月日年, v.被保険者生年月日月, v.被保険者生年月日日, QStringLiteral(" 年 "),
                     QStringLiteral(" 月 "), QStringLiteral(" 日生")));
    w.number("被保険者性別", v.被保険者性別);
    w.text("郵便番号（数字）", QString(v.郵便番号).remove(QLatin1Char('-')));
    w.text("住所", v.住所);
    w.text("住所ｶﾅ", v.住所ｶﾅ);
    w.text("電話番号", v.電話番号);
    w.text("事業所の名称", v.事業所の名称);
    w.text("事業所の所在地", v.事業所の所在地);
    w.text("郵便番号", v.郵便番号);
    w.text("住所２", v.住所);
    w.text("被保険者名", v.被保険者名);
    w.text("電話番号２", v.電話番号);
    w.text("患者郵便番号", v.患者郵便番号);
    w.text("患者住所", v.患者住所);
    w.text("患者電話番号", v.患者電話番号);

    // Illness, consent and description (50-83).
    QString diseases = v.傷病名;
    // Adds only the texts that are filled and puts the comma only between two of them: 腰痛症,
    // nothing and 右側 give 腰痛症、右側. The result serves both 傷病名（表示） and 傷病名２.
    for (const QString &more : {v.傷病名その他, v.傷病名付記}) {
        if (more.isEmpty())
            continue;
        if (!diseases.isEmpty())
            diseases += QStringLiteral("、");
        diseases += more;
    }
    // The flags search this text alone; a disease named in その他 or 付記 sets none of the named flags.
    // Several can be set at once, as each is a search of its own.
    const QString disease = v.傷病名.trimmed();
    const QString otherDisease = v.傷病名その他.trimmed();
    w.text("傷病名（表示）", diseases);
    w.number("神経痛FLG", containsEither(disease, "神経痛"));
    w.number("リウマチFLG", containsEither(disease, "リウマチ"));
    w.number("頸腕症候群FLG", containsEither(disease, "頚腕症候群", "頸腕症候群"));
    w.number("五十肩FLG", containsEither(disease, "五十肩"));
    w.number("腰痛症FLG", containsEither(disease, "腰痛症"));
    w.number("頸椎捻挫後遺症FLG", containsEither(disease, "頚椎捻挫後遺症", "頸椎捻挫後遺症"));
    w.number("その他FLG", otherDisease.isEmpty() ? 0 : 1);
    w.text("傷病名（その他）", otherDisease);
    w.text("傷病名（付記）", v.傷病名付記);
    w.text("主要症状", v.主要症状);

    // The full text loses every marker, the lead text is what stands before the first one: A★★B★★C
    // gives ABC and A. Without a marker both are the whole description, and a marker at the very
    // start leaves the lead empty.
    const QString description = options.trimDescription ? v.ﾚｾﾌﾟﾄ摘要.trimmed() : v.ﾚｾﾌﾟﾄ摘要;
    const QString marker = QStringLiteral("★★");
    const int markerAt = description.indexOf(marker);
    QString fullDescription = markerAt < 0 ? description : QString(description).remove(marker);
    QString leadDescription = markerAt < 0 ? description : description.left(markerAt);
    // From October 2024 a one-art day is named in front of the description.
    if (isOnOrAfter(dateFromStored(in.currentMonth), RuleMonth::October2024) && f.施術種別 == 1) {
        // Both lines can appear, needle first, each ended by a carriage return. They are added
        // after the split at the marker, so that the lead text carries them too.
        QString oneArt;
        if (f.NeedleOnlyDays >= 1)
            oneArt += QStringLiteral("１術：はり\r");
        if (f.MoxaOnlyDays >= 1)
            oneArt += QStringLiteral("１術：きゅう\r");
        fullDescription.prepend(oneArt);
        leadDescription.prepend(oneArt);
    }
    w.text("ﾚｾﾌﾟﾄ摘要", fullDescription);
    w.text("ﾚｾﾌﾟﾄ摘要（前段）", leadDescription);

    QString practitionerDays;
    // Uses entries 1 to 8 of the two arrays, so entry 0 is not read. Each practitioner with days
    // gets a paragraph of name, day list and 日, wrapped by WrapDayList and ended by a carriage
    // return.
    for (int n = 1; n <= 8; ++n) {
        const QString &list = f.PractitionerDayLists[std::size_t(n)];
        if (list.isEmpty())
            continue;
        // The list's last character is dropped before 日 is added; the check for an empty list
        // above keeps chopped(1) within its range.
        practitionerDays += WrapDayList(in.practitionerNames[std::size_t(n)] + QStringLiteral("：")
                                        + list.chopped(1) + QStringLiteral("日"));
        practitionerDays += QLatin1Char('\r');
    }
    w.text("往療施術者別施術日", practitionerDays);

    w.text("発病年月日（年号）", v.発病年月日年号);
    w.text("発病年月日（年）", v.発病年月日年.trimmed());
    w.text("発病年月日（月）", v.発病年月日月.trimmed());
    w.text("発病年月日（日）", v.発病年月日日.trimmed());
    // Pads like paddedDate but has no blank case: the first-visit text keeps its units even when
    // the sheet has no date, with " 0" for each missing number.
    const auto padded = [](int n) { return (n < 10 ? QStringLiteral(" ") : QString()) + QString::number(n); };
    w.text("初療年月日（表示）", v.初療年月日年号名 + QLatin1Char(' ') + padded(v.初療年月日年)
                                     + QStringLiteral("年") + padded(v.初療年月日月) + QStringLiteral("月")
                                     + padded(v.初療年月日日) + QStringLiteral("日"));
    w.text("初療年月日（西暦）", westernDate(v.初療年月日年号名, v.初療年月日年, v.初療年月日月,
                                             v.初療年月日日));
    w.number("発病原因", v.発病原因);
    w.text("業務上その他", v.業務上その他);
    w.text("発病原因理由", v.発病原因理由);
    w.text("その経過", v.その経過);
    w.text("同意医師名", v.同意医師名);
    w.text("同意医師病院名", v.同意医師病院名);
    w.text("同意医師所在地", v.同意医師所在地);
    w.text("傷病名２", diseases);
    // An era name is written only together with a date, so the era of an unfilled date does not
    // print alone.
    const auto consent = [&w](const char *eraColumn, const char *textColumn, const ClaimSheetValues::EraDay &d) {
        const QString text = paddedDate(d.year, d.month, d.day);
        w.text(eraColumn, text.isEmpty() ? QString() : d.eraName);
        w.text(textColumn, text);
    };
    consent("同意年月日（年号名）", "同意年月日（表示）", v.同意年月日);
    consent("同意要加療期間年月日_自（年号名）", "同意要加療期間年月日_自（表示）", v.同意要加療期間年月日_自);
    consent("同意要加療期間年月日_至（年号名）", "同意要加療期間年月日_至（表示）", v.同意要加療期間年月日_至);

    // Claim period and amounts (84-99).
    w.number("今月初療日", firstVisitDayInMonth(v.初療年月日年号名, v.初療年月日年, v.初療年月日月,
                                                v.初療年月日日, in.currentMonth));
    w.number("転帰", v.転帰);
    w.number("施術日数", f.施術日数);
    // The month's era and its year and month as digits: October 2024 gives 令和 and 0610. The start
    // and end dates are made by adding two digits for the day.
    const QString monthEra = eraFormat(month, QStringLiteral("ggg"));
    const QString monthYm = eraFormat(month, QStringLiteral("eemm"));
    const int lastDay = month.isValid() ? month.daysInMonth() : 0;
    if (f.FirstTreatmentDay == 0) {
        w.text("施術開始日（年号）", QString());
        w.text("施術開始日", QString());
    } else {
        w.text("施術開始日（年号）", monthEra);
        // A claim starts on the first treated day only when FirstVisitDay is set; otherwise it
        // starts on the 1st. In October 2024 with a first treatment on the 7th that is 061007 or
        // 061001.
        w.text("施術開始日", monthYm + (f.FirstVisitDay != 0 ? twoDigits(f.FirstTreatmentDay) : QStringLiteral("01")));
    }
    // Stays empty when nothing was treated in the month, which blanks the two 終了日 columns further
    // down as well.
    QString endDate;
    if (f.LastTreatmentDay == 0) {
        w.text("施術終了日（年号）", QString());
        w.text("施術終了日", QString());
    } else {
        // Without an outcome, or 継続, the claim runs to the month's end.
        const int endDay = v.転帰 <= 1 ? lastDay : f.LastTreatmentDay;
        // With 転帰 0 or 1 October 2024 ends as 061031; with 転帰 2 and the last treatment on the 18th
        // it ends as 061018.
        w.text("施術終了日（年号）", monthEra);
        w.text("施術終了日", monthYm + twoDigits(endDay));
        endDate = month.toString(QStringLiteral("yyyy/MM/")) + twoDigits(endDay);
    }
    w.money("施術報告書交付料", f.ReportFee);
    w.money("施術総料金", f.施術総料金);
    w.money("一部負担額", f.一部負担額);
    w.money("（まる福）負担額", f.まる福負担額);
    w.money("自己負担額", f.自己負担額);

    // Delegation: the kind's payer and delegation codes, replaced by the insurer's print settings.
    int payer = k.ﾚｾﾌﾟﾄ支払機関;
    int delegation = k.ﾚｾﾌﾟﾄ代理人;
    int numberSetting = 0;
    // Keeps the code as it was given, while delegation takes the mapped one; the reimbursement
    // test below needs the unmapped value.
    int delegationValue = k.ﾚｾﾌﾟﾄ代理人;
    if (in.printSetting) {
        const ClaimPrintSetting &ps = *in.printSetting;
        // Indexed by the setting's code. A code outside the table leaves the kind's own value in
        // place.
        static const int payerBy[3] = {1, 2, 0};
        static const int delegationBy[5] = {1, 2, 0, 3, 0};
        if (ps.支払機関 >= 0 && ps.支払機関 <= 2)
            payer = payerBy[ps.支払機関];
        if (ps.委任 >= 0 && ps.委任 <= 4)
            delegation = delegationBy[ps.委任];
        numberSetting = ps.施術者番号;
        delegationValue = ps.委任;
    }
    // Code 4 of the settings maps to delegation 0 and sets reimbursement to 1, so such a claim has
    // no receiver and no account text. Without settings the kind's own code is tested.
    out.reimbursement = delegationValue == 4 ? 1 : 0;
    // Only the kind's code can be 9 here, as the table above does not yield it. It is settled by
    // the practice's data: 3 when a delegate is named, otherwise 1.
    if (delegation == 9)
        delegation = p.delegate.name.trimmed().isEmpty() ? 1 : 3;
    w.number("委任区分", delegation);
    w.number("償還FLG", out.reimbursement);
    w.text("終了日（年号）", endDate.isEmpty() ? QString() : eraFormat(endDate, QStringLiteral("ggg")));
    w.text("終了日（和暦）", endDate.isEmpty() ? QString() : eraFormat(endDate, QStringLiteral("eemmdd")));

    // Practice and bank account (100-118).
    QString number2;
    QString number;
    // The registration number is used when there is one and the insurer's setting is 0. Otherwise
    // a licence number is chosen by the treatment: massage, needle only, moxa only, or both.
    if (p.登録記号番号.isEmpty() || numberSetting != 0) {
        if (f.施術種別 == 0) {
            number = p.免許番号ﾏｯｻｰｼﾞ;
        } else if (f.鍼灸施術内容ｺｰﾄﾞ == 1) {
            number = p.免許番号鍼;
        } else if (f.鍼灸施術内容ｺｰﾄﾞ == 2) {
            number = p.免許番号灸;
        } else {
            // With both arts the needle licence goes to the second number and the moxa licence to
            // the main one; in the other cases the second stays empty.
            number2 = p.免許番号鍼;
            number = p.免許番号灸;
        }
    } else {
        number = p.登録記号番号;
    }
    w.text("施術所名", p.施術所名);
    w.text("施術者名", p.施術者名);
    w.text("施術者ﾌﾘｶﾞﾅ", p.施術者ﾌﾘｶﾞﾅ);
    w.text("施術者記号番号２", number2);
    w.text("施術者記号番号", number);
    w.text("施術所郵便番号", p.郵便番号);
    w.text("施術所住所", p.所在地);
    w.text("施術所電話番号", p.電話番号);
    w.text("施術所FAX番号", p.FAX番号);
    w.number("保健所登録区分", p.保健所登録区分);

    // Payer 1 takes the practice's account and 2 the agent's. Payer 3 takes the practice's only
    // when the insurer's prefecture differs from the edition's. Every other case keeps the blank
    // account.
    const BankAccount *account = &blankAccount();
    if (payer == 1)
        account = &p.account;
    else if (payer == 2)
        account = &p.agentAccount;
    else if (payer == 3 && prefectureOfInsurer(v.保険者番号) != in.prefectureNumber)
        account = &p.account;
    // Tests which object was chosen, not what it holds: a chosen account with empty fields still
    // gives 1.
    w.number("口座印字FLG", account == &blankAccount() ? 0 : 1);
    w.number("預金種別", account->預金種別);
    w.text("金融機関名", account->金融機関名);
    w.number("金融機関種別", account->金融機関種別);
    w.text("支店名", account->支店名);
    w.number("支店種別", account->支店種別);
    w.text("口座名義人", account->口座名義人);
    w.text("口座名義人ﾌﾘｶﾞﾅ", account->口座名義人ﾌﾘｶﾞﾅ);
    w.text("口座番号", account->口座番号);

    // Treatment content and delegation (119-137).
    w.number("はりのみ日数", f.NeedleOnlyDays);
    w.number("きゅうのみ日数", f.MoxaOnlyDays);
    // Needs both the massage kind and at least one body part; a massage claim without parts gives
    // 0.
    w.number("ﾏｯｻｰｼﾞFLG", f.施術種別 == 0 && f.ﾏｯｻｰｼﾞ部位数 >= 1 ? 1 : 0);
    w.number("温罨法FLG", f.温罨法等);
    w.number("電療日数", f.ElectroDayCount);
    w.number("変形徒手FLG", f.DeformityPresent);
    // Year and month as one number, 202410 for October 2024, or 0 when the stored month is no
    // valid date.
    w.number("処理年月", month.isValid() ? month.year() * 100 + month.month() : 0);
    // The name is left out only when both the sheet's flag and the program's are 0; either one is
    // enough to print it.
    const QString applicant = v.委任欄氏名FLG == 0 && in.applicantNamePrint == 0 ? QString() : v.被保険者名;
    const DelegationReceiver practitioner{p.施術者名, p.郵便番号, p.所在地};
    // Points into the input or at the local practitioner, so it is valid only within this call.
    // Any delegation other than 1, 2 or 3 gives no receiver and blanks all five columns, the
    // applicant's address and name included.
    const DelegationReceiver *receiver = delegation == 1 ? &practitioner
        : delegation == 2                               ? &p.agent
        : delegation == 3                               ? &p.delegate
                                                        : nullptr;
    w.text("委任欄住所", receiver ? v.住所 : QString());
    w.text("委任欄氏名", receiver ? applicant : QString());
    w.text("委任先名", receiver ? receiver->name : QString());
    w.text("委任先郵便番号", receiver ? receiver->postalCode : QString());
    w.text("委任先住所", receiver ? receiver->address : QString());
    w.number("レセプト回数", v.レセプト回数);
    // Looks at the sheet's own town name, so it can be 1 even where the welfare columns were
    // blanked for kind 0.
    w.number("汐見市FLG", v.まる福市町村名.trimmed() == QStringLiteral("汐見市") ? 1 : 0);
    // This is the practice's account whichever account the payer selected above; only
    // reimbursement blanks it.
    w.text("口座（表示）", out.reimbursement == 1 ? QString() : accountText(p.account, options.bankBranchBlanks));
    // With setting 1 the registration number and the licences stand side by side. The trim removes
    // the space left when there is no second number. In the other settings the registration number
    // moves to the second field and the flag is 0.
    if (numberSetting == 1) {
        w.text("番号欄１", p.登録記号番号);
        w.text("番号欄２", (number2 + QLatin1Char(' ') + number).trimmed());
        w.number("番号欄FLG", out.reimbursement == 0 ? 1 : 0);
    } else {
        w.text("番号欄１", QString());
        w.text("番号欄２", p.登録記号番号);
        w.number("番号欄FLG", 0);
    }
    w.number("償還FLG２", out.reimbursement);

    // Treatment report, codes and the kind's name (138-153).
    const bool report = v.施術報告書FLG != 0;
    w.number("施術報告書交付FLG", v.施術報告書FLG);
    // Only the previous issue depends on the report flag; the era, date and texts of the present
    // one are passed on as they are.
    w.number("前回交付日（年）", report ? v.前回交付日年 : 0);
    w.number("前回交付日（月）", report ? v.前回交付日月 : 0);
    w.text("交付年号名", v.交付年号名);
    w.number("交付日（年）", v.交付日年);
    w.number("交付日（月）", v.交付日月);
    w.number("交付日（日）", v.交付日日);
    w.text("施術報告書（内容）", v.施術報告書内容);
    w.text("施術報告書（経過）", v.施術報告書経過);
    w.text("施術報告書（特記）", v.施術報告書特記);
    w.text("施術報告書（平均）", v.施術報告書平均);
    if (options.totalsColumns) {
        QString totalsNumber = v.保険者番号;
        // With prefecture 13, a six-digit number such as 134056 is totalled under 130011. Numbers
        // of another length or prefecture are left alone.
        if (totalsNumber.size() == 6 && totalsNumber.left(3) == in.prefectureNumber + QLatin1Char('4'))
            totalsNumber = in.prefectureNumber + QStringLiteral("0011");
        // Keeps the first four of eight digits: 39131234 becomes 39130000. A six-digit number is
        // padded first, so 130011 from the step above becomes 00130000.
        if (k.制度FLG == 3)
            totalsNumber = eightDigits(totalsNumber).left(4) + QStringLiteral("0000");
        w.text("集計用保険者番号", totalsNumber);
        w.number("負担区分", burdenCode(v.負担割合));
    } else {
        w.text("集計用保険者番号", QString());
        w.number("負担区分", 0);
    }
    // Either the sheet or the program's print flag is enough.
    w.number("福祉施術所名FLG", v.福祉施術所名FLG != 0 || in.welfareClinicNamePrint != 0 ? 1 : 0);
    w.text("保険種別名", k.保険種別名);
    // Also needs a year, so that the era is not printed beside a previous year of 0.
    w.text("前回交付年号名", report && v.前回交付日年 != 0 ? v.前回交付年号名 : QString());
    return out;
}

// Runs after claimSheetFromView, whose values for these three it overwrites, so that the row shows
// the codes the fees were charged by. A negative welfare kind becomes 0, which composeClaimRow
// takes as no welfare.
void takeChargedCodes(ClaimSheetValues &v, const sheet::FeeSheet &charged)
{
    v.負担割合 = int(sheet::burdenCode(charged.burden));
    v.まる福種別 = std::max(0, charged.welfareKind);
    v.施術報告書FLG = charged.reportIssued ? 1 : 0;
}

// The statement must stand on a row, and the positions must come from the same view. They are
// looked up by name, so the view's column order is free. A field added to the sheet has to be read
// here too, or it keeps its default.
ClaimSheetValues claimSheetFromView(const Statement &r, const RowColumns &c)
{
    const auto t = [&](const char *column) { return r.text(c[QString::fromUtf8(column)]); };
    const auto n = [&](const char *column) { return int(r.integer(c[QString::fromUtf8(column)])); };
    ClaimSheetValues v;
    v.患者ID = t("患者ID");
    v.患者名 = t("患者名");
    v.ﾌﾘｶﾞﾅ = t("ﾌﾘｶﾞﾅ");
    v.施術種別 = n("施術種別");
    v.性別 = n("性別");
    v.生年月日年号 = n("生年月日（年号）");
    v.生年年号名 = t("生年年号名");
    v.生年月日年 = n("生年月日（年）");
    v.生年月日月 = n("生年月日（月）");
    v.生年月日日 = n("生年月日（日）");
    v.続柄 = t("続柄");
    v.世帯主でない本人FLG = n("世帯主でない本人FLG");
    v.負担割合 = n("負担割合");
    v.老保都道府県名 = t("（老保）都道府県名");
    v.老保市町村名 = t("（老保）市町村名");
    v.まる福種別 = n("まる福種別");
    v.まる福福祉番号 = t("（まる福）福祉番号");
    v.まる福市町村名 = t("（まる福）市町村名");
    v.まる福受給者番号 = t("（まる福）受給者番号");
    v.往療種別 = n("往療種別");
    v.往療理由 = t("往療理由");
    v.往療理由1 = n("往療理由1");
    v.往療理由2 = n("往療理由2");
    v.往療理由3 = n("往療理由3");
    v.転帰 = n("転帰");
    v.レセプト回数 = n("レセプト回数");
    v.委任欄氏名FLG = n("委任欄氏名FLG");
    v.福祉施術所名FLG = n("福祉施術所名FLG");

    v.保険者番号 = t("保険者番号");
    v.保険者名 = t("保険者名");
    v.被保険者証記号 = t("被保険者証記号");
    v.被保険者証番号 = t("被保険者証番号");
    v.被保険者名 = t("被保険者名");
    v.被保険者ｶﾅ = t("被保険者ｶﾅ");
    v.被保険者性別 = n("被保険者性別");
    v.被保険者生年月日年号 = n("被保険者生年月日（年号）");
    v.被保険者生年月日年 = n("被保険者生年月日（年）");
    v.被保険者生年月日月 = n("被保険者生年月日（月）");
    v.被保険者生年月日日 = n("被保険者生年月日（日）");
    v.郵便番号 = t("郵便番号");
    v.住所 = t("住所");
    v.住所ｶﾅ = t("住所ｶﾅ");
    v.電話番号 = t("電話番号");
    v.患者住所 = t("患者住所");
    v.患者郵便番号 = t("患者郵便番号");
    v.患者電話番号 = t("患者電話番号");
    v.事業所の名称 = t("事業所の名称");
    v.事業所の所在地 = t("事業所の所在地");

    v.傷病名 = t("傷病名");
    v.傷病名その他 = t("傷病名（その他）");
    v.傷病名付記 = t("傷病名（付記）");
    v.主要症状 = t("主要症状");
    v.ﾚｾﾌﾟﾄ摘要 = t("ﾚｾﾌﾟﾄ摘要");
    v.発病原因 = n("発病原因");
    v.業務上その他 = t("業務上その他");
    v.発病原因理由 = t("発病原因理由");
    v.その経過 = t("その経過");
    // The parts of this date are texts, not numbers, and are trimmed only when the row is
    // composed; the first-visit date below is read as numbers.
    v.発病年月日年号 = t("発病年月日（年号）");
    v.発病年月日年 = t("発病年月日（年）");
    v.発病年月日月 = t("発病年月日（月）");
    v.発病年月日日 = t("発病年月日（日）");
    v.初療年月日年号名 = t("初療年月日（年号名）");
    v.初療年月日年 = n("初療年月日（年）");
    v.初療年月日月 = n("初療年月日（月）");
    v.初療年月日日 = n("初療年月日（日）");
    v.同意医師名 = t("同意医師名");
    v.同意医師病院名 = t("同意医師病院名");
    v.同意医師所在地 = t("同意医師所在地");
    // Builds the four column names from the shared start, such as 同意年月日（年号名） and 同意年月日（年）. The
    // values are given by position, so their order must match the fields of EraDay.
    const auto eraDay = [&](const char *prefix) {
        const QString p = QString::fromUtf8(prefix);
        return ClaimSheetValues::EraDay{r.text(c[p + QStringLiteral("（年号名）")]),
                                        int(r.integer(c[p + QStringLiteral("（年）")])),
                                        int(r.integer(c[p + QStringLiteral("（月）")])),
                                        int(r.integer(c[p + QStringLiteral("（日）")]))};
    };
    v.同意年月日 = eraDay("同意年月日");
    v.同意要加療期間年月日_自 = eraDay("同意要加療期間年月日_自");
    v.同意要加療期間年月日_至 = eraDay("同意要加療期間年月日_至");
    v.施術報告書FLG = n("施術報告書FLG");
    v.交付年号名 = t("交付年号名");
    v.交付日年 = n("交付日（年）");
    v.交付日月 = n("交付日（月）");
    v.交付日日 = n("交付日（日）");
    v.前回交付年号名 = t("前回交付年号名");
    v.前回交付日年 = n("前回交付日（年）");
    v.前回交付日月 = n("前回交付日（月）");
    v.施術報告書内容 = t("施術報告書（内容）");
    v.施術報告書経過 = t("施術報告書（経過）");
    v.施術報告書特記 = t("施術報告書（特記）");
    v.施術報告書平均 = t("施術報告書（平均）");
    return v;
}

// Reads the current row by column name without a position table, as a build needs it for one row
// only. BuildClaimData puts the start-up numbers over the registration and licence numbers read at
// the end.
ClaimPracticeValues claimPracticeFromView(const Statement &r)
{
    const auto t = [&r](const QString &column) { return r.text(column); };
    const auto n = [&r](const QString &column) { return int(r.integer(column)); };
    // The same eight columns exist twice: without a prefix for the practice and with 代理人 for the
    // agent. BankAccount is filled by position, so the order here must follow its fields.
    const auto account = [&](const QString &prefix) {
        return BankAccount{n(prefix + QStringLiteral("預金種別")), t(prefix + QStringLiteral("金融機関名")),
                           n(prefix + QStringLiteral("金融機関種別")), t(prefix + QStringLiteral("支店名")),
                           n(prefix + QStringLiteral("支店種別")), t(prefix + QStringLiteral("口座名義人")),
                           t(prefix + QStringLiteral("口座名義人ﾌﾘｶﾞﾅ")), t(prefix + QStringLiteral("口座番号"))};
    };
    ClaimPracticeValues p;
    p.施術所名 = t(QStringLiteral("施術所名"));
    p.施術者名 = t(QStringLiteral("施術者名"));
    p.施術者ﾌﾘｶﾞﾅ = t(QStringLiteral("施術者ﾌﾘｶﾞﾅ"));
    p.郵便番号 = t(QStringLiteral("郵便番号"));
    p.所在地 = t(QStringLiteral("所在地"));
    p.電話番号 = t(QStringLiteral("電話番号"));
    p.FAX番号 = t(QStringLiteral("FAX番号"));
    p.保健所登録区分 = n(QStringLiteral("保健所登録区分"));
    p.account = account(QString());
    p.agentAccount = account(QStringLiteral("代理人"));
    // Name, postal code and address, in the order composeClaimRow also uses to build the
    // practitioner as a receiver.
    p.agent = {t(QStringLiteral("代理人名")), t(QStringLiteral("代理人郵便番号")), t(QStringLiteral("代理人住所"))};
    p.delegate = {t(QStringLiteral("委任人名")), t(QStringLiteral("委任人郵便番号")), t(QStringLiteral("委任人住所"))};
    p.登録記号番号 = t(QStringLiteral("登録記号番号"));
    p.免許番号鍼 = t(QStringLiteral("免許番号（鍼）"));
    p.免許番号灸 = t(QStringLiteral("免許番号（灸）"));
    p.免許番号ﾏｯｻｰｼﾞ = t(QStringLiteral("免許番号（ﾏｯｻｰｼﾞ）"));
    return p;
}

} // namespace kb
