/*
 * Checks the two lists a rollover offers to print, consents that run out and patients who reach
 * 65, 70 or 75. The tests fill a May 2024 month through addListedSheets, queue the answers, run
 * the rollover and then read the messages, the recorded print calls and the work tables. Answers
 * must be queued before the run, in the order of the questions: the consent list first, the age
 * list second. Declining a list or having nothing to list lets the run go on, while a value that
 * cannot be printed or read stops it.
 */
#include "common/eradate.h"
#include "report/printworktables.h"
#include "rollover/tests/rolloverfixture.h"

#include <QTemporaryDir>

using namespace kb;
using kb::test::RolloverEnv;

namespace {

const QString ConsentQuestion =
    QStringLiteral("同意期間 期限切れリストを発行しますか？\r\n発行する時は はい を選択して下さい");
const QString AgeQuestion =
    QStringLiteral("満65歳、満70歳及び満75歳到達者リストを発行しますか？\r\n発行する時は  はい を選択して下さい");

// A sheet of institution `institution` born on 昭和 y/m/d whose consent ends on 令和 6/endMonth/endDay.
void addSheet(Database &db, const QString &id, int institution, int y, int m, int d, int endMonth, int endDay)
{
    // Era code 3 with year 34 is 1959. The three inserts share the 患者ID, which ties the sheet to
    // its illness and insurance rows.
    RolloverEnv::insert(db, QStringLiteral("E_受療者票"),
                        {{QStringLiteral("患者ID"), id}, {QStringLiteral("患者名"), QStringLiteral("患者") + id},
                         {QStringLiteral("機関ID"), institution}, {QStringLiteral("生年月日（年号）"), 3},
                         {QStringLiteral("生年月日（年）"), y}, {QStringLiteral("生年月日（月）"), m},
                         {QStringLiteral("生年月日（日）"), d}});
    // Era code 5 with year 6 is 2024, the year in which every consent of these tests ends.
    RolloverEnv::insert(db, QStringLiteral("E_受療者票（傷病等）"),
                        {{QStringLiteral("患者ID"), id}, {QStringLiteral("傷病名"), QStringLiteral("腰痛")},
                         {QStringLiteral("同意要加療期間年月日_至（年号）"), 5},
                         {QStringLiteral("同意要加療期間年月日_至（年）"), 6},
                         {QStringLiteral("同意要加療期間年月日_至（月）"), endMonth},
                         {QStringLiteral("同意要加療期間年月日_至（日）"), endDay}});
    RolloverEnv::insert(db, QStringLiteral("E_受療者票（保険証）"),
                        {{QStringLiteral("患者ID"), id}, {QStringLiteral("保険者番号"), QStringLiteral("01390012")},
                         {QStringLiteral("被保険者証記号"), QStringLiteral("岬")},
                         {QStringLiteral("被保険者証番号"), QStringLiteral("12")}});
}

// Built for a run from May into June 2024, where the lists cover June and July. 0001 and 0002
// belong in both lists, one for each month and each institution; 0003 and 0004 belong in neither.
void addListedSheets(RolloverEnv &env)
{
    Database db = env.install->openMonth();
    db.exec(QStringLiteral("INSERT INTO [M_機関] ([機関ID],[施術者名]) VALUES (1,'岬野 太郎'),(2,'汐見 花子')"));
    addSheet(db, QStringLiteral("0001"), 1, 34, 6, 15, 6, 30); // 65 in June, consent ends in June
    addSheet(db, QStringLiteral("0002"), 2, 29, 7, 1, 7, 15);  // 70 in July, consent ends in July
    // By its dates this sheet would be in both lists: 65 on 20 June, consent ending on 10 June.
    // Only the institution 0 keeps it out.
    addSheet(db, QStringLiteral("0003"), 0, 34, 6, 20, 6, 10); // no institution: in neither list
    // 昭和35 is 1960, so this patient turns 64 in June 2024, which is none of the listed ages.
    addSheet(db, QStringLiteral("0004"), 1, 35, 6, 1, 9, 30);  // 64, consent ends later
}

// A column of a list's table in the work tables the list was filled in.
QStringList listRows(const QString &printedWork, const QString &table, int column)
{
    Database work;
    // Opened read-only, so looking at the rows cannot change the file under test.
    work.open(printedWork, std::nullopt, Database::OpenMode::ReadOnly);
    QStringList list;
    // Ordered by rowid, so a comparison also checks the order in which the list was filled. The
    // column index of the caller counts from 0.
    Statement st = work.prepare(QStringLiteral("SELECT * FROM [%1] ORDER BY rowid").arg(table));
    while (st.step())
        list << st.text(column);
    return list;
}

} // namespace

