// The Jet-style SQL functions called through SQL with any arguments. The
// input is lines: a function name, then one line per argument, each starting
// with its type: i integer, r real, t text, n Null (the rest of the line is
// the value). Unknown names or argument counts are simply not run.
#include "platform/database.h"

#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

kb::Database &database()
{
    static kb::Database *db = [] {
        auto *d = new kb::Database;
        d->open(QStringLiteral(":memory:"), std::nullopt, kb::Database::OpenMode::ReadWriteCreate);
        return d;
    }();
    return *db;
}

const QStringList &functionNames()
{
    static const QStringList names = {
        QStringLiteral("IIF"),  QStringLiteral("JCAT"),       QStringLiteral("CSTR"),  QStringLiteral("VAL"),
        QStringLiteral("FORMAT"), QStringLiteral("ISDATE"),   QStringLiteral("CDATE"), QStringLiteral("DATESERIAL"),
        QStringLiteral("LEN"),  QStringLiteral("MID"),        QStringLiteral("\"LEFT\""), QStringLiteral("\"RIGHT\""),
        QStringLiteral("CINT"), QStringLiteral("CLNG"),       QStringLiteral("NZ"),    QStringLiteral("ERA_TO_YEAR")};
    return names;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QStringList lines =
        QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)).split(u'\n');
    const qsizetype which = functionNames().indexOf(lines.front().trimmed());
    const qsizetype argc = lines.size() - 1;
    if (which < 0 || argc > 8)
        return 0;
    QStringList marks;
    for (qsizetype i = 0; i < argc; ++i)
        marks << QStringLiteral("?");
    const QString sql = QStringLiteral("SELECT %1(%2)").arg(functionNames().at(which), marks.join(u','));
    try {
        kb::Statement st = database().prepare(sql);
        for (qsizetype i = 0; i < argc; ++i) {
            const QString &arg = lines.at(i + 1);
            const QString value = arg.mid(1);
            const int index = int(i + 1);
            switch (arg.isEmpty() ? u'n' : arg.front().unicode()) {
            case u'i':
                st.bind(index, value.toLongLong());
                break;
            case u'r':
                st.bind(index, std::strtod(value.toUtf8().constData(), nullptr));
                break;
            case u't':
                st.bind(index, value);
                break;
            default:
                st.bind(index, nullptr);
                break;
            }
        }
        while (st.step()) {
            (void)st.value(0);
        }
    } catch (const kb::DbError &) {
        // A name with an argument count it does not take.
    }
    return 0;
}
