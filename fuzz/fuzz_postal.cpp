// The postal import on any file. A refused file leaves the table as it was; an
// accepted one replaces it with exactly the rows it reports.
#include "platform/database.h"
#include "schema/schema.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QString tableText(kb::Database &db)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) || ':' || group_concat(郵便番号 || 住所 || 住所ﾌﾘｶﾞﾅ, '|') "
                                    "FROM [M_郵便番号]"))
        ->toString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static QTemporaryDir dir;
    static kb::Database *db = [] {
        auto *d = new kb::Database;
        d->open(QStringLiteral(":memory:"), std::nullopt, kb::Database::OpenMode::ReadWriteCreate);
        kb::schema::createPostalDatabase(*d);
        return d;
    }();
    // Every run starts from the sample, so that a refused file can be seen to keep it.
    db->exec(QStringLiteral("DELETE FROM [M_郵便番号]"));
    kb::schema::installPostalSample(*db);
    const QString before = tableText(*db);

    const QString path = dir.filePath(QStringLiteral("KEN_ALL.CSV"));
    {
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        out.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    QString error;
    const int rows = kb::schema::importPostalCsv(*db, path, &error);
    if (rows < 0) {
        if (error.isEmpty() || tableText(*db) != before)
            std::abort();
    } else if (rows == 0 || db->scalar(QStringLiteral("SELECT COUNT(*) FROM [M_郵便番号]"))->toInt() != rows) {
        std::abort();
    }
    return 0;
}
