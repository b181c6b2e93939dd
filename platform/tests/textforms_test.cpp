// The widths and byte count of a text in the forms' code page.
#include "platform/textforms.h"

#include <gtest/gtest.h>

namespace kb {
namespace {

TEST(AnsiByteLength, CountsCp932Bytes)
{
    EXPECT_EQ(AnsiByteLength(QStringLiteral("自宅：1,5日")), 11);
    EXPECT_EQ(AnsiByteLength(QString()), 0);
    EXPECT_EQ(AnsiByteLength(QStringLiteral("ｱｲｳ")), 3);        // half-width katakana
    EXPECT_EQ(AnsiByteLength(QStringLiteral("ＡＢ①")), 6);      // full-width and a CP932 extension
    EXPECT_EQ(AnsiByteLength(QStringLiteral("a😀b")), 3);        // not in CP932: one "?"
    // The JIS forms that Unix input methods type (wave dash, minus, ...) are
    // full-width characters of CP932 all the same.
    EXPECT_EQ(AnsiByteLength(QStringLiteral("1〜2−3—‖¢£¬")), 17);
}

TEST(ToFullWidth, WidensHalfWidthText)
{
    const struct { const char *in, *out; } cases[] = {
        {"ABC (1-2)", "ＡＢＣ　（１－２）"},
        {"ﾐｻｷﾉｼ ｺｸﾐﾝｹﾝｺｳﾎｹﾝ", "ミサキノシ　コクミンケンコウホケン"},
        {"ｶﾞｷﾞﾊﾟﾎﾟｳﾞｱﾞﾞ", "ガギパポヴア゛゛"},
        {"ﾞ", "゛"},
        {"岬野市　国保", "岬野市　国保"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(toFullWidth(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(ToHalfWidth, NarrowsWhatHasAHalfWidthForm)
{
    const struct { const char *in, *out; } cases[] = {
        {"ＡＢＣ　（１－２）", "ABC (1-2)"},
        {"ガギパポヴ・ー", "ｶﾞｷﾞﾊﾟﾎﾟｳﾞ･ｰ"},
        {"岬野ヶ", "岬野ヶ"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(toHalfWidth(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

} // namespace
} // namespace kb
