#include "report/reportdata.h"

#include "platform/database.h"
#include "platform/money.h"
#include "platform/textforms.h"

#include <QDate>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <utility>

namespace kb {

namespace {

bool isNumber(const QVariant &v)
{
    return isNumberVariant(v) || v.metaType() == QMetaType::fromType<Money>();
}

// Exact comparison of numbers: money and integers by their raw values, doubles
// only where one side is a double. Nothing here may throw: a cell beyond the
// money range must sort, not end the program.
int compareNumbers(const QVariant &a, const QVariant &b)
{
    const bool ma = a.metaType() == QMetaType::fromType<Money>();
    const bool mb = b.metaType() == QMetaType::fromType<Money>();
    const bool da = a.typeId() == QMetaType::Double || a.typeId() == QMetaType::Float;
    const bool db = b.typeId() == QMetaType::Double || b.typeId() == QMetaType::Float;
    if (!da && !db) {
        // Both exact: compare in ten-thousandths of a yen, wide enough for any qint64 of yen.
        auto scaled = [](const QVariant &v, bool money) -> __int128 {
            return money ? __int128(v.value<Money>().raw()) : __int128(v.toLongLong()) * Money::Scale;
        };
        const __int128 x = scaled(a, ma), y = scaled(b, mb);
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    const double x = ma ? a.value<Money>().toDouble() : a.toDouble();
    const double y = mb ? b.value<Money>().toDouble() : b.toDouble();
    return x < y ? -1 : (y < x ? 1 : 0);
}

QString keyText(const QVariant &v)
{
    if (!v.isValid())
        return QStringLiteral("\x01");
    if (v.metaType() == QMetaType::fromType<Money>())
        return v.value<Money>().toString();
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(Qt::ISODate);
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        if (std::fabs(d) < 9e18 && d == double(qint64(d)))
            return QString::number(qint64(d));
    }
    return v.toString();
}

QString sortTable(ReportTable &t, const QList<ReportSortKey> &keys)
{
    QList<QPair<int, bool>> cols;
    for (const ReportSortKey &k : keys) {
        const int c = t.column(k.column);
        if (c < 0)
            return QStringLiteral("%1: no column %2 to sort by").arg(t.name, k.column);
        cols.append({c, k.descending});
    }
    if (cols.isEmpty())
        return {};
    QVector<int> order(t.rows.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        for (const auto &[c, desc] : cols) {
            const int r = compareReportValues(t.rows[a][c], t.rows[b][c]);
            if (r != 0)
                return desc ? r > 0 : r < 0;
        }
        return false;
    });
    t.rows.reorder(order);
    return {};
}

bool hasColumn(const ReportData &data, const ReportName &n)
{
    if (n.source.isEmpty())
        return data.main.column(n.name) >= 0;
    return data.lookups.value(n.source).column(n.name) >= 0;
}

QString checkColumns(const ReportTemplate &tpl, const ReportData &data)
{
    for (const ReportSelection &sel : tpl.main.where) {
        if (!hasColumn(data, sel.column))
            return QStringLiteral("where: no column %1%2 (template line %3)")
                .arg(sel.column.source.isEmpty() ? QString() : sel.column.source + u'.', sel.column.name)
                .arg(sel.lineNumber);
    }
    for (const ReportBand *b : {&tpl.pageHeader, &tpl.groupHeader, &tpl.detail, &tpl.groupFooter,
                                &tpl.reportFooter, &tpl.pageFooter}) {
        for (const ReportElement &e : b->elements) {
            for (const ReportName &n : e.conditionNames) {
                if ((!n.source.isEmpty() || !tpl.hasFormula(n.name)) && !hasColumn(data, n))
                    return QStringLiteral("if=%1: no formula or column of that name (template line %2)")
                        .arg(n.source.isEmpty() ? n.name : n.source + u'.' + n.name)
                        .arg(e.lineNumber);
            }
            if (e.kind != ReportElement::Kind::Field)
                continue;
            const ReportTable &t = e.from.isEmpty() ? data.main : data.lookups.value(e.from);
            if (t.column(e.content) < 0)
                return QStringLiteral("%1: no column %2 (template line %3)")
                    .arg(t.name.isEmpty() ? QStringLiteral("[data]") : t.name, e.content)
                    .arg(e.lineNumber);
        }
    }
    return {};
}

} // namespace

ReportRows::ReportRows(std::initializer_list<QVector<QVariant>> rows)
{
    for (const QVector<QVariant> &row : rows)
        append(row);
}

