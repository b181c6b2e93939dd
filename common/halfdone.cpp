#include "common/halfdone.h"

#include "platform/heldfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace kb {

namespace {

constexpr char ToolName[] = "kerbora-setup";

// The guard's and the journals' paths of a folder that folderPath gave
// already: one look at the installation names it once.
QString guardPathIn(const QString &folder)
{
    return folder + u'/' + QLatin1String(InstallationGuardName);
}

QString putBackJournalIn(const QString &folder)
{
    return folder + u'/' + QLatin1String(PutBackJournalName);
}

QString forceJournalIn(const QString &folder)
{
    const QFileInfo info(folder);
    return info.absolutePath() + u'/' + QLatin1String(ForceJournalPrefix) + info.fileName() + QStringLiteral(".journal");
}

// Whether a process holds the journal (its command runs, or is stopped),
// which one, and what it names: the tool that wrote it and, for a
// replacement, where the old installation goes.
bool readJournal(HalfDoneCommand *command)
{
    const HeldFile::Look look = HeldFile::look(command->journal);
    if (!look.there)
        return false;
    // Made whole before it is named: an empty one no process holds was left
    // by a command stopped as it made it, before it changed anything.
    if (!look.held && look.unreadable.isEmpty() && look.text.isEmpty())
        return false;
    command->running = look.held;
    command->stopped = look.holderStopped;
    command->holder = heldFileHolderText(look);
    const QJsonObject first = QJsonDocument::fromJson(look.text.left(look.text.indexOf('\n'))).object();
    command->tool = first.value(QStringLiteral("tool")).toString();
    command->kept = first.value(QStringLiteral("kept")).toString();
    if (const QString target = first.value(QStringLiteral("target")).toString(); !target.isEmpty())
        command->target = target;
    return true;
}

// The journal the installation's guard names, where no command holds the
// guard and the journal is still there: a replacement stopped half way, as
// found from inside the installation (a second mount of it shows nothing
// beside it). Of a folder folderPath gave.
QString journalNamedByGuard(const QString &folder)
{
    const HeldFile::Look look = HeldFile::look(guardPathIn(folder));
    if (!look.there || look.ownHold)
        return QString();
    const QString journal = QJsonDocument::fromJson(look.text).object().value(QStringLiteral("journal")).toString();
    if (journal.isEmpty() || !HeldFile::look(journal).there)
        return QString();
    return journal;
}

} // namespace

QString folderPath(const QString &folder)
{
    if (folder.isEmpty())
        return folder;
    // An absolute path is cleaned as it is, without asking where the
    // program runs.
    QString path = QDir::cleanPath(QDir::isAbsolutePath(folder) ? folder : QFileInfo(folder).absoluteFilePath());
    // A link may point at a link, or at a folder moved away: followed a
    // bounded number of times, as the system does.
    for (int hops = 0; hops < 40; ++hops) {
        const QFileInfo info(path);
        const QString canonical = info.canonicalFilePath();
        if (!canonical.isEmpty())
            return canonical;
        if (info.isSymLink()) {
            path = QDir::cleanPath(info.symLinkTarget());
            continue;
        }
        const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
        if (parent.isEmpty() || info.fileName().isEmpty())
            return path;
        return QDir::cleanPath(parent + u'/' + info.fileName());
    }
    return path;
}

QString linkedFolderNote(const QString &given)
{
    if (given.isEmpty())
        return QString();
    const QString named = QDir::cleanPath(QFileInfo(given).absoluteFilePath());
    const QString folder = folderPath(given);
    if (named == folder)
        return QString();
    return QStringLiteral("%1 は %2 へのリンクです。%2 について実行しました。").arg(named, folder);
}

QString installationGuardPath(const QString &installFolder)
{
    return guardPathIn(folderPath(installFolder));
}

QString putBackJournalPath(const QString &installFolder)
{
    return putBackJournalIn(folderPath(installFolder));
}

QString forceJournalPath(const QString &installFolder)
{
    return forceJournalIn(folderPath(installFolder));
}

