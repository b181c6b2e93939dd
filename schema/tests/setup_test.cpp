/*
 * Drives installation setup from both ends: some tests call kb::setup in this process, others
 * start the kerbora-setup executable as a child and read its exit code and output. They work on
 * temporary folders and judge a run by its message, the folder listing, file modes, and queries on
 * the databases it made. The later tests go past a first install to forced replacement, putting an
 * old installation back, recovery after a kill, and refreshing the work databases. No fixture is
 * shared, but the test of the recorded path changes process-wide state, namely the QSettings paths
 * and KERBORA_APPLICATION_PATH.
 */
#include "common/halfdone.h"
#include "common/monthdb.h"
#include "schema/schema.h"
#include "schema/setup/practicecopy.h"
#include "schema/setup/setup.h"
#include "schema/tests/stoppedruns.h"
#include "platform/installsettings.h"
#include "platform/windowregistry.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Path registration is off by default, so a test that installs into a temporary folder does not
// record that folder as the application path. The one test about recording turns it on itself and
// redirects the settings first.
kb::setup::Options optionsFor(const QString &folder, const QString &month = QStringLiteral("202410"))
{
    kb::setup::Options o;
    o.installFolder = folder;
    o.month = month;
    o.registerPath = false;
    return o;
}

// Reads without text mode, so the checks on "\r\n" see the line endings as they are in the file. A
// file that cannot be opened gives an empty string, which then fails a contains() check instead of
// stopping the test.
QString readText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Hidden entries are listed because setup's staging folders have names that begin with a dot;
// without that flag the checks that nothing is left over would pass regardless. A folder that does
// not exist gives an empty list, the same as an empty one.
QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

TEST(Setup, refusesAMonthThatIsNotYyyymmAndWritesNothing)
{
    QTemporaryDir parent;
    // Each value fails in its own way: empty, too short, month 13, month 00, letters, a separator,
    // a day added, a leading space. 198812 is well formed but lies one month below the lower limit
    // of 198901 that the message names. The parent must stay empty after each round, so a refusal
    // leaves neither the target nor a staging folder.
    for (const char *month : {"", "2024", "202413", "202400", "abcdef", "2024-10", "20241001", "198812", " 202410"}) {
        SCOPED_TRACE(month);
        const auto result = kb::setup::run(optionsFor(parent.path() + QStringLiteral("/install"), QString::fromUtf8(month)));
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(result.message.contains(QStringLiteral("yyyymm")));
        EXPECT_TRUE(result.message.contains(QStringLiteral("198901 から 209912 まで")));
        EXPECT_TRUE(entriesOf(parent.path()).isEmpty());
    }
    // A valid month is represented by its first day, so 202410 becomes 1 October 2024. The 月度
    // column in the month database follows the same rule.
    EXPECT_EQ(kb::setup::parseMonthFolder(QStringLiteral("202410")), QDate(2024, 10, 1));
}

TEST(Setup, laysOutAnInstallationThatTheProgramsCanOpen)
{
    // Has to stand before the run: the modes checked below depend on the umask in force when setup
    // creates the files, not only on what setup asks for.
    const kb::test::SessionUmask umask;
    QTemporaryDir parent;
    // A Japanese folder name puts non-ASCII characters in every path of this installation, the
    // database paths included.
    const QString root = parent.path() + QStringLiteral("/ケルボラ");
    const auto result = kb::setup::run(optionsFor(root));
    ASSERT_TRUE(result.ok) << result.message.toStdString();
    EXPECT_EQ(entriesOf(parent.path()), QStringList{QStringLiteral("ケルボラ")}) << "no staging folder left";
    EXPECT_TRUE(QFileInfo(root).permissions().testFlag(QFileDevice::ReadOther));
    // What holds patient data is its owner's only; the rest is an ordinary installation.
    EXPECT_EQ(kb::test::modeOf(root + QStringLiteral("/Data")), QStringLiteral("700"));
    EXPECT_EQ(kb::test::modeOf(root + QStringLiteral("/Data/202410")), QStringLiteral("700"));
    EXPECT_EQ(kb::test::modeOf(root + QStringLiteral("/Data/202410/ケルボラ.dat")), QStringLiteral("600"));
    EXPECT_EQ(kb::test::modeOf(root + QStringLiteral("/Exe/Work.mdb")), QStringLiteral("600"));
    EXPECT_EQ(kb::test::modeOf(root + QStringLiteral("/Exe/環境設定.INI")), QStringLiteral("644"));

    const QString exe = root + QStringLiteral("/Exe/");
    for (const char *file : {"環境設定.INI", "印字位置.INI", "バージョン.ini", "ZWork.mdb", "Work.mdb", "様式設定.mdb", "郵便番号.mdb"})
        EXPECT_TRUE(QFileInfo::exists(exe + QString::fromUtf8(file))) << file;
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/Reports")).isDir());

    const QString env = readText(exe + QStringLiteral("環境設定.INI"));
    EXPECT_TRUE(env.contains(QStringLiteral("[DATASOURCE]\r\nNAME=202410\r\n")));
    EXPECT_TRUE(env.contains(QStringLiteral("[PERSON]\r\nNO=1\r\n")));
    const QString version = readText(exe + QStringLiteral("バージョン.ini"));
    EXPECT_TRUE(version.contains(QStringLiteral("VERSION=20250501")));
    EXPECT_TRUE(version.contains(QStringLiteral("PREFECTURE=MISAKINO")));
    const QString margins = readText(exe + QStringLiteral("印字位置.INI"));
    EXPECT_TRUE(margins.contains(QStringLiteral("[保険請求端数処理]\r\nDAY=2\r\nMONTH=1\r\n")));
    EXPECT_TRUE(margins.contains(QStringLiteral("[総括票（Ⅱ）]\r\nTOPMARGIN=0.00\r\nLEFTMARGIN=0.00\r\nBOTTOMMARGIN=0.00\r\nRIGHTMARGIN=0.00\r\n")));
    // Counts the sections that carry a zero top margin, so adding a form to the margin file or
    // dropping one changes this number.
    EXPECT_EQ(margins.count(QStringLiteral("TOPMARGIN=0.00")), 16);

    kb::Database month;
    // The month database is opened with databasePassword(), while the three in Exe below are
    // opened without a password. The month stored inside must agree with the folder name: 202410
    // reads back as 2024-10-01.
    month.open(root + QStringLiteral("/Data/202410/ケルボラ.dat"), kb::databasePassword());
    EXPECT_EQ(month.scalar(QStringLiteral("SELECT 月度 FROM [M_管理]"))->toString(), QStringLiteral("2024-10-01"));

    kb::Database work;
    work.open(exe + QStringLiteral("Work.mdb"));
    EXPECT_TRUE(work.tableExists(QStringLiteral("W_往療")));
    EXPECT_TRUE(work.tableExists(QStringLiteral("R_レセプト")));
    kb::Database style;
    style.open(exe + QStringLiteral("様式設定.mdb"));
    EXPECT_EQ(style.scalar(QStringLiteral("SELECT ﾚｾﾌﾟﾄ様式 FROM [M_様式設定] WHERE ID=0"))->toInt(), 1);
    kb::Database postal;
    postal.open(exe + QStringLiteral("郵便番号.mdb"));
    // The options name no postal file, so these rows come from what setup supplies by itself. Only
    // a lower bound is checked, which leaves that built-in list free to grow.
    EXPECT_GT(postal.scalar(QStringLiteral("SELECT COUNT(*) FROM [M_郵便番号]"))->toInt(), 5);
}

