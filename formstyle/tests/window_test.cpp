// The form-style window: start-up, the display rules of the toggle boxes and
// pairs, and the style update.
#include "common/apppaths.h"
#include "common/formparts.h"
#include "formstyle/mein_frm.h"
#include "platform/messageservice.h"
#include "platform/profileini.h"
#include "report/printreport.h"
#include "testsupport/programenv.h"
#include "testsupport/testsupport.h"
#include "testsupport/layoutcheck.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace kb;
using namespace kb::formstyle;

namespace {

// The thirteen columns in the order that the expected strings below use, without the ID. For
// example, the last three values are 同意書, ﾚｾﾌﾟﾄ様式 and 領収書.
const char *const RowSql =
    "SELECT [施術録（表面）]||','||[施術録（裏面）]||','||まる福||','||老人保健||','||国民健保||','||退職者||','||"
    "市町村共済||','||健康保険協||','||健康保険組||','||共済組合||','||同意書||','||ﾚｾﾌﾟﾄ様式||','||領収書 FROM [M_様式設定]";

// Tests put the database and INI files into the wanted state, start the window, work its controls
// and then read the files back. Answers to message boxes must be queued before the call that shows
// the box.
class FormStyleWindowTest : public ::testing::Test, public test::ScriptedProgram
{
protected:
    // September 2024 is the last month in which the home-visit breakdown can be chosen; the test
    // for the following month adds October itself.
    FormStyleWindowTest() : install(QDate(2024, 9, 1), test::TestInstall::Demo) { GetApplicationPath(); }

    // Returns null when the start is refused, so tests check the result before they touch the
    // window.
    MEIN_Frm *start() { return test::startWindow(windows); }
    // Valid only after a successful start, because back() on an empty vector is undefined.
    MEIN_Frm *window() { return windows.back().get(); }
    // Gives null for an unknown name and for a QCheckBox, which is no QPushButton. The blank-form
    // boxes are therefore looked up separately.
    QPushButton *box(const char *name) { return window()->findChild<QPushButton *>(QString::fromUtf8(name)); }
    // Opens the database anew for each call, so it sees what was stored, not what the window
    // holds. Rows are joined with |, so a surplus row would break the comparison.
    QString storedRow()
    {
        Database work = install.openWork();
        return test::column(work, QString::fromUtf8(RowSql)).join(u'|');
    }
    // Has no WHERE clause, so it changes every row and does nothing to an empty table. Call it
    // before start(), since the window shows the row as it was when it started.
    void setStored(const char *assignments)
    {
        Database work = install.openWork();
        work.exec(QStringLiteral("UPDATE [M_様式設定] SET ") + QString::fromUtf8(assignments));
    }
    QString flag(const char *section)
    {
        // As the fallback, NG keeps a missing key apart from a stored 0.
        QString value;
        ini::getProfileString(QString::fromUtf8(section), QStringLiteral("PRINT"), QStringLiteral("NG"), value, 20,
                              install.marginIniPath());
        return value;
    }
    bool bold(QPushButton *b) { return b->font().bold(); }
    QColor text(QPushButton *b) { return b->palette().color(QPalette::ButtonText); }
    // The colour that the display rules give to an unticked box, read from the application and not
    // from a button, whose own palette they change.
    QColor systemText() { return QApplication::palette().color(QPalette::ButtonText); }

