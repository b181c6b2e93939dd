#include "platform/ownerfiles.h"

#include <QDir>
#include <QFileInfo>

namespace kb {

namespace {

constexpr QFileDevice::Permissions OwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions OwnerFolder = OwnerFile | QFileDevice::ExeOwner;

} // namespace

bool makeOwnerOnly(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return false;
#ifdef Q_OS_WIN
    return true;
#else
    return QFile::setPermissions(path, info.isDir() ? OwnerFolder : OwnerFile);
#endif
}

bool makeOwnerOnlyFolder(const QString &path)
{
    return QDir().mkpath(path) && makeOwnerOnly(path);
}

bool openOwnerOnly(QFile &file, QIODevice::OpenMode mode)
{
#ifdef Q_OS_WIN
    return file.open(mode);
#else
    // An existing file is made owner-only before a byte is written to it.
    if (file.exists() && !file.setPermissions(OwnerFile))
        return false;
    return file.open(mode, OwnerFile);
#endif
}

bool copyOwnerOnly(const QString &from, const QString &to, QString *error)
{
    QFile in(from);
    QFile out(to);
    auto fail = [&](const QFile &file) {
        if (error)
            *error = file.errorString();
        return false;
    };
    if (!in.open(QIODevice::ReadOnly))
        return fail(in);
    if (!openOwnerOnly(out, QIODevice::WriteOnly | QIODevice::NewOnly))
        return fail(out);
    for (;;) {
        const QByteArray block = in.read(1 << 20);
        if (block.isEmpty() && in.error() != QFileDevice::NoError) {
            fail(in);
            break;
        }
        if (block.isEmpty()) {
            if (out.flush()) {
                out.close();
                return true;
            }
            fail(out);
            break;
        }
        if (out.write(block) != block.size()) {
            fail(out);
            break;
        }
    }
    out.close();
    QFile::remove(to);
    return false;
}

bool prepareOwnerOnlyFile(const QString &path)
{
    QFile file(path);
    if (!openOwnerOnly(file, QIODevice::WriteOnly | QIODevice::Append))
        return false;
    file.close();
    return true;
}

} // namespace kb
