// The tally lists: the per-patient, daily and annual report tables from
// W_集計表 and the day rows, and each report's run to its recorded preview.
#include "common/apppaths.h"
#include "platform/messageservice.h"
#include "report/printworktables.h"
#include "tally/applicationtallies.h"
#include "tally/monthlytally.h"
#include "tally/summaryreports.h"
#include "tally/tallylists.h"
#include "tally/tallyrun.h"
#include "tally/tests/tallyfixture.h"

#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kb;
using namespace kb::tally;
using namespace kb::tally::test;

namespace {

// The first day of each month stands for the month. October is the installation's current month
// here; September and August are the earlier month databases, added where a test needs them.
const QDate October(2024, 10, 1);
const QDate September(2024, 9, 1);
const QDate August(2024, 8, 1);

// Adds a row to a work table with only the named columns set.
void addRow(Database &work, const QString &table, const QVariantMap &values)
{
    // Both loops walk the same sorted map, so the column names, the marks and the later binds stay
    // in one order. At least one value is needed, since an empty map would give an INSERT without
    // columns.
    QStringList names;
    QStringList marks;
    for (auto it = values.begin(); it != values.end(); ++it) {
        names << quoteIdentifier(it.key());
        marks << QStringLiteral("?");
    }
    // The three texts go in with one arg call, which does not look for place marks inside a text
    // it has just put in. The values are bound and not spliced, so a name such as O'Brien needs no
    // quoting.
    Statement st = work.prepare(QStringLiteral("INSERT INTO %1(%2) VALUES(%3)")
                                    .arg(quoteIdentifier(table), names.join(u','), marks.join(u',')));
    // Parameters count from 1, hence the increment before the bind.
    int i = 0;
    for (auto it = values.begin(); it != values.end(); ++it)
        st.bind(++i, it.value());
    st.exec();
}

// Every row of a report table in stored order, each value as its stored text
// by position (the tables are written positionally).
QList<QStringList> storedRows(Database &work, const QString &table)
{
    // The order by rowid gives the rows as the fill wrote them, so a comparison of the result also
    // checks the order of the rows.
    Statement st = work.prepare(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(quoteIdentifier(table)));
    QList<QStringList> rows;
    while (st.step()) {
        QStringList row;
        // A Null is written out as NULL, to keep it apart from an empty text and from a stored 0
        // in the expected lists.
        for (int i = 0; i < st.columnCount(); ++i)
            row << (st.isNull(i) ? QStringLiteral("NULL") : st.text(i));
        rows << row;
    }
    return rows;
}

// "月度/患者ID" of every row of a report table, in stored order.
QStringList monthAndPatient(Database &work, const QString &table)
{
    // Positions 0 and 2 hold the month and the patient in the per-patient and the annual table.
    // The daily table has the patient at position 1, so its test builds keys of its own.
    QStringList keys;
    for (const QStringList &row : storedRows(work, table))
        keys << row.at(0) + u'/' + row.at(2);
    return keys;
}

// The default name has a full-width blank between its parts. The annual test depends on that, as
// it sets this name against one with a half-width blank.
Sheet sheet(const QString &id, const QDate &claimMonth, const QString &name = QStringLiteral("岬野　太郎"),
            int returned = 0)
{
    Sheet s;
    s.id = id;
    s.name = name;
    s.claimMonth = claimMonth;
    s.returned = returned;
    // Two days with the default treatment, so that the sheet has something to charge. A test that
    // needs other days replaces the whole map.
    s.days = {{1, Day{}}, {2, Day{}}};
    return s;
}

} // namespace