ReportRows::ReportRows(const QList<QVector<QVariant>> &rows)
{
    for (const QVector<QVariant> &row : rows)
        append(row);
}

const QVariant &ReportRows::cell(int row, int column) const
{
    static const QVariant none;
    if (column < 0 || column >= m_width)
        return none;
    return m_columns[column].values[m_cells[qsizetype(row) * m_width + column]];
}

namespace {

quint64 mix(quint64 h)
{
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return h;
}

const QString &textOf(const QVariant &v)
{
    return *static_cast<const QString *>(v.constData());
}

// A null text is kept apart from the empty one it equals.
constexpr int kNullText = -1;

} // namespace

// The key of a value: a text's hash of its characters, eight bytes at a time
// (a column's texts are a few characters each); another value's type and
// bits. Type 0 for a value that is kept as it came, never shared.
ReportRows::Place ReportRows::keyOf(const QVariant &value)
{
    const QMetaType meta = value.metaType();
    if (meta == QMetaType::fromType<QString>()) {
        const QString &text = textOf(value);
        if (text.isNull())
            return {0, 0, kNullText};
        const char *p = reinterpret_cast<const char *>(text.constData());
        qsizetype bytes = text.size() * qsizetype(sizeof(QChar));
        quint64 h = quint64(bytes);
        for (; bytes >= 8; bytes -= 8, p += 8) {
            quint64 word;
            std::memcpy(&word, p, 8);
            h = (h ^ word) * 0x9e3779b97f4a7c15ULL;
            h ^= h >> 29;
        }
        quint64 rest = 0;
        std::memcpy(&rest, p, size_t(bytes));
        return {mix(h ^ rest), 0, QMetaType::QString};
    }
    const int type = meta.id();
    switch (type) {
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
        return {quint64(value.toLongLong()), 0, type};
    case QMetaType::ULongLong:
        return {value.toULongLong(), 0, type};
    case QMetaType::Double: {
        const double d = *static_cast<const double *>(value.constData());
        quint64 bits = 0;
        std::memcpy(&bits, &d, sizeof bits);
        return {bits, 0, type};
    }
    case QMetaType::QDate:
        return {quint64(static_cast<const QDate *>(value.constData())->toJulianDay()), 0, type};
    default:
        if (meta == QMetaType::fromType<Money>())
            return {quint64(static_cast<const Money *>(value.constData())->raw()), 0, type};
        return {0, 0, 0};
    }
}

// Whether two values would share their code: of one type, and the same
// text or the same bits; a value kept as it came shares none.
bool ReportRows::sameValue(const QVariant &a, const QVariant &b)
{
    if (a.metaType() != b.metaType())
        return false;
    if (a.metaType() == QMetaType::fromType<QString>()) {
        const QString &x = textOf(a), &y = textOf(b);
        return x.isNull() == y.isNull() && x == y;
    }
    const Place ka = keyOf(a);
    return ka.type != 0 && ka.key == keyOf(b).key;
}

// Where the search for a key starts in a look-up of `size` places.
qsizetype ReportRows::firstPlace(const Place &key, qsizetype size)
{
    return qsizetype(mix(key.key + quint64(key.type)) & quint64(size - 1));
}

// Puts a code in the first free place from its key's; the look-up is never
// more than half full.
void ReportRows::place(Column &col, const Place &code)
{
    Place *places = col.places.data();
    const qsizetype mask = col.places.size() - 1;
    qsizetype i = firstPlace(code, col.places.size());
    while (places[i].code != 0)
        i = (i + 1) & mask;
    places[i] = code;
}

