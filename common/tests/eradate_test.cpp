/*
 * Checks the Japanese era calendar from both sides: dates written out by era format codes, and
 * typed texts read back into dates. Two parameterized tests run the tables of cases, where a row
 * either gives the expected result or marks that the input must be refused. Plain tests then cover
 * the yes/no check IsEraDate, the small steps that swap 元年 and year 1, and the table of era
 * ranges. Many cases sit on the last day of one era and the first of the next, since an error of
 * one day shows there first.
 */
#include "common/eradate.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>

namespace {

using kb::FormatEra;
using kb::IsEraDate;
using kb::ParseEraDate;

// One row of the formatting tables, filled by position, so the order of the fields matters to the
// rows below.
struct FormatCase
{
    // A date, a date with a time, a day serial or a text: FormatEra takes them all through the
    // same parameter.
    QVariant value;
    const char *format;
    // Writes year 1 as 元 where 年 follows the year code: 2019-05-01 in "ggge年" gives 令和元年. Without
    // the 年, as in "eemmdd", the digits stay 01.
    bool useFirstYear;
    const char *expected; // nullptr: the error value
};

// GoogleTest finds this by its name and the argument's type, so it must stay in the namespace of
// FormatCase. It makes a failing row readable by its value and format.
void PrintTo(const FormatCase &c, std::ostream *os)
{
    *os << c.value.toString().toStdString() << " / " << c.format << (c.useFirstYear ? " (元年)" : "");
}

class FormatEraTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatEraTest, Formats)
{
    // The literals are UTF-8 and are decoded here. The ASSERT has to come before the dereference,
    // as an empty optional holds no text to compare.
    const FormatCase &c = GetParam();
    const auto got = FormatEra(c.value, QString::fromUtf8(c.format), c.useFirstYear);
    if (!c.expected) {
        EXPECT_FALSE(got.has_value()) << got.value_or(QString()).toStdString();
    } else {
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, QString::fromUtf8(c.expected));
    }
}

// Takes the year literally, with no century added: d(99, 12, 31) is a day in the year 99, which
// the Values rows use as a date too early to format.
QVariant d(int y, int m, int day)
{
    return QVariant(QDate(y, m, day));
}

// The era year counts from the era's first year as 1, so 2024 is 令和 6 (2024 - 2018). 1989 splits
// within January: the 7th is still 昭和64, the 8th is 平成01. The width follows the code, e giving 6
// and ee giving 06, while a single r gives the year alone and rr puts the era name before it.
// Letter case does not matter: Rr formats as rr does, GG as gg would.
INSTANTIATE_TEST_SUITE_P(Codes, FormatEraTest, ::testing::Values(
    FormatCase{d(2019, 4, 30), "ggg e年 m月分", false, "平成 31年 4月分"},
    FormatCase{d(2019, 5, 1), "ggg e年 m月分", false, "令和 1年 5月分"},
    FormatCase{d(2019, 5, 1), "ggg e年 m月分", true, "令和 元年 5月分"},
    FormatCase{d(2019, 5, 1), "ggge年m月d日", true, "令和元年5月1日"},
    FormatCase{d(2019, 5, 1), "eemmdd", true, "010501"},
    FormatCase{d(2019, 5, 1), "eemmdd", false, "010501"},
    FormatCase{d(2019, 5, 1), "ggg ee年", true, "令和 元年"},
    FormatCase{d(2019, 5, 1), "ggg ee年", false, "令和 01年"},
    FormatCase{d(1989, 1, 7), "gggee", false, "昭和64"},
    FormatCase{d(1989, 1, 8), "gggee", false, "平成01"},
    FormatCase{d(1989, 1, 7), "rr", false, "昭和64"},
    FormatCase{d(1989, 6, 1), "ggg e年 m月分", false, "平成 1年 6月分"},
    FormatCase{d(1989, 6, 1), "ggg e年 m月分", true, "平成 元年 6月分"},
    FormatCase{d(1990, 6, 1), "ggg e年 m月分", true, "平成 2年 6月分"},
    FormatCase{d(2020, 2, 1), "r", false, "02"},
    FormatCase{d(2020, 2, 1), "rr", false, "令和02"},
    FormatCase{d(2020, 2, 1), "Rr", false, "令和02"},
    FormatCase{d(2020, 2, 1), "R", false, "02"},
    FormatCase{d(2020, 2, 1), "g", false, "R"},
    FormatCase{d(2020, 2, 1), "GG", false, "令"},
    FormatCase{d(1926, 12, 25), "ggg", false, "昭和"},
    FormatCase{d(1926, 12, 24), "ggg e", false, "大正 15"},
    FormatCase{d(1912, 7, 29), "g e", false, "M 45"},
    FormatCase{d(1868, 10, 23), "ggge年", true, "明治元年"},
    FormatCase{d(2024, 3, 5), "（ggg e年 m月分）", false, "（令和 6年 3月分）"},
    FormatCase{d(2024, 3, 5), "(ggg e年 m月分)", false, "(令和 6年 3月分)"},
    FormatCase{d(2024, 3, 5), "ggge年m月", false, "令和6年3月"},
    FormatCase{d(2024, 3, 5), "eemm", false, "0603"},
    FormatCase{d(2024, 3, 5), "yyyy/mm/dd", false, "2024/03/05"},
    FormatCase{d(2024, 3, 5), "yyyy/mm", false, "2024/03"},
    FormatCase{d(2024, 3, 5), "yy", false, "24"},
    FormatCase{d(2024, 3, 5), "d", false, "5"},
    FormatCase{d(2024, 3, 5), "e", false, "6"}));

