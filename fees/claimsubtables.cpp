/*
 * Turns one patient's calculation state and day rows into a row in each of five claim tables. A
 * write opens a transaction, builds the rows in a fixed order and commits at the end. Small query
 * helpers fold the day rows into price, count and amount, and the builder places these by position
 * in value lists that are inserted without column names. The statements come from one cache keyed
 * by SQL text, so asking for the same text again restarts the earlier use. The type of treatment
 * decides which of the two detail tables is filled; the other gets the patient ID only.
 */
#include "fees/claimsubtables.h"

#include "fees/feecalc.h"
#include "fees/patientviews.h"
#include "common/rulemonths.h"
#include "platform/database.h"

#include <QVariant>

#include <map>
#include <memory>
#include <vector>

namespace kb {

namespace {

// One price group or class total. A default Line has count 0, and the callers take that as
// "nothing to bill".
struct Line
{
    Money unit;
    qint64 count = 0;
    Money amount;
};

// Like Line but without a price: the content row takes its visit group prices from the state, not
// from the day rows.
struct KindTotals
{
    qint64 count = 0;
    Money amount;
};

// Divides a class unit price by a count of regions or limbs. The count comes
// from the caller's state; one below 1 would be a division by zero, so the
// price is then taken whole.
Money perUnit(Money price, int divisor)
{
    return price.mulRatio(1, divisor >= 1 ? divisor : 1);
}

// A query over the patient's rows of a day-row view: %1 in the text stands for
// the view, read as the patient's rows only.
QString overPatientRows(const char *sql, DayRowView view)
{
    // The view becomes a subquery in parentheses. Its text brings the one parameter that query()
    // binds, so the SQL passed in must not contain a "?" of its own.
    return QString::fromUtf8(sql).arg(QStringLiteral("(%1)").arg(patientRowsOf(view)));
}

} // namespace

// The statements of a run, prepared once each and kept. A statement is reset
// before each use, and every one is reset when a patient is done, so that none
// stays on a row between patients.
class ClaimSubTableWriter::Statements
{
public:
    explicit Statements(Database &db) : m_db(db) {}

    // The statement of the text, reset, with the patient ID bound to its one
    // parameter.
    Statement &query(const QString &sql, const QString &patientId)
    {
        Statement &st = prepared(sql);
        st.bind(1, patientId);
        return st;
    }

    // The reference stays valid while other texts are prepared, since a map does not move its
    // entries. Two uses of the same text share one statement, so the first must be finished before
    // the second begins.
    Statement &prepared(const QString &sql)
    {
        auto it = m_statements.find(sql);
        if (it == m_statements.end())
            it = m_statements.emplace(sql, m_db.prepare(sql)).first;
        it->second.reset();
        return it->second;
    }

