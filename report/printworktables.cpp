#include "report/printworktables.h"

#include "common/apppaths.h"
#include "platform/ownerfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace kb {

namespace {

struct KeptCopies
{
    QString folder;
    int count = 0;
    QString last;
};

KeptCopies &kept()
{
    static KeptCopies k;
    return k;
}

// The plain databases attached to a connection, as schema name and file.
QList<std::pair<QString, QString>> attachedFiles(Database &db)
{
    QList<std::pair<QString, QString>> files;
    Statement list = db.prepare(QStringLiteral("PRAGMA database_list"));
    while (list.step()) {
        const QString name = list.text(1);
        const QString file = list.text(2);
        if (name != QLatin1String("main") && name != QLatin1String("temp") && !file.isEmpty())
            files.append({name, file});
    }
    return files;
}

} // namespace

PrintWorkTables::PrintWorkTables()
{
    make(nullptr);
}

PrintWorkTables::PrintWorkTables(Database &shared)
{
    make(&shared);
}

PrintWorkTables::PrintWorkTables(Database *&connection)
{
    if (!connection)
        throw DbError(QStringLiteral("データベースが開かれていません。"));
    make(connection);
    m_shared = connection;
    m_connection = &connection;
    connection = &m_work;
}

void PrintWorkTables::make(Database *shared)
{
    const QString source = templatePath();
    m_folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/kerbora-print-XXXXXX"));
    m_path = m_folder->filePath(QStringLiteral("Work.mdb"));
    QString error;
    if (!m_folder->isValid() || !copyOwnerOnly(source, m_path, &error))
        throw DbError(QStringLiteral("ワークデータベースを作成できません。(%1)\r\n%2")
                          .arg(QDir::toNativeSeparators(source), m_folder->isValid() ? error : m_folder->errorString()));
    m_work.open(m_path, std::nullopt, Database::OpenMode::ReadWrite);
    // Nobody else opens the copy, and it is gone after the print: no flush
    // to disk, and its lock is taken once rather than at every statement.
    m_work.execScript(QStringLiteral("PRAGMA main.synchronous=OFF; PRAGMA main.locking_mode=EXCLUSIVE"));
    // The linked files attached below are other programs' too: a fill's
    // write transaction must not hold their write locks.
    m_work.setSoleConnection(true);
    if (shared) {
        for (const auto &[name, file] : attachedFiles(*shared))
            m_work.attach(file, name);
    }
}

PrintWorkTables::~PrintWorkTables()
{
    if (m_connection)
        *m_connection = m_shared;
    m_work.close();
    KeptCopies &k = kept();
    if (!k.folder.isEmpty()) {
        const QString copy = QDir(k.folder).filePath(QStringLiteral("%1.mdb").arg(++k.count, 3, 10, QLatin1Char('0')));
        QFile::remove(copy);
        if (QFile::copy(m_path, copy))
            k.last = copy;
    }
}

PreparedReport PrintWorkTables::prepare(ReportRequest request)
{
    request.workDatabase = &m_work;
    return PrepareReport(request);
}

QString PrintWorkTables::templatePath()
{
    const QString workPath = appPaths().WorkDbPath;
    return workPath.left(workPath.lastIndexOf(QLatin1Char('/')) + 1) + QStringLiteral("ZWork.mdb");
}

void PrintWorkTables::keepCopiesIn(const QString &folder)
{
    kept().folder = folder;
    if (folder.isEmpty())
        return;
    kept().count = 0;
    kept().last.clear();
    QDir().mkpath(folder);
}

QString PrintWorkTables::lastKeptCopy()
{
    return kept().last;
}

} // namespace kb
