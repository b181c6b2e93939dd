// The issue list: every batch patient with the treated mark, and the mark of
// a patient treated last month who has not come this month, read from the
// previous month's sheets of the same institution; the previous month missing
// or unreadable; the preview in recording mode.
#include "batch/issuelist.h"
#include "batch/tests/printfixture.h"
#include "platform/messageservice.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace kb;
using namespace kb::batch;
using kb::test::FixtureSheet;
using kb::test::printablePatient;

namespace {

class IssueListTest : public test::PrintingTest
{
protected:
    // This month: 0001 treated, 0002 and 0003 untreated, 0004 untreated and
    // not in the batch, 0005 untreated with an apostrophe in the name.
    MEIN_Frm *startList(const QDate &month)
    {
        FixtureSheet notFlagged = printablePatient("0004", "対象外四郎", 2, 0, 0, 0, {});
        notFlagged.batch = 0;
        return startMonth(month, 1,
                          {printablePatient("0001", "来院一郎", 2), printablePatient("0002", "前月二郎", 2, 0, 0, 0, {}),
                           printablePatient("0003", "無来三子", 2, 0, 0, 0, {}), notFlagged,
                           printablePatient("0005", "O'Hara五郎", 2, 0, 0, 0, {})});
    }

    // The previous month's sheets: the IDs with their institution and treated days.
    void setPreviousMonth(const QDate &month, const QList<std::tuple<const char *, int, int>> &sheets, int controlInstitution = 1)
    {
        Database prev = fx->install.openMonth(month);
        for (const char *t : {"E_受療者票", "E_受療者票（施術）"})
            prev.exec(QStringLiteral("DELETE FROM [%1]").arg(QString::fromUtf8(t)));
        for (const auto &[id, institution, days] : sheets) {
            prev.exec(QStringLiteral("INSERT INTO [E_受療者票] (患者ID, 機関ID, 一括出力FLG) VALUES (?, ?, 1)"),
                      QString::fromLatin1(id), institution);
            prev.exec(QStringLiteral("INSERT INTO [E_受療者票（施術）] (患者ID) VALUES (?)"), QString::fromLatin1(id));
            for (int d = 1; d <= days; ++d)
                prev.exec(QStringLiteral("UPDATE [E_受療者票（施術）] SET [施術B%1]=1 WHERE 患者ID=?").arg(d),
                          QString::fromLatin1(id));
        }
        prev.exec(QStringLiteral("UPDATE [M_管理] SET 機関ID=?"), controlInstitution);
    }

