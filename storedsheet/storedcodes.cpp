/*
 * Holds the one table of the sheet's coded columns and judges stored codes against it. The table
 * is built on first use and shared by the code here: unlistedCodes walks it for one stored row,
 * while ResultCodedColumns keeps pointers into it beside column positions, so that many rows can
 * be judged without searching for names each time. Both ask listedCode, which takes fixed codes
 * from the table and leaves the codes of a master to the caller's callback. The last functions
 * tell which master codes a sheet charges and read the acupuncture codes from the database.
 */
#include "storedsheet/storedcodes.h"

#include "common/eradate.h"
#include "platform/database.h"

#include <algorithm>

namespace kb::sheet {

// The order is part of the contract: storedChart fills its arrays by the index of a name here, so
// a reordering moves ticks to other regions. The names are also used unchanged as column names, so
// their spelling has to match the stored table.
const std::array<QString, BodyRegionCount> &bodyRegionNames()
{
    static const std::array<QString, BodyRegionCount> names = {
        QStringLiteral("前右腕"), QStringLiteral("前右足"), QStringLiteral("前体幹"), QStringLiteral("前左腕"),
        QStringLiteral("前左足"), QStringLiteral("後右肩"), QStringLiteral("後右腕"), QStringLiteral("後右足"),
        QStringLiteral("後首"),   QStringLiteral("後体幹"), QStringLiteral("後腰"),   QStringLiteral("後左肩"),
        QStringLiteral("後左腕"), QStringLiteral("後左足"),
    };
    return names;
}

namespace {

// The era codes of the era lists: 0 (none) and every era's.
QList<qint64> eraCodes()
{
    QList<qint64> codes = {0};
    for (int n = 1; n <= 9; ++n) {
        // A number without an era is left out, so a stored era code in such a gap counts as
        // unlisted.
        if (eraByNumber(n))
            codes.append(n);
    }
    return codes;
}

} // namespace

namespace {

// The table of codedColumns(), built once.
QList<CodedColumn> buildCodedColumns()
{
    const auto s = [](const char16_t *text) { return QString::fromUtf16(text); };
    const QList<qint64> flag = {0, 1};
    const QList<qint64> eras = eraCodes();
    const QString mainRow = s(u"E_受療者票");
    const QString illness = s(u"E_受療者票（傷病等）");
    const QString card = s(u"E_受療者票（保険証）");
    const QList<qint64> none; // the codes of a master
    // A column of the main row, named by the refusal as stored.
    const auto main = [&](const char16_t *column, CodedPage page, QStringList controls, QList<qint64> codes) {
        return CodedColumn{mainRow, s(column), s(column), page, std::move(controls), std::move(codes)};
    };
    const auto era = [&](const QString &table, const char16_t *column, const char16_t *box, CodedPage page,
                         const char16_t *control) { return CodedColumn{table, s(column), s(box), page, {s(control)}, eras}; };
    using P = CodedPage;
    // The body chart's boxes, the first set's and the second's (suffix 2): 1 ticks one.
    const auto chart = [&] {
        // Two passes over the 14 regions give 28 entries, the whole first set before the second.
        // For 前右腕 the second pass makes the column 前右腕2 and the control Chk_前右腕2, and the suffix
        // alone sets secondChart.
        QList<CodedColumn> boxes;
        for (const QString &suffix : {QString(), QStringLiteral("2")}) {
            for (const QString &region : bodyRegionNames())
                boxes.append({s(u"E_受療者票（人体図）"), region + suffix, region + suffix, P::Card,
                              {QStringLiteral("Chk_") + region + suffix}, flag, QString(), false, !suffix.isEmpty()});
        }
        return boxes;
    };
    // The order of the rows is the order in which codes are reported. A row either has fixed codes
    // and no master, or a master and no codes; listedCode picks its test by that. The column and
    // box names differ only for the card's sex and birth era, because the main row has columns of
    // the same names and codedColumn must tell them apart.
    return QList<CodedColumn>{
        main(u"性別", P::Main, {s(u"Opt_男性"), s(u"Opt_女性")}, flag),
        era(mainRow, u"生年月日（年号）", u"生年月日（年号）", P::Main, u"年号"),
        {mainRow, s(u"保険種別ｺｰﾄﾞ"), s(u"保険種別ｺｰﾄﾞ"), P::Main, {s(u"保険種別")}, none, s(u"M_保険種別")},
        main(u"負担割合", P::Main,
             {s(u"Opt_負担1割"), s(u"Opt_負担老2割"), s(u"Opt_負担老3割"), s(u"Opt_負担2割"), s(u"Opt_負担3割"), s(u"Opt_負担なし")},
             {0, 1, 2, 3, 4, 9}),
        // -1 is the list left without a choice.
        main(u"まる福種別", P::Main, {s(u"まる福")}, {-1, 0, 1, 2, 3, 4, 5}),
        main(u"（まる福）自己負担", P::Main, {s(u"Opt_自己負担1割"), s(u"Opt_自己負担額"), s(u"Opt_自己負担なし")}, {0, 1, 2}),
        main(u"施術種別", P::Main, {s(u"Opt_マッサージ"), s(u"Opt_鍼灸")}, flag),
        {mainRow, s(u"鍼灸施術内容ｺｰﾄﾞ"), s(u"鍼灸施術内容ｺｰﾄﾞ"), P::Main, {s(u"鍼灸施術内容")}, none, s(u"M_鍼灸施術"), true},
        main(u"温罨法等", P::Main, {s(u"Opt_温罨法"), s(u"Opt_温罨電光器"), s(u"Opt_温罨なし")}, {0, 1, 2}),
        main(u"変形徒手（右上肢）", P::Main, {s(u"Chk_変右上肢")}, flag),
        main(u"変形徒手（左上肢）", P::Main, {s(u"Chk_変左上肢")}, flag),
        main(u"変形徒手（右下肢）", P::Main, {s(u"Chk_変右下肢")}, flag),
        main(u"変形徒手（左下肢）", P::Main, {s(u"Chk_変左下肢")}, flag),
        main(u"往療種別", P::Main, {s(u"Opt_往療あり"), s(u"Opt_往療なし")}, flag),
        main(u"往療理由1", P::Main, {s(u"Chk_往療理由1")}, flag),
        main(u"往療理由2", P::Main, {s(u"Chk_往療理由2")}, flag),
        main(u"往療理由3", P::Main, {s(u"Chk_往療理由3")}, flag),
        main(u"施術所特別地域FLG", P::Main, {s(u"Chk_特地_施術所")}, flag),
        main(u"一括出力FLG", P::Main, {s(u"一括出力FLG")}, flag),
        // 0 is the list without a choice.
        main(u"転帰", P::Calendar, {s(u"転帰")}, {0, 1, 2, 3, 4}),
        main(u"返戻FLG", P::Calendar, {s(u"Chk_返戻")}, flag),
        main(u"初検料FLG", P::Calendar, {s(u"Chk_初検料")}, flag),
        // The list's position + 1, 0 none.
        {illness, s(u"発病原因"), s(u"発病原因"), P::Illness, {s(u"発病原因")}, {0, 1, 2, 3}},
        era(illness, u"初療年月日（年号）", u"初療年月日（年号）", P::Illness, u"初療年号"),
        era(illness, u"同意年月日（年号）", u"同意年月日（年号）", P::Illness, u"同意年号"),
        era(illness, u"同意要加療期間年月日_自（年号）", u"同意要加療期間年月日_自（年号）", P::Illness, u"同意加療期間_自年号"),
        era(illness, u"同意要加療期間年月日_至（年号）", u"同意要加療期間年月日_至（年号）", P::Illness, u"同意加療期間_至年号"),
        {illness, s(u"施術報告書FLG"), s(u"施術報告書FLG"), P::Illness, {s(u"Chk_交付")}, flag},
        era(illness, u"交付日（年号）", u"交付日（年号）", P::Illness, u"交付年号"),
        era(illness, u"前回交付日（年号）", u"前回交付日（年号）", P::Illness, u"前回交付年号"),
        {card, s(u"性別"), s(u"被保険者性別"), P::Card, {s(u"Opt_男性"), s(u"Opt_女性")}, flag},
        era(card, u"生年月日（年号）", u"被保険者生年月日（年号）", P::Card, u"年号"),
        era(card, u"資格取得（年号）", u"資格取得（年号）", P::Card, u"資格取得年号"),
        era(card, u"有効期限（年号）", u"有効期限（年号）", P::Card, u"有効期限年号"),
        // The print window's flags of the sheet.
        main(u"委任欄氏名FLG", P::Print, {s(u"Chk_委任欄氏名")}, flag),
        main(u"福祉施術所名FLG", P::Print, {s(u"Chk_施術欄施術所名")}, flag),
    } + chart();
}

} // namespace

// The list is const and lives until the program ends, which is why codedColumn and
// ResultCodedColumns can hand out and keep pointers to its entries. The order of a column's
// controls matters too, since a refusal focuses the first.
const QList<CodedColumn> &codedColumns()
{
    static const QList<CodedColumn> columns = buildCodedColumns();
    return columns;
}

// Searches by box and not by column: 性別 is a column of two tables, but its boxes are 性別 and
// 被保険者性別. The first match wins, so a new entry needs a box name of its own.
const CodedColumn *codedColumn(const QString &box)
{
    for (const CodedColumn &c : codedColumns()) {
        if (c.box == box)
            return &c;
    }
    return nullptr;
}

// Without a master only the fixed codes count: 負担割合 9 is listed and 5 is not. With a master 0
// passes without a question, and any other code needs the callback's yes, so a caller that passes
// no callback gets every other master code reported as unlisted.
bool listedCode(const CodedColumn &c, qint64 code, const MasterListed &masterListed)
{
    return c.master.isEmpty() ? c.codes.contains(code) : code == 0 || (masterListed && masterListed(c, code));
}

// The kind is read only for the main row, before the loop, because it decides whether the
// acupuncture content is judged. A Null kind converts to 0 and so counts as massage.
UnlistedCodes unlistedCodes(const QString &table, const std::function<QVariant(const QString &column)> &stored,
                            const MasterListed &masterListed)
{
    UnlistedCodes codes;
    // As the load reads the kind: every value but 0 is acupuncture.
    const bool massage = table == QStringLiteral("E_受療者票") && stored(QStringLiteral("施術種別")).toLongLong() == 0;
    for (const CodedColumn &c : codedColumns()) {
        if (c.table != table || (c.acupunctureOnly && massage))
            continue;
        const auto listed = [&](qint64 code) { return listedCode(c, code, masterListed); };
        // The entry carries the box's name, the key codedColumn searches by, together with the
        // code as text.
        if (const std::optional<QString> code = unlistedCode(stored(c.column), listed))
            codes.append({c.box, *code});
    }
    return codes;
}

// Positions are found once here and reused for each row, so unlisted must be given rows of a
// result with the same column layout. The entries stand in table order of codedColumns(); the
// order of `tables` is applied later, in unlisted.
ResultCodedColumns::ResultCodedColumns(const Statement &result, const QStringList &tables) : m_tables(tables)
{
    for (const CodedColumn &c : codedColumns()) {
        if (!tables.contains(c.table))
            continue;
        if (const int at = result.columnIndex(c.column); at >= 0)
            m_at.push_back({&c, at});
    }
}

// Works in two passes. The first only tests numbers at known positions and ends the work for an
// ordinary row. It ignores the sheet's kind, so a massage sheet with an unlisted acupuncture
// content fails it, and the second pass, through unlistedCodes, then drops that code.
UnlistedCodes ResultCodedColumns::unlisted(const Statement &row, const MasterListed &masterListed) const
{
    // The usual row: a whole number its box lists, or Null, in every column.
    if (std::all_of(m_at.cbegin(), m_at.cend(), [&](const std::pair<const CodedColumn *, int> &at) {
            const std::optional<qint64> code = row.wholeNumber(at.second);
            return code && listedCode(*at.first, *code, masterListed);
        }))
        return {};
    UnlistedCodes codes;
    for (const QString &table : m_tables) {
        // A column the result lacks comes back as an invalid value, which reads as Null. This
        // holds for 施術種別 as well: without it in the result the kind reads as massage and the
        // acupuncture content is not judged.
        const auto stored = [&](const QString &column) {
            for (const auto &[c, at] : m_at) {
                if (c->table == table && c->column == column)
                    return row.value(at);
            }
            return QVariant();
        };
        codes += unlistedCodes(table, stored, masterListed);
    }
    return codes;
}

bool printsEveryCode(const CodedColumn &column)
{
    return column.master == QStringLiteral("M_保険種別");
}

// heldByMaster has no effect on an insurance kind. A column without a master gives false, so this
// answers only for master columns and not for fixed codes.
bool chargedMasterCode(const CodedColumn &column, bool heldByMaster)
{
    return printsEveryCode(column) || (column.master == QStringLiteral("M_鍼灸施術") && heldByMaster);
}

// Rows whose code is Null or no whole number are skipped, and the set merges duplicates. The
// separate Null test keeps an empty field from entering the set as a code.
QSet<qint64> acupunctureContentCodes(Database &month)
{
    QSet<qint64> codes;
    Statement st = month.prepare(QStringLiteral("SELECT [鍼灸施術ｺｰﾄﾞ] FROM [M_鍼灸施術]"));
    while (st.step()) {
        if (const std::optional<qint64> code = st.wholeNumber(0); code && !st.isNull(0))
            codes.insert(*code);
    }
    return codes;
}

} // namespace kb::sheet
