// The monthly tally: R_月計帳 from W_集計表 rows, and the run to its preview.
#include "common/apppaths.h"
#include "platform/messageservice.h"
#include "report/printworktables.h"
#include "tally/monthlytally.h"
#include "tally/tallyrun.h"
#include "tally/tests/tallyfixture.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kb;
using namespace kb::tally;
using namespace kb::tally::test;

namespace {

// The first day of the month, shared by the installation, the tally call and the settings, so the
// row's 集計月度 must read 2024-10-01.
const QDate October(2024, 10, 1);

// Returns the one tally row keyed by column name, so checks don't depend on column order. A table
// without rows gives an empty map rather than a failure here.
QVariantMap monthlyRow(Database &work)
{
    Statement st = work.prepare(QStringLiteral("SELECT * FROM [R_月計帳]"));
    QVariantMap row;
    if (st.step()) {
        for (int i = 0; i < st.columnCount(); ++i)
            row.insert(st.columnName(i), st.value(i));
    }
    // The second step must find nothing. This is an EXPECT because an ASSERT returns without a
    // value and so can't be used in a function that returns one.
    EXPECT_FALSE(st.step()) << "more than one R_月計帳 row";
    return row;
}

class MonthlyTallyTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test works on an
    // installation that could not be built.
    void SetUp() override { ASSERT_TRUE(install.isValid()) << qPrintable(install.error()); }
    kb::test::TestInstall install{October};
};

} // namespace

// Rows 0001, 0002 and 0004 carry 料金FLG 0 and feed the plain columns; rows 0003 and 0005 carry 1
// and feed the 労災_ columns. Home visits and reports are summed over both sets.
TEST_F(MonthlyTallyTest, splitsEveryClassByFeeSetAndLeavesVisitsAndReportsWhole)
{
    Database work = install.openWork();
    addTallyRow(work, {{"患者ID", "0001"}, {"料金FLG", 0}, {"ﾏｯｻｰｼﾞ回数", 4}, {"ﾏｯｻｰｼﾞ金額", 1800},
                       {"変形徒手回数", 2}, {"変形徒手金額", 200}, {"往療回数", 2}, {"往療金額", 3600},
                       {"特別地域回数", 1}, {"特別地域金額", 250}, {"施術報告書交付料", 480}});
    addTallyRow(work, {{"患者ID", "0002"}, {"料金FLG", 0}, {"ﾏｯｻｰｼﾞ回数", 3}, {"ﾏｯｻｰｼﾞ金額", 1200.5},
                       {"鍼初回数", 1}, {"鍼初金額", 1770}, {"鍼回数", 5}, {"鍼金額", 3000}, {"電療回数", 2},
                       {"電療金額", 66}, {"往療回数", 1}, {"往療金額", 1800}});
    addTallyRow(work, {{"患者ID", "0003"}, {"料金FLG", 1}, {"ﾏｯｻｰｼﾞ回数", 2}, {"ﾏｯｻｰｼﾞ金額", 1000},
                       {"変形徒手回数", 1}, {"変形徒手金額", 110}, {"温罨回数", 2}, {"温罨金額", 180},
                       {"往療回数", 3}, {"往療金額", 6000}, {"施術報告書交付料", 480}});
    // A massage count without an amount is no massage row.
    addTallyRow(work, {{"患者ID", "0004"}, {"料金FLG", 0}, {"ﾏｯｻｰｼﾞ回数", 6}, {"ﾏｯｻｰｼﾞ金額", 0}});
    // The mirror image of row 0004: an amount without a count. It must add nothing to 労災_灸金額.
    addTallyRow(work, {{"患者ID", "0005"}, {"料金FLG", 1}, {"灸回数", 0}, {"灸金額", 500}});

    BuildMonthlyTally(work, October);
    const QVariantMap r = monthlyRow(work);
    auto n = [&](const char *c) { return r.value(QString::fromUtf8(c)).toDouble(); };
    EXPECT_EQ(r.value(QStringLiteral("集計月度")).toString(), QStringLiteral("2024-10-01"));
    // Every row counts here, also 0004 and 0005, which add nothing to any treatment class.
    EXPECT_EQ(n("件数"), 5);
    // 4 + 3 from rows 0001 and 0002; the 6 of row 0004 stays out. The amount is 1800 + 1200.5, and
    // a half is exact in a double, so plain equality holds.
    EXPECT_EQ(n("ﾏｯｻｰｼﾞ回数"), 7);
    EXPECT_EQ(n("ﾏｯｻｰｼﾞ金額"), 3000.5);
    EXPECT_EQ(n("労災_ﾏｯｻｰｼﾞ回数"), 2);
    EXPECT_EQ(n("労災_ﾏｯｻｰｼﾞ金額"), 1000);
    EXPECT_EQ(n("変形徒手回数"), 2);
    EXPECT_EQ(n("労災_変形徒手回数"), 1);
    EXPECT_EQ(n("労災_変形徒手金額"), 110);
    EXPECT_EQ(n("温罨回数"), 0);
    EXPECT_EQ(n("労災_温罨回数"), 2);
    EXPECT_EQ(n("鍼初回数"), 1);
    EXPECT_EQ(n("鍼金額"), 3000);
    EXPECT_EQ(n("電療金額"), 66);
    EXPECT_EQ(n("労災_灸金額"), 0); // moxibustion counts by count
    // 2 + 1 + 3 visits, and 3600 + 1800 + 6000 for the amount, with row 0003 included despite its
    // other fee set.
    EXPECT_EQ(n("往療回数"), 6);
    EXPECT_EQ(n("往療金額"), 11400);
    EXPECT_EQ(n("特別地域回数"), 1);
    // The rows hold only the fee, so the count comes from the rows that have one: 0001 and 0003,
    // at 480 each.
    EXPECT_EQ(n("施術報告書交付料回数"), 2);
    EXPECT_EQ(n("施術報告書交付料"), 960);
}

