#include "common/expirylists.h"

#include "common/storedentry.h"

namespace kb {

namespace {

// A column read as text, as the list templates print it; null gives "".
QString textOf(const Statement &st, const QString &column)
{
    return st.text(column);
}

// A number column in plain decimal (the views give whole numbers).
QString numberTextOf(const Statement &st, const QString &column)
{
    const QVariant v = st.value(column);
    if (!v.isValid())
        return QString();
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        if (d == double(qint64(d)))
            return QString::number(qint64(d));
        return QString::number(d);
    }
    return v.toString();
}

// The institution as a bound value: null matches every institution.
QVariant institutionFilter(const std::optional<qint64> &institutionId)
{
    return institutionId ? QVariant(*institutionId) : QVariant();
}

// A stored date of a sheet, read by a list through its era: the table and
// the columns of its era code and its year, month and day, and what joins
// the table to the sheet's own row beside the era (a card row for the age
// list, as its view asks for one).
struct ListedDate
{
    const char16_t *table;
    const char16_t *date; // the columns' stem: 生年月日 → 生年月日（年号）
    const char16_t *join;
};

// The view a list reads joins the era of the date to M_年号: a date whose
// code names no era there (0 and blank are none) drops its patient from the
// list without a word, whatever month the date is of. The first such sheet
// of the list's institutions (every one for nullopt) whose date is whole
// otherwise is refused, named with its patient, the box and the code, as a
// print names an era code it cannot print. Throws DbError.
void refuseUnknownEra(Database &monthDb, const ListedDate &listed, const std::optional<qint64> &institutionId)
{
    const QString date = QString::fromUtf16(listed.date);
    const QString era = date + QStringLiteral("（年号）");
    const auto given = [&date](const char16_t *part) {
        return QStringLiteral("TRIM(COALESCE(d.[%1（%2）], '')) NOT IN ('', '0')").arg(date, QString::fromUtf16(part));
    };
    // The names are the code's own; every value is bound.
    Statement unknown = monthDb.prepare(
        QStringLiteral("SELECT e.患者ID, e.患者名, d.[%1] FROM [%2] AS d INNER JOIN E_受療者票 AS e ON e.患者ID = d.患者ID "
                       "%3 LEFT JOIN M_年号 AS m ON m.年号ｺｰﾄﾞ = d.[%1] "
                       "WHERE e.機関ID > 0 AND (?1 IS NULL OR e.機関ID = ?1) AND m.年号ｺｰﾄﾞ IS NULL "
                       "AND TRIM(COALESCE(d.[%1], '')) NOT IN ('', '0') AND %4 AND %5 AND %6 "
                       "ORDER BY e.患者ID LIMIT 1")
            .arg(era, QString::fromUtf16(listed.table), QString::fromUtf16(listed.join), given(u"年"), given(u"月"),
                 given(u"日")));
    unknown.bind(1, institutionFilter(institutionId));
    if (!unknown.step())
        return;
    throw DbError(patientValueText(printedPatient(unknown.text(0), unknown.text(1)),
                                   QStringLiteral("[") + era + QStringLiteral("]を確認してください。\r\n")
                                       + outOfRangeNote(unknown.text(2).trimmed())));
}

} // namespace

QString joinIllnessNames(const QString &name, const QString &other, const QString &note)
{
    QString names = name;
    for (const QString &extra : {other, note}) {
        if (extra.trimmed().isEmpty())
            continue;
        if (!names.isEmpty())
            names += QStringLiteral("、");
        names += extra;
    }
    return names;
}

void AddConsentExpiryRows(Statement &&rows, const QDate &listMonth, Database &workDb)
{
    Statement query = std::move(rows);
    Statement insert = workDb.prepare(QStringLiteral(
        "INSERT INTO [W_期末繰越（同意要加療日）] VALUES(?,?,?,?,?,?,?,?,?,?,?,?)"));
    const QString monthLabel = QString::number(listMonth.month()) + QStringLiteral("月分");
    while (query.step()) {
        const QString names = joinIllnessNames(textOf(query, QStringLiteral("傷病名")),
                                               textOf(query, QStringLiteral("傷病名（その他）")),
                                               textOf(query, QStringLiteral("傷病名（付記）")));
        const qint64 month = query.integer(QStringLiteral("@月"));
        const QString endText = textOf(query, QStringLiteral("@元号")) + numberTextOf(query, QStringLiteral("@和暦年"))
                                + QStringLiteral("年") + numberTextOf(query, QStringLiteral("@月"))
                                + QStringLiteral("月 ") + numberTextOf(query, QStringLiteral("@日"))
                                + QStringLiteral("日");
        const QString endMonth = numberTextOf(query, QStringLiteral("@西暦年"))
                                 + QStringLiteral("%1").arg(month, 2, 10, QLatin1Char('0'));
        insert.reset();
        insert.clearBindings();
        insert.bind(1, monthLabel);
        if (query.isNull(QStringLiteral("機関ID")))
            insert.bind(2, nullptr);
        else
            insert.bind(2, query.integer(QStringLiteral("機関ID")));
        insert.bind(3, textOf(query, QStringLiteral("@施術者名")));
        insert.bind(4, textOf(query, QStringLiteral("患者ID")));
        insert.bind(5, textOf(query, QStringLiteral("患者名")));
        insert.bind(6, names);
        insert.bind(7, textOf(query, QStringLiteral("主要症状")));
        insert.bind(8, textOf(query, QStringLiteral("同意医師名")));
        insert.bind(9, textOf(query, QStringLiteral("同意医師病院名")));
        insert.bind(10, endText);
        insert.bind(11, endMonth);
        insert.bind(12, textOf(query, QStringLiteral("要加療日")));
        insert.exec();
    }
}

