/*
 * Runs migration statements on a month database and sorts their failures into those stepped past
 * and those that end the run for that database. exec() and run() hand a DbError to failed(), which
 * returns false or throws MigrationFailure. migrationsDue() picks steps from the ordered table,
 * and each step's function works through the context it is given. The context shares one open
 * write transaction, which nothing here commits.
 */
#include "updater/migration.h"

#include "schema/schema.h"

#include <sqlcipher/sqlite3.h>

#include <QDir>

namespace kb::updater {

MigrationFailure::MigrationFailure(const QString &message, ErrorMode mode)
    : std::runtime_error(message.toStdString()), m_message(message), m_mode(mode)
{
}

bool isStatementLevelError(int code)
{
    // The cases are primary result codes; an extended code such as SQLITE_CONSTRAINT_UNIQUE (2067)
    // matches none and counts as fatal.
    switch (code) {
    case SQLITE_ERROR:      // no such table, column or view; duplicate column; syntax
    case SQLITE_CONSTRAINT: // a key, NOT NULL or a trigger's RAISE(ABORT)
    case SQLITE_MISMATCH:
    case SQLITE_RANGE:
    case SQLITE_TOOBIG:
        return true;
    default:
        return false;
    }
}

MigrationContext::MigrationContext(kb::WriteTransaction &run, const QDate &month)
    : m_run(run), m_db(run.database()), m_month(month)
{
}

// Throws MigrationFailure, not DbError, so the catch blocks in exec() and run() let it through and
// PassOver cannot step past it.
void MigrationContext::requireTransaction()
{
    // The engine ends the transaction by itself after some errors (disk full):
    // a statement after that would run and commit alone.
    if (!m_run.isOpen())
        throw MigrationFailure(QStringLiteral("データベース（%1）の更新が途中で打ち切られました。")
                                   .arg(QDir::toNativeSeparators(m_db.path())),
                               ErrorMode::RunHandler);
}

bool MigrationContext::failed(ErrorMode mode, const kb::DbError &e)
{
    if (mode == ErrorMode::PassOver) {
        // The code alone is not enough: a trigger's RAISE(ROLLBACK) reports a constraint error but
        // also ends the transaction.
        if (isStatementLevelError(e.code()) && m_run.isOpen())
            return false;
        throw MigrationFailure(e.message(), ErrorMode::RunHandler);
    }
    if (!m_run.isOpen())
        throw MigrationFailure(e.message(), ErrorMode::RunHandler);
    throw MigrationFailure(e.message(), mode);
}

void MigrationContext::replaceView(const QString &name, ErrorMode createMode)
{
    // The view may not exist, so a failed drop is passed over. If the create then fails under
    // PassOver, the drop stands and the view is absent.
    passOver(QStringLiteral("DROP VIEW %1").arg(kb::quoteIdentifier(name)));
    exec(createMode, kb::schema::monthViewSql(name));
}

bool MigrationContext::hasColumn(const QString &table, const QString &column)
{
    return m_db.columnNames(table).contains(column);
}

void MigrationContext::undo(std::optional<kb::Savepoint> &part)
{
    try {
        // Empty when opening the savepoint was itself what failed.
        if (part)
            part->rollback();
    } catch (const kb::DbError &) {
        // The transaction itself is gone: failed() reports it.
    }
    part.reset();
}

void MigrationContext::addColumnAsToday(const QString &table, const QString &column)
{
    const kb::schema::TableDeclaration *t = kb::schema::monthTableDeclaration(table);
    // An undeclared table gives an empty list and ends at the throw below, so a misspelt name is
    // not passed over.
    for (const kb::schema::ColumnDeclaration &col : t ? t->columns : QList<kb::schema::ColumnDeclaration>()) {
        if (col.name == column) {
            passOver(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(kb::quoteIdentifier(table), col.declaration()));
            return;
        }
    }
    throw MigrationFailure(QStringLiteral("no column %1.%2 in today's layout").arg(table, column), ErrorMode::RunHandler);
}

void MigrateBefore20241003(MigrationContext &c)
{
    // Code 7 is deleted first so that a row already there neither blocks the insert nor stays
    // beside it.
    c.passOver(QStringLiteral("DELETE FROM [M_続柄] WHERE ([続柄ｺｰﾄﾞ]=?)"), 7);
    c.passOver(QStringLiteral("INSERT INTO [M_続柄] VALUES (?, ?)"), 7, QStringLiteral("家族"));
    c.replaceView(QStringLiteral("Q_集計表（施術）"), ErrorMode::PassOver);
}

void MigrateAlways(MigrationContext &c)
{
    c.addColumnAsToday(QStringLiteral("E_受療者票"), QStringLiteral("福祉施術所名FLG"));
    // Touches only NULL rows, so values already set survive the repeat on every run.
    c.passOver(QStringLiteral("UPDATE [E_受療者票] SET [福祉施術所名FLG]=? WHERE ([福祉施術所名FLG] IS NULL)"), 0);
    c.replaceView(QStringLiteral("Q_一括出力（レセプト）"), ErrorMode::PassOver);
}

const QList<MigrationStep> &migrationTable()
{
    // Row order is run order, since migrationsDue() does not sort: thresholds rise and the 0 row
    // stays last.
    static const QList<MigrationStep> table = {
        {20190501, QStringLiteral("MigrateBefore20190501"), &MigrateBefore20190501},
        {20190701, QStringLiteral("MigrateBefore20190701"), &MigrateBefore20190701},
        {20191001, QStringLiteral("MigrateBefore20191001"), &MigrateBefore20191001},
        {20201201, QStringLiteral("MigrateBefore20201201"), &MigrateBefore20201201},
        {20210301, QStringLiteral("MigrateBefore20210301"), &MigrateBefore20210301},
        {20210701, QStringLiteral("MigrateBefore20210701"), &MigrateBefore20210701},
        {20220601, QStringLiteral("MigrateBefore20220601"), &MigrateBefore20220601},
        {20221001, QStringLiteral("MigrateBefore20221001"), &MigrateBefore20221001},
        {20241001, QStringLiteral("MigrateBefore20241001"), &MigrateBefore20241001},
        {20241003, QStringLiteral("MigrateBefore20241003"), &MigrateBefore20241003},
        {0, QStringLiteral("MigrateAlways"), &MigrateAlways},
    };
    return table;
}

QList<MigrationStep> migrationsDue(int installedVersion)
{
    QList<MigrationStep> due;
    for (const MigrationStep &step : migrationTable()) {
        // For installed version 20220601 the step of that same threshold is skipped; 20221001,
        // 20241001, 20241003 and the 0 row are due.
        if (step.threshold == 0 || installedVersion < step.threshold)
            due.append(step);
    }
    return due;
}

} // namespace kb::updater
