/*
 * Runs encrypted SQLite databases through classes that throw DbError where the engine returns a
 * code. Database::open() makes the handle, sets the key and proves it by reading the schema;
 * prepare() then hands out Statements, which are bound, stepped and read column by column. A
 * failed call takes the engine's message first and then goes through connectionFailure(), which
 * works out the file to name. Transaction opens a real transaction or, inside one, a savepoint,
 * and leaves its kind in the Database so that inner ones can be compared with it. The derived keys
 * are shared by all connections of the process, under a mutex.
 */
#include "platform/database.h"

#include "platform/dbfailure.h"
#include "platform/jetfunctions.h"
#include "platform/ownerfiles.h"

#include <sqlcipher/sqlite3.h>

#include <openssl/evp.h>

#include <cmath>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QStringList>

namespace kb {

namespace {

// SQLCipher 3 derives the page key with PBKDF2-HMAC-SHA1 over the file's
// 16-byte salt. Months are copies of one another and so share their salt; the
// derived key is remembered per (password, salt) and handed to SQLCipher as a
// raw key, which skips the derivation on every later open.
constexpr int KdfIterations = 64000;
constexpr int SaltSize = 16;
constexpr int KeySize = 32;

// Guards the map of derived keys; keyCache() does not lock by itself, so its callers must hold
// this.
QMutex keyCacheMutex;
QHash<QByteArray, QByteArray> &keyCache()
{
    static QHash<QByteArray, QByteArray> cache;
    return cache;
}

// An empty result tells the callers that no raw key can be made: the file cannot be opened, is
// shorter than 16 bytes or is not encrypted.
QByteArray readSalt(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray salt = file.read(SaltSize);
    // A plain SQLite file starts with its magic text; it has no salt.
    if (salt.size() != SaltSize || salt.startsWith("SQLite format 3"))
        return {};
    return salt;
}

// Hex digits never contain the colon, so two different pairs of password and salt cannot run
// together into the same entry.
QByteArray keyCacheKey(const QByteArray &password, const QByteArray &salt)
{
    return password.toHex() + ':' + salt.toHex();
}

// The lock is not held during the slow derivation, so other files can be opened meanwhile. Two
// threads may then derive the same key at once; both get the same bytes and the second insert
// merely replaces the first.
QByteArray rawKeyFor(const QByteArray &password, const QByteArray &salt)
{
    const QByteArray cacheKey = keyCacheKey(password, salt);
    {
        QMutexLocker lock(&keyCacheMutex);
        auto it = keyCache().constFind(cacheKey);
        if (it != keyCache().constEnd())
            return *it;
    }
    unsigned char out[KeySize];
    PKCS5_PBKDF2_HMAC_SHA1(password.constData(), int(password.size()),
                           reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()),
                           KdfIterations, KeySize, out);
    // The 32 key bytes give 64 hex digits and the 16 salt bytes another 32; with x' in front and
    // the closing quote the text has 99 characters. SQLCipher recognises this form as key and salt
    // and not as a password.
    const QByteArray raw = "x'" + QByteArray(reinterpret_cast<const char *>(out), KeySize).toHex()
                           + salt.toHex() + "'";
    QMutexLocker lock(&keyCacheMutex);
    keyCache().insert(cacheKey, raw);
    return raw;
}

// The file of a connection (the main one or an attached one) that is no longer
// the one at its path, because another program deleted it or put another file
// in its place since it was opened; empty when there is none. The engine
// refuses every write to such a file as read-only.
QString replacedFile(const Database &db)
{
    sqlite3 *handle = db.handle();
    sqlite3_stmt *list = nullptr;
    // If even the list of files cannot be read, no replaced file is reported and the caller tells
    // the original error.
    if (sqlite3_prepare_v2(handle, "PRAGMA database_list", -1, &list, nullptr) != SQLITE_OK)
        return QString();
    QString replaced;
    while (replaced.isEmpty() && sqlite3_step(list) == SQLITE_ROW) {
        const char *schema = reinterpret_cast<const char *>(sqlite3_column_text(list, 1));
        const char *file = reinterpret_cast<const char *>(sqlite3_column_text(list, 2));
        // The temporary schema's file is deleted on purpose (or never made).
        if (!schema || !file || !*file || qstrcmp(schema, "temp") == 0)
            continue;
        int moved = 0;
        // The main file is named by the path it was opened with, an attached one by the path the
        // engine knows. The loop ends at the first file found.
        if (sqlite3_file_control(handle, schema, SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved)
            replaced = qstrcmp(schema, "main") == 0 ? db.path() : QString::fromUtf8(file);
    }
    sqlite3_finalize(list);
    return replaced;
}

// The error of a failed call on a connection, about the file it concerns
// (Database::failedFile); a write refused because a file was replaced under
// the connection is told as such (SQLITE_READONLY_DBMOVED).
DbError connectionFailure(Database &db, int code, const QString &engineText)
{
    // The low byte is the primary code: SQLITE_READONLY_DBMOVED is 1032, and 1032 & 0xFF is 8,
    // SQLITE_READONLY. Both forms therefore lead to the check of the files.
    if ((code & 0xFF) == SQLITE_READONLY) {
        if (const QString file = replacedFile(db); !file.isEmpty())
            return engineError(SQLITE_READONLY_DBMOVED, engineText, file);
    }
    return engineError(code, engineText, db.failedFile(code, engineText));
}

// A statement on a connection that is closed (or was never opened) is a
// fault of the program, but its text can reach a "【エラー内容】" box.
QString notOpenText()
{
    return QStringLiteral("データベースが開かれていません。");
}

} // namespace

// The base class gets the message as UTF-8 for what(); message() keeps the QString, so boxes need
// no conversion back.
DbError::DbError(const QString &message, int code, const QString &engineText)
    : std::runtime_error(message.toStdString()), m_message(message), m_code(code), m_engineText(engineText)
{
}

// ---------------------------------------------------------------- Statement

Statement::Statement(Statement &&other) noexcept
    : m_db(std::exchange(other.m_db, nullptr))
    , m_stmt(std::exchange(other.m_stmt, nullptr))
    , m_columns(std::exchange(other.m_columns, {}))
    , m_columnsOf(std::exchange(other.m_columnsOf, -1))
{
}

// The statement held so far is finalized before the other is taken over; without the test for
// self-assignment it would destroy itself. The source is left empty, with -1 as the mark that its
// column names are not collected.
Statement &Statement::operator=(Statement &&other) noexcept
{
    if (this != &other) {
        if (m_stmt)
            sqlite3_finalize(m_stmt);
        m_db = std::exchange(other.m_db, nullptr);
        m_stmt = std::exchange(other.m_stmt, nullptr);
        m_columns = std::exchange(other.m_columns, {});
        m_columnsOf = std::exchange(other.m_columnsOf, -1);
    }
    return *this;
}

Statement::~Statement()
{
    if (m_stmt)
        sqlite3_finalize(m_stmt);
}

void Statement::check(int rc) const
{
    if (rc != SQLITE_OK) {
        // The message must be copied before connectionFailure() runs, because that may run
        // statements of its own on the connection, which replace the engine's last message.
        const QString message = m_db ? m_db->engineMessage() : engineCodeText(rc);
        throw m_db ? connectionFailure(*m_db, rc, message) : engineError(rc, message, QString());
    }
}

// Parameters count from 1 in every bind(). A statement that has been stepped must be reset()
// before it is bound again, or the engine refuses and check() throws.
Statement &Statement::bind(int index, std::nullptr_t)
{
    check(sqlite3_bind_null(m_stmt, index));
    return *this;
}

Statement &Statement::bind(int index, int value)
{
    check(sqlite3_bind_int64(m_stmt, index, value));
    return *this;
}

Statement &Statement::bind(int index, qint64 value)
{
    check(sqlite3_bind_int64(m_stmt, index, value));
    return *this;
}

Statement &Statement::bind(int index, double value)
{
    check(sqlite3_bind_double(m_stmt, index, value));
    return *this;
}

Statement &Statement::bind(int index, const QString &value)
{
    if (value.isNull()) {
        // A null QString is still a text: Jet stored "" and never Null for our fields.
        check(sqlite3_bind_text(m_stmt, index, "", 0, SQLITE_STATIC));
        return *this;
    }
    const QByteArray utf8 = value.toUtf8();
    // SQLITE_TRANSIENT makes the engine copy the bytes, since utf8 is gone when this returns. The
    // literal above lives as long as the program and needs no copy.
    check(sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT));
    return *this;
}

