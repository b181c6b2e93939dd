/*
 * Checks how the program finds its install folder, derives its file paths from it, and reads and
 * writes its INI files. The tests work on real files in a temporary folder. The fixture points the
 * process-wide paths there, lets message boxes be recorded instead of shown, and counts fatal
 * exits instead of ending the program. A typical test writes an INI file, calls a reader or
 * writer, then compares the result, the recorded boxes, the exit count and what the file now
 * holds.
 */
#include "common/apppaths.h"

#include "platform/messageservice.h"
#include "platform/profileini.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

using kb::MessageService;

// Paths, recorded messages, the exit handler and the environment variable are process-wide, so
// set-up gives each test a fresh state and tear-down undoes what would outlive the fixture.
class AppPathsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Writing an INI key creates the file but not its folder. Without Exe, the tests that
        // expect a missing key to be created would end in the fatal exit instead.
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("Exe")));
        MessageService::reset();
        MessageService::setScripted(true);
        m_exits = 0;
        // The handler returns, so the code under test goes on after a "fatal" exit and the tests
        // can still check what it gives back.
        kb::setFatalExitHandler([this] { ++m_exits; });
        kb::setApplicationPaths(m_dir.path() + QLatin1Char('/'));
    }
    void TearDown() override
    {
        // The handler holds this fixture's `this`; left installed, it would count into a destroyed
        // object.
        kb::setFatalExitHandler({});
        // The variable would otherwise still be set for later tests in the same process.
        qunsetenv("KERBORA_APPLICATION_PATH");
        MessageService::reset();
    }

    // The bytes go out unchanged, so the CR LF pairs stay as the test wrote them, and the file is
    // closed on return, before the code under test reads it. A failed ASSERT here leaves only this
    // helper, not the calling test.
    void writeFile(const QString &path, const QByteArray &content)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }
    QString iniValue(const QString &file, const QString &section, const QString &key)
    {
        QString v;
        kb::ini::getProfileString(section, key, QStringLiteral("<none>"), v, 100, file);
        return v;
    }

    QTemporaryDir m_dir;
    int m_exits = 0;
};

TEST_F(AppPathsTest, StoredFolderRules)
{
    // A folder without a trailing separator is returned unchanged; the derived
    // paths get one.
    EXPECT_EQ(kb::applicationPathFromStored(QStringLiteral("C:\\ABC")), QStringLiteral("C:\\ABC"));
    // Paths are joined as text, without needing the folder to exist. "C:\ABC" ends in no
    // separator, so a "/" is put before "Exe", even after backslashes.
    kb::setApplicationPaths(QStringLiteral("C:\\ABC"));
    EXPECT_EQ(kb::appPaths().InstallFolder, QStringLiteral("C:\\ABC"));
    EXPECT_EQ(kb::appPaths().EnvIniPath, QStringLiteral("C:\\ABC/Exe/環境設定.INI"));
    EXPECT_EQ(kb::appPaths().WorkDbPath, QStringLiteral("C:\\ABC/Exe/Work.mdb"));
    EXPECT_EQ(kb::appPaths().DataFolder, QStringLiteral("C:\\ABC/Data/"));
    EXPECT_EQ(kb::appPaths().ReportsFolder, QStringLiteral("C:\\ABC/Reports/"));
    EXPECT_EQ(kb::appPaths().MarginIniPath, QStringLiteral("C:\\ABC/Exe/印字位置.INI"));
    EXPECT_EQ(kb::appPaths().VersionIniPath, QStringLiteral("C:\\ABC/Exe/バージョン.ini"));

    // Either separator already at the end is kept as it is.
    kb::setApplicationPaths(QStringLiteral("C:\\ABC\\"));
    // The closing backslash already counts as a separator, so no "/" is added before "Data"; the
    // "/" at the end belongs to the derived path itself.
    EXPECT_EQ(kb::appPaths().DataFolder, QStringLiteral("C:\\ABC\\Data/"));
    kb::setApplicationPaths(QStringLiteral("/opt/kerbora/"));
    EXPECT_EQ(kb::appPaths().EnvIniPath, QStringLiteral("/opt/kerbora/Exe/環境設定.INI"));

    // Cut at the first NUL.
    EXPECT_EQ(kb::applicationPathFromStored(QStringLiteral("/opt/kerbora/") + QChar(u'\0') + QChar(u'\0')),
              QStringLiteral("/opt/kerbora/"));
    // A NUL in first place leaves nothing; the text after it is not looked at.
    EXPECT_EQ(kb::applicationPathFromStored(QString(QChar(u'\0')) + QStringLiteral("/x")), QString());
    EXPECT_EQ(kb::applicationPathFromStored(std::nullopt), QString());
    EXPECT_EQ(kb::applicationPathFromStored(QString()), QString());

    // 1024 bytes with the terminating NUL fit; one more does not (counted in
    // CP932 bytes: a kana is 2).
    EXPECT_EQ(kb::applicationPathFromStored(QString(1023, QLatin1Char('a'))).size(), 1023);
    // 1024 letters and the NUL make 1025 bytes. A value too long is dropped whole, not cut to the
    // part that fits.
    EXPECT_EQ(kb::applicationPathFromStored(QString(1024, QLatin1Char('a'))), QString());
    EXPECT_EQ(kb::applicationPathFromStored(QString(511, QChar(u'あ'))).size(), 511);
    // 511 kana take 1022 bytes, 1023 with the NUL, and fit; 512 take 1024, 1025 with the NUL, and
    // do not.
    EXPECT_EQ(kb::applicationPathFromStored(QString(512, QChar(u'あ'))), QString());
}

