#pragma once

#include "platform/money.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QHash>
#include <QString>
#include <QVariant>

#include <array>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;

namespace kb {

// An error of the database engine; message() is the text the "【エラー内容】"
// boxes show: a Japanese cause where the failure is one the user can act on,
// the engine's own text where nothing better is known (platform/dbfailure.h).
// engineText() is the engine's text alone.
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

// A stored number as the box that shows it holds it, so that what the box
// shows is what was stored: a whole number in its digits (a REAL 12.0 is
// "12"), one with a fraction whole ("12.5", never rounded), a text as it is
// (「１」 stays full-width) and NULL "". The save reads the box and refuses
// what a person could not have typed there, naming it.
QString storedNumberText(const QVariant &stored);

// The kind of a transaction that a guard (below) began on a connection.
enum class TransactionKind {
    Read,
    Write,
    // A write on a sole connection (Database::setSoleConnection), which
    // begins without the write lock and takes it at its first write.
    SoleConnectionWrite,
};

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
    int requireColumn(const QString &name) const; // an unknown name throws DbError

    bool isNull(int column) const;
    // A value stored as a whole number (NULL: 0), read in one look; nullopt
    // for one stored otherwise (a fraction, a text), which integer() rounds
    // or reads as 0 and a box shows as stored.
    std::optional<qint64> wholeNumber(int column) const;
    QString text(int column) const;             // NULL gives ""
    // A whole number read as such: a fraction is rounded, a text that is no
    // number gives 0. A box shows such a column by numberText, which keeps
    // what was stored.
    qint64 integer(int column) const;           // NULL gives 0
    double real(int column) const;              // NULL gives 0
    Money money(int column) const;              // NULL gives 0
    QDate date(int column) const;               // NULL or not a date gives a null QDate
    QVariant value(int column) const;           // NULL gives an invalid QVariant
    // A number column as a box shows it (storedNumberText).
    QString numberText(int column) const { return storedNumberText(value(column)); }

    // The same reads by column name; an unknown name throws DbError.
    QString text(const QString &name) const { return text(requireColumn(name)); }
    qint64 integer(const QString &name) const { return integer(requireColumn(name)); }
    double real(const QString &name) const { return real(requireColumn(name)); }
    Money money(const QString &name) const { return money(requireColumn(name)); }
    QDate date(const QString &name) const { return date(requireColumn(name)); }
    QVariant value(const QString &name) const { return value(requireColumn(name)); }
    QString numberText(const QString &name) const { return numberText(requireColumn(name)); }
    bool isNull(const QString &name) const { return isNull(requireColumn(name)); }

    bool isValid() const { return m_stmt != nullptr; }

private:
    friend class Database;
    Statement(Database *db, sqlite3_stmt *stmt) : m_db(db), m_stmt(stmt) {}
    void check(int rc) const;

    Database *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
    // The result's columns by their case-folded names, the first of each
    // name, made at the first look by name: a row read by names looks each up
    // once, not along every column. Made again where the count changed (a
    // statement prepared again after its table changed).
    mutable QHash<QString, int> m_columns;
    mutable int m_columnsOf = -1;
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
    // The rows this connection has inserted, changed or deleted since it
    // opened: the same number again means it has written nothing in between.
    qint64 totalChanges() const;
    bool inTransaction() const;

    // This connection is the only one that ever opens its main file (a
    // print's private copy of the work tables). Its write transactions are
    // then the sole connection's deferred write (TransactionKind::
    // SoleConnectionWrite): they begin without the write lock and take it at
    // their first write, of the file written alone. A BEGIN IMMEDIATE would
    // also take the write lock of every attached file, which other programs
    // share, for as long as the transaction lasts. Set it before the first
    // transaction.
    void setSoleConnection(bool sole);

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
    friend class WriteTransaction;
    void applyKey(const QString &path, const QString &password, bool creating);
    void updateWaitedFor();
    // The statements of a transaction joined as a savepoint.
    enum class NestedStep { Begin, Release, RollbackTo };
    void runNested(NestedStep step);

