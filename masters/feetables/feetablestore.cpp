/*
 * Moves fee tables between the database and a map of cell name to text. A load turns rows into
 * cell texts; a save first runs two checks that name the field to go back to, then turns the texts
 * into rows and replaces the table. The checks are separate functions that saveFeeTable does not
 * call, so the caller runs them beforehand. insertStatement and tableRows must agree on column
 * order, because values are bound by position alone. No state is kept between calls.
 */
#include "masters/feetables/feetablestore.h"

#include "masters/feetables/celltext.h"
#include "platform/money.h"
#include "storedsheet/distance.h"
#include "report/valueformat.h"

#include <cmath>

namespace kb::feetables {

namespace {

const QString ReportFeeCell = QStringLiteral("交付料");
const QString SpecialAreaCell = QStringLiteral("特別地域");

// Flag 0 gives bare cell names and any other value the prefixed ones, so one loop body serves both
// grids.
QString prefixFor(int flag) { return flag == 0 ? QString() : QString::fromUtf16(CompensationPrefix); }

// A Null where the screen needs an amount cannot be shown; the start-up ends on it.
Money requiredMoney(const Statement &st, const QString &column, const QString &table)
{
    // Tested before the amount is read, so a Null ends the load with an error naming its table and
    // column.
    if (st.isNull(column))
        throw DbError(QStringLiteral("Null の使い方が不正です。（[%1].[%2]）").arg(table, column));
    return st.money(column);
}

QString loadText(Money value) { return storedAmountText(value); }

// A stored text that is no amount (「４５０」) as its cell shows it: as it
// stands, never as 0 or empty; the save refuses it by name. nullopt for an
// amount.
std::optional<QString> storedNonAmount(const Statement &st, const QString &column)
{
    const QVariant v = st.value(column);
    // Numeric storage, blank text and text that parses as an amount all yield nullopt and go on to
    // the ordinary amount path.
    if (v.typeId() != QMetaType::QString || v.toString().trimmed().isEmpty() || Money::parse(v.toString()))
        return std::nullopt;
    return v.toString();
}

// An amount cell's text on a load: the stored amount, or what is stored there as it stands.
QString loadCell(const Statement &st, const QString &column, const QString &table)
{
    // This has to come first: text that is no amount must be handed back before requiredMoney
    // tries to read it as one.
    if (const std::optional<QString> text = storedNonAmount(st, column))
        return *text;
    return loadText(requiredMoney(st, column, table));
}

QVariant money(Money value) { return QVariant::fromValue(value); }

} // namespace

CellTexts loadKeyedTable(Database &db, const FeeTableProgram &program)
{
    const KeyedTable &t = program.table;
    CellTexts cells;
    Statement st = db.prepare(QStringLiteral("SELECT * FROM [%1] ORDER BY [%2]").arg(t.name, t.keyColumn));
    while (st.step()) {
        const Money key = st.money(t.keyColumn);
        // With 5 rows, keys 0, 2.5 and 6 are skipped and key 5 becomes index 4. The range test
        // also comes before the narrowing to int.
        if (key.hasFraction() || key.wholeYen() < 1 || key.wholeYen() > program.rows)
            continue;
        const int row = int(key.wholeYen()) - 1;
        const bool ordinary = st.integer(QStringLiteral("料金FLG")) == 0;
        for (const AmountColumn &c : t.columns) {
            const QString &cell = ordinary ? c.ordinaryCell : c.compensationCell;
            // An add-on cell has no index and stands for its whole grid, so only the key-1 row may
            // fill it; later rows would overwrite it.
            if (cell.isEmpty() || (c.addOn && row != 0))
                continue;
            cells.insert(c.addOn ? cell : arrayCell(cell, row), loadCell(st, c.column, t.name));
        }
    }
    return cells;
}

CellTexts loadHomeVisit(Database &db, const Progress &progress)
{
    CellTexts cells;
    Statement st = db.prepare(QStringLiteral(
        "SELECT 開始距離, 終了距離, 往療料金, 特別地域加算 FROM [M_往療料金] WHERE 料金FLG=? ORDER BY 開始距離, 料金ID"));
    const QString distanceFormat = QString::fromUtf16(DistanceFormat);
    for (const int flag : {0, 1}) {
        progress(flag == 0 ? QStringLiteral("※※ 通常料金 読込中 ※※") : QStringLiteral("※※ 労災料金 読込中 ※※"));
        const QString prefix = prefixFor(flag);
        st.bind(1, flag);
        // A set holds two bands; further rows are not shown and the save drops them.
        for (int row = 0; row < 2 && st.step(); ++row) {
            for (const QString &column : {QStringLiteral("開始距離"), QStringLiteral("終了距離")}) {
                // As the fee calculation reads the band's ends: their tenths.
                const Distance distance = storedDistance(st, column);
                // A zero distance adds no entry, and the window fills only cells that have one, so
                // the cell stays empty.
                if (distance != Distance())
                    cells.insert(arrayCell(prefix + column, row), formatReportNumber(distance.km(), distanceFormat));
            }
            const Money fee = st.money(QStringLiteral("往療料金"));
            // The text test goes before the zero test, so stored text that is no amount is shown
            // even if it reads as zero.
            if (const std::optional<QString> text = storedNonAmount(st, QStringLiteral("往療料金")))
                cells.insert(arrayCell(prefix + QStringLiteral("料金"), row), *text);
            else if (!fee.isZero())
                cells.insert(arrayCell(prefix + QStringLiteral("料金"), row), loadText(fee));
            if (row == 0)
                cells.insert(prefix + SpecialAreaCell,
                             loadCell(st, QStringLiteral("特別地域加算"), QStringLiteral("M_往療料金")));
        }
        // The row limit can end the loop before the result is exhausted; the reset readies the
        // same statement for the next flag.
        st.reset();
    }
    progress(QStringLiteral("※※ 施術報告書交付料 読込中 ※※"));
    Statement fee = db.prepare(QStringLiteral("SELECT 施術報告書交付料 FROM [M_管理]"));
    if (fee.step())
        cells.insert(ReportFeeCell, loadCell(fee, QStringLiteral("施術報告書交付料"), QStringLiteral("M_管理")));
    return cells;
}

int roundingListPosition(double stored)
{
    // Rounding comes before the sign test, halves going away from zero: -0.4 gives 0, -0.5 gives
    // -1 and so position 1, and 1.5 gives 2. The upper bound is compared as a double, so a huge
    // value never reaches the int conversion.
    const double rounded = std::round(stored);
    if (rounded < 0)
        return 1;
    return rounded > 2 ? 2 : int(rounded);
}

std::optional<QString> firstOutOfRangeCell(const FeeTableProgram &program, const CellTexts &cells)
{
    for (const CellInfo &cell : program.cells) {
        // A cell missing from the map is tested as empty text.
        if (!cell.distance && !isTypedAmount(cells.value(cell.name).trimmed(), cell.maxLength))
            return cell.name;
    }
    return std::nullopt;
}

std::optional<QString> firstZeroFailure(const FeeTableProgram &program, const CellTexts &cells)
{
    // The order of the checks decides which failure is reported. If the second of three cells is
    // zero, the result is the check's focus field, or that second cell when focus is empty.
    for (const ZeroCheck &check : program.zeroChecks) {
        for (const QString &cell : check.cells) {
            if (isZeroCell(cells.value(cell)))
                return check.focus.isEmpty() ? cell : check.focus;
        }
    }
    return std::nullopt;
}

QString insertStatement(const FeeTableProgram &program)
{
    if (program.kind == ProgramKind::HomeVisit)
        return QStringLiteral("INSERT INTO [M_往療料金](料金FLG, 料金ID, 開始距離, 終了距離, 往療料金, 特別地域加算)"
                              " VALUES(?,?,?,?,?,?)");
    // Flag, key, then the amount columns as listed: three amount columns make five names and five
    // marks. tableRows appends its values in this same order.
    const KeyedTable &t = program.table;
    QStringList columns = {QStringLiteral("料金FLG"), t.keyColumn};
    for (const AmountColumn &c : t.columns)
        columns.append(c.column);
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks.append(QStringLiteral("?"));
    // Table and column names are placed in the text because SQL parameters can stand only for
    // values.
    return QStringLiteral("INSERT INTO [%1](%2) VALUES(%3)").arg(t.name, columns.join(QStringLiteral(", ")),
                                                                  marks.join(QLatin1Char(',')));
}

QList<QVariantList> tableRows(const FeeTableProgram &program, const CellTexts &cells)
{
    QList<QVariantList> rows;
    // Flag 0 comes first, so the compensation rows start at index program.rows, which saveFeeTable
    // relies on for its progress texts.
    for (const int flag : {0, 1}) {
        const QString prefix = prefixFor(flag);
        for (int i = 0; i < program.rows; ++i) {
            QVariantList values = {flag};
            if (program.kind == ProgramKind::HomeVisit) {
                // The distances keep their decimals; the set's one addition goes into both bands.
                values << (i + 1) << cellDistance(cells.value(arrayCell(prefix + QStringLiteral("開始距離"), i)))
                       << cellDistance(cells.value(arrayCell(prefix + QStringLiteral("終了距離"), i)))
                       << money(cellAmount(cells.value(arrayCell(prefix + QStringLiteral("料金"), i))))
                       << money(cellAmount(cells.value(prefix + SpecialAreaCell)));
            } else {
                const KeyedTable &t = program.table;
                // The key is the grid index plus one, the reverse of the subtraction in
                // loadKeyedTable.
                values << (t.keyIsMoney ? money(Money::fromYen(i + 1)) : QVariant(i + 1));
                for (const AmountColumn &c : t.columns) {
                    const QString &cell = flag == 0 ? c.ordinaryCell : c.compensationCell;
                    // An add-on keeps its bare cell name for every i, so its one amount is
                    // repeated in each row of the grid; other columns read the cell of row i.
                    const QString name = cell.isEmpty() ? QString() : c.addOn ? cell : arrayCell(cell, i);
                    values << money(name.isEmpty() ? Money() : cellAmount(cells.value(name)));
                }
            }
            rows.append(values);
        }
    }
    return rows;
}

std::optional<QString> saveFeeTable(Database &db, const FeeTableProgram &program, const CellTexts &cells,
                                    const Progress &progress)
{
    // All texts are converted before the transaction opens, so the DELETE runs only once the
    // replacement rows are complete.
    const QList<QVariantList> rows = tableRows(program, cells);
    try {
        // Declared inside the try, so a DbError skips the commit and destroys the transaction
        // before the handler returns the message.
        WriteTransaction transaction(db);
        progress(QStringLiteral("※※　既登録データ クリア中  ※※"));
        db.exec(QStringLiteral("DELETE FROM [%1]").arg(program.tableName));
        Statement insert = db.prepare(insertStatement(program));
        for (qsizetype r = 0; r < rows.size(); ++r) {
            // With two bands per set there are four rows: r = 0 starts the ordinary ones and r = 2
            // the compensation ones.
            if (r == 0)
                progress(QStringLiteral("※※　通常料金 登録中  ※※"));
            else if (r == program.rows)
                progress(QStringLiteral("※※　労災料金 登録中  ※※"));
            // Parameters are numbered from 1, list positions from 0.
            for (qsizetype k = 0; k < rows[r].size(); ++k)
                insert.bind(int(k) + 1, rows[r][k]);
            insert.exec();
        }
        if (program.kind == ProgramKind::HomeVisit) {
            progress(QStringLiteral("※※　施術報告書交付料 登録中  ※※"));
            // Without a WHERE, the fee goes into every row of the table, while the load reads just
            // the first one returned.
            db.exec(QStringLiteral("UPDATE [M_管理] SET 施術報告書交付料=?"), cellAmount(cells.value(ReportFeeCell)));
        }
        transaction.commit();
    } catch (const DbError &e) {
        return e.message();
    }
    return std::nullopt;
}

} // namespace kb::feetables