quint32 ReportRows::code(int column, const QVariant &value)
{
    if (!value.isValid())
        return 0;
    Column &col = m_columns[column];
    const quint32 next = quint32(col.values.size());
    if (col.places.isEmpty()) {
        if (next < kScannedValues) {
            // A column of a few values (a one-patient print's every column)
            // is looked up by reading them: no look-up is made, and no text
            // hashed.
            for (quint32 i = 1; i < next; ++i) {
                if (sameValue(col.values.at(i), value))
                    return i;
            }
            col.values.append(value);
            return next;
        }
        // The look-up of the values the rows hold, each once: those read so
        // far, or those a squeeze kept.
        col.places = QVector<Place>(std::max<qsizetype>(16, qNextPowerOfTwo(quint64(next) * 2)));
        col.used = 0;
        for (quint32 i = 1; i < next; ++i) {
            Place s = keyOf(col.values[i]);
            if (s.type == 0)
                continue;
            s.code = i;
            place(col, s);
            ++col.used;
        }
    }
    Place key = keyOf(value);
    if (key.type == 0) {
        // Any other kind of value is kept as it came.
        col.values.append(value);
        return next;
    }
    if (qsizetype(col.used + 1) * 2 > col.places.size()) {
        const QVector<Place> old = std::exchange(col.places, QVector<Place>(std::max<qsizetype>(16, col.places.size() * 2)));
        for (const Place &s : old) {
            if (s.code != 0)
                place(col, s);
        }
    }
    Place *places = col.places.data();
    const qsizetype mask = col.places.size() - 1;
    qsizetype i = firstPlace(key, col.places.size());
    for (; places[i].code != 0; i = (i + 1) & mask) {
        const Place &s = places[i];
        if (s.key == key.key && s.type == key.type
            && (key.type != QMetaType::QString || textOf(col.values.at(s.code)) == textOf(value)))
            return s.code;
    }
    key.code = next;
    places[i] = key;
    ++col.used;
    col.values.append(value);
    return next;
}

void ReportRows::widen(int width)
{
    const int rows = size();
    QVector<quint32> cells(qsizetype(rows) * width, 0);
    for (int r = 0; r < rows && m_width > 0; ++r)
        std::copy_n(m_cells.constBegin() + qsizetype(r) * m_width, m_width, cells.begin() + qsizetype(r) * width);
    m_cells = std::move(cells);
    m_columns.resize(width);
    m_width = width;
    m_emptyRows = 0;
}

void ReportRows::append(const QVector<QVariant> &row)
{
    if (row.size() > m_width)
        widen(int(row.size()));
    if (m_width == 0) {
        ++m_emptyRows;
        return;
    }
    for (int c = 0; c < m_width; ++c)
        m_cells.append(c < row.size() ? code(c, row[c]) : 0);
}

void ReportRows::set(int row, int column, const QVariant &value)
{
    if (column >= m_width)
        widen(column + 1);
    m_cells[qsizetype(row) * m_width + column] = code(column, value);
    m_mayHoldUnused = true;
}

void ReportRows::reorder(const QVector<int> &order)
{
    if (m_width == 0) {
        m_emptyRows = int(order.size());
        return;
    }
    // A reordering of every row keeps every value a row holds.
    if (!m_mayHoldUnused) {
        QVector<bool> seen(size(), false);
        for (int r : order) {
            if (std::exchange(seen[r], true))
                break;
        }
        m_mayHoldUnused = order.size() != size() || seen.contains(false);
    }
    QVector<quint32> cells(order.size() * m_width);
    auto out = cells.begin();
    for (int r : order)
        out = std::copy_n(m_cells.constBegin() + qsizetype(r) * m_width, m_width, out);
    m_cells = std::move(cells);
}

const QList<QVariant> &ReportRows::values(int column) const
{
    static const QList<QVariant> none;
    return column >= 0 && column < m_width ? m_columns[column].values : none;
}

void ReportRows::squeeze()
{
    const int rows = size();
    for (int c = 0; c < m_width; ++c) {
        Column &col = m_columns[c];
        col.places = {};
        col.used = 0;
        if (!m_mayHoldUnused) {
            col.values.squeeze();
            continue;
        }
        // Only the values of the rows kept: a claim of one family holds its
        // own patients' names, not the whole batch's.
        constexpr quint32 unused = ~quint32(0);
        QVector<quint32> recoded(col.values.size(), unused);
        recoded[0] = 0;
        QList<QVariant> values{QVariant()};
        for (int r = 0; r < rows; ++r) {
            quint32 &cell = m_cells[qsizetype(r) * m_width + c];
            if (recoded[cell] == unused) {
                recoded[cell] = quint32(values.size());
                values.append(col.values[cell]);
            }
            cell = recoded[cell];
        }
        values.squeeze();
        col.values = std::move(values);
    }
    m_cells.squeeze();
    m_mayHoldUnused = false;
}