    test::TestInstall install;
    // Declared after install, so the windows are destroyed first, while the install still exists.
    std::vector<std::unique_ptr<MEIN_Frm>> windows;
};

TEST_F(FormStyleWindowTest, EmptyTableShowsTheDesignedChoicesAndAnUpdateStoresThem)
{
    {
        // The block ends the life of this Database before the window starts.
        Database work = install.openWork();
        work.exec(QStringLiteral("DELETE FROM [M_様式設定]"));
    }
    ASSERT_NE(start(), nullptr);
    EXPECT_EQ(window()->windowTitle(), QStringLiteral("書式切替"));
    EXPECT_EQ(window()->findChild<QLabel *>(QStringLiteral("当月度"))->text(), QStringLiteral("[ 9月分 ]"));
    for (const char *grid : {"Chk_老健_標準", "Chk_国保_標準", "Chk_退職者_標準", "Chk_共済_標準", "Chk_健保協_標準",
                             "Chk_健保組_標準", "Chk_組合_標準", "Chk_まる福_標準"}) {
        ASSERT_NE(box(grid), nullptr) << grid;
        EXPECT_FALSE(box(grid)->isChecked()) << grid;
        EXPECT_EQ(box(grid)->text(), QStringLiteral("標準")) << grid;
    }
    // The chosen half of each of the six pairs. Bold is checked too, because the initial look has
    // to be set without any click.
    for (const char *chosen : {"Chk_新様式", "Chk_A5", "Chk_同意書新", "Chk_月次印刷しない", "Chk_申請者名印字しない",
                               "Chk_施術所名印字しない"}) {
        EXPECT_TRUE(box(chosen)->isChecked()) << chosen;
        EXPECT_TRUE(bold(box(chosen))) << chosen;
    }
    // Neither half of the claim-form pair can be clicked, so the stored value alone decides which
    // one is shown.
    EXPECT_FALSE(box("Chk_新様式")->isEnabled());
    EXPECT_FALSE(box("Chk_旧様式")->isEnabled());
    // The row made at the start holds what the boxes show: a printing program
    // started before any update prints the new claim and consent forms.
    EXPECT_EQ(storedRow(), QStringLiteral("0,0,0,0,0,0,0,0,0,0,1,1,0"));

    // updateStyles() asks before it writes, so the answer has to be waiting.
    MessageService::queueAnswer(MsgResult::Ok);
    window()->updateStyles();
    EXPECT_EQ(storedRow(), QStringLiteral("0,0,0,0,0,0,0,0,0,0,1,1,0"));
    for (const char *section : {"申請者名", "まる福施術所名", "期末繰越"})
        EXPECT_EQ(flag(section), QStringLiteral("0")) << section;
    // Two boxes: the question and the notice of completion. After a successful update the window
    // is gone.
    ASSERT_EQ(MessageService::shown().size(), 2);
    EXPECT_EQ(MessageService::shown()[0].text, QStringLiteral("様式を更新しますが、よろしいですか？"));
    EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("様式の更新が完了しました。"));
    EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("様式更新"));
    EXPECT_FALSE(window()->isVisible());
}

// The update button and the note that asks for it stand whole inside their
// frame, and the window with its title bar fits a 1366×768 screen.
TEST_F(FormStyleWindowTest, UpdateButtonAndItsNoteFitTheFrameAndTheWindowTheScreen)
{
    MEIN_Frm *w = start();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(test::fitsScreen(w)) << w->width() << "×" << w->height();
    EXPECT_EQ(test::layoutReport(w), "");
    const QWidget *frame = w->findChild<QWidget *>(QStringLiteral("Frame_様式設定"));
    for (const char *name : {"Cmd_様式更新", "lbl_注意"}) {
        // Searching from the frame also proves that both controls lie inside it, and a child's
        // geometry is measured in its parent's coordinates, as the frame's contents rectangle is.
        const QWidget *c = frame->findChild<QWidget *>(QString::fromUtf8(name));
        ASSERT_NE(c, nullptr) << name;
        EXPECT_LT(c->geometry().bottom(), frame->contentsRect().bottom()) << name;
    }
    const QLabel *note = frame->findChild<QLabel *>(QStringLiteral("lbl_注意"));
    // The note needs room for five lines, with two pixels of tolerance. At a line spacing of 16, a
    // height of 78 still passes.
    EXPECT_GE(note->contentsRect().height() + 2, 5 * note->fontMetrics().lineSpacing());
}

