// The patient-copy window on the demo practice: start-up with the month list,
// the look-up of the source, and the copy with its questions and boxes.
#include "common/apppaths.h"
#include "common/formparts.h"
#include "patientcopy/mein_frm.h"
#include "platform/messageservice.h"
#include "testsupport/programenv.h"
#include "testsupport/layoutcheck.h"
#include "testsupport/testsupport.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace kb;
using namespace kb::patientcopy;

namespace {

// Every test gets its own demo practice with the months of May and June 2024, and in id and name
// the patient with the lowest ID in May as the source of the copy. The window is not made here but
// in start(), so a test can first set up whatever the start has to cope with.
class CopyWindowTest : public ::testing::Test, public test::ScriptedProgram
{
protected:
    // The connection to May is a local and closes with the constructor, so the fixture itself
    // holds no month open when the window starts. Both look-ups dereference their result at once:
    // the demo data must contain at least one patient.
    CopyWindowTest() : install(QDate(2024, 5, 1), test::TestInstall::Demo)
    {
        install.addMonth(QDate(2024, 6, 1), test::TestInstall::Demo);
        GetApplicationPath();
        Database month = install.openMonth();
        id = month.scalar(QStringLiteral("SELECT MIN(患者ID) FROM [Q_一括出力_個別（患者）]"))->toString();
        name = month.scalar(QStringLiteral("SELECT 患者名 FROM [E_受療者票] WHERE 患者ID=?"), id)->toString();
    }
    ~CopyWindowTest() override { window.reset(); }

    // The day is fixed before the window starts, so the month label, the list and the registration
    // date do not follow the clock of the machine. Gives null when the window refuses to start.
    MEIN_Frm *start()
    {
        window = std::make_unique<MEIN_Frm>();
        window->setToday(QDate(2024, 5, 20));
        if (!window->start())
            return nullptr;
        return window.get();
    }
    // These look-ups go by object name and are dereferenced unchecked, so renaming a widget of the
    // window breaks the tests here.
    QLineEdit *idBox() { return window->findChild<QLineEdit *>(QStringLiteral("患者ID")); }
    QComboBox *months() { return window->findChild<QComboBox *>(QStringLiteral("月度")); }
    QString label(const char *n) { return window->findChild<QLabel *>(QString::fromUtf8(n))->text(); }

    // Setting the text alone only changes the box; the Return key is what starts the look-up of
    // the source.
    void enterId(const QString &text)
    {
        idBox()->setText(text);
        QTest::keyClick(idBox(), Qt::Key_Return);
    }
    // If the list lacks June, findText() gives -1 and the box is left without a selection, so the
    // copy has no target month.
    void chooseJune() { months()->setCurrentIndex(months()->findText(QStringLiteral("06年 6月分"))); }

    test::TestInstall install;
    std::unique_ptr<MEIN_Frm> window;
    QString id, name;
};

TEST_F(CopyWindowTest, StartsOnTheCurrentMonthWithTheListNewestFirst)
{
    ASSERT_NE(start(), nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("受療者データ複写"));
    EXPECT_EQ(label("当月度"), QStringLiteral("[ 5月分 ]"));
    QStringList items;
    for (int i = 0; i < months()->count(); ++i)
        items << months()->itemText(i);
    // May, the current month, is not offered as a target: the prompt stands in its place between
    // June and April, which is why index 1 is selected.
    EXPECT_EQ(items, (QStringList{QStringLiteral("06年 6月分"), QStringLiteral("**月度を選択**"),
                                  QStringLiteral("06年 4月分"), QStringLiteral("06年 3月分")}));
    EXPECT_EQ(months()->currentIndex(), 1);
    EXPECT_EQ(label("施術別"), QStringLiteral("（マッサージ）"));
    EXPECT_EQ(fatalExits, 0);
}

// The month label holds its widest text, December's, in its large face; the
// window with its title bar fits a 1366×768 screen and nothing is cut.
TEST_F(CopyWindowTest, TheWidestMonthFitsItsLabelAndTheWindowTheScreen)
{
    ASSERT_NE(start(), nullptr);
    window->findChild<QLabel *>(QStringLiteral("当月度"))->setText(monthLabelText(QDate(2024, 12, 1)));
    EXPECT_EQ(label("当月度"), QStringLiteral("[ 12月分 ]"));
    EXPECT_TRUE(test::fitsScreen(window.get()));
    EXPECT_EQ(test::layoutReport(window.get()), "");
}

// Another program in the middle of a write of the work database (a print
// filling its tables) holds up neither the start nor a copy: the month list
// is the window's own.
TEST_F(CopyWindowTest, StartsAndCopiesBesideAnotherProgramsWriteOfTheWorkDatabase)
{
    // Lives until the end of the test, so the other write is still going on during both the start
    // and the copy.
    const test::OtherProgramsWorkWrite other(QStringLiteral("DELETE FROM [W_月度切替]"));

    ASSERT_NE(start(), nullptr) << qPrintable(MessageService::lastShown().text);
    EXPECT_EQ(months()->count(), 4);
    EXPECT_TRUE(MessageService::shown().isEmpty()) << qPrintable(MessageService::lastShown().text);
    enterId(id);
    chooseJune();
    // Two answers are needed because the ID already exists in June: the first is for the copy
    // itself, the second accepts the next free ID.
    MessageService::queueAnswer(MsgResult::Yes);
    MessageService::queueAnswer(MsgResult::Yes);
    window->copy();
    EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("コピー完了")) << qPrintable(MessageService::lastShown().text);
    EXPECT_EQ(fatalExits, 0);
}

