// The one way a window connects a command (common/command.h): no window of
// any program connects a button's click or an action's trigger itself, and
// so runs a command outside its step. The one way a program takes its window
// (takeProgramWindow, common/programstart.h): every program's start makes
// that call, no window holds its close, takes the launcher's quit request or
// its title bar's × by itself, and none keeps a flag of its own to hold or
// drop a close, which the step holds.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The program sources: every .cpp and .h of the tree but the tests, the
// benchmarks, the fuzzers and the build folders.
QStringList programSources()
{
    const QString root = QStringLiteral(KERBORA_SOURCE_DIR);
    QStringList files;
    QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(root).relativeFilePath(path);
        if (relative.startsWith(QStringLiteral("build")) || relative.startsWith(QStringLiteral("bench/"))
            || relative.startsWith(QStringLiteral("fuzz/")) || relative.contains(QStringLiteral("/tests/"))
            || relative.startsWith(QStringLiteral(".")))
            continue;
        files.append(relative);
    }
    files.sort();
    return files;
}

// The lines of the program sources that match pattern, as "file:line: text",
// but those of the files allowed.
QStringList linesMatching(const QRegularExpression &pattern, const QStringList &allowed)
{
    QStringList found;
    const QString root = QStringLiteral(KERBORA_SOURCE_DIR);
    for (const QString &relative : programSources()) {
        if (allowed.contains(relative))
            continue;
        QFile file(root + u'/' + relative);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (pattern.match(lines[i]).hasMatch())
                found.append(QStringLiteral("%1:%2: %3").arg(relative).arg(i + 1).arg(lines[i].trimmed()));
        }
    }
    return found;
}

TEST(CommandConnectionsTest, EveryClickAndTriggerIsConnectedTheOneWay)
{
    ASSERT_FALSE(programSources().isEmpty()) << KERBORA_SOURCE_DIR;
    // A connect( whose signal is a click or a trigger, on the line or the one
    // it goes on from; a disconnect( undoes Qt's own.
    const QRegularExpression connection(QStringLiteral(R"((?<!dis)connect\(.*::(clicked|triggered)\b)"));
    const QStringList found = linesMatching(connection, {QStringLiteral("common/command.cpp")});
    EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
    // A connection split over two lines names its signal on the second.
    const QRegularExpression secondLine(QStringLiteral(R"(^\s*&\w+::(clicked|triggered)\b)"));
    const QStringList split = linesMatching(secondLine, {QStringLiteral("common/command.cpp")});
    EXPECT_TRUE(split.isEmpty()) << split.join(u'\n').toStdString();
}

TEST(CommandConnectionsTest, NoWindowHoldsOrDropsACloseByAFlagOfItsOwn)
{
    const QRegularExpression flags(
        QStringLiteral(R"(\b(m_running|m_closeHeld|m_closing|m_quitRequested|QuitHolds|WaitInputFilter)\b)"));
    const QStringList found = linesMatching(flags, {});
    EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
}

// What takeProgramWindow sets up is called nowhere else: a window that called
// one part by itself could leave out another.
TEST(CommandConnectionsTest, NoWindowTakesItsCloseOrTheQuitRequestByItself)
{
    const QRegularExpression parts(
        QStringLiteral(R"(\b(holdClose|closeOnQuitRequest|takeTitleBarCloseUnderHold|noteQuitRequested)\s*\()"));
    const QStringList found = linesMatching(parts, {QStringLiteral("common/step.h"), QStringLiteral("common/step.cpp"),
                                                    QStringLiteral("common/programstart.cpp")});
    EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
}

// Every window program's start takes its window: the folder of its main.cpp
// (the program's own folder where main.cpp sits in app/) makes the call.
TEST(CommandConnectionsTest, EveryProgramsStartTakesItsWindow)
{
    const QString root = QStringLiteral(KERBORA_SOURCE_DIR);
    const QStringList sources = programSources();
    const auto read = [&root](const QString &relative) {
        QFile file(root + u'/' + relative);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    const QRegularExpression call(QStringLiteral(R"(\btakeProgramWindow\s*\()"));
    int programs = 0;
    for (const QString &main : sources) {
        if (!main.endsWith(QStringLiteral("/main.cpp")) || !read(main).contains(QStringLiteral("makeWindowApplication(")))
            continue;
        ++programs;
        QString folder = main.section(u'/', 0, -2);
        if (folder.endsWith(QStringLiteral("/app")))
            folder = folder.section(u'/', 0, -2);
        const bool takes = std::any_of(sources.cbegin(), sources.cend(), [&](const QString &source) {
            return source.startsWith(folder + u'/') && !source.endsWith(QStringLiteral(".h"))
                   && call.match(read(source)).hasMatch();
        });
        EXPECT_TRUE(takes) << qPrintable(main) << ": no takeProgramWindow() in " << qPrintable(folder);
    }
    EXPECT_GE(programs, 13);
}

} // namespace