Statement &Statement::bind(int index, const char *utf8)
{
    check(sqlite3_bind_text(m_stmt, index, utf8, -1, SQLITE_TRANSIENT));
    return *this;
}

Statement &Statement::bind(int index, Money value)
{
    // Whole amounts are stored as integers and only fractions as floating point: 1200 yen becomes
    // INTEGER 1200, 1200.5 becomes REAL. money() reads both back.
    if (!value.hasFraction())
        check(sqlite3_bind_int64(m_stmt, index, value.wholeYen()));
    else
        check(sqlite3_bind_double(m_stmt, index, value.toDouble()));
    return *this;
}

Statement &Statement::bind(int index, const QDate &value)
{
    // An invalid date is stored as Null, unlike a null QString, which becomes an empty text.
    if (!value.isValid())
        return bind(index, nullptr);
    const QByteArray text = dateToStored(value).toUtf8();
    check(sqlite3_bind_text(m_stmt, index, text.constData(), int(text.size()), SQLITE_TRANSIENT));
    return *this;
}

Statement &Statement::bind(int index, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return bind(index, nullptr);
    switch (value.typeId()) {
    case QMetaType::Bool:
        // True is stored as -1, the value Jet uses for Yes, so comparisons with -1 in the queries
        // keep working.
        return bind(index, qint64(value.toBool() ? -1 : 0));
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::UChar:
    case QMetaType::SChar:
        return bind(index, value.toLongLong());
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        return bind(index, qint64(value.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return bind(index, value.toDouble());
    case QMetaType::QDate:
        return bind(index, value.toDate());
    case QMetaType::QByteArray: {
        const QByteArray blob = value.toByteArray();
        check(sqlite3_bind_blob(m_stmt, index, blob.constData(), int(blob.size()), SQLITE_TRANSIENT));
        return *this;
    }
    default:
        break;
    }
    // Money is not a built-in type and can only be recognised by its metatype. Whatever is left
    // over is stored as the text QVariant makes of it.
    if (value.metaType() == QMetaType::fromType<Money>())
        return bind(index, value.value<Money>());
    return bind(index, value.toString());
}

Statement &Statement::bind(const char *name, const QVariant &value)
{
    // The name must include its prefix as written in the SQL, such as :id or @id; the engine gives
    // 0 for a name it does not find.
    const int index = sqlite3_bind_parameter_index(m_stmt, name);
    if (index == 0)
        throw DbError(QStringLiteral("SQL文に引数 %1 がありません。").arg(QString::fromUtf8(name)));
    return bind(index, value);
}

bool Statement::step()
{
    const int rc = sqlite3_step(m_stmt);
    busyWaitOver();
    if (rc == SQLITE_ROW)
        return true;
    // The end of the rows does not reset the statement, so it has to be reset before new values
    // are bound.
    if (rc == SQLITE_DONE)
        return false;
    // The message is taken before the reset, and the reset comes before the throw so that the
    // failed statement does not stay active and can be bound and run again.
    const QString message = m_db ? m_db->engineMessage() : engineCodeText(rc);
    sqlite3_reset(m_stmt);
    throw m_db ? connectionFailure(*m_db, rc, message) : engineError(rc, message, QString());
}

// Runs to the end and discards any rows. The count is that of the connection's latest INSERT,
// UPDATE or DELETE, so after another kind of statement it still belongs to an earlier one. The
// bindings survive the reset, so a loop need only bind what changes.
int Statement::exec()
{
    while (step()) {
    }
    const int changed = sqlite3_changes(sqlite3_db_handle(m_stmt));
    sqlite3_reset(m_stmt);
    return changed;
}

void Statement::reset()
{
    sqlite3_reset(m_stmt);
}

// A reset keeps the bound values; this sets them all to Null.
void Statement::clearBindings()
{
    sqlite3_clear_bindings(m_stmt);
}

int Statement::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

QString Statement::columnName(int column) const
{
    return QString::fromUtf8(sqlite3_column_name(m_stmt, column));
}

// Only a column taken straight from a table has a declared type; for an expression such as
// COUNT(*) the result is empty.
QString Statement::columnDeclType(int column) const
{
    const char *decl = sqlite3_column_decltype(m_stmt, column);
    return decl ? QString::fromUtf8(decl).toUpper() : QString();
}

int Statement::columnIndex(const QString &name) const
{
    const int n = columnCount();
    // The map is built at the first look-up and again if the number of columns changes. With the
    // columns ID, Name, id the loop inserts 2, 1 and 0, so "id" in any case finds column 0.
    if (m_columnsOf != n) {
        m_columns.clear();
        m_columns.reserve(n);
        // From the last: the first of a name is the one left.
        for (int i = n - 1; i >= 0; --i)
            m_columns.insert(columnName(i).toCaseFolded(), i);
        m_columnsOf = n;
    }
    return m_columns.value(name.toCaseFolded(), -1);
}

int Statement::requireColumn(const QString &name) const
{
    const int i = columnIndex(name);
    if (i < 0)
        throw DbError(QStringLiteral("結果に列 %1 がありません。").arg(name));
    return i;
}

bool Statement::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

// A column of the current row, fetched once: its type and its number are
// then read from the engine's value itself, where each sqlite3_column_ call
// would take the connection's lock again. Only what reads no text is read
// this way (a text read may convert the value in place); a statement is
// stepped and read by one thread at a time.
namespace {

sqlite3_value *cellOf(sqlite3_stmt *stmt, int column)
{
    return sqlite3_column_value(stmt, column);
}

} // namespace

// Gives a number only where nothing is lost: Null counts as 0, while REAL, TEXT and BLOB give
// nothing and leave the reading to the caller.
std::optional<qint64> Statement::wholeNumber(int column) const
{
    sqlite3_value *v = cellOf(m_stmt, column);
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        return 0;
    case SQLITE_INTEGER:
        return sqlite3_value_int64(v);
    default:
        return std::nullopt;
    }
}

QString Statement::text(int column) const
{
    // The text is fetched before its length, because this call may convert the value and the byte
    // count must be that of the converted text. Null comes back as an empty but not null QString.
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    if (!p)
        return QString(QLatin1String(""));
    return QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, column));
}

