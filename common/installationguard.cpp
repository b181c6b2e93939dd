/*
 * Marks an installation as being changed by holding a lock file inside it, and turns another
 * command's hold on that file into a Japanese message. The file's text is one JSON object that
 * guardText() writes and writerOf() reads back to say who is at work. A command calls take()
 * first. recordJournal() then rewrites the text under the same hold, and release() or the
 * destructor ends it. Programs and commands that only need to know ask writerAtWork(), which takes
 * nothing.
 */
#include "common/installationguard.h"

#include "common/halfdone.h"
#include "platform/processes.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace kb {

namespace {

// Who holds a guard, for a person: its command, its process and, where it
// is stopped, what resumes or ends it.
struct Writer
{
    QString command;
    HeldFile::Look look;
};

Writer writerOf(const HeldFile::Look &look)
{
    // Text that is empty or not JSON parses to an empty object, so the command stays empty and
    // gets the general wording below.
    Writer writer{QJsonDocument::fromJson(look.text).object().value(QStringLiteral("command")).toString(), look};
    // Where the system does not tell who holds the lock, the process the
    // guard names, while it lives.
    if (writer.look.holder <= 0) {
        const qint64 named = QJsonDocument::fromJson(look.text).object().value(QStringLiteral("pid")).toInteger();
        if (processLives(named)) {
            writer.look.holder = named;
            writer.look.holderName = processName(named);
            writer.look.holderStopped = processStopped(named);
        }
    }
    if (writer.command.isEmpty())
        writer.command = QStringLiteral("ほかのコマンド");
    return writer;
}

QString writerText(const QString &folder, const Writer &writer, const QString &ending)
{
    // Checked first: waiting for a stopped process would never end, so the advice has to differ.
    if (writer.look.holderStopped)
        return QStringLiteral("%1 の変更（%2）が途中で停止しています%3。そのプロセスを再開するか終了してから、もう一度実行してください。%4")
            .arg(folder, writer.command, heldFileHolderNote(writer.look), ending);
    return QStringLiteral("%1 を %2 が変更しています%3。終わるのを待ってから、もう一度実行してください。%4")
        .arg(folder, writer.command, heldFileHolderNote(writer.look), ending);
}

QByteArray guardText(const QString &command, const QString &journal)
{
    QJsonObject text;
    text.insert(QStringLiteral("command"), command);
    text.insert(QStringLiteral("pid"), QCoreApplication::applicationPid());
    if (!journal.isEmpty())
        text.insert(QStringLiteral("journal"), journal);
    // With a journal this gives, for example, {"command":"kerbora-setup
    // --force","journal":"/opt/.kerbora-force-K.journal","pid":4321} on one line.
    return QJsonDocument(text).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace

std::optional<QString> InstallationGuard::take(const QString &installFolder, const QString &command)
{
    // A second take() gives up the earlier guard even when the new one then fails.
    release();
    const QString folder = folderPath(installFolder);
    // Here nullopt comes back with no guard held, so a later recordJournal() returns false.
    if (!QFileInfo(folder).isDir())
        return std::nullopt;
    switch (m_file.take(installationGuardPath(folder), true)) {
    case HeldFile::Taken::Running:
        return writerText(folder, writerOf(m_file.left()), QStringLiteral("何も変更していません。"));
    case HeldFile::Taken::None:
    case HeldFile::Taken::Failed:
        return QStringLiteral("%1 を変更中の印を置けません（%2）。何も変更していません。").arg(folder, m_file.error());
    case HeldFile::Taken::Fresh:
    case HeldFile::Taken::Left:
        break;
    }
    // Kept because recordJournal() writes the whole text anew. The write below also replaces a
    // left guard's text, and with it any journal named there.
    m_command = command;
    if (!m_file.replace(guardText(command, QString()))) {
        // Read before drop(), so that the message tells why the write failed.
        const QString why = m_file.error();
        m_file.drop();
        return QStringLiteral("%1 を変更中の印を置けません（%2）。何も変更していません。").arg(folder, why);
    }
    return std::nullopt;
}

bool InstallationGuard::recordJournal(const QString &journal)
{
    return m_file.holding() && m_file.replace(guardText(m_command, journal));
}

void InstallationGuard::moved(const QString &newInstallFolder)
{
    m_file.moved(folderPath(newInstallFolder) + u'/' + QLatin1String(InstallationGuardName));
}

void InstallationGuard::release()
{
    m_file.drop();
}

std::optional<QString> writerAtWork(const QString &installFolder, bool forStart)
{
    if (installFolder.isEmpty())
        return std::nullopt;
    const QString folder = folderPath(installFolder);
    const HeldFile::Look look = HeldFile::look(installationGuardPath(folder));
    // A guard file that is there but held by no one blocks nothing.
    if (!look.held)
        return std::nullopt;
    return writerText(folder, writerOf(look),
                      forStart ? QStringLiteral("それまで、このインストールのプログラムは起動できません。")
                               : QStringLiteral("何も変更していません。"));
}

} // namespace kb

namespace kb {

void removeLeftGuard(const QString &installFolder)
{
    HeldFile left;
    // Taken before it is removed, so a guard that another command holds stays in place.
    switch (left.take(installationGuardPath(installFolder), false)) {
    case HeldFile::Taken::Left:
    case HeldFile::Taken::Fresh:
        left.drop();
        break;
    case HeldFile::Taken::None:
    case HeldFile::Taken::Running:
    case HeldFile::Taken::Failed:
        break;
    }
}

} // namespace kb
