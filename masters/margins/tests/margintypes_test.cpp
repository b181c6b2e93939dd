// The table of printed forms and the rules of the margin boxes.
#include "masters/margins/margintypes.h"
#include "platform/profileini.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

using namespace kb;
using namespace kb::margins;

namespace {

// The reference points into the list that LoadReportTypes() hands out, so it holds only as long as
// that list does.
const ReportType &type(const char *name)
{
    for (const ReportType &t : LoadReportTypes()) {
        if (t.name == QString::fromUtf8(name))
            return t;
    }
    // An unknown name throws, which googletest reports as a failure of the running test, so a
    // misspelt form never goes on with another form's limits.
    throw std::runtime_error(name);
}

// The names are the sections the set-up tool writes, to the byte.
TEST(ReportTypes, SixteenFormsNamedAsTheSectionsOfTheMarginIni)
{
    // The order counts as well as the names: the window fills its list in this order and starts on
    // index 0, so the first entry is the form it opens with.
    const QStringList expected = {
        QStringLiteral("施術録(表面)"), QStringLiteral("施術録(裏面)"), QStringLiteral("レセプト"), QStringLiteral("まる福"),
        QStringLiteral("往療内訳表"), QStringLiteral("状態記入書"), QStringLiteral("一部負担金明細書"), QStringLiteral("領収書"),
        QStringLiteral("施術報告書"), QStringLiteral("総括表"), QStringLiteral("後高・申請集計表"), QStringLiteral("国保・申請集計表"),
        QStringLiteral("国保連合・総集計表"), QStringLiteral("総括票（Ⅰ）"), QStringLiteral("総括票（Ⅱ）"), QStringLiteral("同意書")};
    QStringList names;
    for (const ReportType &t : LoadReportTypes())
        names << t.name;
    EXPECT_EQ(names, expected);

    test::TestInstall install;
    ASSERT_TRUE(install.isValid()) << qPrintable(install.error());
    for (const QString &name : names) {
        QString value;
        // The expected 4 is the length of "0.00". The fallback "NG" is a text no margin has, so a
        // section missing from the installed file fails here instead of passing as zero.
        EXPECT_EQ(ini::getProfileString(name, QStringLiteral("TOPMARGIN"), QStringLiteral("NG"), value, 5,
                                        install.marginIniPath()), 4)
            << qPrintable(name);
        EXPECT_EQ(value, QStringLiteral("0.00")) << qPrintable(name);
    }
}

TEST(ReportTypes, HintsShowTheLimitAndTheRecommendedMargin)
{
    // Each row gives the whole hint of the top box, then of the left one: the limit first, the
    // recommended margin in brackets. The limit and the recommended value can differ, as in レセプト
    // on the left with 1.00 and 0.50, and a limit of zero is still written out as 0.00.
    const struct { const char *name, *top, *left; } cases[] = {
        {"施術録(表面)", "※2.00cm以内 (基準値 1.00cm)", "※2.00cm以内 (基準値 1.00cm)"},
        {"施術録(裏面)", "※1.00cm以内 (基準値 1.00cm)", "※2.00cm以内 (基準値 1.00cm)"},
        {"レセプト", "※1.00cm以内 (基準値 1.00cm)", "※1.00cm以内 (基準値 0.50cm)"},
        {"まる福", "※0.50cm以内 (基準値 0.50cm)", "※1.00cm以内 (基準値 1.00cm)"},
        {"領収書", "※1.00cm以内 (基準値 0.00cm)", "※4.00cm以内 (基準値 2.00cm)"},
        {"後高・申請集計表", "※0.00cm以内 (基準値 0.00cm)", "※1.00cm以内 (基準値 1.00cm)"},
        {"国保・申請集計表", "※1.00cm以内 (基準値 0.50cm)", "※2.00cm以内 (基準値 1.00cm)"},
        {"同意書", "※4.00cm以内 (基準値 3.00cm)", "※3.60cm以内 (基準値 2.60cm)"},
    };
    for (const auto &c : cases) {
        const ReportType &t = type(c.name);
        EXPECT_EQ(marginHint(t.topLimit, t.defaultTop), QString::fromUtf8(c.top)) << c.name;
        EXPECT_EQ(marginHint(t.leftLimit, t.defaultLeft), QString::fromUtf8(c.left)) << c.name;
    }
    // Every recommended margin lies within its limits.
    for (const ReportType &t : LoadReportTypes())
        EXPECT_FALSE(checkMargins(t, t.defaultTop, t.defaultLeft).has_value()) << qPrintable(t.name);
}

TEST(MarginBoxes, ValueAndTwoDecimalForm)
{
    // The number and the shown text are checked apart because rounding touches only the text.
    // "1.2.3" is read up to its second point, giving 1.2; 0.125 is exact in binary, so its tie
    // really rounds up to 0.13; 99.999 stays 99.999 as a value but shows as "100.00".
    const struct { const char *typed; double value; const char *shown; } cases[] = {
        {"1", 1.0, "1.00"},        {"0.5", 0.5, "0.50"},      {".5", 0.5, "0.50"},
        {"", 0.0, "0.00"},         {".", 0.0, "0.00"},        {"1.2.3", 1.2, "1.20"},
        {"2.5", 2.5, "2.50"},      {"0.125", 0.125, "0.13"},  {"3.994", 3.994, "3.99"},
        // 100 or more keeps its whole form, so that the save refuses it.
        {"100", 100.0, "100.00"},  {"104", 104.0, "104.00"},  {"123", 123.0, "123.00"},
        {"99.999", 99.999, "100.00"},
    };
    for (const auto &c : cases) {
        EXPECT_DOUBLE_EQ(marginValue(QString::fromUtf8(c.typed)), c.value) << c.typed;
        EXPECT_EQ(formatMargin(QString::fromUtf8(c.typed)), QString::fromUtf8(c.shown)) << c.typed;
    }
}

TEST(MarginBoxes, SaveChecksInOrder)
{
    const QString range = QStringLiteral("0～99.99の間の数値を入力してください。");
    // A null text means the margins are accepted, and the focus column is then not looked at.
    // "range" stands for the range message with the value added; other texts are compared whole.
    // "100.00" on a form limited to 1.00 gets the range message, so the range is checked before
    // the limit. "1.234" gets it too although it is under 4.00, so the written form counts as well
    // as the number.
    const struct { const char *form, *top, *left; const char *text; MarginBox focus; } cases[] = {
        {"施術録(表面)", "2.00", "2.00", nullptr, MarginBox::Top}, // the limit itself is accepted
        {"施術録(表面)", "2.01", "0", "上余白が制限値を超えています。\r\n(上余白は、2.00 cm以内で指定して下さい)", MarginBox::Top},
        {"施術録(裏面)", "1", "2.01", "左余白が制限値を超えています。\r\n(左余白は、2.00 cm以内で指定して下さい)", MarginBox::Left},
        {"後高・申請集計表", "0", "1", nullptr, MarginBox::Top},
        {"後高・申請集計表", "0.01", "0", "上余白が制限値を超えています。\r\n(上余白は、0.00 cm以内で指定して下さい)", MarginBox::Top},
        {"領収書", "1.00", "4.00", nullptr, MarginBox::Top},
        // Values that left their box as 100.00 or 104.00 meet the range check.
        {"領収書", "100.00", "0", "range", MarginBox::Top},
        {"領収書", "0", "104.00", "range", MarginBox::Left},
        // A margin its box does not take, as stored.
        {"領収書", "-3", "0", "range", MarginBox::Top},
        {"領収書", "0", "1.234", "range", MarginBox::Left},
        {"同意書", "4.00", "3.61", "左余白が制限値を超えています。\r\n(左余白は、3.60 cm以内で指定して下さい)", MarginBox::Left},
    };
    for (const auto &c : cases) {
        const auto refusal = checkMargins(type(c.form), QString::fromUtf8(c.top), QString::fromUtf8(c.left));
        if (!c.text) {
            EXPECT_FALSE(refusal.has_value()) << c.form << " " << c.top << " " << c.left;
            continue;
        }
        // This has to stop the test: the lines below read through the optional, which is undefined
        // when it is empty.
        ASSERT_TRUE(refusal.has_value()) << c.form << " " << c.top << " " << c.left;
        // The message quotes the text as it was passed in, not a reformatted number, and takes it
        // from the box that is to get the focus.
        const QString value = QString::fromUtf8(c.focus == MarginBox::Top ? c.top : c.left);
        EXPECT_EQ(refusal->text, QByteArray(c.text) == "range"
                                     ? range + QStringLiteral("\r\n（「") + value + QStringLiteral("」はこの欄に入力できる範囲外の値です）")
                                     : QString::fromUtf8(c.text));
        EXPECT_EQ(refusal->focus, c.focus);
    }
}

} // namespace
