#include "schema/setup/setup.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kerbora-setup"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Lays out a ケルボラ installation."));
    parser.addHelpOption();
    const QCommandLineOption month(QStringLiteral("month"), QStringLiteral("The current month, yyyymm."), QStringLiteral("yyyymm"));
    const QCommandLineOption demo(QStringLiteral("demo"), QStringLiteral("Add the demo practice."));
    const QCommandLineOption postal(QStringLiteral("postal"), QStringLiteral("Japan Post's KEN_ALL.CSV to import."), QStringLiteral("file"));
    const QCommandLineOption reports(QStringLiteral("reports"), QStringLiteral("Report templates to copy into Reports/."), QStringLiteral("dir"));
    const QCommandLineOption programs(QStringLiteral("programs"), QStringLiteral("Built programs to copy into Exe/."), QStringLiteral("dir"));
    const QCommandLineOption force(QStringLiteral("force"), QStringLiteral("Replace an existing installation."));
    const QCommandLineOption noRegister(QStringLiteral("no-register"), QStringLiteral("Do not record the folder in the ApplicationPath setting."));
    const QCommandLineOption refreshWork(QStringLiteral("refresh-work"),
                                         QStringLiteral("Only rewrite the work-database template and Work.mdb of an existing installation "
                                                        "(Work.mdb stays while running programs hold it)."));
    const QCommandLineOption checkClosed(QStringLiteral("check-closed"),
                                         QStringLiteral("Only say which programs of the installation are running (exit 1 when any is)."));
    const QCommandLineOption copyAway(QStringLiteral("copy-away"),
                                      QStringLiteral("Only copy the practice's data of the installation into the new folder DIR."),
                                      QStringLiteral("dir"));
    const QCommandLineOption putBack(QStringLiteral("put-back"),
                                     QStringLiteral("Only put the copy in DIR back into the installation."), QStringLiteral("dir"));
    parser.addOptions({month, demo, postal, reports, programs, force, noRegister, refreshWork, checkClosed, copyAway, putBack});
    parser.addPositionalArgument(QStringLiteral("folder"), QStringLiteral("The install folder to create."));
    parser.process(app);

    const QStringList folders = parser.positionalArguments();
    if (folders.size() != 1) {
        std::fputs(qPrintable(kb::setup::usage()), stderr);
        return 1;
    }

    kb::setup::Options options;
    options.installFolder = folders.first();
    if (parser.isSet(month))
        options.month = parser.value(month); // an empty --month "" is refused, not taken as this month
    options.demo = parser.isSet(demo);
    options.postalFile = parser.value(postal);
    options.reportsFolder = parser.value(reports);
    options.programsFolder = parser.value(programs);
    options.force = parser.isSet(force);
    options.registerPath = !parser.isSet(noRegister);
    options.refreshWork = parser.isSet(refreshWork);
    options.checkClosed = parser.isSet(checkClosed);
    options.copyAwayGiven = parser.isSet(copyAway);
    options.copyAwayTo = parser.value(copyAway);
    options.putBackGiven = parser.isSet(putBack);
    options.putBackFrom = parser.value(putBack);

    const kb::setup::Result result = kb::setup::run(options);
    if (!result.message.isEmpty())
        std::fprintf(result.ok ? stdout : stderr, "%s\n", qPrintable(result.message));
    return result.exitCode;
}
