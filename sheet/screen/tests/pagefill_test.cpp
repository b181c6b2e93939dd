// The illness and card pages as the main window prepares and loads them.
#include "sheet/pages/insurancefrm.h"
#include "sheet/pages/sickfrm.h"
#include "sheet/screen/pageowner.h"
#include "sheet/screen/sheetseams.h"
#include "sheet/screen/tests/screenfixture.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QRadioButton>

namespace kb::sheet {
namespace {

// Two stored sheets are opened one after the other in the same window. 0041 has illness, card and
// body chart rows, while 0042 has only a card row, so whatever the second half finds beyond that
// row must come from defaults or be left over from 0041.
TEST(PageFill, StoredSheetFillsBothPagesInOrder)
{
    test::ScreenEnv env;
    env.insertSheet(QStringLiteral("0041"), {{QStringLiteral("保険種別ｺｰﾄﾞ"), 1},
                                             {QStringLiteral("（老保）都道府県名"), QStringLiteral("岬野県")}});
    // 発病原因 is stored as a code and shown as its list text, here 3 as 第三者行為. 施術報告書FLG 1 is what
    // should enable 施術報告書内容.
    env.exec(QStringLiteral("INSERT INTO [E_受療者票（傷病等）]([患者ID],[傷病名],[発病原因],[施術報告書FLG]) "
                            "VALUES('0041','腰痛症',3,1)"));
    env.exec(QStringLiteral("INSERT INTO [E_受療者票（保険証）]([患者ID],[保険者番号],[保険者名]) "
                            "VALUES('0041','39390015','保存された名称')"));
    // The same region is set in both charts, which the shape shows in a colour of its own: C04000
    // here, against 000080 for a region ticked in the first chart alone, as the next test expects.
    env.exec(QStringLiteral("INSERT INTO [E_受療者票（人体図）]([患者ID],[後腰],[後腰2]) VALUES('0041',1,1)"));
    // This sheet differs from 0041 in its insurance kind (2, not 1) and in the length of its
    // insurer number (6 digits, not 8).
    env.insertSheet(QStringLiteral("0042"), {{QStringLiteral("保険種別ｺｰﾄﾞ"), 2}});
    env.exec(QStringLiteral("INSERT INTO [E_受療者票（保険証）]([患者ID],[保険者番号]) VALUES('0042','390013')"));
    ASSERT_TRUE(env.start());

    env.chooseMode(2);
    env.enterId(QStringLiteral("0041"));
    PageOwner &pages = env.window().pages();
    SickFrm *sick = pages.sick();
    EXPECT_EQ(sick->傷病名()->currentText(), QStringLiteral("腰痛症"));
    EXPECT_EQ(sick->control<QComboBox>(QStringLiteral("発病原因"))->currentText(), QStringLiteral("第三者行為"));
    EXPECT_TRUE(sick->control<QWidget>(QStringLiteral("施術報告書内容"))->isEnabled());
    InsuranceFrm *card = pages.insurance();
    EXPECT_EQ(card->保険者番号()->text(), QStringLiteral("39390015"));
    EXPECT_EQ(env.edit(QStringLiteral("保険者番号"))->text(), QStringLiteral("39390015"));
    EXPECT_EQ(card->保険者名()->toPlainText(), QStringLiteral("保存された名称")); // over the prefecture's name
    EXPECT_EQ(card->control<BodyShape>(QStringLiteral("Shape_後腰"))->fillColour(), QColor(0xC0, 0x40, 0x00));

    // Another sheet: fresh pages; no illness row leaves the defaults, and the
    // number stays on the card page only.
    env.chooseMode(2);
    env.enterId(QStringLiteral("0042"));
    // The page has to be fetched again, because the pointer taken for 0041 belongs to the page
    // that was replaced.
    sick = pages.sick();
    EXPECT_EQ(sick->control<QLineEdit>(QStringLiteral("業務上その他"))->text(), QStringLiteral("不詳"));
    EXPECT_FALSE(sick->control<QWidget>(QStringLiteral("施術報告書内容"))->isEnabled());
    EXPECT_EQ(pages.insurance()->保険者番号()->text(), QStringLiteral("390013"));
    // 0041 left 39390015 in this box, so an empty text also shows that the earlier number was
    // cleared.
    EXPECT_TRUE(env.edit(QStringLiteral("保険者番号"))->text().isEmpty());
    EXPECT_FALSE(pages.insurance()->control<BodyShape>(QStringLiteral("Shape_後腰"))->crossHatched());
}

// The same card page is prepared three times, and its pointer stays in use throughout. The insured
// name is empty only before the first pass, so only that one may copy the patient into it.
TEST(PageFill, PreparationCopiesThePatientOnlyIntoAnEmptyInsuredName)
{
    test::ScreenEnv env;
    ASSERT_TRUE(env.start());
    env.chooseMode(1);
    env.edit(QStringLiteral("患者名"))->setText(QStringLiteral("岬野 花子"));
    env.edit(QStringLiteral("カナ"))->setText(QStringLiteral("ﾐｻｷﾉ ﾊﾅｺ"));
    env.control<QRadioButton>(QStringLiteral("Opt_女性"))->setChecked(true);
    env.list(QStringLiteral("年号"))->setCurrentIndex(2);
    env.edit(QStringLiteral("年"))->setText(QStringLiteral("45"));
    env.edit(QStringLiteral("月"))->setText(QStringLiteral("3"));
    env.edit(QStringLiteral("日"))->setText(QStringLiteral("7"));
    env.list(QStringLiteral("続柄"))->setCurrentText(QStringLiteral("本人"));
    // The preparation also reads the illness page, so its boxes are filled before the call.
    SickFrm *sick = env.window().pages().sick();
    sick->傷病名()->setEditText(QStringLiteral("腰痛症"));
    sick->control<QLineEdit>(QStringLiteral("傷病名付記"))->setText(QStringLiteral("両側"));

    PrepareInsuranceForm(env.window());
    InsuranceFrm *card = env.window().pages().insurance();
    EXPECT_EQ(card->control<QLineEdit>(QStringLiteral("被保険者名"))->text(), QStringLiteral("岬野 花子"));
    EXPECT_EQ(card->control<QLineEdit>(QStringLiteral("被保険者カナ"))->text(), QStringLiteral("ﾐｻｷﾉ ﾊﾅｺ"));
    EXPECT_TRUE(card->control<QRadioButton>(QStringLiteral("Opt_女性"))->isChecked());
    EXPECT_EQ(card->control<QComboBox>(QStringLiteral("年号"))->currentIndex(), 2);
    EXPECT_EQ(card->control<QLineEdit>(QStringLiteral("年"))->text(), QStringLiteral("45"));
    // The illness and its note are joined with 、 into one text.
    EXPECT_EQ(card->control<QLineEdit>(QStringLiteral("傷病名"))->text(), QStringLiteral("腰痛症、両側"));
    EXPECT_EQ(card->control<QLineEdit>(QStringLiteral("患者名"))->text(), QStringLiteral("岬野 花子"));

    // Both names change before the second pass: an unconditional copy would put 岬野 次子 here instead
    // of keeping 岬野 太郎.
    card->control<QLineEdit>(QStringLiteral("被保険者名"))->setText(QStringLiteral("岬野 太郎"));
    env.edit(QStringLiteral("患者名"))->setText(QStringLiteral("岬野 次子"));
    PrepareInsuranceForm(env.window());
    EXPECT_EQ(card->control<QLineEdit>(QStringLiteral("被保険者名"))->text(), QStringLiteral("岬野 太郎"));

    // Without a second region count the second chart is disabled and unticked.
    QCheckBox *second = card->control<QCheckBox>(QStringLiteral("Chk_前体幹2"));
    // The box is first put into the opposite state, so that the two checks below cannot pass on
    // its initial state.
    second->setEnabled(true);
    second->setChecked(true);
    card->control<QCheckBox>(QStringLiteral("Chk_前体幹"))->setChecked(true);
    // Index -1 leaves the list without a choice, which stands for no second region count.
    env.list(QStringLiteral("マッサージ部位数2"))->setCurrentIndex(-1);
    PrepareInsuranceForm(env.window());
    EXPECT_FALSE(second->isEnabled());
    EXPECT_FALSE(second->isChecked());
    EXPECT_EQ(card->control<BodyShape>(QStringLiteral("Shape_前体幹"))->fillColour(), QColor(0x00, 0x00, 0x80));

    // Unlike the insured name, the patient's name on the illness page follows the main window at
    // each preparation, so it shows the name typed last.
    PrepareSickForm(env.window());
    EXPECT_EQ(sick->control<QLineEdit>(QStringLiteral("患者名"))->text(), QStringLiteral("岬野 次子"));
}

} // namespace
} // namespace kb::sheet
