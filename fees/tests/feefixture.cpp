/*
 * Sets up the databases and states that the fee tests calculate on. FeeFixture creates a month and
 * a work database in one temporary folder, and its add functions fill the emptied fee tables.
 * freshState gives a state with settings and numbered days, on which tests mark treatments through
 * day() and copy visit places in with visit(). After a calculation, rowsText and firstRowText turn
 * the result rows into text for comparison.
 */
#include "fees/tests/feefixture.h"

#include "schema/schema.h"

namespace kb::test {

FeeFixture::FeeFixture()
{
    // The month database of October 2024 as the schema makes it, with its fee
    // tables emptied: every test writes the prices its figures are built on.
    month.open(dir.filePath(QStringLiteral("month.db")), std::nullopt, Database::OpenMode::ReadWriteCreate);
    schema::createMonthDatabase(month, QDate(2024, 10, 1));
    month.execScript(QStringLiteral(
        "DELETE FROM [M_マッサージ料金]; DELETE FROM [M_鍼灸料金]; DELETE FROM [M_往療料金];"));
    work.open(dir.filePath(QStringLiteral("work.db")), std::nullopt, Database::OpenMode::ReadWriteCreate);
    schema::createWorkTemplate(work);
}

void FeeFixture::addMassage(int flg, int parts, int first, std::array<int, 5> v, int hot,
                            int hotElectric, int deformity)
{
    // The placeholders follow the column list, not the parameter list: hot and hotElectric come
    // before the five prices, where v[0] is 通所 and v[1] to v[4] are 訪問1 to 4.
    month.exec(QStringLiteral("INSERT INTO [M_マッサージ料金](料金FLG, 部位数, 初回料金, 温罨料金, 温電料金, 通所,"
                              " 訪問1, 訪問2, 訪問3, 訪問4, 変形徒手料金) VALUES(?,?,?,?,?,?,?,?,?,?,?)"), flg, parts,
               first, hot, hotElectric, v[0], v[1], v[2], v[3], v[4], deformity);
}

void FeeFixture::addAcupuncture(int flg, int arts, int first, std::array<int, 5> v, int electro)
{
    month.exec(QStringLiteral("INSERT INTO [M_鍼灸料金](料金FLG, 術数, 初回料金, 通所, 訪問1, 訪問2, 訪問3, 訪問4,"
                              " 電療料金) VALUES(?,?,?,?,?,?,?,?,?)"), flg, arts, first,
               v[0], v[1], v[2], v[3], v[4], electro);
}

void FeeFixture::addBand(int flg, int id, double from, double to, int fee, int special)
{
    month.exec(QStringLiteral("INSERT INTO [M_往療料金](料金FLG, 料金ID, 開始距離, 終了距離, 往療料金, 特別地域加算)"
                              " VALUES(?,?,?,?,?,?)"), flg, id, from, to, fee, special);
}

void FeeFixture::addStandardPrices()
{
    // Massage: per region count, 通所 then 訪問1..4 (visit prices by group).
    for (int flg = 0; flg <= 1; ++flg) {
        const int k = flg == 0 ? 1 : 2; // workers' compensation pays double here
        // Only 通所 grows with the region count: 2 regions cost 900, or 1800 at the double rate. The
        // visit prices are the same for every count.
        for (int parts = 1; parts <= 5; ++parts)
            addMassage(flg, parts, 0, {450 * parts * k, 2750 * k, 2750 * k, 1600 * k, 910 * k},
                       125 * k, 180 * k, 450 * k);
        // The two-arts row is stored before the one-art row, so a loader that relied on row order
        // would pick the wrong prices.
        addAcupuncture(flg, 2, 1610 * k, {1770 * k, 3300 * k, 3300 * k, 2165 * k, 1395 * k}, 34 * k);
        addAcupuncture(flg, 1, 1610 * k, {1610 * k, 3140 * k, 3140 * k, 2005 * k, 1235 * k}, 34 * k);
        addBand(flg, 1, 0, 4, 2300 * k, 300 * k);
        addBand(flg, 2, 4.01, 16, 2550 * k, 0);
    }
}

void FeeFixture::clearWork()
{
    work.execScript(QStringLiteral(
        "DELETE FROM [R_施術録（裏面）M]; DELETE FROM [R_施術録（裏面）O]; DELETE FROM [R_レセプト];"
        "DELETE FROM [R_レセプト（施術日）]; DELETE FROM [R_レセプト（施術内容）]; DELETE FROM [R_レセプト（往療）];"
        "DELETE FROM [R_レセプト（マッサージ）]; DELETE FROM [R_レセプト（鍼灸）]; DELETE FROM [R_一部負担金明細書];"));
}

std::vector<QStringList> rowsText(Database &db, const QString &sql, const QVariant &param)
{
    Statement st = db.prepare(sql);
    // The default param is an invalid QVariant and binds nothing, so a query without a placeholder
    // can leave it out.
    if (param.isValid())
        st.bind(1, param);
    std::vector<QStringList> out;
    while (st.step()) {
        QStringList row;
        // A null is spelled out as NULL, which keeps it apart from an empty string in the
        // comparisons.
        for (int c = 0; c < st.columnCount(); ++c)
            row << (st.isNull(c) ? QStringLiteral("NULL") : st.text(c));
        out.push_back(row);
    }
    return out;
}

QStringList firstRowText(Database &db, const QString &sql)
{
    const auto rows = rowsText(db, sql);
    return rows.empty() ? QStringList() : rows.front();
}

FeeCalcState freshState(const QString &month)
{
    FeeCalcState s;
    s.MonthRoundingMode = 2;
    s.DayRoundingMode = 2;
    s.往療基準距離 = 4;
    s.ReportFeeUnit = Money::fromYen(480);
    s.CurrentMonth = month;
    s.clearPatientInputs();
    fillDays(s);
    return s;
}

DayRecord &day(FeeCalcState &s, int d)
{
    // Days count from 1 and the array from 0. d is not checked, so it must lie in 1 to 31.
    return s.Days[d - 1];
}

void fillDays(FeeCalcState &s, int lastDay)
{
    // Changes 日 and nothing else, so a test can call it again without losing its treatments. With
    // lastDay 30 the 31st record gets 0; with 0 they all do.
    for (int i = 0; i < kDayCount; ++i)
        s.Days[i].日 = i < lastDay ? i + 1 : 0;
}

// Copies the place as it is now, so VisitPlaces must be filled first. It does not mark a
// treatment: the caller sets 施術 itself.
void visit(FeeCalcState &s, int d, int place, int group, int practitioner)
{
    DayRecord &r = day(s, d);
    const VisitPlace &p = s.VisitPlaces[place];
    r.前患家名 = p.前患家名;
    r.往療番号 = place;
    r.距離 = p.距離;
    r.住所 = p.住所;
    r.特別地域FLG = p.特別地域FLG;
    r.同一算定 = group;
    r.往療順 = practitioner;
}

} // namespace kb::test