std::optional<HalfDoneCommand> halfDoneCommand(const QString &installFolder)
{
    if (installFolder.isEmpty())
        return std::nullopt;
    const QString folder = folderPath(installFolder);
    HalfDoneCommand command;
    command.kind = HalfDoneCommand::Kind::Force;
    command.target = folder;
    command.journal = forceJournalIn(folder);
    if (readJournal(&command))
        return command;
    command = HalfDoneCommand{};
    command.kind = HalfDoneCommand::Kind::PutBack;
    command.target = folder;
    command.journal = putBackJournalIn(folder);
    if (readJournal(&command))
        return command;
    if (const QString journal = journalNamedByGuard(folder); !journal.isEmpty()) {
        command = HalfDoneCommand{};
        command.kind = HalfDoneCommand::Kind::Force;
        command.target = folder;
        command.journal = journal;
        if (readJournal(&command))
            return command;
    }
    return std::nullopt;
}

QString shellQuoted(const QString &text)
{
    QString quoted = text;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

QString setupToolFor(const QString &installFolder, const QString &fallback, const QString &kept)
{
    const QString folder = folderPath(installFolder);
    const QString installed = folder + QStringLiteral("/Exe/") + QLatin1String(ToolName);
    if (QFileInfo(installed).isExecutable())
        return installed;
    if (!fallback.isEmpty() && QFileInfo(fallback).isExecutable())
        return QFileInfo(fallback).absoluteFilePath();
    // The installation's own tool went with it where a replacement set it aside.
    if (!kept.isEmpty()) {
        const QString aside = folderPath(kept) + QStringLiteral("/Exe/") + QLatin1String(ToolName);
        if (QFileInfo(aside).isExecutable())
            return aside;
    }
    // A program of the installation finds the tool beside itself.
    if (QCoreApplication::instance()) {
        const QString beside = QCoreApplication::applicationDirPath() + u'/' + QLatin1String(ToolName);
        if (QFileInfo(beside).isExecutable())
            return beside;
    }
    return fallback.isEmpty() ? installed : fallback;
}

QString recoverCommand(const QString &installFolder, const HalfDoneCommand &command)
{
    const QString folder = command.target.isEmpty() ? folderPath(installFolder) : command.target;
    return QStringLiteral("%1 --recover %2")
        .arg(shellQuoted(setupToolFor(folder, command.tool, command.kept)), shellQuoted(folder));
}

QString halfDoneText(const QString &installFolder, const HalfDoneCommand &command, const QString &newline)
{
    const QString folder = command.target.isEmpty() ? folderPath(installFolder) : command.target;
    const QString what = command.kind == HalfDoneCommand::Kind::PutBack
                             ? QStringLiteral("%1 への写しの書き戻し（kerbora-setup --put-back）").arg(folder)
                             : QStringLiteral("%1 の置き換え（kerbora-setup --force）").arg(folder);
    if (command.running && command.holder.isEmpty())
        return QStringLiteral("%1を実行中です。終わるまで、このインストールのプログラムは起動できません。終わるのを待ってください。")
            .arg(what);
    if (command.running && command.stopped)
        return QStringLiteral("%1を実行しているプロセスが停止しています（%2）。終わるまで、このインストールのプログラムは起動できません。"
                              "そのプロセスを再開するか終了してから、もう一度実行してください。")
            .arg(what, command.holder);
    if (command.running)
        return QStringLiteral("%1を実行中です（%2）。終わるまで、このインストールのプログラムは起動できません。終わるのを待ってください。")
            .arg(what, command.holder);
    return QStringLiteral("%1が途中で止まっています。月度のデータやファイルが欠けているおそれがあるため、片付けるまで、"
                          "このインストールのプログラムは起動できません。端末で次を実行して、元に戻すか仕上げてください"
                          "（記録 %2）：%3  %4")
        .arg(what, command.journal, newline, recoverCommand(installFolder, command));
}

} // namespace kb
