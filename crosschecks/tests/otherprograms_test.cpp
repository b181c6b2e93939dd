// Two programs on one patient's sheet: a save never undoes what another
// program committed after the sheet was loaded. The later save writes
// nothing, says so and keeps its edits on screen.
#include "batch/sheetcounts.h"
#include "calendar/calendarwindow.h"
#include "calendar/monthsave.h"
#include "sheet/pages/techniquefrm.h"
#include "sheet/screen/pageowner.h"
#include "sheet/screen/sheetseams.h"
#include "sheet/screen/sheettexts.h"
#include "sheet/screen/tests/screenfixture.h"
#include "storedsheet/save/sheetdigest.h"

#include <QAbstractButton>
#include <QPushButton>

namespace kb::sheet {
namespace {

class OtherProgramsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(env.start());
        // Every question answered Yes, every refusal OK; the sheet program's
        // offer to read a changed sheet again as `reload` says.
        MessageService::setResponder([this](const MessageRequest &r) {
            if (r.text == changedElsewhereQuestionText())
                return reload ? MsgResult::Yes : MsgResult::No;
            return r.buttons == MsgButtons::Ok ? MsgResult::Ok : MsgResult::Yes;
        });
    }

    MeinFrm &sheet() { return env.window(); }

    // The sheet program with the patient's sheet open for editing (mode 2).
    void openSheet(const QString &id)
    {
        env.chooseMode(2);
        env.enterId(id);
        ASSERT_TRUE(sheet().editing());
    }

    // A calendar window with the patient loaded.
    calendar::CalendarWindow *openCalendar(const QString &id)
    {
        calendar::CalendarWindow *w = test::startWindow(calendars);
        if (w)
            loadCalendar(w, id);
        return w;
    }
    // Escape on the first day clears the calendar; then the patient is loaded.
    static void loadCalendar(calendar::CalendarWindow *w, const QString &id)
    {
        if (w->isLoaded())
            QTest::keyClick(w->findChild<QWidget *>(QStringLiteral("施術A_0")), Qt::Key_Escape);
        auto *edit = w->findChild<QLineEdit *>(QStringLiteral("患者ID"));
        edit->setText(id);
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_TRUE(w->isLoaded());
    }

    static void toggleDay(calendar::CalendarWindow *w, int day)
    {
        auto *mark = w->findChild<QAbstractButton *>(QStringLiteral("施術A_%1").arg(day - 1));
        ASSERT_NE(mark, nullptr);
        mark->click();
    }
    static void saveCalendar(calendar::CalendarWindow *w)
    {
        MessageService::clearShown();
        w->findChild<QPushButton *>(QStringLiteral("Cmd_登録"))->click();
    }
    void f12()
    {
        MessageService::clearShown();
        env.key(QStringLiteral("患者名"), Qt::Key_F12);
    }

    // The stored mark of a day (施術1 … 施術31) and the stored name.
    int dayMark(const QString &id, int day)
    {
        return env.count(QStringLiteral("SELECT [施術%1] FROM [E_受療者票（施術）] WHERE [患者ID]=?").arg(day), {id});
    }
    QString storedName(const QString &id)
    {
        return env.month.scalar(QStringLiteral("SELECT [患者名] FROM [E_受療者票] WHERE [患者ID]=?"), id)
            .value_or(QVariant())
            .toString();
    }
    // The first day of the month whose stored mark is `mark`.
    int firstDayMarked(const QString &id, int mark)
    {
        for (int day = 1; day <= 31; ++day)
            if (dayMark(id, day) == mark)
                return day;
        return 0;
    }

    // The refusal of either program, which offers to read the sheet again
    // (No by default); the calendar program asks the same question.
    static void expectRefusal()
    {
        ASSERT_FALSE(MessageService::shown().isEmpty());
        const MessageRequest box = MessageService::lastShown();
        EXPECT_EQ(box.text, changedElsewhereQuestionText());
        EXPECT_TRUE(box.text.startsWith(QStringLiteral("この受療者票は、ほかのプログラムで変更されています。")));
        EXPECT_EQ(box.title, changedElsewhereTitle());
        EXPECT_EQ(box.buttons, MsgButtons::YesNo);
        EXPECT_EQ(box.defaultButton, 2);
    }