// Numbers are day serials counted from 1899-12-30, so 43586 is 2019-05-01; the fraction .75 is a
// time of day and is dropped. A text is read leniently first: 平成31/05/01 lies one day past the end
// of 平成 and comes out as 令和1年. 2958466 is the day after 9999-12-31 and is refused.
INSTANTIATE_TEST_SUITE_P(Values, FormatEraTest, ::testing::Values(
    FormatCase{QVariant(43586), "ggge年m月d日", false, "令和1年5月1日"},
    FormatCase{QVariant(43586.75), "yyyy/mm/dd", false, "2019/05/01"},
    FormatCase{QVariant(QStringLiteral("平成31/04/30")), "yyyy/mm/dd", false, "2019/04/30"},
    FormatCase{QVariant(QStringLiteral("平成31/05/01")), "ggge年", false, "令和1年"},
    FormatCase{QVariant(QDateTime(QDate(2019, 5, 1), QTime(10, 0))), "ggge年", true, "令和元年"},
    FormatCase{QVariant(QStringLiteral("ABC")), "ggg", false, nullptr},
    FormatCase{QVariant(2958466), "ggg", false, nullptr},
    FormatCase{QVariant(QString()), "ggg", false, nullptr},
    // Date values outside 0100-01-01..9999-12-31 are no dates either.
    FormatCase{d(99, 12, 31), "yyyy", false, nullptr},
    FormatCase{d(10000, 1, 1), "ggg", false, nullptr},
    FormatCase{QVariant(), "ggg", false, nullptr}));

struct ParseCase
{
    const char *text;
    // When true, a date outside the range of the era it names is refused; when false, it is read
    // by counting the era's years on.
    bool strict;
    QDate expected; // null: the error value
};

void PrintTo(const ParseCase &c, std::ostream *os)
{
    *os << c.text << (c.strict ? " strict" : "");
}

class ParseEraDateTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseEraDateTest, Reads)
{
    const ParseCase &c = GetParam();
    const auto got = ParseEraDate(QString::fromUtf8(c.text), c.strict);
    // A null date doubles as the mark for a refusal, so a row cannot expect ParseEraDate to return
    // a null date.
    if (c.expected.isNull()) {
        EXPECT_FALSE(got.has_value()) << got.value_or(QDate()).toString(Qt::ISODate).toStdString();
    } else {
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, c.expected);
    }
}

const QDate R1{2019, 5, 1};
// Default-constructed, hence null, which the Reads test takes as "must be refused".
const QDate Err;

