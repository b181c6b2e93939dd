/*
 * Stores one patient's calculated rows in two work tables within a single transaction. An insert
 * is prepared once its table first has rows, then reset, rebound and run row by row. The commit
 * comes last, so an error on the way keeps neither table's rows.
 */
#include "fees/feerowwriter.h"

#include "fees/feecalc.h"

namespace kb {

FeeRowWriter::FeeRowWriter(Database &workDb) : m_db(workDb) {}

void FeeRowWriter::write(const MonthFeeRows &rows)
{
    // A patient without rows costs no transaction.
    if (rows.dayRows.empty() && rows.originRows.empty())
        return;
    WriteTransaction tx(m_db);

    if (!rows.dayRows.empty()) {
        if (!m_dayRow.isValid()) {
            m_dayRow = m_db.prepare(QStringLiteral(
                "INSERT INTO [R_施術録（裏面）M] VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
        }
        for (const BackPageDayRow &r : rows.dayRows) {
            m_dayRow.reset();
            m_dayRow.bindAll(r.患者ID, r.行, r.日, r.日付, r.初回種別, r.初検料, r.料金1, r.料金2,
                             r.料金3, r.料金4, r.往療番号, r.往療名, r.往療住所, r.往療距離.km(),
                             r.往療料金, r.特別地域料金, r.訪問FLG, r.施術者番号,
                             r.施術報告書交付料, r.合計金額);
            m_dayRow.exec();
        }
        // Ends the last insert before the commit, and leaves no finished statement active between
        // patients.
        m_dayRow.reset();
    }
    if (!rows.originRows.empty()) {
        if (!m_originRow.isValid()) {
            QString sql = QStringLiteral("INSERT INTO [R_施術録（裏面）O] VALUES(?,?,?,?,?");
            for (int i = 0; i < kDayCount; ++i)
                sql += QStringLiteral(",?");
            sql += QLatin1Char(')');
            m_originRow = m_db.prepare(sql);
        }
        for (const BackPageOriginRow &o : rows.originRows) {
            m_originRow.reset();
            m_originRow.bindAll(o.患者ID, o.往療番号, o.往療名, o.往療住所, o.往療距離.km());
            // Five columns precede the days, so days[0] binds to parameter 6 and days[30] to 36.
            for (int i = 0; i < kDayCount; ++i)
                m_originRow.bind(6 + i, o.days[std::size_t(i)]);
            m_originRow.exec();
        }
        m_originRow.reset();
    }
    tx.commit();
}

} // namespace kb