int compareReportValues(const QVariant &a, const QVariant &b)
{
    if (!a.isValid() || !b.isValid())
        return a.isValid() ? 1 : (b.isValid() ? -1 : 0);
    if (isNumber(a) && isNumber(b))
        return compareNumbers(a, b);
    if (a.typeId() == QMetaType::QDate && b.typeId() == QMetaType::QDate)
        return a.toDate() < b.toDate() ? -1 : (b.toDate() < a.toDate() ? 1 : 0);
    const int r = keyText(a).compare(keyText(b));
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

QString ReportData::prepare(const ReportTemplate &tpl)
{
    main.name = tpl.main.table;
    QString error = sortTable(main, tpl.main.sort);
    if (!error.isEmpty())
        return error;
    // Grouping needs the rows of a group together, whatever the sort asked.
    if (!tpl.groupColumns.isEmpty()) {
        QVector<int> cols;
        for (const QString &c : tpl.groupColumns) {
            const int g = main.column(c);
            if (g < 0)
                return QStringLiteral("%1: no column %2 to group by").arg(main.name, c);
            cols.append(g);
        }
        // The group of a row: the key texts of its group columns. Each row is
        // given the position of its group's first row, then sorted by it.
        QHash<QString, int> firstSeen;
        QVector<int> firstOf(main.rows.size());
        for (int i = 0; i < main.rows.size(); ++i) {
            QString key;
            for (int g : cols)
                key += keyText(main.rows[i][g]) + QChar(0x1f);
            const int first = firstSeen.value(key, i);
            firstSeen.insert(key, first);
            firstOf[i] = first;
        }
        QVector<int> order(main.rows.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&firstOf](int a, int b) { return firstOf[a] < firstOf[b]; });
        main.rows.reorder(order);
    }
    m_index.clear();
    for (const ReportSource &src : tpl.lookups) {
        ReportTable &t = lookups[src.name];
        t.name = src.table;
        error = sortTable(t, src.sort);
        if (!error.isEmpty())
            return error;
        LookupIndex idx;
        QVector<int> ownColumns;
        for (const QString &c : src.link) {
            const int own = t.column(c), there = main.column(c);
            if (own < 0 || there < 0)
                return QStringLiteral("%1: no column %2 to link by").arg(own < 0 ? t.name : main.name, c);
            ownColumns.append(own);
            idx.mainColumns.append(there);
        }
        QHash<QString, QVector<int>> byKey;
        for (int r = 0; r < t.rows.size(); ++r) {
            QString key;
            for (int c : ownColumns)
                key += keyText(t.rows[r][c]) + u'\x1f';
            byKey[key].append(r);
        }
        idx.setRows(byKey);
        m_index.insert(src.name, idx);
    }
    return checkColumns(tpl, *this);
}

QVariant ReportData::value(const ReportName &name, int mainRow) const
{
    if (name.source.isEmpty()) {
        const int c = main.column(name.name);
        if (c < 0 || mainRow < 0 || mainRow >= main.rows.size())
            return {};
        return main.rows[mainRow][c];
    }
    const auto t = lookups.find(name.source);
    if (t == lookups.end())
        return {};
    const int c = t->column(name.name);
    const std::span<const int> linked = linkedRows(name.source, mainRow);
    if (c < 0 || linked.empty())
        return {};
    return t->rows[linked.front()][c];
}

