// The print window and the save read the sheet's windows through one reader:
// for every demo sheet the print's sheet is the save's snapshot, and the few
// texts only the print reads are those the main window shows.
#include "sheet/print/sheetonscreen.h"
#include "storedsheet/save/sheetparse.h"

#include "sheet/pages/insurancefrm.h"
#include "sheet/pages/sickfrm.h"
#include "sheet/pages/techniquefrm.h"
#include "sheet/screen/pageowner.h"
#include "sheet/screen/savesheet.h"
#include "sheet/screen/tests/screenfixture.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

namespace kb::sheet {
namespace {

QString U(const char *utf8) { return QString::fromUtf8(utf8); }

class SheetReadTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(env.start()); }

    // Loads a sheet without saving it.
    void load(const QString &id)
    {
        env.chooseMode(2);
        env.enterId(id);
    }
    SheetWindows windows()
    {
        PageOwner &p = env.window().pages();
        return SheetWindows{&env.window(), p.technique(), p.sick(), p.insurance()};
    }
    // The print's sheet against the save's snapshot of the same screen.
    void expectSameRead(const QString &id)
    {
        SCOPED_TRACE(qPrintable(id));
        env.window().SaveVisitRows();
        const SheetOnScreen print = readSheetOnScreen(windows(), env.window().workDb());
        const SheetValue save = parseSheet(readSheetSnapshot(env.window()));
        EXPECT_EQ(print.main, save.main);
        EXPECT_EQ(print.technique, save.technique);
        EXPECT_EQ(print.illness, save.illness);
        EXPECT_EQ(print.card, save.card);
        // The save reads every row and skips those without a place name; the
        // print reads only the named ones.
        QList<VisitWorkRow> named;
        for (const VisitWorkRow &r : save.visitRows) {
            if (!r.前患家名.isEmpty())
                named << r;
        }
        EXPECT_EQ(print.visitRows, named);

        const ShownTexts shown = readShownTexts(&env.window());
        EXPECT_EQ(shown.lateElderly, env.window().lateElderlyKind());
        EXPECT_EQ(shown.welfareKind, env.window().welfareKind());
        for (const auto &[name, text] : {std::pair{"前患家名_施術所", &shown.前患家名_施術所},
                                         {"住所_施術所", &shown.住所_施術所},
                                         {"施術者名", &shown.施術者名}}) {
            auto *label = env.window().findChild<QLabel *>(U(name));
            ASSERT_NE(label, nullptr) << name;
            EXPECT_EQ(*text, label->text()) << name;
        }
        EXPECT_EQ(print.shown.oldAge, shown.lateElderly);
        EXPECT_EQ(print.shown.welfare, shown.welfareKind != 0);
        EXPECT_EQ(print.shown.前患家名_施術所, shown.前患家名_施術所);
        EXPECT_EQ(print.shown.施術者名, shown.施術者名);

        // The print window's state reads the days up to the month's last day,
        // and takes an empty マッサージ部位数2 for "no second set".
        EXPECT_EQ(print.technique.w_INDEX, windows().technique->dayCount() - 1);
        EXPECT_EQ(print.technique.days.size(), print.technique.w_INDEX + 1);
        auto *second = env.window().findChild<QComboBox *>(U("マッサージ部位数2"));
        ASSERT_NE(second, nullptr);
        EXPECT_FALSE(second->isEditable());
        EXPECT_EQ(!print.main.マッサージ部位数2, second->currentIndex() < 0 || second->currentText().isEmpty());
    }

    kb::test::ScreenEnv env;
};

TEST_F(SheetReadTest, EveryDemoSheetReadsTheSameForPrintAndSave)
{
    for (int n = 1; n <= 32; ++n) {
        const QString id = QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'));
        load(id);
        ASSERT_EQ(env.edit(U("患者ID"))->text().trimmed(), id);
        expectSameRead(id);
    }
}

// Edits not yet saved, a multi-line box among them, print as the save would store them.
TEST_F(SheetReadTest, UnsavedEditsReadTheSame)
{
    load(QStringLiteral("0003"));
    env.edit(U("患者名"))->setText(U("未保存 花子"));
    auto *address = env.window().pages().insurance()->findChild<QPlainTextEdit *>(U("住所"));
    ASSERT_NE(address, nullptr);
    address->setPlainText(U("岬野市本町1\n岬野荘2号"));
    expectSameRead(QStringLiteral("0003"));
    const SheetOnScreen print = readSheetOnScreen(windows(), env.window().workDb());
    EXPECT_EQ(print.main.患者名, U("未保存 花子"));
    EXPECT_EQ(print.card.住所.shown, U("岬野市本町1\n岬野荘2号"));
    EXPECT_FALSE(print.main.生年月日.eraName.isEmpty()); // the birth era as shown
}

} // namespace
} // namespace kb::sheet
