#include "common/halfdone.h"
#include "common/monthdb.h"
#include "platform/database.h"
#include "schema/setup/practicecopy.h"
#include "schema/tests/stoppedruns.h"
#include "schema/setup/setup.h"
#include "platform/installsettings.h"
#include "platform/ownerfiles.h"
#include "platform/registryfolders.h"
#include "platform/windowregistry.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMap>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <memory>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Tree = QMap<QString, QByteArray>;

// Every file below `folder` (hidden ones too), by its path there, with the
// checksum of its bytes.
Tree treeOf(const QString &folder)
{
    Tree tree;
    const QDir base(folder);
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << qPrintable(f.fileName());
        tree.insert(base.relativeFilePath(f.fileName()), QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256));
    }
    return tree;
}

void writeFile(const QString &path, const QByteArray &bytes, QIODevice::OpenMode mode = QIODevice::WriteOnly)
{
    QFile f(path);
    ASSERT_TRUE(f.open(mode)) << qPrintable(path);
    f.write(bytes);
}

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

int modeOf(const QString &path)
{
    struct stat st{};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

QStringList foldersAside(const QString &root)
{
    return QDir(root).entryList({QString::fromUtf8(kb::setup::PutAsidePrefix) + u'*'}, QDir::Dirs);
}

using kb::test::runTool;

// A process frozen in the middle of its start: it holds the lock of the
// caption's registration, as a start takes it, and stops. Its ID, or -1.
pid_t stoppedHolderOf(const QString &root, const QString &caption)
{
    const QString lockFile = kb::usableRegistryPlace() + u'/' + kb::WindowRegistry::socketName(root, caption)
                             + QStringLiteral(".lock");
    const pid_t child = ::fork();
    if (child == 0) {
        QLockFile lock(lockFile);
        if (!lock.tryLock(0))
            ::_exit(3);
        ::raise(SIGSTOP);
        ::_exit(0);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, WUNTRACED) != child || !WIFSTOPPED(status))
        return -1;
    return child;
}

// A demo installation of its own and settings of its own, as a practice has
// them: the ApplicationPath that names it and a value of the practice's.
class PracticeCopy : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsHome.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsHome.path());
        root = parent.path() + QStringLiteral("/install");
        kb::setup::Options o;
        o.installFolder = root;
        o.month = QStringLiteral("202410");
        o.demo = true;
        o.registerPath = false;
        const auto made = kb::setup::run(o);
        ASSERT_TRUE(made.ok) << qPrintable(made.message);
        ASSERT_TRUE(kb::writeApplicationPathSetting(root + u'/'));
        ASSERT_TRUE(kb::writeSystemSetting(QStringLiteral("RemoteSupportHost"), QStringLiteral("support.example")));
        settingsFile = QSettings(QStringLiteral("KORVEL"), QStringLiteral("ケルボラ")).fileName();
        ASSERT_TRUE(QFileInfo(settingsFile).isFile());
    }

    QString at(const QString &name) const { return parent.path() + u'/' + name; }

    // The installation and the settings, to show that a refusal changed nothing.
    Tree state() const
    {
        Tree t = treeOf(root);
        QFile f(settingsFile);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        t.insert(QStringLiteral("settings"), QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256));
        return t;
    }

    int argc = 1;
    char name[18] = "schema_setup_test";
    char *argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv}; // the window registry's sockets
    QTemporaryDir settingsHome;
    QTemporaryDir parent;
    QString root;
    QString settingsFile;
};