TEST_F(AppPathsTest, GetApplicationPathFromSetting)
{
    qputenv("KERBORA_APPLICATION_PATH", m_dir.path().toUtf8());
    EXPECT_EQ(kb::GetApplicationPath(), m_dir.path());
    EXPECT_EQ(kb::appPaths().MarginIniPath, m_dir.path() + QStringLiteral("/Exe/印字位置.INI"));
    EXPECT_TRUE(kb::requireApplicationPath());
    EXPECT_TRUE(MessageService::shown().isEmpty());

    // An empty setting gives no folder: one box, one fatal exit, and the paths of the earlier
    // successful read are replaced, not kept.
    qputenv("KERBORA_APPLICATION_PATH", QByteArray());
    EXPECT_FALSE(kb::requireApplicationPath());
    EXPECT_EQ(kb::appPaths().InstallFolder, QString());
    ASSERT_EQ(MessageService::shown().size(), 1);
    EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("セットアップパスが取得できません"));
    EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("セットアップ情報 不正"));
    EXPECT_EQ(MessageService::lastShown().icon, kb::MsgIcon::Critical);
    EXPECT_EQ(m_exits, 1);
}

// One row of the table: what is stored under TOPMARGIN, how it is read, and whether the read must
// report the key as missing.
struct MarginCase
{
    const char *stored; // nullptr: no key
    // 1 multiplies the stored number by 567 (1.50 gives 850.5); 0 returns it as it stands.
    int unitFlag;
    double expected;
    bool message;
};