TEST(TallyLists, perPatientAndAnnualRowsTakeTheirValuesInOrder)
{
    // The W_集計表 rows are written by hand and no tally runs, so the expected values depend on the
    // row builders and the fills alone.
    kb::test::TestInstall install(October);
    ASSERT_TRUE(install.isValid()) << qPrintable(install.error());
    Database work = install.openWork();
    const QString w = QStringLiteral("W_集計表");
    // Massage with a first-visit fee, hot compress with and without the light,
    // home visits, a special area and a report.
    addRow(work, w, {{"月度", "202409"}, {"集計月度", "2024-10-01"}, {"患者ID", "0001"}, {"患者名", "岬野　太郎"},
                     {"ﾌﾘｶﾞﾅ", "ﾐｻｷﾉ"}, {"施術種別", 0}, {"保険種別ｺｰﾄﾞ", 2}, {"保険種別名", "国保"}, {"初療日", 3},
                     {"施術日数", 6}, {"温罨回数", 2}, {"温罨金額", 180}, {"温電回数", 3}, {"温電金額", 300},
                     {"ﾏｯｻｰｼﾞ初回数", 1}, {"ﾏｯｻｰｼﾞ初金額", 2500}, {"ﾏｯｻｰｼﾞ金額", 1800}, {"変形徒手金額", 200},
                     {"特別地域回数", 1}, {"特別地域金額", 250}, {"往療回数", 2}, {"往療金額", 3600},
                     {"施術報告書交付料", 480}, {"施術総料金", 9310}, {"一部負担額", 2793}, {"自己負担額", 2793},
                     {"まる福種別", 0}, {"（まる福）自己負担額", 0}, {"返戻FLG", 1}, {"償還FLG", 0}});
    // Acupuncture paid by reimbursement, with welfare and an amount with a fraction.
    addRow(work, w, {{"月度", "202410"}, {"集計月度", "2024-10-01"}, {"患者ID", "0002"}, {"患者名", "O'Brien"},
                     {"ﾌﾘｶﾞﾅ", "ｵﾌﾞﾗｲｴﾝ"}, {"施術種別", 1}, {"保険種別ｺｰﾄﾞ", 6}, {"保険種別名", "組合"}, {"初療日", 0},
                     {"施術日数", 5}, {"鍼初金額", 1770}, {"鍼金額", 3000}, {"電療回数", 2}, {"電療金額", 66.5},
                     {"施術総料金", 4836.5}, {"一部負担額", 1451}, {"自己負担額", 500}, {"まる福種別", 2},
                     {"（まる福）自己負担額", 951}, {"返戻FLG", 0}, {"償還FLG", 1}});
    // A welfare amount without a welfare kind is no welfare share.
    addRow(work, w, {{"月度", "202410"}, {"患者ID", "0003"}, {"施術種別", 1}, {"灸金額", 1000}, {"鍼灸初金額", 10},
                     {"鍼灸金額", 20}, {"灸初金額", 30}, {"施術総料金", 1060}, {"一部負担額", 318},
                     {"自己負担額", 318}, {"まる福種別", 0}, {"（まる福）自己負担額", 50}});

    // Both lists are built from the same three rows, which shows where their columns part: the
    // per-patient table has 21 values a row, the annual one 22.
    fillPerPatientTable(work, perPatientRows(work));
    fillAnnualTable(work, annualRows(work));

    const QList<QStringList> perPatient = storedRows(work, QStringLiteral("R_月計帳（患者別）"));
    ASSERT_EQ(perPatient.size(), 3);
    // Position 10 joins the two compress counts, 2 + 3 = 5. Position 11 is 1800 + 200 + 180 + 300
    // = 2480: the first-visit fee of 2500 is left out for massage, though the total of 9310 holds
    // it. The amount the patient pays follows the total, here 2793.
    EXPECT_EQ(perPatient[0], QStringList({"202409", "2024-10-01", "0001", "岬野　太郎", "ﾐｻｷﾉ", "0", "2", "国保", "3", "6",
                                          "5", "2480", "1", "250", "2", "3600", "480", "9310", "2793", "1", "0"}));
    // For acupuncture position 11 does take the first-visit fee: 1770 + 3000 + 66.5 = 4836.5, with
    // the half yen kept. The electrotherapy count of 2 does not go into position 10. As 償還FLG is
    // 1, the patient's amount is the whole total and not the 500 of 自己負担額.
    EXPECT_EQ(perPatient[1], QStringList({"202410", "2024-10-01", "0002", "O'Brien", "ｵﾌﾞﾗｲｴﾝ", "1", "6", "組合", "0", "5",
                                          "0", "4836.5", "0", "0", "0", "0", "0", "4836.5", "4836.5", "0", "1"}));
    // The remaining acupuncture and moxibustion classes add up too: 1000 + 10 + 20 + 30 = 1060.
    EXPECT_EQ(perPatient[2].at(11), QStringLiteral("1060"));

    const QList<QStringList> annual = storedRows(work, QStringLiteral("R_月計帳（年間集計）"));
    ASSERT_EQ(annual.size(), 3);
    // The annual row has no compress count, so the values after the treatment days move up by one.
    // The insurer's share comes after the total: 9310 - 2793 = 6517. Then follow the welfare share
    // and the patient's amount.
    EXPECT_EQ(annual[0], QStringList({"202409", "2024-10-01", "0001", "岬野　太郎", "ﾐｻｷﾉ", "0", "2", "国保", "3", "6",
                                      "2480", "1", "250", "2", "3600", "480", "9310", "6517", "0", "2793", "1", "0"}));
    // With reimbursement the three shares do not add up to the total. The insurer's share is still
    // 4836.5 - 1451 = 3385.5 and the welfare share 951, but the patient's amount is the full
    // 4836.5.
    EXPECT_EQ(annual[1], QStringList({"202410", "2024-10-01", "0002", "O'Brien", "ｵﾌﾞﾗｲｴﾝ", "1", "6", "組合", "0", "5",
                                      "4836.5", "0", "0", "0", "0", "0", "4836.5", "3385.5", "951", "4836.5", "0", "1"}));
    // Total, insurer's share, welfare share and patient's amount: 1060 - 318 = 742, and the stored
    // welfare amount of 50 reads 0 because まる福種別 is 0.
    EXPECT_EQ(annual[2].mid(16, 4), QStringList({"1060", "742", "0", "318"}));
}

