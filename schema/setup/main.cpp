/*
 * Turns the command line into one kb::setup::Options, hands it to kb::setup::run and reports the
 * Result as a line of text and an exit code. Command lines that cannot be parsed, or that do not
 * name exactly one folder, end here with the usage text on stderr and exit code 1, before run is
 * called.
 */
#include "schema/setup/setup.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kerbora-setup"));

    // Every line the tool prints is the practice's, in Japanese: the
    // parser's own help and error texts are not used.
    QCommandLineParser parser;
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    // The third argument, a value name, is what makes the parser expect a value after the option;
    // options built without one are plain switches.
    const QCommandLineOption month(QStringLiteral("month"), QString(), QStringLiteral("yyyymm"));
    const QCommandLineOption demo(QStringLiteral("demo"));
    const QCommandLineOption postal(QStringLiteral("postal"), QString(), QStringLiteral("file"));
    const QCommandLineOption reports(QStringLiteral("reports"), QString(), QStringLiteral("dir"));
    const QCommandLineOption programs(QStringLiteral("programs"), QString(), QStringLiteral("dir"));
    const QCommandLineOption force(QStringLiteral("force"));
    const QCommandLineOption noRegister(QStringLiteral("no-register"));
    const QCommandLineOption refreshWork(QStringLiteral("refresh-work"));
    const QCommandLineOption checkClosed(QStringLiteral("check-closed"));
    const QCommandLineOption recover(QStringLiteral("recover"));
    const QCommandLineOption copyAway(QStringLiteral("copy-away"), QString(), QStringLiteral("dir"));
    const QCommandLineOption putBack(QStringLiteral("put-back"), QString(), QStringLiteral("dir"));
    parser.addOptions({help, month, demo, postal, reports, programs, force, noRegister, refreshWork, checkClosed, recover, copyAway, putBack});
    // parse() only reports failure, whereas process() would print Qt's own text and exit. It comes
    // before the help check, so an unknown option given along with --help is still an error.
    if (!parser.parse(QCoreApplication::arguments())) {
        QString why;
        if (!parser.unknownOptionNames().isEmpty()) {
            // The parser gives names without dashes, so "foo" is shown as "--foo".
            why = QStringLiteral("kerbora-setup: オプション %1 はありません。")
                      .arg(parser.unknownOptionNames().first().prepend(QStringLiteral("--")));
        } else {
            // The parser says which option lacks its value only in its English text, between quotes.
            static const QRegularExpression quoted(QStringLiteral("'([^']*)'"));
            // From "Missing value after '--month'." this takes --month; if nothing is quoted, the
            // name stays empty.
            const QString option = quoted.match(parser.errorText()).captured(1);
            why = QStringLiteral("kerbora-setup: オプション %1 の後に、その値（フォルダ、ファイルまたは月度）を指定してください。")
                      .arg(option);
        }
        std::fprintf(stderr, "%s\n%s", qPrintable(why), qPrintable(kb::setup::usage()));
        return 1;
    }
    if (parser.isSet(help)) {
        std::fputs(qPrintable(kb::setup::usage()), stdout);
        return 0;
    }

    const QStringList folders = parser.positionalArguments();
    // The installation folder is the sole positional argument, so a path with spaces left unquoted
    // arrives as several and is refused.
    if (folders.size() != 1) {
        std::fprintf(stderr, "%s\n%s",
                     folders.isEmpty() ? "kerbora-setup: インストールフォルダが指定されていません。"
                                       : "kerbora-setup: フォルダは一つだけ指定してください。",
                     qPrintable(kb::setup::usage()));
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
    // The switch is negative and the field positive: registration is on unless --no-register is
    // given.
    options.registerPath = !parser.isSet(noRegister);
    options.refreshWork = parser.isSet(refreshWork);
    options.checkClosed = parser.isSet(checkClosed);
    options.recover = parser.isSet(recover);
    // value() is empty both for an absent option and for --copy-away "", so the Given flags carry
    // the difference; the same holds for --put-back.
    options.copyAwayGiven = parser.isSet(copyAway);
    options.copyAwayTo = parser.value(copyAway);
    options.putBackGiven = parser.isSet(putBack);
    options.putBackFrom = parser.value(putBack);

    const kb::setup::Result result = kb::setup::run(options);
    if (!result.message.isEmpty())
        std::fprintf(result.ok ? stdout : stderr, "%s\n", qPrintable(result.message));
    // The code is passed on unchanged because ok alone cannot tell a refusal that changed nothing
    // (1 in the copy commands) from a failure during the work (2).
    return result.exitCode;
}