    test::ScreenEnv env;
    std::vector<std::unique_ptr<calendar::CalendarWindow>> calendars;
    bool reload = false;
};

const QString Patient = QStringLiteral("0001");

TEST_F(OtherProgramsTest, SheetSaveAfterACalendarSaveWritesNothingAndKeepsTheEdits)
{
    const int day = firstDayMarked(Patient, 1);
    ASSERT_GT(day, 0);
    const QString name = storedName(Patient);
    openSheet(Patient);
    env.edit(QStringLiteral("患者名"))->setText(QStringLiteral("改名 一郎"));

    calendar::CalendarWindow *cal = openCalendar(Patient);
    ASSERT_NE(cal, nullptr);
    toggleDay(cal, day);
    saveCalendar(cal);
    ASSERT_FALSE(cal->isLoaded()) << qPrintable(MessageService::lastShown().text);
    ASSERT_EQ(dayMark(Patient, day), 0);

    f12();
    expectRefusal();
    QCoreApplication::processEvents();
    EXPECT_TRUE(sheet().editing());
    EXPECT_EQ(env.edit(QStringLiteral("患者名"))->text(), QStringLiteral("改名 一郎"));
    EXPECT_EQ(dayMark(Patient, day), 0); // the calendar's change stands
    EXPECT_EQ(storedName(Patient), name);
}

TEST_F(OtherProgramsTest, CalendarSaveAfterSheetSavesWritesNothingAndKeepsTheEdits)
{
    const int day = firstDayMarked(Patient, 0);
    ASSERT_GT(day, 0);
    calendar::CalendarWindow *cal = openCalendar(Patient);
    ASSERT_NE(cal, nullptr);
    toggleDay(cal, day);

    // The sheet saved twice without a reload: each save replaces the one before.
    openSheet(Patient);
    for (const QString &name : {QStringLiteral("改名 一郎"), QStringLiteral("改名 二郎")}) {
        env.edit(QStringLiteral("患者名"))->setText(name);
        MessageService::clearShown();
        ASSERT_EQ(SaveSheet(sheet()), 0) << qPrintable(MessageService::lastShown().text);
        EXPECT_FALSE(env.messageTexts().contains(changedElsewhereText()));
        EXPECT_EQ(storedName(Patient), name);
    }

    saveCalendar(cal);
    expectRefusal();
    EXPECT_TRUE(cal->isLoaded());
    EXPECT_TRUE(cal->dayCells()[day - 1].施術A);
    EXPECT_EQ(dayMark(Patient, day), 0);
    EXPECT_EQ(storedName(Patient), QStringLiteral("改名 二郎"));

    // Loaded again, the calendar saves over the sheet's change.
    loadCalendar(cal, Patient);
    toggleDay(cal, day);
    saveCalendar(cal);
    EXPECT_FALSE(cal->isLoaded());
    EXPECT_EQ(dayMark(Patient, day), 1);
    EXPECT_EQ(storedName(Patient), QStringLiteral("改名 二郎"));
}

TEST_F(OtherProgramsTest, BatchFlagUpdateIsNotUndoneByAnOpenSheetOrCalendar)
{
    const int stored =
        env.count(QStringLiteral("SELECT [一括出力FLG] FROM [E_受療者票] WHERE [患者ID]=?"), {Patient});
    const QString name = storedName(Patient);
    calendar::CalendarWindow *cal = openCalendar(QStringLiteral("0002"));
    ASSERT_NE(cal, nullptr);
    toggleDay(cal, 20);
    openSheet(Patient);
    env.edit(QStringLiteral("患者名"))->setText(QStringLiteral("改名 一郎"));

    batch::setBatchFlags(env.month, 1, stored == 0);

    f12();
    expectRefusal();
    QCoreApplication::processEvents();
    EXPECT_TRUE(sheet().editing());
    EXPECT_EQ(env.edit(QStringLiteral("患者名"))->text(), QStringLiteral("改名 一郎"));
    EXPECT_EQ(env.count(QStringLiteral("SELECT [一括出力FLG] FROM [E_受療者票] WHERE [患者ID]=?"), {Patient}),
              stored == 0 ? 1 : 0);
    EXPECT_EQ(storedName(Patient), name);

    saveCalendar(cal);
    expectRefusal();
    EXPECT_TRUE(cal->isLoaded());
}