TEST(TallyLists, dailyRowsComeFromTheDayRowsByDayAndPatient)
{
    kb::test::TestInstall install(October);
    ASSERT_TRUE(install.isValid()) << qPrintable(install.error());
    Database work = install.openWork();
    const QString w = QStringLiteral("W_集計表");
    const QString m = QStringLiteral("R_施術録（裏面）M");
    // The name and the kind of treatment come from this table, the day and its amounts from the
    // day rows; the two are joined by 患者ID.
    addRow(work, w, {{"患者ID", "0001"}, {"患者名", "岬野 太郎"}, {"施術種別", 0}});
    addRow(work, w, {{"患者ID", "0002"}, {"患者名", "海野 花子"}, {"施術種別", 1}});
    addRow(work, w, {{"患者ID", "0003"}, {"患者名", "日なし"}, {"施術種別", 0}}); // no charged day: no row
    // Nor is the line of a report that had no day to stand on a day.
    addRow(work, m, {{"患者ID", "0003"}, {"行", 1}, {"日", ""}, {"日付", ""}, {"施術報告書交付料", 480}, {"合計金額", 0}});
    // The day is stored as text: day 10 must still follow day 3.
    addRow(work, m, {{"患者ID", "0001"}, {"行", 3}, {"日", "20"}, {"初回種別", 0}, {"初検料", 0}, {"料金1", 450},
                     {"料金2", 0}, {"料金3", 0}, {"料金4", 0}, {"往療料金", 1800}, {"特別地域料金", 250},
                     {"施術者番号", 2}, {"施術報告書交付料", 480}, {"合計金額", 2500}});
    // The days go in as 20, 3, 10, so neither the stored order nor a sort of the texts, which
    // would give 10, 20, 3, yields the expected list.
    addRow(work, m, {{"患者ID", "0001"}, {"行", 1}, {"日", "3"}, {"初回種別", 0}, {"初検料", 0}, {"料金1", 450},
                     {"料金2", 0}, {"料金3", 200}, {"料金4", 0}, {"往療料金", 0}, {"特別地域料金", 0},
                     {"施術者番号", 0}, {"施術報告書交付料", 0}, {"合計金額", 650}});
    // The first-visit fee shows in the day's total only.
    addRow(work, m, {{"患者ID", "0001"}, {"行", 2}, {"日", "10"}, {"初回種別", 1}, {"初検料", 2500}, {"料金1", 450},
                     {"料金2", 0}, {"料金3", 0}, {"料金4", 0}, {"往療料金", 0}, {"特別地域料金", 0},
                     {"施術者番号", 0}, {"施術報告書交付料", 0}, {"合計金額", 2950}});
    addRow(work, m, {{"患者ID", "0002"}, {"行", 1}, {"日", "10"}, {"料金3", 1300}, {"料金4", 33.5}, {"合計金額", 1333.5}});

    fillDailyTable(work, dailyRows(work));
    const QList<QStringList> rows = storedRows(work, QStringLiteral("R_月計帳（日別）"));
    // Position 6 is the sum of the four fee classes, 450 + 200 = 650 on day 3. The last value is
    // 合計金額 plus the report fee: day 20 stores 2500, which is 450 + 1800 + 250, and shows 2500 +
    // 480 = 2980. Within day 10 the patients follow by number.
    const QList<QStringList> expected = {
        {"3", "0001", "岬野 太郎", "0", "0", "0", "650", "0", "0", "0", "650"},
        {"10", "0001", "岬野 太郎", "0", "0", "1", "450", "0", "0", "0", "2950"},
        {"10", "0002", "海野 花子", "1", "0", "0", "1333.5", "0", "0", "0", "1333.5"}, // empty numbers read 0
        {"20", "0001", "岬野 太郎", "0", "2", "0", "450", "250", "1800", "480", "2980"},
    };
    EXPECT_EQ(rows, expected);
}

