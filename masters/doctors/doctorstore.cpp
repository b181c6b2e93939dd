/*
 * Reads and writes the doctor table through a Database the caller passes in, and keeps no state of
 * its own between calls. Rows travel as DoctorRow: rowOf builds them from a statement by column
 * name, insertRow writes them back by position. Saving and deleting turn a DbError into returned
 * text, while the reading functions and the list filling let it through to the caller.
 * fillDoctorList copies from the month database into a table of the work database.
 */
#include "masters/doctors/doctorstore.h"

#include "common/doctorid.h"

#include <QRegularExpression>
#include <QSet>

namespace kb::doctors {

namespace {

// The ID passes through untouched, since it is the key by which the row is looked up and deleted.
DoctorRow trimmed(const DoctorRow &row)
{
    return {row.医師ID,          row.医師名.trimmed(), row.ﾌﾘｶﾞﾅ.trimmed(),
            row.病院名.trimmed(), row.住所.trimmed(),   row.電話番号.trimmed()};
}

// Values go in by position, so their order here has to match the table's six columns. The table
// name is pasted into the SQL text and must stay a fixed name from the code.
void insertRow(Database &db, const QString &table, const DoctorRow &r)
{
    db.exec(QStringLiteral("INSERT INTO [%1] VALUES(?,?,?,?,?,?)").arg(table), r.医師ID, r.医師名, r.ﾌﾘｶﾞﾅ, r.病院名,
            r.住所, r.電話番号);
}

DoctorRow rowOf(const Statement &st)
{
    return {st.text(QStringLiteral("医師ID")), st.text(QStringLiteral("医師名")), st.text(QStringLiteral("ﾌﾘｶﾞﾅ")),
            st.text(QStringLiteral("病院名")), st.text(QStringLiteral("住所")),   st.text(QStringLiteral("電話番号"))};
}

// The end of a consent period as the print view writes it ("2024/10/01"); a
// text with an unknown era ("5/03/31") or an impossible day gives a null date.
QDate consentEnd(const QString &text)
{
    static const QRegularExpression full(QStringLiteral("^(\\d{4})/(\\d{2})/(\\d{2})$"));
    const QRegularExpressionMatch m = full.match(text);
    if (!m.hasMatch())
        return {};
    // The pattern checks digits alone, so "2024/02/30" gets this far; QDate then yields an invalid
    // date, which the caller tests with isValid().
    return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
}

} // namespace

QString formatTypedId(const QString &typed)
{
    const QString t = typed.trimmed();
    bool number = false;
    const qlonglong value = t.toLongLong(&number);
    if (!number || value < 0)
        return t;
    // The zeros are rebuilt from the number: "0012" gives "012", while "1234" keeps its four
    // digits because 3 is a minimum width.
    return QStringLiteral("%1").arg(value, 3, 10, QLatin1Char('0'));
}

std::optional<DoctorRow> loadDoctor(Database &db, const QString &id)
{
    Statement st = db.prepare(QStringLiteral("SELECT * FROM [M_主治者] WHERE 医師ID=?"));
    st.bind(1, id);
    if (!st.step())
        return std::nullopt;
    return rowOf(st);
}

QString eraDateText(const QString &era, int year, int month, int day)
{
    QString out = era + QLatin1Char(' ');
    const auto part = [&out](int value, QChar unit) {
        if (value < 10)
            out += QLatin1Char(' ');
        out += QString::number(value) + unit;
    };
    part(year, u'年');
    part(month, u'月');
    part(day, u'日');
    return out;
}

QList<QStringList> consentingPatients(Database &db, const QString &name, const QString &hospital)
{
    // Patients are tied to a doctor by the text of name and hospital, not by ID, so both must
    // equal what the sheets hold.
    Statement st = db.prepare(QStringLiteral("SELECT * FROM [Q_M主治者（同意患者）] "
                                             "WHERE (同意医師名=?) AND (同意医師病院名=?) ORDER BY 同意日付,患者ID"));
    st.bind(1, name);
    st.bind(2, hospital);
    QList<QStringList> rows;
    while (st.step()) {
        const auto date = [&st](const char *era, const char *y, const char *m, const char *d) {
            return eraDateText(st.text(QString::fromUtf8(era)), int(st.integer(QString::fromUtf8(y))),
                               int(st.integer(QString::fromUtf8(m))), int(st.integer(QString::fromUtf8(d))));
        };
        rows.append({st.text(QStringLiteral("患者名")), date("同意年号名", "同意年", "同意月", "同意日"),
                     date("同意加療年号名", "同意加療年", "同意加療月", "同意加療日"), st.text(QStringLiteral("患者ID"))});
    }
    return rows;
}

SaveResult saveDoctor(Database &db, const DoctorRow &row, bool replace, const Progress &progress)
{
    DoctorRow r = trimmed(row);
    try {
        WriteTransaction transaction(db);
        // A change is a delete plus an insert under the same ID, so a row that vanished meanwhile
        // is simply written again.
        if (replace) {
            progress(QStringLiteral("※※　既登録データ クリア中  ※※"));
            db.exec(QStringLiteral("DELETE FROM [M_主治者] WHERE 医師ID=?"), r.医師ID);
        } else if (db.scalar(QStringLiteral("SELECT 1 FROM [M_主治者] WHERE 医師ID=?"), r.医師ID)) {
            // The sheet program's save took the proposed ID: the next free one,
            // read inside this transaction, so nothing else can take it first.
            r.医師ID = NextDoctorId(db);
        }
        progress(QStringLiteral("※※　医師データ 登録中  ※※"));
        insertRow(db, QStringLiteral("M_主治者"), r);
        transaction.commit();
    } catch (const DbError &e) {
        // Nothing was committed, so the caller gets back the ID it asked for, not a replacement
        // picked above.
        return {row.医師ID, e.message()};
    }
    return {r.医師ID, std::nullopt};
}

std::optional<QString> deleteDoctor(Database &db, const QString &id, const Progress &progress)
{
    try {
        WriteTransaction transaction(db);
        progress(QStringLiteral("※※　医師情報 削除中  ※※"));
        // An ID without a row deletes nothing and still counts as success.
        db.exec(QStringLiteral("DELETE FROM [M_主治者] WHERE 医師ID=?"), id);
        transaction.commit();
    } catch (const DbError &e) {
        return e.message();
    }
    return std::nullopt;
}

int fillDoctorList(Database &month, Database &work, bool allDoctors, const QDate &workingMonth)
{
    QList<DoctorRow> rows;
    if (allDoctors) {
        Statement st = month.prepare(QStringLiteral("SELECT * FROM [M_主治者]"));
        while (st.step())
            rows.append(rowOf(st));
    } else {
        // One row per doctor, however many of his sheets run into the month.
        const QDate first(workingMonth.year(), workingMonth.month(), 1);
        Statement st = month.prepare(QStringLiteral("SELECT 医師ID,医師名,ﾌﾘｶﾞﾅ,病院名,住所,電話番号,加療期間 "
                                                    "FROM [Q_M主治者（印刷同意あり）]"));
        QSet<QStringList> seen;
        while (st.step()) {
            const QDate end = consentEnd(st.text(QStringLiteral("加療期間")));
            // For October 2024 first is 2024-10-01: an end of 2024/10/01 stays, 2024/09/30 is
            // dropped.
            if (!end.isValid() || end < first)
                continue;
            const DoctorRow r = rowOf(st);
            // The key spans the six fields, so two rows with one ID but different addresses both
            // stay in the list.
            const QStringList key = {r.医師ID, r.医師名, r.ﾌﾘｶﾞﾅ, r.病院名, r.住所, r.電話番号};
            if (!seen.contains(key)) {
                seen.insert(key);
                rows.append(r);
            }
        }
    }
    // The rows are gathered before the work database is touched. Clearing and filling share one
    // transaction, so a failed insert never commits a half-filled list.
    WriteTransaction transaction(work);
    work.exec(QStringLiteral("DELETE FROM [R_M主治者]"));
    for (const DoctorRow &r : rows)
        insertRow(work, QStringLiteral("R_M主治者"), r);
    transaction.commit();
    return int(rows.size());
}

} // namespace kb::doctors