TEST_F(FormStyleWindowTest, StoredChoicesAndFlagsAreShown)
{
    // Each value is the opposite of the design's choice, and the grid gets two ticked boxes among
    // unticked ones. It must be stored before the start, which reads it.
    setStored("老人保健=1, まる福=1, 同意書=0, ﾚｾﾌﾟﾄ様式=0, 領収書=1");
    ini::writeProfileString(QStringLiteral("申請者名"), QStringLiteral("PRINT"), QStringLiteral("1"), install.marginIniPath());
    ini::writeProfileString(QStringLiteral("期末繰越"), QStringLiteral("PRINT"), QStringLiteral("1"), install.marginIniPath());
    ASSERT_NE(start(), nullptr);
    QPushButton *elderly = box("Chk_老健_標準");
    EXPECT_TRUE(elderly->isChecked());
    EXPECT_EQ(elderly->text(), QStringLiteral("データ"));
    EXPECT_TRUE(bold(elderly));
    // The colour is written as blue, green, red, so 0xC00000 is a dark blue with no red or green.
    EXPECT_EQ(text(elderly), bgrColor(0xC00000));
    EXPECT_EQ(box("Chk_まる福_標準")->text(), QStringLiteral("データ"));
    QPushButton *national = box("Chk_国保_標準");
    EXPECT_EQ(national->text(), QStringLiteral("標準"));
    EXPECT_FALSE(bold(national));
    EXPECT_EQ(text(national), systemText());
    // A stored 0 in 同意書 and ﾚｾﾌﾟﾄ様式 picks the old forms, and 領収書=1 picks A4. The flag that was not
    // set here stays on its "しない" half.
    for (const char *chosen : {"Chk_同意書旧", "Chk_旧様式", "Chk_A4", "Chk_申請者名印字", "Chk_施術所名印字しない", "Chk_月次印刷する"})
        EXPECT_TRUE(box(chosen)->isChecked()) << chosen;
    EXPECT_FALSE(bold(box("Chk_同意書新")));
    EXPECT_TRUE(MessageService::shown().isEmpty());

    // The stored claim-form style goes back unchanged.
    MessageService::queueAnswer(MsgResult::Ok);
    window()->updateStyles();
    // The twelfth value, ﾚｾﾌﾟﾄ様式, is still 0. Its boxes are disabled, so the update has to carry
    // the loaded value along instead of writing the default 1.
    EXPECT_EQ(storedRow(), QStringLiteral("0,0,1,1,0,0,0,0,0,0,0,0,1"));
    EXPECT_EQ(flag("申請者名"), QStringLiteral("1"));
    EXPECT_EQ(flag("まる福施術所名"), QStringLiteral("0"));
}

TEST_F(FormStyleWindowTest, ClicksAndValuesFromCodeRunTheRules)
{
    ASSERT_NE(start(), nullptr);
    QPushButton *newer = box("Chk_同意書新");
    QPushButton *older = box("Chk_同意書旧");
    // Clicking the ticked box unticks it, and the pair rule then ticks the other, so the choice
    // moves.
    QTest::mouseClick(newer, Qt::LeftButton);
    EXPECT_TRUE(older->isChecked());
    EXPECT_FALSE(newer->isChecked());
    EXPECT_TRUE(bold(older));
    EXPECT_EQ(text(older), bgrColor(0xC00000));
    EXPECT_FALSE(bold(newer));
    EXPECT_EQ(text(newer), systemText());
    QTest::mouseClick(newer, Qt::LeftButton);
    EXPECT_TRUE(newer->isChecked());
    EXPECT_FALSE(older->isChecked());

    // setChecked() emits toggled just as a click does when the value changes, so the same rule
    // runs from code.
    box("Chk_A4")->setChecked(true);
    EXPECT_FALSE(box("Chk_A5")->isChecked());
    EXPECT_TRUE(bold(box("Chk_A4")));
    // Unticking one half from code must also hand the choice to the other half, or neither would
    // be ticked.
    box("Chk_A4")->setChecked(false);
    EXPECT_TRUE(box("Chk_A5")->isChecked());

    QPushButton *grid = box("Chk_共済_標準");
    QTest::mouseClick(grid, Qt::LeftButton);
    EXPECT_EQ(grid->text(), QStringLiteral("データ"));
    grid->setChecked(false);
    EXPECT_EQ(grid->text(), QStringLiteral("標準"));
    EXPECT_FALSE(bold(grid));
}

