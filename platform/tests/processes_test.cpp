#include "platform/processes.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#ifdef Q_OS_LINUX
#include <csignal>

#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

// The environment variable that makes this test program the child that
// moves a month to the trash, and the month it moves.
constexpr char TrashChildMonth[] = "KB_TRASH_CHILD_MONTH";

using kb::ProcessAction;
using kb::ProcessRecorder;

class ProcessesTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        ProcessRecorder::setRecording(false);
        ProcessRecorder::clear();
    }
};

TEST_F(ProcessesTest, RecordingStartsNothingAndGivesTheConfiguredResult)
{
    ProcessRecorder::setRecording(true);
    EXPECT_TRUE(kb::startProgram("/opt/kerbora/Exe/E_受療者票"));
    EXPECT_TRUE(kb::openWithDesktop(QUrl::fromLocalFile("/opt/kerbora/Exe/使用説明書.pdf")));

    ProcessRecorder::setRecording(true, false, "ごみ箱へ移動できません");
    QString error;
    EXPECT_FALSE(kb::moveToTrash("/opt/kerbora/Data/202301", &error));
    EXPECT_EQ(error, "ごみ箱へ移動できません");

    const QList<kb::ProcessRequest> requests = ProcessRecorder::requests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0].action, ProcessAction::StartProgram);
    EXPECT_EQ(requests[0].target, "/opt/kerbora/Exe/E_受療者票");
    EXPECT_EQ(requests[1].action, ProcessAction::OpenWithDesktop);
    EXPECT_EQ(requests[1].target, "file:///opt/kerbora/Exe/使用説明書.pdf");
    EXPECT_EQ(requests[2].action, ProcessAction::MoveToTrash);
    ProcessRecorder::clear();
    EXPECT_TRUE(ProcessRecorder::requests().isEmpty());
}

TEST_F(ProcessesTest, MissingProgramIsNotStarted)
{
    QTemporaryDir dir;
    EXPECT_FALSE(kb::startProgram(dir.filePath("nothing-here")));
}

// A month folder goes to the trash whole. HOME, the user's data folder and
// the working folder are redirected into a temporary folder so that the
// user's own trash is left alone.
class TrashTest : public ProcessesTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_saved = {{"HOME", qgetenv("HOME")}, {"XDG_DATA_HOME", qgetenv("XDG_DATA_HOME")}};
        m_had = {qEnvironmentVariableIsSet("HOME"), qEnvironmentVariableIsSet("XDG_DATA_HOME")};
        m_cwd = QDir::currentPath();
        ASSERT_TRUE(QDir().mkpath(path("home")));
        ASSERT_TRUE(QDir().mkpath(path("started-in")));
        qputenv("HOME", path("home").toLocal8Bit());
        qunsetenv("XDG_DATA_HOME");
        QDir::setCurrent(path("started-in"));
    }
    void TearDown() override
    {
        QDir::setCurrent(m_cwd);
        for (int i = 0; i < 2; ++i) {
            if (m_had[i])
                qputenv(m_saved[i].first, m_saved[i].second);
            else
                qunsetenv(m_saved[i].first);
        }
        ProcessesTest::TearDown();
    }
    QString path(const QString &relative) const { return m_dir.filePath(relative); }
    static QString makeMonth(const QString &parent, const QString &name = QStringLiteral("202301"))
    {
        const QString month = parent + "/Data/" + name;
        QDir().mkpath(month);
        writeFile(month + "/ケルボラ.dat", "x");
        return month;
    }
    QString homeTrash() const { return path("home/.local/share/Trash"); }
    // The month 202301 of an installation made anew, with no trash yet.
    QString freshMonth() const
    {
        QDir(path("home/.local")).removeRecursively();
        QDir(path("ケルボラ")).removeRecursively();
        return makeMonth(path("ケルボラ"));
    }
    static void writeFile(const QString &file, const QByteArray &text)
    {
        QFile f(file);
        if (f.open(QIODevice::WriteOnly))
            f.write(text);
    }
    // The entries of a folder, hidden ones too, by name.
    static std::string entries(const QString &folder)
    {
        return QDir(folder)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)
            .join(u' ')
            .toStdString();
    }
    // Starts this test program as the child that moves `month` to the trash,
    // stopped at `point` (KERBORA_TRASH_STOP_AT; "" runs the move to its end).
    void startTrashChild(QProcess &child, const QString &month, const char *point) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(TrashChildMonth), month);
        env.insert(QStringLiteral("HOME"), path("home"));
        env.remove(QStringLiteral("XDG_DATA_HOME"));
        env.insert(QStringLiteral("KERBORA_TRASH_STOP_AT"), QString::fromLatin1(point));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_also_run_disabled_tests"),
                     QStringLiteral("--gtest_filter=TrashChild.DISABLED_MovesAMonth")});
    }

    static QByteArray readFile(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
    }
    // A trash entry's note as a desktop reads it: its group, where the entry
    // came from (percent-encoded; from the drive's top folder `top` for a
    // drive's trash) and when. Empty when it is whole, else what is wrong.
    static std::string noteFault(const QString &note, const QString &original, const QString &top = QString())
    {
        const QList<QByteArray> lines = readFile(note).split('\n');
        if (lines.size() < 3 || lines[0] != "[Trash Info]" || !lines[1].startsWith("Path=")
            || !lines[2].startsWith("DeletionDate="))
            return "not whole: " + readFile(note).toStdString();
        const QByteArray path = lines[1].mid(5);
        if (std::any_of(path.cbegin(), path.cend(), [](char c) { return uchar(c) >= 0x80 || c == ' '; }))
            return "not percent-encoded: " + path.toStdString();
        if (top + QUrl::fromPercentEncoding(path) != original)
            return "names " + QUrl::fromPercentEncoding(path).toStdString();
        if (!QDateTime::fromString(QString::fromLatin1(lines[2].mid(13)), u"yyyy-MM-ddTHH:mm:ss").isValid())
            return "no date: " + lines[2].toStdString();
        return std::string();
    }

    QTemporaryDir m_dir;
    QList<QPair<const char *, QByteArray>> m_saved;
    QList<bool> m_had;
    QString m_cwd;
};