qint64 Statement::integer(int column) const
{
    sqlite3_value *v = cellOf(m_stmt, column);
    // The engine would cut off the fraction of a REAL; here 2.7 gives 3, not 2. Null gives 0.
    if (sqlite3_value_type(v) == SQLITE_FLOAT)
        return qRound64(sqlite3_value_double(v));
    return sqlite3_value_int64(v);
}

QString storedNumberText(const QVariant &stored)
{
    if (!stored.isValid() || stored.isNull())
        return QString();
    if (stored.typeId() == QMetaType::Double) {
        const double x = stored.toDouble();
        // A whole number loses its decimal form: 12.0 gives "12", while 0.1 stays "0.1". Below
        // 1e15 a double holds whole numbers exactly and fits a qint64; larger ones and infinities
        // take the general format.
        if (std::isfinite(x) && x == std::trunc(x) && std::fabs(x) < 1e15)
            return QString::number(qint64(x));
        return QString::number(x, 'g', QLocale::FloatingPointShortest);
    }
    return stored.toString();
}

double Statement::real(int column) const
{
    return sqlite3_column_double(m_stmt, column);
}

Money Statement::money(int column) const
{
    sqlite3_value *v = cellOf(m_stmt, column);
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER:
        return Money::fromYen(sqlite3_value_int64(v));
    // Amounts stored as text are parsed; a text that is no amount counts as a default Money, just
    // as Null does.
    case SQLITE_TEXT: {
        if (auto m = Money::parse(text(column)))
            return *m;
        return {};
    }
    default:
        return Money::fromDouble(sqlite3_value_double(v));
    }
}