// Copied away, changed (a month changed, one removed, one made, the
// practitioner and a setting changed), put back: every file as it was at the
// copy, and what was there before the put-back kept in a folder that puts it
// back again.
TEST_F(PracticeCopy, copiesAwayAndPutsBackEveryFileAndKeepsTheOldOnesToGoBackTo)
{
    const QString copy = at(QStringLiteral("ケルボラ-copy"));
    const Tree data = treeOf(root + QStringLiteral("/Data"));
    const Tree before = state();
    const auto away = kb::setup::copyAway(root, copy);
    ASSERT_TRUE(away.ok) << qPrintable(away.message);
    EXPECT_TRUE(away.message.contains(QStringLiteral("9 個のファイルを元のファイルとすべて照合し、ドライブに書き込みました"))) << qPrintable(away.message);
    EXPECT_EQ(treeOf(copy + QStringLiteral("/Data")), data);
    for (const char *file : {"環境設定.INI", "印字位置.INI", "様式設定.mdb", "郵便番号.mdb", "バージョン.ini"}) {
        const QString exe = QStringLiteral("Exe/") + QString::fromUtf8(file);
        EXPECT_EQ(treeOf(copy + QStringLiteral("/Exe")).value(QString::fromUtf8(file)), before.value(exe)) << file;
    }
    EXPECT_EQ(treeOf(copy).value(QString::fromUtf8(kb::setup::CopySettingsName)), before.value(QStringLiteral("settings")));
    EXPECT_EQ(modeOf(copy), 0700);
    EXPECT_EQ(modeOf(copy + QStringLiteral("/Data/202410")), 0700);
    EXPECT_EQ(modeOf(copy + QStringLiteral("/Data/202410/ケルボラ.dat")), 0600);
    // The list is the one sha256sum reads.
    if (!QStandardPaths::findExecutable(QStringLiteral("sha256sum")).isEmpty()) {
        QProcess check;
        check.setWorkingDirectory(copy);
        check.start(QStringLiteral("sha256sum"), {QStringLiteral("-c"), QStringLiteral("--quiet"),
                                                  QString::fromUtf8(kb::setup::CopyListName)});
        ASSERT_TRUE(check.waitForFinished(60000));
        EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().constData();
    }

    writeFile(root + QStringLiteral("/Data/202410/ケルボラ.dat"), "changed", QIODevice::Append);
    ASSERT_TRUE(QDir(root + QStringLiteral("/Data/202408")).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/Data/202411")));
    writeFile(root + QStringLiteral("/Data/202411/ケルボラ.dat"), "a later month");
    writeFile(root + QStringLiteral("/Exe/環境設定.INI"), "[PERSON]\r\nNO=2\r\n");
    ASSERT_TRUE(kb::writeSystemSetting(QStringLiteral("RemoteSupportHost"), QStringLiteral("changed.example")));
    const Tree changedData = treeOf(root + QStringLiteral("/Data"));
    const Tree changed = state();

    const auto back = kb::setup::putBack(copy, root);
    ASSERT_TRUE(back.ok) << qPrintable(back.message);
    const QStringList aside = foldersAside(root);
    ASSERT_EQ(aside.size(), 1);
    const QString kept = root + u'/' + aside.first();
    EXPECT_TRUE(back.message.contains(QStringLiteral("kerbora-setup' --put-back '%1' '%2'").arg(kept, root)))
        << qPrintable(back.message);
    EXPECT_FALSE(back.message.contains(QStringLiteral("ApplicationPath"))) << qPrintable(back.message);
    Tree now = state();
    now.removeIf([](const auto &entry) { return entry.key().startsWith(QString::fromUtf8(kb::setup::PutAsidePrefix)); });
    EXPECT_EQ(now, before);
    EXPECT_EQ(kb::readSystemSetting(QStringLiteral("RemoteSupportHost")).toString(), QStringLiteral("support.example"));
    EXPECT_EQ(treeOf(kept + QStringLiteral("/Data")), changedData);
    EXPECT_EQ(treeOf(kept + QStringLiteral("/Exe")).value(QStringLiteral("環境設定.INI")),
              changed.value(QStringLiteral("Exe/環境設定.INI")));
    EXPECT_EQ(modeOf(kept), 0700);
    EXPECT_TRUE(entriesOf(root).filter(QStringLiteral(".kerbora-put-back-")).isEmpty());

    // The kept folder is a copy: putting it back undoes the put-back.
    const auto undone = kb::setup::putBack(kept, root);
    ASSERT_TRUE(undone.ok) << qPrintable(undone.message);
    EXPECT_EQ(treeOf(root + QStringLiteral("/Data")), changedData);
    EXPECT_EQ(kb::readSystemSetting(QStringLiteral("RemoteSupportHost")).toString(), QStringLiteral("changed.example"));
}

// Whatever the folder given (none, one on a drive that is not there, one that
// is no copy or not a whole one, one of another version) nothing of the
// installation or its settings changes and nothing is set aside.
TEST_F(PracticeCopy, refusesACopyThatIsNotWholeAndChangesNothing)
{
    const QString good = at(QStringLiteral("good"));
    ASSERT_TRUE(kb::setup::copyAway(root, good).ok);
    const auto copyOf = [&](const QString &name) {
        const QString folder = at(name);
        EXPECT_TRUE(kb::setup::copyAway(root, folder).ok);
        return folder;
    };
    const auto relist = [](const QString &folder) {
        QByteArray text;
        const Tree tree = treeOf(folder);
        for (auto it = tree.begin(); it != tree.end(); ++it) {
            if (it.key() != QString::fromUtf8(kb::setup::CopyListName))
                text += it.value().toHex() + "  " + it.key().toUtf8() + '\n';
        }
        writeFile(folder + u'/' + QString::fromUtf8(kb::setup::CopyListName), text);
    };

    struct Case
    {
        const char *what;
        QString folder;
        const char *said;
    };
    QList<Case> cases;
    QMap<QByteArray, QString> unreadable; // by case: a file of the copy that cannot be read
    cases.append({"no folder given", QString(), "戻す写しのフォルダが指定されていません。"});
    cases.append({"a drive that is not there", at(QStringLiteral("usb/ケルボラ-copy")), "がありません。ドライブがつながっているか"});
    const QString empty = at(QStringLiteral("empty"));
    QDir().mkpath(empty);
    cases.append({"an empty folder", empty, "はケルボラの写しではありません"});
    const QString unlisted = copyOf(QStringLiteral("unlisted"));
    QFile::remove(unlisted + u'/' + QString::fromUtf8(kb::setup::CopyListName));
    cases.append({"a copy made by hand, without its list", unlisted, "はケルボラの写しではありません"});
    const QString missing = copyOf(QStringLiteral("missing"));
    QFile::remove(missing + QStringLiteral("/Data/202409/ケルボラ.dat"));
    cases.append({"a month missing", missing, "Data/202409/ケルボラ.dat（ありません）"});
    const QString edited = copyOf(QStringLiteral("edited"));
    writeFile(edited + QStringLiteral("/Exe/印字位置.INI"), "x", QIODevice::Append);
    cases.append({"a file changed since", edited, "Exe/印字位置.INI（内容が違います）"});
    const QString outside = copyOf(QStringLiteral("outside"));
    writeFile(outside + u'/' + QString::fromUtf8(kb::setup::CopyListName),
              QByteArray(64, 'a') + "  Exe/../../outside\n", QIODevice::Append);
    cases.append({"a list that names a file outside", outside, "行目が読めません"});
    const QString noData = copyOf(QStringLiteral("nodata"));
    QDir(noData + QStringLiteral("/Data")).removeRecursively();
    relist(noData);
    cases.append({"no month", noData, "月度のデータ（Data フォルダ）がありません"});
    const QString other = copyOf(QStringLiteral("other-version"));
    writeFile(other + QStringLiteral("/Exe/バージョン.ini"), "[SYSTEM]\r\nVERSION=20990101\r\n");
    relist(other);
    cases.append({"another version", other, "写しはバージョン 20990101 のもので"});
    const QString file = at(QStringLiteral("a-file"));
    writeFile(file, "not a copy");
    cases.append({"a file given as the copy", file, "はファイルです。写しのフォルダ（kerbora-copy.sha256 のあるフォルダ）を指定してください"});
    // Links, as copy-away refuses them: one listed that points outside the
    // copy, a Data/ that is a link to another copy's, a listed file of Exe/.
    const QString linked = copyOf(QStringLiteral("linked"));
    QDir().mkpath(linked + QStringLiteral("/Data/209912"));
    QFile::link(settingsFile, linked + QStringLiteral("/Data/209912/ケルボラ.dat"));
    relist(linked);
    cases.append({"a listed link to a file outside", linked, "Data/209912/ケルボラ.dat はリンクか、通常のファイルでもフォルダでもないため"});
    const QString dataLink = copyOf(QStringLiteral("data-link"));
    QDir(dataLink + QStringLiteral("/Data")).removeRecursively();
    QFile::link(good + QStringLiteral("/Data"), dataLink + QStringLiteral("/Data"));
    cases.append({"Data a link to another copy's", dataLink, "/Data はリンクのため、扱えません"});
    const QString exeLink = copyOf(QStringLiteral("exe-link"));
    QFile::remove(exeLink + QStringLiteral("/Exe/印字位置.INI"));
    QFile::link(good + QStringLiteral("/Exe/印字位置.INI"), exeLink + QStringLiteral("/Exe/印字位置.INI"));
    cases.append({"a listed file of Exe a link", exeLink, "Exe/印字位置.INI（リンクです）"});
    // What cannot be read is named as such, not as missing (injected: file
    // modes do not bind the superuser).
    cases.append({"an unreadable list", good, "写しの一覧 %1/kerbora-copy.sha256 を読めません（読み書きが許可されていません"});
    unreadable.insert("an unreadable list", good + QStringLiteral("/kerbora-copy.sha256"));
    cases.append({"an unreadable month", good, "Data/202409/ケルボラ.dat（読めません：読み書きが許可されていません"});
    unreadable.insert("an unreadable month", good + QStringLiteral("/Data/202409/ケルボラ.dat"));

    const Tree before = state();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        kb::setFileFaultForTests([&](const QString &path, bool writing) {
            return !writing && path == unreadable.value(c.what) ? EACCES : 0;
        });
        const auto result = kb::setup::putBack(c.folder, root);
        kb::setFileFaultForTests({});
        EXPECT_EQ(result.exitCode, 1);
        QString said = QString::fromUtf8(c.said);
        if (said.contains(QStringLiteral("%1")))
            said = said.arg(c.folder);
        EXPECT_TRUE(result.message.contains(said)) << qPrintable(result.message);
        EXPECT_TRUE(result.message.endsWith(QStringLiteral("何も変更していません。"))) << qPrintable(result.message);
        EXPECT_EQ(state(), before);
    }
    EXPECT_FALSE(QFileInfo::exists(at(QStringLiteral("usb"))));
    EXPECT_TRUE(QDir(empty).isEmpty());
    // Nor is an installation that is none.
    const auto none = kb::setup::putBack(good, at(QStringLiteral("empty")));
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_TRUE(none.message.contains(QStringLiteral("インストールされていません"))) << qPrintable(none.message);
    EXPECT_TRUE(QDir(empty).isEmpty());
}