// The refused save offers to read the sheet again: No keeps the edits (and the
// next save asks again), Yes gives them up and loads the stored sheet, which
// then saves over the other program's change.
TEST_F(OtherProgramsTest, RefusedSheetSaveReadsTheSheetAgainWhenAsked)
{
    openSheet(Patient);
    env.edit(QStringLiteral("患者名"))->setText(QStringLiteral("改名 一郎"));
    env.exec(QStringLiteral("UPDATE [E_受療者票] SET [患者名]='他で改名' WHERE [患者ID]=?"), {Patient});

    for (bool answer : {false, true}) {
        reload = answer;
        f12();
        expectRefusal();
        QCoreApplication::processEvents();
        EXPECT_EQ(storedName(Patient), QStringLiteral("他で改名"));
        EXPECT_TRUE(sheet().editing());
        EXPECT_EQ(env.edit(QStringLiteral("患者名"))->text(),
                  answer ? QStringLiteral("他で改名") : QStringLiteral("改名 一郎"));
    }
    EXPECT_EQ(env.edit(QStringLiteral("患者ID"))->text(), Patient);
    EXPECT_EQ(env.list(QStringLiteral("処理区分"))->currentIndex(), 1);
    EXPECT_TRUE(sheet().isVisible());

    env.edit(QStringLiteral("患者名"))->setText(QStringLiteral("改名 三郎"));
    f12();
    EXPECT_FALSE(env.messageTexts().contains(changedElsewhereQuestionText()));
    EXPECT_EQ(storedName(Patient), QStringLiteral("改名 三郎"));
    // Back at the ID entry with the ID, as after any save in mode 2.
    EXPECT_FALSE(sheet().editing());
    EXPECT_TRUE(env.edit(QStringLiteral("患者ID"))->isEnabled());
    EXPECT_EQ(env.edit(QStringLiteral("患者ID"))->text(), Patient);
}

// Refused from the calendar page's print button, the sheet is read again on
// the main window; the page and the print window are gone.
TEST_F(OtherProgramsTest, RefusedSaveBeforePrintingReadsTheSheetAgainOnTheMainWindow)
{
    openSheet(Patient);
    env.key(QStringLiteral("患者名"), Qt::Key_F6, Qt::ShiftModifier);
    TechniqueFrm *page = sheet().pages().technique();
    ASSERT_TRUE(page->isVisible());
    env.exec(QStringLiteral("UPDATE [E_受療者票] SET [患者名]='他で改名' WHERE [患者ID]=?"), {Patient});

    reload = true;
    MessageService::clearShown();
    page->pageButton(PagePrint)->click();
    expectRefusal();
    QCoreApplication::processEvents();
    EXPECT_TRUE(sheet().isVisible());
    EXPECT_TRUE(sheet().editing());
    EXPECT_FALSE(page->isVisible());
    EXPECT_FALSE(sheet().pages().isLoaded(SheetWindow::Print));
    EXPECT_EQ(env.edit(QStringLiteral("患者名"))->text(), QStringLiteral("他で改名"));
}

TEST_F(OtherProgramsTest, DeleteOfASheetChangedSinceItWasShownDeletesNothing)
{
    env.chooseMode(3);
    env.enterId(Patient);
    ASSERT_TRUE(env.control<QPushButton>(QStringLiteral("Cmd_削除"))->isEnabled());
    env.exec(QStringLiteral("UPDATE [E_受療者票（施術）] SET [施術20]=1-[施術20] WHERE [患者ID]=?"), {Patient});
    MessageService::clearShown();
    env.key(QStringLiteral("患者ID"), Qt::Key_F11);
    ASSERT_FALSE(MessageService::shown().isEmpty());
    EXPECT_EQ(MessageService::lastShown().text, changedElsewhereDeleteText());
    EXPECT_EQ(env.count(QStringLiteral("SELECT COUNT(*) FROM [E_受療者票] WHERE [患者ID]=?"), {Patient}), 1);
}

} // namespace
} // namespace kb::sheet