    void resetAll()
    {
        for (auto &entry : m_statements)
            entry.second.reset();
    }

private:
    Database &m_db;
    std::map<QString, Statement> m_statements;
};

namespace {

using Statements = ClaimSubTableWriter::Statements;

// The groups of a class by unit price, lowest price first.
std::vector<Line> groupsByUnit(Statements &db, int feeClass, const QString &patientId)
{
    Statement &st = db.query(overPatientRows(
        "SELECT 単価, SUM(回数) AS 回数計, SUM(料金) AS 料金計 FROM %1 GROUP BY 単価 ORDER BY 単価",
        feeClassView(feeClass)), patientId);
    std::vector<Line> out;
    while (st.step())
        out.push_back({st.money(0), st.integer(1), st.money(2)});
    return out;
}

// Count and amount are those of the lowest-priced group alone. With groups of 300 x 2 and 500 x 1
// this gives 300, 2 and 600, where lowestUnitTotals gives 300, 3 and 1100.
Line firstGroup(Statements &db, int feeClass, const QString &patientId)
{
    const std::vector<Line> g = groupsByUnit(db, feeClass, patientId);
    return g.empty() ? Line() : g.front();
}

// Lowest unit price, total days and total amount of a class; all 0 without rows.
Line lowestUnitTotals(Statements &db, int feeClass, const QString &patientId)
{
    Statement &st = db.query(overPatientRows("SELECT MIN(単価), SUM(回数), SUM(料金) FROM %1",
                                             feeClassView(feeClass)), patientId);
    // An aggregate without GROUP BY yields a row even when the patient has none, so the null
    // minimum is what shows the empty case.
    if (!st.step() || st.isNull(0))
        return Line();
    return {st.money(0), st.integer(1), st.money(2)};
}

// Days and amount of a class per visit group 0..4.
std::array<KindTotals, 5> perVisitKind(Statements &db, int feeClass, const QString &patientId)
{
    Statement &st = db.query(overPatientRows("SELECT 訪問FLG, 回数, 料金 FROM %1 ORDER BY 単価",
                                             feeClassView(feeClass)), patientId);
    std::array<KindTotals, 5> out{};
    while (st.step()) {
        // Rows without a visit flag belong to no group and are left out, as are flags outside 0 to
        // 4, which would index past the array.
        if (st.isNull(0))
            continue;
        const qint64 flg = st.integer(0);
        // Assigned, not added: the view is expected to give one row per flag. If there were two,
        // the order by unit price makes the dearer one stand.
        if (flg >= 0 && flg <= 4)
            out[flg] = {st.integer(1), st.money(2)};
    }
    return out;
}

// Under the old marks only the distance counts. Under the new ones a visit with a distance shows
// its visit flag, with 3 and 4 sharing a mark, and without a distance a non-blank origin still
// gives the double circle.
QString dayMark(bool newMarks, Distance distance, qint64 visitFlag, const QString &origin)
{
    if (!newMarks)
        return distance.isPositive() ? QStringLiteral("◎") : QStringLiteral("○");
    if (distance.isPositive()) {
        switch (visitFlag) {
        case 1: return QStringLiteral("①");
        case 2: return QStringLiteral("②");
        case 3:
        case 4: return QStringLiteral("③");
        default: return QStringLiteral("◎");
        }
    }
    return origin.trimmed().isEmpty() ? QStringLiteral("○") : QStringLiteral("◎");
}

// The placeholders follow the number of values, so three values give VALUES(?,?,?). Without a
// column list the values must match the table's columns in number and order; a column added to the
// table needs a value here too.
void insertRow(Statements &db, const QString &table, const std::vector<QVariant> &values)
{
    QString sql = QStringLiteral("INSERT INTO [%1] VALUES(").arg(table);
    for (size_t i = 0; i < values.size(); ++i)
        sql += i ? QStringLiteral(",?") : QStringLiteral("?");
    sql += QLatin1Char(')');
    Statement &st = db.prepared(sql);
    for (size_t i = 0; i < values.size(); ++i)
        st.bind(int(i) + 1, values[i]);
    st.exec();
}

// Columns other than the patient ID keep the table's defaults. The row is still needed, so that
// the patient is present in both detail tables.
void insertIdOnly(Statements &db, const QString &table, const QString &patientId)
{
    db.query(QStringLiteral("INSERT INTO [%1](患者ID) VALUES(?)").arg(table), patientId).exec();
}

// Currency goes in as its stored form (whole yen as an integer).
QVariant cur(Money m)
{
    // Only an amount with a fraction, such as a unit price divided by regions, goes in as a
    // floating-point number.
    if (!m.hasFraction())
        return QVariant(qlonglong(m.wholeYen()));
    return QVariant(m.toDouble());
}

QVariant num(qint64 n)
{
    return QVariant(qlonglong(n));
}

// The inserts run one after the other, so an exception halfway leaves rows that only the caller's
// rollback removes. The fee classes differ by treatment: for massage class 3 is deformity and
// class 4 hot compress, while for acupuncture class 3 fills the second price set and class 4 the
// electric treatment.
void buildClaimSubTables(const FeeCalcState &s, Statements &db, const QString &patientId)
{

    const bool massage = s.施術種別 == 0;

    // 1. Day marks.
    {
        // The month being billed decides the marks, not today's date, so an older month billed
        // later keeps the old marks.
        const bool newMarks = isOnOrAfter(dateFromStored(s.CurrentMonth), RuleMonth::October2024);
        std::array<QString, kDayCount> marks{};
        Statement &st = db.query(overPatientRows(
            "SELECT 日, 往療距離, 訪問FLG, 往療名 FROM %1 ORDER BY CAST(日 AS INTEGER)",
            DayRowView::TreatmentDays), patientId);
        while (st.step()) {
            // Text that is no number becomes 0 and is dropped by the range check. Day 5 lands in
            // marks[4]; days without a row stay empty but still take their column.
            const int day = st.text(0).trimmed().toInt();
            if (day < 1 || day > kDayCount)
                continue;
            marks[day - 1] = dayMark(newMarks, storedDistance(st, 1), st.integer(2), st.text(3));
        }
        std::vector<QVariant> row{patientId};
        for (const QString &m : marks)
            row.push_back(m);
        insertRow(db, QStringLiteral("R_レセプト（施術日）"), row);
    }

    // 2. First-visit fee.
    Money firstVisit;
    // Kept apart from the fee because a row with a fee of 0 still puts the treatment code in the
    // acupuncture detail, whereas the content row needs a fee above 0.
    bool hasFirstVisitRow = false;
    {
        Statement &st = db.query(overPatientRows("SELECT 初検料 FROM %1 ORDER BY CAST(日 AS INTEGER)",
                                                 DayRowView::FirstVisitFees), patientId);
        // Only the row of the earliest day is used.
        if (st.step()) {
            hasFirstVisitRow = true;
            firstVisit = st.money(0).roundYenHalfEven();
        }
    }

    // 3. Days and amounts per visit kind of classes 1 and 2 (and 3, below, for acupuncture).
    const auto kind1 = perVisitKind(db, 1, patientId);
    const auto kind2 = perVisitKind(db, 2, patientId);

    // A massage's deformity (class 3) and hot-compress (class 4) groups feed
    // both the content row and the massage detail; they are read once.
    const Line deform = massage ? firstGroup(db, 3, patientId) : Line();
    const std::vector<Line> hotGroups = massage ? groupsByUnit(db, 4, patientId) : std::vector<Line>();

    // Content row, 60 columns, filled by position (index 0 = column 1).
    std::vector<QVariant> c(60, QVariant(qlonglong(0)));
    c[0] = patientId;
    // Writes price, count and amount for five visit groups, 15 columns from the 1-based
    // firstColumn. With b given, the counts and amounts of two classes are added under one price.
    auto setKinds = [&c](int firstColumn, const VisitKindPrices &prices,
                         const std::array<KindTotals, 5> &a, const std::array<KindTotals, 5> *b) {
        for (int k = 0; k < 5; ++k) {
            // For firstColumn 17 and group 2 this is 17 + 6 - 1 = 22, so indexes 22 to 24 are
            // filled. The two sets together take indexes 1 to 30.
            const int col = firstColumn + 3 * k - 1;
            qint64 count = a[k].count;
            Money amount = a[k].amount;
            if (b) {
                count += (*b)[k].count;
                amount += (*b)[k].amount;
            }
            c[col] = cur(prices.forGroup(k));
            c[col + 1] = num(count);
            c[col + 2] = cur(amount);
        }
    };

    if (massage) {
        const Line hot = hotGroups.empty() ? Line() : hotGroups.front();
        setKinds(2, s.Prices.massageSet1, kind1, nullptr);
        setKinds(17, s.Prices.massageSet2, kind2, nullptr);
        if (firstVisit > Money()) {
            c[52] = num(1);
            c[53] = cur(firstVisit);
        }
        // Days per body region over all visit groups. A region in both sets gets the days of both:
        // 8 days in the first and 3 in the second give 11.
        std::array<qint64, 5> regions{};
        if (s.ﾏｯｻｰｼﾞ部位数 > 0) {
            qint64 days = 0;
            for (const KindTotals &k : kind1)
                days += k.count;
            for (int r = 0; r < 5; ++r)
                if (s.RegionSet1[r])
                    regions[r] += days;
        }
        if (s.ﾏｯｻｰｼﾞ部位数2 > 0) {
            qint64 days = 0;
            for (const KindTotals &k : kind2)
                days += k.count;
            for (int r = 0; r < 5; ++r)
                if (s.RegionSet2[r])
                    regions[r] += days;
        }
        for (int r = 0; r < 5; ++r)
            c[33 + r] = num(regions[r]);
        // The class price covers all limbs together, so it is divided by the limbs and the days
        // are multiplied by them: 5 days on 2 limbs are written as 10. The columns per limb hold
        // plain days.
        if (deform.count > 0) {
            c[49] = cur(perUnit(deform.unit, s.変形徒手肢数));
            c[50] = num(deform.count * s.変形徒手肢数);
            c[51] = cur(deform.amount);
            for (int l = 0; l < 4; ++l)
                if (s.DeformityLimbs[l])
                    c[45 + l] = num(deform.count);
        }
        // The kind of compress picks the column trio; with any other value both trios stay 0.
        if (hot.count > 0) {
            if (s.温罨法等 == 1) {
                c[38] = cur(hot.unit);
                c[39] = num(hot.count);
                c[40] = cur(hot.amount);
            } else if (s.温罨法等 == 2) {
                c[41] = cur(hot.unit);
                c[42] = num(hot.count);
                c[43] = cur(hot.amount);
            }
        }
    } else {
        const Line electro = firstGroup(db, 4, patientId);
        const auto kind3 = perVisitKind(db, 3, patientId);
        // Classes 1 and 2 are merged under the first price set, and class 3 stands alone under the
        // second.
        setKinds(2, s.Prices.acuSetA, kind1, &kind2);
        setKinds(17, s.Prices.acuSetB, kind3, nullptr);
        if (firstVisit > Money()) {
            c[52] = num(s.鍼灸施術内容ｺｰﾄﾞ);
            c[53] = cur(firstVisit);
        }
        if (electro.count > 0) {
            c[57] = cur(electro.unit.roundYenHalfEven());
            c[58] = num(electro.count);
            c[59] = cur(electro.amount.roundYenHalfEven());
        }
    }
    // These columns are written for both types of treatment, straight from the state.
    c[31] = num(s.ﾏｯｻｰｼﾞ部位数);
    c[32] = num(s.ﾏｯｻｰｼﾞ部位数2);
    c[44] = num(s.変形徒手肢数);
    c[54] = num(s.電気針FLG);
    c[55] = num(s.電気温灸器FLG);
    c[56] = num(s.電気光線器具FLG);
    insertRow(db, QStringLiteral("R_レセプト（施術内容）"), c);

    // 7. Home visits split at the base distance.
    {
        Money nearFee, farFee, nearAmount, farAmount;
        qint64 nearVisits = 0, farVisits = 0;
        Statement &st = db.query(overPatientRows(
            "SELECT 往療距離, 往療料金, 回数, 料金 FROM %1 ORDER BY 往療距離, 往療料金",
            DayRowView::DistanceFees), patientId);
        const Distance base = Distance::ofWholeKm(s.往療基準距離);
        while (st.step()) {
            // A visit exactly at the base distance counts as near. The fee is overwritten row by
            // row, so with rows sorted by distance, then fee, the farthest row on each side gives
            // the fee shown, while visits and amounts are summed.
            if (storedDistance(st, 0) <= base) {
                nearVisits += st.integer(2);
                nearAmount += st.money(3);
                nearFee = st.money(1);
            } else {
                farVisits += st.integer(2);
                farAmount += st.money(3);
                farFee = st.money(1);
            }
        }
        qint64 specialVisits = 0;
        Money specialAmount;
        Statement &sp = db.query(overPatientRows("SELECT 回数, 料金 FROM %1", DayRowView::SpecialArea),
                                 patientId);
        if (sp.step()) {
            specialVisits = sp.integer(0);
            specialAmount = sp.money(1);
        }
        // The surcharge's unit price comes from the state and is shown only when there are visits
        // to go with it.
        const Money specialUnit = specialVisits > 0 ? s.特別地域加算 : Money();
        // The base distance goes in twice, once as the limit of the near columns and once as that
        // of the far ones.
        insertRow(db, QStringLiteral("R_レセプト（往療）"),
                  {patientId, num(s.往療基準距離), cur(nearFee.roundYenHalfEven()), num(nearVisits),
                   cur(nearAmount.roundYenHalfEven()), num(s.往療基準距離), cur(farFee.roundYenHalfEven()),
                   num(farVisits), cur(farAmount.roundYenHalfEven()), cur(specialUnit), num(specialVisits),
                   cur(specialAmount.roundYenHalfEven())});
    }

    if (massage) {
        // 8. Massage detail, 42 columns.
        std::vector<QVariant> m(42, QVariant(qlonglong(0)));
        m[0] = patientId;
        const Line c1 = firstGroup(db, 1, patientId);
        const Line c2 = firstGroup(db, 2, patientId);
        const Line &c3 = deform;
        const Money u1 = perUnit(c1.unit, s.ﾏｯｻｰｼﾞ部位数);
        const Money u2 = perUnit(c2.unit, s.ﾏｯｻｰｼﾞ部位数2);
        const Money u3 = perUnit(c3.unit, s.変形徒手肢数);
        m[1] = cur(u1); m[2] = num(s.ﾏｯｻｰｼﾞ部位数); m[3] = num(c1.count); m[4] = cur(c1.amount);
        m[5] = cur(u2); m[6] = num(s.ﾏｯｻｰｼﾞ部位数2); m[7] = num(c2.count); m[8] = cur(c2.amount);
        // Here the highest-priced group is taken, while the content row takes the lowest. With a
        // single unit price they are the same.
        const Line hot = hotGroups.empty() ? Line() : hotGroups.back();
        // Any value but 1 selects the second trio; without groups only zeros are written there.
        const int hotColumn = s.温罨法等 == 1 ? 9 : 12;
        m[hotColumn] = cur(hot.unit);
        m[hotColumn + 1] = num(hot.count);
        m[hotColumn + 2] = cur(hot.amount);
        m[15] = cur(u3);
        m[16] = num(c3.count > 0 ? s.変形徒手肢数 : 0);
        m[17] = num(c3.count);
        m[18] = cur(c3.amount);

        // A set with no day of its own in the month leaves the regions' prices
        // alone, so that a region shared with an unused second set keeps the
        // first set's price.
        std::array<Money, 5> regionUnit{};
        std::array<qint64, 5> regionCount{};
        for (int r = 0; r < 5; ++r) {
            if (s.RegionSet1[r] && c1.count > 0) {
                regionUnit[r] = u1;
                regionCount[r] = c1.count;
            }
        }
        for (int r = 0; r < 5; ++r) {
            // In a region of both sets the second set's price replaces the first's, while the days
            // add up.
            if (s.RegionSet2[r] && c2.count > 0) {
                regionUnit[r] = u2;
                regionCount[r] += c2.count;
            }
        }
        for (int r = 0; r < 5; ++r) {
            m[19 + 3 * r] = cur(regionUnit[r]);
            m[20 + 3 * r] = num(regionCount[r]);
            m[21 + 3 * r] = cur(regionUnit[r] * regionCount[r]);
        }
        // A limb that is not treated gets 0 days and so amount 0. The four pairs fill indexes 34
        // to 41, the end of the row.
        for (int l = 0; l < 4; ++l) {
            const qint64 count = s.DeformityLimbs[l] ? c3.count : 0;
            m[34 + 2 * l] = num(count);
            m[35 + 2 * l] = cur(u3 * count);
        }
        insertRow(db, QStringLiteral("R_レセプト（マッサージ）"), m);
        insertIdOnly(db, QStringLiteral("R_レセプト（鍼灸）"), patientId);
    } else {
        // 9. Acupuncture detail, 19 columns.
        std::vector<QVariant> a{patientId, num(hasFirstVisitRow ? s.鍼灸施術内容ｺｰﾄﾞ : 0),
                                cur(hasFirstVisitRow ? firstVisit : Money())};
        // Three columns for each of classes 1 to 3: the lowest unit price beside the days and
        // amount of the whole class, not of that price alone.
        for (int k = 1; k <= 3; ++k) {
            const Line l = lowestUnitTotals(db, k, patientId);
            a.push_back(cur(l.unit));
            a.push_back(num(l.count));
            a.push_back(cur(l.amount));
        }
        a.push_back(num(s.ElectroDayCount));
        a.push_back(num(s.電気針FLG));
        a.push_back(num(s.電気温灸器FLG));
        a.push_back(num(s.電気光線器具FLG));
        const Line e = lowestUnitTotals(db, 4, patientId);
        a.push_back(cur(e.unit));
        a.push_back(num(e.count));
        a.push_back(cur(e.amount));
        insertRow(db, QStringLiteral("R_レセプト（鍼灸）"), a);
        insertIdOnly(db, QStringLiteral("R_レセプト（マッサージ）"), patientId);
    }
}

} // namespace

ClaimSubTableWriter::ClaimSubTableWriter(Database &workDb)
    : m_db(workDb), m_statements(std::make_unique<Statements>(workDb))
{
}

// Defined here because the unique_ptr can delete Statements only where that class is complete.
ClaimSubTableWriter::~ClaimSubTableWriter() = default;

// The reset object is declared after the transaction and so is destroyed first: when an exception
// leaves, the statements are reset before the transaction ends. Only MoneyOverflow is translated;
// other exceptions pass through unchanged.
void ClaimSubTableWriter::write(const FeeCalcState &state, const QString &patientId)
{
    WriteTransaction tx(m_db);
    struct ResetAll
    {
        Statements &statements;
        ~ResetAll() { statements.resetAll(); }
    } resetAll{*m_statements};
    try {
        buildClaimSubTables(state, *m_statements, patientId);
    } catch (const MoneyOverflow &e) {
        throw FeeCalcError(std::string("claim sub-tables: ") + e.what);
    }
    tx.commit();
}

// The statements are prepared anew on each call, so a run over many patients should keep one
// ClaimSubTableWriter instead.
void BuildClaimSubTables(const FeeCalcState &state, Database &workDb, const QString &patientId)
{
    ClaimSubTableWriter(workDb).write(state, patientId);
}

} // namespace kb