// A copy goes into a new (or empty) folder whose parent is there, never into
// one of another copy, the disk below a drive that is not mounted, or Data/.
TEST_F(PracticeCopy, copiesAwayOnlyIntoANewFolder)
{
    const QString full = at(QStringLiteral("full"));
    QDir().mkpath(full);
    writeFile(full + QStringLiteral("/note.txt"), "mine");
    const struct
    {
        const char *what;
        QString folder;
        const char *said;
    } cases[] = {
        {"no folder given", QString(), "写しを置くフォルダが指定されていません。"},
        {"a drive that is not there", at(QStringLiteral("usb/ケルボラ-copy")), "がありません。ドライブがつながっているか"},
        {"a folder with files", full, "は既にあり、空ではありません"},
        {"inside Data", root + QStringLiteral("/Data/copy"), "写しは Data フォルダの中には置けません"},
        {"a file", full + QStringLiteral("/note.txt"), "はファイルです。写しを置く新しいフォルダの名前を指定してください"},
    };
    const Tree before = state();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = kb::setup::copyAway(root, c.folder);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(result.message.contains(QString::fromUtf8(c.said))) << qPrintable(result.message);
        EXPECT_EQ(state(), before);
    }
    EXPECT_FALSE(QFileInfo::exists(at(QStringLiteral("usb"))));
    EXPECT_EQ(entriesOf(full), QStringList{QStringLiteral("note.txt")});

    const QString empty = at(QStringLiteral("empty"));
    QDir().mkpath(empty);
    EXPECT_TRUE(kb::setup::copyAway(root, empty).ok);
    EXPECT_TRUE(QFileInfo::exists(empty + u'/' + QString::fromUtf8(kb::setup::CopyListName)));
}

