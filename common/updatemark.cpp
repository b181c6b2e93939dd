#include "common/updatemark.h"

#include "common/halfdone.h"
#include "common/programs.h"
#include "platform/ownerfiles.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace kb {

namespace {

constexpr char UpdaterKey[] = "updater";
constexpr char DatabasesKey[] = "databases";

// What a mark's text says: its updater and kind, whole where it reads as the
// one line the updater writes.
void readMarkText(const QByteArray &text, UpdateMark *mark)
{
    if (!text.endsWith('\n'))
        return;
    const QJsonDocument document = QJsonDocument::fromJson(text.trimmed());
    const QString updater = document.object().value(QLatin1String(UpdaterKey)).toString();
    if (!document.isObject() || updater.isEmpty())
        return;
    mark->updater = updater;
    mark->databasesOnly = document.object().value(QLatin1String(DatabasesKey)).toBool();
    mark->whole = true;
}

// The one line the updater writes: its path and kind.
QByteArray markLine(const QString &updater, bool databasesOnly)
{
    QJsonObject text;
    text.insert(QLatin1String(UpdaterKey), updater);
    text.insert(QLatin1String(DatabasesKey), databasesOnly);
    return QJsonDocument(text).toJson(QJsonDocument::Compact) + '\n';
}

QString updaterName()
{
    return QStringLiteral("ケルボラ改版（%1）").arg(QString::fromUtf16(UpdaterCaption));
}

// A mark that cannot be opened says neither that its update runs nor that
// it stopped: the person is told what the mark is and why it is not read,
// not handed a command that would fail on it as well.
QString unreadableMarkText(const QString &folder, const UpdateMark &mark)
{
    return QStringLiteral("%1 の更新の記録 %2 を読めません（%3）。%4が更新しているか、途中で止まったおそれがあります。"
                          "記録の所有者と種類を確かめ、その更新を最後まで終えてください。")
        .arg(folder, mark.path, mark.unreadable, updaterName());
}

// The updater's process, where the system names it.
QString holderNote(const UpdateMark &mark)
{
    return mark.holder.isEmpty() ? QString() : QStringLiteral("（%1）").arg(mark.holder);
}

} // namespace

QString updateMarkPath(const QString &installFolder)
{
    return folderPath(installFolder) + u'/' + QLatin1String(UpdateMarkName);
}

std::optional<UpdateMark> updateMark(const QString &installFolder)
{
    if (installFolder.isEmpty())
        return std::nullopt;
    UpdateMark mark;
    mark.path = updateMarkPath(installFolder);
    // The updater holds an exclusive lock for as long as it runs.
    const HeldFile::Look look = HeldFile::look(mark.path);
    if (!look.there)
        return std::nullopt;
    mark.unreadable = look.unreadable;
    mark.running = look.held;
    mark.stopped = look.holderStopped;
    mark.holder = heldFileHolderText(look);
    readMarkText(look.text, &mark);
    // A mark is written whole before the first change: an empty or cut-short
    // one that no updater holds says that nothing changed.
    if (!mark.running && !mark.whole && mark.unreadable.isEmpty())
        return std::nullopt;
    return mark;
}

QString updateAgainCommand(const QString &installFolder, const UpdateMark &mark)
{
    const QString updater = mark.updater.isEmpty() ? QStringLiteral("ケルボラ改版") : shellQuoted(mark.updater);
    if (!mark.databasesOnly)
        return updater;
    return QStringLiteral("%1 --databases %2").arg(updater, shellQuoted(folderPath(installFolder)));
}

QString updateMarkText(const QString &installFolder, const UpdateMark &mark, const QString &newline)
{
    const QString folder = folderPath(installFolder);
    if (!mark.unreadable.isEmpty())
        return unreadableMarkText(folder, mark) + QStringLiteral("それまで、このインストールのプログラムは起動できません。");
    if (mark.running && mark.stopped)
        return QStringLiteral("%1が %2 の更新の途中で停止しています（%3）。終わるまで、このインストールのプログラムは起動できません。"
                              "そのプロセスを再開するか終了してから、もう一度実行してください。")
            .arg(updaterName(), folder, mark.holder);
    if (mark.running)
        return QStringLiteral("%1が %2 を更新しています%3。終わるまで、このインストールのプログラムは起動できません。"
                              "終わるのを待ってください。")
            .arg(updaterName(), folder, holderNote(mark));
    return QStringLiteral("%1による %2 の更新が途中で止まっています。月度のデータベースの一部だけが新しくなっているおそれがあるため、"
                          "更新を終えるまで、このインストールのプログラムは起動できません。更新プログラムをもう一度実行して、"
                          "更新を最後まで終えてください（記録 %3）：%4  %5")
        .arg(updaterName(), folder, mark.path, newline, updateAgainCommand(installFolder, mark));
}

QString updateMarkRefusal(const QString &installFolder, const UpdateMark &mark)
{
    const QString folder = folderPath(installFolder);
    if (!mark.unreadable.isEmpty())
        return unreadableMarkText(folder, mark) + QStringLiteral("何も変更していません。");
    if (mark.running && mark.stopped)
        return QStringLiteral("%1が %2 の更新の途中で停止しています（%3）。そのプロセスを再開するか終了してから、もう一度実行してください。"
                              "何も変更していません。")
            .arg(updaterName(), folder, mark.holder);
    if (mark.running)
        return QStringLiteral("%1が %2 を更新しています%3。終わるのを待ってから、もう一度実行してください。何も変更していません。")
            .arg(updaterName(), folder, holderNote(mark));
    return QStringLiteral("%1による %2 の更新が途中で止まっています（記録 %3）。先に更新プログラムをもう一度実行して、"
                          "更新を最後まで終えてください（%4）。何も変更していません。")
        .arg(updaterName(), folder, mark.path, updateAgainCommand(installFolder, mark));
}

UpdateMarkHold::Taken UpdateMarkHold::take(const QString &installFolder, const QString &updater, bool databasesOnly)
{
    m_left = UpdateMark{};
    m_left.path = updateMarkPath(installFolder);
    const HeldFile::Taken taken = m_file.take(m_left.path, true);
    readMarkText(m_file.left().text, &m_left);
    switch (taken) {
    case HeldFile::Taken::Running:
        m_left.running = true;
        m_left.stopped = m_file.left().holderStopped;
        m_left.holder = heldFileHolderText(m_file.left());
        return Taken::Running;
    case HeldFile::Taken::None:
    case HeldFile::Taken::Failed:
        return Taken::Failed;
    case HeldFile::Taken::Fresh:
    case HeldFile::Taken::Left:
        break;
    }
    // A whole update's mark is finished by a whole update only.
    if (m_left.whole && databasesOnly && !m_left.databasesOnly) {
        m_file.keep();
        return Taken::Refused;
    }
    const Taken result = m_left.whole ? Taken::Left : Taken::Fresh;
    // Put in place whole: the mark is always the stopped update's or this
    // run's, and one cut short (a kill while a first one was written) says
    // that nothing changed yet.
    if (!m_file.replace(markLine(updater, databasesOnly))) {
        // One made here goes again; a stopped update's stays as it was.
        if (result == Taken::Fresh)
            m_file.drop();
        else
            m_file.keep();
        return Taken::Failed;
    }
    return result;
}

void UpdateMarkHold::drop()
{
    m_file.drop();
}

void UpdateMarkHold::keep()
{
    m_file.keep();
}

} // namespace kb