void ReportData::select(const ReportTemplate &tpl, const QHash<QString, QVariant> &formulas)
{
    if (tpl.main.where.isEmpty())
        return;
    QVector<int> kept;
    for (int r = 0; r < main.rows.size(); ++r) {
        bool keep = true;
        for (const ReportSelection &sel : tpl.main.where) {
            const QVariant comparand = sel.formula.isEmpty() ? QVariant(sel.literal) : formulas.value(sel.formula);
            const std::optional<int> c = compareConditionValues(value(sel.column, r), comparand);
            if (!c) {
                keep = false;
                break;
            }
            switch (sel.op) {
            case ReportSelection::Op::Equal: keep = *c == 0; break;
            case ReportSelection::Op::NotEqual: keep = *c != 0; break;
            case ReportSelection::Op::Less: keep = *c < 0; break;
            case ReportSelection::Op::LessOrEqual: keep = *c <= 0; break;
            case ReportSelection::Op::Greater: keep = *c > 0; break;
            case ReportSelection::Op::GreaterOrEqual: keep = *c >= 0; break;
            }
            if (!keep)
                break;
        }
        if (keep)
            kept.append(r);
    }
    // A print of one patient keeps every row it filled.
    if (kept.size() != main.rows.size()) {
        main.rows.reorder(kept);
        main.rows.squeeze();
    }
    // A linked lookup keeps only the rows of the main rows kept: a claim of one
    // family holds its own patients' day and fee rows, not the whole batch's.
    for (auto it = m_index.begin(); it != m_index.end(); ++it) {
        LookupIndex &idx = it.value();
        if (idx.mainColumns.isEmpty())
            continue;
        QSet<QString> wanted;
        for (const ReportRows::Row row : std::as_const(main.rows)) {
            QString key;
            for (int c : std::as_const(idx.mainColumns))
                key += keyText(row[c]) + u'\x1f';
            wanted.insert(key);
        }
        // The rows stay in their sorted order.
        ReportTable &table = lookups[it.key()];
        QVector<int> keptRows;
        for (auto k = idx.rangeByKey.cbegin(); k != idx.rangeByKey.cend(); ++k) {
            if (wanted.contains(k.key()))
                keptRows.append(idx.rows.mid(k->first, k->second));
        }
        if (keptRows.size() == table.rows.size())
            continue; // each row kept, in its place: the index holds as it is
        std::sort(keptRows.begin(), keptRows.end());
        QVector<int> moved(table.rows.size(), -1);
        for (int i = 0; i < keptRows.size(); ++i)
            moved[keptRows[i]] = i;
        table.rows.reorder(keptRows);
        table.rows.squeeze();
        QHash<QString, QVector<int>> byKey;
        for (auto k = idx.rangeByKey.cbegin(); k != idx.rangeByKey.cend(); ++k) {
            if (!wanted.contains(k.key()))
                continue;
            QVector<int> &rows = byKey[k.key()];
            for (int i = k->first; i < k->first + k->second; ++i)
                rows.append(moved[idx.rows[i]]);
        }
        idx.setRows(byKey);
    }
}

namespace {

// A number for comparing: numbers as they are, a text that reads as an amount
// as exact money; nullopt for any other text.
std::optional<QVariant> asNumber(const QVariant &v)
{
    if (isNumber(v))
        return v;
    if (v.typeId() == QMetaType::QString) {
        const QString t = v.toString().trimmed();
        if (const std::optional<Money> m = Money::parse(t))
            return QVariant::fromValue(*m);
        bool ok = false;
        const double d = t.toDouble(&ok);
        if (ok && std::isfinite(d))
            return d;
    }
    return std::nullopt;
}

QString conditionText(const QVariant &v)
{
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(Qt::ISODate);
    return keyText(v).trimmed();
}

} // namespace

