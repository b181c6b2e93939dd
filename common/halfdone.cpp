#include "common/halfdone.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace kb {

namespace {

constexpr char ToolName[] = "kerbora-setup";

bool existsHere(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Whether a process holds the journal (its command runs), and the tool it
// names. The look takes a shared lock for an instant: the command holds an
// exclusive one for as long as it runs.
void readJournal(HalfDoneCommand *command)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(command->journal).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        if (::flock(fd, LOCK_SH | LOCK_NB) != 0)
            command->running = true;
        else
            ::flock(fd, LOCK_UN);
        ::close(fd);
    }
#endif
    QFile file(command->journal);
    if (file.open(QIODevice::ReadOnly)) {
        const QJsonDocument document = QJsonDocument::fromJson(file.readLine());
        command->tool = document.object().value(QStringLiteral("tool")).toString();
    }
}

} // namespace

QString folderPath(const QString &folder)
{
    if (folder.isEmpty())
        return folder;
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

QString putBackJournalPath(const QString &installFolder)
{
    return folderPath(installFolder) + u'/' + QLatin1String(PutBackJournalName);
}

QString forceJournalPath(const QString &installFolder)
{
    const QFileInfo folder(folderPath(installFolder));
    return folder.absolutePath() + u'/' + QLatin1String(ForceJournalPrefix) + folder.fileName() + QStringLiteral(".journal");
}

std::optional<HalfDoneCommand> halfDoneCommand(const QString &installFolder)
{
    if (installFolder.isEmpty())
        return std::nullopt;
    HalfDoneCommand command;
    if (existsHere(forceJournalPath(installFolder))) {
        command.kind = HalfDoneCommand::Kind::Force;
        command.journal = forceJournalPath(installFolder);
    } else if (existsHere(putBackJournalPath(installFolder))) {
        command.kind = HalfDoneCommand::Kind::PutBack;
        command.journal = putBackJournalPath(installFolder);
    } else {
        return std::nullopt;
    }
    readJournal(&command);
    return command;
}

QString shellQuoted(const QString &text)
{
    QString quoted = text;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

QString setupToolFor(const QString &installFolder, const QString &fallback)
{
    const QString installed = folderPath(installFolder) + QStringLiteral("/Exe/") + QLatin1String(ToolName);
    if (QFileInfo(installed).isExecutable())
        return installed;
    if (!fallback.isEmpty() && QFileInfo(fallback).isExecutable())
        return QFileInfo(fallback).absoluteFilePath();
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
    return QStringLiteral("%1 --recover %2")
        .arg(shellQuoted(setupToolFor(installFolder, command.tool)), shellQuoted(folderPath(installFolder)));
}

QString halfDoneText(const QString &installFolder, const HalfDoneCommand &command, const QString &newline)
{
    const QString folder = folderPath(installFolder);
    const QString what = command.kind == HalfDoneCommand::Kind::PutBack
                             ? QStringLiteral("%1 への写しの書き戻し（kerbora-setup --put-back）").arg(folder)
                             : QStringLiteral("%1 の置き換え（kerbora-setup --force）").arg(folder);
    if (command.running)
        return QStringLiteral("%1を実行中です。終わるまで、このインストールのプログラムは起動できません。終わるのを待ってください。")
            .arg(what);
    return QStringLiteral("%1が途中で止まっています。月度のデータやファイルが欠けているおそれがあるため、片付けるまで、"
                          "このインストールのプログラムは起動できません。端末で次を実行して、元に戻すか仕上げてください"
                          "（記録 %2）：%3  %4")
        .arg(what, command.journal, newline, recoverCommand(installFolder, command));
}

} // namespace kb