// Put back into another installation (a new computer, another user's
// folder): its settings then name that folder, not the one the copy came from.
TEST_F(PracticeCopy, putBackIntoAnotherFolderNamesItInTheSettings)
{
    const QString copy = at(QStringLiteral("copy"));
    ASSERT_TRUE(kb::setup::copyAway(root, copy).ok);
    const QString other = at(QStringLiteral("other"));
    kb::setup::Options o;
    o.installFolder = other;
    o.month = QStringLiteral("202501");
    o.registerPath = false;
    ASSERT_TRUE(kb::setup::run(o).ok);

    const auto back = kb::setup::putBack(copy, other);
    ASSERT_TRUE(back.ok) << qPrintable(back.message);
    EXPECT_TRUE(back.message.contains(QStringLiteral("設定の ApplicationPath を %1/ から %2/ に変えました。").arg(root, other)))
        << qPrintable(back.message);
    EXPECT_EQ(kb::readSystemSetting(QStringLiteral("ApplicationPath")).toString(), other + u'/');
    EXPECT_EQ(kb::readSystemSetting(QStringLiteral("RemoteSupportHost")).toString(), QStringLiteral("support.example"));
    EXPECT_EQ(treeOf(other + QStringLiteral("/Data")), treeOf(root + QStringLiteral("/Data")));
    const QStringList aside = foldersAside(other);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(other + u'/' + aside.first() + QStringLiteral("/Data/202501/ケルボラ.dat")));
}

