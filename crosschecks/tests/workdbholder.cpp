// Stands for a program that keeps the work database open, as every program
// with a work connection does: it opens Exe/Work.mdb of the installation named
// by KERBORA_APPLICATION_PATH, announces itself under the caption given as its
// argument and writes "ready". Each line "save" on its input then rewrites the
// rows of W_往療 in one transaction, as the sheet keeps its visit list, and
// answers "saved", or "error " and the text its box would show (on one line).
// A line "write" starts that rewrite and stops inside it, uncommitted, with
// its journal on disk, and answers "writing": the state in which a program
// killed in a write leaves the file. It ends at the end of its input. With a
// second argument "quit-menu" it also takes a quit request, as the programs
// do, but slowly: it first asks the menu to quit (as the updater would, just
// then), and ends a second later. Exit codes: 0 input ended or quit, 2 no
// installation, 3 the work database did not open, 4 the caption is taken.

#include "common/apppaths.h"
#include "common/monthdb.h"
#include "platform/windowregistry.h"

#include <QByteArrayView>
#include <QCoreApplication>
#include <QTimer>

#include <iostream>
#include <optional>
#include <string>
#include <thread>

namespace {

void answer(const QString &line)
{
    std::cout << line.toStdString() << std::endl;
}

void rewriteVisits(kb::Database &work, const QString &name)
{
    work.exec(QStringLiteral("DELETE FROM [W_往療]"));
    for (int row = 1; row <= 3; ++row)
        work.exec(QStringLiteral("INSERT INTO [W_往療]([行],[前患家名]) VALUES(?,?)"), row, name.arg(row));
}

void save(kb::Database &work)
{
    try {
        kb::WriteTransaction t(work);
        rewriteVisits(work, QStringLiteral("患家%1"));
        t.commit();
        answer(QStringLiteral("saved"));
    } catch (const kb::DbError &e) {
        answer(QStringLiteral("error ") + QString(e.message()).replace(QStringLiteral("\r\n"), QStringLiteral(" / ")));
    }
}

// Left open until the process ends.
std::optional<kb::WriteTransaction> unfinished;

void startWrite(kb::Database &work)
{
    try {
        unfinished.emplace(work);
        rewriteVisits(work, QStringLiteral("書きかけ%1"));
        answer(QStringLiteral("writing"));
    } catch (const kb::DbError &e) {
        answer(QStringLiteral("error ") + e.message());
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 64;
    if (kb::GetApplicationPath().isEmpty())
        return 2;
    kb::Database work;
    try {
        kb::openWorkDatabase(work);
    } catch (const kb::DbError &e) {
        answer(QStringLiteral("error ") + e.message());
        return 3;
    }
    kb::WindowRegistry registry;
    if (!registry.announce(kb::appPaths().InstallFolder, QString::fromLocal8Bit(argv[1])))
        return 4;
    if (argc > 2 && QByteArrayView(argv[2]) == "quit-menu") {
        QObject::connect(&registry, &kb::WindowRegistry::quitRequested, &app, [&registry] {
            const QString folder = kb::appPaths().InstallFolder;
            const bool menu = kb::WindowRegistry::isRunning(folder, QStringLiteral("ケルボラ"));
            { const kb::QuitAndWait asked(folder, {QStringLiteral("ケルボラ")}, 0); }
            answer(menu ? QStringLiteral("asked the menu") : QStringLiteral("no menu"));
            // Still running while the menu takes the request.
            QTimer::singleShot(1000, qApp, [&registry] {
                registry.withdraw();
                QCoreApplication::quit();
            });
        });
    }
    answer(QStringLiteral("ready"));

    // The input is read beside the event loop, which answers the registry.
    std::thread input([&app, &work] {
        std::string line;
        while (std::getline(std::cin, line)) {
            if (line == "save")
                QMetaObject::invokeMethod(&app, [&work] { save(work); }, Qt::BlockingQueuedConnection);
            else if (line == "write")
                QMetaObject::invokeMethod(&app, [&work] { startWrite(work); }, Qt::BlockingQueuedConnection);
        }
        QMetaObject::invokeMethod(&app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    });
    const int code = app.exec();
    input.join();
    unfinished.reset(); // rolled back while the connection is still open
    return code;
}