TEST_F(AppPathsTest, ReadMarginIniValues)
{
    // An empty or non-numeric value reads as 0 without a message. Only an absent key or a value
    // beginning with "NG" is reported, so "NG12" is too, despite its digits.
    const MarginCase cases[] = {
        {"1.50", 1, 850.5, false},
        {"1.50", 0, 1.5, false},
        {"12.50", 0, 12.5, false}, // only four characters come back
        {"12.50", 1, 12.5 * 567, false},
        {"", 0, 0.0, false},
        {"2", 0, 2.0, false},
        {"abc", 0, 0.0, false},
        {"NG", 1, 0.0, true},
        {"NG12", 0, 0.0, true},
        {nullptr, 0, 0.0, true},
    };
    const QString file = kb::appPaths().MarginIniPath;
    for (const MarginCase &c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(missing)");
        MessageService::clearShown();
        // Built anew for each row, because a reported read changes the file: it stores "0" under
        // the key.
        QByteArray content("[保険請求端数処理]\r\nMONTH=1\r\n[領収書]\r\n");
        if (c.stored)
            content += QByteArray("TOPMARGIN=") + c.stored + "\r\n";
        writeFile(file, content);
        EXPECT_DOUBLE_EQ(kb::ReadMarginIni(QStringLiteral("領収書"), QStringLiteral("TOPMARGIN"), c.unitFlag),
                         c.expected);
        if (c.message) {
            ASSERT_EQ(MessageService::shown().size(), 1);
            EXPECT_EQ(MessageService::lastShown().text,
                      QStringLiteral("INIファイル初期化に失敗しました。\r\n(領収書-TOPMARGIN)"));
            EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("初期化失敗"));
            EXPECT_EQ(MessageService::lastShown().icon, kb::MsgIcon::Critical);
            EXPECT_EQ(iniValue(file, QStringLiteral("領収書"), QStringLiteral("TOPMARGIN")), QStringLiteral("0"));
            // The result is that of the write that stored "0": 1 when it succeeded, 0 when it
            // failed (FailedKeyCreationEndsTheProgram).
            EXPECT_EQ(kb::LastIniResult, 1);
        } else {
            EXPECT_TRUE(MessageService::shown().isEmpty());
        }
        // The other keys of the file are left alone.
        EXPECT_EQ(iniValue(file, QStringLiteral("保険請求端数処理"), QStringLiteral("MONTH")), QStringLiteral("1"));
    }
    // A missing margin is not fatal as long as its "0" can be written.
    EXPECT_EQ(m_exits, 0);
}

TEST_F(AppPathsTest, MissingMarginIniIsCreatedKeyByKey)
{
    const QString file = kb::appPaths().MarginIniPath;
    ASSERT_FALSE(QFile::exists(file));
    EXPECT_EQ(kb::ReadMarginIni(QStringLiteral("保険請求端数処理"), QStringLiteral("DAY"), 0), 0.0);
    // The second key goes into the file the first read created, and must leave DAY in place.
    EXPECT_EQ(kb::ReadMarginIni(QStringLiteral("保険請求端数処理"), QStringLiteral("MONTH"), 0), 0.0);
    EXPECT_EQ(MessageService::shown().size(), 2);
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(iniValue(file, QStringLiteral("保険請求端数処理"), QStringLiteral("DAY")), QStringLiteral("0"));
    EXPECT_EQ(iniValue(file, QStringLiteral("保険請求端数処理"), QStringLiteral("MONTH")), QStringLiteral("0"));
    // Read again: now present, no further message.
    MessageService::clearShown();
    EXPECT_EQ(kb::ReadMarginIni(QStringLiteral("保険請求端数処理"), QStringLiteral("DAY"), 0), 0.0);
    EXPECT_TRUE(MessageService::shown().isEmpty());
    EXPECT_EQ(m_exits, 0);
}

TEST_F(AppPathsTest, FailedKeyCreationEndsTheProgram)
{
    // An install folder whose Exe folder does not exist: the key cannot be written.
    kb::setApplicationPaths(m_dir.path() + QStringLiteral("/nowhere/"));
    EXPECT_EQ(kb::ReadMarginIni(QStringLiteral("同意書"), QStringLiteral("LEFTMARGIN"), 1), 0.0);
    // The first box names the missing key, as for any missing margin; the second reports that
    // creating it failed, and only then comes the exit.
    ASSERT_EQ(MessageService::shown().size(), 2);
    EXPECT_EQ(MessageService::shown().at(1).text, QStringLiteral("INIファイル初期化に失敗しました。（作成失敗）"));
    EXPECT_EQ(MessageService::shown().at(1).title, QStringLiteral("初期化失敗"));
    EXPECT_EQ(kb::LastIniResult, 0);
    EXPECT_EQ(m_exits, 1);
}