TEST(Setup, refusesAnExistingInstallationUnlessForcedAndThenReplacesIt)
{
    QTemporaryDir parent;
    const QString root = parent.path() + QStringLiteral("/install");
    ASSERT_TRUE(kb::setup::run(optionsFor(root)).ok);
    // A file that setup does not create, so its presence tells which installation stands at root:
    // there after a refusal, gone from root after a replacement, and found again in the folder
    // that was set aside.
    QFile marker(root + QStringLiteral("/Exe/marker.txt"));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();

    // The month already installed and a new one are both refused, because the guard is about the
    // installation and not about the month. Asking for 202410 again only adds the clause that this
    // month is there too.
    for (const char *month : {"202410", "202411"}) {
        const auto refused = kb::setup::run(optionsFor(root, QString::fromUtf8(month)));
        EXPECT_FALSE(refused.ok);
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_TRUE(refused.message.startsWith(QStringLiteral("%1 には既にインストールがあります").arg(root)))
            << qPrintable(refused.message);
        EXPECT_TRUE(refused.message.contains(QStringLiteral("--force")));
        EXPECT_TRUE(QFileInfo::exists(marker.fileName())) << "nothing changed";
    }
    EXPECT_TRUE(kb::setup::run(optionsFor(root, QStringLiteral("202410"))).message.contains(QStringLiteral("（月度 202410 もあります）")));

    // Replaced, the old installation is kept whole beside the new one, its
    // data a copy that goes back with --put-back; the message says where.
    const QByteArray oldMonth = readText(root + QStringLiteral("/Data/202410/ケルボラ.dat")).toUtf8();
    // The replacement does not carry months over: after a forced run for 202411 the new Data
    // folder has no 202410, and the old month exists only in the folder set aside.
    auto forced = optionsFor(root, QStringLiteral("202411"));
    forced.force = true;
    const auto replaced = kb::setup::run(forced);
    ASSERT_TRUE(replaced.ok) << replaced.message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(marker.fileName()));
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/Data/202411/ケルボラ.dat")));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/Data/202410")));
    const QStringList left = entriesOf(parent.path());
    ASSERT_EQ(left.size(), 2) << qPrintable(left.join(u' '));
    // The kept folder's name ends in a part the test does not know, so it is found by its prefix
    // among the two entries left. value(0) yields an empty string if none matches, and the checks
    // that follow then fail without an out-of-range access.
    const QString kept = parent.path() + u'/' + left.filter(QStringLiteral("install-置き換え前-")).value(0);
    EXPECT_TRUE(QFileInfo::exists(kept + QStringLiteral("/Exe/marker.txt")));
    EXPECT_EQ(readText(kept + QStringLiteral("/Data/202410/ケルボラ.dat")).toUtf8(), oldMonth);
    EXPECT_TRUE(replaced.message.contains(QStringLiteral("それまでのインストールは、患者・月度のデータごと %1 に移して残しました。").arg(kept)))
        << qPrintable(replaced.message);
    EXPECT_TRUE(replaced.message.contains(QStringLiteral("kerbora-setup' --put-back '%1' '%2'").arg(kept, root)))
        << qPrintable(replaced.message);
    // Putting back is done over the new installation, which holds only 202411 at this point, and
    // must return the old month with the content it had before the replacement.
    const auto back = kb::setup::putBack(kept, root);
    ASSERT_TRUE(back.ok) << qPrintable(back.message);
    EXPECT_EQ(readText(root + QStringLiteral("/Data/202410/ケルボラ.dat")).toUtf8(), oldMonth);
}

TEST(Setup, neverReplacesAFolderThatIsNotAnInstallation)
{
    QTemporaryDir parent;
    const QString root = parent.path() + QStringLiteral("/photos");
    ASSERT_TRUE(QDir().mkpath(root));
    QFile keep(root + QStringLiteral("/holiday.jpg"));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();
    auto o = optionsFor(root);
    // Force is set on purpose: it permits replacing a recognised installation, not just any folder
    // with something in it. The foreign file must survive as the sole entry, so no part of an
    // installation is mixed into the folder either.
    o.force = true;
    const auto result = kb::setup::run(o);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.message.contains(QStringLiteral("は空ではなく、ケルボラのインストールでもありません")));
    EXPECT_EQ(entriesOf(root), QStringList{QStringLiteral("holiday.jpg")});

    // An empty folder is used.
    const QString empty = parent.path() + QStringLiteral("/empty");
    ASSERT_TRUE(QDir().mkpath(empty));
    EXPECT_TRUE(kb::setup::run(optionsFor(empty)).ok);
}

TEST(Setup, refusesAFolderItCannotWrite)
{
    // A folder no one may create files in, the superuser included.
    if (QFileInfo(QStringLiteral("/proc/self")).isDir()) {
        // Creating an entry directly under /proc fails even for root, which lets this half of the
        // test run under any user. The second half relies on permission bits, so it comes after
        // the superuser check and is skipped there.
        const auto result = kb::setup::run(optionsFor(QStringLiteral("/proc/kerbora-install")));
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(result.message.contains(QStringLiteral("に書き込めません"))) << result.message.toStdString();
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/proc/kerbora-install")));
    }
    if (::geteuid() == 0)
        GTEST_SKIP() << "file permissions do not bind the superuser";
    QTemporaryDir parent;
    const QString locked = parent.path() + QStringLiteral("/locked");
    ASSERT_TRUE(QDir().mkpath(locked));
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const auto result = kb::setup::run(optionsFor(locked + QStringLiteral("/install")));
    // Write permission is given back as soon as run() returns and before anything is checked, so
    // the folder does not stay locked whatever the outcome.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.message.contains(QStringLiteral("に書き込めません")));
    EXPECT_TRUE(entriesOf(locked).isEmpty());
}