static bool waiting()
{
    // Without an override cursor the pointer is null, so it is tested before its shape is read.
    return QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
}

// Runs a list from the stored sheets to the recorded preview. A test stores its sheets, fills
// settings from the installation, calls run and then looks at work, the status texts and the
// recorded call.
class TallyListRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body, while TearDown still runs and puts the shared
        // state back.
        ASSERT_TRUE(t.install.isValid()) << qPrintable(t.install.error());
        ASSERT_TRUE(copyTallyTemplates(t.install));
        MessageService::reset();
        MessageService::setScripted(true);
        // The previews are recorded into the temporary folder, which lets the tests examine title,
        // zoom and formulas of a call afterwards.
        ReportRecorder::start(pdfs.path());
        // A run tallies in work tables of its own. Keeping a copy of them is what lets printedWork
        // open the filled tables once the run is over.
        PrintWorkTables::keepCopiesIn(pdfs.filePath(QStringLiteral("work")));
        shared = t.install.openWork();
    }
    void TearDown() override
    {
        // The recorder, the kept copies and the message script are static state, which would
        // otherwise carry over into the next test of the process.
        ReportRecorder::stop();
        PrintWorkTables::keepCopiesIn(QString());
        MessageService::reset();
    }

    ReportRunResult run(const TallyReport &report)
    {
        // Messages and status texts are emptied first, so that what a test checks afterwards
        // belongs to its latest run. The recorded report calls are not emptied; tests compare
        // their number before and after.
        statuses.clear();
        MessageService::clearShown();
        plainStatuses.clear();
        const ReportRunResult result = runTallyReport(settings, shared, report, [this](const QString &s) {
            statuses << s;
            // An empty text clears the status line and may come after the wait cursor has gone, so
            // it is not held against the run.
            if (!s.isEmpty() && !waiting())
                plainStatuses << s;
        });
        // Opened anew after each run, a failed one included, because the previous handle belongs
        // to the tables of the run before.
        work = printedWork();
        return result;
    }

    // The last recorded preview, checked for what every tally report passes.
    ReportCallRecord previewed(const QString &templateName, const QString &title, int zoom)
    {
        // A preview that succeeds shows no message box. The text of the last box is printed on
        // failure, as it usually tells why the run stopped.
        EXPECT_TRUE(MessageService::shown().isEmpty()) << qPrintable(MessageService::lastShown().text);
        // This is the latest call of the whole test, so the helper is meaningful only right after
        // a run that returned Previewed.
        const ReportCallRecord call = ReportRecorder::lastCall();
        EXPECT_TRUE(call.templatePath.endsWith(QStringLiteral("Reports/") + templateName)) << qPrintable(call.templatePath);
        EXPECT_EQ(call.title, title);
        EXPECT_EQ(call.zoom, zoom);
        EXPECT_EQ(call.output, ReportOutput::Preview);
        EXPECT_TRUE(call.marginSection.isEmpty());
        EXPECT_TRUE(call.failure.isEmpty()) << qPrintable(call.failure);
        EXPECT_GE(call.pageCount, 1);
        return call;
    }

    void expectNoData()
    {
        // A fatal failure leaves this helper, not the test that called it. It still has to come
        // first, since the lines below read the last message shown.
        ASSERT_EQ(MessageService::shown().size(), 1);
        EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("該当するデータはありません。"));
        EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("該当データなし"));
        EXPECT_EQ(MessageService::lastShown().icon, MsgIcon::Critical);
    }

    TallyInstall t{{September, August}};
    TallySettings settings;
    // The installation's work database, handed to each run. What a run filled is read from work,
    // not from here.
    Database shared;
    Database work; // what the last run filled
    QStringList statuses;
    QStringList plainStatuses; // the texts shown without the wait cursor
    QTemporaryDir pdfs;
};