QDate Statement::date(int column) const
{
    if (isNull(column))
        return {};
    return dateFromStored(text(column));
}

// Keeps the storage class of the cell: integers come as qint64, Null as an invalid QVariant. A
// stored Bool thus returns as -1 or 0, not as a bool. Blob bytes are copied, since the engine's
// pointer ends with the next step.
QVariant Statement::value(int column) const
{
    sqlite3_value *v = cellOf(m_stmt, column);
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_value_int64(v)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_value_double(v));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(m_stmt, column)),
                                   sqlite3_column_bytes(m_stmt, column)));
    default:
        return QVariant(text(column));
    }
}

// ---------------------------------------------------------------- Database

Database::~Database()
{
    close();
}

Database::Database(Database &&other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)), m_path(std::move(other.m_path)),
      m_lastError(std::move(other.m_lastError)), m_attached(std::move(other.m_attached)),
      m_guarded(std::exchange(other.m_guarded, std::nullopt)), m_sole(std::exchange(other.m_sole, false)),
      m_waitedFor(std::exchange(other.m_waitedFor, std::make_unique<QString>())),
      m_nestedSteps(std::exchange(other.m_nestedSteps, {}))
{
}

// The own connection is closed before the other is taken over. The prepared savepoint steps move
// along with the handle they were prepared on, and the source keeps neither.
Database &Database::operator=(Database &&other) noexcept
{
    if (this != &other) {
        close();
        m_db = std::exchange(other.m_db, nullptr);
        m_path = std::move(other.m_path);
        m_lastError = std::move(other.m_lastError);
        m_attached = std::move(other.m_attached);
        m_guarded = std::exchange(other.m_guarded, std::nullopt);
        m_sole = std::exchange(other.m_sole, false);
        // The handle's busy handler points at the string it was given.
        std::swap(m_waitedFor, other.m_waitedFor);
        m_nestedSteps = std::exchange(other.m_nestedSteps, {});
    }
    return *this;
}

