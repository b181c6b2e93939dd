#pragma once

#include "platform/money.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>
#include <stdexcept>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;

namespace kb {

// An error of the database engine; message() is the text the "【エラー内容】"
// boxes show: the engine's own, after a Japanese cause where the user can act
// on it (platform/dbfailure.h). engineText() is the engine's text alone.
class DbError : public std::runtime_error
{
public:
    DbError(const QString &message, int code = 1, const QString &engineText = QString());
    QString message() const { return m_message; }
    int code() const { return m_code; }
    QString engineText() const { return m_engineText.isNull() ? m_message : m_engineText; }

private:
    QString m_message;
    int m_code;
    QString m_engineText;
};

class Database;

// A prepared statement. Values reach SQL only through bind(); parameters are
// numbered from 1 as in SQLite, or named (":name"). Columns are numbered from 0.
// Failures throw DbError.
class Statement
{
public:
    Statement() = default;
    Statement(Statement &&other) noexcept;
    Statement &operator=(Statement &&other) noexcept;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    ~Statement();

    Statement &bind(int index, std::nullptr_t);
    Statement &bind(int index, int value);
    Statement &bind(int index, qint64 value);
    Statement &bind(int index, double value);
    Statement &bind(int index, const QString &value);
    Statement &bind(int index, const char *utf8);
    Statement &bind(int index, Money value);   // stored form of currency
    Statement &bind(int index, const QDate &value); // stored form of dates; a null QDate binds NULL
    Statement &bind(int index, const QVariant &value);
    Statement &bind(const char *name, const QVariant &value);

    // Binds every argument in order, from parameter 1.
    template<typename... Args>
    Statement &bindAll(Args &&...args)
    {
        int i = 0;
        (bind(++i, std::forward<Args>(args)), ...);
        return *this;
    }

    // Advances to the next row: true while there is one.
    bool step();
    // Runs the statement to its end (for INSERT/UPDATE/DELETE); returns the rows changed.
    int exec();
    void reset(); // keeps the bindings
    void clearBindings();

    int columnCount() const;
    QString columnName(int column) const;
    // Declared type of a result column ("CURRENCY", "DATE", ...); empty for expressions.
    QString columnDeclType(int column) const;
    int columnIndex(const QString &name) const; // -1 when absent

    bool isNull(int column) const;
    QString text(int column) const;             // NULL gives ""
    qint64 integer(int column) const;           // NULL gives 0
    double real(int column) const;              // NULL gives 0
    Money money(int column) const;              // NULL gives 0
    QDate date(int column) const;               // NULL or not a date gives a null QDate
    QVariant value(int column) const;           // NULL gives an invalid QVariant

    // The same reads by column name; an unknown name throws DbError.
    QString text(const QString &name) const { return text(requireColumn(name)); }
    qint64 integer(const QString &name) const { return integer(requireColumn(name)); }
    double real(const QString &name) const { return real(requireColumn(name)); }
    Money money(const QString &name) const { return money(requireColumn(name)); }
    QDate date(const QString &name) const { return date(requireColumn(name)); }
    QVariant value(const QString &name) const { return value(requireColumn(name)); }
    bool isNull(const QString &name) const { return isNull(requireColumn(name)); }

    bool isValid() const { return m_stmt != nullptr; }

private:
    friend class Database;
    Statement(Database *db, sqlite3_stmt *stmt) : m_db(db), m_stmt(stmt) {}
    int requireColumn(const QString &name) const;
    void check(int rc) const;

    Database *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
};

// One connection. The month database is opened with its password (SQLCipher);
// the work database without one. Failures throw DbError unless stated.
class Database
{
public:
    enum class OpenMode { ReadWrite, ReadWriteCreate, ReadOnly };

    Database() = default;
    ~Database();
    Database(Database &&other) noexcept;
    Database &operator=(Database &&other) noexcept;
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Opens the file; with a password the file is encrypted and the password is
    // checked at once (a wrong password or a file that is not a database fails
    // here). The key derivation of a password is remembered per file salt, so a
    // month copied from another opens without deriving the key again.
    void open(const QString &path, const std::optional<QString> &password = std::nullopt,
              OpenMode mode = OpenMode::ReadWrite);
    // The same, returning false and keeping the engine's text in lastError().
    bool tryOpen(const QString &path, const std::optional<QString> &password = std::nullopt,
                 OpenMode mode = OpenMode::ReadWrite);
    void close();
    bool isOpen() const { return m_db != nullptr; }
    QString path() const { return m_path; }
    QString lastError() const { return m_lastError; }

    // Attaches another plain (or encrypted, with password) file under a schema name.
    void attach(const QString &path, const QString &schemaName,
                const std::optional<QString> &password = std::nullopt);
    void detach(const QString &schemaName);

