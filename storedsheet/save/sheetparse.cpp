/*
 * Converts the texts and button states of a window snapshot into the typed sheet. parseSheet()
 * hands each window's values to its own parser, and their dates all go through sheetDate(), which
 * keeps the numbers, the texts as shown and the verdict of checkEraDate() side by side. Nothing is
 * refused here: a date that fails is recorded in its check, for later stages to judge. Where a
 * conversion would lose what the box held, the text is kept next to the number.
 */
#include "storedsheet/save/sheetparse.h"

#include "platform/database.h"
#include "platform/textforms.h"
#include "storedsheet/save/sheetchecks.h"
#include "storedsheet/valueforms.h"

#include <algorithm>

namespace kb::sheet {

namespace {

bool blank(const QString &text) { return trimmedText(text).isEmpty(); }

// How a date's boxes are checked: a full date, a month whose day is taken as
// the first, or a date whose blank day is taken as the first.
enum class DateForm { Day, Month, BlankDayIsFirst };

// Only the day handed to the check is ever replaced; the day number and dayShown keep what the box
// held. An era alone does not make a date entered, since that flag looks at year, month and day.
SheetDate sheetDate(const QString &eraName, const QString &eraCode, const QString &year, const QString &month,
                    const QString &day, DateForm form = DateForm::Day, bool eraRequired = true)
{
    SheetDate d;
    d.eraCode = wholeNumberOf(eraCode);
    d.eraName = eraName;
    d.year = wholeNumberOf(year);
    d.month = wholeNumberOf(month);
    d.day = wholeNumberOf(day);
    d.entered = !blank(year) || !blank(month) || !blank(day);
    d.yearShown = trimmedText(year);
    d.monthShown = trimmedText(month);
    d.dayShown = trimmedText(day);
    const QString first = QStringLiteral("1");
    // Month ignores the given day altogether, while BlankDayIsFirst replaces it only when blank.
    // With 令和, 6, 4 and a blank day, both check 令和6/4/1; with day 15, BlankDayIsFirst checks the
    // 15th and Month still the 1st.
    const QString checkedDay = form == DateForm::Month                          ? first
                               : form == DateForm::BlankDayIsFirst && blank(day) ? first
                                                                                 : day;
    d.check = checkEraDate({eraName, year, month, checkedDay}, eraRequired);
    // A box holding what no person types there (a stored 12.5 or 「１２」) is
    // no date, whatever its number would make: its check names it as shown.
    if (d.partPastBox()) {
        // This must follow checkEraDate(), whose verdict it overwrites; the date is cleared too,
        // so that no caller picks up a western date from a refused text.
        d.check.state = EraCheck::NotADate;
        d.check.date = QDate();
        // Each part as its box holds it; a month or day of digits as the
        // check composes it ("04").
        const auto padded = [](const QString &part) {
            // Only ASCII digits count, so "4" becomes "04" while "12.5" and full-width digits stay
            // as typed. An empty part becomes "00", and a part longer than two digits is not cut.
            const bool digits = !part.isEmpty()
                                && std::all_of(part.cbegin(), part.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
            return digits || part.isEmpty() ? part.rightJustified(2, QLatin1Char('0')) : part;
        };
        // The year is not padded. In the Month form, 令和, 6 and 12.5 compose as 令和6/12.5/01, the
        // last part being the substituted day.
        d.check.composed = eraName + d.yearShown + QLatin1Char('/') + padded(d.monthShown) + QLatin1Char('/')
                           + padded(form == DateForm::Day ? d.dayShown : trimmedText(checkedDay));
    }
    return d;
}

std::optional<qint64> listNumber(const QString &shown)
{
    // An empty text means no entry is chosen and stays distinct from a number, 0 included. The
    // test does not trim, so a text of blanks goes on to the conversion.
    if (shown.isEmpty())
        return std::nullopt;
    return wholeNumberOf(shown);
}

Sex sexOf(bool male, bool female)
{
    // Female wins should both buttons be set; with neither set the result is None, not a default
    // sex.
    return female ? Sex::Female : male ? Sex::Male : Sex::None;
}

} // namespace

SheetMain parseMain(const MainValues &m)
{
    SheetMain v;
    v.患者ID = sheetText(m.患者ID);
    // The patient's name goes through rightTrimmedText() instead of sheetText(), as 被保険者名 does in
    // parseCard().
    v.患者名 = rightTrimmedText(m.患者名);
    v.カナ = sheetText(m.カナ);
    v.sex = sexOf(m.Opt_男性, m.Opt_女性);
    v.生年月日 = sheetDate(m.年号, m.年号CD, m.年, m.月, m.日);
    v.続柄 = sheetText(m.続柄);
    v.保険種別CD = wholeNumberOf(m.保険種別CD);
    // Tested on the text, not the number, so a code that is present counts as a kind whatever
    // number it converts to.
    v.hasKind = !m.保険種別CD.isEmpty();
    v.保険種別 = sheetText(m.保険種別);
    // The first set button in this order decides, and None means that no button is set. The
    // choices of self-payment, treatment kind, compress and home visit below work the same way.
    v.burden = m.Opt_負担1割    ? Burden::OneTenth
               : m.Opt_負担老2割 ? Burden::ElderlyTwoTenths
               : m.Opt_負担老3割 ? Burden::ElderlyThreeTenths
               : m.Opt_負担3割   ? Burden::ThreeTenths
               : m.Opt_負担2割   ? Burden::TwoTenths
               : m.Opt_負担なし  ? Burden::NoBurden
                                 : Burden::None;
    v.都道府県名 = sheetText(m.都道府県名);
    v.市町村名 = sheetText(m.市町村名);
    v.保険者番号 = sheetText(m.保険者番号);
    v.まる福 = m.まる福;
    v.unlisted = m.unlisted;
    v.福祉番号 = sheetText(m.福祉番号);
    v.福祉番号_市町村名 = sheetText(m.福祉番号_市町村名);
    v.まる福_受給者番号 = sheetText(m.まる福_受給者番号);
    v.selfPay = m.Opt_自己負担1割  ? WelfareSelfPay::OneTenth
                : m.Opt_自己負担額 ? WelfareSelfPay::Amount
                : m.Opt_自己負担なし ? WelfareSelfPay::NoSelfPay
                                    : WelfareSelfPay::None;
    // The number serves calculation; the unaltered text beside it lets a message quote the box as
    // the user sees it.
    v.自己負担額 = numberOf(m.自己負担額);
    v.自己負担額Shown = m.自己負担額;
    v.kind = m.Opt_マッサージ ? TreatmentKind::Massage : m.Opt_鍼灸 ? TreatmentKind::Acupuncture : TreatmentKind::None;
    v.マッサージ部位数 = listNumber(m.マッサージ部位数);
    v.マッサージ部位数2 = listNumber(m.マッサージ部位数2);
    // Filled by position: right arm, left arm, right leg, left leg. Reordering the list would
    // assign the ticks to other limbs.
    v.変形徒手 = {m.Chk_変右上肢, m.Chk_変左上肢, m.Chk_変右下肢, m.Chk_変左下肢};
    v.鍼灸施術内容 = m.鍼灸施術内容;
    v.鍼灸施術内容CD = wholeNumberOf(m.鍼灸施術内容CD);
    v.hot = m.Opt_温罨法      ? HotCompress::HotPack
            : m.Opt_温罨電光器 ? HotCompress::HotPackWithLight
            : m.Opt_温罨なし   ? HotCompress::Without
                               : HotCompress::None;
    v.Chk_電気針 = m.Chk_電気針;
    v.Chk_電気温灸器 = m.Chk_電気温灸器;
    v.Chk_電気光線器具 = m.Chk_電気光線器具;
    v.homeVisit = m.Opt_往療あり ? HomeVisit::Yes : m.Opt_往療なし ? HomeVisit::No : HomeVisit::None;
    v.往療理由 = sheetText(m.往療理由);
    v.往療理由Chk = {m.Chk_往療理由1, m.Chk_往療理由2, m.Chk_往療理由3};
    v.要介護度 = m.要介護度;
    // Converted by Distance::ofText(), with the raw text kept beside it, as for 自己負担額.
    v.距離_施術所 = Distance::ofText(m.距離_施術所);
    v.距離_施術所Shown = m.距離_施術所;
    v.Chk_特地_施術所 = m.Chk_特地_施術所;
    v.一括出力FLG = m.一括出力FLG;
    v.Chk_世帯主でない本人 = m.Chk_世帯主でない本人;
    v.福祉番号Enabled = m.福祉番号Enabled;
    v.まる福_受給者番号Enabled = m.まる福_受給者番号Enabled;
    v.距離_施術所Enabled = m.距離_施術所Enabled;
    return v;
}

namespace {

// The tally month has neither a day box nor an era code here, so sheetDate() gets empty texts for
// both and checks the first of the month. Whether it counts as entered then rests on year and
// month alone.
SheetTechnique parseTechnique(const TechniqueValues &t)
{
    SheetTechnique v;
    v.転帰 = t.転帰;
    v.集計月度 = t.集計月度;
    v.提出回数 = wholeNumberOf(t.提出回数);
    v.提出回数Number = numericText(t.提出回数);
    v.提出回数Shown = t.提出回数;
    v.集計年Shown = t.年;
    v.集計月Shown = t.月;
    // The tally month is stored as a western date: its era may be left out.
    v.集計月 = sheetDate(t.年号, QString(), t.年, t.月, QString(), DateForm::Month, false);
    v.Chk_返戻 = t.Chk_返戻;
    v.Chk_初検料 = t.Chk_初検料;
    v.w_INDEX = t.w_INDEX;
    // The days go through the shared function so that the list and the arrays derived from it are
    // filled together.
    setTechniqueDays(v, t.days);
    return v;
}

SheetIllness parseIllness(const SickValues &s)
{
    SheetIllness v;
    v.傷病名 = sheetText(s.傷病名);
    v.傷病名その他 = sheetText(s.傷病名その他);
    v.主要症状 = sheetText(s.主要症状);
    v.その経過 = sheetText(s.その経過);
    v.発病原因 = s.発病原因;
    v.業務上その他 = sheetText(s.業務上その他);
    v.発病原因理由 = sheetText(s.発病原因理由);
    v.レセプト摘要 = sheetText(s.レセプト摘要);
    v.既往症 = sheetText(s.既往症);
    v.症状 = sheetText(s.症状);
    v.経過等1 = sheetText(s.経過等1);
    v.施術経過所見 = sheetText(s.施術経過所見);
    v.施術録備考 = sheetText(s.施術録備考);
    // The onset date is kept as four separate texts and gets no date check, unlike the first
    // treatment and consent dates below.
    v.発病年号 = sheetText(s.発病年号);
    v.発病年 = sheetText(s.発病年);
    v.発病月 = sheetText(s.発病月);
    v.発病日 = sheetText(s.発病日);
    v.初療 = sheetDate(s.初療年号, s.初療年号CD, s.初療年, s.初療月, s.初療日);
    v.同意医師名 = sheetText(s.同意医師名);
    v.同意医師カナ = sheetText(s.同意医師カナ);
    v.同意医師病院名 = sheetText(s.同意医師病院名);
    v.同意医師所在地 = sheetText(s.同意医師所在地);
    v.同意医師電話番号 = sheetText(s.同意医師電話番号);
    v.同意 = sheetDate(s.同意年号, s.同意年号CD, s.同意年, s.同意月, s.同意日);
    // Start and end of the consent period are each checked as a date on their own; their order is
    // not compared here.
    v.同意加療期間_自 = sheetDate(s.同意加療期間_自年号, s.同意加療期間_自年号CD, s.同意加療期間_自年,
                                  s.同意加療期間_自月, s.同意加療期間_自日);
    v.同意加療期間_至 = sheetDate(s.同意加療期間_至年号, s.同意加療期間_至年号CD, s.同意加療期間_至年,
                                  s.同意加療期間_至月, s.同意加療期間_至日);
    v.傷病名付記 = sheetText(s.傷病名付記);
    v.Chk_交付 = s.Chk_交付;
    // A blank day of issue is checked as the first, but dayShown stays empty, so the two cases can
    // still be told apart.
    v.交付 = sheetDate(s.交付年号, s.交付年号CD, s.交付年, s.交付月, s.交付日, DateForm::BlankDayIsFirst);
    // The previous issue is given without a day, hence the empty text and the Month form.
    v.前回交付 = sheetDate(s.前回交付年号, s.前回交付年号CD, s.前回交付年, s.前回交付月, QString(), DateForm::Month);
    v.施術報告書内容 = sheetText(s.施術報告書内容);
    v.施術報告書経過 = sheetText(s.施術報告書経過);
    v.施術報告書特記 = sheetText(s.施術報告書特記);
    v.状態記入書 = sheetText(s.状態記入書);
    v.施術報告書平均 = s.施術報告書平均;
    return v;
}

SheetCard parseCard(const InsuranceValues &c)
{
    SheetCard v;
    v.被保険者証記号 = sheetText(c.被保険者証記号);
    v.被保険者証番号 = sheetText(c.被保険者証番号);
    v.被保険者名 = rightTrimmedText(c.被保険者名);
    v.被保険者カナ = sheetText(c.被保険者カナ);
    // The insured person's sex and birth date are read from the card's own boxes, independently of
    // the patient's in parseMain(); nothing here reconciles the two.
    v.sex = sexOf(c.Opt_男性, c.Opt_女性);
    v.生年月日 = sheetDate(c.年号, c.年号CD, c.年, c.月, c.日);
    v.郵便番号 = sheetText(c.郵便番号);
    v.住所 = sheetText(c.住所);
    v.住所カナ = sheetText(c.住所カナ);
    v.電話番号 = sheetText(c.電話番号);
    v.資格取得 = sheetDate(c.資格取得年号, c.資格取得年号CD, c.資格取得年, c.資格取得月, c.資格取得日);
    v.有効期限 = sheetDate(c.有効期限年号, c.有効期限年号CD, c.有効期限年, c.有効期限月, c.有効期限日);
    v.事業所の名称 = sheetText(c.事業所の名称);
    v.事業所の所在地 = sheetText(c.事業所の所在地);
    v.保険者番号 = sheetText(c.保険者番号);
    v.保険者名 = sheetText(c.保険者名);
    v.保険者所在地 = sheetText(c.保険者所在地);
    v.患者住所 = sheetText(c.患者住所);
    v.患者住所カナ = sheetText(c.患者住所カナ);
    v.患者電話番号 = sheetText(c.患者電話番号);
    v.患者郵便番号 = sheetText(c.患者郵便番号);
    v.人体図 = c.人体図;
    v.人体図2 = c.人体図2;
    return v;
}

} // namespace

// Replaces the day list and rebuilds the three arrays from it. Setting technique.days directly
// would leave the arrays describing the old days.
void setTechniqueDays(SheetTechnique &technique, const QList<DayCell> &cells)
{
    technique.days = cells;
    // The arrays are reset first because a shorter list fills only their beginning: after 28
    // cells, the entries from index 28 on hold the reset value and not a previous month's marks.
    technique.treatment = {};
    technique.practitioner = {};
    technique.practitionerText = {};
    // Caps the loop at the arrays' day columns; surplus cells remain in technique.days but get no
    // derived values.
    const int n = std::min<int>(int(cells.size()), days::MonthDayColumns);
    for (int i = 0; i < n; ++i) {
        const DayCell &c = cells.at(i);
        technique.treatment[std::size_t(i)] = days::storedCode(c.施術FLG);
        technique.practitioner[std::size_t(i)] = wholeNumberOf(c.施術者番号);
        technique.practitionerText[std::size_t(i)] = trimmedText(c.施術者番号);
    }
}

// Converts without judging: a month or day out of range passes through as text. The amounts become
// numbers, so a check that needs their wording must use the SheetPrintOptions.
SheetReceipt parseReceipt(const SheetPrintOptions &p)
{
    SheetReceipt r;
    r.eraCode = wholeNumberOf(p.領収書（年号）);
    r.年 = sheetText(p.領収書（年）);
    r.月 = sheetText(p.領収書（月）);
    r.日 = sheetText(p.領収書（日）);
    r.材料代 = numberOf(p.領収書（材料代）);
    r.その他 = numberOf(p.領収書（その他）);
    r.その他名 = sheetText(p.領収書（その他名）);
    r.備考 = sheetText(p.領収書（備考）);
    r.形式 = p.領収書（形式）;
    r.委任欄氏名FLG = p.委任欄氏名FLG;
    r.福祉施術所名FLG = p.福祉施術所名FLG;
    return r;
}

SheetValue parseSheet(const SheetSnapshot &s)
{
    SheetValue v;
    v.main = parseMain(s.main);
    v.technique = parseTechnique(s.technique);
    v.illness = parseIllness(s.sick);
    v.card = parseCard(s.insurance);
    v.visitRows = s.visitRows;
    v.receipt = parseReceipt(s.printOptions);
    // The raw options travel along with the parsed receipt, since receiptFault() and
    // receiptTextFault() work on the box texts.
    v.printOptions = s.printOptions;
    v.institutionId = wholeNumberOf(s.CurrentInstitutionId);
    // The month is held both as its stored text and as the date read from it.
    v.monthText = s.CurrentMonth;
    v.month = dateFromStored(s.CurrentMonth);
    v.PractitionerNames = s.PractitionerNames;
    v.CurrentEraCode = s.CurrentEraCode;
    v.最大距離 = s.最大距離;
    v.neverStored = s.neverStored;
    v.loadedDigest = s.loadedDigest;
    // Today's date is taken from the snapshot, not from the clock, so that the whole sheet is
    // judged against one day.
    v.today = s.today;
    return v;
}

} // namespace kb::sheet
