// The print window's home-visit breakdown and condition statement over demo
// sheets of September 2024: the rows built from the screens, the recorded
// report calls and the printed text.
#include "sheet/print/printfrm.h"

#include "common/textentry.h"
#include "platform/database.h"
#include "sheet/pages/insurancefrm.h"
#include "sheet/pages/sickfrm.h"
#include "sheet/pages/techniquefrm.h"
#include "sheet/screen/programvalues.h"
#include "sheet/print/tests/printwindowfixture.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStatusBar>

using namespace kb;
using namespace kb::sheet;
using namespace kb::sheet::printtest;

namespace {

// Empties the given day columns of a stored sheet before it is loaded.
void clearDays(Database &month, const QString &id, const QStringList &columns, int from, int to)
{
    // Makes one UPDATE with an assignment for each column and day; 施術 for days 24 to 25 gives
    // [施術24]=0,[施術25]=0. The place name is a text and is emptied, the other columns become 0. At
    // least one column and a range with from not above to are needed, or the SET list would be
    // empty. It has to run before the sheet is opened, because the window shows what was loaded.
    QStringList sets;
    for (int d = from; d <= to; ++d) {
        for (const QString &c : columns)
            sets << QStringLiteral("[%1%2]=%3").arg(c).arg(d).arg(c == U("前患家名") ? QStringLiteral("''") : QStringLiteral("0"));
    }
    month.exec(QStringLiteral("UPDATE [E_受療者票（施術）] SET ") + sets.join(QLatin1Char(',')) + QStringLiteral(" WHERE 患者ID=?"), id);
}

QList<int> blankLines(Database &work)
{
    // A blank line is told by its missing date. The sort by 行 lets the result be compared directly
    // with lineRange.
    QList<int> lines;
    Statement st = work.prepare(QStringLiteral("SELECT 行 FROM [R_往療内訳表M] WHERE 日付 IS NULL ORDER BY 行"));
    while (st.step())
        lines << int(st.integer(0));
    return lines;
}

QList<int> lineRange(int first, int last)
{
    // Both ends are included: 51 to 64 gives 14 numbers.
    QList<int> lines;
    for (int l = first; l <= last; ++l)
        lines << l;
    return lines;
}

// ------------------------------------------------------------- home-visit breakdown

// 0007 has home visits on every weekday; from the 24th on its days have no
// place, so that 16 visits remain (2-6, 9-13, 16-20, 23 September).
TEST_F(PrintWindowSeptember, BreakdownOfSixteenVisits)
{
    // Only the place names are removed, the treatments stay. That leaves 5 + 5 + 5 + 1 = 16
    // visits.
    clearDays(env.month, QStringLiteral("0007"), {U("前患家名")}, 24, 30);
    PrintFrm *w = open(QStringLiteral("0007"));
    ASSERT_NE(w, nullptr);
    QPushButton *breakdown = button(w, U("Cmd_往療内訳表"));
    // A disabled button would ignore the click, and the checks below would then look at no print
    // of this test.
    ASSERT_TRUE(breakdown->isEnabled());
    breakdown->click();

    const ReportCallRecord r = ReportRecorder::lastCall();
    EXPECT_TRUE(r.failure.isEmpty()) << qPrintable(r.failure);
    EXPECT_EQ(lastTemplate(), U("R_往療内訳表.rpt"));
    EXPECT_FALSE(r.templatePath.contains(U("データ")));
    EXPECT_EQ(r.title, U("往療内訳表"));
    EXPECT_EQ(r.marginSection, U("往療内訳表"));
    EXPECT_TRUE(r.topMargin && r.leftMargin && r.rightMargin);
    EXPECT_FALSE(r.bottomMargin.has_value());
    EXPECT_EQ(r.window, QRect(10, 10, 1000, 730));
    EXPECT_EQ(r.paper, ReportPaper::Template);
    EXPECT_EQ(r.zoom, 1);
    EXPECT_EQ(r.formula(U("往療月度")).toString(), U("令和 6年 9月分"));
    EXPECT_EQ(r.formula(U("出張専門FLG")).toString(), QString());

    Database work = printedWork();
    Statement h = work.prepare(QStringLiteral("SELECT 患者ID, 患者名, まる福種別, 住所 FROM [R_往療内訳表H]"));
    ASSERT_TRUE(h.step());
    EXPECT_EQ(h.text(0), QStringLiteral("0007"));
    EXPECT_EQ(h.text(1), env.edit(U("患者名"))->text().trimmed());
    // The header has no welfare kind for this patient; the next test expects the same 0 for a
    // patient who does have one on screen.
    EXPECT_EQ(h.integer(2), 0);
    // No address of the patient's own: the insured person's.
    EXPECT_EQ(h.text(3), storedPlainText(env.window().pages().insurance()->control<QPlainTextEdit>(U("住所"))).trimmed());
    EXPECT_FALSE(h.text(3).isEmpty());
    // A second step without a row shows that the header table holds this one patient only.
    EXPECT_FALSE(h.step());
    EXPECT_EQ(work.scalar(QStringLiteral("SELECT COUNT(*) FROM [R_往療内訳表M] WHERE 日付 IS NOT NULL"))->toInt(), 16);
    // Sixteen visits no longer fit on fifteen lines, so fourteen blank ones, numbered from 51,
    // fill up to thirty.
    EXPECT_EQ(blankLines(work), lineRange(51, 64));
    EXPECT_EQ(work.scalar(QStringLiteral("SELECT COUNT(*) FROM [R_往療内訳表M] WHERE 出発地='施術者宅'"))->toInt(), 0);
    const QString text = pdf(r);
    // Half-width and full-width blanks are taken out of the expected name, because the text from
    // the PDF is compared without them.
    EXPECT_TRUE(text.contains(QString(h.text(1)).remove(QLatin1Char(' ')).remove(QChar(0x3000)))) << qPrintable(text);
    EXPECT_TRUE(w->findChild<QStatusBar *>()->currentMessage().isEmpty());

    // A practitioner who works from home: 出張専門 and the clinic's visits from home.
    CurrentInstitution.保健所登録区分 = 1;
    // The registration value counts at the moment of the click and is set back to 0 directly
    // afterwards, so that nothing later runs as a home practice.
    breakdown->click();
    CurrentInstitution.保健所登録区分 = 0;
    EXPECT_EQ(ReportRecorder::lastCall().formula(U("出張専門FLG")).toString(), U("○"));
    // Taken anew, since the rows read above belong to the first print. The two counts together
    // show that the departure place changed from the clinic to the home and is not a mix of both.
    work = printedWork();
    EXPECT_GT(work.scalar(QStringLiteral("SELECT COUNT(*) FROM [R_往療内訳表M] WHERE 出発地='施術者宅'"))->toInt(), 0);
    EXPECT_EQ(work.scalar(QStringLiteral("SELECT COUNT(*) FROM [R_往療内訳表M] WHERE 出発地='施術所'"))->toInt(), 0);
}

// 0010 is a welfare patient with home visits; without a place on any day the
// breakdown has its header and fifteen blank lines.
TEST_F(PrintWindowSeptember, BreakdownOfAWelfarePatientWithoutAVisitDay)
{
    // Day 31 is cleared too, although September has 30 days, so that no place name is left in the
    // stored sheet.
    clearDays(env.month, QStringLiteral("0010"), {U("前患家名")}, 1, 31);
    PrintFrm *w = open(QStringLiteral("0010"));
    ASSERT_NE(w, nullptr);
    // Makes sure the welfare kind really is chosen on screen; without it the 0 expected in the
    // header would prove nothing.
    ASSERT_GT(env.list(U("まる福"))->currentIndex(), 0);
    // The patient's own address, blanks only on screen.
    env.window().pages().insurance()->findChild<QPlainTextEdit *>(U("患者住所"))->setPlainText(U(" 　"));
    button(w, U("Cmd_往療内訳表"))->click();

    const ReportCallRecord r = ReportRecorder::lastCall();
    EXPECT_TRUE(r.failure.isEmpty()) << qPrintable(r.failure);
    EXPECT_EQ(lastTemplate(), U("R_往療内訳表.rpt"));
    Database work = printedWork();
    Statement h = work.prepare(QStringLiteral("SELECT 患者ID, まる福種別, 住所 FROM [R_往療内訳表H]"));
    ASSERT_TRUE(h.step());
    EXPECT_EQ(h.text(0), QStringLiteral("0010"));
    // The header has 0 although the list on screen has a choice.
    EXPECT_EQ(h.integer(1), 0);
    // A patient address of one half-width and one full-width blank counts as empty, so the insured
    // person's address is printed.
    EXPECT_EQ(h.text(2), storedPlainText(env.window().pages().insurance()->control<QPlainTextEdit>(U("住所"))).trimmed());
    EXPECT_FALSE(h.text(2).isEmpty());
    EXPECT_EQ(work.scalar(QStringLiteral("SELECT COUNT(*) FROM [R_往療内訳表M] WHERE 日付 IS NOT NULL"))->toInt(), 0);
    // No visits still give one full set of fifteen lines, 51 to 65.
    EXPECT_EQ(blankLines(work), lineRange(51, 65));
    EXPECT_EQ(work.scalar(QStringLiteral("SELECT COUNT(*) FROM [R_往療内訳表M] WHERE 患者ID<>'0010'"))->toInt(), 0);
}

// ------------------------------------------------------------- condition statement

QVariantMap conditionRow(Database &work)
{
    // Returns the row keyed by column name, or an empty map if the table has no row, so callers
    // that need a row must check for that. A second row fails the test, but the first one is still
    // returned.
    QVariantMap row;
    Statement st = work.prepare(QStringLiteral("SELECT * FROM [R_レセプト（状態記入書）]"));
    if (!st.step())
        return row;
    for (int i = 0; i < st.columnCount(); ++i)
        row.insert(st.columnName(i), st.value(i));
    EXPECT_FALSE(st.step());
    return row;
}

// 0007 (massage, deformity correction, trunk and right arm, first treatment
// in September 2023) is treated on every weekday; with the months April to
// August 2024 on disk the look-back finds five months.
TEST_F(PrintWindowSeptember, ConditionStatementOfADemoPatientWithItsLookBack)
{
    // Adds April to June only; July and August have to be there from the fixture. The months must
    // be on disk before the statement is printed, because the look-back searches them.
    for (int m = 4; m <= 6; ++m)
        env.install->addMonth(QDate(2024, m, 1), kb::test::TestInstall::Demo);
    PrintFrm *w = open(QStringLiteral("0007"));
    ASSERT_NE(w, nullptr);
    QPushButton *statement = button(w, U("Cmd_状態記入書"));
    ASSERT_TRUE(statement->isEnabled());
    statement->click();

    const ReportCallRecord r = ReportRecorder::lastCall();
    EXPECT_TRUE(r.failure.isEmpty()) << qPrintable(r.failure);
    EXPECT_EQ(lastTemplate(), U("R_状態記入書.rpt"));
    EXPECT_EQ(r.title, U("状態記入書"));
    EXPECT_TRUE(r.marginSection.isEmpty());
    EXPECT_FALSE(r.topMargin || r.leftMargin || r.bottomMargin || r.rightMargin);
    EXPECT_EQ(r.paper, ReportPaper::Template);
    EXPECT_EQ(r.zoom, 1);
    EXPECT_EQ(r.formula(U("状態月度")).toString(), U("（令和 6年 9月分）"));

    Database work = printedWork();
    QVariantMap row = conditionRow(work);
    ASSERT_FALSE(row.isEmpty());
    const QString name = env.edit(U("患者名"))->text().trimmed();
    EXPECT_EQ(row[U("患者ID")].toString(), QStringLiteral("0007"));
    EXPECT_EQ(row[U("患者名")].toString(), name);
    EXPECT_EQ(row[U("施術種別")].toInt(), 0);
    EXPECT_EQ(row[U("制度別")].toInt(), 0);
    EXPECT_EQ(row[U("施術月")].toInt(), 9);
    // The weekdays of September 2024: four full weeks from the 2nd to the 27th make 20, and Monday
    // the 30th is the 21st.
    EXPECT_EQ(row[U("施術日数")].toInt(), 21);
    EXPECT_EQ(row[U("ﾏｯｻｰｼﾞFLG")].toInt(), 1);
    EXPECT_EQ(row[U("はりFLG")].toInt(), 0);
    EXPECT_EQ(row[U("変形徒手FLG")].toInt(), 1);
    EXPECT_EQ(row[U("体幹FLG")].toInt(), 1);
    EXPECT_EQ(row[U("右上肢FLG")].toInt(), 1);
    EXPECT_EQ(row[U("左上肢FLG")].toInt(), 0);
    EXPECT_EQ(row[U("申請日_年号")].toString(), U("令和"));
    // Era year, month and day in two digits each: 令和 6, September, 30. The patient has no closing
    // outcome, so the date is the end of the month.
    EXPECT_EQ(row[U("申請日")].toString(), QStringLiteral("060930"));
    EXPECT_EQ(row[U("初療年月日")].toString(), U("令和  5年 9月 7日"));
    EXPECT_EQ(row[U("状態記入書")].toString(), U("症状の改善に頻回の施術が必要なため"));
    // The slots run from the oldest month to the newest: slot 1 is April (1 + 3) and slot 5 is
    // August (5 + 3).
    for (int slot = 1; slot <= 5; ++slot) {
        EXPECT_EQ(row[QStringLiteral("頻回年号%1").arg(slot)].toString(), U("令和")) << slot;
        EXPECT_EQ(row[QStringLiteral("頻回年%1").arg(slot)].toString(), QStringLiteral("6")) << slot;
        EXPECT_EQ(row[QStringLiteral("頻回月%1").arg(slot)].toString(), QString::number(slot + 3)) << slot;
    }
    // The claim row of the same patient was built first.
    EXPECT_EQ(work.scalar(QStringLiteral("SELECT 患者ID FROM [R_レセプト]"))->toString(), QStringLiteral("0007"));
    const QString text = pdf(r);
    EXPECT_TRUE(text.contains(QString(name).remove(QLatin1Char(' ')).remove(QChar(0x3000)))) << qPrintable(text);
    EXPECT_TRUE(text.contains(U("症状の改善に頻回の施術が必要なため"))) << qPrintable(text);

    // Without a first-treatment date there is no look-back.
    env.window().pages().sick()->findChild<QLineEdit *>(U("初療年"))->clear();
    // Calls the handler directly. The box was changed after the window opened, so this also shows
    // that each print reads the screens again.
    w->Cmd_状態記入書_Click();
    work = printedWork();
    row = conditionRow(work);
    // Era, year and month must all be empty in each of the five slots, so nothing from the first
    // print may remain.
    for (int slot = 1; slot <= 5; ++slot) {
        for (const char *column : {"頻回年号%1", "頻回年%1", "頻回月%1"})
            EXPECT_EQ(row[QString::fromUtf8(column).arg(slot)].toString(), QString()) << column << slot;
    }

    // A failed build: one message, no preview.
    workTemplate().exec(QStringLiteral("DROP TABLE [R_レセプト（状態記入書）]"));
    // The number of messages so far; the check below wants exactly one more. The recorder is
    // cleared as well, so that an empty list means this click opened no preview.
    const qsizetype shown = MessageService::shown().size();
    ReportRecorder::clear();
    statement->click();
    EXPECT_TRUE(ReportRecorder::calls().isEmpty());
    ASSERT_EQ(MessageService::shown().size(), shown + 1);
    EXPECT_EQ(MessageService::lastShown().title, U("印刷"));
}

// The application date by the outcome: 0007's last treatment on Monday the
// 23rd, or none at all.
TEST_F(PrintWindowSeptember, ConditionStatementApplicationDateByOutcome)
{
    // Both treatment columns are cleared; a day left in either one could still count as treated
    // after the 23rd.
    clearDays(env.month, QStringLiteral("0007"), {U("施術"), U("施術B")}, 24, 30);
    PrintFrm *w = open(QStringLiteral("0007"));
    ASSERT_NE(w, nullptr);
    QComboBox *outcome = env.window().pages().technique()->findChild<QComboBox *>(U("転帰"));
    ASSERT_NE(outcome, nullptr);
    struct Case { int outcome; const char *era; const char *date; };
    // Outcomes 0 and -1 (no choice) give the end of the month, the 30th; 1 and 3 give the last
    // treated day, the 23rd. The back page period ends by the same rule.
    for (const Case c : {Case{0, "令和", "060930"}, Case{1, "令和", "060923"}, Case{3, "令和", "060923"},
                         Case{-1, "令和", "060930"}}) {
        outcome->setCurrentIndex(c.outcome);
        w->Cmd_状態記入書_Click();
        Database work = printedWork();
        const QVariantMap row = conditionRow(work);
        EXPECT_EQ(row[U("申請日_年号")].toString(), U(c.era)) << c.outcome;
        EXPECT_EQ(row[U("申請日")].toString(), QString::fromLatin1(c.date)) << c.outcome;
    }

    // 治癒 in a month without a treated day: no application date, the statement all the same.
    for (int d = 0; d < 31; ++d) {
        // The boxes are numbered from 0, so 0 to 30 covers 31 days. A box that does not exist is
        // passed over.
        for (const char *box : {"施術A_%1", "施術B_%1"}) {
            if (auto *b = env.window().pages().technique()->findChild<QAbstractButton *>(QString::fromUtf8(box).arg(d)))
                b->setChecked(false);
        }
    }
    // With a closing outcome the date would come from the last treated day, and there is none now,
    // so era and date are expected empty and not the end of the month.
    outcome->setCurrentIndex(1);
    ReportRecorder::clear();
    w->Cmd_状態記入書_Click();
    Database work = printedWork();
    const QVariantMap row = conditionRow(work);
    EXPECT_EQ(row[U("施術日数")].toInt(), 0);
    EXPECT_EQ(row[U("申請日_年号")].toString(), QString());
    EXPECT_EQ(row[U("申請日")].toString(), QString());
    // The recorder was cleared just before, so a single call shows that this print still opened
    // its preview without a date.
    ASSERT_EQ(ReportRecorder::calls().size(), 1);
    EXPECT_TRUE(ReportRecorder::lastCall().failure.isEmpty());
}

} // namespace
