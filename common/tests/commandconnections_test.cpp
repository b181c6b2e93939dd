// The one way a window connects a command (common/command.h): no window of
// any program connects a button's click or an action's trigger itself, and
// so runs a command outside its step; and no window keeps a flag of its own
// to hold or drop a close, which the step holds (holdClose).
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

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
    const QRegularExpression flags(QStringLiteral(R"(\b(m_running|m_closeHeld|m_closing|QuitHolds|WaitInputFilter)\b)"));
    const QStringList found = linesMatching(flags, {});
    EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
}

} // namespace
