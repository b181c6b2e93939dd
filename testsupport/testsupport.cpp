/*
 * Builds a throwaway installation for a test and supplies helpers that fill it, start from it or
 * inspect what a program left behind. The TestInstall constructor makes the folder, points the
 * environment variable at it and runs the set-up builder; the path functions then derive every
 * location from root(), and the open functions use those paths. A failed build is kept as text, so
 * a test has to ask isValid() before it uses the paths. The environment variable and the umask
 * belong to the whole process, so objects that change them must not overlap except strictly
 * nested.
 */
#include "testsupport/testsupport.h"

#include "common/monthdb.h"
#include "schema/schema.h"
#include "schema/setup/setup.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace kb::test {

namespace {
const char PathVariable[] = "KERBORA_APPLICATION_PATH";
}

// Any day is moved to the first of its month, so 2024-10-17 is kept as 2024-10-01. Errors of the
// folder or the builder end up in m_error and don't leave the constructor.
TestInstall::TestInstall(const QDate &month, Content content)
    : m_dir(std::make_unique<QTemporaryDir>())
    , m_month(month.year(), month.month(), 1)
{
    if (!m_dir->isValid()) {
        m_error = QStringLiteral("cannot create a temporary folder: ") + m_dir->errorString();
        return;
    }
    // The optional keeps a variable that was not set apart from one that was set to an empty text.
    if (qEnvironmentVariableIsSet(PathVariable))
        m_previousPath = qgetenv(PathVariable);
    qputenv(PathVariable, (root() + u'/').toUtf8());

    kb::setup::Options options;
    options.installFolder = root();
    options.demo = content == Demo;
    options.registerPath = false;
    try {
        kb::setup::buildInstallation(root(), options, m_month);
    } catch (const kb::DbError &e) {
        m_error = e.message();
    } catch (const std::exception &e) {
        m_error = QString::fromUtf8(e.what());
    }
}

TestInstall::~TestInstall()
{
    if (m_previousPath)
        qputenv(PathVariable, *m_previousPath);
    else
        qunsetenv(PathVariable);
}

QString TestInstall::root() const
{
    return QDir::cleanPath(m_dir->path());
}

QString TestInstall::exeFolder() const { return root() + QStringLiteral("/Exe"); }
QString TestInstall::dataFolder() const { return root() + QStringLiteral("/Data"); }
QString TestInstall::reportsFolder() const { return root() + QStringLiteral("/Reports"); }

QString TestInstall::monthFolder(const QDate &month) const
{
    // The default QDate() is invalid and stands for the current month. A valid date needs only the
    // right month: 2024-09-15 leads to Data/202409.
    const QDate m = month.isValid() ? month : m_month;
    return dataFolder() + u'/' + m.toString(QStringLiteral("yyyyMM"));
}

QString TestInstall::monthDbPath(const QDate &month) const
{
    return monthFolder(month) + u'/' + QString::fromUtf16(kb::schema::MonthDatabaseFileName);
}

QString TestInstall::workDbPath() const { return exeFolder() + u'/' + QString::fromUtf16(kb::schema::WorkDatabaseFileName); }
QString TestInstall::workTemplatePath() const { return exeFolder() + u'/' + QString::fromUtf16(kb::schema::WorkTemplateFileName); }
QString TestInstall::formStyleDbPath() const { return exeFolder() + u'/' + QString::fromUtf16(kb::schema::FormStyleDatabaseFileName); }
QString TestInstall::postalDbPath() const { return exeFolder() + u'/' + QString::fromUtf16(kb::schema::PostalDatabaseFileName); }
QString TestInstall::envIniPath() const { return exeFolder() + QStringLiteral("/環境設定.INI"); }
QString TestInstall::marginIniPath() const { return exeFolder() + QStringLiteral("/印字位置.INI"); }
QString TestInstall::versionIniPath() const { return exeFolder() + QStringLiteral("/バージョン.ini"); }

kb::Database TestInstall::openMonth(const QDate &month) const
{
    kb::Database db;
    db.open(monthDbPath(month), kb::databasePassword());
    return db;
}

kb::Database TestInstall::openWork(bool linkedTables) const
{
    kb::Database db;
    db.open(workDbPath());
    // SQLite looks for an unqualified table name in the main database first and then in the
    // attached ones, so queries can name these tables without a prefix.
    if (linkedTables) {
        db.attach(formStyleDbPath(), QStringLiteral("formstyle"));
        db.attach(postalDbPath(), QStringLiteral("postal"));
    }
    return db;
}

void TestInstall::addMonth(const QDate &month, Content content)
{
    // m_month goes along as the current month and stays as it is, so paths asked for without a
    // date still lead to the original month.
    kb::setup::createMonthFolder(root(), QDate(month.year(), month.month(), 1), content == Demo, m_month);
}

QStringList column(kb::Database &db, const QString &sql)
{
    kb::Statement st = db.prepare(sql);
    QStringList out;
    while (st.step())
        out << st.text(0);
    return out;
}

