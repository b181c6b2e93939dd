/*
 * Builds the list of months a sheet can be copied to, finds patient IDs in a month database, and
 * copies one patient's sheet between two month databases. buildMonthList gives month and label
 * pairs, and targetMonthOf turns a chosen label back into its month. copySheet does its writing in
 * one transaction: it clears the new ID from the seven sheet tables, moves the first five with
 * copyRows, then adjusts the copied rows in place. The age and the home-visit names are worked out
 * from rows already in the target, so those steps must follow the copying.
 */
#include "patientcopy/patientcopy.h"

#include "common/age.h"
#include "common/eradate.h"
#include "common/monthdb.h"
#include "storedsheet/visitplacerules.h"

#include <QDir>

#include <algorithm>

namespace kb::patientcopy {

namespace {

// The tables of a sheet, in the order the copy clears them.
const QStringList SheetTables = {
    QStringLiteral("E_受療者票"),       QStringLiteral("E_受療者票（傷病等）"), QStringLiteral("E_受療者票（人体図）"),
    QStringLiteral("E_受療者票（保険証）"), QStringLiteral("E_往療"),          QStringLiteral("E_受療者票（施術）"),
    QStringLiteral("E_受療者票（往療順）"),
};

// The tables whose rows travel whole.
const QStringList CopiedTables = SheetTables.mid(0, 5);

// 2024-05 becomes 202405, so months compare in calendar order as plain numbers, across a year's
// end too.
qint64 yyyymm(const QDate &month) { return month.year() * 100LL + month.month(); }

bool allDigits(const QString &text)
{
    if (text.isEmpty())
        return false;
    // Only ASCII 0 to 9 pass, so a sign, a blank or a full-width digit makes the name unfit.
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// Every row of sourceId in table, inserted into the target under newId: the
// columns by name, each value bound as stored, ﾃﾞｰﾀ登録日 today.
void copyRows(Database &sourceDb, Database &targetDb, const QString &table, const QString &sourceId,
              const QString &newId, const QDate &today)
{
    Statement rows = sourceDb.prepare(
        QStringLiteral("SELECT * FROM %1 WHERE 患者ID=?").arg(quoteIdentifier(table)));
    rows.bind(1, sourceId);
    Statement insert;
    while (rows.step()) {
        const int n = rows.columnCount();
        // The column names come from the source's result, so the insert is prepared at the first
        // row and reused for the rest. With no source rows nothing is prepared or written.
        if (!insert.isValid()) {
            QStringList names, marks;
            for (int i = 0; i < n; ++i) {
                names << quoteIdentifier(rows.columnName(i));
                marks << QStringLiteral("?");
            }
            insert = targetDb.prepare(QStringLiteral("INSERT INTO %1(%2) VALUES(%3)")
                                          .arg(quoteIdentifier(table), names.join(u','), marks.join(u',')));
        } else {
            insert.reset();
        }
        // Columns are read from 0 but parameters are bound from 1, hence i + 1.
        for (int i = 0; i < n; ++i) {
            const QString name = rows.columnName(i);
            if (name == QStringLiteral("患者ID"))
                insert.bind(i + 1, newId);
            else if (name == QStringLiteral("ﾃﾞｰﾀ登録日"))
                insert.bind(i + 1, today);
            else
                insert.bind(i + 1, rows.value(i));
        }
        insert.exec();
    }
}

} // namespace

QString monthListLabel(const QDate &month)
{
    const QString format = month.month() >= 10 ? QStringLiteral("ee年m月分") : QStringLiteral("ee年 m月分");
    return FormatEra(month, format).value_or(QString());
}

QList<TargetMonth> buildMonthList(const QString &dataFolder, const QDate &currentMonth)
{
    // For 2024-05 the bounds are 202306 and 202504, both included.
    const qint64 lowest = yyyymm(currentMonth.addMonths(-11));
    const qint64 highest = yyyymm(currentMonth.addMonths(11));

    QList<TargetMonth> months;
    const QDir data(dataFolder);
    for (const QString &name : data.entryList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        // Nine digits at most fit a qint64 with room to spare, so toLongLong cannot overflow.
        if (!allDigits(name) || name.size() > 9)
            continue;
        const qint64 number = name.toLongLong();
        if (number < lowest || number > highest)
            continue;
        std::optional<ControlRow> row;
        // The try stands inside the loop, so a database error drops this folder alone and the
        // search goes on.
        try {
            Database monthDb;
            openMonthDatabase(monthDb, name);
            row = readControlRow(monthDb);
        } catch (const DbError &) {
            continue; // a broken month is not offered
        }
        if (!row || !row->月度.isValid())
            continue;
        // Month and label come from the control row; the folder's name only decides whether the
        // database is opened.
        months.append({row->月度, monthListLabel(row->月度)});
    }
    std::stable_sort(months.begin(), months.end(),
                     [](const TargetMonth &a, const TargetMonth &b) { return a.month > b.month; });
    return months;
}

QDate targetMonthOf(const QList<TargetMonth> &months, const QString &label)
{
    for (const TargetMonth &m : months) {
        if (m.label == label)
            return m.month;
    }
    return QDate();
}

std::optional<QString> targetPatientName(Database &targetDb, const QString &patientId)
{
    Statement st = targetDb.prepare(QStringLiteral("SELECT 患者名 FROM [E_受療者票] WHERE 患者ID=?"));
    st.bind(1, patientId);
    if (!st.step())
        return std::nullopt;
    return st.text(0);
}

QString nextPatientId(Database &targetDb)
{
    // MAX over an empty table still gives a row, holding NULL, which the next line counts as 0.
    const std::optional<QVariant> highest = targetDb.scalar(QStringLiteral("SELECT MAX(患者ID) AS ID FROM [E_受療者票]"));
    const qint64 n = highest && highest->isValid() ? highest->toString().trimmed().toLongLong() : 0;
    if (n + 1 > 9999)
        throw DbError(QStringLiteral("患者IDが9999を超えるため、新しい患者IDを付けられません。"));
    return QStringLiteral("%1").arg(n + 1, 4, 10, QLatin1Char('0'));
}

int ageOn(const QDate &targetMonth, qint64 year, qint64 month, qint64 day)
{
    const QDate birth{int(year), int(month), int(day)};
    // QDate accepts negative years, so the year is checked as well as the date's validity.
    if (year <= 0 || !birth.isValid())
        return 0;
    // The kb:: is needed: unqualified, the name would find this function, which takes other
    // arguments.
    return kb::ageOn(birth, QDate(targetMonth.year(), targetMonth.month(), 1));
}

void copySheet(Database &sourceDb, Database &targetDb, const QString &sourceId, const QString &newId,
               const QDate &targetMonth, const QDate &today, const std::function<void(const QString &)> &progress)
{
    // Calling an empty std::function throws, and progress is empty by default.
    const auto show = [&](const QString &text) {
        if (progress)
            progress(text);
    };
    WriteTransaction tx(targetDb);
    show(QStringLiteral("※※　既登録データ クリア中  ※※"));
    // All seven tables are cleared, also the two that are not copied, so leftovers of newId go
    // even where it has no sheet. This runs before the source is read, so sourceId and newId may
    // be equal only when the databases differ.
    for (const QString &table : SheetTables)
        targetDb.exec(QStringLiteral("DELETE FROM %1 WHERE 患者ID=?").arg(quoteIdentifier(table)), newId);

    show(QStringLiteral("※※　受療者データ 複写中  ※※"));
    for (const QString &table : CopiedTables)
        copyRows(sourceDb, targetDb, table, sourceId, newId, today);
    targetDb.exec(QStringLiteral("INSERT INTO [E_受療者票（施術）](患者ID) VALUES(?)"), newId);

    int age = 0;
    {
        // The view is read in the target under newId, so the copied rows must already be there. No
        // row, or a NULL part, leaves the age at 0.
        Statement st = targetDb.prepare(QStringLiteral("SELECT 年,月,日 FROM [Q_期末繰越（年齢更新）] WHERE 患者ID=?"));
        st.bind(1, newId);
        if (st.step() && !st.isNull(0) && !st.isNull(1) && !st.isNull(2))
            age = ageOn(targetMonth, st.integer(0), st.integer(1), st.integer(2));
    }
    // Columns not named here keep the source's values, such as 領収書（年号）.
    targetDb.exec(QStringLiteral("UPDATE [E_受療者票] SET [集計月度]=?,[年齢]=?,[ﾚｾﾌﾟﾄ患家名]=?,"
                                 "[領収書（年）]='',[領収書（月）]='',[領収書（日）]='',"
                                 "[領収書（材料代）]=0,[領収書（その他）]=0,[返戻FLG]=0,[初検料FLG]=0 "
                                 "WHERE 患者ID=?"),
                  QDate(targetMonth.year(), targetMonth.month(), 1), age, ClinicPlaceName.toString(), newId);
    targetDb.exec(QStringLiteral("UPDATE [E_受療者票（傷病等）] SET 施術報告書FLG=0,[施術報告書（平均）]='',"
                                 "[交付日（年号）]=0,[交付日（年）]=0,[交付日（月）]=0,[交付日（日）]=0 "
                                 "WHERE 患者ID=?"),
                  newId);
    targetDb.exec(QStringLiteral("UPDATE [E_往療] SET [ﾚｾﾌﾟﾄ患家名]=[前患家名] WHERE 患者ID=?"), newId);
    // An exception before this point leaves the transaction uncommitted, and the clearing is
    // undone with the rest.
    tx.commit();
}

} // namespace kb::patientcopy
