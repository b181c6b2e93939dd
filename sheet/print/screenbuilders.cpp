/*
 * Turns the parsed windows of one sheet into print work rows for the back page, the front page,
 * the body chart and the claim. Pure functions make the values, and the builders empty their
 * tables and insert them through the caller's PrintBuild. The back page and the claim share the
 * context's FeeState: BuildBackPageInputs fills and calculates it, and the header, the claim row
 * and the claim sub-tables read it afterwards, so that call has to come first. The front page does
 * without the calculation and takes its treatment flags straight from a FeeSheet.
 */
#include "sheet/print/screenbuilders.h"

#include "common/eradate.h"
#include "fees/claimsubtables.h"
#include "platform/textforms.h"
#include "printdata/claimdata.h"
#include "printdata/conditionreportdata.h"
#include "printdata/patientcalcstate.h"
#include "printdata/printdatacontext.h"
#include "printdata/recordbackdata.h"
#include "printdata/recordfrontdata.h"
#include "storedsheet/storedsheet.h"

#include <QDate>

namespace kb::sheet {

namespace {

// The fee sheet and the front page both take the day from here, so they cannot differ. 0 means no
// first-visit day; a date that was not entered gives it before any era conversion is tried.
int firstVisitDay(const SheetOnScreen &s, const QString &currentMonth)
{
    const SheetDate &first = s.illness.初療;
    if (!first.entered)
        return 0;
    return firstVisitDayInMonth(first.eraName, int(first.year), int(first.month), int(first.day), currentMonth);
}

// The list index as it stands. The rows store it plus one, so index 0 is written as 1 and an index
// of -1 as 0.
int outcomeIndex(const SheetOnScreen &s) { return s.technique.転帰; }

std::array<int, 3> ymd(const SheetDate &d)
{
    return {int(d.year), int(d.month), int(d.day)};
}

} // namespace

// ------------------------------------------------------------- fee inputs

FeeSheet feeSheetOnScreen(const SheetOnScreen &s, int feeFlag, const QString &currentMonth)
{
    const SheetMain &m = s.main;
    FeeSheet f;
    f.kind = m.kind;
    f.burden = m.burden;
    f.feeFlag = feeFlag;
    f.homeVisits = m.homeVisit == HomeVisit::Yes;
    f.welfareKind = m.まる福;
    f.selfPay = m.selfPay;
    f.selfPayAmount = m.自己負担額;
    // The second count is looked at only when there is a first one; a second count alone leaves
    // both fields at their FeeSheet defaults.
    if (m.マッサージ部位数) {
        f.regions = int(*m.マッサージ部位数);
        if (m.マッサージ部位数2)
            f.regions2 = int(*m.マッサージ部位数2);
    }
    f.regionSet1 = massageRegionsOf(s.card.人体図);
    f.regionSet2 = massageRegionsOf(s.card.人体図2);
    f.limbs = m.変形徒手;
    f.hot = m.hot;
    // Without a content choice of 1 or more the code is not copied, and the field keeps its
    // default.
    if (m.鍼灸施術内容 >= 1)
        f.acupunctureContent = int(m.鍼灸施術内容CD);
    f.electro = {m.Chk_電気針, m.Chk_電気温灸器, m.Chk_電気光線器具};
    f.reportIssued = s.illness.Chk_交付;
    f.reportIssueDay = int(s.illness.交付.day);
    f.firstVisitDay = firstVisitDay(s, currentMonth);
    f.noFirstVisitFee = s.technique.Chk_初検料;

    // Places: 0 the clinic, n the W_往療 row n.
    f.places[0] = {s.shown.前患家名_施術所, s.shown.住所_施術所, m.距離_施術所, m.Chk_特地_施術所 ? 1 : 0};
    // Index 0 is taken by the clinic above, so row numbers start at 1. The range check must stay
    // ahead of the cast and the array access, because a negative number would become a huge index.
    // A row without a name leaves its place as it was, and a later row with the same number
    // overwrites the earlier one.
    for (const VisitWorkRow &r : s.visitRows) {
        if (r.行 < 1 || r.行 >= kVisitPlaceCount || r.前患家名.isEmpty())
            continue;
        f.places[std::size_t(r.行)] = {r.前患家名, r.住所, r.距離, r.特別地域FLG};
    }

    // A month text that gives no valid date falls back to kDayCount, so the month length then sets
    // no tighter limit than the array does.
    const QDate month = dateFromStored(currentMonth);
    const int monthDays = month.isValid() ? month.daysInMonth() : kDayCount;
    // The last usable day index, counted from 0: the smallest of the sheet's own index, the
    // month's end, the days read and the array's end. In a 30-day month a w_INDEX of 30 is cut to
    // 29, which gives a dayCount of 30; a w_INDEX of -1 gives 0 and the loop does not run.
    const int last = std::min({s.technique.w_INDEX, monthDays - 1, int(s.technique.days.size()) - 1, kDayCount - 1});
    f.dayCount = std::max(0, last + 1);
    for (int i = 0; i < f.dayCount; ++i)
        f.days[std::size_t(i)] = feeDayOfCell(s.technique.days[i]);
    return f;
}

// Callers go on without a row: the fee flag stays 0, the old-age kind stays false, and the claim
// input keeps the kind it already had.
std::optional<KindRow> readKind(Database &month, qint64 kindCode)
{
    Statement st = month.prepare(QStringLiteral(
        "SELECT 保険制度, ﾚｾﾌﾟﾄ表面, ﾚｾﾌﾟﾄ代理人, 料金FLG, 老人保健FLG, 制度FLG, ﾚｾﾌﾟﾄ支払機関, 保険種別名 "
        "FROM [M_保険種別] WHERE 保険種別ｺｰﾄﾞ=?"));
    st.bind(1, kindCode);
    if (!st.step())
        return std::nullopt;
    // Filled by position: the order of the SELECT columns is the member order of KindRow, so the
    // two must be changed together.
    return KindRow{st.text(0),         st.text(1),         int(st.integer(2)), int(st.integer(3)),
                   int(st.integer(4)), int(st.integer(5)), int(st.integer(6)), st.text(7)};
}

void BuildBackPageInputs(PrintBuild &build, const SheetOnScreen &s)
{
    PrintDataContext &ctx = build.context();
    // Emptied before the calculation, because BuildBackPage counts the lines it finds in M
    // afterwards and leftovers would count as day lines.
    build.emptyTables({"R_施術録（裏面）M", "R_施術録（裏面）O"});
    int feeFlag = 0;
    if (s.main.hasKind) {
        if (const std::optional<KindRow> kind = readKind(build.month(), s.main.保険種別CD))
            feeFlag = kind->料金FLG;
    }
    // The inputs go into the state first, since the month calculation on the next line works from
    // that same state.
    fillFeeInputs(ctx.FeeState, feeSheetOnScreen(s, feeFlag, ctx.CurrentMonth), ctx.CurrentInstitution.施術報告書交付料);
    CalcMonthFees(ctx.FeeState, build.month(), build.work(), s.main.患者ID.shown, ctx.CurrentMonth);
}

// ------------------------------------------------------------- back page

QVariantList backPageHeader(const SheetOnScreen &s, const FeeCalcState &f, const QString &currentMonth)
{
    const QDate month = dateFromStored(currentMonth);
    QString start, end;
    // The period starts on the first treated day only if the first visit falls in this month,
    // otherwise on the 1st. With a first treatment on the 5th that gives the 5th or the 1st.
    // Without a treated day the start and the end both stay empty.
    if (f.FirstTreatmentDay != 0)
        start = periodText(month, f.FirstVisitDay != 0 ? f.FirstTreatmentDay : 1);
    // An outcome index of 1 or more closes the period on the last treated day; index 0 or no
    // choice lets it run to the end of the month.
    if (f.LastTreatmentDay != 0)
        end = periodText(month, outcomeIndex(s) >= 1 ? f.LastTreatmentDay : month.daysInMonth());
    // No welfare choice (-1) is stored as 0, and the same value decides below whether the self-pay
    // amount is printed or a zero amount.
    const int welfare = std::max(0, s.main.まる福);
    return {s.main.患者ID.shown, s.main.患者名, s.main.カナ.trimmed, f.施術種別, f.ﾏｯｻｰｼﾞ部位数,
            f.ﾏｯｻｰｼﾞ部位数2, f.変形徒手肢数, f.BurdenTenths, QVariant::fromValue(f.一部負担額), welfare,
            QVariant::fromValue(f.まる福負担額), QVariant::fromValue(welfare == 0 ? Money() : f.自己負担額),
            s.illness.施術経過所見.shown, f.施術日数, start, end, QVariant::fromValue(f.ReportFee),
            QVariant::fromValue(f.施術総料金)};
}

QList<int> screenBlankLines(int count)
{
    QList<int> lines;
    // Fills one page up to 20 lines, or two pages up to 41. 16 day lines give 4 blanks (101 to
    // 104), 25 give 16 (101 to 116), and 41 or more give none because n is no longer positive.
    const int n = count < 20 ? 20 - count : 41 - count;
    // Exactly 20 lines already fill the first page; without this test n would be 21 and a whole
    // second page of blanks would follow.
    if (count != 20) {
        for (int g = 1; g <= n; ++g)
            lines << g + 100;
    }
    return lines;
}

void BuildBackPage(PrintBuild &build, const SheetOnScreen &s)
{
    build.progress(QStringLiteral("※※　ワークテーブル クリア中　※※"));
    build.emptyTables({"R_施術録（裏面）H"});
    // Has to run before the count and the header: it empties M, and its calculation yields the
    // FeeState the header reads.
    BuildBackPageInputs(build, s);
    // Every day line counts toward the page, a line with only the report fee too.
    const qint64 dayLines = build.work()
                                .scalar(QStringLiteral("SELECT COUNT(*) FROM [R_施術録（裏面）M]"))
                                .value_or(QVariant(0))
                                .toLongLong();
    Statement blank = build.work().prepare(
        QStringLiteral("INSERT INTO [R_施術録（裏面）M] (患者ID,行,往療番号) VALUES(?,?,999)"));
    for (const int line : screenBlankLines(int(dayLines))) {
        // One prepared statement serves all the blank lines, so it is reset before new values are
        // bound.
        blank.reset();
        blank.bindAll(s.main.患者ID.shown, line);
        blank.exec();
    }
    build.progress(QStringLiteral("※※　患者情報 印刷設定中  ※※"));
    build.insertRow(QStringLiteral("R_施術録（裏面）H"),
                    backPageHeader(s, build.context().FeeState, build.context().CurrentMonth));
    build.progress(QString());
}

// ------------------------------------------------------------- front page

QVariantList frontPageRow(const SheetOnScreen &s, bool oldAgeKind, const QString &insuranceSystem,
                          const QString &currentMonth)
{
    const SheetMain &m = s.main;
    const SheetCard &c = s.card;
    const SheetIllness &k = s.illness;
    const auto part = [](const SheetDate &d) { return fronttext::partText(int(d.year), int(d.month), int(d.day)); };
    // Like the plain date text above but with the era name; the two insurance-card dates use it.
    const auto eraPart = [](const SheetDate &d) {
        return fronttext::eraPartText(d.eraName, int(d.year), int(d.month), int(d.day));
    };
    const auto padded = [](const SheetDate &d) {
        return fronttext::paddedDate(d.eraName, int(d.year), int(d.month), int(d.day));
    };

    const bool acupuncture = m.acupuncture();
    const int burden = burdenTenths(m.burden);
    // Whether the old-age block is printed depends on the main window, while oldAgeKind comes from
    // the kind's row in the month database and only turns the relationship into 本人. The two are
    // separate conditions.
    const bool oldAgeBlock = s.shown.oldAge;
    const bool welfareBlock = s.shown.welfare;
    const QString &postal = c.患者郵便番号.trimmed;
    const QString &address = c.患者住所.trimmed;
    const std::array<int, 3> first = ymd(k.初療);
    // The flags as the stored rows' front page takes them: from the sheet the fees are given.
    const TreatmentFlags flags = treatmentFlags(feeSheetOnScreen(s, 0, currentMonth));
    const QDate month = dateFromStored(currentMonth);

    QString firstText = k.初療.eraName.trimmed() + QString::number(first[0]) + QStringLiteral("年")
        + QString::number(first[1]) + QStringLiteral("月") + QString::number(first[2]) + QStringLiteral("日");

    // The values carry no column names, so their order is what ties them to the table. An empty
    // postal code gets no 〒 mark, an empty patient address becomes the （同左） text, and the free
    // text for the cause is kept only for cause index 0, which is stored as 1. The month goes in
    // as year times 100 plus month, 202409 for September 2024, or 0 if it is invalid.
    const QVariantList values = {
        m.患者ID.shown, m.患者名, m.カナ.trimmed, acupuncture ? 1 : 0, m.sex == Sex::Female ? 1 : 0,
        int(m.生年月日.eraCode), part(m.生年月日), oldAgeKind ? QStringLiteral("本人") : m.続柄.shown,
        m.Chk_世帯主でない本人 ? 1 : 0, insuranceSystem, oldAgeBlock ? m.都道府県名.shown : QString(),
        oldAgeBlock ? m.市町村名.shown : QString(), burden, std::max(0, m.まる福),
        welfareBlock ? m.福祉番号.shown : QString(), welfareBlock ? m.まる福_受給者番号.shown : QString(), 0,
        postal.isEmpty() ? QString() : QStringLiteral("〒") + postal,
        address.isEmpty() ? QStringLiteral("\r\n　　　　（同左）") : address, c.患者電話番号.trimmed,
        c.被保険者証記号.trimmed, c.被保険者証番号.trimmed, c.被保険者名, c.被保険者カナ.trimmed,
        c.sex == Sex::Female ? 1 : 0, int(c.生年月日.eraCode), part(c.生年月日), c.郵便番号.trimmed, c.住所.trimmed,
        c.電話番号.trimmed, eraPart(c.資格取得), eraPart(c.有効期限), c.事業所の名称.trimmed,
        c.事業所の所在地.trimmed, c.保険者番号.trimmed, c.保険者名.trimmed, c.保険者所在地.trimmed,
        fronttext::diseaseNames(k.傷病名.trimmed, k.傷病名その他.trimmed, k.傷病名付記.trimmed),
        fronttext::onsetText(k.発病年号.shown, k.発病年.trimmed, k.発病月.trimmed, k.発病日.trimmed), firstText,
        k.発病原因 + 1, k.発病原因 == 0 ? k.業務上その他.shown : QString(), k.既往症.trimmed, k.症状.trimmed,
        k.経過等1.trimmed, QString(), k.施術録備考.trimmed, k.状態記入書.trimmed, k.同意医師病院名.trimmed,
        k.同意医師所在地.trimmed, k.同意医師電話番号.trimmed, k.同意医師名.trimmed, k.同意医師カナ.trimmed,
        padded(k.同意), padded(k.同意加療期間_自), padded(k.同意加療期間_至),
        outcomeIndex(s) + 1, firstVisitDay(s, currentMonth), flags.鍼FLG, flags.灸FLG, flags.ﾏｯｻｰｼﾞFLG,
        flags.温罨法等, flags.電気針FLG, flags.電気温灸器FLG, flags.電気光線器具FLG, flags.変形徒手FLG,
        flags.変形徒手[0], flags.変形徒手[1], flags.変形徒手[2], flags.変形徒手[3],
        month.isValid() ? month.year() * 100 + month.month() : 0};
    // Checks the number of values only, and only in debug builds; two swapped columns would pass.
    Q_ASSERT(values.size() == 71);
    return values;
}

QVariantList bodyChartRow(const SheetOnScreen &s)
{
    QVariantList values{s.main.患者ID.shown};
    // A missing second region count is passed on as 0, and the answer tells printedBodyChart
    // whether the second chart takes part.
    const bool second = hasSecondChart(s.main.kind, s.main.マッサージ部位数2.value_or(0));
    for (const int box : printedBodyChart(s.card.人体図, s.card.人体図2, second))
        values << box;
    return values;
}

void BuildFrontPage(PrintBuild &build, const SheetOnScreen &s, const QString &insuranceSystem)
{
    build.progress(QStringLiteral("※※　ワークテーブル クリア中　※※"));
    build.emptyTables({"R_施術録（表面）", "R_施術録（人体図）"});
    build.progress(QStringLiteral("※※　受療者票 印刷設定中  ※※"));
    // Stays false when no kind is chosen or its row is missing; the page is still built.
    bool oldAge = false;
    if (s.main.hasKind) {
        if (const std::optional<KindRow> kind = readKind(build.month(), s.main.保険種別CD))
            oldAge = kind->老人保健FLG == 1;
    }
    build.progress(QStringLiteral("※※　受療者票（保険証） 印刷設定中  ※※"));
    build.progress(QStringLiteral("※※　受療者票（傷病等） 印刷設定中  ※※"));
    build.insertRow(QStringLiteral("R_施術録（表面）"),
                    frontPageRow(s, oldAge, insuranceSystem, build.context().CurrentMonth));
    build.progress(QStringLiteral("※※　受療者票（人体図） 印刷設定中  ※※"));
    build.insertRow(QStringLiteral("R_施術録（人体図）"), bodyChartRow(s));
    build.progress(QString());
}

// ------------------------------------------------------------- claim row

ClaimSheetValues claimSheetFromScreen(const SheetOnScreen &s, const FeeCalcState &fees,
                                      const PrintWindowValues &window)
{
    const SheetMain &m = s.main;
    const SheetCard &c = s.card;
    const SheetIllness &k = s.illness;
    // The type is taken from one of the members, so the three consent dates follow
    // ClaimSheetValues if that type changes.
    const auto eraDate = [](const SheetDate &d) {
        return decltype(ClaimSheetValues::同意年月日){d.eraName, int(d.year), int(d.month), int(d.day)};
    };
    ClaimSheetValues v;
    v.患者ID = m.患者ID.shown;
    v.患者名 = m.患者名;
    v.ﾌﾘｶﾞﾅ = m.カナ.trimmed;
    // Comes from the calculated fee state and not from the main window, so the month calculation
    // has to run before this function.
    v.施術種別 = fees.施術種別;
    v.性別 = m.sex == Sex::Female ? 1 : 0;
    v.生年月日年号 = int(m.生年月日.eraCode);
    v.生年年号名 = m.生年月日.eraName;
    v.生年月日年 = int(m.生年月日.year);
    v.生年月日月 = int(m.生年月日.month);
    v.生年月日日 = int(m.生年月日.day);
    v.続柄 = m.続柄.shown;
    v.世帯主でない本人FLG = m.Chk_世帯主でない本人 ? 1 : 0;
    // The claim takes the burden as a code, whereas the front page prints tenths; the two
    // conversions are not interchangeable.
    v.負担割合 = int(burdenCode(m.burden));
    v.老保都道府県名 = m.都道府県名.shown;
    v.老保市町村名 = m.市町村名.shown;
    v.まる福種別 = std::max(0, m.まる福);
    v.まる福福祉番号 = m.福祉番号.shown;
    v.まる福市町村名 = m.福祉番号_市町村名.shown;
    v.まる福受給者番号 = m.まる福_受給者番号.shown;
    v.往療種別 = m.homeVisit == HomeVisit::Yes ? 1 : 0;
    v.往療理由 = m.往療理由.shown;
    v.往療理由1 = m.往療理由Chk[0] ? 1 : 0;
    v.往療理由2 = m.往療理由Chk[1] ? 1 : 0;
    v.往療理由3 = m.往療理由Chk[2] ? 1 : 0;
    v.転帰 = outcomeIndex(s) + 1;
    v.レセプト回数 = int(s.technique.提出回数);
    v.委任欄氏名FLG = window.applicantName ? 1 : 0;
    v.福祉施術所名FLG = window.welfareClinicName ? 1 : 0;

    v.保険者番号 = c.保険者番号.trimmed;
    v.保険者名 = c.保険者名.trimmed;
    v.被保険者証記号 = c.被保険者証記号.trimmed;
    v.被保険者証番号 = c.被保険者証番号.trimmed;
    v.被保険者名 = c.被保険者名;
    v.被保険者ｶﾅ = c.被保険者カナ.trimmed;
    v.被保険者性別 = c.sex == Sex::Female ? 1 : 0;
    v.被保険者生年月日年号 = int(c.生年月日.eraCode);
    v.被保険者生年月日年 = int(c.生年月日.year);
    v.被保険者生年月日月 = int(c.生年月日.month);
    v.被保険者生年月日日 = int(c.生年月日.day);
    v.郵便番号 = c.郵便番号.trimmed;
    v.住所 = c.住所.trimmed;
    v.住所ｶﾅ = c.住所カナ.trimmed;
    v.電話番号 = c.電話番号.trimmed;
    v.患者住所 = c.患者住所.trimmed;
    v.患者郵便番号 = c.患者郵便番号.trimmed;
    v.患者電話番号 = c.患者電話番号.trimmed;
    v.事業所の名称 = c.事業所の名称.trimmed;
    v.事業所の所在地 = c.事業所の所在地.trimmed;

    v.傷病名 = k.傷病名.trimmed;
    v.傷病名その他 = k.傷病名その他.trimmed;
    v.傷病名付記 = k.傷病名付記.trimmed;
    v.主要症状 = k.主要症状.trimmed;
    v.ﾚｾﾌﾟﾄ摘要 = k.レセプト摘要.shown;
    // Stored from 1: cause index 0 becomes 1, and only that cause keeps its free text on the next
    // line.
    v.発病原因 = k.発病原因 + 1;
    v.業務上その他 = k.発病原因 == 0 ? k.業務上その他.trimmed : QString();
    v.発病原因理由 = k.発病原因理由.trimmed;
    v.その経過 = k.その経過.trimmed;
    // The onset date is passed on as the texts in the boxes, unlike the first-treatment date
    // below, which goes in as numbers.
    v.発病年月日年号 = k.発病年号.shown;
    v.発病年月日年 = k.発病年.shown;
    v.発病年月日月 = k.発病月.shown;
    v.発病年月日日 = k.発病日.shown;
    v.初療年月日年号名 = k.初療.eraName;
    v.初療年月日年 = int(k.初療.year);
    v.初療年月日月 = int(k.初療.month);
    v.初療年月日日 = int(k.初療.day);
    v.同意医師名 = k.同意医師名.trimmed;
    v.同意医師病院名 = k.同意医師病院名.trimmed;
    v.同意医師所在地 = k.同意医師所在地.trimmed;
    v.同意年月日 = eraDate(k.同意);
    v.同意要加療期間年月日_自 = eraDate(k.同意加療期間_自);
    v.同意要加療期間年月日_至 = eraDate(k.同意加療期間_至);
    v.施術報告書FLG = k.Chk_交付 ? 1 : 0;
    v.交付年号名 = k.交付.eraName;
    v.交付日年 = int(k.交付.year);
    v.交付日月 = int(k.交付.month);
    v.交付日日 = int(k.交付.day);
    v.前回交付年号名 = k.前回交付.eraName;
    v.前回交付日年 = int(k.前回交付.year);
    v.前回交付日月 = int(k.前回交付.month);
    v.施術報告書内容 = k.施術報告書内容.shown;
    v.施術報告書経過 = k.施術報告書経過.shown;
    v.施術報告書特記 = k.施術報告書特記.shown;
    v.施術報告書平均 = k.施術報告書平均;
    return v;
}

ClaimRowOptions screenClaimOptions()
{
    // Starting from the composer's own screen set keeps the other options in step with it; just
    // the tally columns are switched on here.
    ClaimRowOptions options = ClaimRowOptions::screen();
    options.totalsColumns = true;
    return options;
}

void BuildClaimRow(PrintBuild &build, const SheetOnScreen &s, const PrintWindowValues &window)
{
    PrintDataContext &ctx = build.context();
    build.emptyTables({"R_レセプト", "R_レセプト（マッサージ）", "R_レセプト（鍼灸）", "R_レセプト（往療）",
                       "R_レセプト（施術日）", "R_レセプト（施術内容）"});
    // The held values belong to the claim rows just emptied, so they are cleared together with
    // them.
    ctx.HeldOnClaimRows->clear();
    ClaimRowInput input = practiceClaimInput(build);
    if (const std::optional<KindRow> kind = readKind(build.month(), s.main.保険種別CD))
        input.kind = {kind->保険制度, kind->制度FLG, kind->老人保健FLG, kind->ﾚｾﾌﾟﾄ支払機関, kind->ﾚｾﾌﾟﾄ代理人,
                      kind->保険種別名};
    {
        Statement setting = build.month().prepare(
            QStringLiteral("SELECT 支払機関, 委任, 施術者番号 FROM [M_印刷設定] WHERE 保険者番号=?"));
        // The setting is looked up by the insurer number without surrounding blanks. Without a row
        // printSetting is left as it was.
        setting.bind(1, s.card.保険者番号.trimmed);
        if (setting.step())
            input.printSetting = ClaimPrintSetting{int(setting.integer(0)), int(setting.integer(1)),
                                                   int(setting.integer(2))};
    }
    input.sheet = claimSheetFromScreen(s, ctx.FeeState, window);

    const ComposedClaim claim = composeClaimRow(input, screenClaimOptions());
    // Known only once the claim is composed. BuildClaimTables passes this same state to the
    // sub-tables afterwards.
    ctx.FeeState.DelegationFlag = claim.reimbursement;
    ctx.HeldOnClaimRows->insert(claim.row[QStringLiteral("患者ID")].toString(), claim.row.held);
    // Parameters and claim columns both count from 1, so the loop includes ClaimColumnCount
    // itself.
    Statement row = build.prepareInsert(QStringLiteral("R_レセプト"), ClaimColumnCount);
    for (int i = 1; i <= ClaimColumnCount; ++i)
        row.bind(i, claim.row.at(i));
    row.exec();
}

void BuildClaimTables(PrintBuild &build, const SheetOnScreen &s, const PrintWindowValues &window)
{
    // The order matters: the first step fills the FeeState, the second reads it, empties the
    // sub-tables and sets the delegation flag, and the third writes the sub-tables. Swapping the
    // last two would wipe the rows just written.
    BuildBackPageInputs(build, s);
    BuildClaimRow(build, s, window);
    BuildClaimSubTables(build.context().FeeState, build.work(), s.main.患者ID.shown);
}

} // namespace kb::sheet