QString Database::engineMessage() const
{
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : notOpenText();
}

void Database::applyKey(const QString &path, const QString &password, bool creating)
{
    const QByteArray pw = password.toUtf8();
    const QByteArray salt = creating ? QByteArray() : readSalt(path);
    int rc;
    // Without a salt the password itself is passed on and SQLCipher does the derivation. Neither
    // call finds out whether the password is right; open() does that by reading the schema.
    if (salt.isEmpty()) {
        rc = sqlite3_key(m_db, pw.constData(), int(pw.size()));
    } else {
        const QByteArray raw = rawKeyFor(pw, salt);
        rc = sqlite3_key(m_db, raw.constData(), int(raw.size()));
    }
    if (rc != SQLITE_OK)
        throw engineError(rc, engineMessage(), m_path);
}

// Whatever was open is closed first, so one object can be opened repeatedly. Any failure after the
// engine's open closes the handle again before the exception goes on, so the object is either
// fully usable or closed.
void Database::open(const QString &path, const std::optional<QString> &password, OpenMode mode)
{
    close();
    int flags = SQLITE_OPEN_FULLMUTEX;
    switch (mode) {
    case OpenMode::ReadOnly: flags |= SQLITE_OPEN_READONLY; break;
    case OpenMode::ReadWrite: flags |= SQLITE_OPEN_READWRITE; break;
    case OpenMode::ReadWriteCreate: flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; break;
    }
    const bool isMemory = path == QLatin1String(":memory:");
    // An empty file counts as new: the engine fills it like a missing one, and it has no salt to
    // read yet.
    const bool creating = !isMemory && (!QFile::exists(path) || QFile(path).size() == 0);
    if (!isMemory && mode != OpenMode::ReadWriteCreate && !QFile::exists(path))
        throw DbError(QStringLiteral("データベースファイルが見つかりません。(%1)").arg(path), SQLITE_CANTOPEN);

    sqlite3 *handle = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &handle, flags, nullptr);
    // The handle is kept before the result is looked at: the engine usually supplies one even when
    // opening fails, and it is needed for the error message and has to be closed.
    m_db = handle;
    m_path = path;
    try {
        if (rc != SQLITE_OK)
            throw engineError(rc, engineMessage(), m_path);
        // A database made here is owner-only before its first page is
        // written; its journals are created with the same mode.
        if (creating && mode != OpenMode::ReadOnly)
            makeOwnerOnly(path);
        // Calls now return primary codes only, such as 8 and not 1032, which is why replacedFile()
        // has to ask about each file itself.
        sqlite3_extended_result_codes(m_db, 0);
        *m_waitedFor = path;
        // The handler keeps this pointer for as long as the handle lives. Change the text behind
        // it, as updateWaitedFor() does, and do not put another string object in its place.
        installBusyWait(m_db, m_waitedFor.get());
        if (password)
            applyKey(path, *password, creating);
        // Reading the schema checks the key: a wrong password fails here, not later.
        char *err = nullptr;
        const int read = sqlite3_exec(m_db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, &err);
        busyWaitOver();
        if (read != SQLITE_OK) {
            const QString message = err ? QString::fromUtf8(err) : engineMessage();
            sqlite3_free(err);
            throw engineError(read, message, m_path);
        }
        registerJetFunctions(m_db);
    } catch (...) {
        close();
        throw;
    }
}

// Only a DbError becomes false, with its message kept as the last error; other exceptions pass
// through.
bool Database::tryOpen(const QString &path, const std::optional<QString> &password, OpenMode mode)
{
    try {
        open(path, password, mode);
        m_lastError.clear();
        return true;
    } catch (const DbError &e) {
        m_lastError = e.message();
        return false;
    }
}