// The home trash, whether the user's data folder is there or not: a missing
// one is made (for the user alone) rather than a trash's files/ and info/ in
// the folder the program was started from.
TEST_F(TrashTest, AMonthGoesToTheHomeTrashWhetherTheDataFolderIsThereOrNot)
{
    for (const bool dataFolderThere : {true, false}) {
        SCOPED_TRACE(dataFolderThere ? "data folder there" : "data folder missing");
        const QString share = path("home/.local/share");
        QDir(path("home/.local")).removeRecursively();
        if (dataFolderThere) {
            ASSERT_TRUE(QDir().mkpath(share));
        }
        const QString month = makeMonth(path("practice"));

        QString error;
        ASSERT_TRUE(kb::moveToTrash(month, &error)) << error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(month));
        EXPECT_TRUE(QFileInfo::exists(share + "/Trash/files/202301/ケルボラ.dat"));
        EXPECT_TRUE(QFileInfo::exists(share + "/Trash/info/202301.trashinfo"));
        if (!dataFolderThere) {
            EXPECT_EQ(QFile::permissions(share) & (QFile::ReadGroup | QFile::ReadOther), 0);
        }
        EXPECT_EQ(QDir(path("started-in")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(u' ').toStdString(), "");

        EXPECT_FALSE(kb::moveToTrash(month, &error)); // gone already
        EXPECT_FALSE(error.isEmpty());
    }
}