TEST_F(TallyListRunTest, perPatientListsTheMonthsClaimsAndPreviews)
{
    {
        // The sheets are stored in a block of their own, which closes both month databases before
        // the run opens them.
        Database cur = t.install.openMonth(October);
        addSheet(cur, sheet(QStringLiteral("0001"), October));
        addSheet(cur, sheet(QStringLiteral("0002"), September, QStringLiteral("返戻　一郎"), 1)); // returned here: listed
        // Claimed in November and not returned, so it belongs to no October list.
        addSheet(cur, sheet(QStringLiteral("0004"), QDate(2024, 11, 1)));
        Database sep = t.install.openMonth(September);
        addSheet(sep, sheet(QStringLiteral("0001"), October));                                 // claimed late: listed
        addSheet(sep, sheet(QStringLiteral("0003"), October, QStringLiteral("返戻　次郎"), 1)); // returned earlier: not
    }
    settings = t.settings();
    EXPECT_EQ(run(perPatientTallyReport(settings)), ReportRunResult::Previewed);
    // The key starts with the month of the database a sheet lies in, not with its claim month. The
    // current month's rows come first, then those of September, where the late claim of 0001 is
    // found.
    EXPECT_EQ(monthAndPatient(work, QStringLiteral("R_月計帳（患者別）")),
              QStringList({"202410/0001", "202410/0002", "202409/0001"}));
    // Position 1 holds the claim month: the September sheet of 0001 shows October here.
    EXPECT_EQ(storedRows(work, QStringLiteral("R_月計帳（患者別）")).at(2).at(1), QStringLiteral("2024-10-01"));
    EXPECT_TRUE(statuses.contains(QStringLiteral("※※　データベース接続中　※※")));
    EXPECT_EQ(statuses.last(), QString());
    // The run shows the wait cursor while it tallies and while the report is
    // read, which the status line says, and no longer when it shows the
    // preview.
    EXPECT_TRUE(statuses.contains(QStringLiteral("※※　レポート 準備中　※※")));
    EXPECT_TRUE(plainStatuses.isEmpty()) << qPrintable(plainStatuses.join(u','));
    // The cursor has to be back to normal when the run returns.
    EXPECT_FALSE(waiting());
    const ReportCallRecord call = previewed(QStringLiteral("R_月計帳（患者別）.rpt"), QStringLiteral("患者別"), 1);
    const QList<QPair<QString, QVariant>> formulas = {{QStringLiteral("月度"), QStringLiteral("令和 6年 10月分")},
                                                       {QStringLiteral("施術者名"), QStringLiteral("浜田 健一")}};
    EXPECT_EQ(call.formulas, formulas);
    EXPECT_EQ(call.formulasSet, QStringList({QStringLiteral("月度"), QStringLiteral("施術者名")}));

    // A month without claims: the no-data box and no preview.
    const qsizetype calls = ReportRecorder::calls().size();
    // Both columns must change. With the claim month alone moved to November, 0002 would still be
    // listed, since a returned sheet of the current database is taken whatever its claim month.
    t.install.openMonth(October).execScript(QStringLiteral("UPDATE [E_受療者票] SET [集計月度]='2024-11-01', [返戻FLG]=0"));
    // The late claim of 0001 lies in the September database and would otherwise still give a row.
    t.install.openMonth(September).execScript(QStringLiteral("DELETE FROM [E_受療者票]"));
    EXPECT_EQ(run(perPatientTallyReport(settings)), ReportRunResult::NoData);
    expectNoData();
    EXPECT_EQ(ReportRecorder::calls().size(), calls);
}