    Statement prepare(const QString &sql);
    // Runs one or more statements without parameters (DDL, scripts).
    void execScript(const QString &sql);
    // Prepares, binds every argument in order and runs to the end; returns the rows changed.
    template<typename... Args>
    int exec(const QString &sql, Args &&...args)
    {
        Statement st = prepare(sql);
        st.bindAll(std::forward<Args>(args)...);
        return st.exec();
    }
    // First column of the first row, or nullopt when there is no row.
    template<typename... Args>
    std::optional<QVariant> scalar(const QString &sql, Args &&...args)
    {
        Statement st = prepare(sql);
        st.bindAll(std::forward<Args>(args)...);
        if (!st.step())
            return std::nullopt;
        return st.value(0);
    }

    bool tableExists(const QString &name, const QString &schemaName = QStringLiteral("main"));
    QStringList columnNames(const QString &table, const QString &schemaName = QStringLiteral("main"));
    // The first column of every row of a query, as text (a list's items).
    QStringList firstColumnTexts(const QString &sql);
    qint64 lastInsertRowId() const;
    int changes() const;
    bool inTransaction() const;

    // This connection is the only one that ever opens its main file (a
    // print's private copy of the work tables). Its write transactions then
    // begin without the write lock and take it at their first write, on the
    // main file alone: a BEGIN IMMEDIATE would also take the write lock of
    // every attached file, which other programs share, for as long as the
    // transaction lasts.
    void setSoleConnection(bool sole) { m_sole = sole; }

    // Changes the password of an open encrypted database (or encrypts a plain one when empty before).
    void rekey(const QString &password);

    sqlite3 *handle() const { return m_db; }
    QString engineMessage() const;

    // Forgets every remembered key derivation (tests and benchmarks).
    static void clearKeyCache();
    // Derives and remembers the key of an encrypted file without opening it,
    // so that its opening later (in any thread) skips the derivation. A plain,
    // empty or missing file derives nothing. Safe to call from a worker thread.
    static void rememberKey(const QString &path, const QString &password);
    // Whether the key of the file with this password is remembered.
    static bool keyRemembered(const QString &path, const QString &password);

    // The file an engine failure is about: the main file, or for a damaged file
    // of a connection with attached files the first whose check fails.
    QString failedFile(int code, const QString &engineText);

private:
    friend class Transaction;
    void applyKey(const QString &path, const QString &password, bool creating);

    sqlite3 *m_db = nullptr;
    QString m_path;
    QString m_lastError;
    QList<std::pair<QString, QString>> m_attached; // schema name, file
    // The kind of the transaction a Transaction guard began on this
    // connection (0 none, 1 write, 2 read); what joins it is checked against it.
    int m_guardedKind = 0;
    bool m_sole = false;
};

// Rolls back unless commit() was called.
//
// A write transaction takes the write lock when it begins (BEGIN IMMEDIATE).
// What it reads before its first write (a check that the rows are still those
// it loaded, a free ID) then stays true until it commits, and another
// program's lock is waited for as any statement waits for it. A transaction
// that began by reading would have to raise its read lock to a write lock
// later, and the engine refuses that at once, without the wait, while another
// program writes.
//
// A read transaction (BEGIN) sees one state of the file and takes no write
// lock, so that it holds up no other program's save; it is the only kind a
// connection opened ReadOnly can begin.
//
// Begun while the connection is already in a transaction of the same kind,
// it joins that one as a savepoint: its commit keeps its changes for the
// outer one to commit, its rollback undoes only its own (and never ends the
// outer one). A kind that does not match the outer transaction's is refused
// with a DbError at the start, before anything ran: a write inside a read
// would take no lock (and the engine refuses its first write at once while
// another program holds the file), and a read inside a write would see the
// write's own unfinished changes. So is joining a transaction that no guard
// began (a plain BEGIN), whose kind is not known.
class Transaction
{
public:
    enum class Kind { Write, Read };

    // Throws DbError when the engine refuses the start (another program's
    // lock past the wait) or the kinds do not match (above).
    explicit Transaction(Database &db, Kind kind = Kind::Write);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit();
    void rollback();

private:
    Database &m_db;
    bool m_open = true;
    bool m_nested = false;
};

// Stored forms shared by every table: dates as "yyyy-MM-dd" text, currency as a
// number of yen with up to four decimals (whole amounts are stored as integers).
QString dateToStored(const QDate &date);
QDate dateFromStored(const QString &text); // also takes "yyyy/MM/dd" and a time part

// A name (table, column, schema) as an SQL identifier: in double quotes, with
// every quote in it doubled. For the places where SQL takes no parameter.
QString quoteIdentifier(const QString &name);

// "INSERT INTO table VALUES(?,…)" with one parameter per column: the positional
// insert of a whole row in table order. Throws DbError.
Statement prepareInsert(Database &db, const QString &table, int columns);

} // namespace kb