// Where no trash can be made the month stays where it was, whole, nothing is
// left beside the program, and the message says why.
TEST_F(TrashTest, AMonthStaysWhereNoTrashCanBeMade)
{
    QFile blocker(path("home/.local"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the data folder's parent should be
    blocker.close();
    const QString month = makeMonth(path("practice"));

    QString error;
    EXPECT_FALSE(kb::moveToTrash(month, &error));
    EXPECT_TRUE(QFileInfo::exists(month + "/ケルボラ.dat"));
    EXPECT_TRUE(error.contains("ごみ箱")) << error.toStdString();
    EXPECT_EQ(QDir(path("started-in")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(u' ').toStdString(), "");
}

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
// A move stopped at each of its steps (the program killed there) leaves the
// month either where it was or in the trash with the note a desktop puts it
// back by, whole: never in the trash without a whole note. The next delete
// (of the month after it, then of the month where it is still there) clears
// what the stopped move left: every month ends in the trash under its own
// name with its note, nothing else is left in the trash, and each is put
// back whole by its note alone.
TEST_F(TrashTest, AMoveStoppedAtAnyStepIsClearedByTheNextDelete)
{
    struct Stop
    {
        const char *point; // "" runs the move to its end
        bool inTrash;
    };
    const Stop stops[] = {{"trash-made", false}, {"note-made", false}, {"note-written", false},
                          {"moved", true},       {"move-synced", true}, {"", true}};
    const QString trash = homeTrash();
    for (const Stop &stop : stops) {
        SCOPED_TRACE(stop.point);
        const QString month = freshMonth();
        const QString next = makeMonth(path("ケルボラ"), "202302");

        QProcess child;
        startTrashChild(child, month, stop.point);
        ASSERT_TRUE(child.waitForFinished(120000));
        if (*stop.point)
            EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
        else
            EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();

        const QString moved = trash + "/files/202301";
        EXPECT_EQ(QFileInfo::exists(month), !stop.inTrash);
        EXPECT_EQ(QFileInfo::exists(moved), stop.inTrash);
        EXPECT_EQ(readFile((stop.inTrash ? moved : month) + "/ケルボラ.dat"), "x");
        if (stop.inTrash) {
            EXPECT_EQ(noteFault(trash + "/info/202301.trashinfo", month), "");
        }

        QString error;
        ASSERT_TRUE(kb::moveToTrash(next, &error)) << error.toStdString();
        EXPECT_EQ(entries(trash + "/info"), stop.inTrash ? "202301.trashinfo 202302.trashinfo" : "202302.trashinfo");
        if (!stop.inTrash) {
            ASSERT_TRUE(kb::moveToTrash(month, &error)) << error.toStdString();
        }
        EXPECT_EQ(entries(trash), "files info");
        EXPECT_EQ(entries(trash + "/files"), "202301 202302");
        EXPECT_EQ(entries(trash + "/info"), "202301.trashinfo 202302.trashinfo");
        for (const QString &name : {QStringLiteral("202301"), QStringLiteral("202302")}) {
            const QString note = trash + "/info/" + name + ".trashinfo";
            const QString original = path("ケルボラ/Data/") + name;
            EXPECT_EQ(noteFault(note, original), "") << name.toStdString();
            // Put back as a file manager does, by the note alone.
            const QList<QByteArray> lines = readFile(note).split('\n');
            ASSERT_TRUE(QDir().rename(trash + "/files/" + name, QUrl::fromPercentEncoding(lines.value(1).mid(5))));
            EXPECT_EQ(readFile(original + "/ケルボラ.dat"), "x");
        }
    }
}

// What the next delete leaves in the trash: a note only a stopped move of a
// month still where it was can have left goes (empty, cut short, or whole and
// naming the month, with nothing under its name in files/); a note of a month
// already in the trash, of another folder's month, of an entry no longer in
// the folder or another program's stays. The month is filed under the first
// name no kept entry has.
TEST_F(TrashTest, TheNextDeleteRemovesOnlyNotesAStoppedMoveLeft)
{
    struct Case
    {
        const char *what;
        QString note;      // the note's name in info/
        QByteArray text;   // its text; "@" stands for where this month was
        bool inFiles;      // whether files/ holds an entry of that name
        bool kept;         // whether the note stays
        const char *filed; // the name the month is filed under
    };
    const QByteArray whole = "[Trash Info]\nPath=@\nDeletionDate=2024-01-02T03:04:05\n";
    const Case cases[] = {
        {"empty", "202301.trashinfo", "", false, false, "202301"},
        {"cut short in its path", "202301.trashinfo", "[Trash Info]\nPath=/", false, false, "202301"},
        {"cut short in its date", "202301.trashinfo", "[Trash Info]\nPath=@\nDeletionDa", false, false, "202301"},
        {"whole, the month never moved", "202301.trashinfo", whole, false, false, "202301"},
        {"of a second move", "202301.2.trashinfo", whole, false, false, "202301"},
        {"whole, the month in the trash", "202301.trashinfo", whole, true, true, "202301.2"},
        {"empty, its entry in the trash", "202301.trashinfo", "", true, true, "202301.2"},
        {"another folder's month", "202301.trashinfo",
         "[Trash Info]\nPath=/elsewhere/Data/202301\nDeletionDate=2024-01-02T03:04:05\n", false, true, "202301.2"},
        {"another program's, cut short", "202301.trashinfo", "[Trash Info]\nPath=/home/", false, true, "202301.2"},
        {"of an entry not in the folder", "202212.trashinfo", "", false, true, "202301"},
    };
    const QString trash = homeTrash();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString month = freshMonth();
        ASSERT_TRUE(QDir().mkpath(trash + "/info"));
        ASSERT_TRUE(QDir().mkpath(trash + "/files"));
        QByteArray text = c.text;
        text.replace('@', QUrl::toPercentEncoding(month, "/"));
        writeFile(trash + "/info/" + c.note, text);
        const QString stem = c.note.chopped(int(std::strlen(".trashinfo")));
        if (c.inFiles) {
            ASSERT_TRUE(QDir().mkpath(trash + "/files/" + stem));
        }

        QString error;
        ASSERT_TRUE(kb::moveToTrash(month, &error)) << error.toStdString();
        EXPECT_EQ(readFile(trash + "/files/" + c.filed + "/ケルボラ.dat"), "x");
        EXPECT_EQ(noteFault(trash + "/info/" + c.filed + ".trashinfo", month), "");
        QStringList notes = {QString::fromLatin1(c.filed) + ".trashinfo"};
        if (c.kept) {
            EXPECT_EQ(readFile(trash + "/info/" + c.note), text);
            notes.append(c.note);
        }
        notes.sort();
        EXPECT_EQ(entries(trash + "/info"), notes.join(u' ').toStdString());
    }
}

// A move held still (SIGSTOP) holds its note: another move of the month
// leaves that note alone and files the month under the next name; the held
// move, let go, finds the month gone and takes its note back.
TEST_F(TrashTest, ANoteAHeldMoveHoldsIsLeftToIt)
{
    const QString trash = homeTrash();
    for (const char *point : {"note-made:stop", "note-written:stop"}) {
        SCOPED_TRACE(point);
        const QString month = freshMonth();
        QProcess child;
        startTrashChild(child, month, point);
        const auto reap = qScopeGuard([&child] {
            ::kill(pid_t(child.processId()), SIGCONT);
            child.kill();
            child.waitForFinished();
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return kb::processStopped(child.processId()); }, 60000));

        QString error;
        ASSERT_TRUE(kb::moveToTrash(month, &error)) << error.toStdString();
        EXPECT_EQ(entries(trash + "/files"), "202301.2");
        EXPECT_EQ(entries(trash + "/info"), "202301.2.trashinfo 202301.trashinfo");

        ::kill(pid_t(child.processId()), SIGCONT);
        ASSERT_TRUE(child.waitForFinished(120000));
        EXPECT_NE(child.exitCode(), 0);
        EXPECT_EQ(entries(trash + "/info"), "202301.2.trashinfo");
        EXPECT_EQ(readFile(trash + "/files/202301.2/ケルボラ.dat"), "x");
        EXPECT_EQ(noteFault(trash + "/info/202301.2.trashinfo", month), "");
    }
}

// A move that fails after the note is written (here a home trash that is a
// link to another drive, which a month cannot be renamed into) takes its
// note back out of the trash and leaves the month where it was, saying why.
TEST_F(TrashTest, AMoveThatFailsTakesItsNoteBack)
{
    QTemporaryDir other("/dev/shm/kerbora-trash-XXXXXX");
    if (!other.isValid() || QStorageInfo(other.path()).device() == QStorageInfo(path("home")).device())
        GTEST_SKIP() << "no second drive to try";
    ASSERT_TRUE(QDir().mkpath(path("home/.local/share")));
    ASSERT_TRUE(QFile::link(other.path(), path("home/.local/share/Trash")));
    const QString month = makeMonth(path("practice"));
    QString error;
    EXPECT_FALSE(kb::moveToTrash(month, &error));
    EXPECT_EQ(error.toStdString(),
              QStringLiteral("ごみ箱（%1）が別のドライブにあるため、移動していません。").arg(path("home/.local/share/Trash")).toStdString());
    EXPECT_EQ(readFile(month + "/ケルボラ.dat"), "x");
    EXPECT_EQ(QDir(other.filePath("info")).entryList(QDir::Files | QDir::Hidden).join(u' ').toStdString(), "");
    EXPECT_EQ(QDir(other.filePath("files")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(u' ').toStdString(),
              "");
}
#endif

#ifdef Q_OS_LINUX
// A month on another drive goes to that drive's trash, as a desktop's file
// manager puts it, its note naming it from the drive's top folder.
TEST_F(TrashTest, AMonthOnAnotherDriveGoesToThatDrivesTrash)
{
    QTemporaryDir other("/dev/shm/kerbora-trash-XXXXXX");
    if (!other.isValid() || QStorageInfo(other.path()).device() == QStorageInfo(path("home")).device())
        GTEST_SKIP() << "no second drive to try";
    const QString driveTrash = QStorageInfo(other.path()).rootPath() + "/.Trash-" + QString::number(::getuid());
    const bool trashWasThere = QFileInfo::exists(driveTrash);
    const QString month = makeMonth(other.path());
    QString error;
    const bool moved = kb::moveToTrash(month, &error);
    const QString inTrash = driveTrash + "/files/202301";
    const bool landed = QFileInfo::exists(inTrash + "/ケルボラ.dat");
    const std::string fault =
        noteFault(driveTrash + "/info/202301.trashinfo", month, QStorageInfo(other.path()).rootPath() + '/');
    if (trashWasThere) {
        QDir(inTrash).removeRecursively();
        QFile::remove(driveTrash + "/info/202301.trashinfo");
    } else {
        QDir(driveTrash).removeRecursively();
    }
    ASSERT_TRUE(moved) << error.toStdString();
    EXPECT_TRUE(landed);
    EXPECT_EQ(fault, "");
    EXPECT_FALSE(QFileInfo::exists(month));
}
#endif

// The child of the stopped moves above: moves its month to the trash.
TEST(TrashChild, DISABLED_MovesAMonth)
{
    const QString month = qEnvironmentVariable(TrashChildMonth);
    if (month.isEmpty())
        GTEST_SKIP();
    QString error;
    ASSERT_TRUE(kb::moveToTrash(month, &error)) << error.toStdString();
}

} // namespace

#ifdef Q_OS_LINUX
// A process held by a signal is stopped; one only traced (a debugger's stop)
// is not, nor one that runs; one that has ended no longer lives.
TEST(Processes, OnlyAProcessStoppedByASignalIsStopped)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (;;)
            ::pause();
    }
    const auto reap = qScopeGuard([child] {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    });
    const auto stateIs = [child](char wanted) {
        return QTest::qWaitFor(
            [&] {
                QFile stat(QStringLiteral("/proc/%1/stat").arg(child));
                if (!stat.open(QIODevice::ReadOnly))
                    return false;
                const QByteArray line = stat.readAll();
                const qsizetype end = line.lastIndexOf(')');
                return end >= 0 && line.size() > end + 2 && line.at(end + 2) == wanted;
            },
            30000);
    };
    EXPECT_TRUE(kb::processLives(child));
    ASSERT_TRUE(stateIs('S'));
    EXPECT_FALSE(kb::processStopped(child));

    ASSERT_EQ(::kill(child, SIGSTOP), 0);
    ASSERT_TRUE(stateIs('T'));
    EXPECT_TRUE(kb::processStopped(child));
    ASSERT_EQ(::kill(child, SIGCONT), 0);

    if (::ptrace(PTRACE_ATTACH, child, nullptr, nullptr) == 0) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(stateIs('t'));
        EXPECT_FALSE(kb::processStopped(child));
        ::ptrace(PTRACE_DETACH, child, nullptr, nullptr);
    }

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_FALSE(kb::processLives(child));
    EXPECT_FALSE(kb::processLives(0));
    EXPECT_FALSE(kb::processStopped(child));
}
#endif
