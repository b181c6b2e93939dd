// The profile-INI reader and writer on any file. The input is the file's
// bytes, then (after a NUL) section, key and value separated by NULs. A write
// that is accepted must read back, and must leave the other sections' keys
// as they were.
#include "platform/profileini.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QString read(const QString &section, const QString &key, const QString &file)
{
    QString value;
    kb::ini::getProfileString(section, key, QStringLiteral("\x01missing"), value, 4096, file);
    return value;
}

// A value the reader gives back unchanged: no blanks around it, no quotes around it.
bool readsBackAsWritten(const QString &value)
{
    if (value != value.trimmed() || value.size() > 4000)
        return false;
    return !(value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("fuzz.ini"));
    const QList<QByteArray> parts = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)).split('\0');
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        out.write(parts.at(0));
    }
    auto part = [&](int i, const char *fallback) {
        return QString::fromUtf8(parts.size() > i ? parts.at(i) : QByteArray(fallback));
    };
    const QString section = part(1, "S");
    const QString key = part(2, "k");
    const QString value = part(3, "v");

    QString small;
    kb::ini::getProfileString(section, key, value, small, 0, file);
    kb::ini::getProfileString(section, key, value, small, 2, file);
    const QString otherBefore = read(QStringLiteral("Other"), QStringLiteral("x"), file);

    if (!kb::ini::writeProfileString(section, key, value, file))
        return 0;
    if (readsBackAsWritten(value) && read(section, key, file) != value)
        std::abort();
    if (section.trimmed().compare(QStringLiteral("Other"), Qt::CaseInsensitive) != 0
        && read(QStringLiteral("Other"), QStringLiteral("x"), file) != otherBefore)
        std::abort();
    return 0;
}