// A double click on プレビュー opens the preview once, as a single click
// does; so does one on 印　刷, which prints once.
TEST_F(FormStyleWindowTest, ADoubleClickOnPreviewOrPrintRunsItOnce)
{
    // The templates have to be in the reports folder before a report is opened.
    test::installReportTemplates(QStringLiteral(KERBORA_SOURCE_DIR), appPaths().ReportsFolder);
    QTemporaryDir out;
    ReportRecorder::start(out.path());
    // Stops the recorder even when an ASSERT leaves the test early. Being declared after the
    // temporary folder, the guard runs before that folder is removed.
    const auto stop = qScopeGuard([] { ReportRecorder::stop(); });
    ASSERT_NE(start(), nullptr);
    window()->findChild<QAbstractButton *>(QStringLiteral("Chk_領収書"))->setChecked(true);
    for (const char *command : {"Cmd_プレビュー", "Cmd_印刷"}) {
        SCOPED_TRACE(command);
        // Both commands run in the same window, so the calls recorded for the first must not count
        // towards the second.
        ReportRecorder::clear();
        MessageService::clearShown();
        for (int i = 0; i < 4; ++i)
            MessageService::queueAnswer(MsgResult::Yes);
        test::doubleClick(window()->findChild<QPushButton *>(QString::fromUtf8(command)));
        // Lets the event loop run, so that a second run still pending from the double click would
        // be recorded before the count is checked.
        QTest::qWait(100);
        EXPECT_EQ(ReportRecorder::calls().size(), 1) << qPrintable(messageTexts().join(u'|'));
    }
}

TEST_F(FormStyleWindowTest, CancelChangesNothing)
{
    // Read before the start, so the comparison covers both opening the window and the cancelled
    // update.
    const QString before = storedRow();
    ASSERT_NE(start(), nullptr);
    box("Chk_国保_標準")->setChecked(true);
    box("Chk_月次印刷する")->setChecked(true);
    MessageService::queueAnswer(MsgResult::Cancel);
    window()->updateStyles();
    // Neither the table nor the INI file has taken the two changes, although the boxes on screen
    // keep them.
    EXPECT_EQ(storedRow(), before);
    EXPECT_EQ(flag("期末繰越"), QStringLiteral("0"));
    EXPECT_TRUE(window()->isVisible());
    EXPECT_TRUE(box("Chk_国保_標準")->isChecked());
    // Only the question was shown, with no notice of completion after it.
    EXPECT_EQ(MessageService::shown().size(), 1);
}

TEST_F(FormStyleWindowTest, MissingFlagKeyShowsTheReadersBoxAndIsCreated)
{
    // Rewrites the file without the 申請者名 section. The other two flags are present, so exactly one
    // box is expected.
    QFile file(install.marginIniPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[保険請求端数処理]\r\nMONTH=2\r\n[まる福施術所名]\r\nPRINT=1\r\n[期末繰越]\r\nPRINT=0\r\n");
    // The file object lives until the end of the test, so without this the text could still sit in
    // its buffer when the window reads the file.
    file.close();
    ASSERT_NE(start(), nullptr);
    ASSERT_EQ(MessageService::shown().size(), 1);
    EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("INIファイル初期化に失敗しました。\r\n(申請者名-PRINT)"));
    EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("初期化失敗"));
    // A result of 0 instead of NG shows that the reader created the key.
    EXPECT_EQ(flag("申請者名"), QStringLiteral("0"));
    EXPECT_TRUE(box("Chk_申請者名印字しない")->isChecked());
    EXPECT_TRUE(box("Chk_施術所名印字")->isChecked());
    EXPECT_EQ(window()->startupValues().roundingMode, 2);
}

