// One installation, however it is named: its path, a link to it, a link to
// its parent, a trailing "/", a path relative to where the tool runs, and a
// second mount of it (where the machine lets a test mount). Every command of
// the set-up tool acts on it, or refuses, exactly as through its path; every
// guard, journal and mark is found through any of the names.

#include "common/halfdone.h"
#include "common/installationguard.h"
#include "common/programs.h"
#include "common/updatemark.h"
#include "platform/heldfile.h"
#include "platform/windowregistry.h"
#include "schema/setup/practicecopy.h"
#include "schema/setup/setup.h"
#include "schema/tests/stoppedruns.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using kb::test::entriesOf;

// The names an installation at parent/install is reached by, each with the
// folder the tool runs in.
struct Name
{
    QString label;
    QString given;
    QString workingFolder;
};

// A second mount of the installation, where this machine lets the test make
// one (as root, with mount rights): unmounted when it goes.
class BindMount
{
public:
    BindMount(const QString &source, const QString &target)
        : m_target(target)
    {
#ifdef Q_OS_LINUX
        if (::geteuid() == 0 && QDir().mkpath(target)
            && ::mount(QFile::encodeName(source).constData(), QFile::encodeName(target).constData(), nullptr, MS_BIND,
                       nullptr) == 0)
            m_mounted = true;
#endif
    }
    ~BindMount()
    {
#ifdef Q_OS_LINUX
        if (m_mounted)
            ::umount2(QFile::encodeName(m_target).constData(), MNT_DETACH);
#endif
    }
    bool mounted() const { return m_mounted; }

private:
    QString m_target;
    bool m_mounted = false;
};

class InstallationNames : public kb::test::InstalledFolder
{
protected:
    void SetUp() override
    {
        InstalledFolder::SetUp();
        const QString links = parent.path() + QStringLiteral("/links");
        ASSERT_TRUE(QDir().mkpath(links));
        ASSERT_TRUE(QFile::link(root, links + QStringLiteral("/リンク")));
        ASSERT_TRUE(QFile::link(parent.path(), links + QStringLiteral("/親")));
        names = {
            {QStringLiteral("path"), root, QDir::tempPath()},
            {QStringLiteral("link"), links + QStringLiteral("/リンク"), QDir::tempPath()},
            {QStringLiteral("linked parent"), links + QStringLiteral("/親/install"), QDir::tempPath()},
            {QStringLiteral("trailing slash"), root + u'/', QDir::tempPath()},
            {QStringLiteral("relative"), QStringLiteral("install"), parent.path()},
            {QStringLiteral("link with a space"), links + QStringLiteral("/my link"), QDir::tempPath()},
        };
        ASSERT_TRUE(QFile::link(root, links + QStringLiteral("/my link")));
        mount = std::make_unique<BindMount>(root, parent.path() + QStringLiteral("/mounted"));
        if (mount->mounted())
            names.append({QStringLiteral("second mount"), parent.path() + QStringLiteral("/mounted"), QDir::tempPath()});
    }