TEST_F(AppPathsTest, WriteMarginIniAddsAndReplacesKeys)
{
    const QString file = kb::appPaths().MarginIniPath;
    writeFile(file, QByteArray("[保険請求端数処理]\r\nDAY=1\r\nMONTH=2\r\n[施術録(表面)]\r\nTOPMARGIN=0.50\r\n"));
    kb::WriteMarginIni(QStringLiteral("保険請求端数処理"), QStringLiteral("DAY"), QStringLiteral("0"));
    // Neither this section nor its key is in the file yet; the write adds both, while the DAY
    // write above replaces a value in place.
    kb::WriteMarginIni(QStringLiteral("総括票（Ⅰ）"), QStringLiteral("PRINT"), QStringLiteral("1"));
    EXPECT_TRUE(MessageService::shown().isEmpty());
    EXPECT_EQ(iniValue(file, QStringLiteral("保険請求端数処理"), QStringLiteral("DAY")), QStringLiteral("0"));
    EXPECT_EQ(iniValue(file, QStringLiteral("保険請求端数処理"), QStringLiteral("MONTH")), QStringLiteral("2"));
    EXPECT_EQ(iniValue(file, QStringLiteral("施術録(表面)"), QStringLiteral("TOPMARGIN")), QStringLiteral("0.50"));
    EXPECT_EQ(iniValue(file, QStringLiteral("総括票（Ⅰ）"), QStringLiteral("PRINT")), QStringLiteral("1"));
    // The full-width and the ASCII brackets name different sections.
    EXPECT_EQ(iniValue(file, QStringLiteral("総括票(Ⅰ)"), QStringLiteral("PRINT")), QStringLiteral("<none>"));
}

TEST_F(AppPathsTest, FailedMarginWriteShowsOneBoxPerKeyAndReturns)
{
    // A folder where the file should be: every write fails.
    ASSERT_TRUE(QDir().mkpath(kb::appPaths().MarginIniPath));
    kb::WriteMarginIni(QStringLiteral("保険請求端数処理"), QStringLiteral("DAY"), QStringLiteral("2"));
    kb::WriteMarginIni(QStringLiteral("保険請求端数処理"), QStringLiteral("MONTH"), QStringLiteral("0"));
    const QList<kb::MessageRequest> shown = MessageService::shown();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].text, QStringLiteral("INIファイル初期化に失敗しました。\r\n(保険請求端数処理-DAY)"));
    EXPECT_EQ(shown[1].text, QStringLiteral("INIファイル初期化に失敗しました。\r\n(保険請求端数処理-MONTH)"));
    EXPECT_EQ(shown[1].title, QStringLiteral("初期化失敗"));
    EXPECT_EQ(shown[1].icon, kb::MsgIcon::Critical);
    // A failed WriteMarginIni only reports, unlike a ReadMarginIni that cannot create its key,
    // which ends the program.
    EXPECT_EQ(m_exits, 0);
}

TEST_F(AppPathsTest, EnvironmentKeys)
{
    const QString env = kb::appPaths().EnvIniPath;
    writeFile(env, "[DATASOURCE]\r\nNAME=202403\r\n[PERSON]\r\nNO=12\r\n");
    EXPECT_EQ(kb::readMonthFolderSetting(), QStringLiteral("202403"));
    // After a read the result is the length of the value: "202403" has six characters.
    EXPECT_EQ(kb::LastIniResult, 6);
    EXPECT_EQ(kb::readInstitutionIdSetting(), QStringLiteral("12"));
    EXPECT_TRUE(MessageService::shown().isEmpty());
    EXPECT_EQ(m_exits, 0);

    // A value longer than nine characters is cut before use.
    writeFile(env, "[DATASOURCE]\r\nNAME=2024031234\r\n[PERSON]\r\nNO=123456789012\r\n");
    // Ten digits lose their last one, and no message says so.
    EXPECT_EQ(kb::readMonthFolderSetting(), QStringLiteral("202403123"));
    EXPECT_EQ(kb::readInstitutionIdSetting(), QStringLiteral("123456789"));
}

