/*
 * Fills the work tables behind two printed sheets: a home-visit breakdown and a condition
 * statement. Each Build function empties its tables, turns the on-screen sheet into flat lists of
 * values through the helpers here, and inserts them through PrintBuild. The lists carry no column
 * names, so the order of their values is the contract with the table. The condition statement also
 * depends on the fee state in the print context, which must be up to date before its row is put
 * together.
 */
#include "sheet/print/breakdownconditionbuilders.h"

#include "common/eradate.h"
#include "common/monthdb.h"
#include "fees/frequentvisits.h"
#include "printdata/claimrow.h"
#include "printdata/conditionreportdata.h"
#include "printdata/documentdata.h"
#include "printdata/documentrequest.h"
#include "printdata/printdatacontext.h"

#include <QDate>

namespace kb::sheet {

// ------------------------------------------------------------- home-visit breakdown

QVariantList visitBreakdownHeader(const SheetOnScreen &s)
{
    const SheetMain &m = s.main;
    const QString &own = s.card.患者住所.trimmed;
    // The reason text goes out only when the third box is ticked, so text left beside an unticked
    // box does not print. The address falls back to the card's general one when the patient's own
    // is blank.
    return {m.患者ID.shown,
            m.患者名,
            m.カナ.trimmed,
            qint64(m.往療理由Chk[0] ? 1 : 0),
            qint64(m.往療理由Chk[1] ? 1 : 0),
            qint64(m.往療理由Chk[2] ? 1 : 0),
            m.往療理由Chk[2] ? m.往療理由.shown : QString(),
            m.要介護度,
            0,
            own.isEmpty() ? s.card.住所.trimmed : own};
}

void BuildVisitBreakdown(PrintBuild &build, const SheetOnScreen &s)
{
    // Emptying comes first because the count below reads the whole detail table, and leftover rows
    // would distort it.
    build.emptyTables({"R_往療内訳表H", "R_往療内訳表M"});
    build.insertRow(QStringLiteral("R_往療内訳表H"), visitBreakdownHeader(s));
    insertVisitBreakdownRows(build);

    // The table holds this patient's rows only: its count decides the blank rows.
    QString patientId = s.main.患者ID.shown;
    int visits = 0;
    {
        // GROUP BY returns no row for an empty table, so the on-screen ID and a count of 0 then
        // stand. The inner block destroys the statement before the blank rows are inserted.
        Statement count = build.work().prepare(
            QStringLiteral("SELECT 患者ID, COUNT(患者ID) AS 件数 FROM [R_往療内訳表M] GROUP BY 患者ID"));
        if (count.step()) {
            patientId = count.text(0);
            visits = int(count.integer(1));
        }
    }
    insertBreakdownBlankRows(build.work(), patientId, visits);
}

// ------------------------------------------------------------- condition statement

QString conditionBirthText(int year, int month, int day)
{
    return claimtext::birthText(year, month, day, QStringLiteral("年 "), QStringLiteral("月 "), QStringLiteral("日生"));
}

// Single digits get a leading space so the parts line up: 令和, 5, 3, 12 gives "令和  5年 3月12日".
QString conditionFirstTreatmentText(const QString &eraName, int year, int month, int day)
{
    const auto part = [](int n) { return (n < 10 ? QStringLiteral(" ") : QString()) + QString::number(n); };
    return eraName + QLatin1Char(' ') + part(year) + QStringLiteral("年") + part(month) + QStringLiteral("月")
        + part(day) + QStringLiteral("日");
}

// Matches by substring, so one name can set several marks: "五十肩・腰痛症" gives {0,0,0,1,1,0}. The two
// neck conditions are tested in both kanji spellings, 頚 and 頸.
std::array<int, 6> standardDiseaseMarks(const QString &disease)
{
    const auto has = [&disease](std::initializer_list<const char16_t *> words) {
        for (const char16_t *w : words) {
            if (disease.contains(QString::fromUtf16(w)))
                return 1;
        }
        return 0;
    };
    return {has({u"神経痛"}), has({u"リウマチ"}), has({u"頚腕症候群", u"頸腕症候群"}), has({u"五十肩"}),
            has({u"腰痛症"}), has({u"頚椎捻挫後遺症", u"頸椎捻挫後遺症"})};
}

// Massage sets only the third flag and ignores the code. Otherwise 1 or 2 sets a single flag, and
// any other code, 0 included, sets both of the first two.
std::array<int, 3> treatmentKindFlags(const SheetOnScreen &s)
{
    if (s.main.massage())
        return {0, 0, 1};
    const qint64 code = s.main.鍼灸施術内容CD;
    if (code == 1)
        return {1, 0, 0};
    if (code == 2)
        return {0, 1, 0};
    return {1, 1, 0};
}

// Without an outcome the date is one month on, less a day: a stored 2024-02-01 gives 2024/02/29.
// With one, it is the last treated day in that month, so day 15 gives 2024/02/15. An unreadable
// month or a day outside it gives an empty string.
QString applicationDate(int outcomeIndex, int lastTreatedDay, const QString &currentMonth)
{
    const QDate month = dateFromStored(currentMonth);
    if (!month.isValid())
        return QString();
    if (outcomeIndex <= 0)
        return month.addMonths(1).addDays(-1).toString(QStringLiteral("yyyy/MM/dd"));
    // An outcome without a treated day has no date (the day would be 00).
    if (lastTreatedDay < 1 || lastTreatedDay > month.daysInMonth())
        return QString();
    return QDate(month.year(), month.month(), lastTreatedDay).toString(QStringLiteral("yyyy/MM/dd"));
}

QString lookBackDate(const SheetDate &fields)
{
    const QString era = fields.eraName.trimmed();
    if (era.isEmpty())
        return QString(); // without its era the fields would read as a western date
    // Month and day are padded to two digits but the year is not, as in 昭和5/03/07. Text that
    // ParseEraDate rejects ends as an empty string.
    const QString text = era + QString::number(int(fields.year)) + QLatin1Char('/')
        + QStringLiteral("%1").arg(int(fields.month), 2, 10, QLatin1Char('0')) + QLatin1Char('/')
        + QStringLiteral("%1").arg(int(fields.day), 2, 10, QLatin1Char('0'));
    const std::optional<QDate> date = ParseEraDate(text, true);
    return date ? date->toString(QStringLiteral("yyyy/MM/dd")) : QString();
}

QVariantList conditionStatementRow(const SheetOnScreen &s, const FeeCalcState &f, const QString &currentMonth)
{
    const SheetMain &m = s.main;
    const SheetIllness &k = s.illness;
    const QString &disease = k.傷病名.trimmed;
    const QString &other = k.傷病名その他.trimmed;

    // Values must be appended in column order; a new one shifts those after it.
    QVariantList values = {m.患者ID.shown,
                           m.患者名,
                           m.カナ.trimmed,
                           f.施術種別,
                           int(m.生年月日.eraCode),
                           conditionBirthText(int(m.生年月日.year), int(m.生年月日.month), int(m.生年月日.day)),
                           0,
                           disease};
    for (const int mark : standardDiseaseMarks(disease))
        values << mark;
    values << (other.isEmpty() ? 0 : 1) << other << k.傷病名付記.trimmed
           << conditionFirstTreatmentText(k.初療.eraName, int(k.初療.year), int(k.初療.month), int(k.初療.day))
           << k.状態記入書.trimmed;

    // The first chart only.
    std::array<int, BodyRegionCount> areas{};
    for (std::size_t i = 0; i < areas.size(); ++i)
        areas[i] = s.card.人体図[i] ? 1 : 0;
    for (const int mark : regionMarks(areas))
        values << mark;

    values << monthNumber(currentMonth) << f.施術日数;
    for (const int flag : treatmentKindFlags(s))
        values << flag;
    values << f.DeformityPresent;

    const QString applied = applicationDate(s.technique.転帰, f.LastTreatmentDay, currentMonth);
    // An empty application date, or one FormatEra cannot convert, leaves the era name and the
    // digits blank instead of stopping the print.
    const auto era = [&applied](const char *format) {
        return applied.isEmpty() ? QString() : FormatEra(applied, QString::fromLatin1(format)).value_or(QString());
    };
    values << era("ggg") << era("eemmdd") << s.shown.施術者名;

    // The first slot decides for the whole group: if its era name is empty, the later slots print
    // blank too, whatever they hold.
    const bool five = !f.FrequentMonths[0].eraName.isEmpty();
    for (const FrequentMonth &slot : f.FrequentMonths)
        values << (five ? slot.eraName : QString()) << (five ? slot.eraYear : QString())
               << (five ? slot.month : QString());
    // Outside the region marks and the three values per frequent-month slot there are 28 values,
    // so those two groups must supply the other 20. Q_ASSERT vanishes in release builds, so a
    // mismatch shows only in debug.
    Q_ASSERT(values.size() == 48);
    return values;
}

void BuildConditionStatement(PrintBuild &build, const SheetOnScreen &s, const PrintWindowValues &window)
{
    BuildBackPageInputs(build, s);
    BuildClaimRow(build, s, window);

    build.progress(QStringLiteral("※※　ワークテーブル クリア中　※※"));
    build.emptyTables({"R_レセプト（状態記入書）"});
    build.progress(QStringLiteral("※※　受療者票 印刷設定中  ※※"));
    build.progress(QStringLiteral("※※　受療者票（傷病等） 印刷設定中  ※※"));

    PrintDataContext &ctx = build.context();
    // A reference, so the slots cleared or searched below are the ones conditionStatementRow
    // reads.
    FeeCalcState &fees = ctx.FeeState;
    const QString birth = lookBackDate(s.main.生年月日);
    const QString start = lookBackDate(s.illness.初療);
    // The search needs both dates. If either is missing, the slots are reset so that earlier
    // results in the shared state do not reach this row.
    if (birth.isEmpty() || start.isEmpty()) {
        for (FrequentMonth &slot : fees.FrequentMonths)
            slot = FrequentMonth();
    } else {
        FindFrequentVisitMonths(fees, monthDataFolder(ctx), databasePassword(), s.main.患者名, birth,
                                start);
    }

    build.insertRow(QStringLiteral("R_レセプト（状態記入書）"), conditionStatementRow(s, fees, ctx.CurrentMonth));
    build.progress(QString());
}

} // namespace kb::sheet
