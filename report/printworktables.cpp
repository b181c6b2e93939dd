#include "report/printworktables.h"

#include "common/apppaths.h"
#include "common/printfolders.h"
#include "common/progressscope.h"
#include "platform/ownerfiles.h"
#include "platform/processes.h"
#include "platform/waitcursor.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <map>
#include <string>
#include <vector>

namespace kb {

namespace {

// Names the point a test's child is killed at (stopAtTestPoint).
constexpr char StopVariable[] = "KERBORA_PRINT_STOP_AT";
// What a print may add to its copy beyond the template: a preview of every
// group of a 5,000-patient month fills about 11 MB. A folder with less room
// is taken only when no folder has this much.
constexpr qint64 RoomForAPrint = 64LL << 20;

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

// What decides whether a copy is made ahead. While a print runs, none is:
// the print's own is kept when it ends. Nor in a folder where a print has
// just failed short of room, where a copy made ahead would take room the
// next print needs, until a print ends well there again.
struct AheadState
{
    int printsRunning = 0;
    QStringList shortOfRoom;
};

AheadState &ahead()
{
    static AheadState a;
    return a;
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

// One copy of the template, open with what its print needs, in a folder its
// process holds locked. Its file's whole schema is read when it opens; a copy
// is therefore kept for the next print of the program once its tables have
// been emptied, so that a print after the first reads none of it again.
struct PrintWorkTables::Copy
{
    ScratchFolder folder;
    QString templateFile;
    QDateTime templateTime;
    qint64 templateSize = 0;
    Database db;
    QList<std::pair<QString, QString>> attached;
    // The tables of the copy a print has written rows to, and the statement
    // that empties each, made the first time it is needed: emptying only
    // those keeps the end of a print as cheap as its few tables.
    std::vector<std::string> written;
    std::map<std::string, Statement> emptying;

    ~Copy()
    {
        emptying.clear();
        db.close();
        // The folder goes after the connection has closed its files.
    }

    static void rowWritten(void *self, int, const char *schema, const char *table, sqlite3_int64)
    {
        auto &written = static_cast<Copy *>(self)->written;
        if (std::strcmp(schema, "main") != 0)
            return;
        for (auto it = written.rbegin(); it != written.rend(); ++it) {
            if (*it == table)
                return;
        }
        written.emplace_back(table);
    }

    void watchWrites() { sqlite3_update_hook(db.handle(), &Copy::rowWritten, this); }

    bool madeFrom(const QFileInfo &source) const
    {
        return source.filePath() == templateFile && source.lastModified() == templateTime
               && source.size() == templateSize;
    }

    // Attaches what the print's program has attached, under the same names.
    void attachAs(Database *shared)
    {
        const QList<std::pair<QString, QString>> wanted =
            shared ? attachedFiles(*shared) : QList<std::pair<QString, QString>>();
        if (wanted == attached)
            return;
        for (const auto &file : std::as_const(attached))
            db.detach(file.first);
        attached.clear();
        for (const auto &[name, file] : wanted) {
            db.attach(file, name);
            attached.append({name, file});
        }
    }

    // Empties the tables the print wrote to, for the next print. False when
    // it cannot.
    bool empty() noexcept
    {
        if (db.inTransaction())
            return false;
        try {
            if (!written.empty()) {
                WriteTransaction tx(db);
                for (const std::string &table : written) {
                    auto st = emptying.find(table);
                    if (st == emptying.end()) {
                        const QString name = QString::fromStdString(table);
                        st = emptying.emplace(table, db.prepare(QStringLiteral("DELETE FROM main.") + quoteIdentifier(name)))
                                 .first;
                    }
                    st->second.exec();
                }
                tx.commit();
                written.clear();
            }
            return true;
        } catch (const DbError &) {
            return false;
        }
    }
};

namespace {

// The copy kept for the next print; none while a print uses it.
std::unique_ptr<PrintWorkTables::Copy> &idleCopy()
{
    static std::unique_ptr<PrintWorkTables::Copy> copy;
    return copy;
}

// Opens the copy just made: the file is this print's alone.
void openCopy(PrintWorkTables::Copy &copy, const QString &path)
{
    copy.db.open(path, std::nullopt, Database::OpenMode::ReadWrite);
    // Nobody else opens the copy, and it is gone after the program: no flush
    // to disk, and its lock is taken once rather than at every statement.
    copy.db.execScript(QStringLiteral("PRAGMA main.synchronous=OFF; PRAGMA main.locking_mode=EXCLUSIVE"));
    // The linked files attached to it are other programs' too: a fill's
    // write transaction must not hold their write locks.
    copy.db.setSoleConnection(true);
    copy.watchWrites();
}

// The folder a copy was made in.
QString folderOf(const PrintWorkTables::Copy &copy)
{
    return QFileInfo(QFileInfo(copy.db.path()).absolutePath()).absolutePath();
}

// Makes a copy in the first folder that takes it, of those not passed over.
std::unique_ptr<PrintWorkTables::Copy> makeCopy(const QFileInfo &source, const QStringList &passedOver = {})
{
    const QString sourcePath = source.filePath();
    if (!source.isFile())
        throw DbError(QStringLiteral("ワークデータベースを作成できません。(%1)\r\nファイルがありません。")
                          .arg(QDir::toNativeSeparators(sourcePath)),
                      SQLITE_CANTOPEN);
    auto copy = std::make_unique<PrintWorkTables::Copy>();
    copy->templateFile = sourcePath;
    copy->templateTime = source.lastModified();
    copy->templateSize = source.size();

    // A folder with room for a large print first; else the one with the most
    // room that takes the copy at all.
    struct Candidate
    {
        QString folder;
        qint64 room;
    };
    QList<Candidate> roomy, tight;
    QStringList refused;
    auto refuse = [&refused](const QString &folder, const QString &reason) {
        refused.append(QStringLiteral("%1：%2").arg(QDir::toNativeSeparators(folder), reason));
    };
    for (const QString &folder : printFolderParents()) {
        if (passedOver.contains(folder))
            continue;
        if (const QString reason = folderRefusal(folder, copy->templateSize); !reason.isEmpty()) {
            refuse(folder, reason);
            continue;
        }
        const qint64 room = folderRoom(folder);
        (room < 0 || room >= copy->templateSize + RoomForAPrint ? roomy : tight).append({folder, room});
    }
    std::stable_sort(tight.begin(), tight.end(), [](const Candidate &a, const Candidate &b) { return a.room > b.room; });
    for (const Candidate &c : roomy + tight) {
        QString error;
        if (copy->folder.make(c.folder, printFolderPrefix(), &error)) {
            const QString path = copy->folder.filePath(QStringLiteral("Work.mdb"));
            if (copyOwnerOnly(sourcePath, path, &error)) {
                stopAtTestPoint(StopVariable, "print-copied");
                try {
                    openCopy(*copy, path);
                    stopAtTestPoint(StopVariable, "print-opened");
                    return copy;
                } catch (const DbError &e) {
                    error = e.message();
                }
            }
        }
        copy->emptying.clear();
        copy->db.close();
        copy->folder.remove();
        // What went wrong is said as the folder's state when it is one of
        // those; the system's own text otherwise.
        const QString reason = folderRefusal(c.folder, copy->templateSize);
        refuse(c.folder, reason.isEmpty() ? error : reason);
    }
    throw DbError(QStringLiteral("印刷用のワークデータベースを作成できるフォルダがありません。\r\n") + refused.join(QStringLiteral("\r\n")),
                  SQLITE_CANTOPEN);
}

} // namespace

PrintWorkTables::PrintWorkTables(Database *linked) : m_failuresBefore(std::uncaught_exceptions())
{
    removeEndedPrints();
    const QFileInfo source(templatePath());
    std::unique_ptr<Copy> &idle = idleCopy();
    if (idle && idle->madeFrom(source))
        m_copy = std::move(idle);
    else {
        idle.reset(); // made from a template since rewritten or replaced
        m_copy = makeCopy(source);
    }
    m_copy->attachAs(linked);
    ++ahead().printsRunning;
}

PrintWorkTables::~PrintWorkTables()
{
    KeptCopies &k = kept();
    if (!k.folder.isEmpty()) {
        const QString copy = QDir(k.folder).filePath(QStringLiteral("%1.mdb").arg(++k.count, 3, 10, QLatin1Char('0')));
        QFile::remove(copy);
        if (QFile::copy(m_copy->db.path(), copy))
            k.last = copy;
    }
    --ahead().printsRunning;
    // The copy of the print that ended last is kept (one print may have
    // begun inside another); one whose print failed or that cannot be
    // emptied is removed now, and the next print makes another.
    const QString folder = folderOf(*m_copy);
    QStringList &shortOfRoom = ahead().shortOfRoom;
    if (std::uncaught_exceptions() > m_failuresBefore) {
        const qint64 needed = m_copy->templateSize + RoomForAPrint;
        m_copy.reset();
        const qint64 room = folderRoom(folder);
        if (room >= 0 && room < needed && !shortOfRoom.contains(folder))
            shortOfRoom.append(folder);
        return;
    }
    shortOfRoom.removeAll(folder);
    if (m_copy->empty()) {
        idleCopy() = std::move(m_copy);
        stopAtTestPoint(StopVariable, "print-kept");
    }
}

Database &PrintWorkTables::work()
{
    return m_copy->db;
}

void PrintWorkTables::makeAhead(Database *linked)
{
    // The busy cursor a print shows while it prepares, too.
    WaitCursor::makeAhead();
    if (ahead().printsRunning > 0)
        return;
    removeEndedPrints();
    const QFileInfo source(templatePath());
    std::unique_ptr<Copy> &idle = idleCopy();
    try {
        if (!idle || !idle->madeFrom(source)) {
            idle.reset();
            idle = makeCopy(source, ahead().shortOfRoom);
        }
        idle->attachAs(linked);
    } catch (const DbError &) {
        // The print made later meets the same failure and says it.
        idle.reset();
    }
}

void PrintWorkTables::closeKept()
{
    idleCopy().reset();
}

bool PrintWorkTables::hasRows(const QString &table)
{
    return m_copy->db.scalar(QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(quoteIdentifier(table))).has_value();
}

PreparedReport PrintWorkTables::prepare(ReportRequest request)
{
    request.workDatabase = &m_copy->db;
    return PrepareReport(request);
}

QString PrintWorkTables::templatePath()
{
    const QString workPath = appPaths().WorkDbPath;
    return workPath.left(workPath.lastIndexOf(QLatin1Char('/')) + 1) + QStringLiteral("ZWork.mdb");
}

int PrintWorkTables::removeEndedPrints()
{
    return removeEndedPrintFolders();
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

PreparedPrint preparePrint(const WorkTablePrint &print)
{
    // The line is the print's while it prepares, whatever its fill wrote
    // there, and empty again however the preparation ends.
    ProgressScope progress(print.status, ProgressScope::Cursor::Busy, ProgressScope::Parts::Direct);
    PreparedPrint prepared;
    prepared.status = print.status;
    prepared.printing = print.printing;
    PrintWorkTables tables(print.linked);
    Database &work = tables.work();
    if (print.fill)
        print.fill(work);
    stopAtTestPoint(StopVariable, "print-filled");
    if (print.refusal)
        prepared.refused = print.refusal(work);
    if (prepared.refused)
        return prepared; // nothing is read
    if (!print.checkedTable.isEmpty() && !tables.hasRows(print.checkedTable)) {
        prepared.noData = print.noData;
    } else {
        ReportRequest request = print.report(work);
        if (!request.status)
            request.status = progress.sink();
        prepared.report = tables.prepare(std::move(request));
        stopAtTestPoint(StopVariable, "print-read");
    }
    return prepared;
}

bool showPrint(const PreparedPrint &print, QWidget *parent)
{
    // The status line was cleared when the print had been prepared.
    if (const std::optional<PrintMessage> &said = print.refused ? print.refused : print.noData) {
        MessageService::show(said->text, said->title, said->icon, MsgButtons::Ok, 1, parent);
        return false;
    }
    ProgressScope printing(print.status);
    if (!print.printing.isEmpty())
        printing(print.printing);
    return ShowReport(print.report, parent);
}

} // namespace kb
