/*
 * Builds the front page of the treatment record: one row of texts, codes and flags for each
 * selected patient, and one body chart row for each sheet. View columns supply what is printed as
 * stored, while the flags, burden and welfare kind come from the FeeSheet that the loader reads
 * without pricing it. The patient loop also collects the IDs of sheets with a second body chart,
 * and the chart rows are written after it because they need that set complete. Both tables are
 * emptied and filled in one build, so they change together or not at all.
 */
#include "printdata/recordfrontdata.h"

#include "printdata/claimrow.h"
#include "printdata/patientcalcstate.h"
#include "printdata/printdatacontext.h"
#include "storedsheet/storedsheet.h"

#include <algorithm>

#include <QDate>
#include <QSet>
#include <QVariantList>

namespace kb {

namespace fronttext {

QString partText(int year, int month, int day)
{
    return claimtext::birthText(year, month, day, QStringLiteral("年 "), QStringLiteral("月 "), QStringLiteral("日"));
}

QString eraPartText(const QString &eraName, int year, int month, int day)
{
    const QString parts = partText(year, month, day);
    // Without date parts the era name is dropped too, so it never stands alone.
    return parts.isEmpty() ? QString() : eraName + QLatin1Char(' ') + parts;
}

QString paddedDate(const QString &eraName, int year, int month, int day)
{
    // Only a date with all three parts 0 is left empty. 令和 with 6, 0, 0 still prints as "令和  6年
    // 0月  0日".
    if (year == 0 && month == 0 && day == 0)
        return QString();
    const auto part = [](int n) { return (n < 10 ? QStringLiteral(" ") : QString()) + QString::number(n); };
    return eraName + QLatin1Char(' ') + part(year) + QStringLiteral("年 ") + part(month) + QStringLiteral("月 ")
        + part(day) + QStringLiteral("日");
}

// The parts are texts, and a blank one is left out together with its unit: 令和, "6", "5", "" gives
// 令和6年5月. The era name is trimmed, but a part is added as it is stored.
QString onsetText(const QString &eraName, const QString &year, const QString &month, const QString &day)
{
    QString text = eraName.trimmed();
    const auto add = [&text](const QString &part, const QString &unit) {
        if (!part.trimmed().isEmpty())
            text += part + unit;
    };
    add(year, QStringLiteral("年"));
    add(month, QStringLiteral("月"));
    add(day, QStringLiteral("日"));
    return text;
}

// Takes the first two characters of the era name and pads nothing: 令和, 6, 5, 1 gives 令和6年5月1日.
QString firstTreatmentText(const QString &eraName, int year, int month, int day)
{
    return eraName.left(2) + QString::number(year) + QStringLiteral("年") + QString::number(month)
        + QStringLiteral("月") + QString::number(day) + QStringLiteral("日");
}

QString diseaseNames(const QString &name, const QString &other, const QString &note)
{
    QString text = name;
    for (const QString &more : {other, note}) {
        if (more.isEmpty())
            continue;
        // The separator goes in only when something stands before it: "A", "", "B" gives A、B, and
        // an empty name with the note "B" gives just B.
        if (!text.isEmpty())
            text += QStringLiteral("、");
        text += more;
    }
    return text;
}

} // namespace fronttext

// Fills only the flags of the sheet's own kind of treatment. Those of the other kind, or all of
// them for a sheet that is neither, keep their defaults.
TreatmentFlags treatmentFlags(const sheet::FeeSheet &s)
{
    TreatmentFlags f;
    if (s.kind == sheet::TreatmentKind::Acupuncture) {
        // acupunctureContent 1 sets 鍼FLG alone and 2 sets 灸FLG alone; any other value sets both.
        f.鍼FLG = s.acupunctureContent != 2 ? 1 : 0;
        f.灸FLG = s.acupunctureContent != 1 ? 1 : 0;
        f.電気針FLG = s.electro.needle ? 1 : 0;
        f.電気温灸器FLG = s.electro.moxaHeater ? 1 : 0;
        f.電気光線器具FLG = s.electro.light ? 1 : 0;
    } else if (s.kind == sheet::TreatmentKind::Massage) {
        f.ﾏｯｻｰｼﾞFLG = s.regions ? 1 : 0;
        f.温罨法等 = int(sheet::hotCompressCode(s.hot));
        // The limbs charged are the four ticked ones, whatever count is stored.
        if (std::find(s.limbs.begin(), s.limbs.end(), true) != s.limbs.end()) {
            // Set only when at least one limb is ticked. Limbs 2 and 4 ticked give 変形徒手FLG 1 and
            // the limb flags 0, 1, 0, 1.
            f.変形徒手FLG = 1;
            for (std::size_t k = 0; k < s.limbs.size(); ++k)
                f.変形徒手[k] = s.limbs[k] ? 1 : 0;
        }
    }
    return f;
}

namespace {

// The rows of R_施術録（人体図）: each sheet's body chart as every front page
// prints it (printedBodyChart), the second set only for the sheets in
// `secondCharts`.
void buildBodyChartRows(PrintBuild &build, const QString &patientId, const QSet<QString> &secondCharts)
{
    build.progress(QStringLiteral("※※　[施術録（表）集計] 人体図印刷データ　抽出中　※※"));
    // The column order fixes the indexes used below: the ID at 0, the first chart from 1, the
    // second from 1 + BodyRegionCount. Change the two together.
    QString columns = QStringLiteral("患者ID");
    for (const QString &suffix : {QString(), QStringLiteral("2")}) {
        for (const QString &region : sheet::bodyRegionNames())
            columns += QStringLiteral(", [%1%2]").arg(region, suffix);
    }
    Statement chart = build.prepareInsert(QStringLiteral("R_施術録（人体図）"), 29);
    Statement st = build.selectPatients(QStringLiteral("Q_一括出力（施術録_人体図）"), columns, {patientId});
    while (st.step()) {
        // A box is ticked by 1, as the sheet's load ticks it.
        std::array<bool, sheet::BodyRegionCount> first{}, second{};
        for (int i = 0; i < sheet::BodyRegionCount; ++i) {
            first[std::size_t(i)] = sheet::flagOfCode(st.integer(1 + i));
            second[std::size_t(i)] = sheet::flagOfCode(st.integer(1 + sheet::BodyRegionCount + i));
        }
        const QString id = st.text(0);
        chart.reset();
        chart.bind(1, id);
        int at = 2;
        // Both sets are read for every sheet; whether the second one counts is decided by the
        // patient's ID being in secondCharts. The boxes are bound from parameter 2, behind the ID.
        for (const int box : sheet::printedBodyChart(first, second, secondCharts.contains(id)))
            chart.bind(at++, box);
        chart.exec();
    }
}

} // namespace

void BuildRecordFrontData(PrintDataContext &ctx, const QString &patientId)
{
    runPrintBuild(ctx, [&](PrintBuild &build) {
        const QDate month = currentMonthDate(ctx);
        // Year and month as one number: May 2024 gives 2024 * 100 + 5 = 202405. An invalid month
        // gives 0.
        const int processingMonth = month.isValid() ? month.year() * 100 + month.month() : 0;

        build.progress(QStringLiteral("※※　[施術録（表）集計] ワークテーブル クリア中　※※"));
        build.emptyTables({"R_施術録（表面）", "R_施術録（人体図）"});

        build.progress(QStringLiteral("※※　[施術録（表）集計] 印刷データ　抽出中　※※"));
        // The insert is positional, so 71 must agree with the table's columns and with the length
        // of the value list below.
        Statement front = build.prepareInsert(QStringLiteral("R_施術録（表面）"), 71);
        PatientCalcStateLoader loader(build);
        // The sheets whose second body chart the front page prints: the chart
        // view selects the same sheets as the front page's.
        QSet<QString> secondCharts;
        {
            Statement st = build.selectPatients(QStringLiteral("Q_一括出力（施術録_表面）"), QStringLiteral("*"),
                                                {patientId});
            RowColumns c;
            while (st.step()) {
                // The column names are looked up on the first row and reused for the rest. As the
                // view is read with *, the values depend on its column names and not on their
                // order; a missing name throws DbError, which rolls the build back.
                if (c.isEmpty())
                    c = RowColumns(st);
                const auto t = [&](const char *name) { return st.text(c[QString::fromUtf8(name)]); };
                const auto n = [&](const char *name) { return int(st.integer(c[QString::fromUtf8(name)])); };
                // Joins the prefix and the unit into a column name: 生年月日 with part 1 reads
                // 生年月日（月）.
                const auto ymd = [&](const char *prefix, int part) {
                    static const char *const units[3] = {"（年）", "（月）", "（日）"};
                    return n((QByteArray(prefix) + units[part]).constData());
                };

                const QString system = t("保険制度");
                const bool oldAge = system == QStringLiteral("老人保健");
                // The flags, the burden and the welfare kind say what the sheet is charged.
                const sheet::FeeSheet charged = loader.read(t("患者ID"));
                // secondChart() speaks of the sheet read last, so it has to be asked before the
                // next patient's read.
                if (loader.secondChart())
                    secondCharts.insert(t("患者ID"));
                // A negative welfare kind is treated as 0: it is stored as 0, and the two まる福
                // numbers stay empty.
                const int welfareKind = std::max(0, charged.welfareKind);
                const bool welfare = welfareKind != 0;
                const QString postal = t("患者郵便番号");
                const QString address = t("患者住所");
                // The two forms differ for an empty date part: the padded one prints it as a 0,
                // and it alone aligns numbers below 10 with a blank.
                const auto eraDate = [&](const char *prefix, bool padded) {
                    const QString era = t((QByteArray(prefix) + "（年号名）").constData());
                    const int y = ymd(prefix, 0), m = ymd(prefix, 1), d = ymd(prefix, 2);
                    return padded ? fronttext::paddedDate(era, y, m, d) : fronttext::eraPartText(era, y, m, d);
                };
                const TreatmentFlags flags = treatmentFlags(charged);
                const QString firstEra = t("初療年月日（年号名）");
                // Kept in variables because they are used twice, for the printed date and for the
                // first-visit day in the current month.
                const int fy = ymd("初療年月日", 0), fm = ymd("初療年月日", 1), fd = ymd("初療年月日", 2);

                // The order is that of the columns of R_施術録（表面）, as no column is named in the
                // insert. A value added, removed or moved here shifts the meaning of those after
                // it, and the 71 in prepareInsert and in the assertion must follow. The scheme
                // names are filled only for 老人保健, the welfare numbers only for a welfare patient.
                const QVariantList values = {
                    t("患者ID"), t("患者名"), t("ﾌﾘｶﾞﾅ"), n("施術種別"), n("性別"), n("生年月日（年号）"),
                    fronttext::partText(ymd("生年月日", 0), ymd("生年月日", 1), ymd("生年月日", 2)),
                    n("老人保健FLG") == 1 ? QStringLiteral("本人") : t("続柄"), n("世帯主でない本人FLG"), system,
                    oldAge ? t("（老保）都道府県名") : QString(), oldAge ? t("（老保）市町村名") : QString(),
                    sheet::burdenTenths(charged.burden), welfareKind,
                    welfare ? t("（まる福）福祉番号") : QString(), welfare ? t("（まる福）受給者番号") : QString(),
                    0, postal.isEmpty() ? QString() : QStringLiteral("〒") + postal,
                    address.isEmpty() ? QStringLiteral("\r\n　　　　（同左）") : address, t("患者電話番号"),
                    t("被保険者証記号"), t("被保険者証番号"), t("被保険者名"), t("被保険者ｶﾅ"), n("被保険者性別"),
                    n("被保険者生年月日（年号）"),
                    fronttext::partText(ymd("被保険者生年月日", 0), ymd("被保険者生年月日", 1),
                                        ymd("被保険者生年月日", 2)),
                    t("被保険者郵便番号"), t("被保険者住所"), t("被保険者電話番号"), eraDate("資格取得", false),
                    eraDate("有効期限", false), t("事業所の名称"), t("事業所の所在地"), t("保険者番号"),
                    t("保険者名"), t("保険者所在地"),
                    fronttext::diseaseNames(t("傷病名"), t("傷病名（その他）"), t("傷病名（付記）")),
                    fronttext::onsetText(t("発病年月日（年号）"), t("発病年月日（年）"), t("発病年月日（月）"),
                                         t("発病年月日（日）")),
                    fronttext::firstTreatmentText(firstEra, fy, fm, fd), n("発病原因"), t("業務上その他"),
                    t("既往症"), t("症状"), t("経過等1"), t("経過等2"), t("施術録備考"),
                    t("状態記入書（必要な理由）"), t("同意医師病院名"), t("同意医師所在地"), t("同意医師電話番号"),
                    t("同意医師名"), t("同意医師ｶﾅ"), eraDate("同意年月日", true),
                    eraDate("同意要加療期間年月日_自", true), eraDate("同意要加療期間年月日_至", true), n("転帰"),
                    firstVisitDayInMonth(firstEra, fy, fm, fd, ctx.CurrentMonth), flags.鍼FLG, flags.灸FLG,
                    flags.ﾏｯｻｰｼﾞFLG, flags.温罨法等, flags.電気針FLG, flags.電気温灸器FLG, flags.電気光線器具FLG,
                    flags.変形徒手FLG, flags.変形徒手[0], flags.変形徒手[1], flags.変形徒手[2], flags.変形徒手[3],
                    processingMonth};
                // Q_ASSERT checks this in debug builds only; a release build goes straight on to
                // the binding.
                Q_ASSERT(values.size() == 71);
                front.reset();
                for (int i = 0; i < values.size(); ++i)
                    front.bind(i + 1, values.at(i));
                front.exec();
            }
        }

        // Has to follow the loop above, which completes secondCharts; called earlier, it would
        // treat the sheets as having no second chart.
        buildBodyChartRows(build, patientId, secondCharts);
    });
}

} // namespace kb