TEST_F(FormStyleWindowTest, InstitutionNumberThatIsNoNumberIsRefused)
{
    // The text begins with a digit but is no number as a whole. A reader that stopped at the first
    // other character would take it for institution 1 and start.
    ini::writeProfileString(QStringLiteral("PERSON"), QStringLiteral("NO"), QStringLiteral("1 OR 1=1"), install.envIniPath());
    EXPECT_EQ(start(), nullptr);
    // The count shows that the program took its fatal end, not merely that no window came back.
    EXPECT_EQ(fatalExits, 1);
    EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("INIファイル初期化に失敗しました。（機関ID不正）"));
    EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("初期化失敗"));
}

TEST_F(FormStyleWindowTest, UnknownInstitutionEndsWithTheControlRowBox)
{
    // This is a proper number, so it passes the number check and fails later, when no institution
    // row is found. That is why the message differs from the one for a malformed number.
    ini::writeProfileString(QStringLiteral("PERSON"), QStringLiteral("NO"), QStringLiteral("42"), install.envIniPath());
    EXPECT_EQ(start(), nullptr);
    EXPECT_EQ(fatalExits, 1);
    EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("『管理マスタ』に不備があります。\r\nプログラムを起動できません。"));
}

TEST_F(FormStyleWindowTest, FailedUpdateShowsTheEngineTextAndKeepsTheProgram)
{
    ASSERT_NE(start(), nullptr);
    {
        Database styles;
        styles.open(install.formStyleDbPath());
        // Renaming after the start lets the window load normally and makes the later write fail on
        // the missing table.
        styles.execScript(QStringLiteral("ALTER TABLE [M_様式設定] RENAME TO [M_様式設定_old]"));
    }
    box("Chk_月次印刷する")->setChecked(true);
    MessageService::queueAnswer(MsgResult::Ok);
    window()->updateStyles();
    // From here on this local hides the helper of the same name, so box() cannot be called below.
    const MessageRequest box = MessageService::lastShown();
    EXPECT_TRUE(box.text.startsWith(QStringLiteral("エラーが発生しました。更新処理を中断します。\r【エラー内容】"))) << qPrintable(box.text);
    EXPECT_EQ(box.title, QStringLiteral("エラー"));
    // The ticked flag has not reached the INI file: a failed table write leaves the flags as they
    // were.
    EXPECT_EQ(flag("期末繰越"), QStringLiteral("0"));
    EXPECT_TRUE(window()->isVisible());
    // A failed update is not fatal, unlike a failed start; the window stays open for another try.
    EXPECT_EQ(fatalExits, 0);
}

TEST_F(FormStyleWindowTest, SecondInstanceIsRefused)
{
    ASSERT_NE(start(), nullptr);
    // The first window is still open and held in the vector, which is what makes this start fail.
    EXPECT_EQ(start(), nullptr);
    EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("『書式切替』は既に開かれています。"));
    EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("ロードエラー"));
    EXPECT_TRUE(windows.front()->isVisible());
}

TEST_F(FormStyleWindowTest, AllOnAndAllOffUpToSeptember2024)
{
    ASSERT_NE(start(), nullptr);
    QCheckBox *breakdown = window()->findChild<QCheckBox *>(QStringLiteral("Chk_往療内訳表"));
    QCheckBox *hidden = window()->findChild<QCheckBox *>(QStringLiteral("Chk_まる福旧"));
    EXPECT_TRUE(breakdown->isEnabled());
    EXPECT_FALSE(hidden->isVisible());
    QTest::mouseClick(box("Chk_ON"), Qt::LeftButton);
    BlankFormChoice choice = window()->blankFormChoice();
    // The count of ticked entries equals BlankFormCount, so no form was left out.
    EXPECT_EQ(std::count(choice.ticked.begin(), choice.ticked.end(), true), BlankFormCount);
    EXPECT_TRUE(choice.hiddenTicked);
    EXPECT_EQ(test::focusName(), QStringLiteral("Chk_施術録_表"));
    // Unticking every visible box leaves the hidden ones ticked.
    for (QCheckBox *b : window()->findChildren<QCheckBox *>()) {
        // Hidden boxes are skipped here, as a user could not reach them. Their ticks are therefore
        // cleared by Chk_OFF alone.
        if (b->isVisible())
            b->setChecked(false);
    }
    EXPECT_TRUE(window()->blankFormChoice().hiddenTicked);
    QTest::mouseClick(box("Chk_OFF"), Qt::LeftButton);
    choice = window()->blankFormChoice();
    EXPECT_EQ(std::count(choice.ticked.begin(), choice.ticked.end(), true), 0);
    EXPECT_FALSE(choice.hiddenTicked);
}