// While a program of the installation runs, or a process holds a program's
// registration lock (stopped in the middle of its start), nothing is copied,
// put back or refreshed: each says so as the check does.
TEST_F(PracticeCopy, nothingMovesWhileAProgramRunsOrMayRun)
{
    const QString copy = at(QStringLiteral("copy"));
    ASSERT_TRUE(kb::setup::copyAway(root, copy).ok);
    const QString work = root + QStringLiteral("/Exe/Work.mdb");
    const Tree before = state();
    const auto nothingMoves = [&](const QString &said) {
        const auto check = kb::setup::checkProgramsClosed(root);
        EXPECT_EQ(check.exitCode, 1);
        EXPECT_TRUE(check.message.contains(said)) << qPrintable(check.message);
        kb::setup::Options forced;
        forced.installFolder = root;
        forced.month = QStringLiteral("202410");
        forced.force = true;
        forced.demo = true;
        forced.registerPath = false;
        for (const auto &result : {check, kb::setup::refreshWorkTemplates(root), kb::setup::putBack(copy, root),
                                   kb::setup::copyAway(root, at(QStringLiteral("another"))), kb::setup::run(forced)}) {
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_EQ(result.message, check.message);
        }
        EXPECT_EQ(state(), before);
        EXPECT_FALSE(QFileInfo::exists(at(QStringLiteral("another"))));
        EXPECT_TRUE(entriesOf(parent.path()).filter(QStringLiteral("置き換え前")).isEmpty());
    };
    {
        kb::WindowRegistry sheet;
        ASSERT_TRUE(sheet.announce(root, QStringLiteral("受療者票")));
        SCOPED_TRACE("a program runs");
        nothingMoves(QStringLiteral("受療者票（%1）を閉じてから、もう一度実行してください。何も変更していません。").arg(root));
    }
    const pid_t holder = stoppedHolderOf(root, QStringLiteral("ケルボラ"));
    ASSERT_GT(holder, 0);
    {
        SCOPED_TRACE("a stopped process holds the menu's registration lock");
        nothingMoves(QStringLiteral("%1 のプログラムが起動しているかどうかを確かめられません。停止しているプロセス %2")
                         .arg(root)
                         .arg(holder));
    }
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    EXPECT_TRUE(kb::setup::refreshWorkTemplates(root).ok);
}

// The practice runs the tool from a terminal: it says what it did, or why
// not, in Japanese, with exit code 0 or 1.
TEST_F(PracticeCopy, theToolCopiesAwayAndPutsBack)
{
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
    const auto tool = [&](const QStringList &arguments) { return runTool(env, arguments); };
    const QString copy = at(QStringLiteral("copy"));
    const auto [awayCode, away] = tool({QStringLiteral("--copy-away"), copy, root});
    EXPECT_EQ(awayCode, 0) << qPrintable(away);
    EXPECT_TRUE(away.contains(QStringLiteral("8 個のファイルを元のファイルとすべて照合し、ドライブに書き込みました"))) << qPrintable(away);
    const auto [unsetCode, unset] = tool({QStringLiteral("--put-back"), QString(), root});
    EXPECT_EQ(unsetCode, 1);
    EXPECT_EQ(unset, QStringLiteral("戻す写しのフォルダが指定されていません。何も変更していません。\n"));
    const auto [backCode, back] = tool({QStringLiteral("--put-back"), copy, root});
    EXPECT_EQ(backCode, 0) << qPrintable(back);
    EXPECT_TRUE(back.startsWith(QStringLiteral("写し %1 を %2 に戻しました。").arg(copy, root))) << qPrintable(back);
}

