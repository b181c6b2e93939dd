/*
 * Keeps the rows of M_機関: finds the next free number, loads, replaces and deletes a row, and
 * checks some of the entries that go into one. Saving and deleting share one transaction helper,
 * so both report a database failure as a returned text and success as an empty optional. Loaded
 * rows are keyed by column name, while saving binds by position in the order of
 * institutionColumns().
 */
#include "masters/institution/institutionstore.h"

#include "common/textentry.h"
#include "schema/schema.h"

namespace kb::institution {

namespace {

// These columns are bound as integers on saving, the others as text.
const QStringList &numberColumns()
{
    static const QStringList columns = {
        QStringLiteral("機関ID"),         QStringLiteral("予備4"),          QStringLiteral("預金種別"),
        QStringLiteral("金融機関種別"),   QStringLiteral("支店種別"),       QStringLiteral("代理人預金種別"),
        QStringLiteral("代理人金融機関種別"), QStringLiteral("代理人支店種別"), QStringLiteral("保健所登録区分"),
    };
    return columns;
}

// Runs the statements of one change in a transaction; the engine's text of a failure.
std::optional<QString> inTransaction(Database &db, const std::function<void()> &work)
{
    try {
        WriteTransaction tx(db);
        work();
        // Reached only if work() did not throw, so a failed statement never gets committed.
        tx.commit();
    } catch (const DbError &e) {
        return e.message();
    }
    return std::nullopt;
}

} // namespace

const QStringList &institutionColumns()
{
    return schema::monthTableColumnsOf(QStringLiteral("M_機関"));
}

bool isNumberColumn(const QString &column)
{
    return numberColumns().contains(column);
}

std::optional<qint64> nextInstitutionId(Database &db)
{
    // In an empty table MAX gives NULL, which counts as 0, so the first number is 1.
    const std::optional<QVariant> highest = db.scalar(QStringLiteral("SELECT MAX(機関ID) AS ID FROM [M_機関]"));
    const qint64 top = highest && highest->isValid() ? highest->toLongLong() : 0;
    // Numbers grow from the highest one, and gaps below it are not filled. At the limit there is
    // no next number.
    if (top >= MaxInstitutionId)
        return std::nullopt;
    return top + 1;
}

std::optional<InstitutionRow> loadInstitution(Database &db, qint64 id)
{
    Statement st = db.prepare(QStringLiteral("SELECT * FROM [M_機関] WHERE 機関ID=?"));
    st.bind(1, id);
    if (!st.step())
        return std::nullopt;
    InstitutionRow row;
    for (int c = 0; c < st.columnCount(); ++c)
        row.insert(st.columnName(c), st.value(c));
    return row;
}

std::optional<QString> saveInstitution(Database &db, qint64 id, const InstitutionRow &row, const Progress &progress)
{
    const QStringList &columns = institutionColumns();
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks.append(QStringLiteral("?"));
    return inTransaction(db, [&] {
        progress(QStringLiteral("※※　既登録データ クリア中  ※※"));
        // Deleting first lets one path serve new and existing rows: for a new id it removes
        // nothing. Both statements share the transaction.
        db.exec(QStringLiteral("DELETE FROM [M_機関] WHERE 機関ID=?"), id);
        progress(QStringLiteral("※※　機関データ 登録中  ※※"));
        // The INSERT names no columns, so the column list must match the table in number and
        // order.
        Statement st = db.prepare(QStringLiteral("INSERT INTO [M_機関] VALUES(") + marks.join(QLatin1Char(','))
                                  + QLatin1Char(')'));
        for (qsizetype i = 0; i < columns.size(); ++i) {
            const QString &column = columns.at(i);
            // The id argument overrides any 機関ID in the row. Other columns absent from the row are
            // stored as 0 or as empty text.
            if (column == QStringLiteral("機関ID"))
                st.bind(int(i + 1), id);
            else if (isNumberColumn(column))
                st.bind(int(i + 1), row.value(column).toLongLong());
            else
                st.bind(int(i + 1), row.value(column).toString());
        }
        st.exec();
    });
}

std::optional<QString> deleteInstitution(Database &db, qint64 id, const Progress &progress)
{
    return inTransaction(db, [&] {
        progress(QStringLiteral("※※　機関情報 削除中  ※※"));
        db.exec(QStringLiteral("DELETE FROM [M_機関] WHERE 機関ID=?"), id);
    });
}

// Reads the leading digits after blanks and tabs: " 12a" gives 12, and text without a leading
// number gives 0.
qint64 idValue(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && (text.at(i) == u' ' || text.at(i) == u'\t'))
        ++i;
    qint64 value = 0;
    for (; i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i) {
        value = value * 10 + (text.at(i).unicode() - u'0');
        // Stops before qint64 can overflow. The result is then above 2147483647 and still shows as
        // too large.
        if (value > 0x7FFFFFFF)
            break;
    }
    return value;
}

// Removes ordinary spaces only; full-width blanks and tabs stay.
QString trimBlanks(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text.at(start) == u' ')
        ++start;
    while (end > start && text.at(end - 1) == u' ')
        --end;
    return text.mid(start, end - start);
}

KanaCheck checkHolderKana(const QString &boxText)
{
    KanaCheck check;
    // Widened before the checks, so both judge the full-width text that is returned. At two bytes
    // a character, 70 bytes hold 35 characters.
    check.text = toFullWidth(trimBlanks(boxText));
    if (!isKatakanaEntry(check.text))
        check.fault = KanaFault::NotKatakana;
    else if (AnsiByteLength(check.text) > 70)
        check.fault = KanaFault::TooLong;
    return check;
}

std::optional<QString> lookupPostalAddress(Database &workDb, const QString &code)
{
    Statement st = workDb.prepare(QStringLiteral("SELECT 住所 FROM [M_郵便番号] WHERE 郵便番号=? LIMIT 1"));
    st.bind(1, code);
    if (!st.step())
        return std::nullopt;
    return st.text(0);
}

bool wantsPostalLookup(const QString &code, const QString &address)
{
    // Eight characters fit a code with its hyphen, such as 123-4567. An address already entered is
    // never looked up again.
    return trimBlanks(code).size() == 8 && trimBlanks(address).isEmpty();
}

} // namespace kb::institution