void Database::close()
{
    // The savepoint steps belong to this handle and go before it. With sqlite3_close_v2 a
    // Statement still in use elsewhere keeps the engine's connection alive until it is finalized.
    // The path is kept after closing.
    for (sqlite3_stmt *&step : m_nestedSteps) {
        sqlite3_finalize(step);
        step = nullptr;
    }
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    m_attached.clear();
    m_guarded.reset();
    m_sole = false;
}

void Database::attach(const QString &path, const QString &schemaName,
                      const std::optional<QString> &password)
{
    Statement st = prepare(QStringLiteral("ATTACH DATABASE ? AS %1 KEY ?").arg(quoteIdentifier(schemaName)));
    st.bind(1, path);
    if (password)
        st.bind(2, *password);
    else
        st.bind(2, QString(QLatin1String(""))); // an empty key attaches a plain file
    st.exec();
    // Recorded only once the engine has attached the file: failedFile() checks the files on this
    // list, and a sole connection names them as those it waits for.
    m_attached.append({schemaName, path});
    updateWaitedFor();
}

void Database::detach(const QString &schemaName)
{
    exec(QStringLiteral("DETACH DATABASE ?"), schemaName);
    m_attached.removeIf([&](const auto &attached) { return attached.first == schemaName; });
    updateWaitedFor();
}

Statement Database::prepare(const QString &sql)
{
    if (!m_db)
        throw DbError(notOpenText());
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    // Only the first statement of the text is compiled and anything after it is ignored; use
    // execScript() for several.
    const int rc = sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &stmt, nullptr);
    busyWaitOver();
    if (rc != SQLITE_OK) {
        const QString message = engineMessage();
        throw connectionFailure(*this, rc, message);
    }
    // Blank text or a mere comment compiles without error but yields no statement.
    if (!stmt)
        throw DbError(QStringLiteral("実行するSQL文がありません。"));
    // The Statement keeps a pointer to this object for its errors, so the Database must not be
    // moved or destroyed while the Statement is in use.
    return Statement(this, stmt);
}

// Runs the statements of the text in turn and stops at the first that fails. Those before it keep
// their effect unless a transaction is open around them.
void Database::execScript(const QString &sql)
{
    if (!m_db)
        throw DbError(notOpenText());
    char *err = nullptr;
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &err);
    busyWaitOver();
    if (rc != SQLITE_OK) {
        const QString message = err ? QString::fromUtf8(err) : engineMessage();
        sqlite3_free(err);
        throw connectionFailure(*this, rc, message);
    }
}

void Database::runNested(NestedStep step)
{
    // The step's value is the index here, so the order must be that of NestedStep. One savepoint
    // name serves every depth, because RELEASE and ROLLBACK TO act on the innermost savepoint of
    // that name.
    static constexpr const char *sql[] = {"SAVEPOINT kb_nested", "RELEASE kb_nested", "ROLLBACK TO kb_nested"};
    const auto i = std::size_t(step);
    // Each step is prepared at its first use and kept until close(), so repeated inner
    // transactions do not compile it again.
    if (!m_nestedSteps[i]) {
        if (const int rc = sqlite3_prepare_v2(m_db, sql[i], -1, &m_nestedSteps[i], nullptr); rc != SQLITE_OK)
            throw connectionFailure(*this, rc, engineMessage());
    }
    const int rc = sqlite3_step(m_nestedSteps[i]);
    busyWaitOver();
    if (rc != SQLITE_DONE) {
        const QString message = engineMessage();
        sqlite3_reset(m_nestedSteps[i]);
        throw connectionFailure(*this, rc, message);
    }
    sqlite3_reset(m_nestedSteps[i]);
}

void Database::setSoleConnection(bool sole)
{
    m_sole = sole;
    updateWaitedFor();
}

void Database::updateWaitedFor()
{
    // Nobody else opens a sole connection's main file: what it can wait for
    // are the files attached to it.
    QStringList files;
    // A sole connection with nothing attached leaves the list empty and falls back to its own
    // path.
    if (m_sole) {
        for (const auto &attached : std::as_const(m_attached))
            files << QDir::toNativeSeparators(attached.second);
    }
    *m_waitedFor = files.isEmpty() ? m_path : files.join(QStringLiteral("、"));
}