// A month added to the copy after it was made is not in its list: it is not
// put back, and the message names it and every other such file.
TEST_F(PracticeCopy, putsBackWhatTheListNamesAndNamesEveryFileItLeavesOut)
{
    const QString copy = at(QStringLiteral("copy"));
    ASSERT_TRUE(kb::setup::copyAway(root, copy).ok);
    ASSERT_TRUE(QDir().mkpath(copy + QStringLiteral("/Data/202411")));
    writeFile(copy + QStringLiteral("/Data/202411/ケルボラ.dat"), "a month made by hand");
    writeFile(copy + QStringLiteral("/Data/202410/ケルボラ.dat-journal"), "left by a program");

    const auto back = kb::setup::putBack(copy, root);
    ASSERT_TRUE(back.ok) << qPrintable(back.message);
    EXPECT_TRUE(back.message.contains(QStringLiteral("戻さなかったファイルがあります（写したあとに加わったもので、照合できません）："
                                                     "Data/202410/ケルボラ.dat-journal、Data/202411/ケルボラ.dat。")))
        << qPrintable(back.message);
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/Data/202411")));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/Data/202410/ケルボラ.dat-journal")));
}

// Where Data/ is a drive of its own, the months deleted there lie in the
// drive's trash at its top: no month, and left out of the copy with a word,
// whatever it holds (a link the copy would refuse); a put-back keeps it with
// the old Data/.
TEST_F(PracticeCopy, aDrivesTrashInDataIsLeftOutAndNamed)
{
    const QString trash = root + QStringLiteral("/Data/.Trash-1000");
    ASSERT_TRUE(QDir().mkpath(trash + QStringLiteral("/files/201901")));
    writeFile(trash + QStringLiteral("/files/201901/ケルボラ.dat"), "a deleted month");
    ASSERT_TRUE(QFile::link(QStringLiteral("/etc/passwd"), trash + QStringLiteral("/files/a-link")));
    const Tree data = treeOf(root + QStringLiteral("/Data"));

    const QString copy = at(QStringLiteral("copy"));
    const auto away = kb::setup::copyAway(root, copy);
    ASSERT_TRUE(away.ok) << qPrintable(away.message);
    EXPECT_TRUE(away.message.contains(QStringLiteral("9 個のファイル"))) << qPrintable(away.message);
    EXPECT_TRUE(away.message.endsWith(QStringLiteral("ごみ箱 Data/.Trash-1000 は写していません（削除した月度データです）。")))
        << qPrintable(away.message);
    EXPECT_FALSE(QFileInfo::exists(copy + QStringLiteral("/Data/.Trash-1000")));

    const auto back = kb::setup::putBack(copy, root);
    ASSERT_TRUE(back.ok) << qPrintable(back.message);
    EXPECT_FALSE(QFileInfo::exists(trash));
    const QStringList aside = foldersAside(root);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(treeOf(root + u'/' + aside.first() + QStringLiteral("/Data")), data);
}

// A full drive is named as such, with what to do; a copy cut off by it is
// removed whole, and a put-back stopped by it changes nothing.
TEST_F(PracticeCopy, aFullDriveIsNamedAndLeavesNothingHalfDone)
{
    const QString good = at(QStringLiteral("good"));
    ASSERT_TRUE(kb::setup::copyAway(root, good).ok);
    const QString copy = at(QStringLiteral("usb-copy"));
    kb::setFileFaultForTests([&](const QString &path, bool writing) {
        return writing && path.endsWith(QStringLiteral("/Data/202409/ケルボラ.dat")) ? ENOSPC : 0;
    });
    const auto away = kb::setup::copyAway(root, copy);
    const Tree before = state();
    const auto back = kb::setup::putBack(good, root);
    kb::setFileFaultForTests({});
    EXPECT_EQ(away.exitCode, 2);
    EXPECT_TRUE(away.message.contains(QStringLiteral("（ドライブの空き容量が足りません。空きのあるドライブを使うか、要らないファイルを消してください）")))
        << qPrintable(away.message);
    EXPECT_TRUE(away.message.endsWith(QStringLiteral("写しは残していません。インストールはそのままです。"))) << qPrintable(away.message);
    EXPECT_FALSE(away.message.contains(QStringLiteral("Unknown")));
    EXPECT_FALSE(QFileInfo::exists(copy));

    EXPECT_EQ(back.exitCode, 2);
    EXPECT_TRUE(back.message.contains(QStringLiteral("ドライブの空き容量が足りません"))) << qPrintable(back.message);
    EXPECT_TRUE(back.message.endsWith(QStringLiteral("何も変更していません。"))) << qPrintable(back.message);
    EXPECT_EQ(state(), before);
}

