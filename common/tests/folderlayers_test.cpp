// A folder below another includes nothing from above it: platform/ only
// itself, common/ itself and platform/ (their tests aside: a test may use the
// fixtures of the folders above). A function both a lower and a higher
// folder use lives in the lower one.
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

TEST(FolderLayers, ALowerFolderIncludesNothingFromAFolderAboveIt)
{
    const struct
    {
        const char *folder;
        QStringList mayInclude;
    } rows[] = {
        {"platform", {QStringLiteral("platform")}},
        {"common", {QStringLiteral("common"), QStringLiteral("platform")}},
    };
    const QRegularExpression include(QStringLiteral(R"(^\s*#\s*include\s+"([^/"]+)/[^"]*")"),
                                     QRegularExpression::MultilineOption);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.folder);
        const QString folder = QStringLiteral(KERBORA_SOURCE_DIR "/") + QLatin1String(row.folder);
        QDirIterator files(folder, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                           QDirIterator::Subdirectories);
        int read = 0;
        while (files.hasNext()) {
            const QString path = files.next();
            if (path.mid(folder.size()).startsWith(QLatin1String("/tests/")))
                continue;
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(path);
            ++read;
            QRegularExpressionMatchIterator includes = include.globalMatch(QString::fromUtf8(file.readAll()));
            while (includes.hasNext()) {
                const QRegularExpressionMatch line = includes.next();
                EXPECT_TRUE(row.mayInclude.contains(line.captured(1)))
                    << qPrintable(path.mid(folder.size() + 1)) << ": " << qPrintable(line.captured(0).trimmed());
            }
        }
        EXPECT_GT(read, 0);
    }
}

} // namespace
