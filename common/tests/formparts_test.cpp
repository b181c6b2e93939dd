#include "common/formparts.h"
#include "common/programstart.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QLocale>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QFont>
#include <QProcess>

#include <clocale>
#include <cstdlib>
#include <langinfo.h>

namespace kb {
namespace {

// The test program's QApplication, made once, as a program makes its own.
void startApplication()
{
    static int argc = 1;
    static char name[] = "formparts_test";
    static char *argv[] = {name, nullptr};
    if (!qApp)
        makeWindowApplication(argc, argv).release();
}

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

// A program's start gives Qt's texts in Japanese and one Japanese UI face.
TEST(FormParts, AProgramStartsWithJapaneseQtTextsAndOneJapaneseFace)
{
    startApplication();
    EXPECT_EQ(QApplication::font().families().value(0), QStringLiteral("IPAPGothic"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("キャンセル"));
    // The print dialog's texts that Qt's catalogue leaves in English.
    EXPECT_EQ(QCoreApplication::translate("QPrintSettingsOutput", "Pages"), QStringLiteral("ページ指定"));
    EXPECT_EQ(QCoreApplication::translate("QPrintPropertiesWidget", "Advanced"), QStringLiteral("詳細設定"));
    EXPECT_EQ(QCoreApplication::translate("QPrintSettingsOutput", "Copies:"), QStringLiteral("印刷部数:"));
    prepareJapaneseUi(); // a second call adds nothing
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("キャンセル"));
}

// Whatever the machine's locale, dates and numbers are Japanese, and so is
// the list of Qt's file dialog (PDF保存): the kind of a folder and the dates.
TEST(FormParts, DatesNumbersAndTheFileListAreJapanese)
{
    startApplication();
    EXPECT_EQ(QLocale().name(), QStringLiteral("ja_JP"));
    EXPECT_EQ(QLocale::system().name(), QStringLiteral("ja_JP"));
    EXPECT_EQ(QLocale().toString(QDate(2024, 5, 3), QLocale::LongFormat), QStringLiteral("2024年5月3日金曜日"));
    EXPECT_EQ(QLocale().toString(1234567.5, 'f', 1), QStringLiteral("1,234,567.5"));

    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("控え")));
    QFile pdf(dir.filePath(QStringLiteral("請求書.pdf")));
    ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
    pdf.write("%PDF-1.4\n");
    pdf.flush();
    ASSERT_TRUE(pdf.setFileTime(QDateTime(QDate(2024, 5, 3), QTime(9, 5)), QFileDevice::FileModificationTime));
    pdf.close();
    QFileSystemModel list;
    QSignalSpy loaded(&list, &QFileSystemModel::directoryLoaded);
    list.setRootPath(dir.path());
    ASSERT_TRUE(loaded.wait(5000));
    const auto cell = [&](const QString &file, int column) {
        const QModelIndex at = list.index(dir.filePath(file));
        return list.index(at.row(), column, at.parent()).data().toString();
    };
    EXPECT_EQ(cell(QStringLiteral("控え"), 2), QStringLiteral("フォルダ"));
    EXPECT_EQ(cell(QStringLiteral("請求書.pdf"), 3), QStringLiteral("2024/05/03 9:05"));
}

// On a machine whose only UTF-8 locale is C.UTF-8 (no ja_JP), a program's C
// library stays UTF-8, the programs it starts get the machine's environment
// (no LC_ALL of its own), and Qt's texts, dates and file list are Japanese all
// the same. Run in a program of its own started with that environment.
TEST(FormParts, TheMachinesLocaleIsLeftAlone)
{
    if (!qEnvironmentVariableIsSet("KB_MACHINE_LOCALE_CHILD")) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"LC_ALL", "LC_CTYPE", "LC_MESSAGES", "LC_TIME", "LC_NUMERIC", "LANGUAGE",
                                 "GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        env.insert(QStringLiteral("KB_MACHINE_LOCALE_CHILD"), QStringLiteral("1"));
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=FormParts.TheMachinesLocaleIsLeftAlone:"
                                    "FormParts.DatesNumbersAndTheFileListAreJapanese:"
                                    "FormParts.AProgramStartsWithJapaneseQtTextsAndOneJapaneseFace")});
        ASSERT_TRUE(child.waitForFinished(60000));
        const QString out = QString::fromUtf8(child.readAll());
        EXPECT_EQ(child.exitCode(), 0) << qPrintable(out);
        EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 3 tests."))) << qPrintable(out);
        return;
    }
    startApplication();
    EXPECT_STREQ(nl_langinfo(CODESET), "UTF-8");
    EXPECT_EQ(std::mbstowcs(nullptr, "日本語", 0), size_t(3));
    EXPECT_FALSE(qEnvironmentVariableIsSet("LC_ALL"));
    EXPECT_EQ(qgetenv("LANG"), QByteArray("C.UTF-8"));
    QProcess shell;
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("printf '%s|%s' \"${LC_ALL-none}\" \"$LANG\"")});
    ASSERT_TRUE(shell.waitForFinished(10000));
    EXPECT_EQ(shell.readAllStandardOutput(), QByteArray("none|C.UTF-8"));
}

} // namespace
} // namespace kb