TEST_F(MonthlyTallyTest, withoutAnySheetTheRunStillPreviewsACountOfZero)
{
    ASSERT_TRUE(QFile::copy(QStringLiteral(KERBORA_SOURCE_DIR "/tally/templates/R_月計帳.rpt"),
                            install.reportsFolder() + QStringLiteral("/R_月計帳.rpt")));
    QTemporaryDir pdfs;
    ReportRecorder::start(pdfs.path());
    MessageService::reset();
    MessageService::setScripted(true);

    Database work = install.openWork();
    TallySettings settings;
    settings.CurrentMonth = October;
    settings.CurrentMonthFolder = QStringLiteral("202410");
    settings.機関ID = 1;
    // The blanks around the name are there on purpose: the formula checked below must arrive
    // without them.
    settings.施術者名 = QStringLiteral(" 浜田 健一 ");
    settings.VisitMonths = {QStringLiteral("202410")};
    setApplicationPaths(install.root());
    PrintWorkTables::keepCopiesIn(pdfs.filePath(QStringLiteral("work")));
    const ReportRunResult result = runTallyReport(settings, work, monthlyTallyReport(settings), {});
    PrintWorkTables::keepCopiesIn(QString());
    ReportRecorder::stop();

    EXPECT_EQ(result, ReportRunResult::Previewed);
    EXPECT_TRUE(MessageService::shown().isEmpty());
    // The row is read from the copy kept during the run, not from the work database opened above.
    Database printed = printedWork();
    EXPECT_EQ(monthlyRow(printed).value(QStringLiteral("件数")).toInt(), 0);
    ASSERT_EQ(ReportRecorder::calls().size(), 1);
    const ReportCallRecord call = ReportRecorder::lastCall();
    EXPECT_TRUE(call.templatePath.endsWith(QStringLiteral("Reports/R_月計帳.rpt"))) << qPrintable(call.templatePath);
    EXPECT_EQ(call.title, QStringLiteral("集計表"));
    EXPECT_EQ(call.zoom, 2);
    EXPECT_EQ(call.output, ReportOutput::Preview);
    EXPECT_TRUE(call.marginSection.isEmpty());
    EXPECT_FALSE(call.topMargin.has_value());
    // List equality also checks the order in which the formulas were set.
    EXPECT_EQ(call.formulasSet, QStringList({QStringLiteral("月度"), QStringLiteral("施術者名")}));
    const QList<QPair<QString, QVariant>> expected = {{QStringLiteral("月度"), QStringLiteral("令和 6年 10月分")},
                                                       {QStringLiteral("施術者名"), QStringLiteral("浜田 健一")}};
    EXPECT_EQ(call.formulas, expected);
    EXPECT_EQ(call.pageCount, 1);
    EXPECT_TRUE(call.failure.isEmpty()) << qPrintable(call.failure);
    // The message state outlives this test, so it is cleared again for the tests that follow.
    MessageService::reset();
}