// The folder's name drops out of the target: <folder>/templates/データ/x.rpt becomes データ/x.rpt below
// reportsFolder. A folder without templates adds nothing and doesn't count as a failure.
bool installReportTemplates(const QString &sourceRoot, const QString &reportsFolder, const QStringList &folders)
{
    bool copied = true;
    const QDir root(sourceRoot), reports(reportsFolder);
    const QStringList from = folders.isEmpty() ? root.entryList(QDir::Dirs | QDir::NoDotAndDotDot) : folders;
    for (const QString &folder : from) {
        const QDir templates(root.filePath(folder + QStringLiteral("/templates")));
        QDirIterator it(templates.path(), {QStringLiteral("*.rpt")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString target = reports.filePath(templates.relativeFilePath(path));
            QDir().mkpath(QFileInfo(target).path());
            // The copy stands before the &&, so one failure doesn't skip the files after it.
            // QFile::copy doesn't overwrite, so a target that already exists also makes the result
            // false.
            copied = QFile::copy(path, target) && copied;
        }
    }
    return copied;
}

namespace {

// Rows are copied and deleted by 患者ID in each of these, so a table added here needs that column.
const char *const SheetTables[] = {"E_受療者票", "E_受療者票（傷病等）", "E_受療者票（施術）", "E_受療者票（往療順）",
                                   "E_受療者票（保険証）", "E_受療者票（人体図）", "E_往療"};

} // namespace

// The month must already hold sheets to copy from, and the new IDs must not meet theirs: the demo
// IDs are deleted from each table after its copies are made.
void copyDemoSheets(kb::Database &month, int sheets, int firstId)
{
    kb::WriteTransaction tx(month);
    const QStringList demo = month.firstColumnTexts(QStringLiteral("SELECT 患者ID FROM [E_受療者票] ORDER BY 患者ID"));
    for (const char *t : SheetTables) {
        const QString table = QString::fromUtf8(t);
        QString columns;
        // Lists the columns in the table's order with ? in place of 患者ID, so the SELECT yields the
        // old row under a new ID. The first two characters, a comma and a blank, are cut off
        // below.
        for (const QString &c : month.columnNames(table))
            columns += QStringLiteral(", ") + (c == QStringLiteral("患者ID") ? QStringLiteral("?") : kb::quoteIdentifier(c));
        kb::Statement copy = month.prepare(QStringLiteral("INSERT INTO %1 SELECT %2 FROM %1 WHERE 患者ID=?")
                                               .arg(kb::quoteIdentifier(table), columns.mid(2)));
        for (int n = 0; n < sheets; ++n) {
            copy.reset();
            // The first value is the new ID, the second the sheet it comes from. With 32 demo
            // sheets and firstId 10000, n = 33 copies the second sheet (33 % 32 = 1) to ID 10033.
            copy.bindAll(QString::number(firstId + n), demo[n % demo.size()]);
            copy.exec();
        }
        // Only now, since these rows were the source of the copies above.
        for (const QString &id : demo)
            month.exec(QStringLiteral("DELETE FROM %1 WHERE 患者ID=?").arg(kb::quoteIdentifier(table)), id);
    }
    month.exec(QStringLiteral("UPDATE [E_受療者票] SET 一括出力FLG=1"));
    tx.commit();
}

bool readLinesUntil(QProcess &process, QStringList &lines, const std::function<bool(const QString &)> &wanted,
                    const QDeadlineTimer &limit)
{
    while (!limit.hasExpired()) {
        // Lines already received are read before the state is checked, so the last output of a
        // program that has ended is still seen. Lines after the wanted one stay in the process for
        // the next call.
        while (process.canReadLine()) {
            lines.append(QString::fromUtf8(process.readLine()).trimmed());
            if (wanted(lines.last()))
                return true;
        }
        if (process.state() == QProcess::NotRunning)
            return false;
        // Short waits let the loop look at the limit and the state again even when the program
        // stays silent.
        process.waitForReadyRead(50);
    }
    return false;
}

QString modeOf(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QString();
    const QFileDevice::Permissions p = info.permissions();
    // Adds 4, 2 and 1 for read, write and execute: an owner with read and write only gives 6, and
    // with nothing for the others the text is "600".
    auto digit = [&p](QFileDevice::Permission r, QFileDevice::Permission w, QFileDevice::Permission x) {
        return QString::number((p.testFlag(r) ? 4 : 0) + (p.testFlag(w) ? 2 : 0) + (p.testFlag(x) ? 1 : 0));
    };
    return digit(QFileDevice::ReadOwner, QFileDevice::WriteOwner, QFileDevice::ExeOwner)
        + digit(QFileDevice::ReadGroup, QFileDevice::WriteGroup, QFileDevice::ExeGroup)
        + digit(QFileDevice::ReadOther, QFileDevice::WriteOther, QFileDevice::ExeOther);
}

SessionUmask::SessionUmask()
{
#ifdef Q_OS_UNIX
    // umask() returns the mask it replaces, which the destructor needs. Under 022 a file requested
    // with 666 is created as 644.
    m_previous = ::umask(022);
#endif
}

SessionUmask::~SessionUmask()
{
#ifdef Q_OS_UNIX
    ::umask(mode_t(m_previous));
#endif
}

} // namespace kb::test
