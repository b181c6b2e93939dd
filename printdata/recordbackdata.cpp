/*
 * Builds the back page's three work tables in one build. They are emptied first, since the fee
 * calculation only appends; then each selected patient is calculated and a header row is written
 * from the resulting FeeState. Only when the patients' day lines are all in the table are they
 * counted, and the blank lines that fill each page are added from those counts.
 */
#include "printdata/recordbackdata.h"

#include "common/eradate.h"
#include "printdata/patientcalcstate.h"
#include "printdata/printdatacontext.h"

#include <QHash>
#include <QList>

namespace kb {

QString periodText(const QDate &month, int day)
{
    const QString eraName = FormatEra(month, QStringLiteral("ggg")).value_or(QString());
    const int eraYear = FormatEra(month, QStringLiteral("e")).value_or(QString()).toInt();
    // The blank for a number below 10 comes on top of the one after the era name, so year 6 stands
    // two blanks behind it and year 12 one.
    const auto padded = [](int n) { return (n < 10 ? QStringLiteral(" ") : QString()) + QString::number(n); };
    return eraName + QLatin1Char(' ') + padded(eraYear) + QStringLiteral("年") + padded(month.month())
        + QStringLiteral("月") + padded(day) + QStringLiteral("日");
}

// 18 day lines give 119 and 120, which makes 20 lines. 25 give 201 to 216, which makes 41. Exactly
// 20, or 41 and more, give none.
QList<int> blankLineNumbers(int count)
{
    QList<int> numbers;
    if (count < 20) {
        for (int g = count + 1; g <= 20; ++g)
            numbers << g + 100;
    } else if (count > 20) {
        for (int g = 1; g <= 41 - count; ++g)
            numbers << g + 200;
    }
    return numbers;
}

void BuildRecordBackData(PrintDataContext &ctx, const QString &patientId)
{
    runPrintBuild(ctx, [&](PrintBuild &build) {
        build.progress(QStringLiteral("※※（施術料金 集計）ワークテーブル クリア中　※※"));
        build.emptyTables({"R_施術録（裏面）H", "R_施術録（裏面）M", "R_施術録（裏面）O"});

        build.progress(QStringLiteral("※※　[レセプト集計] 印刷データ　抽出中　※※"));
        struct Patient
        {
            QString id, name, kana, findings;
            int outcome = 0;
        };
        // Kept as a list because the patients are gone through twice, for the headers and again
        // for the blank lines.
        QList<Patient> patients;
        {
            Statement list = build.selectPatients(QStringLiteral("Q_一括出力（患者）"),
                                                  QStringLiteral("患者ID, 患者名, ﾌﾘｶﾞﾅ, 転帰, 施術経過所見"),
                                                  {patientId});
            // The struct's order is not the SELECT's: 施術経過所見 is column 4 and goes before 転帰,
            // column 3.
            while (list.step())
                patients.append({list.text(0), list.text(1), list.text(2), list.text(4), int(list.integer(3))});
        }

        const QDate month = currentMonthDate(ctx);
        PatientCalcStateLoader loader(build);
        Statement header = build.prepareInsert(QStringLiteral("R_施術録（裏面）H"), 18);
        for (const Patient &p : patients) {
            // Must come before the header values are taken: s below refers to the shared FeeState,
            // which this call fills for the patient.
            loader.load(p.id);
            build.progress(QStringLiteral("※※　[施術録（裏）集計] 印刷データ　抽出中　※※"));
            FeeCalcState &s = ctx.FeeState;
            QString start, end;
            // The period starts on the first treated day only if the first visit falls in this
            // month. With first treatment on the 8th and FirstVisitDay 0 it starts on the 1st.
            // Without a treated day both texts stay empty.
            if (s.FirstTreatmentDay != 0)
                start = periodText(month, s.FirstVisitDay != 0 ? s.FirstTreatmentDay : 1);
            // A 転帰 of 2 or more ends the period on the last treated day; below 2 it runs to the
            // month's last day, such as the 31st.
            if (s.LastTreatmentDay != 0)
                end = periodText(month, p.outcome >= 2 ? s.LastTreatmentDay : month.daysInMonth());
            // Written into the shared FeeState itself, so the context also shows 0 for this
            // patient afterwards.
            if (s.まる福種別 == 0)
                s.自己負担額 = Money();
            header.reset();
            header.bindAll(p.id, p.name, p.kana, s.施術種別, s.ﾏｯｻｰｼﾞ部位数, s.ﾏｯｻｰｼﾞ部位数2, s.変形徒手肢数,
                           s.BurdenTenths, s.一部負担額, s.まる福種別, s.まる福負担額, s.自己負担額, p.findings,
                           s.施術日数, start, end, s.ReportFee, s.施術総料金);
            header.exec();
        }

        // Blank lines after each patient's day lines fill the page. A line
        // carrying only a report fee (合計金額 0) prints like any other, so it
        // counts toward the page's 20 lines.
        QHash<QString, int> dayLines;
        {
            Statement counts = build.work().prepare(QStringLiteral(
                "SELECT 患者ID, COUNT(行) FROM [R_施術録（裏面）M] GROUP BY 患者ID"));
            while (counts.step())
                dayLines.insert(counts.text(0), int(counts.integer(1)));
        }
        Statement blank = build.work().prepare(QStringLiteral(
            "INSERT INTO [R_施術録（裏面）M] (患者ID,行,往療番号) VALUES(?,?,999)"));
        for (const Patient &p : patients) {
            // A patient without day lines is not in the hash; value() then gives 0 and the page
            // gets 20 blank lines, 101 to 120.
            for (const int line : blankLineNumbers(dayLines.value(p.id))) {
                blank.reset();
                blank.bindAll(p.id, line);
                blank.exec();
            }
        }
    });
}

} // namespace kb
