/*
 * Moves the form-style choices between memory and their two stores, a database row and the PRINT
 * keys of an INI file. One column list, built by storedColumns() on top of systemColumns(), feeds
 * both the INSERT and the UPDATE, so names and bound values cannot drift apart.
 * loadStartupValues() stands apart from these choices: it makes an institution current and copies
 * that institution's row into plain values.
 */
#include "formstyle/formstylestore.h"

#include "common/apppaths.h"
#include "common/monthdb.h"

#include <QStringList>


namespace kb::formstyle {

namespace {

const QString PrintKey = QStringLiteral("PRINT");

struct FlagKey
{
    const char *section;
    bool PrintFlags::*value;
};
// The order of these entries is the order in which the keys are read and written.
constexpr FlagKey FlagKeys[] = {
    {"申請者名", &PrintFlags::申請者名},
    {"まる福施術所名", &PrintFlags::まる福施術所名},
    {"期末繰越", &PrintFlags::期末繰越},
};

} // namespace

// The text of each entry is also a lookup key: the window finds the member for a grid row by
// comparing column names, so a name changed here must be changed there too.
const QList<SystemColumn> &systemColumns()
{
    static const QList<SystemColumn> columns = {
        {"まる福", &FormStyleRow::まる福},         {"老人保健", &FormStyleRow::老人保健},
        {"国民健保", &FormStyleRow::国民健保},     {"退職者", &FormStyleRow::退職者},
        {"市町村共済", &FormStyleRow::市町村共済}, {"健康保険協", &FormStyleRow::健康保険協},
        {"健康保険組", &FormStyleRow::健康保険組}, {"共済組合", &FormStyleRow::共済組合},
    };
    return columns;
}

namespace {

// Every column but ID in the order of the update statement, each with the
// value the row gives it: the record pages are not chosen here and hold 0.
QList<std::pair<QString, int>> storedColumns(const FormStyleRow &row)
{
    // These two, the eight system columns and the three below make 13 entries.
    QList<std::pair<QString, int>> columns = {{QStringLiteral("施術録（表面）"), 0}, {QStringLiteral("施術録（裏面）"), 0}};
    for (const SystemColumn &c : systemColumns())
        columns.append({QString::fromUtf8(c.column), row.*c.value ? 1 : 0});
    columns.append({QStringLiteral("同意書"), row.同意書 ? 1 : 0});
    columns.append({QStringLiteral("ﾚｾﾌﾟﾄ様式"), row.ﾚｾﾌﾟﾄ様式 ? 1 : 0});
    columns.append({QStringLiteral("領収書"), row.領収書 ? 1 : 0});
    return columns;
}

} // namespace

std::optional<FormStyleRow> readOrCreateFormStyle(Database &work, const FormStyleRow &shown)
{
    Statement st = work.prepare(QStringLiteral("SELECT * FROM [M_様式設定]"));
    // No row at the first step means the table is empty.
    if (!st.step()) {
        // The table's own defaults would store the old claim and consent forms
        // while the screen shows the new ones; the row holds what is shown.
        const QList<std::pair<QString, int>> columns = storedColumns(shown);
        QStringList names = {QStringLiteral("[ID]")};
        for (const auto &c : columns)
            names << QStringLiteral("[%1]").arg(c.first);
        // The list constructor repeats "?" once per name, so ID and the 13 columns give 14 names
        // and 14 placeholders.
        Statement insert = work.prepare(QStringLiteral("INSERT INTO [M_様式設定](%1) VALUES(%2)")
                                            .arg(names.join(u','), QStringList(names.size(), QStringLiteral("?")).join(u',')));
        int i = 0;
        // Parameters count from 1 and follow the order of names, so ID has to be bound first.
        insert.bind(++i, 0);
        for (const auto &c : columns)
            insert.bind(++i, c.second);
        insert.exec();
        return std::nullopt;
    }
    FormStyleRow row;
    for (const SystemColumn &c : systemColumns())
        row.*c.value = int(st.integer(QString::fromUtf8(c.column)));
    row.同意書 = int(st.integer(QStringLiteral("同意書")));
    row.ﾚｾﾌﾟﾄ様式 = int(st.integer(QStringLiteral("ﾚｾﾌﾟﾄ様式")));
    row.領収書 = int(st.integer(QStringLiteral("領収書")));
    return row;
}

void updateFormStyle(Database &work, const FormStyleRow &row)
{
    // Column names from the list above only; every value is bound.
    const QList<std::pair<QString, int>> columns = storedColumns(row);
    // Both loops walk the same list, which keeps the n-th "?" on the n-th column.
    QStringList sets;
    for (const auto &c : columns)
        sets << QStringLiteral("[%1]=?").arg(c.first);
    Statement st = work.prepare(QStringLiteral("UPDATE [M_様式設定] SET ") + sets.join(u','));
    int i = 0;
    for (const auto &c : columns)
        st.bind(++i, c.second);
    st.exec();
}

PrintFlags readPrintFlags()
{
    PrintFlags flags;
    // Exactly 1 counts as set; a stored 2 reads as false.
    for (const FlagKey &k : FlagKeys)
        flags.*k.value = ReadMarginIni(QString::fromUtf8(k.section), PrintKey, 0) == 1.0;
    return flags;
}

void writePrintFlags(const PrintFlags &flags)
{
    for (const FlagKey &k : FlagKeys)
        WriteMarginIni(QString::fromUtf8(k.section), PrintKey, flags.*k.value ? QStringLiteral("1") : QStringLiteral("0"));
}

std::optional<StartupValues> loadStartupValues(Database &month, qint64 institutionId)
{
    const std::optional<QVariantMap> row = selectCurrentInstitution(month, institutionId);
    // A missing row also yields an invalid date, so the one check below covers both cases and the
    // lambda may then dereference row.
    const QDate date = row ? row->value(QStringLiteral("月度")).toDate() : QDate();
    if (!date.isValid())
        return std::nullopt;
    const auto text = [&row](const char *column) { return row->value(QString::fromUtf8(column)).toString(); };
    StartupValues v;
    // The day is dropped: 2024-09-17 becomes 2024-09-01. The rounding mode keeps its default here
    // and is filled in by the window.
    v.month = QDate(date.year(), date.month(), 1);
    v.会社名1 = text("会社名1");
    v.会社名2 = text("会社名2");
    v.機関ｺｰﾄﾞ = text("機関ｺｰﾄﾞ");
    v.郵便番号 = text("郵便番号");
    v.所在地 = text("所在地");
    v.電話番号 = text("電話番号");
    v.FAX番号 = text("FAX番号");
    v.施術所名 = text("施術所名");
    v.施術者名 = text("施術者名");
    return v;
}

} // namespace kb::formstyle