TEST(RolloverLists, BothListsOfEveryInstitutionArePrintedOnYes)
{
    RolloverEnv env(QDate(2024, 5, 1));
    env.installListTemplates();
    addListedSheets(env);
    // The first answer is for the consent list, the second for the age list.
    MessageService::queueAnswer(MsgResult::Yes);
    MessageService::queueAnswer(MsgResult::Yes);
    QTemporaryDir kept;
    PrintWorkTables::keepCopiesIn(kept.path());
    const rollover::RolloverOutcome outcome = env.run(true);
    // Switched off straight after the run and before the first ASSERT, which could otherwise
    // return with the copying still on for later tests.
    PrintWorkTables::keepCopiesIn(QString());
    ASSERT_TRUE(outcome.succeeded) << qPrintable(outcome.failure);
    // The copies are numbered in the order of printing, so the consent list is 001 and the age
    // list 002.
    const QString consentWork = kept.filePath(QStringLiteral("001.mdb"));
    const QString ageWork = kept.filePath(QStringLiteral("002.mdb"));

    // The comparison is with the whole list of messages, so any further message during the run
    // fails it.
    EXPECT_EQ(env.messageTexts(), QStringList({ConsentQuestion, AgeQuestion}));
    EXPECT_EQ(env.messageTitles(), QStringList({QStringLiteral("印刷"), QStringLiteral("印刷")}));
    // Patient IDs (column 4 and 6): both institutions, each in its own month.
    EXPECT_EQ(listRows(consentWork, QStringLiteral("W_期末繰越（同意要加療日）"), 3), QStringList({QStringLiteral("0001"), QStringLiteral("0002")}));
    // The first column carries the month label. 0001 ends on 30 June and 0002 on 15 July, so the
    // labels differ.
    EXPECT_EQ(listRows(consentWork, QStringLiteral("W_期末繰越（同意要加療日）"), 0), QStringList({QStringLiteral("6月分"), QStringLiteral("7月分")}));
    EXPECT_EQ(listRows(ageWork, QStringLiteral("W_期末繰越（満年齢）"), 5), QStringList({QStringLiteral("0001"), QStringLiteral("0002")}));
    // Ages reached in 2024: 1959 gives 65 and 昭和29, which is 1954, gives 70.
    EXPECT_EQ(listRows(ageWork, QStringLiteral("W_期末繰越（満年齢）"), 10), QStringList({QStringLiteral("65"), QStringLiteral("70")}));

    const QList<ReportCallRecord> prints = ReportRecorder::calls();
    ASSERT_EQ(prints.size(), 2);
    const QString today = *FormatEra(QDate::currentDate(), QStringLiteral("ggg e年m月d日"));
    const QStringList templates = {QStringLiteral("R_期末繰越（要加療日）.rpt"), QStringLiteral("R_期末繰越（満年齢）.rpt")};
    // Named as the menu names the same lists, with the month they follow.
    const QStringList names = {QStringLiteral("同意期間期限切れリスト_2024年05月"),
                               QStringLiteral("満65歳、満70歳及び満75歳到達者リスト_2024年05月")};
    // Names, templates and print calls share one index, so this also fixes that the consent list
    // is printed before the age list.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(prints[i].fileName, names[i]);
        EXPECT_TRUE(prints[i].templatePath.endsWith(QStringLiteral("/Reports/") + templates[i])) << qPrintable(prints[i].templatePath);
        EXPECT_EQ(prints[i].output, ReportOutput::Print);
        // The whole list of formulas is compared, so the print date must be the only one passed.
        EXPECT_EQ(prints[i].formulas, (QList<QPair<QString, QVariant>>{{QStringLiteral("出力日付"), today}}));
        EXPECT_FALSE(prints[i].topMargin.has_value());
        EXPECT_TRUE(prints[i].failure.isEmpty()) << qPrintable(prints[i].failure);
    }
}

// A list holding a character no installed face draws is refused naming the
// patient of the row, as the launcher's print of the same list names it; the
// run stops there.
TEST(RolloverLists, AValueAListCannotPrintNamesItsPatient)
{
    RolloverEnv env(QDate(2024, 5, 1));
    env.installListTemplates();
    addListedSheets(env);
    // U+10FFFD is a private use character outside the 16-bit range, so it is built from UCS-4 and
    // takes two QChars in the string.
    const QString name = QStringLiteral("患者") + QString::fromUcs4(U"\U0010FFFD");
    // The temporary database is closed at the end of this statement, so the change is stored
    // before the run opens the month.
    env.install->openMonth().exec(QStringLiteral("UPDATE [E_受療者票] SET 患者名=? WHERE 患者ID='0002'"), name);
    MessageService::queueAnswer(MsgResult::Yes);
    MessageService::queueAnswer(MsgResult::Yes);
    env.run(true);
    // 0002 is in both lists and both are answered Yes, yet one refusal is expected: the first list
    // stops the run before the second can fail on the same name.
    int refusals = 0;
    for (const QString &text : env.messageTexts()) {
        if (!text.startsWith(QStringLiteral("レポートを印刷できません。")))
            continue;
        ++refusals;
        EXPECT_TRUE(text.contains(QStringLiteral("[患者名]の「%1」").arg(name))) << qPrintable(text);
        // The patient is named by ID and name, followed by the table and column the value came
        // from and the page it falls on.
        EXPECT_TRUE(text.contains(QStringLiteral("（患者：0002 %1（受療者票の[患者名]）、1ページ）").arg(name))) << qPrintable(text);
    }
    EXPECT_EQ(refusals, 1) << qPrintable(env.messageTexts().join(u'|'));
}