// Names the file for an error message. This may run checks on the connection, so the caller must
// have copied the engine's message already.
QString Database::failedFile(int code, const QString &engineText)
{
    if (engineFailureKind(code, engineText) == EngineFailure::Busy)
        return *m_waitedFor;
    if (!m_db || m_attached.isEmpty() || engineFailureKind(code, engineText) != EngineFailure::Damaged)
        return m_path;
    // The engine does not say which of the files it was reading: the first
    // whose quick check fails is the damaged one.
    QList<std::pair<QString, QString>> files = m_attached;
    files.prepend({QStringLiteral("main"), m_path});
    for (const auto &[schema, file] : files) {
        const QByteArray sql = QStringLiteral("PRAGMA %1.quick_check(1)").arg(quoteIdentifier(schema)).toUtf8();
        sqlite3_stmt *check = nullptr;
        // The check stops at the first fault and gives the single row "ok" for a sound file. A
        // check that cannot be prepared or gives no row counts as damage too.
        bool whole = sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &check, nullptr) == SQLITE_OK
                     && sqlite3_step(check) == SQLITE_ROW;
        whole = whole && qstrcmp(reinterpret_cast<const char *>(sqlite3_column_text(check, 0)), "ok") == 0;
        sqlite3_finalize(check);
        if (!whole)
            return file;
    }
    return m_path;
}

// Views count as tables here. The comparison is case-sensitive, unlike table names in SQL itself,
// so the name must be spelled as it was created.
bool Database::tableExists(const QString &name, const QString &schemaName)
{
    Statement st = prepare(QStringLiteral("SELECT 1 FROM %1.sqlite_master WHERE type IN ('table','view') AND name = ?")
                               .arg(quoteIdentifier(schemaName)));
    st.bind(1, name);
    return st.step();
}

QStringList Database::columnNames(const QString &table, const QString &schemaName)
{
    Statement st = prepare(
        QStringLiteral("PRAGMA %1.table_info(%2)").arg(quoteIdentifier(schemaName), quoteIdentifier(table)));
    QStringList names;
    while (st.step())
        names << st.text(1);
    return names;
}

QStringList Database::firstColumnTexts(const QString &sql)
{
    Statement st = prepare(sql);
    QStringList texts;
    while (st.step())
        texts << st.text(0);
    return texts;
}

