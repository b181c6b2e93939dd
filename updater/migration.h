#pragma once

#include "platform/database.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>
#include <utility>

// The migrations that bring a month database of an earlier release to today's
// tables and views. Each works on the one open connection of the month
// database, inside the write transaction that the run holds for that
// database, and decides by the database's month.
namespace kb::updater {

// How a failed statement is treated.
enum class ErrorMode {
    PassOver,   // undone alone; the migration goes on
    StopAndEnd, // the database is rolled back, the error box shown, the program ends
    RunHandler, // the database is rolled back, the error box shown, the run stops
};

// A failure that ends the migration of one database. The run rolls the
// database back and shows `message` (the engine's text).
class MigrationFailure : public std::runtime_error
{
public:
    MigrationFailure(const QString &message, ErrorMode mode);
    QString message() const { return m_message; }
    ErrorMode mode() const { return m_mode; }

private:
    QString m_message;
    ErrorMode m_mode;
};

// Whether an engine error is one that a pass-over block may step past: an
// error of the statement itself (constraint, unknown column or view, a
// duplicate column). Errors of the engine or the file (disk full, I/O, busy,
// read-only, corrupt, out of memory) are never passed over.
bool isStatementLevelError(int code);

// What a migration works with: the run's transaction on the connection and
// the database month.
class MigrationContext
{
public:
    MigrationContext(kb::WriteTransaction &run, const QDate &month);

    kb::Database &db() { return m_db; }
    QDate month() const { return m_month; }
    int yyyymm() const { return m_month.year() * 100 + m_month.month(); }
    int yyyymmdd() const { return yyyymm() * 100 + m_month.day(); }

    // Runs one statement with its bound values under the mode. PassOver
    // returns false for a statement-level failure that it stepped past, and
    // throws MigrationFailure (as RunHandler) for any other failure or when
    // the transaction is gone; the other modes throw MigrationFailure with
    // their mode on any failure.
    template<typename... Args>
    bool exec(ErrorMode mode, const QString &sql, Args &&...args)
    {
        try {
            m_db.exec(sql, std::forward<Args>(args)...);
            requireTransaction();
            return true;
        } catch (const kb::DbError &e) {
            return failed(mode, e);
        }
    }
    template<typename... Args>
    bool passOver(const QString &sql, Args &&...args)
    {
        return exec(ErrorMode::PassOver, sql, std::forward<Args>(args)...);
    }

    // Runs `step` (a read with its own statements, a loop) under the mode, with
    // the same rules as exec(): a DbError thrown inside is treated as one
    // failed statement, and under PassOver whatever the step changed before it
    // failed is undone with it (a savepoint of the run's transaction).
    template<typename Step>
    bool run(ErrorMode mode, Step &&step)
    {
        std::optional<kb::Savepoint> part;
        try {
            part.emplace(m_db);
            step();
            requireTransaction();
            part->commit();
            return true;
        } catch (const kb::DbError &e) {
            undo(part);
            return failed(mode, e);
        }
    }

    // ALTER TABLE … ADD COLUMN with the column's declaration of today's layout
    // (type and default), passed over when the column exists.
    void addColumnAsToday(const QString &table, const QString &column);

    // "DROP VIEW" passed over, then today's text of the view under `createMode`.
    void replaceView(const QString &name, ErrorMode createMode);

    // Whether the table has the column (PRAGMA table_info).
    bool hasColumn(const QString &table, const QString &column);

    // Throws MigrationFailure (RunHandler) when the engine has ended the
    // run's transaction by itself.
    void requireTransaction();

private:
    bool failed(ErrorMode mode, const kb::DbError &e);
    static void undo(std::optional<kb::Savepoint> &part);

    kb::WriteTransaction &m_run;
    kb::Database &m_db;
    QDate m_month;
};

using MigrationFunction = void (*)(MigrationContext &);

// One row of the migration table: the migration runs on every month database
// when the installed version is below its threshold (strictly); a threshold
// of 0 runs always.
struct MigrationStep
{
    int threshold;
    QString name;
    MigrationFunction run;
};

// The migrations in the order the run applies them, oldest first, the one of
// every run last.
const QList<MigrationStep> &migrationTable();

// The steps due for an installed version, in order.
QList<MigrationStep> migrationsDue(int installedVersion);

// The migrations themselves (one function per row of the table).
void MigrateBefore20190501(MigrationContext &context);
void MigrateBefore20190701(MigrationContext &context);
void MigrateBefore20191001(MigrationContext &context);
void MigrateBefore20201201(MigrationContext &context);
void MigrateBefore20210301(MigrationContext &context);
void MigrateBefore20210701(MigrationContext &context);
void MigrateBefore20220601(MigrationContext &context);
void MigrateBefore20221001(MigrationContext &context);
void MigrateBefore20241001(MigrationContext &context);
void MigrateBefore20241003(MigrationContext &context);
void MigrateAlways(MigrationContext &context);

} // namespace kb::updater