int fillConsentExpiryList(Database &monthDb, Database &workDb, const QDate &currentMonth,
                          std::optional<qint64> institutionId)
{
    workDb.exec(QStringLiteral("DELETE FROM [W_期末繰越（同意要加療日）]"));
    refuseUnknownEra(monthDb, {u"E_受療者票（傷病等）", u"同意要加療期間年月日_至", u""}, institutionId);
    for (int k = 1; k <= 2; ++k) {
        const QDate listMonth = currentMonth.addMonths(k);
        Statement rows = monthDb.prepare(QStringLiteral(
            "SELECT * FROM [Q_要加療期間期限切れリスト（同意）] "
            "WHERE (?1 IS NULL OR [機関ID]=?1) AND ([@西暦年]=?2) AND ([@月]=?3)"));
        rows.bindAll(institutionFilter(institutionId), listMonth.year(), listMonth.month());
        AddConsentExpiryRows(std::move(rows), listMonth, workDb);
    }
    return int(workDb.scalar(QStringLiteral("SELECT COUNT(*) FROM [W_期末繰越（同意要加療日）]"))
                   .value_or(QVariant(0)).toLongLong());
}

int fillAgeMilestoneList(Database &monthDb, Database &workDb, const QDate &currentMonth,
                         std::optional<qint64> institutionId)
{
    workDb.exec(QStringLiteral("DELETE FROM [W_期末繰越（満年齢）]"));
    refuseUnknownEra(monthDb,
                     {u"E_受療者票", u"生年月日",
                      u"INNER JOIN [E_受療者票（保険証）] AS c ON c.患者ID = e.患者ID"},
                     institutionId);
    Statement insert = workDb.prepare(QStringLiteral(
        "INSERT INTO [W_期末繰越（満年齢）] VALUES(?,?,?,?,?,?,?,?,?,?,?)"));
    for (int k = 1; k <= 2; ++k) {
        const QDate listMonth = currentMonth.addMonths(k);
        const int y = listMonth.year();
        const QString mm = QStringLiteral("%1").arg(listMonth.month(), 2, 10, QLatin1Char('0'));
        Statement rows = monthDb.prepare(QStringLiteral(
            "SELECT * FROM [Q_期末繰越（年齢更新）] "
            "WHERE (?1 IS NULL OR [機関ID]=?1) AND (([年]=?2) OR ([年]=?3) OR ([年]=?4)) "
            "AND ([月日] BETWEEN ?5 AND ?6)"));
        rows.bindAll(institutionFilter(institutionId), y - 65, y - 70, y - 75, mm + QStringLiteral("01"), mm + QStringLiteral("31"));
        while (rows.step()) {
            if (rows.isNull(QStringLiteral("機関ID")))
                continue;
            const QString birthMonth = numberTextOf(rows, QStringLiteral("月"));
            const QString birthText = textOf(rows, QStringLiteral("年号名")) + numberTextOf(rows, QStringLiteral("和暦年"))
                                      + QStringLiteral("年 ") + birthMonth + QStringLiteral("月 ")
                                      + numberTextOf(rows, QStringLiteral("日")) + QStringLiteral("日");
            const QString card = (textOf(rows, QStringLiteral("被保険者証記号")) + QStringLiteral(" ")
                                  + textOf(rows, QStringLiteral("被保険者証番号")))
                                     .trimmed();
            insert.reset();
            insert.clearBindings();
            insert.bind(1, rows.integer(QStringLiteral("機関ID")));
            insert.bind(2, textOf(rows, QStringLiteral("@施術者名")));
            insert.bind(3, birthMonth + QStringLiteral("月分"));
            insert.bind(4, rows.integer(QStringLiteral("日")));
            insert.bind(5, listMonth.toString(QStringLiteral("yyyyMM")));
            insert.bind(6, textOf(rows, QStringLiteral("患者ID")));
            insert.bind(7, textOf(rows, QStringLiteral("患者名")));
            insert.bind(8, birthText);
            insert.bind(9, textOf(rows, QStringLiteral("保険者番号")));
            insert.bind(10, card);
            insert.bind(11, qint64(y) - rows.integer(QStringLiteral("年")));
            insert.exec();
        }
    }
    return int(workDb.scalar(QStringLiteral("SELECT COUNT(*) FROM [W_期末繰越（満年齢）]"))
                   .value_or(QVariant(0)).toLongLong());
}

} // namespace kb