// A list the tally cannot print as stored is refused naming the patient of
// the row, the box and the value: a character no installed face draws. An
// acupuncture sheet's row passes.
TEST_F(TallyListRunTest, aValueTheListCannotPrintNamesItsPatient)
{
    // A private-use character beyond the 16-bit range, which is why it is built from UCS-4 and
    // reported by its full code point, U+10FFFD.
    const QString noFace = QString::fromUcs4(U"\U0010FFFD");
    // The case that previews must come before the refused one: the patients add up, and once 0003
    // is stored the list stays refused. In the refusal text one arg call fills both places marked
    // %1.
    const struct
    {
        const char *id; // each case adds a patient to those before
        int treatment;
        QString name;
        QString refusal; // the start of the reason; empty: it previews
    } cases[] = {
        {"0002", 1, QStringLiteral("海野　花子"), QString()},
        {"0003", 1, QStringLiteral("海野") + noFace,
         QStringLiteral("[患者名]の「海野%1」の「%1」（U+10FFFD）を印字できるフォントがありません。").arg(noFace)},
    };
    {
        Database cur = t.install.openMonth(October);
        addSheet(cur, sheet(QStringLiteral("0001"), October));
    }
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        {
            Database cur = t.install.openMonth(October);
            Sheet listed = sheet(QString::fromLatin1(c.id), October, c.name);
            listed.treatment = c.treatment;
            addSheet(cur, listed);
        }
        settings = t.settings();
        if (c.refusal.isEmpty()) {
            EXPECT_EQ(run(perPatientTallyReport(settings)), ReportRunResult::Previewed);
            EXPECT_TRUE(MessageService::shown().isEmpty()) << qPrintable(MessageService::lastShown().text);
            continue;
        }
        EXPECT_EQ(run(perPatientTallyReport(settings)), ReportRunResult::Failed);
        ASSERT_EQ(MessageService::shown().size(), 1);
        const QString text = MessageService::lastShown().text;
        // The refusal is followed directly by the patient's number and name, so the person at the
        // desk can find the sheet to correct.
        EXPECT_TRUE(text.contains(QStringLiteral("【エラー内容】%1（患者：%2 %3")
                                      .arg(c.refusal, QString::fromLatin1(c.id), c.name)))
            << qPrintable(text);
    }
}

TEST_F(TallyListRunTest, dailyListsEveryChargedDayOfTheCurrentDatabase)
{
    // The fee is read from the month's own control row, so the expectations follow the fixture's
    // fee table and hold no fixed amount.
    const Money reportFee = Money::fromDouble(t.install.openMonth(October)
                                                  .scalar(QStringLiteral("SELECT 施術報告書交付料 FROM M_管理"))
                                                  ->toDouble());
    {
        Database cur = t.install.openMonth(October);
        Sheet a = sheet(QStringLiteral("0001"), October);
        a.days = {{1, Day{}}, {2, Day{}}, {3, Day{}}};
        a.report = 1, a.reportDay = 3;
        addSheet(cur, a);
        // Returned and claimed for September, yet its day is listed: the daily list does not look
        // at the claim month. Patient 0003 below, claimed for November, shows the same.
        Sheet returned = sheet(QStringLiteral("0002"), September, QStringLiteral("海野　花子"), 1);
        returned.treatment = 1;
        returned.days = {{2, Day{}}};
        addSheet(cur, returned);
        Sheet later = sheet(QStringLiteral("0003"), QDate(2024, 11, 1), QStringLiteral("後日　三郎"));
        later.days = {{5, Day{}}};
        addSheet(cur, later);
        // Claimed for October but stored in September's database, which the daily list does not
        // visit.
        Database sep = t.install.openMonth(September);
        addSheet(sep, sheet(QStringLiteral("0009"), October)); // an earlier database: never
    }
    settings = t.settings();
    EXPECT_EQ(run(dailyTallyReport(settings)), ReportRunResult::Previewed);
    const QList<QStringList> rows = storedRows(work, QStringLiteral("R_月計帳（日別）"));
    QStringList keys;
    for (const QStringList &row : rows)
        keys << row.at(0) + u'/' + row.at(1);
    // Day first, then patient: on day 2 the rows of 0001 and 0002 stand side by side.
    EXPECT_EQ(keys, QStringList({"1/0001", "2/0001", "2/0002", "3/0001", "5/0003"}));
    EXPECT_EQ(rows.at(2).at(2), QStringLiteral("海野　花子"));
    EXPECT_EQ(rows.at(2).at(3), QStringLiteral("1"));
    // The report fee on its day, in value 10 and in the day's total; 0 on the others.
    for (const QStringList &row : rows) {
        const bool reportDay = row.at(0) == u"3" && row.at(1) == u"0001";
        // A text that is no amount counts as 0 here, so the comparison below fails with the row
        // printed and does not end in an exception.
        const Money fee = Money::parse(row.at(9)).value_or(Money());
        const Money total = Money::parse(row.at(10)).value_or(Money());
        EXPECT_EQ(fee, reportDay ? reportFee : Money()) << qPrintable(row.join(u' '));
        // Without the report fee a day's total must equal its fee classes, because these days have
        // no first-visit fee, home visit or special area to add.
        EXPECT_EQ(total - fee, Money::parse(row.at(6)).value_or(Money())) << qPrintable(row.join(u' '));
    }
    const ReportCallRecord call = previewed(QStringLiteral("R_月計帳（日別）.rpt"), QStringLiteral("日別"), 1);
    // The heading ends in 月度 here, while the per-patient list ends it in 月分.
    const QList<QPair<QString, QVariant>> formulas = {{QStringLiteral("月度"), QStringLiteral("令和 6年 10月度")},
                                                       {QStringLiteral("施術者名"), QStringLiteral("浜田 健一")}};
    EXPECT_EQ(call.formulas, formulas);
}

