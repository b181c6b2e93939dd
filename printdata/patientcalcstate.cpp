/*
 * Loads one patient's stored sheet and calculates the month's fees into the context's FeeState.
 * load reads the sheet through read, which gathers the settings row, the visit places and the day
 * row in turn, then fills the fee inputs and runs CalcMonthFees. The statements and column
 * positions are prepared once per loader and reused for each patient. FeeState is shared through
 * the context, so its values have to be used before the next load.
 */
#include "printdata/patientcalcstate.h"

#include "common/eradate.h"
#include "fees/feecalc.h"
#include "printdata/printdatacontext.h"
#include "storedsheet/storedday.h"

#include <QDate>


namespace kb {

PatientCalcStateLoader::PatientCalcStateLoader(PrintBuild &build)
    : m_ctx(build.context())
    , m_prices(build.month())
    , m_rows(build.work())
    , m_kinds(build.month())
{
    Database &month = build.month();
    m_settings = month.prepare(QStringLiteral("SELECT * FROM [Q_一括出力（印刷前処理）] WHERE 患者ID=?"));
    // The places in their stored order, as the sheet's windows read them, so
    // that a place's number is its 行.
    m_places = month.prepare(QStringLiteral("SELECT 前患家名, 住所, 距離, 特別地域FLG FROM [E_往療] "
                                            "WHERE 患者ID=? ORDER BY 行"));
    // The column name itself begins with "@"; without the double quotes SQLite would read it as a
    // parameter.
    m_days = month.prepare(QStringLiteral("SELECT * FROM [Q_一括出力（施術）] WHERE \"@患者ID\"=?"));
}

void PatientCalcStateLoader::load(const QString &patientId)
{
    m_sheet = read(patientId);
    FeeCalcState &s = m_ctx.FeeState;
    // The inputs must be in the state before CalcMonthFees runs on it.
    sheet::fillFeeInputs(s, m_sheet, m_ctx.CurrentInstitution.施術報告書交付料);
    CalcMonthFees(s, m_prices, m_rows, patientId, m_ctx.CurrentMonth);
}

sheet::FeeSheet PatientCalcStateLoader::read(const QString &patientId)
{
    const QDate month = dateFromStored(m_ctx.CurrentMonth);
    sheet::StoredSheetCodes codes;
    qint64 kindCode = 0;
    sheet::FeeSheet f;
    if (readSettings(codes, kindCode, patientId)) {
        f = sheet::storedFeeSheet(codes, m_kinds.of(kindCode), month, m_ctx.CurrentInstitution.所在地);
    } else {
        // Without a settings row the sheet has no clinic entry; the clinic
        // still heads the places a day may name.
        f.dayCount = month.isValid() ? month.daysInMonth() : kDayCount;
    }
    // The places go in before the days, because a day may name one of them.
    sheet::addStoredPlaces(f, readPlaces(patientId));
    // Without a settings row the codes still hold their initial values, and the second set is
    // derived from those.
    m_secondChart = sheet::storedSecondSet(codes);
    days::StoredMonth days{};
    // A patient without a day row keeps the sheet as built so far, with no stored days added.
    if (readDays(days, patientId))
        sheet::addStoredDays(f, days, m_secondChart);
    return f;
}

bool PatientCalcStateLoader::readSettings(sheet::StoredSheetCodes &codes, qint64 &kindCode, const QString &patientId)
{
    Statement &st = m_settings;
    st.reset();
    st.bind(1, patientId);
    // Without a row the outputs stay untouched and false tells read to build the sheet without
    // settings. The statement is reset on both ways out, so it does not stay open on a row and can
    // be bound for the next patient.
    if (!st.step()) {
        st.reset();
        return false;
    }
    // The column positions are taken from the first row found and hold for later patients, since
    // the statement stays the same.
    if (m_settingColumns.isEmpty())
        m_settingColumns = RowColumns(st);
    const RowColumns &c = m_settingColumns;
    const auto num = [&](const char *column) { return st.integer(c[QString::fromUtf8(column)]); };
    const auto flag = [&](const char *column) { return sheet::flagOfCode(num(column)); };

    codes.施術種別 = num("施術種別");
    codes.ﾏｯｻｰｼﾞ部位数 = num("ﾏｯｻｰｼﾞ部位数");
    codes.ﾏｯｻｰｼﾞ部位数2 = num("ﾏｯｻｰｼﾞ部位数2");
    codes.regionSet1 = {flag("@躰幹"), flag("@右上肢"), flag("@左上肢"), flag("@右下肢"), flag("@左下肢")};
    codes.regionSet2 = {flag("@躰幹2"), flag("@右上肢2"), flag("@左上肢2"), flag("@右下肢2"), flag("@左下肢2")};
    codes.変形徒手 = {num("変形徒手（右上肢）"), num("変形徒手（左上肢）"), num("変形徒手（右下肢）"), num("変形徒手（左下肢）")};
    codes.温罨法等 = num("温罨法等");
    codes.鍼灸施術内容ｺｰﾄﾞ = num("鍼灸施術内容ｺｰﾄﾞ");
    codes.鍼灸電療 = st.text(c[QStringLiteral("鍼灸電療")]);
    codes.往療種別 = num("往療種別");
    codes.まる福種別 = num("まる福種別");
    codes.自己負担 = num("（まる福）自己負担");
    codes.自己負担額 = st.money(c[QStringLiteral("（まる福）自己負担額")]);
    codes.負担割合 = st.value(c[QStringLiteral("負担割合")]);
    codes.料金FLG = num("保険種別_料金FLG");
    codes.施術報告書FLG = num("施術報告書交付FLG");
    codes.交付日 = num("交付日（日）");
    codes.初検料FLG = num("初検料FLG");
    codes.初療年号名 = st.text(c[QStringLiteral("初療年月日（年号名）")]);
    codes.初療年 = num("初療年月日（年）");
    codes.初療月 = num("初療年月日（月）");
    codes.初療日 = num("初療年月日（日）");
    codes.施術所距離 = storedDistance(st, c[QStringLiteral("施術所距離")]);
    codes.施術所特別地域FLG = num("施術所特別地域FLG");
    kindCode = num("保険種別ｺｰﾄﾞ");
    // Resetting comes after the last column is read, as the row is no longer available afterwards.
    st.reset();
    return true;
}

QList<VisitPlace> PatientCalcStateLoader::readPlaces(const QString &patientId)
{
    Statement &st = m_places;
    st.reset();
    st.bind(1, patientId);
    QList<VisitPlace> places;
    while (st.step())
        places.append({st.text(0), st.text(1), storedDistance(st, 2), int(st.integer(3))});
    st.reset();
    return places;
}

bool PatientCalcStateLoader::readDays(days::StoredMonth &days, const QString &patientId)
{
    Statement &st = m_days;
    st.reset();
    st.bind(1, patientId);
    if (!st.step()) {
        st.reset();
        return false;
    }
    // One row holds the whole month, so the columns of each day are looked up once and reused. Day
    // numbers count from 1 and the array from 0: day 1 is entry 0.
    if (!m_dayColumnsKnown) {
        for (int n = 1; n <= kDayCount; ++n)
            m_dayColumns[std::size_t(n - 1)] = days::storedDayColumns(st, n, true);
        m_dayColumnsKnown = true;
    }
    // All kDayCount entries are read, also in a shorter month; the sheet's dayCount carries the
    // month's real length.
    for (int i = 0; i < kDayCount; ++i)
        days[std::size_t(i)] = days::readStoredDay(st, m_dayColumns[std::size_t(i)]);
    st.reset();
    return true;
}

} // namespace kb