    sqlite3 *m_db = nullptr;
    QString m_path;
    QString m_lastError;
    QList<std::pair<QString, QString>> m_attached; // schema name, file
    // The kind of the transaction a guard began on this connection; none
    // while no transaction is open or one is open that no guard began. What
    // joins it is checked against it.
    std::optional<TransactionKind> m_guarded;
    bool m_sole = false;
    // The files a wait for another program's lock names (platform/dbfailure.h);
    // on the heap, where the engine's busy handler finds it after a move.
    std::unique_ptr<QString> m_waitedFor = std::make_unique<QString>();
    // Prepared once: a build joins its caller's transaction for every patient.
    std::array<sqlite3_stmt *, 3> m_nestedSteps{};
};

// A transaction on one connection, begun by the guard of its kind (below),
// rolled back unless commit() was called.
//
// A write transaction (WriteTransaction) takes the write lock when it begins
// (BEGIN IMMEDIATE). What it reads before its first write (a check that the
// rows are still those it loaded, a free ID) then stays true until it
// commits, and another program's lock is waited for as any statement waits
// for it. A transaction that began by reading would have to raise its read
// lock to a write lock later, and the engine refuses that at once, without
// the wait, while another program writes. The one exception is the sole
// connection's deferred write (TransactionKind::SoleConnectionWrite): on a
// connection that is the only one to open its main file, a write begins
// without the lock (BEGIN), since no other program can write that file
// between its reads and its first write; and the files attached to it, which
// other programs share, are locked only as far as the write reads or writes
// them, not for the whole transaction from its start.
//
// A read transaction (ReadTransaction, BEGIN) sees one state of the file and
// takes no write lock, so that it holds up no other program's save; it is the
// only kind a connection opened ReadOnly can begin.
//
// Begun while the connection is already in a transaction of the same kind,
// a guard joins that one as a savepoint: its commit keeps its changes for the
// outer one to commit, its rollback undoes only its own (and never ends the
// outer one). A kind that does not match the outer transaction's is refused
// with a DbError at the start, before anything ran: a write inside a read
// would take no lock (and the engine refuses its first write at once while
// another program holds the file), and a read inside a write would see the
// write's own unfinished changes. So is joining a transaction that no guard
// began, whose kind is not known.
class Transaction
{
public:
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit();
    void rollback();
    TransactionKind kind() const { return m_kind; }
    Database &database() const { return m_db; }
    // Whether it is still open: neither committed nor rolled back, and not
    // ended by the engine itself after a failure (a full disk, an I/O error),
    // after which a statement would run and commit on its own.
    bool isOpen() const;

protected:
    // Throws DbError when the engine refuses the start (another program's
    // lock past the wait) or the kinds do not match (above); with
    // `nestedOnly`, also when no transaction of the kind is open.
    Transaction(Database &db, TransactionKind kind, bool nestedOnly = false);

private:
    Database &m_db;
    TransactionKind m_kind;
    bool m_open = true;
    bool m_nested = false;
};

class ReadTransaction final : public Transaction
{
public:
    explicit ReadTransaction(Database &db) : Transaction(db, TransactionKind::Read) {}
};

// A write; on a sole connection, the sole connection's deferred write.
class WriteTransaction final : public Transaction
{
public:
    explicit WriteTransaction(Database &db) : Transaction(db, writeKind(db)) {}

private:
    friend class Savepoint;
    static TransactionKind writeKind(const Database &db)
    {
        return db.m_sole ? TransactionKind::SoleConnectionWrite : TransactionKind::Write;
    }
};

// A step inside the write transaction open on the connection that can be
// undone alone while the rest goes on. Refused at its start when no write
// transaction that a guard began is open, also when the engine has ended one
// by itself after a failure: its statements would otherwise run, and commit,
// on their own.
class Savepoint final : public Transaction
{
public:
    explicit Savepoint(Database &db) : Transaction(db, WriteTransaction::writeKind(db), true) {}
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