TEST_F(TallyListRunTest, annualVisitsFromTheStartMonthAndKeepsTheNameAsTyped)
{
    {
        Database cur = t.install.openMonth(October);
        addSheet(cur, sheet(QStringLiteral("0001"), October));
        // The names of 0001, 0002 and 0004 differ in their blanks alone. A comparison that trimmed
        // blanks or folded their width would mix these patients up.
        addSheet(cur, sheet(QStringLiteral("0002"), October, QStringLiteral("岬野 太郎"))); // a half-width blank
        addSheet(cur, sheet(QStringLiteral("0003"), October, QStringLiteral("O'Brien")));
        Database sep = t.install.openMonth(September);
        addSheet(sep, sheet(QStringLiteral("0001"), September));
        addSheet(sep, sheet(QStringLiteral("0004"), September, QStringLiteral("岬野　太郎 "))); // a trailing blank
        Database aug = t.install.openMonth(August);
        addSheet(aug, sheet(QStringLiteral("0001"), August));
    }
    settings = t.settings();
    // The list runs from the newest month to the oldest, so the start index 0 in the cases below
    // means October alone and 2 means August to October.
    ASSERT_EQ(settings.StartMonths, QList<QDate>({October, September, August}));
    const QString table = QStringLiteral("R_月計帳（年間集計）");
    const QString byMonth = QStringLiteral("R_月計帳（年間／月別）.rpt");
    const QString byPatient = QStringLiteral("R_月計帳（年間／患者別）.rpt");
    // The oldest month comes first, the reverse of the per-patient list, and within a month the
    // patients follow by number.
    const QStringList all = {"202408/0001", "202409/0001", "202409/0004", "202410/0001", "202410/0002", "202410/0003"};
    struct Case
    {
        const char *what;
        int start;
        bool patient;
        QString name;
        QStringList rows;
    };
    // The name narrows the list only when the list is by patient and the box holds more than
    // blanks; a full-width blank counts as a blank there. Otherwise the name is matched to the
    // letter, trailing blank included.
    const Case cases[] = {
        {"the newest month alone", 0, false, QString(), {"202410/0001", "202410/0002", "202410/0003"}},
        {"the oldest start, oldest first", 2, false, QString(), all},
        {"by patient with an all-blank box", 2, true, QStringLiteral(" \u3000 "), all},
        {"a name kept exactly", 2, true, QStringLiteral("岬野　太郎"), {"202408/0001", "202409/0001", "202410/0001"}},
        {"a trailing blank as typed", 2, true, QStringLiteral("岬野　太郎 "), {"202409/0004"}},
        {"the name left in the box by month", 2, false, QStringLiteral("岬野　太郎"), all},
        {"an apostrophe", 1, true, QStringLiteral("O'Brien"), {"202410/0003"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The month text is the same in every case, whatever the start index, and comes back in
        // the 開始月度 formula with ～ added. It is therefore printed as the box gave it, not worked
        // out from the index.
        const AnnualChoice choice{c.start, QStringLiteral("06年 \u30009月分"), c.patient, c.name};
        EXPECT_EQ(run(annualTallyReport(settings, choice)), ReportRunResult::Previewed);
        EXPECT_EQ(monthAndPatient(work, table), c.rows);
        // Unlike the per-patient run, the annual one must not show the connection text.
        EXPECT_FALSE(statuses.contains(QStringLiteral("※※　データベース接続中　※※")));
        // Listing by patient or by month picks the template; title and zoom stay the same.
        const ReportCallRecord call = previewed(c.patient ? byPatient : byMonth, QStringLiteral("年間集計"), 2);
        const QList<QPair<QString, QVariant>> formulas = {{QStringLiteral("開始月度"), QStringLiteral("06年 \u30009月分～")},
                                                           {QStringLiteral("施術者名"), QStringLiteral(" 浜田 健一 ")}};
        EXPECT_EQ(call.formulas, formulas);
    }

    // A name that matches nothing (a leading blank is part of it): the no-data box.
    const qsizetype calls = ReportRecorder::calls().size();
    // The stored name of 0001 with a half-width blank before it: as blanks are not trimmed, no
    // sheet matches.
    EXPECT_EQ(run(annualTallyReport(settings, {2, QString(), true, QStringLiteral(" 岬野　太郎")})),
              ReportRunResult::NoData);
    expectNoData();
    EXPECT_EQ(ReportRecorder::calls().size(), calls);
}

// Every list the tally program previews offers a PDF name of its own that
// names the month it covers (the annual lists their span, their kind and the
// patient they were narrowed to), so that no list of one month is offered
// over another list or over the same list of another month.
TEST(TallyFileNamesTest, EveryListOfAMonthHasANameOfItsOwn)
{
    const auto names = [](const QDate &month) {
        TallySettings settings;
        // The settings are made by hand with just the months set, so the names are formed without
        // an installation or a database.
        settings.CurrentMonth = month;
        settings.StartMonths = {month, month.addMonths(-1), month.addMonths(-2)};
        const QString name = QStringLiteral("岬野　太郎");
        // The order here is the order of the expected names below, so a report added in one place
        // has to be added in the other too.
        const TallyReport reports[] = {
            monthlyTallyReport(settings),
            perPatientTallyReport(settings),
            dailyTallyReport(settings),
            annualTallyReport(settings, {0, QString(), false, QString()}),
            annualTallyReport(settings, {2, QString(), false, QString()}),
            annualTallyReport(settings, {2, QString(), true, QString()}),
            annualTallyReport(settings, {2, QString(), true, name}),
            lateElderlyApplicationReport(settings),
            nhiApplicationReport(settings),
            federationTotalsReport(settings),
            summaryListReport(settings),
            summarySheet1Report(settings),
            summarySheet2Report(settings),
        };
        QStringList out;
        for (const TallyReport &report : reports)
            out << tallyPreviewRequest(settings, report).fileName;
        return out;
    };
    const QStringList october = names(October);
    EXPECT_EQ(october, (QStringList{
                           "集計表_2024年10月",
                           "患者別_2024年10月",
                           "日別_2024年10月",
                           "年間集計（月別）_2024年10月",
                           "年間集計（月別）_2024年08月～2024年10月",
                           "年間集計（患者別）_2024年08月～2024年10月",
                           "年間集計（患者別）_岬野太郎_2024年08月～2024年10月",
                           "後高 申請集計表_2024年10月",
                           "国保 申請集計表_2024年10月",
                           "国保連合 総集計表_2024年10月",
                           "総括表_2024年10月",
                           "総括票（Ⅰ）_2024年10月",
                           "総括票（Ⅱ）_2024年10月",
                       }));
    const QStringList november = names(October.addMonths(1));
    // A set drops duplicates, so the union has 13 + 13 = 26 names only if none occurs twice,
    // neither within a month nor between the two.
    QSet<QString> all(october.begin(), october.end());
    all.unite(QSet<QString>(november.begin(), november.end()));
    EXPECT_EQ(all.size(), october.size() + november.size());
}