    std::pair<int, QString> tool(const Name &name, QStringList arguments) const
    {
        arguments.append(name.given);
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(name.workingFolder);
        p.start(QStringLiteral(KERBORA_SETUP_EXE), arguments);
        EXPECT_TRUE(p.waitForFinished(120000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
    }

    QList<Name> names;
    std::unique_ptr<BindMount> mount;
};

TEST_F(InstallationNames, everyNameIsTheSameFolderAndTheSameKey)
{
    for (const Name &name : std::as_const(names)) {
        SCOPED_TRACE(name.label.toStdString());
        const QString given =
            QDir::isAbsolutePath(name.given) ? name.given : name.workingFolder + u'/' + name.given;
        EXPECT_EQ(kb::WindowRegistry::socketName(given, QStringLiteral("受療者票")),
                  kb::WindowRegistry::socketName(root, QStringLiteral("受療者票")));
        if (name.label != QStringLiteral("second mount")) {
            EXPECT_EQ(kb::folderPath(given), root);
        }
    }
}

// With a program of the installation running (registered through its path),
// every writing command given any name refuses and changes nothing; with
// none, each goes ahead.
TEST_F(InstallationNames, everyCommandMeetsTheRunningProgramsThroughEveryName)
{
    int argc = 1;
    char program[] = "schema_setup_test";
    char *argv[] = {program, nullptr};
    QCoreApplication app(argc, argv);
    const QString work = root + QStringLiteral("/Exe/Work.mdb");
    const QByteArray workBefore = kb::test::sumOf(work);
    {
        kb::WindowRegistry sheet;
        ASSERT_TRUE(sheet.announce(root, QStringLiteral("受療者票")));
        for (const Name &name : std::as_const(names)) {
            SCOPED_TRACE(name.label.toStdString());
            // A second mount is named as given: it is no link to follow.
            const QString folder = name.label == QStringLiteral("second mount") ? name.given : root;
            for (const QStringList &arguments :
                 {QStringList{QStringLiteral("--check-closed")}, QStringList{QStringLiteral("--refresh-work")},
                  QStringList{QStringLiteral("--copy-away"), parent.path() + QStringLiteral("/copy")},
                  QStringList{QStringLiteral("--no-register"), QStringLiteral("--force")}}) {
                const auto [code, said] = tool(name, arguments);
                EXPECT_EQ(code, 1) << qPrintable(arguments.first() + u' ' + said);
                EXPECT_TRUE(said.contains(QStringLiteral("受療者票（%1）を閉じてから").arg(folder))) << qPrintable(said);
            }
            EXPECT_EQ(kb::test::sumOf(work), workBefore);
            EXPECT_FALSE(QFileInfo::exists(parent.path() + QStringLiteral("/copy")));
            EXPECT_TRUE(entriesOf(parent.path()).filter(QStringLiteral("置き換え前")).isEmpty());
        }
    }
    for (const Name &name : std::as_const(names)) {
        SCOPED_TRACE(name.label.toStdString());
        const QString folder = name.label == QStringLiteral("second mount") ? name.given : root;
        const auto [code, said] = tool(name, {QStringLiteral("--check-closed")});
        EXPECT_EQ(code, 0) << qPrintable(said);
        const auto [refreshCode, refreshed] = tool(name, {QStringLiteral("--refresh-work")});
        EXPECT_EQ(refreshCode, 0) << qPrintable(refreshed);
        EXPECT_TRUE(refreshed.contains(QStringLiteral("%1 の作業用データベース").arg(folder))) << qPrintable(refreshed);
        // Nothing of the guard is left behind.
        EXPECT_FALSE(QFileInfo::exists(kb::installationGuardPath(root)));
    }
}

// A replacement stopped half way through one name is met through every
// other: the check refuses with the one line that finishes it, and that
// line, run as printed in a new shell, does.
TEST_F(InstallationNames, aStoppedReplacementIsFoundThroughEveryName)
{
    const QStringList force = {QStringLiteral("--no-register"), QStringLiteral("--force"), QStringLiteral("--month"),
                               QStringLiteral("202411")};
    const QString recoverLine = QStringLiteral("'%1' --recover '%2'").arg(QStringLiteral(KERBORA_SETUP_EXE), root);
    for (const QString &point : {QStringLiteral("force-listed"), QStringLiteral("force-set-aside"), QStringLiteral("force-in-place")}) {
        for (const Name &name : std::as_const(names)) {
            SCOPED_TRACE((point + u' ' + name.label).toStdString());
            // The second mount shows the folder it was made of, which the
            // replacement sets aside: its guard names the journal.
            QStringList arguments = force;
            arguments.append(names.at(1).given); // stopped through the link
            ASSERT_TRUE(kb::test::killedAt(env, point, arguments));
            const auto [code, said] = tool(name, {QStringLiteral("--check-closed")});
            EXPECT_EQ(code, 1) << qPrintable(said);
            EXPECT_EQ(kb::test::printedCommands(said), QStringList{recoverLine}) << qPrintable(said);
            const auto [recoverCode, recovered] = kb::test::runInNewShell(recoverLine, home.path(), settings.path());
            EXPECT_EQ(recoverCode, 0) << qPrintable(recovered);
            EXPECT_FALSE(kb::halfDoneCommand(root));
            // What a finished replacement set aside goes back, for the next round.
            for (const QString &kept : entriesOf(parent.path()).filter(QStringLiteral("install-置き換え前-"))) {
                ASSERT_TRUE(QDir(root).removeRecursively());
                ASSERT_TRUE(QDir().rename(parent.path() + u'/' + kept, root));
                QFile::remove(root + u'/' + QLatin1String(kb::setup::CopyListName));
            }
            EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/Data/202410/ケルボラ.dat")));
        }
    }
}

// --force given a link replaces the installation the link names and says so;
// the link stays a link, and the line it prints puts the old one back.
TEST_F(InstallationNames, aReplacementThroughALinkReplacesTheFolderItNames)
{
    const Name &link = names.at(1);
    const auto [code, said] = tool(link, {QStringLiteral("--no-register"), QStringLiteral("--force")});
    ASSERT_EQ(code, 0) << qPrintable(said);
    EXPECT_TRUE(said.startsWith(QStringLiteral("%1 は %2 へのリンクです。%2 について実行しました。").arg(link.given, root)))
        << qPrintable(said);
    EXPECT_TRUE(QFileInfo(link.given).isSymLink());
    const QStringList kept = entriesOf(parent.path()).filter(QStringLiteral("install-置き換え前-"));
    ASSERT_EQ(kept.size(), 1) << qPrintable(said);
    EXPECT_TRUE(said.contains(parent.path() + u'/' + kept.first())) << qPrintable(said);
    EXPECT_TRUE(QFileInfo::exists(parent.path() + u'/' + kept.first() + QStringLiteral("/Data/202410/ケルボラ.dat")));
    const QStringList lines = kb::test::printedCommands(said);
    ASSERT_EQ(lines.size(), 1) << qPrintable(said);
    const auto [backCode, back] = kb::test::runInNewShell(lines.first(), home.path(), settings.path());
    EXPECT_EQ(backCode, 0) << qPrintable(back);
}

// A put-back into the installation given by a link works as through its path.
TEST_F(InstallationNames, aPutBackThroughALinkWorks)
{
    const Name &link = names.at(1);
    const QString copy = parent.path() + QStringLiteral("/copy");
    const auto [copyCode, copied] = tool(link, {QStringLiteral("--copy-away"), copy});
    ASSERT_EQ(copyCode, 0) << qPrintable(copied);
    const auto [code, said] = tool(link, {QStringLiteral("--put-back"), copy});
    EXPECT_EQ(code, 0) << qPrintable(said);
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/Data/202410/ケルボラ.dat")));
}

} // namespace