qint64 Database::lastInsertRowId() const
{
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

int Database::changes() const
{
    return m_db ? sqlite3_changes(m_db) : 0;
}

// Counts since the connection was opened and includes rows changed by triggers, which changes()
// leaves out. The difference of two readings covers everything in between.
qint64 Database::totalChanges() const
{
    return m_db ? sqlite3_total_changes(m_db) : 0;
}

bool Database::inTransaction() const
{
    // Asks the engine and keeps no flag, because after some errors, such as a full disk, the
    // engine may roll back by itself.
    return m_db && !sqlite3_get_autocommit(m_db);
}

// The map of derived keys needs no clearing here: the new password forms an entry of its own.
void Database::rekey(const QString &password)
{
    const QByteArray pw = password.toUtf8();
    const int rc = sqlite3_rekey(m_db, pw.constData(), int(pw.size()));
    if (rc != SQLITE_OK)
        throw engineError(rc, engineMessage(), m_path);
}

void Database::clearKeyCache()
{
    QMutexLocker lock(&keyCacheMutex);
    keyCache().clear();
}

// Does the slow derivation ahead of a later open(). The password is not tested against the file; a
// wrong one just gets an entry that does not help.
void Database::rememberKey(const QString &path, const QString &password)
{
    const QByteArray salt = readSalt(path);
    if (!salt.isEmpty())
        rawKeyFor(password.toUtf8(), salt);
}

bool Database::keyRemembered(const QString &path, const QString &password)
{
    const QByteArray salt = readSalt(path);
    if (salt.isEmpty())
        return false;
    QMutexLocker lock(&keyCacheMutex);
    return keyCache().contains(keyCacheKey(password.toUtf8(), salt));
}

// ---------------------------------------------------------------- Transaction

namespace {

// Without a kind the running transaction was begun by plain SQL and not by a Transaction, so
// nothing was noted in the Database.
QString kindName(std::optional<TransactionKind> kind)
{
    if (!kind)
        return QStringLiteral("種類の分からない");
    switch (*kind) {
    case TransactionKind::Read: return QStringLiteral("読み取りの");
    case TransactionKind::Write: return QStringLiteral("書き込みの");
    case TransactionKind::SoleConnectionWrite: return QStringLiteral("専用ファイルへの書き込みの");
    }
    return QString();
}

} // namespace

Transaction::Transaction(Database &db, TransactionKind kind, bool nestedOnly)
    : m_db(db), m_kind(kind), m_nested(db.inTransaction())
{
    if (m_nested) {
        // An inner transaction must be of the same kind as the one around it. A plain BEGIN, for
        // instance, has not taken the write lock that an inner Write relies on. A transaction
        // begun by plain SQL has no kind and is refused as well.
        if (m_db.m_guarded != kind) {
            m_open = false;
            throw DbError(QStringLiteral("%1トランザクションの中で、%2トランザクションは始められません。(%3)")
                              .arg(kindName(m_db.m_guarded), kindName(kind), m_db.path()));
        }
        m_db.runNested(Database::NestedStep::Begin);
        return;
    }
    // For work that must be part of a larger write: if the outer transaction is already gone, a
    // new one would commit this part alone.
    if (nestedOnly) {
        m_open = false;
        throw DbError(QStringLiteral("書き込みのトランザクションが終わっているため、処理を続けられません。(%1)")
                          .arg(m_db.path()));
    }
    // BEGIN IMMEDIATE takes the write lock at once, so waiting for another program happens here
    // and not halfway through the work. The other kinds take their locks only when they first read
    // or write.
    m_db.execScript(kind == TransactionKind::Write ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
    // Noted only after BEGIN has succeeded, so a failed start leaves no kind behind.
    m_db.m_guarded = kind;
}

// Leaving the scope without commit(), for instance through an exception, undoes the work.
Transaction::~Transaction()
{
    if (m_open) {
        try {
            rollback();
        } catch (...) {
            // The connection may be gone; nothing else can be done in a destructor.
        }
    }
}

bool Transaction::isOpen() const
{
    return m_open && m_db.inTransaction();
}

// The object counts as finished only after the engine has agreed: if COMMIT throws, the destructor
// still rolls back. A nested commit just merges its changes into the outer transaction, which can
// still undo them.
void Transaction::commit()
{
    if (m_nested)
        m_db.runNested(Database::NestedStep::Release);
    else
        m_db.execScript(QStringLiteral("COMMIT"));
    m_open = false;
    if (!m_nested)
        m_db.m_guarded.reset();
}

void Transaction::rollback()
{
    // Cleared first, so that the destructor does not try a second time if a step below throws.
    m_open = false;
    if (!m_nested)
        m_db.m_guarded.reset();
    // The engine may have ended the transaction itself after an error, and a ROLLBACK would then
    // fail.
    if (!m_db.inTransaction())
        return;
    if (m_nested) {
        // ROLLBACK TO undoes the changes but leaves the savepoint in place; only the RELEASE
        // removes it, so that the next step of an outer level meets its own savepoint.
        m_db.runNested(Database::NestedStep::RollbackTo);
        m_db.runNested(Database::NestedStep::Release);
    } else
        m_db.execScript(QStringLiteral("ROLLBACK"));
}

// ---------------------------------------------------------------- stored forms

QString dateToStored(const QDate &date)
{
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

// Inner quotes are doubled, so a"b becomes "a""b" and the name cannot end early. Names cannot be
// bound as parameters in most places, hence the quoting.
QString quoteIdentifier(const QString &name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Three columns give VALUES(?,?,?). As no columns are named, the count must match the table and
// the values must be bound in the table's order.
Statement prepareInsert(Database &db, const QString &table, int columns)
{
    QStringList marks;
    marks.fill(QStringLiteral("?"), columns);
    return db.prepare(QStringLiteral("INSERT INTO %1 VALUES(%2)").arg(quoteIdentifier(table), marks.join(u',')));
}

// Accepts a date with or without a time and with either separator: "2024/5/20 00:00:00" is cut to
// "2024/5/20", becomes "2024-5-20" and gives 20 May 2024. Anything but three whole numbers gives
// an invalid date, and so does a day that does not exist, such as 2024-02-30.
QDate dateFromStored(const QString &input)
{
    QString text = input.trimmed();
    const int space = text.indexOf(QLatin1Char(' '));
    if (space > 0)
        text.truncate(space);
    const int t = text.indexOf(QLatin1Char('T'));
    if (t > 0)
        text.truncate(t);
    text.replace(QLatin1Char('/'), QLatin1Char('-'));
    const QStringList parts = text.split(QLatin1Char('-'));
    if (parts.size() != 3)
        return {};
    bool okY, okM, okD;
    const int y = parts[0].toInt(&okY), m = parts[1].toInt(&okM), d = parts[2].toInt(&okD);
    if (!okY || !okM || !okD)
        return {};
    return QDate(y, m, d);
}

} // namespace kb