// An era may be named in full, by its first character or by its Latin letter in either case. Rows
// that differ only in strict show its effect: S64/1/8 is one day past 昭和, refused when strict and
// otherwise 1925 + 64 = 1989-01-08. A trailing time is dropped, but other trailing text, year 0, a
// three-digit era year or a day the month lacks is refused even when not strict.
INSTANTIATE_TEST_SUITE_P(Forms, ParseEraDateTest, ::testing::Values(
    ParseCase{"平成31/04/30", true, QDate(2019, 4, 30)},
    ParseCase{"平成31/05/01", true, Err},
    ParseCase{"平成31/05/01", false, R1},
    ParseCase{"令和元年5月1日", true, R1},
    ParseCase{"令元年5月1日", true, R1},
    ParseCase{"R元年5月1日", true, R1},
    ParseCase{"r元年5月1日", true, R1},
    ParseCase{"R1/5/1", true, R1},
    ParseCase{"r1.5.1", true, R1},
    ParseCase{"令1-5-1", true, R1},
    ParseCase{"令和01/05/01", true, R1},
    ParseCase{"R01年05月01日", true, R1},
    ParseCase{"H0/1/1", false, Err},
    ParseCase{"H00/1/1", false, Err},
    ParseCase{"H01/1/8", true, QDate(1989, 1, 8)},
    ParseCase{"S64/1/7", true, QDate(1989, 1, 7)},
    ParseCase{"S64/1/8", true, Err},
    ParseCase{"S64/1/8", false, QDate(1989, 1, 8)},
    ParseCase{"M1/10/23", true, QDate(1868, 10, 23)},
    ParseCase{"M1/10/22", true, Err},
    ParseCase{"明治45/7/29", true, QDate(1912, 7, 29)},
    ParseCase{"T1/7/30", true, QDate(1912, 7, 30)},
    ParseCase{"大正15/12/24", true, QDate(1926, 12, 24)},
    ParseCase{"平成1/01/08", true, QDate(1989, 1, 8)},
    ParseCase{"平成 1/1/8", false, Err},
    ParseCase{"H1/2/30", false, Err},
    ParseCase{"H100/1/1", false, Err},
    ParseCase{"R3/2/28 10:30", true, QDate(2021, 2, 28)},
    ParseCase{"R3/2/28abc", false, Err},
    ParseCase{"X3/2/28", false, Err},
    ParseCase{"ſ64/1/7", false, Err}, // upper-cases to S, but only ASCII letters name eras
    ParseCase{"R1年12月31日 10:00", true, QDate(2019, 12, 31)},
    ParseCase{"令和1年1月1月1日", false, Err},
    // The reader's own stand-in for 令和 is no era letter when typed.
    ParseCase{"\uE005" "1/5/1", false, Err},
    ParseCase{"平成31/4/30\uE004", false, Err}));

// A two-digit year falls in the 2000s, so 99 is 2099 and not 1999; three digits stand as typed and
// a single digit is refused. A bare number is a day serial, with or without a thousands comma. 元年
// needs an era before it.
INSTANTIATE_TEST_SUITE_P(Western, ParseEraDateTest, ::testing::Values(
    ParseCase{"2019/5/1", true, R1},
    ParseCase{"2019-5-1", true, R1},
    ParseCase{"2019.5.1", true, R1},
    ParseCase{"2019年5月1日", true, R1},
    ParseCase{"2019/05/01 23:59:59", true, R1},
    ParseCase{"19/5/1", true, R1},
    ParseCase{"99/1/1", true, QDate(2099, 1, 1)},
    ParseCase{"999/1/1", true, QDate(999, 1, 1)},
    ParseCase{"2023/2/29", false, Err},
    ParseCase{"2019/13/1", false, Err},
    ParseCase{"9/5/1", false, Err},
    ParseCase{"43586", false, R1},
    ParseCase{"43,586", false, R1},
    ParseCase{"-657434", false, QDate(100, 1, 1)},
    ParseCase{"2958466", false, Err},
    ParseCase{"", false, Err},
    ParseCase{"元年5月1日", false, Err},
    ParseCase{"ABC", false, Err},
    ParseCase{"2019年1月1月1日", false, Err}));

// Long texts are refused in time linear in their length (bench/ measures it);
// this one took seconds when every star tried every split.
TEST(ParseEraDate, RefusesALongRepetitiveText)
{
    // About 200,000 characters that begin like a date and then repeat 月1, so the text offers a
    // great many places to split before it can be refused.
    const QString text = QStringLiteral("2019年1") + QStringLiteral("月1").repeated(100000);
    EXPECT_FALSE(ParseEraDate(text, false).has_value());
    EXPECT_FALSE(IsEraDate(QVariant(text)));
}