TEST_F(CopyWindowTest, LookUpShowsTheSourceAndAnEditEmptiesIt)
{
    ASSERT_NE(start(), nullptr);
    // Going through a number drops the leading zeros, so 0001 would be typed as 1; the box must
    // then show the full ID again.
    enterId(QString::number(id.toInt()));
    EXPECT_EQ(idBox()->text(), id);
    EXPECT_EQ(label("患者名"), name);
    EXPECT_FALSE(label("保険種別").isEmpty());

    // The apostrophe would end a text literal if the ID were pasted into the SQL. The name must
    // vanish on the edit itself, before Return is pressed.
    idBox()->setText(QStringLiteral("9'9"));
    EXPECT_TRUE(label("患者名").isEmpty());
    QTest::keyClick(idBox(), Qt::Key_Return);
    EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("該当する『患者ＩＤ』は登録されていません。"));
}

// The source is checked before the target: with both missing the box speaks of the patient ID, and
// only once that is entered does it speak of the month.
TEST_F(CopyWindowTest, CopyRefusesWithoutSourceOrTarget)
{
    ASSERT_NE(start(), nullptr);
    MessageService::queueAnswer(MsgResult::Yes);
    window->copy();
    EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("コピー元の『患者ＩＤ』を確認してください。"));
    enterId(id);
    MessageService::queueAnswer(MsgResult::Yes);
    window->copy();
    EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("コピー先の『月度』を確認してください。"));
}

TEST_F(CopyWindowTest, ClashOffersTheNextIdAndNoWritesNothing)
{
    ASSERT_NE(start(), nullptr);
    Database june = install.openMonth(QDate(2024, 6, 1));
    const QString highest = june.scalar(QStringLiteral("SELECT MAX(患者ID) FROM [E_受療者票]"))->toString();
    // The ID expected for the copy is the highest in June plus one, padded to four digits: 41
    // gives 0042.
    const QString next = QStringLiteral("%1").arg(highest.toInt() + 1, 4, 10, QLatin1Char('0'));
    enterId(id);
    chooseJune();

    MessageService::queueAnswer(MsgResult::Yes);
    MessageService::queueAnswer(MsgResult::No);
    window->copy();
    EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("患者ＩＤ重複"));
    EXPECT_TRUE(MessageService::lastShown().text.contains(QStringLiteral("（患者名：") + name + QStringLiteral("）")));
    // An empty result means no row, so declining the new ID left no patient under it.
    EXPECT_FALSE(june.scalar(QStringLiteral("SELECT 1 FROM [E_受療者票] WHERE 患者ID=?"), next).has_value());

    // The same window is used again without entering anything: a declined copy keeps the source
    // and the target month.
    MessageService::queueAnswer(MsgResult::Yes);
    MessageService::queueAnswer(MsgResult::Yes);
    window->copy();
    EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("コピー完了"));
    EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("【06年 6月分】\r\n受療者データ複写が完了しました。\r\n\r\n（患者ID：")
                                                    + next + QStringLiteral("）"));
    EXPECT_EQ(june.scalar(QStringLiteral("SELECT 患者名 FROM [E_受療者票] WHERE 患者ID=?"), next)->toString(), name);
    // The copy carries the day set in start() as its registration date.
    EXPECT_EQ(june.scalar(QStringLiteral("SELECT ﾃﾞｰﾀ登録日 FROM [E_受療者票] WHERE 患者ID=?"), next)->toString(),
              QStringLiteral("2024-05-20"));
    EXPECT_EQ(QApplication::focusWidget(), idBox());
}

TEST_F(CopyWindowTest, AFailureShowsTheErrorBoxAndKeepsTheTarget)
{
    ASSERT_NE(start(), nullptr);
    Database june = install.openMonth(QDate(2024, 6, 1));
    // Without this patient in June there is no clash, so a single Yes takes the copy as far as the
    // write.
    june.exec(QStringLiteral("DELETE FROM [E_受療者票] WHERE 患者ID=?"), id);
    // The trigger makes the engine refuse the insert into this table, so the copy fails in the
    // middle of its writes.
    june.execScript(QStringLiteral("CREATE TRIGGER refuse_sheets BEFORE INSERT ON [E_受療者票（人体図）] "
                                   "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    // Taken after the deletion, so the comparison below shows that nothing the copy wrote to this
    // table before the failure has stayed.
    const QStringList before = test::column(june, QStringLiteral("SELECT 患者ID||'/'||患者名 FROM [E_受療者票] ORDER BY 1"));
    enterId(id);
    chooseJune();
    MessageService::queueAnswer(MsgResult::Yes);
    window->copy();
    EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("エラー"));
    EXPECT_TRUE(MessageService::lastShown().text.startsWith(
        QStringLiteral("エラーが発生しました。更新処理を中断します。\r【エラー内容】")));
    EXPECT_EQ(test::column(june, QStringLiteral("SELECT 患者ID||'/'||患者名 FROM [E_受療者票] ORDER BY 1")), before);
    EXPECT_EQ(fatalExits, 0);
}

} // namespace
