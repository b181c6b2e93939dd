/*
 * Checks the launcher's text and lookup helpers with fixed inputs: captions and labels, leading
 * numbers, the latest month folder, joined illness names, the practitioner's preselection and the
 * program caption list. The tests share no state; only the folder test touches the disk, in
 * temporary folders.
 */
#include "common/expirylists.h"
#include "launcher/launcherlogic.h"
#include "launcher/practitionerswitch.h"
#include "common/programs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kb;
using namespace kb::launcher;

TEST(LauncherLogic, VersionLabel)
{
    // At most the last six digits are shown: 20250501 gives 250501, while 12345 stays whole. Text
    // without a number gives 0, and 2025.5 is rounded to 2026.
    const struct
    {
        const char *raw;
        const char *label;
    } cases[] = {
        {"20250501", "岬野版 Ver.250501"},
        {"NG", "Error"},
        {"12345", "岬野版 Ver.12345"},
        {"NGX", "岬野版 Ver.0"}, // only exactly "NG" counts as missing here
        {"2025.5", "岬野版 Ver.2026"},
        {"123456789", "岬野版 Ver.456789"},
    };
    // The raw text is added to a failure's output, since all cases share this one line.
    for (const auto &c : cases)
        EXPECT_EQ(versionLabelText(QString::fromUtf8(c.raw)), QString::fromUtf8(c.label)) << c.raw;
}

TEST(LauncherLogic, HeadingAndRolloverCaptions)
{
    EXPECT_EQ(headingText(QDate(2025, 3, 1)), QStringLiteral("ケルボラ [令和7年 3月分]"));
    // December must wrap to month 1, not 13. The second argument also changes the spacing: with
    // true a blank precedes the bracket.
    EXPECT_EQ(rolloverCaption(QDate(2024, 12, 1), false), QStringLiteral("期末繰越（12月⇒1月）"));
    EXPECT_EQ(rolloverCaption(QDate(2025, 3, 1), true), QStringLiteral("期末繰越 （3月⇒4月）"));
}

TEST(LauncherLogic, LeadingNumber)
{
    EXPECT_EQ(leadingNumber(QStringLiteral("202503")), 202503);
    EXPECT_EQ(leadingNumber(QStringLiteral("12")), 12);
    // Reading stops at the first character that is no digit; without leading digits, or with empty
    // text, the result is 0.
    EXPECT_EQ(leadingNumber(QStringLiteral("202503old")), 202503);
    EXPECT_EQ(leadingNumber(QStringLiteral("backup")), 0);
    EXPECT_EQ(leadingNumber(QString()), 0);
}

TEST(LauncherLogic, MonthLabelsPadOneDigitMonths)
{
    // A full-width space stands in for the missing digit, so 3月 takes the room of 12月. The year is
    // padded with a zero here (07), but not in the delete label (令和1年).
    EXPECT_EQ(monthSwitchLabel(QDate(2025, 3, 1)), QStringLiteral("07年 　3月分"));
    EXPECT_EQ(monthSwitchLabel(QDate(2024, 12, 1)), QStringLiteral("06年 12月分"));
    // The two dates lie on either side of the era change in May 2019, so the same calendar year
    // gives 平成31 and 令和1.
    EXPECT_EQ(deleteMonthLabel(QDate(2019, 3, 1)), QStringLiteral("平成31年 　3月"));
    EXPECT_EQ(deleteMonthLabel(QDate(2019, 11, 1)), QStringLiteral("令和1年 11月"));
}

TEST(LauncherLogic, LatestMonthFolderIgnoresFilesAndNamesWithoutNumber)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir data(dir.path());
    for (const char *name : {"202412", "202501", "202502", "backup", ".hidden"})
        ASSERT_TRUE(data.mkdir(QString::fromUtf8(name)));
    // A plain file with the highest number: it would win over 202502 if files were counted.
    QFile file(data.filePath(QStringLiteral("209912")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(findLatestMonthFolder(dir.path()), QStringLiteral("202502"));

    QTemporaryDir empty;
    EXPECT_EQ(findLatestMonthFolder(empty.path()), QString());
    // A folder whose name has no leading number does not count as a month, so the result stays
    // empty.
    QDir(empty.path()).mkdir(QStringLiteral("backup"));
    EXPECT_EQ(findLatestMonthFolder(empty.path()), QString());
}

TEST(LauncherLogic, IllnessNames)
{
    EXPECT_EQ(joinIllnessNames(QStringLiteral("腰痛"), QString(), QStringLiteral("右")), QStringLiteral("腰痛、右"));
    // Empty parts bring no separator with them, wherever they stand.
    EXPECT_EQ(joinIllnessNames(QString(), QStringLiteral("膝痛"), QString()), QStringLiteral("膝痛"));
    // The middle part holds only a full-width and a normal space and is dropped as blank.
    EXPECT_EQ(joinIllnessNames(QStringLiteral("腰痛"), QStringLiteral("　 "), QStringLiteral(" 右")),
              QStringLiteral("腰痛、 右")); // appended untrimmed once it is not blank
}

TEST(LauncherLogic, PractitionerPreselection)
{
    const QList<Institution> list = {{1, QStringLiteral("岬野 太郎")},
                                     {2, QStringLiteral("岬野 花子")},
                                     {3, QStringLiteral("岬野 花子")},
                                     {4, QStringLiteral("あいうえおかきくけこさしすせそたちつてとな")}};
    // The result is a list index, not an ID: IDs 2 and 3 share the name, and the first of them
    // sits at index 1.
    EXPECT_EQ(preselectedInstitution(list, practitionerLabelText(QStringLiteral("岬野 花子"))), 1);
    EXPECT_EQ(preselectedInstitution(list, practitionerMissingText()), -1);
    // Only 20 characters of the label are compared: a longer name is never preselected.
    EXPECT_EQ(preselectedInstitution(list, practitionerLabelText(list[3].name)), -1);
}

TEST(LauncherLogic, CaptionListOrderAndLauncherNotInIt)
{
    const QStringList &captions = subProgramCaptions();
    // An assertion rather than an expectation: a shorter list ends the test before the indexes
    // below could run past its end.
    ASSERT_EQ(captions.size(), 20);
    EXPECT_EQ(captions[0], QStringLiteral("受療者票"));
    EXPECT_EQ(captions[2], QStringLiteral("出力（一括・単票）"));
    EXPECT_EQ(captions[5], QStringLiteral("書式切替"));
    EXPECT_EQ(captions[12], QStringLiteral("同意医師"));
    EXPECT_EQ(captions[17], QStringLiteral("印字位置"));
    EXPECT_EQ(captions[19], QStringLiteral("受療者データ複写"));
    EXPECT_FALSE(captions.contains(QStringLiteral("ケルボラ")));
    EXPECT_FALSE(captions.contains(QStringLiteral("期末繰越")));
    // removeDuplicates() changes the list it works on and returns how many entries it removed,
    // hence the copy and the expected 0.
    QStringList unique = captions;
    EXPECT_EQ(unique.removeDuplicates(), 0);
}
