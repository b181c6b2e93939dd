#include "common/halfdone.h"
#include "common/programstart.h"
#include "updater/mein_frm.h"
#include "updater/updaterun.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>
#include <cstring>

// ケルボラ改版 starts from the folder that holds the update (System/ beside it).
// "ケルボラ改版 --databases FOLDER" runs only the database part on the
// installation FOLDER, without a window or questions (the run command uses it
// on a reused demo installation). It refuses (exit code 1), changing nothing,
// while a program of the installation runs, as the set-up tool refuses, and
// stops (exit code 2) where a database fails or a program appears meanwhile
// (kb::updater::runDatabasePart).
int main(int argc, char *argv[])
{
    if (argc == 3 && std::strcmp(argv[1], "--databases") == 0) {
        QCoreApplication app(argc, argv);
        const QString folder = kb::folderPath(QString::fromLocal8Bit(argv[2]));
        kb::updater::DatabaseHooks hooks;
        hooks.status = [](const QString &text) { std::printf("%s\n", qPrintable(text)); };
        const kb::updater::DatabasesRun run =
            kb::updater::runDatabasePart(folder, QCoreApplication::applicationFilePath(), hooks);
        if (run.exitCode != 0)
            std::fprintf(stderr, "%s\n", qPrintable(run.message));
        return run.exitCode;
    }
    const auto app = kb::makeWindowApplication(argc, argv);
    kb::updater::MEIN_Frm window(QCoreApplication::applicationDirPath());
    // A start that does not go on has shown why: a refusal, or a failure that ended the program.
    if (!window.start())
        return 1;
    return app->exec();
}