TEST(Setup, copiesTemplatesAndProgramsAndAddsTheDemoOverThreeMonths)
{
    QTemporaryDir parent;
    const QString reports = parent.path() + QStringLiteral("/templates");
    ASSERT_TRUE(QDir().mkpath(reports + QStringLiteral("/データ")));
    // One template lies at the top and one in a subfolder, so the copy has to descend and keep the
    // relative path: データ/dR_レセプト.rpt must arrive as Reports/データ/dR_レセプト.rpt.
    for (const char *file : {"/R_レセプト.rpt", "/データ/dR_レセプト.rpt"}) {
        QFile f(reports + QString::fromUtf8(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("template");
    }
    const QString programs = parent.path() + QStringLiteral("/bin");
    ASSERT_TRUE(QDir().mkpath(programs));
    QFile program(programs + QStringLiteral("/ケルボラ"));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.close();
    program.setPermissions(program.permissions() | QFileDevice::ExeOwner);

    const QString root = parent.path() + QStringLiteral("/install");
    // January is chosen so that the demo's three months cross a year boundary. Counting back from
    // 202501 gives 202412 and 202411, where plain subtraction on the number would give 202500 and
    // 202499.
    auto o = optionsFor(root, QStringLiteral("202501"));
    o.demo = true;
    o.reportsFolder = reports;
    o.programsFolder = programs;
    const auto result = kb::setup::run(o);
    ASSERT_TRUE(result.ok) << result.message.toStdString();
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/Reports/R_レセプト.rpt")));
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/Reports/データ/dR_レセプト.rpt")));
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/Exe/ケルボラ")));
    for (const char *month : {"202411", "202412", "202501"}) {
        kb::Database db;
        db.open(root + QStringLiteral("/Data/%1/ケルボラ.dat").arg(QString::fromUtf8(month)), kb::databasePassword());
        EXPECT_GE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM [E_受療者票]"))->toInt(), 30) << month;
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT 施術者名 FROM [M_機関] WHERE 機関ID=1"))->toString(), QStringLiteral("浜田 健一"));
    }
    // 2024/11 and 2024/12 are in the visit-count period as well; the fee rows follow each month.
    kb::Database nov;
    nov.open(root + QStringLiteral("/Data/202411/ケルボラ.dat"), kb::databasePassword());
    EXPECT_EQ(nov.scalar(QStringLiteral("SELECT 月度 FROM [M_管理]"))->toString(), QStringLiteral("2024-11-01"));
}

TEST(Setup, theCommandLineToolSaysWhyItRefuses)
{
    QTemporaryDir parent;
    QProcess tool;
    // KERBORA_SETUP_EXE has to be a string literal supplied at compile time, since QStringLiteral
    // works on literals only. The slash in 2024/10 makes the month invalid, and the reason is
    // expected on standard error.
    tool.start(QStringLiteral(KERBORA_SETUP_EXE),
               {QStringLiteral("--no-register"), QStringLiteral("--month"), QStringLiteral("2024/10"), parent.path() + QStringLiteral("/x")});
    ASSERT_TRUE(tool.waitForFinished(60000));
    EXPECT_EQ(tool.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(tool.readAllStandardError()).contains(QStringLiteral("yyyymm")));

    // The same folder is used again after the refusal, which works only because the refused run
    // did not leave an installation there. With the demo, 202410 brings the two months before it
    // as well, so 202408 is the earliest one to look for.
    tool.start(QStringLiteral(KERBORA_SETUP_EXE),
               {QStringLiteral("--no-register"), QStringLiteral("--month"), QStringLiteral("202410"), QStringLiteral("--demo"), parent.path() + QStringLiteral("/x")});
    ASSERT_TRUE(tool.waitForFinished(120000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    EXPECT_TRUE(QFileInfo::exists(parent.path() + QStringLiteral("/x/Data/202408/ケルボラ.dat")));
}

// Every line the tool prints to a practice is Japanese: its usage, its
// refusals (an unknown option, a missing value, a bad month), its success
// lines and the --force line with the folder it keeps.
TEST(Setup, everyLineTheToolPrintsIsJapanese)
{
    QTemporaryDir parent;
    const QString root = parent.path() + QStringLiteral("/x");
    // Standard output and standard error are joined, so a line is checked whichever stream it went
    // to. A new process is made for each call, and no output can carry over from one case to the
    // next.
    const auto tool = [](const QStringList &arguments) {
        QProcess p;
        p.start(QStringLiteral(KERBORA_SETUP_EXE), arguments);
        EXPECT_TRUE(p.waitForFinished(120000));
        return std::pair{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
    };
    const QString noRegister = QStringLiteral("--no-register");
    // The order of the cases matters, because they share one root. The first five leave nothing
    // installed, the demo case installs 202410, the next is refused for that very reason, the
    // refresh needs the installation to exist, and the forced run replaces it with 202411. Moving
    // a case changes the exit code and text that others should expect.
    const struct
    {
        QStringList arguments;
        int code;
        const char *said;
    } cases[] = {
        {{}, 1, "インストールフォルダが指定されていません"},
        {{QStringLiteral("--help")}, 0, "使い方: kerbora-setup"},
        {{QStringLiteral("--bogus"), root}, 1, "オプション --bogus はありません"},
        {{QStringLiteral("--copy-away")}, 1, "オプション --copy-away の後に"},
        {{noRegister, QStringLiteral("--month"), QStringLiteral("2024/10"), root}, 1, "は月度ではありません"},
        {{noRegister, QStringLiteral("--month"), QStringLiteral("202410"), QStringLiteral("--demo"), root}, 0, "にインストールしました（月度 202410、デモの施術所のデータ入り）"},
        {{noRegister, QStringLiteral("--month"), QStringLiteral("202410"), root}, 1, "には既にインストールがあります（月度 202410 もあります）"},
        {{QStringLiteral("--refresh-work"), root}, 0, "の作業用データベース（ZWork.mdb と Work.mdb）を作り直しました"},
        {{noRegister, QStringLiteral("--force"), QStringLiteral("--month"), QStringLiteral("202411"), root}, 0, "に移して残しました"},
    };
    // Covers U+3000 to U+9FFF, which includes kana and the common kanji, and U+FF00 to U+FFEF for
    // full-width and half-width forms. One such character is enough for a line to pass, so a line
    // may also hold options and paths: "使い方: kerbora-setup" passes on its first character.
    static const QRegularExpression japanese(QStringLiteral("[\u3000-\u9fff\uff00-\uffef]"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const auto [code, output] = tool(c.arguments);
        EXPECT_EQ(code, c.code) << qPrintable(output);
        EXPECT_TRUE(output.contains(QString::fromUtf8(c.said))) << qPrintable(output);
        for (const QString &line : output.split(u'\n', Qt::SkipEmptyParts))
            EXPECT_TRUE(line.contains(japanese)) << qPrintable(line);
    }
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/Data/202411/ケルボラ.dat")));
}

TEST(Setup, aRelativeTemplateFolderIsCopiedIntoReportsItself)
{
    QTemporaryDir parent;
    for (const char *file : {"/templates/R_レセプト.rpt", "/templates/データ/dR_レセプト.rpt"}) {
        const QString path = parent.path() + QString::fromUtf8(file);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("template");
    }
    // The template folder named from the folder the tool starts in.
    const struct
    {
        // All three pairs name the same template folder: plainly, with a leading dot and a
        // trailing slash, and as the parent of the folder the tool starts in. From /templates/データ,
        // ".." resolves to /templates, so the tool must resolve the path against its own working
        // directory.
        const char *startIn, *reports;
    } cases[] = {{"", "templates"}, {"", "./templates/"}, {"/templates/データ", ".."}};
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reports);
        // Counting up gives install1, install2 and install3, so no case meets an installation left
        // by the one before, which would be refused without --force.
        const QString root = parent.path() + QStringLiteral("/install") + QString::number(++n);
        QProcess tool;
        tool.setWorkingDirectory(parent.path() + QString::fromUtf8(c.startIn));
        tool.start(QStringLiteral(KERBORA_SETUP_EXE), {QStringLiteral("--no-register"), QStringLiteral("--month"),
                                                       QStringLiteral("202410"), QStringLiteral("--reports"),
                                                       QString::fromUtf8(c.reports), root});
        ASSERT_TRUE(tool.waitForFinished(60000));
        ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
        EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/Reports/R_レセプト.rpt")));
        EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/Reports/データ/dR_レセプト.rpt")));
        // Comparing the whole listing, not just looking for the two files, shows that the folder's
        // contents went straight into Reports and that no extra level such as Reports/templates
        // came with them.
        EXPECT_EQ(entriesOf(root + QStringLiteral("/Reports")),
                  (QStringList{QStringLiteral("R_レセプト.rpt"), QStringLiteral("データ")}));
    }
}

TEST(Setup, aStagingFolderLeftByAnEndedRunIsRemovedAndNoOtherFolder)
{
    QTemporaryDir parent;
    // Builds a folder that looks like one a setup run left behind. The marker's content is the
    // process number of the run that owns it; a null pointer leaves the marker out altogether.
    const auto makeFolder = [&](const QString &name, const QByteArray *marker) {
        const QString folder = parent.path() + u'/' + name;
        EXPECT_TRUE(QDir().mkpath(folder + QStringLiteral("/Exe")));
        if (marker) {
            QFile f(folder + QStringLiteral("/.kerbora-setup-staging"));
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(*marker);
        }
    };
    QProcess ended;
    ended.start(QStringLiteral("true"), {});
    ASSERT_TRUE(ended.waitForFinished());
    // Qt reports process number 0 once a process has finished, so the fallback is what normally
    // gets used. Linux does not hand out numbers above 4194304, so 999999999 cannot belong to a
    // running process.
    const QByteArray endedPid = QByteArray::number(ended.processId() ? ended.processId() : 999999999);
    // The test's own process number stands for a run still in progress, since this process is
    // certain to be alive while setup looks.
    const QByteArray livePid = QByteArray::number(QCoreApplication::applicationPid());
    makeFolder(QStringLiteral(".kerbora-setup-dead01"), &endedPid);
    makeFolder(QStringLiteral(".kerbora-setup-live01"), &livePid);  // a run still building
    makeFolder(QStringLiteral(".kerbora-setup-nomark"), nullptr);    // the name alone is not enough
    makeFolder(QStringLiteral("ケルボラ"), &endedPid);               // not named as ours

    const auto result = kb::setup::run(optionsFor(parent.path() + QStringLiteral("/install")));
    ASSERT_TRUE(result.ok) << result.message.toStdString();
    QStringList left = entriesOf(parent.path());
    left.sort();
    // Only the folder with the staging name, a marker and an ended owner is gone. Each of the
    // other three fails exactly one of those conditions, so loosening any of them in setup makes
    // this list come out shorter.
    EXPECT_EQ(left, (QStringList{QStringLiteral(".kerbora-setup-live01"), QStringLiteral(".kerbora-setup-nomark"),
                                 QStringLiteral("install"), QStringLiteral("ケルボラ")}));
    // The marker belongs to staging alone. If it came along into the finished installation, the
    // folder would go on carrying the sign of an unfinished run.
    EXPECT_FALSE(QFileInfo::exists(parent.path() + QStringLiteral("/install/.kerbora-setup-staging")));
    const QFileDevice::Permissions work = QFile::permissions(parent.path() + QStringLiteral("/install/Exe/Work.mdb"));
    EXPECT_FALSE(work & (QFileDevice::ReadGroup | QFileDevice::ReadOther));
}

TEST(Setup, anInterruptedRunRemovesItsStagingFolder)
{
    // A postal file large enough that the tool is still building when it is stopped.
    QTemporaryDir parent;
    const QString csv = parent.path() + QStringLiteral("/KEN_ALL.CSV");
    {
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QByteArray line = QStringLiteral(
            "01101,\"060  \",\"0600000\",\"ﾎｯｶｲﾄﾞｳ\",\"ｻｯﾎﾟﾛｼﾁｭｳｵｳｸ\",\"ｲｶﾆｹｲｻｲｶﾞﾅｲﾊﾞｱｲ\",\"北海道\","
            "\"札幌市中央区\",\"以下に掲載がない場合\",0,0,0,0,0,0\r\n").toLocal8Bit();
        // windows-31j is not among the encodings Qt implements itself, so the encoder depends on a
        // Qt built with ICU. The row is encoded once and the same bytes are written 400000 times,
        // which keeps making the large file cheap.
        QStringEncoder sjis("windows-31j");
        const QByteArray bytes = sjis.encode(QString::fromLocal8Bit(line));
        for (int i = 0; i < 400000; ++i)
            f.write(bytes);
    }
    QProcess tool;
    tool.start(QStringLiteral(KERBORA_SETUP_EXE), {QStringLiteral("--no-register"), QStringLiteral("--month"),
                                                 QStringLiteral("202410"), QStringLiteral("--postal"), csv,
                                                 parent.path() + QStringLiteral("/x")});
    // Must succeed before the signal is sent: a process that has not started has number 0, and
    // kill(0, SIGINT) would go to the test's own process group. The polling below lasts at most
    // 200 rounds of 20 ms, about four seconds.
    ASSERT_TRUE(tool.waitForStarted());
    // Wait until its staging folder exists, then interrupt it as Ctrl-C would.
    for (int i = 0; i < 200 && !entriesOf(parent.path()).join(u' ').contains(QStringLiteral(".kerbora-setup-")); ++i)
        QThread::msleep(20);
    ::kill(static_cast<pid_t>(tool.processId()), SIGINT);
    ASSERT_TRUE(tool.waitForFinished(60000));
    // Only the input file may remain. The absence of x shows that the run was really stopped
    // before it finished, and the absence of a hidden folder that it cleaned up on the signal.
    EXPECT_EQ(entriesOf(parent.path()), QStringList{QStringLiteral("KEN_ALL.CSV")});
}

// A forced run killed at each of its points (its journal written beside the
// installation, the list written into the old one, between its two renames,
// once the new one stands in place), then one command: the line the check
// prints, run as printed in a new shell, or one of the tool's. Until then
// the check and every program's start refuse, naming the replacement and
// that line; after it the old installation is whole, in place or beside the
// new one as a copy whose printed put-back line brings its month back.
TEST(Setup, aForcedRunKilledAnywhereIsFinishedOrUndoneByTheNextCommand)
{
    QTemporaryDir parent;
    QTemporaryDir settings;
    QTemporaryDir home;
    const QString root = parent.path() + QStringLiteral("/install");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Child processes take their user settings from a temporary folder, so neither the forced runs
    // nor the commands run in a new shell touch the settings of whoever runs the tests.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), settings.path());
    const auto tool = [&](const QStringList &arguments) { return kb::test::runTool(env, arguments); };
    const QStringList force = {QStringLiteral("--no-register"), QStringLiteral("--force"), QStringLiteral("--month"),
                               QStringLiteral("202411"), root};
    // The exact text the check has to print, with program and folder in single quotes so that it
    // can be pasted into a shell. A change to the quoting in the tool's message must be made here
    // too.
    const QString recoverLine = QStringLiteral("'%1' --recover '%2'").arg(QStringLiteral(KERBORA_SETUP_EXE), root);
    struct Next
    {
        QStringList arguments; // none: the line the check printed, in a new shell
        int exitCode;
    };
    // Paired with the stopping points by index: the forced run follows force-journal, the plain
    // install force-listed, the copy force-set-aside, and the refresh force-in-place. The plain
    // install expects exit code 1 because recovery first restores the old installation, which then
    // stands in its way. Reordering either list changes which combinations are tested.
    const QList<Next> others = {
        {force, 0},
        {{QStringLiteral("--no-register"), QStringLiteral("--month"), QStringLiteral("202411"), root}, 1},
        {{QStringLiteral("--copy-away"), parent.path() + QStringLiteral("/copy"), root}, 0},
        {{QStringLiteral("--refresh-work"), root}, 0},
    };
    const QStringList points = {QStringLiteral("force-journal"), QStringLiteral("force-listed"),
                                QStringLiteral("force-set-aside"), QStringLiteral("force-in-place")};
    for (qsizetype i = 0; i < points.size(); ++i) {
        // Each point is tried twice, once with the printed recovery line and once with its partner
        // from the list above, which makes eight rounds. Each starts from an emptied parent folder
        // and a fresh 202410 installation, so no round depends on the one before.
        for (const Next &next : {Next{{}, 0}, others.at(i % others.size())}) {
            SCOPED_TRACE((points.at(i) + u' ' + next.arguments.value(0, QStringLiteral("line"))).toStdString());
            for (const QString &name : entriesOf(parent.path()))
                ASSERT_TRUE(QDir(parent.path() + u'/' + name).removeRecursively());
            ASSERT_TRUE(kb::setup::run(optionsFor(root)).ok);
            const QString month = root + QStringLiteral("/Data/202410/ケルボラ.dat");
            const QByteArray old = kb::test::sumOf(month);
            ASSERT_TRUE(kb::test::killedAt(env, points.at(i), force));

            // The interrupted replacement must be recognised from what is on disk. It must also
            // count as not running, since the process that began it was killed; that is what
            // separates it from a replacement still under way.
            const std::optional<kb::HalfDoneCommand> halfDone = kb::halfDoneCommand(root);
            ASSERT_TRUE(halfDone);
            EXPECT_EQ(halfDone->kind, kb::HalfDoneCommand::Kind::Force);
            EXPECT_FALSE(halfDone->running);
            const auto [checkCode, checkSaid] = tool({QStringLiteral("--check-closed"), root});
            EXPECT_EQ(checkCode, 1) << qPrintable(checkSaid);
            EXPECT_TRUE(checkSaid.startsWith(QStringLiteral("%1 の置き換え（kerbora-setup --force）が途中で止まっています。").arg(root)))
                << qPrintable(checkSaid);
            EXPECT_EQ(kb::test::printedCommands(checkSaid), QStringList{recoverLine}) << qPrintable(checkSaid);

            const auto [code, said] = next.arguments.isEmpty() ? kb::test::runInNewShell(recoverLine, home.path(), settings.path())
                                                               : tool(next.arguments);
            EXPECT_EQ(code, next.exitCode) << qPrintable(said);
            // Whether recovery goes forward or back depends on the point reached. With the new
            // installation in place the replacement is completed; at the three earlier points the
            // old state is restored. The undo notice must open the output even when the command
            // then goes on with its own work or is refused.
            if (points.at(i) == QStringLiteral("force-in-place"))
                EXPECT_TRUE(said.contains(QStringLiteral("置き換えを仕上げました"))) << qPrintable(said);
            else
                EXPECT_TRUE(said.startsWith(QStringLiteral("%1 の置き換え（--force）が途中で止まっていたため、置き換える前の状態に戻しました。")
                                                .arg(root)))
                    << qPrintable(said);
            EXPECT_FALSE(kb::halfDoneCommand(root));
            EXPECT_TRUE(entriesOf(parent.path()).filter(QStringLiteral(".kerbora-")).isEmpty())
                << qPrintable(entriesOf(parent.path()).join(u' '));

            const QStringList kept = entriesOf(parent.path()).filter(QStringLiteral("install-置き換え前-"));
            // No folder set aside means the replacement was undone and not repeated, so the month
            // must be unchanged in place and the copy list must be gone from the old installation.
            // A folder is kept in three rounds: both rounds at force-in-place, and the one where
            // the forced run is given again after force-journal and carries the replacement out
            // anew.
            if (kept.isEmpty()) {
                EXPECT_EQ(kb::test::sumOf(month), old);
                EXPECT_FALSE(QFileInfo::exists(root + u'/' + QLatin1String(kb::setup::CopyListName)));
                continue;
            }
            ASSERT_EQ(kept.size(), 1);
            // The output may print other commands besides this one, so the lines are narrowed to
            // those that put a copy back. Running the last of them exactly as printed proves that
            // the advice works, not merely that it looks right.
            const QStringList lines = kb::test::printedCommands(said).filter(QStringLiteral(" --put-back "));
            ASSERT_FALSE(lines.isEmpty()) << qPrintable(said);
            EXPECT_TRUE(lines.last().contains(parent.path() + u'/' + kept.first())) << qPrintable(said);
            const auto [backCode, back] = kb::test::runInNewShell(lines.last(), home.path(), settings.path());
            EXPECT_EQ(backCode, 0) << qPrintable(back);
            EXPECT_EQ(kb::test::sumOf(month), old) << qPrintable(back);
        }
    }
}

// A folder named with a trailing "/" (as "$HOME/ケルボラ/") is the same
// folder for every option, the copy's folder too.
TEST(Setup, aFolderNamedWithATrailingSlashIsTheSameFolder)
{
    QTemporaryDir parent;
    QTemporaryDir settings;
    QTemporaryDir home;
    const QString root = parent.path() + QStringLiteral("/install");
    ASSERT_TRUE(kb::setup::run(optionsFor(root)).ok);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), settings.path());
    const auto tool = [&](const QStringList &arguments) { return kb::test::runTool(env, arguments); };
    const QString slashed = root + u'/';
    const QString copy = parent.path() + QStringLiteral("/copy/");
    // The sequence is fixed by what the commands need: --copy-away has to fill the copy folder
    // before --put-back can read from it. --recover with nothing half done must also succeed, so
    // it is harmless to run after the others.
    for (const QStringList &arguments :
         {QStringList{QStringLiteral("--check-closed"), slashed}, QStringList{QStringLiteral("--refresh-work"), slashed},
          QStringList{QStringLiteral("--copy-away"), copy, slashed}, QStringList{QStringLiteral("--put-back"), copy, slashed},
          QStringList{QStringLiteral("--recover"), slashed}}) {
        const auto [code, said] = tool(arguments);
        EXPECT_EQ(code, 0) << qPrintable(arguments.first() + u' ' + said);
    }
    const auto [code, said] = tool({QStringLiteral("--no-register"), QStringLiteral("--force"), slashed});
    ASSERT_EQ(code, 0) << qPrintable(said);
    const QStringList kept = entriesOf(parent.path()).filter(QStringLiteral("install-置き換え前-"));
    ASSERT_EQ(kept.size(), 1) << qPrintable(said);
    EXPECT_TRUE(QFileInfo::exists(parent.path() + u'/' + kept.first() + QStringLiteral("/Data/202410/ケルボラ.dat")));
    const QStringList lines = kb::test::printedCommands(said);
    // Exactly one command may be printed after the replacement, the one that puts the old
    // installation back. Running it must bring 202410 back under root, although root was given
    // with a trailing slash.
    ASSERT_EQ(lines.size(), 1) << qPrintable(said);
    const auto [backCode, back] = kb::test::runInNewShell(lines.first(), home.path(), settings.path());
    EXPECT_EQ(backCode, 0) << qPrintable(back);
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/Data/202410/ケルボラ.dat")));
}

// --check-closed on a folder that is not there, or is no installation (a
// misspelled name), refuses in Japanese rather than reading "all closed".
TEST(Setup, theCheckRefusesAFolderThatIsNoInstallation)
{
    QTemporaryDir parent;
    const QString missing = parent.path() + QStringLiteral("/ケルボラx");
    const QString empty = parent.path() + QStringLiteral("/empty");
    ASSERT_TRUE(QDir().mkpath(empty));
    for (const auto &[folder, said] : {std::pair{missing, QStringLiteral("%1 がありません。").arg(missing)},
                                       std::pair{empty, QStringLiteral("%1 はケルボラのインストールフォルダではありません").arg(empty)}}) {
        auto o = optionsFor(folder);
        o.checkClosed = true;
        const auto result = kb::setup::run(o);
        EXPECT_EQ(result.exitCode, 1) << qPrintable(folder);
        EXPECT_TRUE(result.message.startsWith(said)) << qPrintable(result.message);
    }
}

TEST(Setup, recordsTheInstallFolderInTheApplicationPathSetting)
{
    QTemporaryDir settings;
    // Both formats are redirected for the user scope, so whichever one the setting is stored in,
    // the write lands in the temporary folder and the real application path of the user stays as
    // it was.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    // qgetenv gives an empty array both for an unset variable and for an empty one, so whether it
    // was set is recorded separately. Otherwise the end of the test could turn an unset variable
    // into one set to nothing.
    const QByteArray saved = qgetenv("KERBORA_APPLICATION_PATH");
    const bool wasSet = qEnvironmentVariableIsSet("KERBORA_APPLICATION_PATH");
    qunsetenv("KERBORA_APPLICATION_PATH");

    QTemporaryDir parent;
    auto o = optionsFor(parent.path() + QStringLiteral("/install"));
    o.registerPath = true;
    const auto result = kb::setup::run(o);
    EXPECT_TRUE(result.ok) << result.message.toStdString();
    const auto stored = kb::readApplicationPathSetting();
    ASSERT_TRUE(stored.has_value());
    // The stored path ends with a separator while the option has none, so cleanPath removes it
    // before comparing: ".../install/" becomes ".../install". The next check then requires that
    // separator on the stored value.
    EXPECT_EQ(QDir::cleanPath(*stored), QFileInfo(o.installFolder).absoluteFilePath());
    EXPECT_TRUE(stored->endsWith(QDir::separator()));

    if (wasSet)
        qputenv("KERBORA_APPLICATION_PATH", saved);
}

TEST(TestSupport, makesAFreshInstallationThatTheInstallPathNames)
{
    kb::test::TestInstall install(QDate(2024, 10, 9), kb::test::TestInstall::Demo);
    ASSERT_TRUE(install.isValid()) << install.error().toStdString();
    // The helper must point the application path variable at its own root, with a trailing slash,
    // so that code which looks up the installation through the environment finds this one.
    EXPECT_EQ(qEnvironmentVariable("KERBORA_APPLICATION_PATH"), install.root() + u'/');
    kb::Database month = install.openMonth();
    EXPECT_EQ(month.scalar(QStringLiteral("SELECT COUNT(*) FROM [E_受療者票]"))->toInt(), 32);
    kb::Database earlier = install.openMonth(QDate(2024, 8, 1));
    EXPECT_EQ(earlier.scalar(QStringLiteral("SELECT 月度 FROM [M_管理]"))->toString(), QStringLiteral("2024-08-01"));
    kb::Database work = install.openWork();
    // In an installation the form setting and the postal codes are in databases of their own,
    // 様式設定.mdb and 郵便番号.mdb. Both tables being readable here shows that openWork() makes them
    // reachable through the one work connection.
    EXPECT_EQ(work.scalar(QStringLiteral("SELECT ﾚｾﾌﾟﾄ様式 FROM [M_様式設定]"))->toInt(), 1);
    EXPECT_GT(work.scalar(QStringLiteral("SELECT COUNT(*) FROM [M_郵便番号]"))->toInt(), 0);
    install.addMonth(QDate(2024, 11, 1));
    EXPECT_TRUE(QFileInfo::exists(install.monthDbPath(QDate(2024, 11, 1))));
}

} // namespace

TEST(Setup, refreshesTheWorkTemplateOfAnInstallationAndLeavesItsDataAlone)
{
    QTemporaryDir parent;
    const QString root = parent.path() + QStringLiteral("/install");
    ASSERT_TRUE(kb::setup::run(optionsFor(root)).ok);
    const QString zwork = root + QStringLiteral("/Exe/ZWork.mdb");
    const QString work = root + QStringLiteral("/Exe/Work.mdb");
    // What the refresh must not touch: the month's data, the form settings, the postal codes and
    // the two settings files. Their bytes are taken beforehand and compared afterwards, so even a
    // rewrite with equivalent content would be noticed.
    const QStringList kept = {root + QStringLiteral("/Data/202410/ケルボラ.dat"), root + QStringLiteral("/Exe/様式設定.mdb"),
                              root + QStringLiteral("/Exe/郵便番号.mdb"), root + QStringLiteral("/Exe/環境設定.INI"),
                              root + QStringLiteral("/Exe/印字位置.INI")};
    QList<QByteArray> before;
    for (const QString &path : kept) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << qPrintable(path);
        before << f.readAll();
    }
    // A template of an earlier build: without a view and the tally table, and with an old table.
    {
        kb::Database db;
        db.open(zwork, std::nullopt);
        db.exec(QStringLiteral("DROP VIEW [Q_一括出力（往療内訳表）行数]"));
        db.exec(QStringLiteral("DROP TABLE [W_集計表]"));
        db.exec(QStringLiteral("CREATE TABLE [W_古い表] (x INTEGER)"));
    }
    // With Work.mdb missing altogether, the refresh has to create it and cannot merely replace a
    // file that exists.
    QFile::remove(work);

    const auto result = kb::setup::refreshWorkTemplates(root);
    ASSERT_TRUE(result.ok) << qPrintable(result.message);
    // Both files must have the view and the table back and the old table gone. The last condition
    // shows that they were built anew: adding what was missing to the old template would have left
    // W_古い表 in place.
    for (const QString &path : {zwork, work}) {
        kb::Database db;
        db.open(path, std::nullopt, kb::Database::OpenMode::ReadOnly);
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name='Q_一括出力（往療内訳表）行数'"))
                      ->toInt(), 1) << qPrintable(path);
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name='W_古い表'"))->toInt(), 0);
        EXPECT_TRUE(db.tableExists(QStringLiteral("W_集計表"))) << qPrintable(path);
    }
    for (int i = 0; i < kept.size(); ++i) {
        QFile f(kept[i]);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before[i]) << qPrintable(kept[i]);
    }
    EXPECT_FALSE(QFileInfo::exists(zwork + QStringLiteral(".new")));

    // A folder without an installation is refused; so is the option on the command line.
    QTemporaryDir empty;
    EXPECT_EQ(kb::setup::refreshWorkTemplates(empty.path()).exitCode, 1);
    QProcess tool;
    tool.start(QStringLiteral(KERBORA_SETUP_EXE), {QStringLiteral("--refresh-work"), empty.path()});
    ASSERT_TRUE(tool.waitForFinished(60000));
    EXPECT_EQ(tool.exitCode(), 1);
    EXPECT_TRUE(entriesOf(empty.path()).isEmpty());
}