// A sheet whose birth date has an era code that names no era would drop from
// the age list without a word: the run stops, as for a list it cannot print,
// naming the patient, the box and the code.
TEST(RolloverLists, AnEraCodeThatNamesNoEraStopsTheRunNamingItsPatient)
{
    RolloverEnv env(QDate(2024, 5, 1));
    env.installListTemplates();
    addListedSheets(env);
    // Only the birth era is changed. 0002 keeps its consent end in July, so the consent list is
    // still filled and its question still comes first.
    env.install->openMonth().exec(QStringLiteral("UPDATE [E_受療者票] SET [生年月日（年号）]=9 WHERE 患者ID='0002'"));
    MessageService::queueAnswer(MsgResult::No); // the consent list is not printed
    const rollover::RolloverOutcome outcome = env.run(true);
    EXPECT_FALSE(outcome.succeeded);
    // The text must give the patient, the field to check and the rejected code 9, so the sheet can
    // be found and corrected.
    EXPECT_TRUE(outcome.failure.contains(QStringLiteral("患者：0002 患者0002\r\n\r\n[生年月日（年号）]を確認してください。"
                                                         "\r\n（「9」はこの欄に入力できる範囲外の値です）")))
        << qPrintable(outcome.failure);
}

TEST(RolloverLists, NoAnswerPrintsNothingAndTheRunGoesOn)
{
    RolloverEnv env(QDate(2024, 5, 1));
    env.installListTemplates();
    addListedSheets(env);
    MessageService::queueAnswer(MsgResult::No);
    MessageService::queueAnswer(MsgResult::No);
    ASSERT_TRUE(env.run(true).succeeded);
    // A No to the first list must not skip the second question.
    EXPECT_EQ(env.messageTexts(), QStringList({ConsentQuestion, AgeQuestion}));
    EXPECT_TRUE(ReportRecorder::calls().isEmpty());
    EXPECT_TRUE(QFileInfo(env.install->monthDbPath(env.next())).isFile());
}

TEST(RolloverLists, EmptyListsTellSoUnderTheirOwnTitles)
{
    RolloverEnv env(QDate(2024, 5, 1));
    // No sheets are added, so both lists come out empty. No answer is queued and no template
    // installed, because the run only informs and prints nothing.
    ASSERT_TRUE(env.run(true).succeeded);
    EXPECT_EQ(env.messageTexts(), QStringList({QStringLiteral("同意期間 期限切れデータはありません"),
                                                 QStringLiteral("満65歳、満70歳及び満75歳到達者データはありません")}));
    // The titles differ although both messages say the same kind of thing: 印刷データ for the consent
    // list, 印刷 for the age list.
    EXPECT_EQ(env.messageTitles(), QStringList({QStringLiteral("印刷データ"), QStringLiteral("印刷")}));
    EXPECT_EQ(MessageService::shown().first().icon, MsgIcon::Information);
    EXPECT_TRUE(ReportRecorder::calls().isEmpty());
}

TEST(RolloverLists, FlagOffTouchesNeitherWorkTable)
{
    RolloverEnv env(QDate(2024, 5, 1));
    addListedSheets(env);
    {
        // The marker rows would vanish or be joined by others if the run refilled the tables. The
        // block closes the work database before the run uses it.
        Database work = env.install->openWork();
        work.exec(QStringLiteral("INSERT INTO [W_期末繰越（同意要加療日）] ([患者ID]) VALUES ('keep')"));
        work.exec(QStringLiteral("INSERT INTO [W_期末繰越（満年齢）] ([患者ID]) VALUES ('keep')"));
    }
    ASSERT_TRUE(env.run(false).succeeded);
    // Columns 3 and 5 are the 患者ID of the two tables, the same ones the printed lists are checked
    // by.
    EXPECT_EQ(listRows(env.install->workDbPath(), QStringLiteral("W_期末繰越（同意要加療日）"), 3), QStringList({QStringLiteral("keep")}));
    EXPECT_EQ(listRows(env.install->workDbPath(), QStringLiteral("W_期末繰越（満年齢）"), 5), QStringList({QStringLiteral("keep")}));
    EXPECT_TRUE(MessageService::shown().isEmpty());
    EXPECT_TRUE(ReportRecorder::calls().isEmpty());
}