TEST(IsEraDate, NumbersAndTexts)
{
    // Both ends of the range are included: -657434 is 0100-01-01 and 2958465 is 9999-12-31. The
    // next serial on either side is refused, and a number given as text keeps the same upper
    // limit.
    EXPECT_TRUE(IsEraDate(QVariant(-657434)));
    EXPECT_TRUE(IsEraDate(QVariant(2958465)));
    EXPECT_FALSE(IsEraDate(QVariant(-657435)));
    EXPECT_FALSE(IsEraDate(QVariant(2958466)));
    EXPECT_TRUE(IsEraDate(QVariant(QStringLiteral("2958465"))));
    EXPECT_FALSE(IsEraDate(QVariant(QStringLiteral("2958466"))));
    EXPECT_FALSE(IsEraDate(QVariant(QString())));
    EXPECT_FALSE(IsEraDate(QVariant()));
    EXPECT_TRUE(IsEraDate(QVariant(QDate(2019, 5, 1))));
    EXPECT_TRUE(IsEraDate(QVariant(QDate(100, 1, 1))));
    EXPECT_FALSE(IsEraDate(QVariant(QDate(10000, 1, 1))));
    EXPECT_TRUE(IsEraDate(QVariant(QStringLiteral("平成1/01/08"))));
    // Not strict: a date past its era's end still reads.
    EXPECT_TRUE(IsEraDate(QVariant(QStringLiteral("平成31/05/01"))));
    // 令和3 is 2021, when February had 28 days. Leniency covers only the era's range, not days that
    // do not exist.
    EXPECT_FALSE(IsEraDate(QVariant(QStringLiteral("令和3/02/30"))));
}

TEST(FirstYear, HelperSteps)
{
    // The padding zero goes with the digit, while a space before the year stays, as the next case
    // shows.
    EXPECT_EQ(kb::NumberToFirstYear(QStringLiteral("令和01年5月")), QStringLiteral("令和元年5月"));
    EXPECT_EQ(kb::NumberToFirstYear(QStringLiteral("令和 1年 5月分")), QStringLiteral("令和 元年 5月分"));
    // The format decides the digits put back: ee gives 01, a single e gives 1.
    EXPECT_EQ(kb::FirstYearToNumber(QStringLiteral("令和元年"), QStringLiteral("gggee年")), QStringLiteral("令和01年"));
    EXPECT_EQ(kb::FirstYearToNumber(QStringLiteral("令和元年"), QStringLiteral("ggge年")), QStringLiteral("令和1年"));
    // Outside the first-year range (2019-01-01 is still 平成31) nothing changes.
    EXPECT_EQ(kb::FixFirstYear(true, QDate(2019, 1, 1), QStringLiteral("平成31年"), QStringLiteral("ggge年")),
              QStringLiteral("平成31年"));
    // Two changes in one step: the small h becomes the era letter H, and 元 becomes 1.
    EXPECT_EQ(kb::NormalizeFirstYear(QStringLiteral("h元年1月8日"), QStringLiteral("平成"), QStringLiteral("平"),
                                     QStringLiteral("H")),
              QStringLiteral("H1年1月8日"));
    int era = 0;
    // 平成31 is 1988 + 31 = 2019, and the dots of the rest become slashes. The era number comes back
    // through the last argument, counted from 1, so 平成 is 4 here but index 3 in eraTable().
    EXPECT_EQ(kb::EraYearToWestern(QChar(u'平'), 31, QStringLiteral(".4.30"), era), QStringLiteral("2019/4/30"));
    EXPECT_EQ(era, 4);
    EXPECT_FALSE(kb::EraYearToWestern(QChar(u'X'), 1, QString(), era).has_value());
}

TEST(EraTable, AgreesWithSerials)
{
    // The era ranges as day serials, as the era master documents them.
    const qint64 serials[5][2] = {{-11390, 4594}, {4595, 9855}, {9856, 32515}, {32516, 43585}, {43586, 2958465}};
    // Each range starts on the serial after the one before it ends, so no day from the first era
    // on is left without an era or given two. The last range ends at 2958465, the largest serial
    // IsEraDate accepts.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(kb::daySerial(kb::eraTable()[i].first), serials[i][0]);
        EXPECT_EQ(kb::daySerial(kb::eraTable()[i].last), serials[i][1]);
    }
    // The day before the first era begins: eraOf answers with a null pointer, which a caller has
    // to check before using it.
    EXPECT_EQ(kb::eraOf(QDate(1868, 10, 22)), nullptr);
}

} // namespace