// A put-back killed at each of its steps (the journal written, the folder
// for the old files made, after each rename, after the settings, after the
// check), then a sheet saved meanwhile in the month database the
// installation then holds, then one command: the recovery line the check
// prints, run as printed in a new shell, or one of the tool's commands.
// Until that command, --check-closed and every program's start refuse,
// naming the put-back and that line; after it the installation and the
// settings are as before the put-back, and the sheet saved is in a file of
// the installation that the printed line puts back. A put-back let run to
// its end then puts the copy back.
TEST_F(PracticeCopy, aPutBackKilledAtAnyStepIsUndoneByTheNextRunAndLosesNothingSavedSince)
{
    const QString copy = at(QStringLiteral("copy"));
    ASSERT_TRUE(kb::setup::copyAway(root, copy).ok);
    const Tree copied = treeOf(root + QStringLiteral("/Data"));
    writeFile(root + QStringLiteral("/Data/202410/ケルボラ.dat"), "changed", QIODevice::Append);
    ASSERT_TRUE(kb::writeSystemSetting(QStringLiteral("RemoteSupportHost"), QStringLiteral("changed.example")));
    const Tree before = state();
    const QString pristine = at(QStringLiteral("pristine"));
    kb::test::copyTree(root, pristine);
    QByteArray settingsBytes;
    {
        QFile f(settingsFile);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        settingsBytes = f.readAll();
    }
    // Each point starts from the same installation and settings.
    const auto restore = [&] {
        ASSERT_TRUE(QDir(root).removeRecursively());
        for (const QString &name : entriesOf(parent.path())) {
            if (name != QStringLiteral("copy") && name != QStringLiteral("pristine")) {
                ASSERT_TRUE(QDir(at(name)).removeRecursively() || QFile::remove(at(name))) << qPrintable(name);
            }
        }
        kb::test::copyTree(pristine, root);
        writeFile(settingsFile, settingsBytes);
        ASSERT_EQ(state(), before);
    };

    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), settingsHome.path());
    const auto tool = [&](const QStringList &arguments) { return runTool(env, arguments); };
    const QString undone =
        QStringLiteral("%1 への書き戻し（写し %2 から）が途中で止まっていたため、書き戻す前の状態に戻しました。").arg(root, copy);
    // A state without the work databases that --refresh-work rewrites.
    const auto withoutWork = [](Tree t) {
        t.remove(QStringLiteral("Exe/Work.mdb"));
        t.remove(QStringLiteral("Exe/ZWork.mdb"));
        return t;
    };
    const QString recoverLine = QStringLiteral("'%1' --recover '%2'").arg(QStringLiteral(KERBORA_SETUP_EXE), root);
    // The next command after the stop, taken in turn over the points so that
    // each meets an installation without Data/, one without 環境設定.INI and
    // one holding the copy's files with a sheet saved on them.
    const QList<QStringList> nextRuns = {
        {recoverLine},
        {QStringLiteral("--refresh-work"), root},
        {QStringLiteral("--copy-away"), at(QStringLiteral("copy-after-stop")), root},
        {QStringLiteral("--force"), QStringLiteral("--no-register"), QStringLiteral("--month"), QStringLiteral("202410"), root},
        {QStringLiteral("--put-back"), copy, root},
    };
    QStringList points = {QStringLiteral("put-back-journal"), QStringLiteral("put-back-aside")};
    for (int move = 1; move <= 12; ++move)
        points.append(QStringLiteral("put-back-move-%1").arg(move));
    points += {QStringLiteral("put-back-settings"), QStringLiteral("put-back-checked")};
    for (qsizetype i = 0; i < points.size(); ++i) {
        const QStringList &next = nextRuns.at(i % nextRuns.size());
        SCOPED_TRACE((points.at(i) + u' ' + next.first()).toStdString());
        restore();
        ASSERT_TRUE(kb::test::killedAt(env, points.at(i), {QStringLiteral("--put-back"), copy, root}));

        // Half done: every program's start and the check refuse, naming it
        // and the line that undoes it.
        const std::optional<kb::HalfDoneCommand> halfDone = kb::halfDoneCommand(root);
        ASSERT_TRUE(halfDone);
        EXPECT_EQ(halfDone->kind, kb::HalfDoneCommand::Kind::PutBack);
        EXPECT_FALSE(halfDone->running);
        EXPECT_TRUE(kb::halfDoneText(root, *halfDone, QStringLiteral("\r\n")).endsWith(u'\n' + QStringLiteral("  ") + recoverLine));
        const auto [checkCode, checkSaid] = tool({QStringLiteral("--check-closed"), root + u'/'});
        EXPECT_EQ(checkCode, 1) << qPrintable(checkSaid);
        EXPECT_TRUE(checkSaid.contains(QStringLiteral("%1 への写しの書き戻し（kerbora-setup --put-back）が途中で止まっています。").arg(root)))
            << qPrintable(checkSaid);
        EXPECT_EQ(kb::test::printedCommands(checkSaid), QStringList{recoverLine}) << qPrintable(checkSaid);

        // A sheet saved on the installation as it stands (by a program
        // started before the put-back, or through the database itself).
        const QString month = root + QStringLiteral("/Data/202410/ケルボラ.dat");
        QByteArray saved;
        const bool onTheCopysData = i >= 8; // Data/ is the copy's from its seventh rename on
        if (QFileInfo::exists(month)) {
            kb::Database db;
            db.open(month, kb::databasePassword());
            EXPECT_EQ(db.exec(QStringLiteral("UPDATE [E_受療者票] SET [患者名] = ? WHERE [患者ID] = ?"),
                              QStringLiteral("コピー 時点X"), QStringLiteral("0001")),
                      1);
            db.close();
            saved = kb::test::sumOf(month);
        }

        const auto [code, said] = next.first() == recoverLine ? kb::test::runInNewShell(recoverLine, home.path(), settingsHome.path())
                                                              : tool(next);
        EXPECT_EQ(code, 0) << qPrintable(said);
        EXPECT_TRUE(said.startsWith(undone)) << qPrintable(said);
        EXPECT_FALSE(kb::halfDoneCommand(root));
        EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/.kerbora-put-back.journal")));
        EXPECT_EQ(kb::readSystemSetting(QStringLiteral("RemoteSupportHost")).toString(),
                  next.first() == QStringLiteral("--put-back") ? QStringLiteral("support.example") : QStringLiteral("changed.example"));
        if (!saved.isEmpty()) {
            // Never lost: kept in the installation, named, and put back by
            // the line printed for it.
            EXPECT_FALSE(kb::test::filesWithSum(parent.path(), saved).isEmpty()) << qPrintable(said);
            if (onTheCopysData) {
                EXPECT_TRUE(said.contains(QStringLiteral("書き戻しのあとに変わっていたもの"))) << qPrintable(said);
                const QStringList lines = kb::test::printedCommands(said);
                ASSERT_FALSE(lines.isEmpty()) << qPrintable(said);
                EXPECT_TRUE(lines.first().contains(QStringLiteral("途中で止まった書き戻しの控え-"))) << qPrintable(said);
                if (next.first() != QStringLiteral("--force")) {
                    const auto [lineCode, lineSaid] = kb::test::runInNewShell(lines.first(), home.path(), settingsHome.path());
                    EXPECT_EQ(lineCode, 0) << qPrintable(lineSaid);
                    EXPECT_EQ(kb::test::sumOf(month), saved) << qPrintable(lineSaid);
                }
                continue;
            }
        }
        if (next.first() == QStringLiteral("--force")) {
            // The installation undone is the one kept whole beside the new.
            const QStringList kept = QDir(parent.path()).entryList({QStringLiteral("install-置き換え前-*")}, QDir::Dirs);
            ASSERT_EQ(kept.size(), 1) << qPrintable(said);
            const QString old = at(kept.first());
            ASSERT_TRUE(QFile::remove(old + u'/' + QLatin1String(kb::setup::CopyListName)));
            ASSERT_TRUE(QDir(root).removeRecursively());
            ASSERT_TRUE(QDir().rename(old, root));
        } else if (next.first() == QStringLiteral("--copy-away")) {
            EXPECT_EQ(treeOf(next.at(1) + QStringLiteral("/Data")), treeOf(root + QStringLiteral("/Data")));
        } else if (next.first() == QStringLiteral("--put-back")) {
            EXPECT_EQ(treeOf(root + QStringLiteral("/Data")), copied);
            continue;
        }
        if (saved.isEmpty())
            EXPECT_EQ(withoutWork(state()), withoutWork(before));
    }
    EXPECT_FALSE(kb::test::killedAt(env, QStringLiteral("put-back-move-13"), {QStringLiteral("--put-back"), copy, root}))
        << "twelve renames, no more";
    EXPECT_EQ(treeOf(root + QStringLiteral("/Data")), copied);
}

} // namespace