std::optional<int> compareConditionValues(const QVariant &cell, const QVariant &comparand)
{
    if (!cell.isValid() || !comparand.isValid())
        return std::nullopt;
    const std::optional<QVariant> a = asNumber(cell), b = asNumber(comparand);
    if (a && b)
        return compareNumbers(*a, *b);
    const int r = conditionText(cell).compare(conditionText(comparand));
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

void ReportData::LookupIndex::setRows(const QHash<QString, QVector<int>> &byKey)
{
    rangeByKey.clear();
    rangeByKey.reserve(byKey.size());
    QVector<int> flat;
    for (auto k = byKey.cbegin(); k != byKey.cend(); ++k) {
        rangeByKey.insert(k.key(), {int(flat.size()), int(k->size())});
        flat.append(*k);
    }
    flat.squeeze();
    rows = std::move(flat);
}

std::span<const int> ReportData::linkedRows(const QString &name, int mainRow) const
{
    const auto it = m_index.find(name);
    if (it == m_index.end())
        return {};
    QString key;
    if (mainRow >= 0 && mainRow < main.rows.size()) {
        for (int c : it->mainColumns)
            key += keyText(main.rows[mainRow][c]) + u'\x1f';
    } else if (!it->mainColumns.isEmpty()) {
        return {};
    }
    const auto range = it->rangeByKey.find(key);
    if (range == it->rangeByKey.end())
        return {};
    return std::span<const int>(it->rows.constData() + range->first, size_t(range->second));
}

namespace {

// Exact money where the cell holds an amount. A text that is no amount (the ""
// of a placeholder row) stays a text, so that it prints blank rather than 0;
// an amount beyond the money range stays a plain number.
QVariant currencyValue(const Statement &st, int column)
{
    const QVariant raw = st.value(column);
    if (raw.typeId() == QMetaType::QString) {
        if (const std::optional<Money> m = Money::parse(raw.toString()))
            return QVariant::fromValue(*m);
        return raw;
    }
    try {
        return QVariant::fromValue(st.money(column));
    } catch (const MoneyOverflow &) {
        return raw;
    }
}

// The columns of each table that the template reads, by source ("" for the
// main table): its fields, conditions, selections, sort, grouping and links.
QHash<QString, QSet<QString>> columnsRead(const ReportTemplate &tpl)
{
    QHash<QString, QSet<QString>> used;
    const auto add = [&used](const ReportName &n) { used[n.source].insert(n.name); };
    for (const ReportSelection &sel : tpl.main.where)
        add(sel.column);
    for (const ReportSortKey &k : tpl.main.sort)
        used[QString()].insert(k.column);
    for (const QString &c : tpl.groupColumns)
        used[QString()].insert(c);
    for (const ReportSource &src : tpl.lookups) {
        for (const ReportSortKey &k : src.sort)
            used[src.name].insert(k.column);
        for (const QString &c : src.link) {
            used[src.name].insert(c);
            used[QString()].insert(c);
        }
    }
    for (const ReportBand *b : {&tpl.pageHeader, &tpl.groupHeader, &tpl.detail, &tpl.groupFooter,
                                &tpl.reportFooter, &tpl.pageFooter}) {
        for (const ReportElement &e : b->elements) {
            for (const ReportName &n : e.conditionNames)
                add(n);
            if (e.kind == ReportElement::Kind::Field)
                add({e.from, e.content});
        }
    }
    return used;
}

// Reads the columns of `wanted` that the table has (a preview keeps its rows
// for as long as it is open: a claim reads some 60 of R_レセプト's columns).
bool readTable(Database &db, const QString &table, const QSet<QString> &wanted, ReportTable &out, QString *error)
{
    out.name = table;
    if (!db.tableExists(table)) {
        *error = QStringLiteral("%1: no such table in the work database").arg(table);
        return false;
    }
    Statement st = db.prepare(QStringLiteral("SELECT * FROM ") + quoteIdentifier(table));
    QVector<int> read;  // the statement's columns kept, in table order
    QVector<int> kind;  // 0 plain, 1 currency, 2 date
    for (int c = 0; c < st.columnCount(); ++c) {
        const QString name = st.columnName(c);
        // The first column of a name is the one the template reads.
        if (!wanted.contains(name) || out.columns.contains(name))
            continue;
        out.columns.append(name);
        read.append(c);
        const QString decl = st.columnDeclType(c).toUpper();
        kind.append(decl == u"CURRENCY" ? 1 : (decl == u"DATE" || decl == u"DATETIME" ? 2 : 0));
    }
    const int n = int(read.size());
    // A value repeated down a column (a patient's name on each of its lines, a
    // blank filler, a day's fee) is kept once: the rows share it.
    QVector<QVariant> row(n);
    while (st.step()) {
        for (int i = 0; i < n; ++i) {
            const int c = read[i];
            if (st.isNull(c)) {
                row[i] = QVariant();
                continue;
            }
            if (kind[i] == 1) {
                row[i] = currencyValue(st, c);
            } else if (kind[i] == 2) {
                const QDate d = st.date(c);
                row[i] = d.isValid() ? QVariant(d) : st.value(c);
            } else {
                row[i] = st.value(c);
            }
        }
        out.rows.append(row);
    }
    out.rows.squeeze();
    return true;
}

} // namespace

std::optional<ReportData> loadReportData(Database &db, const ReportTemplate &tpl, QString *error)
{
    ReportData data;
    const QHash<QString, QSet<QString>> used = columnsRead(tpl);
    try {
        if (!tpl.main.table.isEmpty() && !readTable(db, tpl.main.table, used.value(QString()), data.main, error))
            return std::nullopt;
        for (const ReportSource &src : tpl.lookups) {
            if (!readTable(db, src.table, used.value(src.name), data.lookups[src.name], error))
                return std::nullopt;
        }
    } catch (const DbError &e) {
        *error = e.message();
        return std::nullopt;
    }
    const QString problem = data.prepare(tpl);
    if (!problem.isEmpty()) {
        *error = problem;
        return std::nullopt;
    }
    return data;
}

std::optional<ReportData> ReportReads::load(Database &db, const QString &templatePath, const ReportTemplate &tpl,
                                            QString *error)
{
    if (m_data && m_db == &db && m_path == templatePath && m_changes == db.totalChanges())
        return m_data;
    m_data.reset(); // what was kept goes before the next tables come in
    std::optional<ReportData> data = loadReportData(db, tpl, error);
    if (data) {
        m_path = templatePath;
        m_db = &db;
        m_changes = db.totalChanges();
        m_data = data;
    }
    return data;
}

} // namespace kb
