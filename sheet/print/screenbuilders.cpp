#include "sheet/print/screenbuilders.h"

#include "common/eradate.h"
#include "fees/claimsubtables.h"
#include "sheet/days/dayrules.h"
#include "platform/textforms.h"
#include "printdata/claimdata.h"
#include "printdata/conditionreportdata.h"
#include "printdata/patientcalcstate.h"
#include "printdata/printdatacontext.h"
#include "printdata/recordbackdata.h"
#include "printdata/recordfrontdata.h"
#include "sheet/save/valueforms.h"

#include <QDate>

namespace kb::sheet {

namespace {

int number(const QString &text) { return int(wholeNumberOf(text)); }

std::array<int, BodyRegionCount> chartValues(const std::array<bool, BodyRegionCount> &boxes)
{
    std::array<int, BodyRegionCount> v{};
    for (int i = 0; i < BodyRegionCount; ++i)
        v[std::size_t(i)] = boxes[std::size_t(i)] ? 1 : 0;
    return v;
}

// The burden buttons as the stored burden code (0 1割, 1 老3割, 2 3割, 3 2割, 4 老2割, 9 なし).
int burdenCodeOnScreen(const MainValues &m)
{
    if (m.Opt_負担3割)
        return 2;
    if (m.Opt_負担老3割)
        return 1;
    if (m.Opt_負担1割)
        return 0;
    if (m.Opt_負担老2割)
        return 4;
    if (m.Opt_負担2割)
        return 3;
    return 9;
}

int firstVisitDay(const SheetOnScreen &s, const QString &currentMonth)
{
    const SickValues &k = s.sick;
    if (trimmedText(k.初療年).isEmpty() && trimmedText(k.初療月).isEmpty() && trimmedText(k.初療日).isEmpty())
        return 0;
    return firstVisitDayInMonth(s.sick.初療年号, number(k.初療年), number(k.初療月), number(k.初療日), currentMonth);
}

int outcomeIndex(const SheetOnScreen &s) { return s.technique.転帰; }

} // namespace

// ------------------------------------------------------------- fee inputs

void fillFeeInputs(FeeCalcState &st, const SheetOnScreen &s, int feeFlag, const Money &reportFee,
                   const QString &currentMonth)
{
    const MainValues &m = s.main;
    st.clearPatientInputs();
    if (m.Opt_負担1割)
        st.BurdenTenths = 1;
    if (m.Opt_負担老2割)
        st.BurdenTenths = 2;
    if (m.Opt_負担老3割)
        st.BurdenTenths = 3;
    if (m.Opt_負担3割)
        st.BurdenTenths = 3;
    if (m.Opt_負担2割)
        st.BurdenTenths = 2;
    if (m.Opt_負担なし)
        st.BurdenTenths = 0;
    st.往療種別 = m.Opt_往療あり ? 1 : 0;
    st.まる福種別 = std::max(0, m.まる福);
    if (st.まる福種別 > 0) {
        st.まる福自己負担 = m.Opt_自己負担なし ? 0 : m.Opt_自己負担1割 ? 1 : m.Opt_自己負担額 ? 2 : 0;
        if (st.まる福自己負担 == 2)
            st.まる福自己負担額 = numberOf(m.自己負担額);
    }
    st.料金FLG = feeFlag;

    const std::array<int, 14> chart1 = chartValues(s.insurance.人体図);
    const std::array<int, 14> chart2 = chartValues(s.insurance.人体図2);
    if (m.Opt_マッサージ) {
        st.施術種別 = 0;
        if (!m.マッサージ部位数.isEmpty()) {
            st.ﾏｯｻｰｼﾞ部位数 = number(m.マッサージ部位数);
            st.RegionSet1 = regionMarks(chart1);
            if (!m.マッサージ部位数2.isEmpty()) {
                st.ﾏｯｻｰｼﾞ部位数2 = number(m.マッサージ部位数2);
                st.RegionSet2 = regionMarks(chart2);
            }
        }
        st.温罨法等 = m.Opt_温罨法 ? 1 : m.Opt_温罨電光器 ? 2 : 0;
        st.DeformityLimbs = {m.Chk_変右上肢 ? 1 : 0, m.Chk_変左上肢 ? 1 : 0, m.Chk_変右下肢 ? 1 : 0,
                             m.Chk_変左下肢 ? 1 : 0};
        st.変形徒手肢数 = st.DeformityLimbs[0] + st.DeformityLimbs[1] + st.DeformityLimbs[2] + st.DeformityLimbs[3];
        st.DeformityPresent = st.変形徒手肢数 > 0 ? 1 : 0;
    } else if (m.Opt_鍼灸) {
        st.施術種別 = 1;
        if (s.main.鍼灸施術内容 >= 1)
            st.鍼灸施術内容ｺｰﾄﾞ = number(m.鍼灸施術内容CD);
        st.術数 = st.鍼灸施術内容ｺｰﾄﾞ == 1 || st.鍼灸施術内容ｺｰﾄﾞ == 2 ? 1 : 2;
        st.電気針FLG = m.Chk_電気針 ? 1 : 0;
        st.電気温灸器FLG = m.Chk_電気温灸器 ? 1 : 0;
        st.電気光線器具FLG = m.Chk_電気光線器具 ? 1 : 0;
    }

    // Places: 0 the clinic, n the W_往療 row n.
    st.VisitPlaces[0] = {s.shown.前患家名_施術所, s.shown.住所_施術所, decimalNumberOf(m.距離_施術所),
                         m.Chk_特地_施術所 ? 1 : 0};
    for (const VisitWorkRow &r : s.visitRows) {
        if (r.行 < 1 || r.行 >= kVisitPlaceCount || r.前患家名.isEmpty())
            continue;
        st.VisitPlaces[std::size_t(r.行)] = {r.前患家名, r.住所, r.距離, r.特別地域FLG};
    }

    st.FirstVisitDay = firstVisitDay(s, currentMonth);
    if (s.sick.Chk_交付) {
        st.ReportFee = reportFee;
        st.ReportIssueDay = number(s.sick.交付日);
    }

    const QDate month = dateFromStored(currentMonth);
    const int monthDays = month.isValid() ? month.daysInMonth() : kDayCount;
    const int last = std::min({s.technique.w_INDEX, monthDays - 1, int(s.technique.days.size()) - 1, kDayCount - 1});
    for (int i = 0; i <= last; ++i) {
        const DayCell &c = s.technique.days[i];
        DayRecord &d = st.Days[std::size_t(i)];
        d.日 = i + 1;
        if (c.施術A)
            d.施術 = number(c.施術FLG);
        d.施術B = c.施術B ? 1 : 0;
        d.温罨 = c.施術C ? 1 : 0;
        if (!c.前患家名.isEmpty()) {
            d.前患家名 = c.前患家名;
            d.同一算定 = kb::days::visitGroupOf(c.訪問Caption);
            for (int p = 0; p < kVisitPlaceCount; ++p) {
                const VisitPlace &v = st.VisitPlaces[std::size_t(p)];
                if (v.前患家名 == c.前患家名) {
                    d.往療番号 = p;
                    d.距離 = v.距離;
                    d.住所 = v.住所;
                    d.特別地域FLG = v.特別地域FLG;
                    break;
                }
            }
        }
        d.往療順 = trimmedText(c.施術者番号).isEmpty() ? 0 : number(c.施術者番号);
        if (st.施術種別 == 1) {
            if (c.施術A && !c.施術B)
                ++st.NeedleOnlyDays;
            if (c.施術B && !c.施術A)
                ++st.MoxaOnlyDays;
            if (c.施術C)
                ++st.ElectroDayCount;
        }
    }
    st.初検料FLG = s.technique.Chk_初検料 ? 1 : 0;
}

std::optional<KindRow> readKind(Database &month, const QString &kindCode)
{
    Statement st = month.prepare(QStringLiteral(
        "SELECT 保険制度, ﾚｾﾌﾟﾄ表面, ﾚｾﾌﾟﾄ代理人, 料金FLG, 老人保健FLG, 制度FLG, ﾚｾﾌﾟﾄ支払機関, 保険種別名 "
        "FROM [M_保険種別] WHERE 保険種別ｺｰﾄﾞ=?"));
    st.bind(1, wholeNumberOf(kindCode));
    if (!st.step())
        return std::nullopt;
    return KindRow{st.text(0),         st.text(1),         int(st.integer(2)), int(st.integer(3)),
                   int(st.integer(4)), int(st.integer(5)), int(st.integer(6)), st.text(7)};
}

void BuildBackPageInputs(PrintBuild &build, const SheetOnScreen &s)
{
    PrintDataContext &ctx = build.context();
    build.emptyTables({"R_施術録（裏面）M", "R_施術録（裏面）O"});
    int feeFlag = 0;
    if (!s.main.保険種別CD.isEmpty()) {
        if (const std::optional<KindRow> kind = readKind(build.month(), s.main.保険種別CD))
            feeFlag = kind->料金FLG;
    }
    fillFeeInputs(ctx.FeeState, s, feeFlag, ctx.CurrentInstitution.施術報告書交付料, ctx.CurrentMonth);
    CalcMonthFees(ctx.FeeState, build.month(), build.work(), s.main.患者ID, ctx.CurrentMonth);
}

// ------------------------------------------------------------- back page

QVariantList backPageHeader(const SheetOnScreen &s, const FeeCalcState &f, const QString &currentMonth)
{
    const QDate month = dateFromStored(currentMonth);
    QString start, end;
    if (f.FirstTreatmentDay != 0)
        start = periodText(month, f.FirstVisitDay != 0 ? f.FirstTreatmentDay : 1);
    if (f.LastTreatmentDay != 0)
        end = periodText(month, outcomeIndex(s) >= 1 ? f.LastTreatmentDay : month.daysInMonth());
    const int welfare = std::max(0, s.main.まる福);
    return {s.main.患者ID, rightTrimmedText(s.main.患者名), trimmedText(s.main.カナ), f.施術種別, f.ﾏｯｻｰｼﾞ部位数,
            f.ﾏｯｻｰｼﾞ部位数2, f.変形徒手肢数, f.BurdenTenths, QVariant::fromValue(f.一部負担額), welfare,
            QVariant::fromValue(f.まる福負担額), QVariant::fromValue(welfare == 0 ? Money() : f.自己負担額),
            s.sick.施術経過所見, f.施術日数, start, end, QVariant::fromValue(f.ReportFee),
            QVariant::fromValue(f.施術総料金)};
}

QList<int> screenBlankLines(int count)
{
    QList<int> lines;
    const int n = count < 20 ? 20 - count : 41 - count;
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
    BuildBackPageInputs(build, s);
    // Every day line counts toward the page, a line with only the report fee too.
    const qint64 dayLines = build.work()
                                .scalar(QStringLiteral("SELECT COUNT(*) FROM [R_施術録（裏面）M]"))
                                .value_or(QVariant(0))
                                .toLongLong();
    Statement blank = build.work().prepare(
        QStringLiteral("INSERT INTO [R_施術録（裏面）M] (患者ID,行,往療番号) VALUES(?,?,999)"));
    for (const int line : screenBlankLines(int(dayLines))) {
        blank.reset();
        blank.bindAll(s.main.患者ID, line);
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
    const MainValues &m = s.main;
    const InsuranceValues &c = s.insurance;
    const SickValues &k = s.sick;
    const auto ymd = [](const QString &y, const QString &mo, const QString &d) {
        return std::array<int, 3>{number(y), number(mo), number(d)};
    };
    const auto part = [](const std::array<int, 3> &p) { return fronttext::partText(p[0], p[1], p[2]); };
    const auto eraPart = [](const QString &era, const std::array<int, 3> &p) {
        return fronttext::eraPartText(era, p[0], p[1], p[2]);
    };
    const auto padded = [](const QString &era, const std::array<int, 3> &p) {
        return fronttext::paddedDate(era, p[0], p[1], p[2]);
    };

    const bool acupuncture = m.Opt_鍼灸 && !m.Opt_マッサージ;
    const bool massage = m.Opt_マッサージ;
    int burden = 0;
    if (m.Opt_負担1割)
        burden = 1;
    else if (m.Opt_負担老2割)
        burden = 2;
    else if (m.Opt_負担老3割 || m.Opt_負担3割)
        burden = 3;
    else if (m.Opt_負担2割)
        burden = 2;
    const bool oldAgeBlock = wholeNumberOf(s.shown.老保FLG) == 1;
    const bool welfareBlock = wholeNumberOf(s.shown.まる福FLG) != 0;
    const QString postal = trimmedText(c.患者郵便番号);
    const QString address = trimmedText(c.患者住所);
    const std::array<int, 3> first = ymd(k.初療年, k.初療月, k.初療日);
    const QString code = m.鍼灸施術内容CD;
    const bool anyLimb = m.Chk_変右上肢 || m.Chk_変左上肢 || m.Chk_変右下肢 || m.Chk_変左下肢;
    const auto limb = [&](bool ticked) { return massage && anyLimb && ticked ? 1 : 0; };
    const QDate month = dateFromStored(currentMonth);

    QString firstText = s.sick.初療年号.trimmed() + QString::number(first[0]) + QStringLiteral("年")
        + QString::number(first[1]) + QStringLiteral("月") + QString::number(first[2]) + QStringLiteral("日");

    const QVariantList values = {
        m.患者ID, rightTrimmedText(m.患者名), trimmedText(m.カナ), acupuncture ? 1 : 0, m.Opt_女性 ? 1 : 0,
        number(m.年号CD), part(ymd(m.年, m.月, m.日)), oldAgeKind ? QStringLiteral("本人") : m.続柄,
        m.Chk_世帯主でない本人 ? 1 : 0, insuranceSystem, oldAgeBlock ? m.都道府県名 : QString(),
        oldAgeBlock ? m.市町村名 : QString(), burden, std::max(0, m.まる福), welfareBlock ? m.福祉番号 : QString(),
        welfareBlock ? m.まる福_受給者番号 : QString(), 0,
        postal.isEmpty() ? QString() : QStringLiteral("〒") + postal,
        address.isEmpty() ? QStringLiteral("\r\n　　　　（同左）") : address, trimmedText(c.患者電話番号),
        trimmedText(c.被保険者証記号), trimmedText(c.被保険者証番号), rightTrimmedText(c.被保険者名),
        rightTrimmedText(c.被保険者カナ), c.Opt_女性 ? 1 : 0, number(c.年号CD), part(ymd(c.年, c.月, c.日)),
        trimmedText(c.郵便番号), trimmedText(c.住所), trimmedText(c.電話番号),
        eraPart(s.insurance.資格取得年号, ymd(c.資格取得年, c.資格取得月, c.資格取得日)),
        eraPart(s.insurance.有効期限年号, ymd(c.有効期限年, c.有効期限月, c.有効期限日)), trimmedText(c.事業所の名称),
        trimmedText(c.事業所の所在地), trimmedText(c.保険者番号), trimmedText(c.保険者名), trimmedText(c.保険者所在地),
        fronttext::diseaseNames(trimmedText(k.傷病名), trimmedText(k.傷病名その他), trimmedText(k.傷病名付記)),
        fronttext::onsetText(k.発病年号, trimmedText(k.発病年), trimmedText(k.発病月), trimmedText(k.発病日)), firstText, k.発病原因 + 1,
        k.発病原因 == 0 ? k.業務上その他 : QString(), trimmedText(k.既往症), trimmedText(k.症状), trimmedText(k.経過等1),
        QString(), trimmedText(k.施術録備考), trimmedText(k.状態記入書), trimmedText(k.同意医師病院名),
        trimmedText(k.同意医師所在地), trimmedText(k.同意医師電話番号), trimmedText(k.同意医師名),
        trimmedText(k.同意医師カナ), padded(s.sick.同意年号, ymd(k.同意年, k.同意月, k.同意日)),
        padded(s.sick.同意加療期間_自年号, ymd(k.同意加療期間_自年, k.同意加療期間_自月, k.同意加療期間_自日)),
        padded(s.sick.同意加療期間_至年号, ymd(k.同意加療期間_至年, k.同意加療期間_至月, k.同意加療期間_至日)),
        outcomeIndex(s) + 1, firstVisitDay(s, currentMonth), acupuncture && code != QStringLiteral("2") ? 1 : 0,
        acupuncture && code != QStringLiteral("1") ? 1 : 0, massage && !m.マッサージ部位数.isEmpty() ? 1 : 0,
        massage ? (m.Opt_温罨法 ? 1 : m.Opt_温罨電光器 ? 2 : 0) : 0, acupuncture && m.Chk_電気針 ? 1 : 0,
        acupuncture && m.Chk_電気温灸器 ? 1 : 0, acupuncture && m.Chk_電気光線器具 ? 1 : 0,
        massage && anyLimb ? 1 : 0, limb(m.Chk_変右上肢), limb(m.Chk_変左上肢), limb(m.Chk_変右下肢),
        limb(m.Chk_変左下肢), month.isValid() ? month.year() * 100 + month.month() : 0};
    Q_ASSERT(values.size() == 71);
    return values;
}

QVariantList bodyChartRow(const SheetOnScreen &s)
{
    QVariantList values{s.main.患者ID};
    for (const bool b : s.insurance.人体図)
        values << (b ? 1 : 0);
    const bool second = !s.main.マッサージ部位数2.isEmpty();
    for (const bool b : s.insurance.人体図2)
        values << (second && b ? 1 : 0);
    return values;
}

void BuildFrontPage(PrintBuild &build, const SheetOnScreen &s, const QString &insuranceSystem)
{
    build.progress(QStringLiteral("※※　ワークテーブル クリア中　※※"));
    build.emptyTables({"R_施術録（表面）", "R_施術録（人体図）"});
    build.progress(QStringLiteral("※※　受療者票 印刷設定中  ※※"));
    bool oldAge = false;
    if (!s.main.保険種別CD.isEmpty()) {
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
    const MainValues &m = s.main;
    const InsuranceValues &c = s.insurance;
    const SickValues &k = s.sick;
    ClaimSheetValues v;
    v.患者ID = m.患者ID;
    v.患者名 = rightTrimmedText(m.患者名);
    v.ﾌﾘｶﾞﾅ = trimmedText(m.カナ);
    v.施術種別 = fees.施術種別;
    v.性別 = m.Opt_女性 ? 1 : 0;
    v.生年月日年号 = number(m.年号CD);
    v.生年年号名 = s.main.年号;
    v.生年月日年 = number(m.年);
    v.生年月日月 = number(m.月);
    v.生年月日日 = number(m.日);
    v.続柄 = m.続柄;
    v.世帯主でない本人FLG = m.Chk_世帯主でない本人 ? 1 : 0;
    v.負担割合 = burdenCodeOnScreen(m);
    v.老保都道府県名 = m.都道府県名;
    v.老保市町村名 = m.市町村名;
    v.まる福種別 = std::max(0, m.まる福);
    v.まる福福祉番号 = m.福祉番号;
    v.まる福市町村名 = m.福祉番号_市町村名;
    v.まる福受給者番号 = m.まる福_受給者番号;
    v.往療種別 = m.Opt_往療あり ? 1 : 0;
    v.往療理由 = m.往療理由;
    v.往療理由1 = m.Chk_往療理由1 ? 1 : 0;
    v.往療理由2 = m.Chk_往療理由2 ? 1 : 0;
    v.往療理由3 = m.Chk_往療理由3 ? 1 : 0;
    v.転帰 = outcomeIndex(s) + 1;
    v.レセプト回数 = number(s.technique.提出回数);
    v.委任欄氏名FLG = window.applicantName ? 1 : 0;
    v.福祉施術所名FLG = window.welfareClinicName ? 1 : 0;

    v.保険者番号 = trimmedText(c.保険者番号);
    v.保険者名 = trimmedText(c.保険者名);
    v.被保険者証記号 = trimmedText(c.被保険者証記号);
    v.被保険者証番号 = trimmedText(c.被保険者証番号);
    v.被保険者名 = rightTrimmedText(c.被保険者名);
    v.被保険者ｶﾅ = trimmedText(c.被保険者カナ);
    v.被保険者性別 = c.Opt_女性 ? 1 : 0;
    v.被保険者生年月日年号 = number(c.年号CD);
    v.被保険者生年月日年 = number(c.年);
    v.被保険者生年月日月 = number(c.月);
    v.被保険者生年月日日 = number(c.日);
    v.郵便番号 = trimmedText(c.郵便番号);
    v.住所 = trimmedText(c.住所);
    v.住所ｶﾅ = trimmedText(c.住所カナ);
    v.電話番号 = trimmedText(c.電話番号);
    v.患者住所 = trimmedText(c.患者住所);
    v.患者郵便番号 = trimmedText(c.患者郵便番号);
    v.患者電話番号 = trimmedText(c.患者電話番号);
    v.事業所の名称 = trimmedText(c.事業所の名称);
    v.事業所の所在地 = trimmedText(c.事業所の所在地);

    v.傷病名 = trimmedText(k.傷病名);
    v.傷病名その他 = trimmedText(k.傷病名その他);
    v.傷病名付記 = trimmedText(k.傷病名付記);
    v.主要症状 = trimmedText(k.主要症状);
    v.ﾚｾﾌﾟﾄ摘要 = k.レセプト摘要;
    v.発病原因 = k.発病原因 + 1;
    v.業務上その他 = k.発病原因 == 0 ? trimmedText(k.業務上その他) : QString();
    v.発病原因理由 = trimmedText(k.発病原因理由);
    v.その経過 = trimmedText(k.その経過);
    v.発病年月日年号 = k.発病年号;
    v.発病年月日年 = k.発病年;
    v.発病年月日月 = k.発病月;
    v.発病年月日日 = k.発病日;
    v.初療年月日年号名 = s.sick.初療年号;
    v.初療年月日年 = number(k.初療年);
    v.初療年月日月 = number(k.初療月);
    v.初療年月日日 = number(k.初療日);
    v.同意医師名 = trimmedText(k.同意医師名);
    v.同意医師病院名 = trimmedText(k.同意医師病院名);
    v.同意医師所在地 = trimmedText(k.同意医師所在地);
    v.同意年月日 = {s.sick.同意年号, number(k.同意年), number(k.同意月), number(k.同意日)};
    v.同意要加療期間年月日_自 = {s.sick.同意加療期間_自年号, number(k.同意加療期間_自年),
                                 number(k.同意加療期間_自月), number(k.同意加療期間_自日)};
    v.同意要加療期間年月日_至 = {s.sick.同意加療期間_至年号, number(k.同意加療期間_至年),
                                 number(k.同意加療期間_至月), number(k.同意加療期間_至日)};
    v.施術報告書FLG = k.Chk_交付 ? 1 : 0;
    v.交付年号名 = s.sick.交付年号;
    v.交付日年 = number(k.交付年);
    v.交付日月 = number(k.交付月);
    v.交付日日 = number(k.交付日);
    v.前回交付年号名 = k.前回交付年号;
    v.前回交付日年 = number(k.前回交付年);
    v.前回交付日月 = number(k.前回交付月);
    v.施術報告書内容 = k.施術報告書内容;
    v.施術報告書経過 = k.施術報告書経過;
    v.施術報告書特記 = k.施術報告書特記;
    v.施術報告書平均 = k.施術報告書平均;
    return v;
}

ClaimRowOptions screenClaimOptions()
{
    ClaimRowOptions options = ClaimRowOptions::screen();
    options.totalsColumns = true;
    return options;
}

void BuildClaimRow(PrintBuild &build, const SheetOnScreen &s, const PrintWindowValues &window)
{
    PrintDataContext &ctx = build.context();
    build.emptyTables({"R_レセプト", "R_レセプト（マッサージ）", "R_レセプト（鍼灸）", "R_レセプト（往療）",
                       "R_レセプト（施術日）", "R_レセプト（施術内容）"});
    ClaimRowInput input = practiceClaimInput(build);
    if (const std::optional<KindRow> kind = readKind(build.month(), s.main.保険種別CD))
        input.kind = {kind->保険制度, kind->制度FLG, kind->老人保健FLG, kind->ﾚｾﾌﾟﾄ支払機関, kind->ﾚｾﾌﾟﾄ代理人,
                      kind->保険種別名};
    {
        Statement setting = build.month().prepare(
            QStringLiteral("SELECT 支払機関, 委任, 施術者番号 FROM [M_印刷設定] WHERE 保険者番号=?"));
        setting.bind(1, trimmedText(s.insurance.保険者番号));
        if (setting.step())
            input.printSetting = ClaimPrintSetting{int(setting.integer(0)), int(setting.integer(1)),
                                                   int(setting.integer(2))};
    }
    input.sheet = claimSheetFromScreen(s, ctx.FeeState, window);

    const ComposedClaim claim = composeClaimRow(input, screenClaimOptions());
    ctx.FeeState.DelegationFlag = claim.reimbursement;
    Statement row = build.prepareInsert(QStringLiteral("R_レセプト"), ClaimColumnCount);
    for (int i = 1; i <= ClaimColumnCount; ++i)
        row.bind(i, claim.row.at(i));
    row.exec();
}

void BuildClaimTables(PrintBuild &build, const SheetOnScreen &s, const PrintWindowValues &window)
{
    BuildBackPageInputs(build, s);
    BuildClaimRow(build, s, window);
    BuildClaimSubTables(build.context().FeeState, build.work(), s.main.患者ID);
}

} // namespace kb::sheet