TEST_F(FormStyleWindowTest, AfterSeptember2024TheHomeVisitBreakdownIsNotOffered)
{
    // Adding the month is not enough; the data source name must also point to 202410 for the
    // window to open October.
    install.addMonth(QDate(2024, 10, 1), test::TestInstall::Demo);
    ini::writeProfileString(QStringLiteral("DATASOURCE"), QStringLiteral("NAME"), QStringLiteral("202410"), install.envIniPath());
    ASSERT_NE(start(), nullptr);
    QCheckBox *breakdown = window()->findChild<QCheckBox *>(QStringLiteral("Chk_往療内訳表"));
    EXPECT_FALSE(breakdown->isEnabled());
    // Chk_ON has to pass over the disabled box but still tick the others, for which 同意依頼状 stands.
    QTest::mouseClick(box("Chk_ON"), Qt::LeftButton);
    EXPECT_FALSE(breakdown->isChecked());
    EXPECT_TRUE(window()->findChild<QCheckBox *>(QStringLiteral("Chk_同意依頼状"))->isChecked());
}

TEST_F(FormStyleWindowTest, TreatmentKindPairAndTheCount)
{
    ASSERT_NE(start(), nullptr);
    QPushButton *massage = box("Chk_マッサージ");
    QPushButton *acupuncture = box("Chk_鍼灸");
    EXPECT_TRUE(massage->isChecked());
    // In blue, green, red order 0xC0 is a dark red, so this pair is told apart from the dark blue
    // style boxes.
    EXPECT_EQ(text(massage), bgrColor(0xC0));
    // The kind is 0 for マッサージ and 1 for 鍼灸.
    EXPECT_EQ(window()->blankFormChoice().kind, 0);
    QTest::mouseClick(acupuncture, Qt::LeftButton);
    EXPECT_FALSE(massage->isChecked());
    EXPECT_TRUE(bold(acupuncture));
    EXPECT_EQ(text(acupuncture), bgrColor(0xC0));
    EXPECT_EQ(window()->blankFormChoice().kind, 1);

    QLineEdit *count = window()->findChild<QLineEdit *>(QStringLiteral("印刷枚数"));
    EXPECT_EQ(count->text(), QStringLiteral("1"));
    // Two characters limit the count to 99.
    EXPECT_EQ(count->maxLength(), 2);
    // Taking the focus selects the text, so typing replaces the old count instead of adding to it.
    count->setFocus();
    EXPECT_EQ(count->selectedText(), QStringLiteral("1"));
    // Enter moves on to the print button without pressing it.
    QTest::keyClick(count, Qt::Key_Return);
    EXPECT_EQ(test::focusName(), QStringLiteral("Cmd_印刷"));
    EXPECT_TRUE(MessageService::shown().isEmpty()); // Enter does not print

    count->setText(QStringLiteral("0"));
    // With a form ticked, the count of 0 is what the refusal must be about. The focus then returns
    // to the field to be corrected.
    window()->findChild<QCheckBox *>(QStringLiteral("Chk_同意書"))->setChecked(true);
    window()->printForms();
    EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("印刷枚数が不正です。確認してください。"));
    EXPECT_EQ(test::focusName(), QStringLiteral("印刷枚数"));
}

} // namespace
