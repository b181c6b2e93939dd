#include "rollover/stagedmonth.h"

#include "platform/database.h"
#include "platform/ownerfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <optional>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>
#endif

namespace kb::rollover {

namespace {

const QString StagingPrefix = QStringLiteral(".rollover-");

QString systemError(const QString &what, const QString &path, int error)
{
    return QStringLiteral("%1 (%2)\r\n%3")
        .arg(what, QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(error)));
}

#ifndef Q_OS_WIN
QString syncHandle(int fd, const QString &path)
{
    if (::fsync(fd) != 0)
        return systemError(QStringLiteral("ディスクへの書き込みに失敗しました。"), path, errno);
    return QString();
}
#endif

} // namespace

QString stagingFolderName(const QString &newFolder)
{
    return StagingPrefix + newFolder;
}

bool isStagingFolderName(const QString &name)
{
    static const QRegularExpression form(QStringLiteral("^\\.rollover-[0-9]{6}$"));
    return form.match(name).hasMatch();
}

QString removeFolder(const QString &folder)
{
    const QFileInfo info(folder);
    if (!info.exists() && !info.isSymLink())
        return QString();
    if (info.isSymLink() || !info.isDir()) {
        if (!QFile::remove(folder))
            return QStringLiteral("%1 を削除できません。").arg(QDir::toNativeSeparators(folder));
        return QString();
    }
    // Files the copy left read-only are removable once writable again.
    QDir dir(folder);
    for (const QFileInfo &entry : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
        QFile::setPermissions(entry.absoluteFilePath(), entry.permissions() | QFileDevice::WriteOwner);
    if (!dir.removeRecursively())
        return QStringLiteral("%1 を削除できません。").arg(QDir::toNativeSeparators(folder));
    return QString();
}

QString removeStagingFolders(const QString &dataFolder)
{
    const QDir data(dataFolder);
    for (const QString &name : data.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (!isStagingFolderName(name))
            continue;
        const QString error = removeFolder(data.filePath(name));
        if (!error.isEmpty())
            return error;
    }
    return QString();
}

QString copyMonthDatabase(const QString &source, const QString &target, const QString &password)
{
    Database db;
    std::optional<ReadTransaction> read;
    try {
        db.open(source, password, Database::OpenMode::ReadOnly);
        // The read transaction keeps a shared lock until the last byte is
        // read, so no writer can change the file under the copy.
        read.emplace(db);
        db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    } catch (const DbError &e) {
        return QStringLiteral("%1 を開けません。\r\n%2").arg(QDir::toNativeSeparators(source), e.message());
    }

    QString error;
    {
        // POSIX locks belong to the process, and closing any handle of the
        // file drops them all: the file is opened once here and closed only
        // after its last byte has been read.
        QFile in(source);
        QFile out(target);
        if (!in.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("%1 を読めません。\r\n%2").arg(QDir::toNativeSeparators(source), in.errorString());
        } else if (!openOwnerOnly(out, QIODevice::WriteOnly | QIODevice::NewOnly)) {
            error = QStringLiteral("%1 を作成できません。\r\n%2").arg(QDir::toNativeSeparators(target), out.errorString());
        } else {
            constexpr qint64 Chunk = 1 << 20;
            while (error.isEmpty()) {
                const QByteArray block = in.read(Chunk);
                if (block.isEmpty()) {
                    if (in.error() != QFileDevice::NoError)
                        error = QStringLiteral("%1 を読めません。\r\n%2")
                                    .arg(QDir::toNativeSeparators(source), in.errorString());
                    break;
                }
                if (out.write(block) != block.size())
                    error = QStringLiteral("%1 に書き込めません。\r\n%2")
                                .arg(QDir::toNativeSeparators(target), out.errorString());
            }
            if (error.isEmpty() && !out.flush())
                error = QStringLiteral("%1 に書き込めません。\r\n%2").arg(QDir::toNativeSeparators(target), out.errorString());
#ifdef Q_OS_WIN
            if (error.isEmpty() && !FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(out.handle()))))
                error = QStringLiteral("%1 に書き込めません。").arg(QDir::toNativeSeparators(target));
#else
            if (error.isEmpty())
                error = syncHandle(out.handle(), target);
#endif
        }
        out.close();
        in.close();
    }
    try {
        read->commit();
    } catch (const DbError &) {
        // A read transaction has nothing to lose; the copy is already complete.
    }
    read.reset();
    db.close();
    return error;
}

QString renameFolderNoReplace(const QString &from, const QString &to)
{
#ifdef Q_OS_WIN
    // Without MOVEFILE_REPLACE_EXISTING an existing target makes the move fail.
    if (!MoveFileExW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(from).utf16()),
                     reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(to).utf16()), MOVEFILE_WRITE_THROUGH))
        return QStringLiteral("%1 を %2 に変更できません。(エラー %3)")
            .arg(QDir::toNativeSeparators(from), QDir::toNativeSeparators(to))
            .arg(GetLastError());
    return QString();
#else
    const QByteArray a = QFile::encodeName(from);
    const QByteArray b = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0)
        return QString();
    if (errno != EINVAL && errno != ENOSYS)
        return systemError(QStringLiteral("月度フォルダの名前を変更できません。"), to, errno);
    // A file system without the no-replace flag: rename() never replaces a
    // file or a folder with entries by a folder; only an empty folder that
    // appeared meanwhile could be replaced, and it holds nothing to lose.
    const QFileInfo target(to);
    if (target.exists() || target.isSymLink())
        return systemError(QStringLiteral("月度フォルダの名前を変更できません。"), to, EEXIST);
    if (::rename(a.constData(), b.constData()) != 0)
        return systemError(QStringLiteral("月度フォルダの名前を変更できません。"), to, errno);
    return QString();
#endif
}

QString syncFolder(const QString &folder)
{
#ifdef Q_OS_WIN
    Q_UNUSED(folder);
    return QString();
#else
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return systemError(QStringLiteral("フォルダを開けません。"), folder, errno);
    const QString error = syncHandle(fd, folder);
    ::close(fd);
    return error;
#endif
}

} // namespace kb::rollover