TEST_F(AppPathsTest, EnvironmentKeyFailures)
{
    const QString env = kb::appPaths().EnvIniPath;
    // One row: the file's content, which reader is called, and the one box it must show.
    struct Case
    {
        QByteArray content;
        bool month;
        // Passed to the month reader only; the institution reader takes no such argument, so its
        // rows leave it false.
        bool launcher;
        const char *text;
    };
    // For the institution ID, an absent key, letters, digits followed by other text and an empty
    // value all end in the same message.
    const Case cases[] = {
        {"[PERSON]\r\nNO=1\r\n", true, false, "INIファイル初期化に失敗しました。"},
        {"[DATASOURCE]\r\nNAME=NG\r\n", true, true, "INIファイル初期化に失敗しました。（月度不正）"},
        {"[DATASOURCE]\r\nNAME=202403\r\n", false, false, "INIファイル初期化に失敗しました。（機関ID不正）"},
        {"[PERSON]\r\nNO=abc\r\n", false, false, "INIファイル初期化に失敗しました。（機関ID不正）"},
        {"[PERSON]\r\nNO=1;DROP\r\n", false, false, "INIファイル初期化に失敗しました。（機関ID不正）"},
        {"[PERSON]\r\nNO=\r\n", false, false, "INIファイル初期化に失敗しました。（機関ID不正）"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.content.toStdString());
        MessageService::clearShown();
        // The fixture resets the count once per test, not per row.
        m_exits = 0;
        writeFile(env, c.content);
        const auto value = c.month ? kb::readMonthFolderSetting(c.launcher) : kb::readInstitutionIdSetting();
        EXPECT_FALSE(value.has_value());
        ASSERT_EQ(MessageService::shown().size(), 1);
        EXPECT_EQ(MessageService::lastShown().text, QString::fromUtf8(c.text));
        EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("初期化失敗"));
        // Unlike a missing margin, a bad environment key gets no default written: it is fatal at
        // once, and the caller receives nullopt.
        EXPECT_EQ(m_exits, 1);
    }
    // No INI file at all.
    QFile::remove(env);
    MessageService::clearShown();
    // An absent file ends like an absent key: one box and no value.
    EXPECT_FALSE(kb::readMonthFolderSetting().has_value());
    EXPECT_EQ(MessageService::shown().size(), 1);
}

TEST_F(AppPathsTest, ReadIniValueRule)
{
    const QString file = m_dir.filePath(QStringLiteral("Exe/バージョン.ini"));
    writeFile(file, "[SYSTEM]\r\nVERSION=NGX\r\nPREFECTURE=MISAKINO\r\n");
    // By default a value that merely begins with "NG" counts as missing, so "NGX" gives nothing.
    EXPECT_FALSE(kb::readIniValue(file, QStringLiteral("SYSTEM"), QStringLiteral("VERSION"), 10).has_value());
    // The launcher's version read: only a whole "NG" counts as missing.
    EXPECT_EQ(kb::readIniValue(file, QStringLiteral("SYSTEM"), QStringLiteral("VERSION"), 10, true),
              QStringLiteral("NGX"));
    // An absent key stays missing under the stricter comparison too.
    EXPECT_FALSE(kb::readIniValue(file, QStringLiteral("SYSTEM"), QStringLiteral("NONE"), 10, true).has_value());
    // Section and key names match regardless of case: the file has SYSTEM and PREFECTURE.
    EXPECT_EQ(kb::readIniValue(file, QStringLiteral("system"), QStringLiteral("prefecture"), 10),
              QStringLiteral("MISAKINO"));
}

} // namespace
