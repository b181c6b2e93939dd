#include "fees/unitpricereader.h"

#include "fees/feecalc.h"

namespace kb {

namespace {

// Leaves a statement off its row whatever happens, so that no read stays open
// on the month database between two patients.
class ResetOnExit
{
public:
    explicit ResetOnExit(Statement &st) : m_st(st) {}
    ~ResetOnExit() { m_st.reset(); }
    ResetOnExit(const ResetOnExit &) = delete;
    ResetOnExit &operator=(const ResetOnExit &) = delete;

private:
    Statement &m_st;
};

// The statement in `slot`, prepared on first use.
Statement &preparedOnce(Database &db, Statement &slot, const QString &sql)
{
    if (!slot.isValid())
        slot = db.prepare(sql);
    return slot;
}

// The visit-kind prices stand in five consecutive result columns from `first`.
VisitKindPrices readVisitKindPrices(const Statement &st, int first)
{
    VisitKindPrices p;
    p.通所 = st.money(first);
    for (int i = 0; i < 4; ++i)
        p.訪問[std::size_t(i)] = st.money(first + 1 + i);
    return p;
}

// Result columns of the price statements, in select order.
enum MassageColumn { M初回料金, M通所, M変形徒手料金 = M通所 + 5, M温罨料金, M温電料金 };
enum AcupunctureColumn { A術数, A初回料金, A通所, A電療料金 = A通所 + 5 };
enum BandColumn { B料金ID, B開始距離, B終了距離, B往療料金, B特別地域加算 };

} // namespace

UnitPriceReader::UnitPriceReader(Database &monthDb) : m_db(monthDb) {}

void UnitPriceReader::load(FeeCalcState &s)
{
    s.Prices = UnitPrices();
    s.DistanceBands.fill(DistanceBand());
    s.DistanceBandCount = 0;
    s.特別地域加算 = Money();
    try {
        if (s.施術種別 == 0)
            loadMassage(s);
        else if (s.施術種別 == 1)
            loadAcupuncture(s);
        if (s.往療種別 == 1)
            loadBands(s);
    } catch (const MoneyOverflow &e) {
        throw FeeCalcError(std::string("unit prices: ") + e.what);
    }
}

void UnitPriceReader::loadMassage(FeeCalcState &s)
{
    Statement &st = preparedOnce(m_db, m_massage, QStringLiteral(
        "SELECT 初回料金, 通所, 訪問1, 訪問2, 訪問3, 訪問4, 変形徒手料金, 温罨料金, 温電料金"
        " FROM [M_マッサージ料金] WHERE 料金FLG=? AND 部位数=? ORDER BY rowid"));
    {
        ResetOnExit guard(st);
        st.bindAll(s.料金FLG, s.ﾏｯｻｰｼﾞ部位数);
        if (st.step()) {
            s.Prices.massageFirstVisit = st.money(M初回料金);
            s.Prices.massageSet1 = readVisitKindPrices(st, M通所);
            s.Prices.deformityPerLimb = st.money(M変形徒手料金);
            if (s.温罨法等 == 1)
                s.Prices.hotCompress = st.money(M温罨料金);
            else if (s.温罨法等 == 2)
                s.Prices.hotCompress = st.money(M温電料金);
        }
    }
    if (s.ﾏｯｻｰｼﾞ部位数2 != 0) {
        ResetOnExit guard(st);
        st.bindAll(s.料金FLG, s.ﾏｯｻｰｼﾞ部位数2);
        if (st.step())
            s.Prices.massageSet2 = readVisitKindPrices(st, M通所);
    }
}

void UnitPriceReader::loadAcupuncture(FeeCalcState &s)
{
    // The rows have no key of their own; reading them in 術数 order makes the
    // outcome independent of the order in which they were stored.
    Statement &st = preparedOnce(m_db, m_acupuncture, QStringLiteral(
        "SELECT 術数, 初回料金, 通所, 訪問1, 訪問2, 訪問3, 訪問4, 電療料金"
        " FROM [M_鍼灸料金] WHERE 料金FLG=? ORDER BY 術数, rowid"));
    ResetOnExit guard(st);
    st.bind(1, s.料金FLG);
    bool electroFromOwnRow = false;
    while (st.step()) {
        const int arts = int(st.integer(A術数));
        if (arts == s.術数)
            s.Prices.acuFirstVisit = st.money(A初回料金);
        if (arts == 1)
            s.Prices.acuSetA = readVisitKindPrices(st, A通所);
        else
            s.Prices.acuSetB = readVisitKindPrices(st, A通所);
        // The electrotherapy price of the patient's own row; without one, the
        // row with the most arts.
        if (arts == s.術数) {
            s.Prices.electro = st.money(A電療料金);
            electroFromOwnRow = true;
        } else if (!electroFromOwnRow) {
            s.Prices.electro = st.money(A電療料金);
        }
    }
}

void UnitPriceReader::loadBands(FeeCalcState &s)
{
    Statement &st = preparedOnce(m_db, m_bands, QStringLiteral(
        "SELECT 料金ID, 開始距離, 終了距離, 往療料金, 特別地域加算"
        " FROM [M_往療料金] WHERE 料金FLG=? ORDER BY 開始距離, rowid"));
    ResetOnExit guard(st);
    st.bind(1, s.料金FLG);
    while (st.step()) {
        if (s.DistanceBandCount < kBandCount) {
            DistanceBand &b = s.DistanceBands[std::size_t(s.DistanceBandCount++)];
            b.開始距離 = storedDistance(st, B開始距離);
            b.終了距離 = storedDistance(st, B終了距離);
            b.往療料金 = st.money(B往療料金);
        }
        if (st.integer(B料金ID) == 1)
            s.特別地域加算 = st.money(B特別地域加算);
    }
}

} // namespace kb