    // 患者ID:施術FLG:未来院FLG of every row.
    QStringList table()
    {
        Database printed = lastPrint();
        return test::column(printed, QStringLiteral("SELECT 患者ID || ':' || 施術FLG || ':' || 未来院FLG "
                                                     "FROM [R_一括出力一覧表] ORDER BY 患者ID"));
    }
};

TEST_F(IssueListTest, MarksTheTreatedAndThoseTreatedOnlyLastMonth)
{
    const QDate month(2024, 10, 1);
    MEIN_Frm *w = startList(month);
    ASSERT_NE(w, nullptr);
    // The previous month was last used with another practitioner: its own
    // control row names institution 2, and the check looks at institution 1
    // all the same. 0003 was treated there only under institution 2.
    setPreviousMonth(month.addMonths(-1), {{"0001", 1, 5}, {"0002", 1, 3}, {"0003", 2, 8}, {"0005", 1, 2}}, 2);
    click(w, "Cmd_発行一覧表");
    EXPECT_TRUE(MessageService::shown().isEmpty());
    const QStringList expected = {"0001:1:0", "0002:0:1", "0003:0:0", "0005:0:1"};
    EXPECT_EQ(table(), expected);
    EXPECT_EQ(lastPrint().scalar(QStringLiteral("SELECT 患者名 FROM [R_一括出力一覧表] WHERE 患者ID='0005'"))->toString(),
              QStringLiteral("O'Hara五郎"));
    ASSERT_EQ(ReportRecorder::calls().size(), 1);
    const ReportCallRecord r = ReportRecorder::lastCall();
    EXPECT_EQ(fileOf(r), QStringLiteral("R_一括出力一覧表.rpt"));
    EXPECT_EQ(r.title, QStringLiteral("発行一覧表"));
    EXPECT_EQ(r.fileName, QStringLiteral("発行一覧表_2024年10月"));
    EXPECT_EQ(r.zoom, 1);
    EXPECT_TRUE(r.marginSection.isEmpty());
    EXPECT_EQ(r.formula("月度").toString(), QStringLiteral("令和 6年 10月分"));
    EXPECT_TRUE(r.failure.isEmpty()) << r.failure.toStdString();
    EXPECT_EQ(r.formulasSet, QStringList({"月度", "施術者名"}));

    // Twice in a row: the same table.
    click(w, "Cmd_発行一覧表");
    EXPECT_EQ(table(), expected);
}

// 実日数 is the number of days treated, as on the claim: a day with massage and
// deformity correction counts once, a day with deformity correction alone too.
TEST_F(IssueListTest, DaysTreatedCountADayWithBothKindsOnce)
{
    const QDate month(2024, 10, 1);
    MEIN_Frm *w = startList(month);
    ASSERT_NE(w, nullptr);
    {
        Database db = fx->install.openMonth(month);
        QStringList days;
        for (int d = 1; d <= 31; ++d)
            days << QStringLiteral("[施術%1]=%2, [施術B%1]=%3").arg(d).arg(d <= 10 ? 1 : 0).arg(d <= 5 || d == 12 ? 1 : 0);
        db.exec(QStringLiteral("UPDATE [E_受療者票（施術）] SET %1 WHERE 患者ID='0001'").arg(days.join(u',')));
    }
    click(w, "Cmd_発行一覧表");
    Database printed = lastPrint();
    EXPECT_EQ(test::column(printed, QStringLiteral("SELECT 患者ID || ':' || 実日数 || ':' || 施術FLG "
                                                    "FROM [R_一括出力一覧表] ORDER BY 患者ID")),
              QStringList({"0001:11:1", "0002:0:0", "0003:0:0", "0005:0:0"}));
}

TEST_F(IssueListTest, AJanuaryMonthReadsTheDecemberOfTheYearBefore)
{
    EXPECT_EQ(previousMonthFolder(QStringLiteral("2025/01/01")), QStringLiteral("202412"));
    EXPECT_EQ(previousMonthFolder(QStringLiteral("2024/10/01")), QStringLiteral("202409"));
    const QDate month(2025, 1, 1);
    MEIN_Frm *w = startList(month);
    ASSERT_NE(w, nullptr);
    setPreviousMonth(QDate(2024, 12, 1), {{"0003", 1, 4}});
    click(w, "Cmd_発行一覧表");
    EXPECT_EQ(table(), QStringList({"0001:1:0", "0002:0:0", "0003:0:1", "0005:0:0"}));
}

TEST_F(IssueListTest, NoPreviousFolderMarksNobodySilently)
{
    const QDate month(2024, 10, 1);
    MEIN_Frm *w = startList(month);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(QDir(fx->install.monthFolder(month.addMonths(-1))).removeRecursively());
    click(w, "Cmd_発行一覧表");
    EXPECT_TRUE(MessageService::shown().isEmpty());
    EXPECT_EQ(table(), QStringList({"0001:1:0", "0002:0:0", "0003:0:0", "0005:0:0"}));
    EXPECT_EQ(ReportRecorder::calls().size(), 1);
}

// A previous month that cannot be read says so, and the list shows no marks
// rather than marks that were never checked.
TEST_F(IssueListTest, AnUnreadablePreviousMonthSaysSoAndMarksNobody)
{
    const QDate month(2024, 10, 1);
    MEIN_Frm *w = startList(month);
    ASSERT_NE(w, nullptr);
    setPreviousMonth(month.addMonths(-1), {{"0002", 1, 3}});
    QFile file(fx->install.monthDbPath(month.addMonths(-1)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray(4096, 'x'));
    file.close();
    click(w, "Cmd_発行一覧表");
    ASSERT_EQ(MessageService::shown().size(), 1);
    EXPECT_TRUE(MessageService::lastShown().text.startsWith(QStringLiteral("前月のデータを読み込めませんでした。")));
    EXPECT_EQ(table(), QStringList({"0001:1:0", "0002:0:0", "0003:0:0", "0005:0:0"}));
    EXPECT_EQ(ReportRecorder::calls().size(), 1);
}

} // namespace
