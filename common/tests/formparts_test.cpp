#include "common/formparts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>

namespace kb {
namespace {

TEST(FormParts, TwipsAndBgrColours)
{
    EXPECT_EQ(twipsRect(150, 300, 15150, 8430), QRect(10, 20, 1010, 562));
    EXPECT_EQ(bgrColor(0xC0FFFF), QColor(0xFF, 0xFF, 0xC0));
    EXPECT_EQ(bgrColor(0x804000), QColor(0x00, 0x40, 0x80));
}

TEST(FormParts, FontNamesOfTheOriginalFormsMapToIpaFaces)
{
    const struct
    {
        const char *name;
        const char *family;
    } cases[] = {
        {"ＭＳ Ｐ明朝", "IPAPMincho"}, {"ＭＳ　Ｐ明朝", "IPAPMincho"}, {"ＭＳ 明朝", "IPAMincho"},
        {"ＭＳ Ｐゴシック", "IPAPGothic"}, {"ＭＳ ゴシック", "IPAGothic"}, {"gothic", "IPAPGothic"},
        {"", "IPAPMincho"}, {"IPAexGothic", "IPAexGothic"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ipaFontFamily(QString::fromUtf8(c.name)), QString::fromUtf8(c.family)) << c.name;
}

// Any program that starts a QApplication gets Qt's texts in Japanese and one
// Japanese UI face, without a call of its own.
TEST(FormParts, AProgramStartsWithJapaneseQtTextsAndOneJapaneseFace)
{
    static int argc = 1;
    static char name[] = "formparts_test";
    static char *argv[] = {name, nullptr};
    if (!qApp)
        new QApplication(argc, argv);
    EXPECT_EQ(QApplication::font().families().value(0), QStringLiteral("IPAPGothic"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("キャンセル"));
    // The print dialog's texts that Qt's catalogue leaves in English.
    EXPECT_EQ(QCoreApplication::translate("QPrintSettingsOutput", "Pages"), QStringLiteral("ページ指定"));
    EXPECT_EQ(QCoreApplication::translate("QPrintPropertiesWidget", "Advanced"), QStringLiteral("詳細設定"));
    EXPECT_EQ(QCoreApplication::translate("QPrintSettingsOutput", "Copies:"), QStringLiteral("印刷部数:"));
    prepareJapaneseUi(); // a second call adds nothing
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("キャンセル"));
}

} // namespace
} // namespace kb
