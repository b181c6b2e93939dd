#include "common/halfdone.h"
#include "common/programstart.h"
#include "updater/mein_frm.h"
#include "updater/updaterun.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <cstring>

// ケルボラ改版 starts from the folder that holds the update (System/ beside it).
// "ケルボラ改版 --databases FOLDER" runs only the database part on the
// installation FOLDER, without a window or questions (the run command uses it
// on a reused demo installation). It refuses (exit code 1), changing nothing,
// while a program of the installation runs, as the set-up tool refuses.
int main(int argc, char *argv[])
{
    if (argc == 3 && std::strcmp(argv[1], "--databases") == 0) {
        QCoreApplication app(argc, argv);
        QString folder = QDir::cleanPath(QString::fromLocal8Bit(argv[2]));
        // Nothing is migrated in an installation a put-back or a replacement
        // has left half done (its months may stand elsewhere), nor beside a
        // program of the installation, the updater's window too.
        if (const std::optional<kb::HalfDoneCommand> halfDone = kb::halfDoneCommand(folder)) {
            std::fprintf(stderr, "%s\n", qPrintable(kb::halfDoneText(folder, *halfDone, QStringLiteral("\n"))));
            return 1;
        }
        if (const std::optional<QString> inUse = kb::installationInUse(folder)) {
            std::fprintf(stderr, "%s\n", qPrintable(*inUse));
            return 1;
        }
        const int version = kb::updater::readInstalledVersion(folder);
        kb::updater::DatabaseHooks hooks;
        hooks.status = [](const QString &text) { std::printf("%s\n", qPrintable(text)); };
        kb::updater::DatabaseOutcome outcome = kb::updater::migrateMonthDatabases(folder, version, hooks);
        if (outcome.ok)
            outcome = kb::updater::updateFormStyleDatabase(folder);
        if (!outcome.ok) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(outcome.failedPath), qPrintable(outcome.message));
            return 2;
        }
        return 0;
    }
    const auto app = kb::makeWindowApplication(argc, argv);
    kb::updater::MEIN_Frm window(QCoreApplication::applicationDirPath());
    // A start that does not go on has shown why: a refusal, or a failure that ended the program.
    if (!window.start())
        return 1;
    return app->exec();
}