// While programs of the installation run, the refresh changes nothing (the
// check's own line says which: the run command asks that first); with none of
// them running the file is made anew and the old one's journal goes with it.
TEST(Setup, theRefreshChangesNothingWhileProgramsOfTheInstallationRun)
{
    // QCoreApplication keeps a reference to argc and the pointer to argv, so these must outlive it
    // and are declared first. The name is a writable array because argv takes non-const char
    // pointers.
    int argc = 1;
    char name[] = "schema_setup_test";
    char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv); // the window registry's sockets

    QTemporaryDir parent;
    const QString root = parent.path() + QStringLiteral("/install");
    ASSERT_TRUE(kb::setup::run(optionsFor(root)).ok);
    const QString zwork = root + QStringLiteral("/Exe/ZWork.mdb");
    const QString work = root + QStringLiteral("/Exe/Work.mdb");
    // The inode number tells a file that was replaced from one that was left alone or changed in
    // place, which the path cannot show. 0 stands for a file that could not be examined.
    const auto identity = [](const QString &path) {
        struct stat st{};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    const auto visits = [&work] {
        kb::Database db;
        db.open(work, std::nullopt, kb::Database::OpenMode::ReadOnly);
        return db.scalar(QStringLiteral("SELECT COUNT(*) FROM [W_往療]"))->toInt();
    };
    {
        // The row marks this particular Work.mdb: the count must still be 1 after the refused
        // refresh and 0 after the one that goes through. The inner scope closes the connection
        // before the file is examined or replaced.
        kb::Database db;
        db.open(work, std::nullopt);
        db.exec(QStringLiteral("INSERT INTO [W_往療]([行],[前患家名]) VALUES(1,'患家1')"));
    }
    const ino_t heldWork = identity(work);
    const ino_t oldTemplate = identity(zwork);

    // The menu holds the file as the programs it starts do.
    kb::WindowRegistry menu;
    // The menu announces the folder with a trailing slash and the sheet without one, yet both must
    // count as programs of the same installation. They appear in the expected message in that
    // order, joined by "、".
    ASSERT_TRUE(menu.announce(root + u'/', QStringLiteral("ケルボラ")));
    kb::WindowRegistry sheet;
    ASSERT_TRUE(sheet.announce(root, QStringLiteral("受療者票")));
    const QString line = QStringLiteral("ケルボラ、受療者票（%1）を閉じてから、もう一度実行してください。何も変更していません。").arg(root);
    // The build's programs and templates, which the run command installs
    // with the refresh, pass the same guard.
    const QString build = parent.path() + QStringLiteral("/build");
    const QString reports = parent.path() + QStringLiteral("/reports");
    // The second program is the updater, which the refresh must leave out; the first must be
    // installed. Each file contains its own name after "new", so the check at the end can tell
    // that the right content arrived.
    for (const QString &program : {QStringLiteral("E_受療者票"), QStringLiteral("ケルボラ改版")}) {
        QFile file(build + u'/' + program);
        // The folder is created on the left of && because open() does not make missing folders;
        // swapping the two conditions would make the first round fail. The template below follows
        // the same order.
        ASSERT_TRUE(QDir().mkpath(build) && file.open(QIODevice::WriteOnly));
        file.write("new " + program.toUtf8());
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    {
        QFile file(reports + QStringLiteral("/データ/データ.rpt"));
        ASSERT_TRUE(QDir().mkpath(reports + QStringLiteral("/データ")) && file.open(QIODevice::WriteOnly));
        file.write("new template");
    }
    const QString program = root + QStringLiteral("/Exe/E_受療者票");
    const QString report = root + QStringLiteral("/Reports/データ/データ.rpt");
    // A refusal has to come before any change: no program or template copied, both databases still
    // the same files, the marker row still there, and no .new file left beside them.
    const auto refused = kb::setup::refreshWorkTemplates(root, build, reports);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.message, line);
    EXPECT_FALSE(QFileInfo::exists(program));
    EXPECT_FALSE(QFileInfo::exists(report));
    EXPECT_EQ(identity(work), heldWork);
    EXPECT_EQ(visits(), 1);
    EXPECT_EQ(identity(zwork), oldTemplate);
    EXPECT_FALSE(QFileInfo::exists(zwork + QStringLiteral(".new")));
    EXPECT_FALSE(QFileInfo::exists(work + QStringLiteral(".new")));

    // The programs that run, the menu first, on the one line the run command
    // shows, whatever temporary folder the tool is given: its own, "/", one
    // that does not exist, one it cannot write, another one. It makes nothing
    // in any of them.
    const QString readOnly = parent.path() + QStringLiteral("/readonly");
    const QString missing = parent.path() + QStringLiteral("/missing");
    const QString other = parent.path() + QStringLiteral("/other");
    ASSERT_TRUE(QDir().mkpath(readOnly));
    ASSERT_TRUE(QDir().mkpath(other));
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0555), 0);
    // Restores write permission when the test ends, including when a failed ASSERT leaves the
    // function early. It is set up right after the chmod so that no return can come between the
    // two.
    const auto writable = qScopeGuard([&] { ::chmod(QFile::encodeName(readOnly).constData(), 0755); });
    const QStringList rootBefore = entriesOf(QStringLiteral("/"));
    // The empty string leaves the environment as it is; the other values replace TMPDIR for the
    // child only. The answer must be the same in each case, and standard error must hold that one
    // line and nothing more.
    for (const QString &temp : {QString(), QStringLiteral("/"), missing, readOnly, other}) {
        SCOPED_TRACE(temp.toStdString());
        QProcess tool;
        if (!temp.isEmpty()) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("TMPDIR"), temp);
            tool.setProcessEnvironment(env);
        }
        tool.start(QStringLiteral(KERBORA_SETUP_EXE), {QStringLiteral("--check-closed"), root});
        ASSERT_TRUE(tool.waitForFinished(60000));
        EXPECT_EQ(tool.exitCode(), 1);
        EXPECT_EQ(QString::fromUtf8(tool.readAllStandardError()), line + u'\n');
    }
    EXPECT_EQ(entriesOf(QStringLiteral("/")), rootBefore);
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_TRUE(entriesOf(readOnly).isEmpty());
    EXPECT_TRUE(entriesOf(other).isEmpty());
    // Both announcements have to be withdrawn before the installation counts as closed. Success is
    // silent: the check returns ok with an empty message.
    menu.withdraw();
    sheet.withdraw();
    const auto closed = kb::setup::checkProgramsClosed(root);
    EXPECT_TRUE(closed.ok);
    EXPECT_TRUE(closed.message.isEmpty());

    // None runs: a new file, without the journal a killed write left beside the old one.
    QFile journal(work + QStringLiteral("-journal"));
    ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
    journal.write(QByteArray(4096, '\x5a'));
    journal.close();
    const auto made = kb::setup::refreshWorkTemplates(root, build, reports);
    ASSERT_TRUE(made.ok) << qPrintable(made.message);
    EXPECT_NE(identity(work), heldWork);
    EXPECT_FALSE(journal.exists());
    EXPECT_EQ(visits(), 0);
    // The programs but the updater, and the templates, each renamed into place.
    const auto read = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // The content proves that the build's file arrived, and the owner's execute bit that it can be
    // started. The updater must still be absent, and no name containing .new may remain in Exe, so
    // every temporary file there was renamed or removed.
    EXPECT_EQ(read(program), QByteArray("new E_受療者票"));
    EXPECT_TRUE(QFileInfo(program).permissions() & QFile::ExeOwner);
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/Exe/ケルボラ改版")));
    EXPECT_EQ(read(report), QByteArray("new template"));
    EXPECT_TRUE(entriesOf(root + QStringLiteral("/Exe")).filter(QStringLiteral(".new")).isEmpty());
}
